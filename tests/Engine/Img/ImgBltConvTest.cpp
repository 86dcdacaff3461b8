/*
 * Tests the row blitter ImgBltImage on conversions between pixel formats, checked against worked
 * values. The helpers pass one row of pixels, each held in a 32-bit word, through a single-level
 * blit and read the result back as words. The tests cover narrowing out of and widening into "ARGB
 * 8888", palette reads and writes, round trips that must be lossless, and plain copies with and
 * without a row pitch. They also cover block copies that cover only part of a block, and blits
 * whose area has zero rows or zero columns.
 */
#include "ImgBlt.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Whole bytes per pixel; only formats that are a multiple of 8 bits are passed in here.
uint32_t BytesPerPixel(ImgFormat format) {
    return ImgFormatBitsPerPixel(format) / 8;
}

// Converts a row of pixels given as words (low bytes used) in one level.
std::vector<uint32_t> ConvertRow(ImgFormat to, ImgFormat from, const std::vector<uint32_t>& pixels,
                                 const uint32_t* toPalette = nullptr, const uint32_t* fromPalette = nullptr,
                                 uint32_t* kind = nullptr) {
    // The source holds the low inBytes of each word. The destination is prefilled with 0xcd so any
    // byte the blit skips stays visible. The output words start at 0, so bytes above outBytes read
    // as zero.
    uint32_t n = uint32_t(pixels.size());
    uint32_t inBytes = BytesPerPixel(from), outBytes = BytesPerPixel(to);
    std::vector<uint8_t> source(n * inBytes), destination(n * outBytes, 0xcd);
    for (uint32_t i = 0; i < n; ++i)
        memcpy(&source[i * inBytes], &pixels[i], inBytes);
    // One level, null pitches so rows are packed, and flags 0. When kind is non-null, the blitter
    // reports through it which kind of path it took.
    uint8_t* destinationLevels[1] = {destination.data()};
    const uint8_t* sourceLevels[1] = {source.data()};
    ImgBltImage(destinationLevels, toPalette, to, nullptr, sourceLevels, fromPalette, from, nullptr, {n, 1}, 1, 0,
                kind);
    std::vector<uint32_t> out(n, 0);
    for (uint32_t i = 0; i < n; ++i)
        memcpy(&out[i], &destination[i * outBytes], outBytes);
    return out;
}

// A one-pixel row; convenient for the per-pixel tables below.
uint32_t Convert(ImgFormat to, ImgFormat from, uint32_t pixel) {
    return ConvertRow(to, from, {pixel})[0];
}

// memcpy reads the float's bit pattern without breaking aliasing rules, so R_32F sources can be
// given as words.
uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

// The pixel rules' own examples.
TEST(ImgBltConv, OutOfArgb8888) {
    // Traced for 4444: the top nibbles of A 0x80, R 0xff, G 0x40, B 0x20 give 0x8f42. For 1555,
    // alpha 0x80 is at least 128, which sets bit 15, and 0xff >> 3, 0x40 >> 3, 0x20 >> 3 give 31,
    // 8, 4, so the result is 0xfd04.
    static const struct { ImgFormat to; uint32_t pixel; uint32_t result; } kCases[] = {
        {IMG_FORMAT_ARGB_4444, 0x80ff4020, 0x8f42},
        {IMG_FORMAT_ARGB_1555, 0x80ff4020, 0xfd04},
        {IMG_FORMAT_ARGB_1555, 0x7fff4020, 0x7d04},  // alpha 127 clears the bit
        {IMG_FORMAT_RGB_565, 0x80ff4020, 0xfa04},
        {IMG_FORMAT_RGB_555, 0x80ff4020, 0x7d04},   // bit 15 stays 0
        {IMG_FORMAT_RGB_888, 0x80ff4020, 0xff4020},
        {IMG_FORMAT_L_8, 0x80ff4020, 0x68},
        {IMG_FORMAT_AL_88, 0x80ff4020, 0x8068},
        {IMG_FORMAT_AL_44, 0x80ff4020, 0x86},
        {IMG_FORMAT_AL_8, 0x00ffffff, 0xff},  // the alpha is dropped
        {IMG_FORMAT_A_8, 0x80ff4020, 0x80},
        {IMG_FORMAT_VU_88, 0x80ff4020, 0xc07f},  // U = 0xff - 128, V = 0x40 - 128
        {IMG_FORMAT_XRGB_8888, 0x80ff4020, 0x80ff4020},  // the word as it stands
        // The converters' luminance, not the plain average.
        {IMG_FORMAT_L_8, 0xffffffff, 255},
        {IMG_FORMAT_L_8, 0xffff0000, 56},
        {IMG_FORMAT_L_8, 0xff00ff00, 181},
        {IMG_FORMAT_L_8, 0xff0000ff, 18},
        {IMG_FORMAT_L_8, 0xff000000, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << ImgFormatName(c.to) << " " << std::hex << c.pixel);
        EXPECT_EQ(c.result, Convert(c.to, IMG_FORMAT_ARGB_8888, c.pixel));
    }
    // The single-pixel conversion and the row blitter give different luminance for the same pixel,
    // 0x20 against 0x1d, so either may be tested but the two must not be mixed up.
    EXPECT_EQ(0x20u, ImgFormatConvertPixel(IMG_FORMAT_L_8, IMG_FORMAT_ARGB_8888, 0xff102030));
    EXPECT_EQ(0x1du, Convert(IMG_FORMAT_L_8, IMG_FORMAT_ARGB_8888, 0xff102030));
}

