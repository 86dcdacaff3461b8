/*
 * Checks the per-format lookup functions against hand-written expectations: one table row per
 * format for name, bit depths, channel widths, flags and block size, then channel masks, the
 * reverse search from masks to a format, single-pixel conversion, and the exit on bad codes. The
 * mask tests depend on each other: masks read for a format must lead back to that same format,
 * except where two formats share masks. The second half checks the precision tables that widen and
 * narrow channels between 4, 5, 6 and 8 bits, both entry by entry against their two formulas and
 * by round trips.
 */
#include "ImgFmt.h"
#include <gtest/gtest.h>
#include <cwchar>

namespace {

// Expected values for one format; flags are compared as one whole word, so changing any flag bit
// of a format means updating its row.
struct FormatRow {
    ImgFormat format;
    const wchar_t* name;
    uint32_t bitsPerPixel;
    uint32_t alphaBits;
    ImgChannelBits channels;
    uint32_t flags;
};

// The count check in TableRows fails as soon as a format code is added without a row here.
const FormatRow kFormats[] = {
    {IMG_FORMAT_ARGB_8888, L"ARGB 8888", 32, 8, {8, 8, 8, 8}, 0x0b2},
    {IMG_FORMAT_XRGB_8888, L"XRGB 8888", 32, 8, {8, 8, 8, 0}, 0x012},
    {IMG_FORMAT_ARGB_4444, L"ARGB 4444", 16, 4, {4, 4, 4, 4}, 0x0b2},
    {IMG_FORMAT_ARGB_1555, L"ARGB 1555", 16, 1, {5, 5, 5, 1}, 0x072},
    {IMG_FORMAT_RGB_888, L"RGB 888", 24, 0, {8, 8, 8, 0}, 0x012},
    {IMG_FORMAT_RGB_565, L"RGB 565", 16, 0, {5, 6, 5, 0}, 0x012},
    {IMG_FORMAT_RGB_555, L"RGB 555", 16, 0, {5, 5, 5, 0}, 0x012},
    {IMG_FORMAT_R_32F, L"R 32F", 32, 0, {0, 0, 32, 0}, 0x100},
    {IMG_FORMAT_AL_88, L"AL 88", 16, 8, {0, 0, 8, 8}, 0x1a4},
    {IMG_FORMAT_AL_44, L"AL 44", 8, 4, {0, 0, 4, 4}, 0x1a4},
    {IMG_FORMAT_AL_8, L"AL 8", 8, 8, {0, 0, 8, 0}, 0x1a4},
    {IMG_FORMAT_L_8, L"L 8", 8, 0, {0, 0, 8, 0}, 0x104},
    {IMG_FORMAT_A_8, L"A 8", 8, 8, {0, 0, 0, 8}, 0x0a2},
    {IMG_FORMAT_P_8, L"P 8", 8, 1, {0, 0, 0, 0}, 0x078},
    {IMG_FORMAT_VU_88, L"VU 88", 16, 0, {0, 0, 0, 0}, 0x400},
    {IMG_FORMAT_DXT1, L"DXT1", 4, 1, {0, 0, 0, 0}, 0x071},
    {IMG_FORMAT_DXT2, L"DXT2", 8, 4, {0, 0, 0, 0}, 0x0b1},
    {IMG_FORMAT_DXT3, L"DXT3", 8, 4, {0, 0, 0, 0}, 0x0b1},
    {IMG_FORMAT_DXT4, L"DXT4", 8, 4, {0, 0, 0, 0}, 0x0b1},
    {IMG_FORMAT_DXT5, L"DXT5", 8, 4, {0, 0, 0, 0}, 0x0b1},
    {IMG_FORMAT_DXTA, L"DXTA", 4, 4, {0, 0, 0, 0}, 0x0a1},
    {IMG_FORMAT_DXTL, L"DXTL", 8, 0, {0, 0, 0, 0}, 0x011},
    {IMG_FORMAT_DXTN, L"DXTN", 8, 0, {0, 0, 0, 0}, 0x201},
};

// Compares the four masks field by field; used where two formats are expected to share the same
// masks.
bool SameMasks(const ImgChannelMasks& a, const ImgChannelMasks& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

}  // namespace

TEST(ImgFmt, TableRows) {
    // Stops the test before any row is read if the table and the format count disagree.
    ASSERT_EQ(size_t(IMG_FORMAT_COUNT), std::size(kFormats));
    for (const FormatRow& row : kFormats) {
        SCOPED_TRACE(row.format);
        EXPECT_STREQ(row.name, ImgFormatName(row.format));
        EXPECT_EQ(row.bitsPerPixel, ImgFormatBitsPerPixel(row.format));
        EXPECT_EQ(row.alphaBits, ImgFormatAlphaBits(row.format));
        EXPECT_EQ(row.flags, ImgFormatFlags(row.format));
        ImgChannelBits bits = ImgFormatChannelBits(row.format);
        EXPECT_EQ(row.channels.blue, bits.blue);
        EXPECT_EQ(row.channels.green, bits.green);
        EXPECT_EQ(row.channels.red, bits.red);
        EXPECT_EQ(row.channels.alpha, bits.alpha);
        ImgSize block = ImgFormatBlockSize(row.format);
        // Block size is 4 x 4 for every code from DXT1 on and 1 x 1 below it, which relies on the
        // block formats sitting at the end of the code order.
        uint32_t side = row.format >= IMG_FORMAT_DXT1 ? 4 : 1;
        EXPECT_EQ(side, block.width);
        EXPECT_EQ(side, block.height);
    }
}

TEST(ImgFmt, Masks) {
    static const struct { ImgFormat format; ImgChannelMasks masks; } kCases[] = {
        {IMG_FORMAT_ARGB_8888, {0xff, 0xff00, 0xff0000, 0xff000000}},
        {IMG_FORMAT_XRGB_8888, {0xff, 0xff00, 0xff0000, 0}},
        {IMG_FORMAT_ARGB_4444, {0xf, 0xf0, 0xf00, 0xf000}},
        {IMG_FORMAT_ARGB_1555, {0x1f, 0x3e0, 0x7c00, 0x8000}},
        {IMG_FORMAT_RGB_565, {0x1f, 0x7e0, 0xf800, 0}},
        {IMG_FORMAT_RGB_555, {0x1f, 0x3e0, 0x7c00, 0}},
        {IMG_FORMAT_R_32F, {0, 0, 0, 0}},
        {IMG_FORMAT_AL_88, {0, 0, 0xff, 0xff00}},
        {IMG_FORMAT_AL_44, {0, 0, 0xf, 0xf0}},
        {IMG_FORMAT_AL_8, {0, 0, 0xff, 0xff}},
        {IMG_FORMAT_L_8, {0, 0, 0xff, 0}},
        {IMG_FORMAT_A_8, {0, 0, 0, 0xff}},
        {IMG_FORMAT_P_8, {0, 0, 0, 0}},
        {IMG_FORMAT_VU_88, {0, 0xff00, 0xff, 0}},
        {IMG_FORMAT_DXT1, {0, 0, 0, 0}},
        {IMG_FORMAT_DXTN, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        ImgChannelMasks m = ImgFormatMasks(c.format);
        EXPECT_EQ(c.masks.blue, m.blue);
        EXPECT_EQ(c.masks.green, m.green);
        EXPECT_EQ(c.masks.red, m.red);
        EXPECT_EQ(c.masks.alpha, m.alpha);
    }
}

TEST(ImgFmt, FromMasks) {
    // The second field picks the family that is searched: 0 for colour masks, nonzero for
    // luminance masks; IMG_FORMAT_COUNT is the expected result when no format matches.
    static const struct { ImgChannelMasks masks; uint32_t luminance; ImgFormat format; } kCases[] = {
        {{0x1f, 0x3e0, 0x7c00, 0}, 0, IMG_FORMAT_RGB_555},
        {{0x1f, 0x3e0, 0x7c00, 0x8000}, 0, IMG_FORMAT_ARGB_1555},
        // "XRGB 8888" and "RGB 888" share these: the lower code wins.
        {{0xff, 0xff00, 0xff0000, 0}, 0, IMG_FORMAT_XRGB_8888},
        {{0xff, 0xff00, 0xff0000, 0xff000000}, 0, IMG_FORMAT_ARGB_8888},
        {{0x1f, 0x7e0, 0xf800, 0}, 0, IMG_FORMAT_RGB_565},
        {{0, 0, 0, 0xff}, 0, IMG_FORMAT_A_8},
        {{0, 0, 0xff, 0xff}, 1, IMG_FORMAT_AL_8},
        {{0, 0, 0xff, 0xff00}, 1, IMG_FORMAT_AL_88},
        {{0, 0, 0xff, 0}, 1, IMG_FORMAT_L_8},
        // Luminance masks are not searched for without the flag, and the
        // other way round.
        {{0, 0, 0xff, 0xff}, 0, IMG_FORMAT_COUNT},
        {{0x1f, 0x3e0, 0x7c00, 0}, 1, IMG_FORMAT_COUNT},
        // "VU 88" is in neither family.
        {{0, 0xff00, 0xff, 0}, 0, IMG_FORMAT_COUNT},
        {{0x3, 0x1c, 0xe0, 0}, 0, IMG_FORMAT_COUNT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.masks.red << " " << c.luminance);
        EXPECT_EQ(c.format, ImgFormatFromMasks(c.masks, c.luminance));
    }
}

TEST(ImgFmt, MasksRoundTripThroughTheFamilies) {
    // Every colour or luminance format must come back from its own masks; RGB 888 is skipped
    // because its masks equal those of XRGB 8888, which the search returns first.
    for (ImgFormat f = 0; f < IMG_FORMAT_COUNT; ++f) {
        uint32_t flags = ImgFormatFlags(f);
        if (!(flags & (IMG_FORMAT_FLAG_RGB | IMG_FORMAT_FLAG_LUMINANCE)) || f == IMG_FORMAT_RGB_888)
            continue;
        SCOPED_TRACE(f);
        // The luminance argument is the masked flag bit, not necessarily 1, so any nonzero value
        // must select the luminance family.
        EXPECT_EQ(f, ImgFormatFromMasks(ImgFormatMasks(f), flags & IMG_FORMAT_FLAG_LUMINANCE));
    }
    EXPECT_TRUE(SameMasks(ImgFormatMasks(IMG_FORMAT_RGB_888), ImgFormatMasks(IMG_FORMAT_XRGB_8888)));
}

TEST(ImgFmt, ConvertPixel) {
    // Results are read through the target's masks: 0xff102030 to RGB 565 gives red 2, green 8,
    // blue 6, packed as 0x1000 | 0x100 | 6 = 0x1106; 0x12345678 to AL 44 narrows alpha 0x12 to 1
    // and the luminance average 0x56 to 5, giving 0x15; AL 44 nibbles 5 and a widen to 0x55 and
    // 0xaa.
    static const struct { ImgFormat to; ImgFormat from; uint32_t pixel; uint32_t result; } kCases[] = {
        {IMG_FORMAT_RGB_565, IMG_FORMAT_ARGB_8888, 0xff102030, 0x1106},
        {IMG_FORMAT_L_8, IMG_FORMAT_ARGB_8888, 0xff102030, 0x20},  // (0x10 + 0x20 + 0x30) / 3
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_L_8, 0x80, 0xff808080},
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_1555, 0x8000, 0xff000000},
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_1555, 0x7fff, 0x00ffffff},
        {IMG_FORMAT_A_8, IMG_FORMAT_ARGB_8888, 0x12345678, 0x12},
        {IMG_FORMAT_AL_44, IMG_FORMAT_ARGB_8888, 0x12345678, 0x15},
        // Absent channels read as 255: "A 8" is white, "RGB 565" opaque.
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_A_8, 0x40, 0x40ffffff},
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_565, 0xf800, 0xffff0000},
        // "AL 8" is luminance and alpha at once; written, it keeps only the
        // luminance.
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_AL_8, 0x40, 0x40404040},
        {IMG_FORMAT_AL_8, IMG_FORMAT_ARGB_8888, 0x00ffffff, 0xff},
        // "XRGB 8888" drops the alpha: its top byte is written 0.
        {IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_8888, 0x80ff4020, 0x00ff4020},
        {IMG_FORMAT_ARGB_8888, IMG_FORMAT_XRGB_8888, 0x00ff4020, 0xffff4020},
        {IMG_FORMAT_AL_88, IMG_FORMAT_AL_44, 0x5a, 0x55aa},
        {IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_8888, 0x80ff4020, 0x8f42},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.to << " from " << c.from << " " << std::hex << c.pixel);
        EXPECT_EQ(c.result, ImgFormatConvertPixel(c.to, c.from, c.pixel));
    }
}

