/*
 * Tests the cinematic command decoder in three parts. The first is the per-opcode grammar table,
 * read as slot and wire-type pairs up to kSlotEnd. The second is the conversion of raw slot values
 * into a command's eight words. The third is decoding a byte stream into one command, with wide
 * strings appended to a pool the caller owns. A decode either succeeds with the number of bytes it
 * consumed or fails with consumed 0, the pool unchanged and one log line naming CiCommandDecode.
 * The last test checks that rule for thousands of pseudo-random streams.
 */
#include "CiCommand.h"
#include "MsnTestSupport.h"
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using CiCommandTest = MsnTest;
using CiCommand::CCommand;
using CiCommand::CEntry;

// Float slots are stored as the float's bits in a word, so they are read back by copying those
// bits.
static float AsFloat(uint32_t word) {
    float f;
    memcpy(&f, &word, sizeof f);
    return f;
}

// Collects the pairs up to, but not including, the kSlotEnd entry. A null grammar would be
// dereferenced, so callers pass only opcodes that have one.
static std::vector<std::pair<int, int>> Pairs(const CEntry* g) {
    std::vector<std::pair<int, int>> pairs;
    for (; g->slot != CiCommand::kSlotEnd; ++g)
        pairs.push_back({g->slot, g->wire});
    return pairs;
}

