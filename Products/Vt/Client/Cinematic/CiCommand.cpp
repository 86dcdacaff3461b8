/*
 * Decodes one command of a cinematic command stream into eight 32-bit words. Compile-time tables
 * list each opcode's arguments in stream order as (slot, wire type) pairs ended by kSlotEnd.
 * Opcodes with the same layout share one table, and CiCommandGetGrammar indexes the tables by
 * opcode. CiCommandDecode walks the grammar and reads each argument little-endian, appending
 * strings as UTF-16 characters to the caller's pool. It passes each raw value to
 * CiCommandStoreSlot, which picks the word and converts times to seconds and coordinates and
 * angles to float bits. The pool is the only state shared across calls, and a failed decode
 * restores its count.
 */
#include "CiCommand.h"
#include "EdError.h"
#include "Log.h"
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

using CiCommand::CEntry;

// Short names for the wire types keep each grammar row on one line; their values are the indices
// of the kWidths table in CiCommandDecode.
static constexpr uint8_t U8 = CiCommand::kWireU8, U16 = CiCommand::kWireU16, U32 = CiCommand::kWireU32,
                         STR = CiCommand::kWireString, CODE = CiCommand::kWireCode;

// A grammar from its (slot, wire type) pairs: arguments numbered in order,
// then the end entry.
template <size_t N>
static constexpr std::array<CEntry, N + 1> Grammar(const uint8_t (&pairs)[N][2]) {
    std::array<CEntry, N + 1> g{};
    for (size_t i = 0; i < N; ++i)
        g[i] = {uint8_t(i), pairs[i][0], pairs[i][1]};
    // The end entry's argument field holds N, the argument count, and its wire byte is 0; decoding
    // stops on the slot alone.
    g[N] = {uint8_t(N), uint8_t(CiCommand::kSlotEnd), 0};
    return g;
}

// Most commands open with the opcode, the extended-form byte, a byte
// argument and a time in ms.
#define PREFIX {0, U8}, {23, U8}, {1, U8}, {2, U32}

// For kG1, a stream without the extended form reads 1 + 1 + 4 + 4 = 10 bytes, and 11 bytes with
// the extended byte.
static constexpr auto kG1 = Grammar({PREFIX, {16, U32}});
// kG8 and kG9 skip the shared prefix. After the opcode come slot 19 and two or three 32-bit values
// that become the floats of words 5 to 7, so these commands have no extended byte and no time.
static constexpr auto kG8 = Grammar({{0, U8}, {19, U8}, {20, U32}, {21, U32}, {22, U32}});
static constexpr auto kG9 = Grammar({{0, U8}, {19, U8}, {20, U32}, {21, U32}});
static constexpr auto kG10 = Grammar({PREFIX, {16, U16}});
static constexpr auto kG12 = Grammar({PREFIX, {16, U16}, {17, U8}});
static constexpr auto kG13 = Grammar({PREFIX, {16, U8}, {17, U8}, {18, U16}});
static constexpr auto kG14 = Grammar({PREFIX, {16, CODE}, {17, U8}});
static constexpr auto kG15 = Grammar({PREFIX, {16, U32}, {17, CODE}, {18, U8}});
static constexpr auto kG20 = Grammar({PREFIX, {16, U16}, {17, U16}, {18, U16}});
static constexpr auto kG21 = Grammar({PREFIX, {16, U8}, {17, U32}});
static constexpr auto kG22 = Grammar({PREFIX, {16, U8}, {17, U8}, {18, U32}});
static constexpr auto kG23 = Grammar({PREFIX, {7, U16}, {8, U16}, {9, U8}, {10, U8}});
static constexpr auto kG24 = Grammar({PREFIX, {10, U8}});
static constexpr auto kG25 = Grammar({PREFIX, {11, U8}, {12, U8}});
static constexpr auto kG26 = Grammar({PREFIX, {12, U8}});
static constexpr auto kG28 = Grammar({PREFIX});
static constexpr auto kG29 = Grammar({PREFIX, {14, U8}, {13, U8}});
static constexpr auto kG31 = Grammar({PREFIX, {14, U8}, {13, U8}, {15, U8}});
static constexpr auto kG32 = Grammar({PREFIX, {13, U8}});
static constexpr auto kG33 = Grammar({PREFIX, {14, U8}});
static constexpr auto kG34 = Grammar({PREFIX, {16, STR}, {17, U8}});
static constexpr auto kG37 = Grammar({PREFIX, {16, U32}, {17, U8}, {18, U16}});
static constexpr auto kG40 = Grammar({PREFIX, {16, U32}, {17, STR}});
static constexpr auto kG41 = Grammar({PREFIX, {16, U32}, {17, STR}, {18, STR}});
static constexpr auto kG44 = Grammar({PREFIX, {16, U32}, {17, U8}});
static constexpr auto kG50 = Grammar({PREFIX, {16, U32}, {17, U32}});
static constexpr auto kG52 = Grammar({PREFIX, {16, U32}, {17, U32}, {18, U32}});
static constexpr auto kG57 = Grammar({PREFIX, {16, U32}, {17, U32}, {18, U8}});
static constexpr auto kG76 = Grammar({PREFIX, {16, STR}, {17, STR}, {18, U16}});
static constexpr auto kG83 = Grammar({PREFIX, {16, U8}});
static constexpr auto kG84 = Grammar({PREFIX, {16, U8}, {17, U8}});
static constexpr auto kG86 = Grammar({PREFIX, {16, U8}, {17, U8}, {18, U8}});

