/*
 * Declares the formats of the character messages the client sends, registers the unit with the
 * game message layer, and implements one send function per message. A static initialiser copies
 * the two receive tables from CharMsgLocal.h into s_recvRows and then hands kUnit, which points at
 * the send rows and at that table, to GameMsgUnitRegister. Each send function builds its record on
 * the stack, either a zeroed struct or a CWords of plain words, and passes it to Deliver. Deliver
 * checks at compile time that the record has its format's size, then hands it to the outlet if one
 * is set, else to GameMsgSend.
 */
#include "CharMsg.h"
#include "ChCli.h"
#include "CharMsgLocal.h"
#include "EdError.h"
#include "GameMsg.h"
#include "Prop.h"
#include "Str.h"
#include <algorithm>
#include <cstring>
#include <iterator>

using namespace GameMsgField;

// The formats of the unit's messages to the server, id first. Rows the
// client never sends are registered all the same: the server's table and
// ours stay one.
namespace {

// kList16 is a counted word list with room for 16, and kBytes16 a counted block of 16 bytes. The
// size checks below show that a counted field takes its count word plus its full room whatever the
// count: kList16 is 4 + 16 * 4 = 68 bytes and kBytes16 is 4 + 16 = 20.
constexpr uint32_t kList16 = u32Count(16);
constexpr uint32_t kBytes16 = u8Count(16);

// The size checks below show that a u8 or u16 field takes a whole word in the record and a pos
// takes two words, x and y. For k3E, the id, a u32, five u8, a u16 and a u8 come to 9 words, which
// is 36 bytes. That is why SendWords can build most of these records as plain word arrays.
constexpr uint32_t k0E[] = {0x0E, agent, u32, u32};
constexpr uint32_t k0F[] = {0x0F, agent, u32, u32};
constexpr uint32_t k10[] = {0x10, agent, kList16, array, kList16, array};
constexpr uint32_t k12[] = {0x12, u32};
constexpr uint32_t k13[] = {0x13, u32};
constexpr uint32_t k14[] = {0x14};
constexpr uint32_t k16[] = {0x16, u32, u8};
constexpr uint32_t k17[] = {0x17, agent, u32};
constexpr uint32_t k18[] = {0x18, agent, agent};
constexpr uint32_t k19[] = {0x19, agent};
constexpr uint32_t k1B[] = {0x1B, u32};
constexpr uint32_t k1C[] = {0x1C, agent, u32};
constexpr uint32_t k1E[] = {0x1E, agent, pos, u32};
constexpr uint32_t k1F[] = {0x1F, pos, u32};
constexpr uint32_t k20[] = {0x20, agent, u32, u32, agent};
constexpr uint32_t k21[] = {0x21, agent, u32, u32};
constexpr uint32_t k23[] = {0x23, u16};
constexpr uint32_t k24[] = {0x24, u16};
constexpr uint32_t k25[] = {0x25, u8};
constexpr uint32_t k26[] = {0x26, agent, u32};
constexpr uint32_t k27[] = {0x27, agent, u32};
constexpr uint32_t k28[] = {0x28, u8, agent};
constexpr uint32_t k2A[] = {0x2A, agent, u32};
constexpr uint32_t k2B[] = {0x2B, agent, u32, u32};
constexpr uint32_t k2C[] = {0x2C, agent, u8};
constexpr uint32_t k2D[] = {0x2D, agent, u32, u32, u8};
constexpr uint32_t k2E[] = {0x2E};
constexpr uint32_t k2F[] = {0x2F, u32};
constexpr uint32_t k30[] = {0x30, u32};
constexpr uint32_t k31[] = {0x31, u32, kList16, array};
constexpr uint32_t k32[] = {0x32, u32, u8};
constexpr uint32_t k34[] = {0x34};
constexpr uint32_t k35[] = {0x35, u32};
constexpr uint32_t k36[] = {0x36, u32};
constexpr uint32_t k37[] = {0x37, agent, u32};
constexpr uint32_t k38[] = {0x38, u8};
constexpr uint32_t k39[] = {0x39, agent};
constexpr uint32_t k3A[] = {0x3A, u32, u8, u32Count(4), array};
constexpr uint32_t k3B[] = {0x3B, u32, u8, u32};
constexpr uint32_t k3C[] = {0x3C, u32, wstr(32), wstr(6)};
constexpr uint32_t k3D[] = {0x3D, u32, u32Count(4), array};
constexpr uint32_t k3E[] = {0x3E, u32, u8, u8, u8, u8, u8, u16, u8};
constexpr uint32_t k3F[] = {0x3F, agent, u8};
constexpr uint32_t k40[] = {0x40, u32, u32Count(4), array};
constexpr uint32_t k41[] = {0x41, u32};
constexpr uint32_t k42[] = {0x42, u32};
constexpr uint32_t k43[] = {0x43, pos, u32, pos, u32};
constexpr uint32_t k44[] = {0x44, pos, u32};
constexpr uint32_t k45[] = {0x45, agent, u8};
constexpr uint32_t k46[] = {0x46, u32, u32};
constexpr uint32_t k47[] = {0x47, agent, u8};
constexpr uint32_t k48[] = {0x48, agent};
constexpr uint32_t k49[] = {0x49, u8};
constexpr uint32_t k4A[] = {0x4A, u32};
constexpr uint32_t k4B[] = {0x4B, u8Count(256), array};
constexpr uint32_t k4C[] = {0x4C, u32, u32, agent, u8};
constexpr uint32_t k4D[] = {0x4D, pos, u32};
constexpr uint32_t k4E[] = {0x4E, pos, u32};
constexpr uint32_t k4F[] = {0x4F, agent};
constexpr uint32_t k50[] = {0x50, u8, u32, kList16, array, u32, kList16, array};
constexpr uint32_t k51[] = {0x51, u8};
constexpr uint32_t k52[] = {0x52, u8, u8, u32, kList16, array, u32, kList16, array};
constexpr uint32_t k53[] = {0x53, u8, u32, kList16, array, kBytes16, array, u32, kList16, array, kBytes16, array};
constexpr uint32_t k54[] = {0x54, u8, wstr(122)};
constexpr uint32_t k55[] = {0x55, u8, u16, u8};
constexpr uint32_t k56[] = {0x56, agent, u8, u16, u8};
constexpr uint32_t k57[] = {0x57, agent, u8};
constexpr uint32_t k58[] = {0x58, agent, u32};
constexpr uint32_t k59[] = {0x59, u32};
constexpr uint32_t k5A[] = {0x5A, u32, u32, u8, u8, u8, u8, u8};
constexpr uint32_t k5B[] = {0x5B, u32};
constexpr uint32_t k5C[] = {0x5C, u16, u32};
constexpr uint32_t k5D[] = {0x5D, u32, u32};
constexpr uint32_t k5E[] = {0x5E, u32};
constexpr uint32_t k5F[] = {0x5F};
constexpr uint32_t k60[] = {0x60};
constexpr uint32_t k61[] = {0x61, u32};
constexpr uint32_t k62[] = {0x62, agent, u32, u32, u32};
constexpr uint32_t k63[] = {0x63, agent, u32Count(8), array};
constexpr uint32_t k64[] = {0x64, agent, u32, u32, u32, u32};
constexpr uint32_t k65[] = {0x65, agent, u32, u32, u32};
constexpr uint32_t k66[] = {0x66, u8, u8};
constexpr uint32_t k67[] = {0x67, wstr(32)};
constexpr uint32_t k68[] = {0x68, wstr(32), u8};
constexpr uint32_t kC7[] = {0xC7, wstr(32), u8};

// Pairs a format with its length in words, id included: ROW(k0E) gives {k0E, 4}.
#define ROW(f) {f, uint32_t(std::size(f))}
// A format added above has to be added here as well, and the count checked below raised with it.
constexpr MsgSendRow kSendRows[] = {
    ROW(k0E), ROW(k0F), ROW(k10), ROW(k12), ROW(k13), ROW(k14), ROW(k16), ROW(k17), ROW(k18), ROW(k19),
    ROW(k1B), ROW(k1C), ROW(k1E), ROW(k1F), ROW(k20), ROW(k21), ROW(k23), ROW(k24), ROW(k25), ROW(k26),
    ROW(k27), ROW(k28), ROW(k2A), ROW(k2B), ROW(k2C), ROW(k2D), ROW(k2E), ROW(k2F), ROW(k30), ROW(k31),
    ROW(k32), ROW(k34), ROW(k35), ROW(k36), ROW(k37), ROW(k38), ROW(k39), ROW(k3A), ROW(k3B), ROW(k3C),
    ROW(k3D), ROW(k3E), ROW(k3F), ROW(k40), ROW(k41), ROW(k42), ROW(k43), ROW(k44), ROW(k45), ROW(k46),
    ROW(k47), ROW(k48), ROW(k49), ROW(k4A), ROW(k4B), ROW(k4C), ROW(k4D), ROW(k4E), ROW(k4F), ROW(k50),
    ROW(k51), ROW(k52), ROW(k53), ROW(k54), ROW(k55), ROW(k56), ROW(k57), ROW(k58), ROW(k59), ROW(k5A),
    ROW(k5B), ROW(k5C), ROW(k5D), ROW(k5E), ROW(k5F), ROW(k60), ROW(k61), ROW(k62), ROW(k63), ROW(k64),
    ROW(k65), ROW(k66), ROW(k67), ROW(k68), ROW(kC7),
};
#undef ROW
// Counts the 85 formats declared above, so a row left out of the table fails the build.
static_assert(std::size(kSendRows) == 85);

// The sizes the server reads these records with.
static_assert(GameMsgRecordSize(k10) == 144 && GameMsgRecordSize(k31) == 76 && GameMsgRecordSize(k3A) == 32 &&
              GameMsgRecordSize(k3C) == 84 && GameMsgRecordSize(k3E) == 36 && GameMsgRecordSize(k43) == 28 &&
              GameMsgRecordSize(k4B) == 264 && GameMsgRecordSize(k50) == 152 && GameMsgRecordSize(k52) == 156 &&
              GameMsgRecordSize(k53) == 192 && GameMsgRecordSize(k54) == 252 && GameMsgRecordSize(k63) == 44 &&
              GameMsgRecordSize(kC7) == 72);

}  // namespace