TEST(ImgBltConv, IntoArgb8888) {
    // Widening replicates the top bits into the low ones. Nibble 5 becomes 0x55, the 5-bit value 1
    // becomes 0x08, and the 6-bit green 1 in 565 becomes 0x04. Single-channel formats fill the
    // channels they don't carry with 255.
    static const struct { ImgFormat from; uint32_t pixel; uint32_t result; } kCases[] = {
        {IMG_FORMAT_ARGB_4444, 0xf800, 0xff880000},
        {IMG_FORMAT_ARGB_4444, 0x5a3c, 0x55aa33cc},
        {IMG_FORMAT_ARGB_1555, 0x7fff, 0x00ffffff},
        {IMG_FORMAT_ARGB_1555, 0x8421, 0xff080808},
        {IMG_FORMAT_RGB_888, 0x030201, 0xff030201},
        {IMG_FORMAT_RGB_565, 0xf800, 0xffff0000},
        {IMG_FORMAT_RGB_565, 0x0821, 0xff080408},
        {IMG_FORMAT_RGB_555, 0x8421, 0xff080808},  // bit 15 ignored
        {IMG_FORMAT_AL_88, 0x80c0, 0x80c0c0c0},
        {IMG_FORMAT_AL_44, 0x5a, 0x55aaaaaa},
        {IMG_FORMAT_AL_8, 0x40, 0x40404040},
        {IMG_FORMAT_L_8, 0x40, 0xff404040},
        {IMG_FORMAT_A_8, 0x40, 0x40ffffff},
        {IMG_FORMAT_XRGB_8888, 0x00123456, 0xff123456},
        {IMG_FORMAT_VU_88, 0x7f00, 0xff80ffff},  // U 0, V 127
        {IMG_FORMAT_VU_88, 0x0080, 0xff0080ff},  // U -128, V 0
        {IMG_FORMAT_R_32F, FloatBits(1.0f), 0xffffffff},
        {IMG_FORMAT_R_32F, FloatBits(0.5f), 0xff7f7f7f},  // 127.5 floored
        {IMG_FORMAT_R_32F, FloatBits(0.0f), 0xff000000},
        // Outside 0 to 1 the value is clamped.
        {IMG_FORMAT_R_32F, FloatBits(2.5f), 0xffffffff},
        {IMG_FORMAT_R_32F, FloatBits(20000.0f), 0xffffffff},
        {IMG_FORMAT_R_32F, FloatBits(-3.0f), 0xff000000},
        {IMG_FORMAT_R_32F, FloatBits(NAN), 0xff000000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << ImgFormatName(c.from) << " " << std::hex << c.pixel);
        EXPECT_EQ(c.result, Convert(IMG_FORMAT_ARGB_8888, c.from, c.pixel));
    }
}

// "XRGB 8888" made by the converter keeps the source alpha in its unused
// byte, where the single-pixel conversion writes 0; both read back opaque.
TEST(ImgBltConv, XrgbKeepsTheWordUnlikeConvertPixel) {
    // The row blitter copies the whole word into "XRGB 8888"; the single-pixel path clears the top
    // byte.
    uint32_t copied = Convert(IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_8888, 0x80ff4020);
    uint32_t single = ImgFormatConvertPixel(IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_8888, 0x80ff4020);
    EXPECT_EQ(0x80ff4020u, copied);
    EXPECT_EQ(0x00ff4020u, single);
    EXPECT_EQ(0xffff4020u, Convert(IMG_FORMAT_ARGB_8888, IMG_FORMAT_XRGB_8888, copied));
    EXPECT_EQ(0xffff4020u, Convert(IMG_FORMAT_ARGB_8888, IMG_FORMAT_XRGB_8888, single));
}

