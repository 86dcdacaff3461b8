/*
 * Formats of the party messages, each an array whose first word is the opcode and whose remaining
 * words name the field types in order. The unit's tables, the send functions and the receive
 * routines all use these same arrays. GameMsgFieldOffset turns a format and a field number into a
 * byte offset in the record. Word and At use that offset to read a received record.
 */
#pragma once
#include "GameMsg.h"
#include <cstdint>

// The party area's formats, shared by the unit's tables, its send functions
// and the party client's receive routines, which read their fields at the
// offsets these give.
namespace PartyMsg {
using namespace GameMsgField;

// Client to server.
inline constexpr uint32_t kC9F[] = {0x9F};
// The client formats run through the consecutive opcodes 0x9F to 0xB9, 27 in all, the same order
// as the send table.
inline constexpr uint32_t kCA0[] = {0xA0};
inline constexpr uint32_t kCA1[] = {0xA1};
inline constexpr uint32_t kCA2[] = {0xA2, u8};
inline constexpr uint32_t kCA3[] = {0xA3, u16};
inline constexpr uint32_t kCA4[] = {0xA4, u16};
inline constexpr uint32_t kCA5[] = {0xA5, u16};
inline constexpr uint32_t kCA6[] = {0xA6, u16};
inline constexpr uint32_t kCA7[] = {0xA7, u16};
// wstr(20) counts the terminator, which is why PyCliSendA8 keeps at most 19 characters.
inline constexpr uint32_t kCA8[] = {0xA8, wstr(20)};
inline constexpr uint32_t kCA9[] = {0xA9};
inline constexpr uint32_t kCAA[] = {0xAA};
// The index byte, then 64 characters with the terminator (63 kept); the largest client record,
// sized by kRecordMax.
inline constexpr uint32_t kCAB[] = {0xAB, u8, wstr(64)};
inline constexpr uint32_t kCAC[] = {0xAC, u8};
inline constexpr uint32_t kCAD[] = {0xAD, u16, u32, u8};
inline constexpr uint32_t kCAE[] = {0xAE};
inline constexpr uint32_t kCAF[] = {0xAF, u16};
inline constexpr uint32_t kCB0[] = {0xB0, u16};
// Text of up to 31 characters plus terminator, between a byte and a 16-bit id.
inline constexpr uint32_t kCB1[] = {0xB1, u8, wstr(32), u16};
inline constexpr uint32_t kCB2[] = {0xB2};
inline constexpr uint32_t kCB3[] = {0xB3, u16};
inline constexpr uint32_t kCB4[] = {0xB4, u16};
inline constexpr uint32_t kCB5[] = {0xB5, u8};
inline constexpr uint32_t kCB6[] = {0xB6, u8};
inline constexpr uint32_t kCB7[] = {0xB7, blob16, u8};
// The fourth field is a byte, so PyCliSendB8 masks its value to 8 bits before packing.
inline constexpr uint32_t kCB8[] = {0xB8, u16, u8, u16, u8, u8};
inline constexpr uint32_t kCB9[] = {0xB9, u8};

// Server to client.
inline constexpr uint32_t kS1B7[] = {0x1B7, u16, u8};
// 0x1B8 and 0x1BA share one layout, so a routine reading one reads the other at the same offsets.
inline constexpr uint32_t kS1B8[] = {0x1B8, u8, u8, wstr(32), u32, u8, u32};
inline constexpr uint32_t kS1B9[] = {0x1B9};
inline constexpr uint32_t kS1BA[] = {0x1BA, u8, u8, wstr(32), u32, u8, u32};
inline constexpr uint32_t kS1BB[] = {0x1BB};
inline constexpr uint32_t kS1BC[] = {0x1BC, u8};
inline constexpr uint32_t kS1BD[] = {0x1BD, u8};
inline constexpr uint32_t kS1BE[] = {0x1BE};
inline constexpr uint32_t kS1BF[] = {0x1BF};
// wstr(122): the longest text field among the server formats, also used by 0x1D9, 0x1DE and 0x1E9.
inline constexpr uint32_t kS1C0[] = {0x1C0, u16, u8, wstr(122)};
inline constexpr uint32_t kS1C1[] = {0x1C1, u8};
inline constexpr uint32_t kS1C2[] = {0x1C2, u32};
inline constexpr uint32_t kS1C3[] = {0x1C3, u8};
inline constexpr uint32_t kS1C4[] = {0x1C4, u16, u16, wstr(20), u8, u8};
inline constexpr uint32_t kS1C5[] = {0x1C5, u16, u16};
inline constexpr uint32_t kS1C6[] = {0x1C6, u16};
inline constexpr uint32_t kS1C7[] = {0x1C7, u16, u16, u16, u8, u8};
inline constexpr uint32_t kS1C8[] = {0x1C8, u16, u16, u16};
inline constexpr uint32_t kS1C9[] = {0x1C9, u16};
inline constexpr uint32_t kS1CA[] = {0x1CA, u16};
inline constexpr uint32_t kS1CB[] = {0x1CB, u16};
inline constexpr uint32_t kS1CC[] = {0x1CC, u16};
inline constexpr uint32_t kS1CD[] = {0x1CD, u16};
inline constexpr uint32_t kS1CE[] = {0x1CE, u16};
inline constexpr uint32_t kS1CF[] = {0x1CF, u8};
inline constexpr uint32_t kS1D0[] = {0x1D0, u16, u16, u8};
inline constexpr uint32_t kS1D1[] = {0x1D1, u16, u16};
inline constexpr uint32_t kS1D2[] = {0x1D2, u16, u16};
inline constexpr uint32_t kS1D3[] = {0x1D3, u16, u16};
inline constexpr uint32_t kS1D4[] = {0x1D4, u16, u16};
inline constexpr uint32_t kS1D5[] = {0x1D5, u16, u16};
inline constexpr uint32_t kS1D6[] = {0x1D6, u16, u16, u8};
inline constexpr uint32_t kS1D7[] = {0x1D7, u16};
inline constexpr uint32_t kS1D8[] = {0x1D8, u16};
inline constexpr uint32_t kS1D9[] = {0x1D9, wstr(122)};
inline constexpr uint32_t kS1DA[] = {0x1DA};
inline constexpr uint32_t kS1DB[] = {0x1DB, u8};
// The only format here with a counted, repeated group. Word reads a single word, so its elements
// must be reached through At.
inline constexpr uint32_t kS1DC[] = {0x1DC, u16Count(16), array, repeat(16), u32, u32, u32};
inline constexpr uint32_t kS1DD[] = {0x1DD};
inline constexpr uint32_t kS1DE[] = {0x1DE, u8, u8, wstr(122)};
inline constexpr uint32_t kS1DF[] = {0x1DF, u16, u8};
inline constexpr uint32_t kS1E0[] = {0x1E0, u16, u16};
inline constexpr uint32_t kS1E1[] = {0x1E1, u16, u16};
// Its two strings are 32 and 20 characters, the sizes of SearchEntry's text and name.
inline constexpr uint32_t kS1E2[] = {0x1E2, u16, u16, u8, u8, u8, u8, u8, wstr(32), wstr(20), u8, u8, u8, u32};
inline constexpr uint32_t kS1E3[] = {0x1E3, u16};
inline constexpr uint32_t kS1E4[] = {0x1E4, u16};
inline constexpr uint32_t kS1E5[] = {0x1E5, u16, u8, u8};
inline constexpr uint32_t kS1E7[] = {0x1E7, u16, u8, u8};
inline constexpr uint32_t kS1E8[] = {0x1E8, u8};
inline constexpr uint32_t kS1E9[] = {0x1E9, wstr(122)};
inline constexpr uint32_t kS1EA[] = {0x1EA, u8};
inline constexpr uint32_t kS1EB[] = {0x1EB, u8};

// Field n (1 is the first) of a received record: its 32-bit word, or where
// its text or array lies.
template <size_t N>
uint32_t Word(const void* record, const uint32_t (&format)[N], uint32_t n) {
    // n counts fields, not bytes. Numeric fields of any width are read as a 32-bit word; text and
    // array fields need At.
    return GameMsgReadU32(record, GameMsgFieldOffset(format, n));
}
template <size_t N>
const uint8_t* At(const void* record, const uint32_t (&format)[N], uint32_t n) {
    // The pointer aims into the caller's record and is valid only while that record lives; nothing
    // is copied.
    return static_cast<const uint8_t*>(record) + GameMsgFieldOffset(format, n);
}

}  // namespace PartyMsg