// The receive rows come from two files, whose tables are constant data:
// whole before this initialiser copies them into the one table the unit
// registers.
static MsgRecvRow s_recvRows[CharMsgRecv::kRecvLowCount + CharMsgRecv::kRecvHighCount];
// Points at s_recvRows while that table is still empty; CharMsgRegister fills it before it passes
// kUnit on.
static const GameMsgUnit kUnit = {"CharMsg", kPropSlotCharacter, kSendRows, uint32_t(std::size(kSendRows)),
                                  s_recvRows, uint32_t(std::size(s_recvRows))};
// The low rows go first and the high rows start at index kRecvLowCount (99), so the table keeps
// the id order 0x31 to 0x97 and then 0x98 to 0xFE. The copies have to come before
// GameMsgUnitRegister, which is handed the table through kUnit.
static bool CharMsgRegister() {
    std::copy(std::begin(CharMsgRecv::kRecvLow), std::end(CharMsgRecv::kRecvLow), s_recvRows);
    std::copy(std::begin(CharMsgRecv::kRecvHigh), std::end(CharMsgRecv::kRecvHigh),
              s_recvRows + CharMsgRecv::kRecvLowCount);
    return GameMsgUnitRegister(&kUnit);
}
// Runs during this file's static initialisation; the flag holds GameMsgUnitRegister's result.
static const bool s_registered = CharMsgRegister();