TEST(ImgBltConv, DirectPairs) {
    // Each entry has a distinct alpha (255 - i) and colour (i x 0x010203), so any mix-up between
    // alpha and colour shows in the results.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (255 - i) << 24 | i * 0x010203u;
    EXPECT_EQ((std::vector<uint32_t>{0x000000, 0x010203, 0x0f1e2d}),  // alpha cleared
              ConvertRow(IMG_FORMAT_RGB_888, IMG_FORMAT_P_8, {0, 1, 15}, nullptr, palette));
    EXPECT_EQ((std::vector<uint32_t>{palette[0], palette[1], palette[15]}),
              ConvertRow(IMG_FORMAT_ARGB_8888, IMG_FORMAT_P_8, {0, 1, 15}, nullptr, palette));
    // An A_8 value of 8 gives nibble 1, where a plain shift would give 0. The colour nibbles are
    // all 15.
    EXPECT_EQ((std::vector<uint32_t>{0x0fff, 0x1fff, 0x8fff, 0xffff}),
              ConvertRow(IMG_FORMAT_ARGB_4444, IMG_FORMAT_A_8, {0, 8, 0x80, 0xff}));
    // L_8 into 565 truncates: 8 gives R 1, G 2, B 1 (0x0841), and 0x80 gives 16, 32, 16 (0x8410).
    EXPECT_EQ((std::vector<uint32_t>{0x0000, 0x0841, 0xffff, 0x8410}),
              ConvertRow(IMG_FORMAT_RGB_565, IMG_FORMAT_L_8, {0, 8, 0xff, 0x80}));
    // This pair reports kind 1 through the last argument.
    uint32_t kind = 0;
    ConvertRow(IMG_FORMAT_RGB_565, IMG_FORMAT_L_8, {0}, nullptr, nullptr, &kind);
    EXPECT_EQ(1u, kind);
}

// Alpha below 128 takes the palette's transparent entry whatever the colour.
TEST(ImgBltConv, IntoPalette) {
    // A grey ramp with two entries overridden. Entry 9 is exactly opaque red and entry 7 is the
    // only entry with alpha 0.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | i * 0x010101u;
    palette[9] = 0xffff0000;
    palette[7] = 0x00123456;
    // 0x7fff0000 has alpha 127, so it maps to 7 even though its colour matches entry 9 exactly.
    // 0x80ff0000 crosses the threshold and maps to 9.
    EXPECT_EQ((std::vector<uint32_t>{7, 9, 7, 9}),
              ConvertRow(IMG_FORMAT_P_8, IMG_FORMAT_ARGB_8888, {0x7fff0000, 0x80ff0000, 0x00000000, 0xffff0000},
                         palette));
}

