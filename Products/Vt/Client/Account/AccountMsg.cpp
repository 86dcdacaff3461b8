/*
 * Connects the account messages to the account client. A table pairs each message's format with a
 * routine that reads the record's fields and passes them to the matching AcctCli handler. The
 * table is registered as a game-message unit on kPropSlotAccount at static initialisation. The
 * slot's create and destroy functions are registered separately, by AccountMsgRegisterFactory.
 */
#include "AccountMsg.h"
#include "AccountMsgLocal.h"
#include "AcctCliApi.h"
#include "GameMsg.h"
#include "Prop.h"
#include <cstring>
#include <iterator>

using namespace AccountMsg;

namespace {

// Each format entry takes one word of the record, the message number included, plus the whole
// array: 0x1A is four words and 64 more, 272 bytes.
static_assert(GameMsgRecordSize(kS1A) == 272 && GameMsgRecordSize(kS1B) == 268 && GameMsgRecordSize(kS1E) == 520);

// Each row holds a format, its entry count and its routine.
#define ROW(f, h) {f, uint32_t(std::size(f)), h}
const MsgRecvRow kRecvRows[] = {
    ROW(kS10, AcctCliOnMsg10), ROW(kS11, AcctCliOnMsg11), ROW(kS12, AcctCliOnMsg12), ROW(kS13, AcctCliOnMsg13),
    ROW(kS17, AcctCliOnMsg17), ROW(kS18, AcctCliOnMsg18), ROW(kS19, AcctCliOnMsg19), ROW(kS1A, AcctCliOnMsg1A),
    ROW(kS1B, AcctCliOnMsg1B), ROW(kS1C, AcctCliOnMsg1C), ROW(kS1D, AcctCliOnMsg1D), ROW(kS1E, AcctCliOnMsg1E),
};
#undef ROW

const GameMsgUnit kUnit = {"AccountMsg", kPropSlotAccount, nullptr, 0, kRecvRows, uint32_t(std::size(kRecvRows))};
bool AccountMsgRegister() { return GameMsgUnitRegister(&kUnit); }
const bool s_registered = AccountMsgRegister();

void* Create() { return AcctCliContextCreate(); }
void Destroy(void* context) { AcctCliContextDestroy(static_cast<AcctCliContext*>(context)); }

// Field n (1 is the first) of a record: its word, or where its text or
// array lies.
template <size_t N>
uint32_t Word(const void* record, const uint32_t (&format)[N], uint32_t n) {
    // Every field is read as a full word, u8 and u16 fields too; n counts from 1 because entry 0
    // of a format is the message number.
    return GameMsgReadU32(record, GameMsgFieldOffset(format, n));
}
template <size_t N>
const uint8_t* At(const void* record, const uint32_t (&format)[N], uint32_t n) {
    return static_cast<const uint8_t*>(record) + GameMsgFieldOffset(format, n);
}

// The words of a counted array or a repeated group: the record's fields
// follow each other unaligned, so they are copied out before the handler
// reads them as words.
struct Words {
    uint32_t count;
    uint32_t words[128];
    Words(const uint8_t* countAt, uint32_t max) {
        memcpy(&count, countAt, 4);
        // count is kept unclamped while at most max words are copied: a count of 200 in message
        // 0x1E copies 128 words, and the handler then rejects the list for exceeding its limit.
        memcpy(words, countAt + 4, 4 * (count < max ? count : max));
    }
};

}  // namespace

void AccountMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotAccount, Create);
    PropRegisterDestroy(kPropSlotAccount, Destroy);
}

uint32_t AcctCliOnMsg10(const void* r, void*) {
    return AcctCliSetCounter(Word(r, kS10, 1), Word(r, kS10, 2), Word(r, kS10, 3));
}
uint32_t AcctCliOnMsg11(const void* r, void*) { return AcctCliRecvClearHero(Word(r, kS11, 1)); }
uint32_t AcctCliOnMsg12(const void* r, void*) { return AcctCliRecvRemoveUpgrade(Word(r, kS12, 1)); }
uint32_t AcctCliOnMsg13(const void* r, void*) { return AcctCliRecvClearSkill(Word(r, kS13, 1)); }
uint32_t AcctCliOnMsg17(const void* r, void*) {
    // The text is passed in place; the handler checks its length against 122 characters.
    return AcctCliRecvServerText(reinterpret_cast<const wchar_t*>(At(r, kS17, 1)));
}
uint32_t AcctCliOnMsg18(const void* r, void*) {
    return AcctCliRecvSetHero(Word(r, kS18, 1), Word(r, kS18, 2), Word(r, kS18, 3), Word(r, kS18, 4),
                              Word(r, kS18, 5));
}
uint32_t AcctCliOnMsg19(const void* r, void*) {
    const Words list(At(r, kS19, 1), 8);
    return AcctCliRecvSetHeroes(list.count, list.words);
}
uint32_t AcctCliOnMsg1A(const void* r, void*) {
    const Words list(At(r, kS1A, 3), 64);
    return AcctCliRecvSetUpgrade(Word(r, kS1A, 1), Word(r, kS1A, 2), list.count, list.words);
}
uint32_t AcctCliOnMsg1B(const void* r, void*) {
    const Words list(At(r, kS1B, 2), 64);
    return AcctCliRecvAddPending(Word(r, kS1B, 1), list.count, list.words);
}
// Message 0x1C has no fields.
uint32_t AcctCliOnMsg1C(const void*, void*) { return AcctCliRecvCommit(); }
uint32_t AcctCliOnMsg1D(const void* r, void*) { return AcctCliRecvSetSkill(Word(r, kS1D, 1), Word(r, kS1D, 2)); }
uint32_t AcctCliOnMsg1E(const void* r, void*) {
    const Words list(At(r, kS1E, 1), 128);
    return AcctCliRecvSetSkills(list.count, list.words);
}
