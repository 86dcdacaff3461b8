/*
 * Declares the party area's protocol unit: a send table of the 27 client formats and a receive
 * table of the 52 server formats, each receive row bound to its party client routine. The unit is
 * registered with GameMsg during static initialisation under the party's property slot.
 * PartyMsgRegisterFactory supplies that slot's context create and destroy functions. Each send
 * function packs its arguments as words, in field order, and hands them with its own name to
 * GameMsgSendFields.
 */
#include "PartyMsg.h"
#include "EdError.h"
#include "GameMsg.h"
#include "PartyMsgLocal.h"
#include "Prop.h"
#include "PyCli.h"
#include <cstring>
#include <iterator>

using namespace PartyMsg;

namespace {

// ROW takes each format's length from std::size of the array itself, so adding a field to a format
// cannot leave a stale count in its row.
#define ROW(f) {f, uint32_t(std::size(f))}
const MsgSendRow kSendRows[] = {
    ROW(kC9F), ROW(kCA0), ROW(kCA1), ROW(kCA2), ROW(kCA3), ROW(kCA4), ROW(kCA5), ROW(kCA6), ROW(kCA7),
    ROW(kCA8), ROW(kCA9), ROW(kCAA), ROW(kCAB), ROW(kCAC), ROW(kCAD), ROW(kCAE), ROW(kCAF), ROW(kCB0),
    ROW(kCB1), ROW(kCB2), ROW(kCB3), ROW(kCB4), ROW(kCB5), ROW(kCB6), ROW(kCB7), ROW(kCB8), ROW(kCB9),
};
#undef ROW
// Keeps the table at the 27 sends declared in PartyMsg.h; a format added or dropped here fails the
// build until that count is changed too.
static_assert(std::size(kSendRows) == 27);

#define ROW(f, h) {f, uint32_t(std::size(f)), h}
// Each row pairs a server format with its routine. The 0x1D9 row points at PyCliOnMsg1A1, the
// routine shared with mission message 0x1A1, since both carry one text field.
const MsgRecvRow kRecvRows[] = {
    ROW(kS1B7, PyCliOnMsg1B7), ROW(kS1B8, PyCliOnMsg1B8), ROW(kS1B9, PyCliOnMsg1B9), ROW(kS1BA, PyCliOnMsg1BA),
    ROW(kS1BB, PyCliOnMsg1BB), ROW(kS1BC, PyCliOnMsg1BC), ROW(kS1BD, PyCliOnMsg1BD), ROW(kS1BE, PyCliOnMsg1BE),
    ROW(kS1BF, PyCliOnMsg1BF), ROW(kS1C0, PyCliOnMsg1C0), ROW(kS1C1, PyCliOnMsg1C1), ROW(kS1C2, PyCliOnMsg1C2),
    ROW(kS1C3, PyCliOnMsg1C3), ROW(kS1C4, PyCliOnMsg1C4), ROW(kS1C5, PyCliOnMsg1C5), ROW(kS1C6, PyCliOnMsg1C6),
    ROW(kS1C7, PyCliOnMsg1C7), ROW(kS1C8, PyCliOnMsg1C8), ROW(kS1C9, PyCliOnMsg1C9), ROW(kS1CA, PyCliOnMsg1CA),
    ROW(kS1CB, PyCliOnMsg1CB), ROW(kS1CC, PyCliOnMsg1CC), ROW(kS1CD, PyCliOnMsg1CD), ROW(kS1CE, PyCliOnMsg1CE),
    ROW(kS1CF, PyCliOnMsg1CF), ROW(kS1D0, PyCliOnMsg1D0), ROW(kS1D1, PyCliOnMsg1D1), ROW(kS1D2, PyCliOnMsg1D2),
    ROW(kS1D3, PyCliOnMsg1D3), ROW(kS1D4, PyCliOnMsg1D4), ROW(kS1D5, PyCliOnMsg1D5), ROW(kS1D6, PyCliOnMsg1D6),
    ROW(kS1D7, PyCliOnMsg1D7), ROW(kS1D8, PyCliOnMsg1D8), ROW(kS1D9, PyCliOnMsg1A1), ROW(kS1DA, PyCliOnMsg1DA),
    ROW(kS1DB, PyCliOnMsg1DB), ROW(kS1DC, PyCliOnMsg1DC), ROW(kS1DD, PyCliOnMsg1DD), ROW(kS1DE, PyCliOnMsg1DE),
    ROW(kS1DF, PyCliOnMsg1DF), ROW(kS1E0, PyCliOnMsg1E0), ROW(kS1E1, PyCliOnMsg1E1), ROW(kS1E2, PyCliOnMsg1E2),
    ROW(kS1E3, PyCliOnMsg1E3), ROW(kS1E4, PyCliOnMsg1E4), ROW(kS1E5, PyCliOnMsg1E5), ROW(kS1E7, PyCliOnMsg1E7),
    ROW(kS1E8, PyCliOnMsg1E8), ROW(kS1E9, PyCliOnMsg1E9), ROW(kS1EA, PyCliOnMsg1EA), ROW(kS1EB, PyCliOnMsg1EB),
};
#undef ROW
// Pins the receive table at 52 rows, the count PartyMsg.h states.
static_assert(std::size(kRecvRows) == 52);

// The unit binds the log name, the party's property slot and both tables with their counts.
const GameMsgUnit kUnit = {"PartyMsg", kPropSlotParty, kSendRows, uint32_t(std::size(kSendRows)),
                           kRecvRows, uint32_t(std::size(kRecvRows))};
bool PartyMsgRegister() { return GameMsgUnitRegister(&kUnit); }
// A namespace-scope initialiser, so registration runs before main; PartyMsgRegisterFactory names
// it so that it is referenced.
const bool s_registered = PartyMsgRegister();

// The largest record the party sends (0xAB: id, index, 64 characters).
constexpr uint32_t kRecordMax = 136;
// A 4-byte id, a 4-byte index and 64 two-byte characters give 4 + 4 + 128 = 136.
static_assert(GameMsgRecordSize(kCAB) == kRecordMax);
// The other sends that carry a string or block, 0xB1 and 0xB7, must stay below 0xAB's size for
// kRecordMax to remain the largest.
static_assert(GameMsgRecordSize(kCB1) < kRecordMax && GameMsgRecordSize(kCB7) < kRecordMax);

// Ties the party's largest record to kGameMsgFieldsRecordMax at compile time, so a longer party
// field breaks the build.
static_assert(kRecordMax <= kGameMsgFieldsRecordMax);

}  // namespace

