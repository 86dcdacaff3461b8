#pragma once
#include <cstdint>

// A message format is an array of 32-bit words: the message id, then one
// field-type code per field. A code holds the kind in bits 0-3, the
// element-size shift of counted fields in bits 4-7 and the field's size,
// count or length limit in bits 8-31.
//
// On the wire a message is its u16 id and its fields in format order,
// little-endian, with no length prefix: the receiver learns its extent
// from the format. A message record (what senders pack and receive
// handlers get) is the u32 id and one slot per field, unpadded.
enum MsgFieldKind : uint32_t {
    kMsgKindU32 = 0,       // u32
    kMsgKindWords1 = 1,    // one u32
    kMsgKindWords2 = 2,    // two u32
    kMsgKindWords3 = 3,    // three u32
    kMsgKindInt = 4,       // the low n bytes (1-4) of a u32
    kMsgKindBytes = 5,     // n raw bytes
    kMsgKindArray = 6,     // count << s bytes, count from the kind 11 before it
    kMsgKindWstr = 7,      // u16 length, then UTF-16LE units; fewer than n units; s = 1
    kMsgKindInt2 = 8,      // as kind 4
    kMsgKindBytes2 = 9,    // as kind 5
    kMsgKindArray2 = 10,   // as kind 6
    kMsgKindCount = 11,    // u16 count of at most n, followed at once by kind 6 or 10
    kMsgKindRepeat = 12,   // u8 repetitions (at most n, 1-128) of every later field
    kMsgKindLimit = 13,
};

constexpr uint32_t MsgFieldCode(uint32_t kind, uint32_t shift, uint32_t n) {
    return kind | shift << 4 | n << 8;
}
constexpr uint32_t MsgFieldKindOf(uint32_t code) { return code & 15; }
constexpr uint32_t MsgFieldShiftOf(uint32_t code) { return (code >> 4) & 15; }
constexpr uint32_t MsgFieldParamOf(uint32_t code) { return code >> 8; }

// The common codes.
constexpr uint32_t MsgFieldU32 = 0x404;
constexpr uint32_t MsgFieldU16 = 0x204;
constexpr uint32_t MsgFieldU8 = 0x104;
constexpr uint32_t MsgFieldBlob8 = 0x805;
constexpr uint32_t MsgFieldBlob12 = 0xC05;
constexpr uint32_t MsgFieldBlob16 = 0x1005;
constexpr uint32_t MsgFieldBlob24 = 0x1805;
constexpr uint32_t MsgFieldHash20 = 0x1409;
constexpr uint32_t MsgFieldWstr20 = 0x1417;
constexpr uint32_t MsgFieldWstr26 = 0x1A17;
constexpr uint32_t MsgFieldWstr32 = 0x2017;
constexpr uint32_t MsgFieldWstr64 = 0x4017;
constexpr uint32_t MsgFieldWstr104 = 0x6817;
constexpr uint32_t MsgFieldWstr256 = 0x10017;
constexpr uint32_t MsgFieldWstr2048 = 0x80017;

// The largest message record the format can give, checking every code
// against the rules above and against limit, the largest size any one
// field may have. A format that breaks a rule is a bug of the unit that
// registers it: an assertion.
uint32_t MsgFormatSize(const uint32_t* format, uint32_t wordCount, uint32_t limit);