TEST(ImgFmtDeathTest, CodeOutOfRange) {
    // An out-of-range code ends the process with exit code 1 and a message containing ImgFmt
    // instead of returning a value; both the count itself and a larger code are covered.
    EXPECT_EXIT(ImgFormatFlags(IMG_FORMAT_COUNT), testing::ExitedWithCode(1), "ImgFmt");
    EXPECT_EXIT(ImgFormatName(99), testing::ExitedWithCode(1), "ImgFmt");
}

TEST(ImgFmtDeathTest, ConvertPixelOutsideTheFamilies) {
    // Converting from the palette format, or to the float format, ends the process the same way.
    EXPECT_EXIT(ImgFormatConvertPixel(IMG_FORMAT_ARGB_8888, IMG_FORMAT_P_8, 1), testing::ExitedWithCode(1), "ImgFmt");
    EXPECT_EXIT(ImgFormatConvertPixel(IMG_FORMAT_R_32F, IMG_FORMAT_ARGB_8888, 1), testing::ExitedWithCode(1),
                "ImgFmt");
}

// Values from the two rules as written; the rules themselves are the
// published definition of the tables.
TEST(ImgPrec, KnownEntries) {
    // The numbers follow the formulas of the next test: widening 5 to 8 is (v << 3) | (v >> 2), so
    // 3 gives 24 and 4 gives 32 | 1 = 33; widening 6 to 8 takes 32 to 128 | 2 = 130.
    const ImgPrecTables& p = ImgPrecTable;
    EXPECT_EQ(24, p.from5to8[3]);
    EXPECT_EQ(33, p.from5to8[4]);
    EXPECT_EQ(1, p.from5to4[1]);
    EXPECT_EQ(8, p.from5to4[17]);
    EXPECT_EQ(1, p.from8to5[8]);
    EXPECT_EQ(255, p.from6to8[63]);
    EXPECT_EQ(130, p.from6to8[32]);
    EXPECT_EQ(63, p.from8to6[255]);
    EXPECT_EQ(32, p.from8to6[130]);
    EXPECT_EQ(31, p.from4to5[15]);
    // Narrowing is not plain rounding.
    EXPECT_EQ(1, p.from8to4[8]);
    // Narrowing 8 to 4 is (v - v / 16 + 8) / 16, so 8 gives 16 / 16 = 1 and 7 gives 15 / 16 = 0;
    // narrowing 8 to 5 takes 4 to (4 + 4) / 8 = 1.
    EXPECT_EQ(0, p.from8to4[7]);
    EXPECT_EQ(1, p.from8to5[4]);
}

