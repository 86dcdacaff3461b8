/*
 * Tests a two-dimensional word store kept as a chain of rows linked by next, each row with its own
 * word array. BitArray2dResize sets the width of every row in the chain, BitArray2dEnsureRows
 * extends the chain so rows 0 to k exist, and BitArray2dRow hands back one row's words. Asking for
 * a row that was never ensured makes the process exit with code 1. Put and Get pack sixteen 2-bit
 * values into each word, the way the agents use the store.
 */
#include "BitArray2d.h"
#include <gtest/gtest.h>

// The agents' use: 2-bit values per pair (i, j) in row i / 16, word j.
static void Put(BitArray2d* bits, uint32_t i, uint32_t j, uint32_t value) {
    // Row i / 16 holds the pair's value and i % 16 picks its 2-bit slot: i = 37 gives row 2 and a
    // shift of 10.
    uint32_t* row = BitArray2dRow(bits, i / 16);
    uint32_t shift = 2 * (i % 16);
    // The slot is cleared before the new value is ORed in, so an old value cannot leak into it;
    // value must be at most 3.
    row[j] = (row[j] & ~(3u << shift)) | (value << shift);
}

static uint32_t Get(BitArray2d* bits, uint32_t i, uint32_t j) {
    return (BitArray2dRow(bits, i / 16)[j] >> (2 * (i % 16))) & 3;
}

TEST(BitArray2d, ResizeGivesEveryRowZeroedWords) {
    BitArray2d bits;
    BitArray2dResize(&bits, 4);
    // A width of 4 gives 5 words: the count is n + 1, so index n itself fits.
    EXPECT_EQ(5u, bits.words.Count());
    // Rows 0 to 2 must exist afterwards, which is three links in the chain.
    BitArray2dEnsureRows(&bits, 2);
    ASSERT_TRUE(bits.next && bits.next->next);
    EXPECT_EQ(nullptr, bits.next->next->next);
    for (uint32_t k = 0; k <= 2; ++k) {
        SCOPED_TRACE(k);
        uint32_t* row = BitArray2dRow(&bits, k);
        for (uint32_t w = 0; w < 5; ++w)
            EXPECT_EQ(0u, row[w]);
    }
    // Growing keeps what is stored and zeroes only the new words.
    BitArray2dRow(&bits, 1)[4] = 0xdeadbeef;
    // Growing reaches every row in the chain, not only the first.
    BitArray2dResize(&bits, 40);
    for (const BitArray2d* row = &bits; row; row = row->next)
        EXPECT_EQ(41u, row->words.Count());
    EXPECT_EQ(0xdeadbeefu, BitArray2dRow(&bits, 1)[4]);
    for (uint32_t w = 5; w < 41; ++w)
        EXPECT_EQ(0u, BitArray2dRow(&bits, 1)[w]);
    // Rows that are long enough stay as they are.
    BitArray2dResize(&bits, 3);
    // A smaller width leaves the rows at 41 words rather than shrinking them.
    EXPECT_EQ(41u, bits.next->words.Count());
}

TEST(BitArray2d, EnsureRowsKeepsTheRowsItHas) {
    BitArray2d bits;
    BitArray2dResize(&bits, 7);
    BitArray2dEnsureRows(&bits, 1);
    BitArray2d* second = bits.next;
    BitArray2dRow(&bits, 1)[2] = 9;
    BitArray2dEnsureRows(&bits, 3);
    // The same pointer shows the existing row was kept, not rebuilt.
    EXPECT_EQ(second, bits.next);
    EXPECT_EQ(9u, BitArray2dRow(&bits, 1)[2]);
    // Rows added later get the current width, 7 + 1 = 8 words.
    EXPECT_EQ(8u, bits.next->next->next->words.Count());
    // Asking for fewer rows than exist removes none.
    BitArray2dEnsureRows(&bits, 0);
    EXPECT_TRUE(bits.next->next->next);
}

TEST(BitArray2d, TwoBitValuesStayApart) {
    BitArray2d bits;
    const uint32_t n = 40;
    BitArray2dResize(&bits, n);
    // 40 / 16 = 2, so rows 0 to 2 cover every i up to n.
    BitArray2dEnsureRows(&bits, n / 16);
    for (uint32_t i = 0; i <= n; ++i)
        for (uint32_t j = 0; j <= n; ++j)
            Put(&bits, i, j, (i * 7 + j * 3) & 3);
    for (uint32_t i = 0; i <= n; ++i)
        for (uint32_t j = 0; j <= n; ++j)
            ASSERT_EQ((i * 7 + j * 3) & 3, Get(&bits, i, j)) << i << ", " << j;
}

static void ReadMissingRow() {
    BitArray2d bits;
    BitArray2dResize(&bits, 3);
    BitArray2dEnsureRows(&bits, 1);
    // Only rows 0 and 1 were ensured, so reading row 2 exits.
    BitArray2dRow(&bits, 2);
}

TEST(BitArray2dDeathTest, AMissingRowIsFatal) {
    EXPECT_EXIT(ReadMissingRow(), testing::ExitedWithCode(1), "BitArray2d\\.cpp");
}