// The read of s_registered makes this function refer to the flag that the registering initialiser
// sets; the call after it does the slot registration.
void CharMsgRegisterFactory() {
    (void)s_registered;
    ChCliContextRegister();
}

// Main event context only.
static CharMsgOutlet s_outlet;

// Passing null sends records to GameMsgSend again; a new outlet replaces the one before it.
void CharMsgSetOutlet(CharMsgOutlet outlet) { s_outlet = outlet; }

// The record's layout is pinned against its format: the connection packs
// by the format, so a record that differs from it would be a broken send.
template <const auto& Format, class TRecord>
static void Deliver(const char* sender, const TRecord& record) {
    // Fails the build when a record's members or padding do not add up to the format's size, e.g.
    // a field left out of a struct.
    static_assert(sizeof(TRecord) == GameMsgRecordSize(Format));
    // Format[0] is the format's id word, so this catches a record whose id was set by hand to
    // another message's.
    ASSERT(record.id == Format[0]);
    if (s_outlet) {
        // The outlet sees the record less its leading id word: for 0x10 that is 140 of the 144
        // bytes, starting at the agent word.
        s_outlet(record.id, uint32_t(sizeof record - 4), reinterpret_cast<const uint8_t*>(&record) + 4);
        return;
    }
    // The whole record goes, id included; sender names the public send function, which is why the
    // 0x53 record is sent under "CharMsgSend50".
    GameMsgSend(sender, uint32_t(sizeof record), &record);
}