#undef PREFIX

// Opcodes that share a grammar point at one table.
static constexpr auto kGrammars = [] {
    // The array is value-initialised, so any opcode not named below keeps a null grammar, which
    // CiCommandDecode refuses.
    std::array<const CEntry*, CiCommand::kOpcodeCount> t{};
    auto set = [&t](std::initializer_list<uint32_t> opcodes, const CEntry* g) {
        for (uint32_t op : opcodes)
            t[op] = g;
    };
    set({1, 27, 54}, kG1.data());
    set({8}, kG8.data());
    set({9}, kG9.data());
    set({10, 11, 82, 85}, kG10.data());
    set({12}, kG12.data());
    set({13}, kG13.data());
    set({14, 16, 18}, kG14.data());
    set({15, 17, 19}, kG15.data());
    set({20}, kG20.data());
    set({21}, kG21.data());
    set({22}, kG22.data());
    set({23}, kG23.data());
    set({24}, kG24.data());
    set({25}, kG25.data());
    set({26}, kG26.data());
    set({28}, kG28.data());
    set({29, 30}, kG29.data());
    set({31}, kG31.data());
    set({32}, kG32.data());
    set({33}, kG33.data());
    set({34}, kG34.data());
    set({37}, kG37.data());
    set({40}, kG40.data());
    set({41}, kG41.data());
    set({44}, kG44.data());
    set({50, 51, 55, 56, 58}, kG50.data());
    set({52, 53}, kG52.data());
    set({57}, kG57.data());
    set({76}, kG76.data());
    set({83, 89, 90}, kG83.data());
    set({84}, kG84.data());
    set({86}, kG86.data());
    return t;
}();

const CEntry* CiCommandGetGrammar(uint32_t opcode) {
    // An opcode at or above kOpcodeCount is answered with null before the table is indexed.
    return opcode < CiCommand::kOpcodeCount ? kGrammars[opcode] : nullptr;
}

static uint32_t FloatWord(float f) {
    uint32_t word;
    // memcpy moves the float's bits into the word without an aliasing cast.
    memcpy(&word, &f, sizeof word);
    return word;
}

// Degrees to radians in -pi..pi.
static uint32_t AngleWord(int32_t degrees) {
    // std::remainder rounds the quotient to the nearest integer. So 270 degrees is 4.712 rad, less
    // one turn of 6.283, giving -1.571, while -90 degrees stays -1.571.
    double radians = std::remainder(degrees * (std::numbers::pi / 180.0), 2.0 * std::numbers::pi);
    return FloatWord(float(radians));
}

