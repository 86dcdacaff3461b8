#include "Array.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <vector>

static const struct { uint32_t needed, capacity, step, result, stepAfter; } kGrowCases[] = {
    {1, 0, 16, 1, 16},        // empty: exactly what is needed
    {20, 4, 16, 20, 16},      // at least twice the capacity and the step
    {5, 4, 16, 8, 16},        // below the step: doubles
    {90, 60, 16, 96, 16},     // a step or more beyond: rounded up to the step
    {65, 60, 16, 76, 16},     // within a step, still small: one step
    {300, 290, 16, 322, 32},  // within a step at 16 steps or more: the step doubles
    {256, 250, 16, 282, 32},  // exactly 16 steps doubles too
    {255, 250, 16, 266, 16},
};

TEST(Array, GrowCapacityPolicy) {
    for (const auto& c : kGrowCases) {
        SCOPED_TRACE(testing::Message() << c.needed << "," << c.capacity);
        uint32_t step = c.step;
        EXPECT_EQ(c.result, ArrayGrowCapacity(c.needed, c.capacity, &step));
        EXPECT_EQ(c.stepAfter, step);
    }
}

TEST(Array, GrowthFollowsPolicyAndKeepsElements) {
    Array<uint32_t> a(16);
    uint32_t expectStep = 16, expectCap = 0;
    for (uint32_t i = 0; i < 2000; ++i) {
        if (i + 1 > expectCap)
            expectCap = ArrayGrowCapacity(i + 1, expectCap, &expectStep);
        a.Add(i * 7);
        ASSERT_EQ(expectCap, a.capacity);
    }
    EXPECT_EQ(2000u, a.Count());
    for (uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(i * 7, a[i]);
}

TEST(Array, AllocBufferTriesInPlaceFirst) {
    EXPECT_EQ(nullptr, ArrayAllocBuffer(nullptr, 0));
    void* block = ArrayAllocBuffer(nullptr, 64);
    ASSERT_NE(nullptr, block);
    // Shrinking always succeeds in place, so the same buffer comes back.
    EXPECT_EQ(block, ArrayAllocBuffer(block, 32));
    MemFree(block);
}

TEST(Array, CapacityZeroFreesStorage) {
    Array<int> a;
    a.Make(10);
    EXPECT_EQ(10u, a.count);
    EXPECT_EQ(10u, a.capacity);
    a.SetCapacity(0, 0);
    EXPECT_EQ(nullptr, a.data);
    EXPECT_EQ(0u, a.capacity);
    EXPECT_EQ(0u, a.count);
}

TEST(Array, RemovalsAndInsert) {
    Array<int> a;
    for (int i = 0; i < 6; ++i)
        a.Add(i);                      // 0 1 2 3 4 5
    a.RemoveAt(1);                     // 0 2 3 4 5
    a.RemoveAtUnordered(0);            // 5 2 3 4
    a.Insert(2, 9);                    // 5 2 9 3 4
    a.RemoveRange(3, 2);               // 5 2 9
    EXPECT_EQ(9, a.Pop());             // 5 2
    a.Insert(2, 7);                    // 5 2 7
    a.RemoveAtUnordered(2);            // 5 2 (last removes itself)
    std::vector<int> got(a.begin(), a.end());
    EXPECT_EQ((std::vector<int>{5, 2}), got);
    a.Add(a[0]);                       // a reference into its own storage
    EXPECT_EQ(5, a[2]);
}

TEST(ArrayDeathTest, MisuseAsserts) {
    EXPECT_EXIT({ Array<int> a; a.Add(1); (void)a[1]; }, testing::ExitedWithCode(1), "Array.h");
    EXPECT_EXIT({ Array<int> a; a.Pop(); }, testing::ExitedWithCode(1), "Array.h");
    EXPECT_EXIT({ Array<int> a; a.Add(1); a.RemoveRange(0, 2); }, testing::ExitedWithCode(1), "Array.h");
    EXPECT_EXIT({ Array<int> a; a.Add(1); a.SetCount(2); }, testing::ExitedWithCode(1), "Array.h");
    EXPECT_EXIT({ Array<int> a; a.Add(1); a.Add(2); a.AddRange(a.data + 1, 1); },
                testing::ExitedWithCode(1), "Array.h");
}

TEST(ArrayBits, AssignOrAndFind) {
    ArrayBits bits;
    const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    ArrayBitsAssignBytes(&bits, bytes, sizeof bytes);
    EXPECT_EQ(1u, bits.count);  // three zero words trimmed
    EXPECT_EQ(0x80000001u, bits[0]);
    EXPECT_EQ(0u, ArrayBitsFindNext(bits, 0, 0xffffffffu));
    EXPECT_EQ(31u, ArrayBitsFindNext(bits, 0, 0xfffffffeu));
    EXPECT_EQ(1u, ArrayBitsFindNextClear(bits, 0, 0xffffffffu));
    EXPECT_EQ(0xffffffffu, ArrayBitsFindNext(bits, 1, 0xffffffffu));

    ArrayBits other;
    ArrayBitsSetField(&other, 70, 1, 1);
    ArrayBitsOr(&bits, other);
    EXPECT_EQ(3u, bits.count);
    EXPECT_EQ(70u, ArrayBitsFindNext(bits, 0, 0x7ffffffe));
    EXPECT_EQ(64u, ArrayBitsFindNextClear(bits, 2, 0xffffffffu));
    EXPECT_TRUE(ArrayBitsTest(bits, 70));
}

// Four bytes to a word, the last one partly filled: the count must hold up
// to the largest size accepted, where size x 8 no longer fits 32 bits.
TEST(ArrayBits, WordCountOfByteSizes) {
    static const struct {
        uint32_t size, words;
    } kCases[] = {
        {0, 0},
        {1, 1},
        {4, 1},
        {5, 2},
        {0x1ffffffc, 0x7ffffff},
        {0x1ffffffd, 0x8000000},
        {0x1ffffffe, 0x8000000},
        {0x1fffffff, 0x8000000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.words, ArrayBitsWordCount(c.size));
    }
}

TEST(ArrayBits, SetFieldSpansWordsAndTrims) {
    ArrayBits bits;
    EXPECT_EQ(0xffffffffu, ArrayBitsFindNext(bits, 0, 0xffffffffu));
    ArrayBitsSetField(&bits, 28, 8, 0xab);   // bits 28..35
    ASSERT_EQ(2u, bits.count);
    EXPECT_EQ(0xb0000000u, bits[0]);
    EXPECT_EQ(0x0000000au, bits[1]);
    ArrayBitsSetField(&bits, 0, 32, 0xffffffffu);
    EXPECT_EQ(0xffffffffu, bits[0]);
    ArrayBitsSetField(&bits, 32, 4, 0);      // zero into the highest word trims it
    EXPECT_EQ(1u, bits.count);
    ArrayBitsSetField(&bits, 4, 4, 0);       // lower word touched: count stays
    EXPECT_EQ(0xffffff0fu, bits[0]);
}

TEST(ArrayBitsDeathTest, ValueWiderThanField) {
    EXPECT_EXIT({ ArrayBits b; ArrayBitsSetField(&b, 0, 4, 16); }, testing::ExitedWithCode(1), "Array.h");
}