// The records of messages whose fields are all words: the id and N words.
template <size_t N>
struct CWords {
    // All members are uint32_t, so there is no padding and sizeof is 4 + 4N. That equals the
    // format's size exactly when each field is one word, with a pos passed as its two words.
    uint32_t id;
    uint32_t words[N];
};
// A separate type, since a zero-length array member is not allowed; its 4 bytes match the id-only
// formats such as k14.
struct CNoWords {
    uint32_t id;
};

// Format is passed as a reference template argument so that Deliver can check the record against
// it at compile time. The number of arguments picks CWords<N>, and each argument is converted to a
// uint32_t word.
template <const auto& Format, class... T>
static void SendWords(const char* sender, T... words) {
    if constexpr (sizeof...(T) == 0) {
        CNoWords r = {Format[0]};
        Deliver<Format>(sender, r);
    } else {
        // SEND_WORDS(16, f1, f2) builds CWords<2>{0x16, {f1, f2}}: 12 bytes, the size of k16 (id,
        // u32, u8).
        CWords<sizeof...(T)> r = {Format[0], {uint32_t(words)...}};
        Deliver<Format>(sender, r);
    }
}

// The memcpy copies the float's bits without breaking aliasing rules: 1.0f gives 0x3F800000.
static uint32_t Bits(float value) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Copies count words into a list's room, which holds at most max.
static void CopyList(uint32_t* room, uint32_t max, uint32_t count, const uint32_t* list) {
    // The room after count keeps the zeros of its record's initialiser, so the unused slots are
    // sent as 0.
    ASSERT(count <= max && (list || !count));
    for (uint32_t i = 0; i < count; ++i)
        room[i] = list[i];
}

// Kept at most capacity - 1 characters, always terminated; a null text
// sends an empty string.
static void CopyText(uint16_t* room, uint32_t capacity, const wchar_t* text) {
    // The 128 wide characters are room for the largest capacity used in this file, which is 122
    // (0x54).
    wchar_t copy[128];
    ASSERT(capacity <= std::size(copy));
    // StrCopyW is bounded by capacity, so a longer text is cut to capacity - 1 characters.
    StrCopyW(copy, text ? text : L"", capacity);
    // Every one of the capacity elements is written, each narrowed to 16 bits for the record's
    // uint16_t room.
    for (uint32_t i = 0; i < capacity; ++i)
        room[i] = uint16_t(copy[i]);
}

// SEND_WORDS(2B, a, b, c) expands to SendWords<k2B>("CharMsgSend2B", a, b, c).
#define SEND_WORDS(id, ...) SendWords<k##id>("CharMsgSend" #id, __VA_ARGS__)
// A separate macro, because SEND_WORDS with nothing after the id would leave a trailing comma.
#define SEND_EMPTY(id) SendWords<k##id>("CharMsgSend" #id)

void CharMsgSend0E(uint32_t agent, uint32_t f2, uint32_t f3) { SEND_WORDS(0E, agent, f2, f3); }
void CharMsgSend0F(uint32_t agent, uint32_t f2, uint32_t f3) { SEND_WORDS(0F, agent, f2, f3); }

void CharMsgSend10(uint32_t agent, uint32_t count, const uint32_t* listA, const uint32_t* listB) {
    struct {
        uint32_t id, agent, countA, a[16], countB, b[16];
    } r = {};
    r.id = 0x10;
    r.agent = agent;
    // Both lists share one count, so both must hold at least that many words: a count of 20 sends
    // 16 from each.
    r.countA = r.countB = count < 16 ? count : 16;
    CopyList(r.a, 16, r.countA, listA);
    CopyList(r.b, 16, r.countB, listB);
    Deliver<k10>("CharMsgSend10", r);
}