TEST(ImgPrec, EveryEntryFollowsItsRule) {
    const uint32_t depths[] = {4, 5, 6, 8};
    for (uint32_t s : depths) {
        for (uint32_t t : depths) {
            if (s == t)
                continue;
            SCOPED_TRACE(testing::Message() << s << " to " << t);
            // Each pair of distinct depths has its own row, indexed by the source value, with 1 <<
            // s entries.
            const uint8_t* row = ImgPrecRow(s, t);
            for (uint32_t v = 0; v < (1u << s); ++v) {
                // Widening spelled as the per-depth formulas (17v for 4 to 8).
                uint32_t want;
                // For 4 to 8 the general widening rule gives (v << 4) | v, which equals 17v for
                // every v below 16. Narrowing subtracts one for each 2^t of input before rounding,
                // which keeps the top value in range: 8 to 4 at 255 gives (255 - 15 + 8) / 16 =
                // 15, where adding 8 alone would give 16.
                if (s == 4 && t == 8)
                    want = 17 * v;
                else if (t > s)
                    want = (v << (t - s)) | (v >> (2 * s - t));
                else
                    want = (v - v / (1u << t) + (1u << (s - t - 1))) / (1u << (s - t));
                ASSERT_EQ(want, row[v]) << v;
            }
        }
    }
    ImgPrecCheck();  // asserts on any mismatch
}

TEST(ImgPrec, WideningThenNarrowingGivesTheValueBack) {
    for (uint32_t s : {4u, 5u, 6u}) {
        for (uint32_t v = 0; v < (1u << s); ++v) {
            SCOPED_TRACE(testing::Message() << s << ":" << v);
            // Widening to 8 bits and narrowing back must return the original value; for example,
            // 5-bit 4 widens to 33, and (33 - 1 + 4) / 8 = 4.
            EXPECT_EQ(v, ImgPrecRow(8, s)[ImgPrecRow(s, 8)[v]]);
        }
    }
    // The pointers are compared, so ImgPrecRow must return the arrays inside ImgPrecTable itself.
    EXPECT_EQ(ImgPrecTable.from5to8, ImgPrecRow(5, 8));
    EXPECT_EQ(ImgPrecTable.from8to4, ImgPrecRow(8, 4));
}
