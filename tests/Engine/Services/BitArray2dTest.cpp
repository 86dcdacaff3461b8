#include "BitArray2d.h"
#include <gtest/gtest.h>

// Two bits per pair (i, j), as the agents keep them.
static void Set(BitArray2d* first, uint32_t i, uint32_t j, uint32_t value) {
    uint32_t* row = BitArray2dRow(first, i / 16);
    uint32_t shift = 2 * (i % 16);
    row[j] = (row[j] & ~(3u << shift)) | (value << shift);
}

static uint32_t Get(BitArray2d* first, uint32_t i, uint32_t j) {
    return BitArray2dRow(first, i / 16)[j] >> (2 * (i % 16)) & 3;
}

TEST(BitArray2d, RowsGrowZeroedAndKeepTheirWords) {
    BitArray2d first;
    BitArray2dResize(&first, 40);
    BitArray2dEnsureRows(&first, 40 / 16);
    EXPECT_EQ(41u, first.words.count);
    for (uint32_t k = 0; k <= 2; ++k) {
        SCOPED_TRACE(k);
        uint32_t* row = BitArray2dRow(&first, k);
        for (uint32_t j = 0; j < 41; ++j)
            EXPECT_EQ(0u, row[j]);
    }
    EXPECT_EQ(41u, first.next->next->words.count);
    Set(&first, 3, 7, 2);
    Set(&first, 35, 40, 3);
    Set(&first, 15, 7, 1);
    EXPECT_EQ(2u, Get(&first, 3, 7));
    EXPECT_EQ(3u, Get(&first, 35, 40));
    EXPECT_EQ(1u << 30 | 2u << 6, BitArray2dRow(&first, 0)[7]);
    // Growing keeps the values, zeroes the new words, and never shrinks.
    BitArray2dResize(&first, 60);
    BitArray2dEnsureRows(&first, 3);
    EXPECT_EQ(61u, first.next->next->words.count);
    EXPECT_EQ(3u, Get(&first, 35, 40));
    EXPECT_EQ(0u, BitArray2dRow(&first, 2)[60]);
    EXPECT_EQ(61u, first.next->next->next->words.count);
    BitArray2dResize(&first, 10);
    EXPECT_EQ(61u, first.words.count);
}

static void RowThatIsNotThere() {
    BitArray2d first;
    BitArray2dResize(&first, 4);
    BitArray2dEnsureRows(&first, 1);
    BitArray2dRow(&first, 2);
    exit(0);
}

TEST(BitArray2dDeathTest, AMissingRowIsFatal) {
    EXPECT_EXIT(RowThatIsNotThere(), testing::ExitedWithCode(1), "BitArray2d\\.cpp");
}