void CharMsgSend12(uint32_t f1) { SEND_WORDS(12, f1); }
void CharMsgSend13(uint32_t f1) { SEND_WORDS(13, f1); }
void CharMsgSend14() { SEND_EMPTY(14); }
void CharMsgSend16(uint32_t f1, uint32_t f2) { SEND_WORDS(16, f1, f2); }
void CharMsgSend17(uint32_t agent, uint32_t f2) { SEND_WORDS(17, agent, f2); }
void CharMsgSend18(uint32_t agent, uint32_t other) { SEND_WORDS(18, agent, other); }
void CharMsgSend19(uint32_t agent) { SEND_WORDS(19, agent); }
void CharMsgSend1C(uint32_t agent, uint32_t f2) { SEND_WORDS(1C, agent, f2); }

void CharMsgSend1E(uint32_t agent, const CharMsgPos* pos) {
    ASSERT(pos);
    // The pos field is sent as its two float words, and the plane fills the u32 that follows it in
    // k1E.
    SEND_WORDS(1E, agent, Bits(pos->x), Bits(pos->y), pos->plane);
}

void CharMsgSend1F(const CharMsgPos* pos) {
    ASSERT(pos);
    SEND_WORDS(1F, Bits(pos->x), Bits(pos->y), pos->plane);
}

void CharMsgSend20(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t target) { SEND_WORDS(20, agent, f2, f3, target); }
void CharMsgSend21(uint32_t agent, uint32_t f2, uint32_t f3) { SEND_WORDS(21, agent, f2, f3); }
void CharMsgSend23(uint32_t f1) { SEND_WORDS(23, f1); }
void CharMsgSend24(uint32_t f1) { SEND_WORDS(24, f1); }
void CharMsgSend25(uint32_t f1) { SEND_WORDS(25, f1); }
void CharMsgSend26(uint32_t agent, uint32_t f2) { SEND_WORDS(26, agent, f2); }
void CharMsgSend27(uint32_t agent, uint32_t f2) { SEND_WORDS(27, agent, f2); }
void CharMsgSend28(uint32_t f1, uint32_t agent) { SEND_WORDS(28, f1, agent); }
void CharMsgSend2A(uint32_t agent, uint32_t f2) { SEND_WORDS(2A, agent, f2); }
void CharMsgSend2B(uint32_t agent, uint32_t f2, uint32_t f3) { SEND_WORDS(2B, agent, f2, f3); }
void CharMsgSend2C(uint32_t agent, uint32_t f2) { SEND_WORDS(2C, agent, f2); }
void CharMsgSend2D(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4) { SEND_WORDS(2D, agent, f2, f3, f4); }
void CharMsgSend2E() { SEND_EMPTY(2E); }
void CharMsgSend2F(uint32_t f1) { SEND_WORDS(2F, f1); }

void CharMsgSend31(uint32_t f1, uint32_t count, const uint32_t (*pairs)[2]) {
    ASSERT(count <= 16 && (pairs || !count));
    struct {
        uint32_t id, f1, count, list[16];
    } r = {0x31, f1, count, {}};
    for (uint32_t i = 0; i < count; ++i)
        r.list[i] = (pairs[i][0] & 0xFFFF) | pairs[i][1] << 16;
    Deliver<k31>("CharMsgSend31", r);
}

void CharMsgSend32(uint32_t f1, uint32_t f2) { SEND_WORDS(32, f1, f2); }
void CharMsgSend34() { SEND_EMPTY(34); }
void CharMsgSend35(uint32_t f1) { SEND_WORDS(35, f1); }
void CharMsgSend36(uint32_t f1) { SEND_WORDS(36, f1); }
void CharMsgSend37(uint32_t agent, uint32_t f2) { SEND_WORDS(37, agent, f2); }
void CharMsgSend38(uint32_t f1) { SEND_WORDS(38, f1); }
void CharMsgSend39(uint32_t agent) { SEND_WORDS(39, agent); }

void CharMsgSend3A(uint32_t f2, uint32_t f1, uint32_t count, const uint32_t* list) {
    struct {
        uint32_t id, f1, f2, count, list[4];
    } r = {0x3A, f1, f2, count, {}};
    CopyList(r.list, 4, count, list);
    Deliver<k3A>("CharMsgSend3A", r);
}

void CharMsgSend3B(uint32_t f1, uint32_t f2, uint32_t f3) { SEND_WORDS(3B, f1, f2, f3); }

