#pragma once
#include "Map.h"
#include "MsgChannel.h"
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The game server's area messages come in nine units (AccountMsg, CharMsg,
// CinematicMsg, GdMsg, GuildMsg, ItemMsg, MissionMsg, PartyMsg, TradeMsg)
// that share one scheme: formats written with the field names below,
// message records in the connection's record form, and send and receive
// tables registered with protocol 0's client channel from each unit's
// static initialiser, never taken back. The connection's own messages, the
// agent messages and the chat rows share the same id spaces.

// The field-type codes of the game formats. Each name stands for one code
// value. A `pos` is always followed by its plane: `u32` when sent, `u16`
// when received. A counted array is two codes, its count and then `array`.
namespace GameMsgField {
constexpr uint32_t u8 = 0x104;
constexpr uint32_t u16 = 0x204;
constexpr uint32_t u32 = 0x404;
constexpr uint32_t agent = 0x10;  // a 32-bit agent id
constexpr uint32_t word5 = 0x50;  // a 32-bit word
constexpr uint32_t pos = 0x12;    // two floats x, y
constexpr uint32_t vec3 = 0x03;   // three 32-bit words
constexpr uint32_t blob8 = 0x805;
constexpr uint32_t blob16 = 0x1005;
constexpr uint32_t blob24 = 0x1805;
constexpr uint32_t array = 0x06;
// At most n - 1 characters.
constexpr uint32_t wstr(uint32_t n) { return (n << 8) + 0x17; }
// Counts of at most n elements of 1, 2 and 4 bytes.
constexpr uint32_t u8Count(uint32_t n) { return (n << 8) + 0x0B; }
constexpr uint32_t u16Count(uint32_t n) { return (n << 8) + 0x1B; }
constexpr uint32_t u32Count(uint32_t n) { return (n << 8) + 0x2B; }
// Every field after it, to the end of the format, repeats up to n times.
constexpr uint32_t repeat(uint32_t n) { return (n << 8) + 0x0C; }
}  // namespace GameMsgField

// Sizes in the record form. A counted array reserves room for its maximum
// after its count word; a repeated group counts n times, as the sender's
// walk over the record does (MsgFormatSize, the measure registration
// checks formats and sizes buffers with, counts it once more). These only
// measure, so that a send function can pin its record's layout at compile
// time.
constexpr uint32_t GameMsgFieldRecordSize(uint32_t code, uint32_t countCode) {
    uint32_t n = code >> 8;
    switch (code & 15) {
    case 2:
        return 8;
    case 3:
        return 12;
    case 5:
    case 9:
        return n;
    case 6:
    case 10:
        return (countCode >> 8) << ((countCode >> 4) & 15);
    case 7:
        return 2 * n;
    default:
        return 4;
    }
}

// The byte offset in the record of the format word at index word (1 is the
// first field; a field in a repeated group lies in the first copy); word
// equal to wordCount gives the record's size.
constexpr uint32_t GameMsgFieldOffset(const uint32_t* format, uint32_t wordCount, uint32_t word) {
    uint32_t offset = 4, countCode = 0;
    for (uint32_t i = 1; i < wordCount && i < word; ++i) {
        uint32_t code = format[i];
        if ((code & 15) == 12) {
            offset += 4;
            if (word == wordCount) {
                uint32_t group = GameMsgFieldOffset(format + i, wordCount - i, wordCount - i) - 4;
                return offset + (code >> 8) * group;
            }
            continue;
        }
        offset += GameMsgFieldRecordSize(code, countCode);
        if ((code & 15) == 11)
            countCode = code;
    }
    return offset;
}

constexpr uint32_t GameMsgRecordSize(const uint32_t* format, uint32_t wordCount) {
    return GameMsgFieldOffset(format, wordCount, wordCount);
}
template <size_t N>
constexpr uint32_t GameMsgRecordSize(const uint32_t (&format)[N]) {
    return GameMsgRecordSize(format, uint32_t(N));
}
template <size_t N>
constexpr uint32_t GameMsgFieldOffset(const uint32_t (&format)[N], uint32_t word) {
    return GameMsgFieldOffset(format, uint32_t(N), word);
}

// Sending. A send function fills its record on the stack, id first, and
// passes the format's record size (GameMsgRecordSize), never the filled
// length: the connection packs only what the counts and string lengths
// say and checks that its walk ends exactly there. A window may still act
// after the game connection is gone (lost, or the game ended with the
// window open): the message is then dropped with a log line naming the
// sender and the id. Main event context only.
void GameMsgSend(const char* sender, uint32_t recordSize, const void* record);
// The word form: one word per field, strings and arrays as pointers.
void GameMsgSendWords(const char* sender, const uintptr_t* words, uint32_t wordCount);
// The field form: fills the record by its format, one argument per field
// after the id: a number for the plain fields, a pointer to the text for a
// wstr (cut to its field and terminated) and to the bytes for a blob. For
// records of at most kGameMsgFieldsRecordMax bytes.
constexpr uint32_t kGameMsgFieldsRecordMax = 1024;
void GameMsgSendFields(const char* sender, const uint32_t* format, uint32_t wordCount, const uintptr_t* args,
                       uint32_t argCount);
template <size_t N>
void GameMsgSendFields(const char* sender, const uint32_t (&format)[N], std::initializer_list<uintptr_t> args) {
    GameMsgSendFields(sender, format, uint32_t(N), args.begin(), uint32_t(args.size()));
}

// Reading a received record at a byte offset (GameMsgFieldOffset): the
// record's fields follow each other unaligned.
uint32_t GameMsgReadU32(const void* record, uint32_t offset);
// A `pos` and the `u16` plane after it, as the map's position on no
// particular trapezoid.
MapPlanePos GameMsgReadPos(const void* record, uint32_t offset);
// A counted `u32` array that its routine takes as a bit set: the count's
// size in bytes and the words, which stay in the record.
struct GameMsgBits {
    uint32_t bytes;
    const uint32_t* words;
};
GameMsgBits GameMsgReadBits(const void* record, uint32_t offset);

// A unit as it registers: its tables (null and 0 for an empty one) and the
// property slot of its client library.
struct GameMsgUnit {
    const char* name;
    uint32_t slot;
    const MsgSendRow* sendRows;
    uint32_t sendCount;
    const MsgRecvRow* recvRows;
    uint32_t recvCount;
};
constexpr uint32_t kGameMsgUnitCount = 9;

// Files the unit's rows with protocol 0's client channel and keeps the unit
// for the lookups below. Each unit calls it once, from its static
// initialiser, before any connection holds the channel.
bool GameMsgUnitRegister(const GameMsgUnit* unit);
// The units registered so far, in registration order.
uint32_t GameMsgUnitRegistered();
const GameMsgUnit* GameMsgUnitAt(uint32_t index);
// Null when no unit of that name registered.
const GameMsgUnit* GameMsgUnitFind(const char* name);