// Every opcode below 95 either has a grammar or is in kNone. The 46 listed leave 95 − 46 = 49
// defined, so the count catches the set and the table drifting apart.
TEST(CiCommand, OpcodesWithoutGrammar) {
    static const std::set<uint32_t> kNone = {0,  2,  3,  4,  5,  6,  7,  35, 36, 38, 39, 42, 43, 45, 46, 47,
                                             48, 49, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72,
                                             73, 74, 75, 77, 78, 79, 80, 81, 87, 88, 91, 92, 93, 94};
    uint32_t defined = 0;
    for (uint32_t op = 0; op < 95; ++op) {
        SCOPED_TRACE(op);
        EXPECT_EQ(kNone.count(op) == 0, CiCommandGetGrammar(op) != nullptr);
        defined += CiCommandGetGrammar(op) != nullptr;
    }
    EXPECT_EQ(49u, defined);
    // Anything from 95 up, including values wider than a byte, has no grammar.
    for (uint32_t op : {95u, 96u, 255u, 0x10000u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, CiCommandGetGrammar(op)) << op;
}

// Grammars are compared by pointer: 11, 82 and 85 share 10's array, 51, 55, 56 and 58 share 50's,
// and the two arrays differ.
TEST(CiCommand, SharedGrammars) {
    for (uint32_t op : {11u, 82u, 85u})
        EXPECT_EQ(CiCommandGetGrammar(10), CiCommandGetGrammar(op)) << op;
    for (uint32_t op : {51u, 55u, 56u, 58u})
        EXPECT_EQ(CiCommandGetGrammar(50), CiCommandGetGrammar(op)) << op;
    EXPECT_NE(CiCommandGetGrammar(10), CiCommandGetGrammar(50));
}

// Slot and wire type pairs as listed for each opcode.
TEST(CiCommand, GrammarEntries) {
    using P = std::vector<std::pair<int, int>>;
    // Most grammars begin with these four pairs. Opcode 8's list, the third expected row, starts
    // differently and does not use it.
    const P prefix = {{0, 0}, {23, 0}, {1, 0}, {2, 2}};
    auto with = [&](P rest) {
        P all = prefix;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // kind indexes expected, so each opcode is checked against one row. Opcode 28 is the bare
    // prefix.
    static const struct { uint32_t op; int kind; } kOps[] = {{28, 0}, {1, 1}, {8, 2}, {23, 3}, {76, 4}, {15, 5}};
    const P expected[] = {
        prefix,
        with({{16, 2}}),
        {{0, 0}, {19, 0}, {20, 2}, {21, 2}, {22, 2}},
        with({{7, 1}, {8, 1}, {9, 0}, {10, 0}}),
        with({{16, 3}, {17, 3}, {18, 1}}),
        with({{16, 2}, {17, 4}, {18, 0}}),
    };
    for (const auto& o : kOps) {
        SCOPED_TRACE(o.op);
        EXPECT_EQ(expected[o.kind], Pairs(CiCommandGetGrammar(o.op)));
    }
    // Arguments are numbered in order.
    const CEntry* g = CiCommandGetGrammar(41);
    for (uint32_t i = 0; g[i].slot != CiCommand::kSlotEnd; ++i)
        EXPECT_EQ(i, g[i].argument);
}

TEST_F(CiCommandTest, Opcode1WithAndWithoutTheExtendedForm) {
    // In the plain form slot 23 is not read and word 1 stays 0. The fields are the opcode, one
    // byte into word 2, a four-byte little-endian time into word 3 and a four-byte value into word
    // 4, which is 10 bytes. The two trailing bytes are left unread.
    const uint8_t bytes[] = {1, 0x7F, 0xDC, 0x05, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xAA, 0xBB};
    Array<wchar_t> pool;
    CCommand c;
    uint32_t consumed = 0;
    ASSERT_TRUE(CiCommandDecode(bytes, sizeof bytes, false, &c, &consumed, &pool));
    EXPECT_EQ(10u, consumed);
    EXPECT_EQ(1u, c.words[0]);
    EXPECT_EQ(0u, c.words[1]);
    EXPECT_EQ(0x7Fu, c.words[2]);
    EXPECT_FLOAT_EQ(1.5f, AsFloat(c.words[3]));  // 0x5DC = 1500 ms
    EXPECT_EQ(0x11223344u, c.words[4]);

    // In the extended form the byte after the opcode fills word 1 and every later field moves one
    // byte on, so 11 bytes are consumed.
    const uint8_t extended[] = {1, 3, 0x7F, 0xDC, 0x05, 0, 0, 0x44, 0x33, 0x22, 0x11};
    ASSERT_TRUE(CiCommandDecode(extended, sizeof extended, true, &c, &consumed, &pool));
    EXPECT_EQ(11u, consumed);
    EXPECT_EQ(3u, c.words[1]);
    EXPECT_EQ(0x7Fu, c.words[2]);
    EXPECT_FLOAT_EQ(1.5f, AsFloat(c.words[3]));
    EXPECT_EQ(0x11223344u, c.words[4]);
    EXPECT_EQ(0u, pool.count);
    EXPECT_TRUE(lines.empty());
}

TEST(CiCommand, SlotConversions) {
    // Each converting slot writes exactly one word and leaves the other seven zero. Slot 2 turns
    // signed milliseconds into seconds. Slots 9 and 11 turn a signed byte of degrees into radians,
    // so 0xB4 is −76. Slot 8 does the same with a signed 16-bit value wrapped by whole turns.
    // Slots 7, 20, 21 and 22 turn a signed 32-bit integer into a float.
    static const struct { uint32_t slot, raw, word; float value; } kFloats[] = {
        {2, 1500, 3, 1.5f},
        {2, 0, 3, 0.0f},
        // A time is signed milliseconds.
        {2, 0xFFFFFC18, 3, -1.0f},
        {2, 0xFFFF8AD0, 3, -30.0f},
        {7, 300, 4, 300.0f},
        {9, 0xB4, 6, -1.32645023f},   // -76 degrees
        {11, 0xB4, 4, -1.32645023f},
        {9, 0x5A, 6, 1.57079633f},    // 90
        {9, 0x80, 6, -2.23402144f},   // -128
        {8, 0x010E, 5, -1.57079633f}, // 270 wraps to -90
        {8, 0xFF4C, 5, -3.14159265f}, // -180
        {8, 0x02D0, 5, 0.0f},         // 720
        {20, 12, 5, 12.0f},
        {21, 7, 6, 7.0f},
        {22, 9, 7, 9.0f},
        {7, 0xFFFFFFFF, 4, -1.0f},
        {20, 0xFFFFFFFD, 5, -3.0f},
        {21, 0x80000000, 6, -2147483648.0f},
        {22, 0xFFFFF000, 7, -4096.0f},
    };
    for (const auto& c : kFloats) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.raw);
        CCommand command{};
        ASSERT_TRUE(CiCommandStoreSlot(&command, c.slot, c.raw));
        EXPECT_NEAR(c.value, AsFloat(command.words[c.word]), 1e-5);
        for (uint32_t w = 0; w < 8; ++w) {
            if (w != c.word) {
                EXPECT_EQ(0u, command.words[w]) << w;
            }
        }
    }
    // Raw slots store the value unchanged, and several share a word: 12, 13 and 17 use word 5, 14,
    // 16 and 19 use word 4, and 15 and 18 use word 6.
    static const struct { uint32_t slot, word; } kRaw[] = {
        {0, 0}, {23, 1}, {1, 2}, {10, 7}, {12, 5}, {13, 5}, {17, 5}, {14, 4}, {16, 4}, {19, 4}, {15, 6}, {18, 6},
    };
    for (const auto& c : kRaw) {
        SCOPED_TRACE(c.slot);
        CCommand command{};
        ASSERT_TRUE(CiCommandStoreSlot(&command, c.slot, 0xDEADBEEF));
        EXPECT_EQ(0xDEADBEEFu, command.words[c.word]);
    }
    // Slots 3 to 6, 24, 25 and anything larger map to no word, so storing to them fails.
    CCommand command{};
    for (uint32_t slot : {3u, 4u, 5u, 6u, 24u, 25u, 200u})
        EXPECT_FALSE(CiCommandStoreSlot(&command, slot, 1)) << slot;
}