// Each slot writes one fixed word. Several slots share a word (7, 11, 14, 16 and 19 all land in
// word 4), but no grammar in this file uses two slots of the same word.
bool CiCommandStoreSlot(CiCommand::CCommand* command, uint32_t slot, uint32_t raw) {
    ASSERT(command);
    uint32_t* w = command->words;
    switch (slot) {
    case 0: w[0] = raw; return true;
    case 23: w[1] = raw; return true;
    case 1: w[2] = raw; return true;
    // A time is signed: read unsigned, -1000 ms would wait 49.7 days (and
    // an end requested would wait for it with the map frozen).
    case 2: w[3] = FloatWord(float(int32_t(raw)) * 0.001f); return true;
    // Floats of a value take a 32-bit one as signed (points left of or
    // above the map's origin); narrower values are never negative.
    case 7: w[4] = FloatWord(float(int32_t(raw))); return true;
    // Angles take the raw value as signed at the wire's width, so a 16-bit 0xFFFF is -1 degree and
    // an 8-bit 0x80 is -128 degrees.
    case 8: w[5] = AngleWord(int16_t(raw)); return true;
    case 9: w[6] = AngleWord(int8_t(raw)); return true;
    // Slot 10 keeps the raw integer, as do slots 12 to 19; this is how a string's pool index
    // reaches the command.
    case 10: w[7] = raw; return true;
    case 11: w[4] = AngleWord(int8_t(raw)); return true;
    case 12: case 13: case 17: w[5] = raw; return true;
    case 14: case 16: case 19: w[4] = raw; return true;
    case 15: case 18: w[6] = raw; return true;
    case 20: w[5] = FloatWord(float(int32_t(raw))); return true;
    case 21: w[6] = FloatWord(float(int32_t(raw))); return true;
    case 22: w[7] = FloatWord(float(int32_t(raw))); return true;
    // Returning false lets CiCommandDecode catch a grammar that names a slot with no word.
    default: return false;
    }
}

// The loop starts at the highest byte and shifts each byte up, so {0x34, 0x12} at width 2 reads
// 0x1234.
static uint32_t ReadLe(const uint8_t* bytes, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = width; i--;)
        value = value << 8 | bytes[i];
    return value;
}

bool CiCommandDecode(const uint8_t* bytes, uint32_t size, bool extended, CiCommand::CCommand* command,
                     uint32_t* consumed, Array<wchar_t>* pool) {
    ASSERT((bytes || !size) && command && consumed && pool);
    *command = {};
    *consumed = 0;
    // The outputs are already cleared, so a refused command leaves every word and *consumed at
    // zero. An empty stream has no opcode byte to look up.
    if (!size) {
        LogPrintfA(2, "CiCommandDecode(): no command");
        return false;
    }
    // The opcode byte is looked up here and then read again as the grammar's first entry, slot 0,
    // so *consumed counts it.
    const CEntry* grammar = CiCommandGetGrammar(bytes[0]);
    if (!grammar) {
        LogPrintfA(2, "CiCommandDecode(): opcode %u has no grammar", bytes[0]);
        return false;
    }
    // This is the pool's count on entry; every failure path cuts the pool back to it, dropping the
    // strings this call appended.
    uint32_t poolCount = pool->count;
    uint32_t at = 0;
    for (const CEntry* e = grammar; e->slot != CiCommand::kSlotEnd; ++e) {
        // Without the extended form the stream carries no byte for slot 23, so the entry is
        // skipped and word 1 stays 0.
        if (e->slot == CiCommand::kSlotExtended && !extended)
            continue;
        uint32_t raw = 0;
        if (e->wire == CiCommand::kWireString) {
            // Whole characters up to and with the terminator.
            uint32_t start = pool->count;
            bool ended = false;
            // A single trailing byte cannot form a character, so it ends the loop as a string
            // without a terminator.
            while (size - at >= 2) {
                wchar_t c = wchar_t(ReadLe(bytes + at, 2));
                at += 2;
                pool->Add(c);
                if (!c) {
                    ended = true;
                    break;
                }
            }
            if (!ended) {
                LogPrintfA(2, "CiCommandDecode(): opcode %u: a string runs past the stream", bytes[0]);
                pool->SetCount(poolCount);
                return false;
            }
            // The argument is the string's first index in the pool, not a length.
            raw = start;
        } else {
            // The widths are indexed by wire type. kWireString's 0 is not read, since strings take
            // the branch above, and kWireCode reads 4 bytes like kWireU32.
            static constexpr uint8_t kWidths[] = {1, 2, 4, 0, 4};
            ASSERT(e->wire < sizeof kWidths && kWidths[e->wire]);  // the table is ours
            uint32_t width = kWidths[e->wire];
            // at never passes size, so the unsigned difference cannot wrap.
            if (size - at < width) {
                LogPrintfA(2, "CiCommandDecode(): opcode %u: the stream ends inside an argument", bytes[0]);
                pool->SetCount(poolCount);
                return false;
            }
            raw = ReadLe(bytes + at, width);
            at += width;
        }
        // Every slot the grammar tables name has a case in CiCommandStoreSlot.
        bool stored = CiCommandStoreSlot(command, e->slot, raw);
        ASSERT(stored);
    }
    *consumed = at;
    return true;
}