// The two lambdas cast between void* and PyCliContext*. Create and destroy must stay paired on the
// same slot, or a context would be freed by the wrong function.
void PartyMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotParty, [] { return static_cast<void*>(PyCliContextCreate()); });
    PropRegisterDestroy(kPropSlotParty, [](void* context) { PyCliContextDestroy(static_cast<PyCliContext*>(context)); });
}

void PyCliSend9F() { GameMsgSendFields("PyCliSend9F()", kC9F, {}); }
void PyCliSendA0() { GameMsgSendFields("PyCliSendA0()", kCA0, {}); }
void PyCliSendA1() { GameMsgSendFields("PyCliSendA1()", kCA1, {}); }
void PyCliSendA2(uint32_t on) { GameMsgSendFields("PyCliSendA2()", kCA2, {on}); }
void PyCliSendA3(uint32_t party) { GameMsgSendFields("PyCliSendA3()", kCA3, {party}); }
void PyCliSendA4(uint32_t party) { GameMsgSendFields("PyCliSendA4()", kCA4, {party}); }
void PyCliSendA5(uint32_t party) { GameMsgSendFields("PyCliSendA5()", kCA5, {party}); }
void PyCliSendA6(uint32_t id) { GameMsgSendFields("PyCliSendA6()", kCA6, {id}); }
void PyCliSendA7(uint32_t id) { GameMsgSendFields("PyCliSendA7()", kCA7, {id}); }
// The string travels as a pointer-sized word; the format's wstr(20) field tells GameMsgSendFields
// to copy it as text, not as a number.
void PyCliSendA8(const wchar_t* name) { GameMsgSendFields("PyCliSendA8()", kCA8, {uintptr_t(name)}); }
void PyCliSendA9() { GameMsgSendFields("PyCliSendA9()", kCA9, {}); }
void PyCliSendAA() { GameMsgSendFields("PyCliSendAA()", kCAA, {}); }
void PyCliSendAB(uint32_t index, const wchar_t* text) { GameMsgSendFields("PyCliSendAB()", kCAB, {index, uintptr_t(text)}); }
void PyCliSendAC(uint32_t value) { GameMsgSendFields("PyCliSendAC()", kCAC, {value}); }
void PyCliSendAD(uint32_t map, uint32_t value, uint32_t byteValue) {
    GameMsgSendFields("PyCliSendAD()", kCAD, {map, value, byteValue});
}
void PyCliSendAE() { GameMsgSendFields("PyCliSendAE()", kCAE, {}); }
void PyCliSendAF(uint32_t id) { GameMsgSendFields("PyCliSendAF()", kCAF, {id}); }
void PyCliSendB0(uint32_t id) { GameMsgSendFields("PyCliSendB0()", kCB0, {id}); }
void PyCliSendB1(uint32_t value, const wchar_t* text, uint32_t id) {
    GameMsgSendFields("PyCliSendB1()", kCB1, {value, uintptr_t(text), id});
}
void PyCliSendB2() { GameMsgSendFields("PyCliSendB2()", kCB2, {}); }
void PyCliSendB3(uint32_t id) { GameMsgSendFields("PyCliSendB3()", kCB3, {id}); }
void PyCliSendB4(uint32_t id) { GameMsgSendFields("PyCliSendB4()", kCB4, {id}); }
void PyCliSendB5(uint32_t value) { GameMsgSendFields("PyCliSendB5()", kCB5, {value}); }
void PyCliSendB6(uint32_t value) { GameMsgSendFields("PyCliSendB6()", kCB6, {value}); }
// The 16-byte block goes by address, matching the blob16 field of kCB7.
void PyCliSendB7(const uint8_t block[16], uint32_t value) { GameMsgSendFields("PyCliSendB7()", kCB7, {uintptr_t(block), value}); }
void PyCliSendB8(uint32_t a, uint32_t b, uint32_t c, uint32_t value, uint32_t e) {
    // The fourth field of kCB8 is a u8, so only the low byte is kept: 0x1FF goes out as 0xFF.
    GameMsgSendFields("PyCliSendB8()", kCB8, {a, b, c, value & 0xFF, e});
}
void PyCliSendB9(uint32_t value) { GameMsgSendFields("PyCliSendB9()", kCB9, {value}); }