TEST_F(CiCommandTest, WireType4ReadsAsType2) {
    // Opcode 14: prefix, slot 16 as a second 32-bit code, slot 17 u8.
    const uint8_t bytes[] = {14, 2, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 9};
    Array<wchar_t> pool;
    CCommand c;
    uint32_t consumed = 0;
    ASSERT_TRUE(CiCommandDecode(bytes, sizeof bytes, false, &c, &consumed, &pool));
    EXPECT_EQ(sizeof bytes, consumed);
    // Little-endian: the bytes 78 56 34 12 read as 0x12345678.
    EXPECT_EQ(0x12345678u, c.words[4]);
    EXPECT_EQ(9u, c.words[5]);
}

TEST_F(CiCommandTest, StringsGoToThePool) {
    // Opcode 41: prefix, slot 16 u32, slot 17 and 18 strings.
    const uint8_t bytes[] = {41, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'h', 0, 'i', 0, 0, 0, 0xAC, 0x20, 0, 0};
    Array<wchar_t> pool;
    pool.Add(L'x');
    CCommand c;
    uint32_t consumed = 0;
    ASSERT_TRUE(CiCommandDecode(bytes, sizeof bytes, false, &c, &consumed, &pool));
    EXPECT_EQ(sizeof bytes, consumed);
    EXPECT_EQ(5u, c.words[4]);
    EXPECT_EQ(1u, c.words[5]);  // "hi" after the x
    EXPECT_EQ(4u, c.words[6]);  // after "hi" and its terminator
    ASSERT_EQ(6u, pool.count);
    EXPECT_EQ(std::wstring(L"xhi\0\x20AC\0", 6), std::wstring(pool.data, pool.count));
}

TEST_F(CiCommandTest, RefusedCommands) {
    Array<wchar_t> pool;
    pool.Add(L'k');
    // Each length case stops one byte short of what the grammar needs. Opcode 1 needs 10 bytes, or
    // 11 in the extended form, and "time cut" holds only two of the four time bytes. Each case
    // must return consumed 0 even though it starts at 99.
    static const struct { const char* name; std::vector<uint8_t> bytes; bool extended; } kCases[] = {
        {"empty", {}, false},
        {"no grammar", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        {"opcode 94", {94, 0, 0, 0, 0, 0, 0}, false},
        {"opcode above 94", {95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"opcode 255", {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"opcode 1 one byte short", {1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"opcode 1 extended, one byte short", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"time cut", {28, 0, 0, 0}, false},
        {"string without terminator", {34, 0, 0, 0, 0, 0, 'a', 0, 'b', 0}, false},
        {"string cut inside a character", {34, 0, 0, 0, 0, 0, 'a', 0, 0}, false},
        {"string ends, byte missing", {34, 0, 0, 0, 0, 0, 'a', 0, 0, 0}, false},
        {"second string without terminator", {41, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'h', 0, 0, 0, 'x', 0}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CCommand command;
        memset(&command, 0xEE, sizeof command);
        uint32_t consumed = 99;
        EXPECT_FALSE(CiCommandDecode(c.bytes.data(), uint32_t(c.bytes.size()), c.extended, &command, &consumed, &pool));
        EXPECT_EQ(0u, consumed);
        ASSERT_EQ(1u, pool.count);  // the pool is as it was
        EXPECT_EQ(L'k', pool[0]);
        ExpectOneLine(L"CiCommandDecode()");
    }
}

// A stream from content or a server never reaches an assertion: each command
// decodes or is refused, and a decoded one never claims more bytes than
// there were.
TEST_F(CiCommandTest, ArbitraryStreamsNeverAssert) {
    // The fixed seed makes every run decode the same 3000 streams, so a failure can be reproduced
    // from its round number in the trace.
    uint32_t state = 77;
    auto next = [&state] {
        // This is a linear congruential step. The top 24 bits are returned because the low bits of
        // such a generator cycle quickly.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    Array<wchar_t> pool;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        uint32_t size = next() % 40;
        // One byte is allocated when size is 0, but size 0 is still passed, so the empty stream is
        // exercised too.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(round % 3 ? next() % 4 : next());  // zeros end strings often enough
        // The opcode is drawn from 0 to 99, which covers the whole table and a few opcodes above
        // it.
        if (size)
            bytes[0] = uint8_t(next() % 100);
        uint32_t before = pool.count;
        CCommand command;
        uint32_t consumed = 0;
        // round % 2 alternates the extended form. A success must claim between 1 and size bytes,
        // with the opcode in word 0. A failure must leave the pool as long as it was.
        if (CiCommandDecode(bytes.get(), size, round % 2, &command, &consumed, &pool)) {
            EXPECT_LE(consumed, size);
            EXPECT_GT(consumed, 0u);
            EXPECT_EQ(bytes[0], command.words[0]);
        } else {
            EXPECT_EQ(before, pool.count);
        }
        // Each refusal logs a line; clearing them each round keeps 3000 rounds from piling up.
        lines.clear();
    }
}