// Widening then narrowing gives every 4-, 5- and 6-bit value back.
TEST(ImgBltConv, EveryChannelValueSurvivesTheRoundTrip) {
    // The unused field masks bits the format drops. For RGB_555, bit 15 doesn't survive, so v and
    // v | 0x8000 both come back as v & 0x7fff.
    static const struct { ImgFormat format; uint32_t count; uint32_t unused; } kCases[] = {
        {IMG_FORMAT_ARGB_4444, 65536, 0}, {IMG_FORMAT_ARGB_1555, 65536, 0}, {IMG_FORMAT_RGB_565, 65536, 0},
        {IMG_FORMAT_RGB_555, 65536, 0x8000}, {IMG_FORMAT_AL_44, 256, 0}, {IMG_FORMAT_AL_88, 65536, 0},
        {IMG_FORMAT_L_8, 256, 0}, {IMG_FORMAT_A_8, 256, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(ImgFormatName(c.format));
        std::vector<uint32_t> values(c.count);
        for (uint32_t v = 0; v < c.count; ++v)
            values[v] = v;
        // Every code of the format goes out and back in one row of up to 65536 pixels. ASSERT
        // stops at the first mismatch so one bad format doesn't flood the log.
        std::vector<uint32_t> wide = ConvertRow(IMG_FORMAT_ARGB_8888, c.format, values);
        std::vector<uint32_t> back = ConvertRow(c.format, IMG_FORMAT_ARGB_8888, wide);
        for (uint32_t v = 0; v < c.count; ++v)
            ASSERT_EQ(v & ~c.unused, back[v]) << v;
    }
}

// Signed data is biased by 128 both ways: R and G come back, B and A are 255.
TEST(ImgBltConv, VuRoundTrip) {
    // Only R and G carry data into VU_88. Coming back, they are rebiased and B and A are set to
    // 255, so 0x12345678 returns as 0xff3456ff.
    std::vector<uint32_t> pixels = {0x00000000, 0x12345678, 0xff80ff7f, 0x40017f80};
    std::vector<uint32_t> back =
        ConvertRow(IMG_FORMAT_ARGB_8888, IMG_FORMAT_VU_88, ConvertRow(IMG_FORMAT_VU_88, IMG_FORMAT_ARGB_8888, pixels));
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ((pixels[i] & 0x00ffff00) | 0xff0000ff, back[i]) << i;
}

TEST(ImgBltConv, ContiguousCopyEqualsRowByRow) {
    // 3 x 3 RGB_888 pixels in 27 bytes. The multiplier 37 makes neighbouring bytes differ, so a
    // shifted copy would be caught.
    std::vector<uint8_t> source(3 * 3 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 1);
    // Packed on both sides: one move.
    std::vector<uint8_t> packed(27, 0xcd);
    uint8_t* packedLevels[1] = {packed.data()};
    const uint8_t* sourceLevels[1] = {source.data()};
    ImgBltImage(packedLevels, nullptr, IMG_FORMAT_RGB_888, nullptr, sourceLevels, nullptr, IMG_FORMAT_RGB_888,
                nullptr, {3, 3}, 1, 0, nullptr);
    EXPECT_EQ(source, packed);
    // Wider destination rows: one move per row, the gaps untouched.
    std::vector<uint8_t> rows(3 * 12, 0xcd);
    uint8_t* rowLevels[1] = {rows.data()};
    // A 12-byte pitch leaves 3 bytes after each 9-byte row. Those bytes must keep 0xcd.
    const uint32_t pitch12[1] = {12};
    ImgBltImage(rowLevels, nullptr, IMG_FORMAT_RGB_888, pitch12, sourceLevels, nullptr, IMG_FORMAT_RGB_888,
                nullptr, {3, 3}, 1, 0, nullptr);
    for (size_t y = 0; y < 3; ++y) {
        EXPECT_EQ(0, memcmp(&rows[y * 12], &packed[y * 9], 9)) << y;
        EXPECT_EQ(std::vector<uint8_t>(3, 0xcd), std::vector<uint8_t>(&rows[y * 12 + 9], &rows[y * 12 + 12]));
    }
}

// 5 x 5 pixels are 2 rows of 2 blocks.
TEST(ImgBltConv, BlockCopyMovesStartedBlocks) {
    for (ImgFormat format : {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5}) {
        SCOPED_TRACE(ImgFormatName(format));
        // DXT1 blocks are 8 bytes; DXT5 blocks are 16.
        uint32_t block = format == IMG_FORMAT_DXT1 ? 8 : 16;
        std::vector<uint8_t> source(3 * 5 * block);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i + 1);
        std::vector<uint8_t> destination(3 * 3 * block, 0xcd);
        uint8_t* destinationLevels[1] = {destination.data()};
        const uint8_t* sourceLevels[1] = {source.data()};
        // The pitches count bytes per row of blocks. The destination row has room for 3 blocks and
        // the source row has 5, but the 5 x 5 area covers only 2 x 2 blocks.
        const uint32_t destinationPitch[1] = {3 * block};
        const uint32_t sourcePitch[1] = {5 * block};
        ImgBltImage(destinationLevels, nullptr, format, destinationPitch, sourceLevels, nullptr, format,
                    sourcePitch, {5, 5}, 1, 0, nullptr);
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t i = 0; i < 3 * block; ++i) {
                // Only the first 2 block rows and the first 2 blocks of each row are copied. Block
                // row 2 and the third block in each row keep 0xcd.
                bool copied = row < 2 && i < 2 * block;
                uint8_t want = copied ? source[row * 5 * block + i] : 0xcd;
                ASSERT_EQ(want, destination[row * 3 * block + i]) << row << ":" << i;
            }
        }
    }
}

TEST(ImgBltConv, EmptyAreas) {
    // The blitter from RGB_565 into ARGB_8888 is called directly. The pitches are 16 bytes (4
    // destination words) and 8 bytes (4 source halfwords).
    const ImgBlitter* copy = ImgBltLookup(IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_565, 0);
    ASSERT_NE(nullptr, copy);
    uint32_t destination[4] = {1, 2, 3, 4};
    const uint16_t source[4] = {0xffff, 0xffff, 0xffff, 0xffff};
    // A zero height and then a zero width must both leave the destination words 1 to 4 as they
    // were.
    ImgSize noRows = {4, 0};
    copy->Blt(destination, nullptr, nullptr, 16, source, nullptr, 8, &noRows);
    ImgSize noColumns = {0, 1};
    copy->Blt(destination, nullptr, nullptr, 16, source, nullptr, 8, &noColumns);
    EXPECT_EQ(1u, destination[0]);
    EXPECT_EQ(4u, destination[3]);
}
