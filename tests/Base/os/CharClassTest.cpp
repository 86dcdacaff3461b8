/*
 * Table-driven tests of the character classes: CharRangeFind maps a code point to a row of a range
 * table or to -1, CharIsNameLetter answers 1 or 0, CharCjkFlags gives a bit set per unified
 * ideograph, and the ASCII case helpers change only A–Z and a–z. Most cases sit on both sides of a
 * range edge.
 */
#include "CharClass.h"
#include <gtest/gtest.h>

TEST(Char, RangeFind) {
    // Pairs such as 0x9FA5 → 11 and 0x9FA6 → -1 pin both ends of a row; -1 marks code points
    // between rows or past U+FFFF.
    static const struct { uint32_t ch; int32_t row; } kCases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x0080, -1}, {0x00A0, -1},
        {0x00A1, 2},  {0x017F, 2},  {0x0390, -1}, {0x0391, 3},  {0x2010, 4},  {0x20B6, -1}, {0x266A, 5},
        {0x3020, -1}, {0x3041, 7},  {0x30FE, 8},  {0x3130, -1}, {0x318E, 10}, {0x4E00, 11}, {0x9FA5, 11},
        {0x9FA6, -1}, {0xAC00, 12}, {0xD7A3, 12}, {0xF900, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15},
        {0xFF9F, 15}, {0xFFA0, -1}, {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1}, {0x10000, -1},
    };
    for (const auto& c : kCases) {
        // Gives the failing code point in the output, in decimal.
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(c.row, CharRangeFind(c.ch));
    }
}

TEST(Char, NameLetters) {
    // Latin letters, Latin-1 and Latin Extended-A, Hangul, kana, CJK and fullwidth letters all
    // count as name letters.
    for (uint32_t ch : {0x41u, 0x5Au, 0x61u, 0x7Au, 0xC0u, 0xD7u, 0x17Fu, 0x3131u, 0xAC00u, 0x3105u, 0x3041u,
                        0x30A1u, 0x4E00u, 0x9FA5u, 0xF900u, 0xFF21u, 0xFF5Au}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(1, CharIsNameLetter(ch));
    }
    // Digits, space, underscore and the code points just outside each letter range, such as 0x180
    // after 0x17F, do not.
    for (uint32_t ch : {0x30u, 0x39u, 0x20u, 0x5Fu, 0x40u, 0x5Bu, 0xBFu, 0x180u, 0x3040u, 0x9FA6u, 0xFF20u,
                        0xFF10u, 0xFF3Bu}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(0, CharIsNameLetter(ch));
    }
}

TEST(Char, CjkFlags) {
    // Per set, its size inside U+4E00-U+9FA5, and exactly one of the GB 2312
    // bits on every ideograph.
    uint32_t counts[8] = {};
    for (uint32_t ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        uint32_t flags = CharCjkFlags(ch);
        // Exactly one of bits 6 and 7 is set, so their counts below add up to the whole block:
        // 6763 + 14139 = 20902 = 0x9FA5 − 0x4E00 + 1.
        ASSERT_EQ(1u, ((flags >> 6) & 1) + ((flags >> 7) & 1)) << ch;
        for (int bit = 0; bit < 8; ++bit)
            counts[bit] += (flags >> bit) & 1;
    }
    EXPECT_EQ(4620u, counts[0]);   // KS X 1001
    EXPECT_EQ(2966u, counts[2]);   // JIS X 0208 level 1 and U+4EDD
    EXPECT_EQ(3390u, counts[3]);   // level 2
    EXPECT_EQ(0u, counts[5]);      // never set
    EXPECT_EQ(6763u, counts[6]);   // GB 2312
    EXPECT_EQ(14139u, counts[7]);
    // U+4E00 (one) is in every set; U+4EDD was added to level 1 by hand;
    // U+4E02 is in none of the small sets.
    EXPECT_EQ(0x01u | 0x04u | 0x10u | 0x40u, CharCjkFlags(0x4E00));
    EXPECT_TRUE(CharCjkFlags(0x4EDD) & 0x04);
    // Only bit 7, since U+4E02 has no bit in the smaller sets.
    EXPECT_EQ(0x80u, CharCjkFlags(0x4E02));
    // Code points just outside U+4E00–U+9FA5 and plain ASCII get no flags.
    EXPECT_EQ(0u, CharCjkFlags(0x4DFF));
    EXPECT_EQ(0u, CharCjkFlags(0x9FA6));
    EXPECT_EQ(0u, CharCjkFlags(0x41));
}

TEST(Char, AsciiCase) {
    EXPECT_EQ(uint32_t('A'), CharToUpperAscii('a'));
    EXPECT_EQ(uint32_t('Z'), CharToUpperAscii('z'));
    EXPECT_EQ(uint32_t('a'), CharToLowerAscii('A'));
    // Characters next to the letter ranges, Latin-1 letters and kana come back unchanged from both
    // helpers.
    for (uint32_t ch : {0x40u, 0x5Bu, 0x60u, 0x7Bu, 0xE0u, 0xC0u, 0x3041u}) {
        EXPECT_EQ(ch, CharToUpperAscii(ch));
        EXPECT_EQ(ch, CharToLowerAscii(ch));
    }
}