void CharMsgSend3C(uint32_t f1, const wchar_t* name, const wchar_t* tag) {
    struct {
        uint32_t id, f1;
        uint16_t name[32], tag[6];
    } r = {0x3C, f1, {}, {}};
    // The name keeps at most 31 characters and the tag at most 5, each with its terminator.
    CopyText(r.name, 32, name);
    CopyText(r.tag, 6, tag);
    Deliver<k3C>("CharMsgSend3C", r);
}

void CharMsgSend3E(uint32_t f1, const CharMsgTabard* tabard) {
    ASSERT(tabard);
    const uint32_t* w = tabard->words;
    // Eight words, f1 and the seven tabard words, fill k3E's u32, five u8, u16 and u8 in that
    // order.
    SEND_WORDS(3E, f1, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
}

void CharMsgSend3F(uint32_t agent, uint32_t f2) { SEND_WORDS(3F, agent, f2); }
void CharMsgSend41(uint32_t f1) { SEND_WORDS(41, f1); }
void CharMsgSend42(uint32_t f1) { SEND_WORDS(42, f1); }

void CharMsgSend43(const CharMsgPos* pos, const CharMsgPoint* point, uint32_t value) {
    ASSERT(pos && point);
    // Six words: the point's x and y fill k43's second pos, and value sits where a plane would.
    SEND_WORDS(43, Bits(pos->x), Bits(pos->y), pos->plane, Bits(point->x), Bits(point->y), value);
}

void CharMsgSend44(const CharMsgPos* pos) {
    ASSERT(pos);
    SEND_WORDS(44, Bits(pos->x), Bits(pos->y), pos->plane);
}

void CharMsgSend45(uint32_t agent, uint32_t f2) { SEND_WORDS(45, agent, f2); }
void CharMsgSend46(uint32_t f1, uint32_t f2) { SEND_WORDS(46, f1, f2); }
void CharMsgSend47(uint32_t agent, uint32_t f2) { SEND_WORDS(47, agent, f2); }
void CharMsgSend48(uint32_t agent) { SEND_WORDS(48, agent); }
void CharMsgSend49(uint32_t f1) { SEND_WORDS(49, f1); }
void CharMsgSend4A(uint32_t f1) { SEND_WORDS(4A, f1); }

void CharMsgSend4B(uint32_t count, const void* bytes) {
    ASSERT(count <= 256 && (bytes || !count));
    struct {
        uint32_t id, count;
        uint8_t bytes[256];
    } r = {0x4B, count, {}};
    // A zero count skips memcpy, so a null bytes pointer is never passed to it.
    if (count)
        memcpy(r.bytes, bytes, count);
    Deliver<k4B>("CharMsgSend4B", r);
}

void CharMsgSend4C(uint32_t f1, uint32_t f2, uint32_t agent, uint32_t f4) { SEND_WORDS(4C, f1, f2, agent, f4); }

void CharMsgSend4D(const CharMsgPos* pos) {
    ASSERT(pos);
    SEND_WORDS(4D, Bits(pos->x), Bits(pos->y), pos->plane);
}

void CharMsgSend4E(const CharMsgPos* pos) {
    ASSERT(pos);
    SEND_WORDS(4E, Bits(pos->x), Bits(pos->y), pos->plane);
}

void CharMsgSend4F(uint32_t agent) { SEND_WORDS(4F, agent); }

// A byte list the caller left out counts 1 for every element.
static void CopyBytes(uint8_t* room, uint32_t count, const uint8_t* bytes) {
    // There is no bound check here: the callers below run CopyList with the same count first, and
    // its assert keeps the count within 16.
    for (uint32_t i = 0; i < count; ++i)
        room[i] = bytes ? bytes[i] : 1;
}

void CharMsgSend50(uint32_t f1, uint32_t f2, uint32_t countA, const uint32_t* listA, const uint8_t* bytesA,
                   uint32_t value, uint32_t countB, const uint32_t* listB, const uint8_t* bytesB) {
    // With no byte list at all the shorter 0x50 record is enough; with either one present both
    // lists are sent as 0x53.
    if (!bytesA && !bytesB) {
        struct {
            uint32_t id, f1, f2, countA, a[16], value, countB, b[16];
        } r = {};
        r.id = 0x50;
        r.f1 = f1;
        r.f2 = f2;
        r.countA = countA;
        CopyList(r.a, 16, countA, listA);
        r.value = value;
        r.countB = countB;
        CopyList(r.b, 16, countB, listB);
        Deliver<k50>("CharMsgSend50", r);
        return;
    }
    struct {
        uint32_t id, f1, f2, countA, a[16], countBytesA;
        uint8_t bytesA[16];
        uint32_t value, countB, b[16], countBytesB;
        uint8_t bytesB[16];
    } r = {};
    // In 0x53 each word list is followed by its byte block, and each block's count repeats its
    // list's count.
    r.id = 0x53;
    r.f1 = f1;
    r.f2 = f2;
    r.countA = r.countBytesA = countA;
    CopyList(r.a, 16, countA, listA);
    CopyBytes(r.bytesA, countA, bytesA);
    r.value = value;
    r.countB = r.countBytesB = countB;
    CopyList(r.b, 16, countB, listB);
    CopyBytes(r.bytesB, countB, bytesB);
    Deliver<k53>("CharMsgSend50", r);
}

void CharMsgSend51(uint32_t f1) { SEND_WORDS(51, f1); }

void CharMsgSend52(uint32_t f1, uint32_t flag, uint32_t f3, uint32_t countA, const uint32_t* listA, uint32_t f5,
                   uint32_t countB, const uint32_t* listB) {
    struct {
        uint32_t id, f1, f2, f3, countA, a[16], f5, countB, b[16];
    } r = {};
    r.id = 0x52;
    r.f1 = f1;
    // The flag is sent as exactly 0 or 1, so 5 becomes 1.
    r.f2 = flag ? 1 : 0;
    r.f3 = f3;
    r.countA = countA;
    CopyList(r.a, 16, countA, listA);
    r.f5 = f5;
    r.countB = countB;
    CopyList(r.b, 16, countB, listB);
    Deliver<k52>("CharMsgSend52", r);
}

void CharMsgSend54(uint32_t f1, const wchar_t* name) {
    struct {
        uint32_t id, f1;
        uint16_t name[122];
    } r = {0x54, f1, {}};
    // The name keeps at most 121 characters plus its terminator.
    CopyText(r.name, 122, name);
    Deliver<k54>("CharMsgSend54", r);
}

void CharMsgSend55(uint32_t f1, uint32_t f2, uint32_t f3) { SEND_WORDS(55, f1, f2, f3); }
void CharMsgSend56(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4) { SEND_WORDS(56, agent, f2, f3, f4); }
void CharMsgSend57(uint32_t agent, uint32_t f2) { SEND_WORDS(57, agent, f2); }
void CharMsgSend58(uint32_t agent, uint32_t f2) { SEND_WORDS(58, agent, f2); }
void CharMsgSend59(uint32_t f1) { SEND_WORDS(59, f1); }
void CharMsgSend5B(uint32_t f1) { SEND_WORDS(5B, f1); }
void CharMsgSend5C(uint32_t f1, uint32_t f2) { SEND_WORDS(5C, f1, f2); }
void CharMsgSend5D(uint32_t f1, uint32_t f2) { SEND_WORDS(5D, f1, f2); }
void CharMsgSend5E(uint32_t f1) { SEND_WORDS(5E, f1); }
void CharMsgSend5F() { SEND_EMPTY(5F); }
void CharMsgSend60() { SEND_EMPTY(60); }
void CharMsgSend61(uint32_t f1) { SEND_WORDS(61, f1); }
void CharMsgSend62(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4) { SEND_WORDS(62, agent, f2, f3, f4); }

void CharMsgSend63(uint32_t agent, uint32_t count, const uint32_t* list) {
    struct {
        uint32_t id, agent, count, list[8];
    } r = {0x63, agent, count < 8 ? count : 8, {}};
    CopyList(r.list, 8, r.count, list);
    Deliver<k63>("CharMsgSend63", r);
}

void CharMsgSend64(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5) {
    SEND_WORDS(64, agent, f2, f3, f4, f5);
}
void CharMsgSend65(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4) { SEND_WORDS(65, agent, f2, f3, f4); }
void CharMsgSend66(uint32_t f1, uint32_t f2) { SEND_WORDS(66, f1, f2); }

void CharMsgSendC7(const wchar_t* text, uint32_t f2) {
    struct {
        uint32_t id;
        uint16_t text[32];
        uint32_t f2;
    } r = {0xC7, {}, f2};
    CopyText(r.text, 32, text);
    Deliver<kC7>("CharMsgSendC7", r);
}
