/*
 * Table-driven checks of three mission-rule functions. MsnChapterMasks turns content and feature
 * bit sets into four chapter masks. MsnKindLookup maps a first value and a key to a kind.
 * MsnKindTest decides from two signed values, a kind and flags. Each case carries its inputs and
 * expected result, and SCOPED_TRACE names the case that fails.
 */
#include "MsnRule.h"
#include <gtest/gtest.h>

// Expected masks worked out by hand from the chapter rule table: bit c for
// chapter c, bit 0 with any chapter.
TEST(MsnRule, ChapterMasks) {
    // Each row gives two 64-bit bit sets and the four masks expected from them.
    static const struct {
        const char* name;
        uint64_t content, feature;
        uint32_t masks[4];
    } kCases[] = {
        {"nothing", 0, 0, {0, 0, 0, 0}},
        {"content 0x9", 0x9, 0, {0x3, 0x3, 0, 0}},
        {"content 0x8 alone", 0x8, 0, {0, 0x3, 0, 0}},
        {"content 0x1", 0x1, 0, {0x3, 0x3, 0, 0}},
        {"content 0x10 and 0x20", 0x30, 0, {0, 0xD, 0, 0}},
        {"content 0x7", 0x7, 0, {0xF, 0xF, 0, 0}},
        {"content 0x700000", 0x700000, 0, {0, 0, 0xF, 0}},
        {"content bits 40-42", 0x700ull << 32, 0, {0, 0, 0, 0xF}},
        {"content bits outside the masks", 0xFF8FFFC0ull | 0xFFFFF8FFull << 32, 0, {0, 0, 0, 0}},
        {"feature bit 32 alone", 0, 1ull << 32, {0, 0x11, 0, 0}},
        {"feature 0x20000", 0, 0x20000, {0x11, 0x11, 0, 0}},
        {"feature 0x40000", 0, 0x40000, {0, 0, 0x11, 0x11}},
        {"feature bit 33", 0, 2ull << 32, {0x21, 0x21, 0, 0}},
        {"feature bits outside the masks", 0, 0xFFF9FFFFull | 0xFFFFFFFCull << 32, {0, 0, 0, 0}},
        {"everything", ~0ull, ~0ull, {0x3F, 0x3F, 0x1F, 0x1F}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The outputs are preset to 99 so that a slot the function leaves unwritten fails, even
        // when the expected mask is 0. For example, "content 0x10 and 0x20" expects 0xD in output
        // 2: bit 0 because a chapter is present, plus bits 2 and 3 for chapters 2 and 3.
        uint32_t masks[4] = {99, 99, 99, 99};
        MsnChapterMasks(c.content, c.feature, masks);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.masks[i], masks[i]) << "output " << i + 1;
    }
}

TEST(MsnRule, KindLookup) {
    // The kind depends on both inputs. Key 13 gives 0 with first 0 but 17 with first 1. The
    // unlisted key 99 gives 17, as keys 18 and 20 also do with first 0.
    static const struct { uint32_t first, key, kind; } kCases[] = {
        {0, 13, 0}, {1, 13, 17}, {1, 12, 8}, {0, 12, 7}, {0, 1, 5}, {0, 19, 15}, {0, 4, 2},
        {0, 20, 17}, {7, 20, 16}, {1, 3, 10}, {1, 0, 6}, {0, 0, 5}, {2, 18, 1}, {0, 18, 17}, {1, 99, 17},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.key);
        EXPECT_EQ(c.kind, MsnKindLookup(c.first, c.key));
    }
}

TEST(MsnRule, KindTest) {
    // Kind 6 passes with b = 1 and flags 0, but fails with b = 0 and flags 0x40000. Flags
    // 0xFFFBFFFF, every bit except 0x40000, still fail for a = 5 with kind 0.
    static const struct { int32_t a, b; uint32_t kind, flags; bool result; } kCases[] = {
        {0, 0, 4, 0, true},        {-2, 0, 0, 0, true},      {0, 1, 0, 0x40000, true},
        {0, 1, 6, 0, true},        {0, 0, 6, 0x40000, false}, {0, 1, 5, 0x3FFFF, false},
        {-1, 2, 6, 0x40000, false}, {0, 0, 0, 0, false},      {5, 1, 0, 0xFFFBFFFF, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.kind << ", " << c.flags);
        EXPECT_EQ(c.result, MsnKindTest(c.a, c.b, c.kind, c.flags));
    }
}
