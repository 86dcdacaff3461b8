/*
 * Tests the blend route of ImgBltImage under IMG_BLT_BLEND, along with ImgBlendTable,
 * ImgBlendLevel and ImgBlendPixel behind it. Pixels are held as uint32_t values. Pack lays them
 * into a byte row of the format's width, BlendRow blends that row in place, and Unpack reads the
 * results back. Each test checks the route number ImgBltImage reports, the resulting bytes, or
 * both. Palette tests build an ImgPaletteLookup only to work out the expected indices, and free it
 * before blending.
 */
#include "ImgBlt.h"
#include "ImgPal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

constexpr ImgFormat A8888 = IMG_FORMAT_ARGB_8888, X8888 = IMG_FORMAT_XRGB_8888, A4444 = IMG_FORMAT_ARGB_4444,
                    A1555 = IMG_FORMAT_ARGB_1555, R888 = IMG_FORMAT_RGB_888, R565 = IMG_FORMAT_RGB_565,
                    R555 = IMG_FORMAT_RGB_555, AL88 = IMG_FORMAT_AL_88, AL44 = IMG_FORMAT_AL_44,
                    AL8 = IMG_FORMAT_AL_8, L8 = IMG_FORMAT_L_8, A8 = IMG_FORMAT_A_8, P8 = IMG_FORMAT_P_8,
                    VU = IMG_FORMAT_VU_88, DA = IMG_FORMAT_DXTA, DL = IMG_FORMAT_DXTL;

// One pixel's destination, source and expected result, each held in the low bytes of a uint32_t.
struct CPixelCase {
    uint32_t destination, source, result;
};

// A pair of formats with each one's pixel size in bytes, which Pack and Unpack use to lay the
// cases into one row.
struct CFormatCases {
    ImgFormat destination, source;
    uint32_t destinationBytes, sourceBytes;
    std::vector<CPixelCase> cases;
};

const CFormatCases kCases[] = {
#include "ImgBlendCases.inc"
};

std::vector<uint8_t> Pack(const std::vector<uint32_t>& values, uint32_t bytes) {
    // Copies the first `bytes` bytes of each value's in-memory form, which on a little-endian host
    // are its low-order bytes: 0x7C00 at two bytes becomes 00 7C.
    std::vector<uint8_t> out(values.size() * bytes);
    for (size_t i = 0; i < values.size(); ++i)
        memcpy(&out[i * bytes], &values[i], bytes);
    return out;
}

uint32_t Unpack(const std::vector<uint8_t>& bytes, size_t i, uint32_t size) {
    uint32_t v = 0;
    // v starts at zero, so a pixel narrower than four bytes reads back with its upper bytes clear.
    memcpy(&v, &bytes[i * size], size);
    return v;
}

// Blends one row of pixels over another and reports the route taken.
uint32_t BlendRow(std::vector<uint8_t>* destination, ImgFormat destinationFormat, const std::vector<uint8_t>& source,
                  ImgFormat sourceFormat, uint32_t width, const uint32_t* destinationPalette = nullptr,
                  const uint32_t* sourcePalette = nullptr) {
    uint8_t* d[1] = {destination->data()};
    const uint8_t* s[1] = {source.data()};
    uint32_t kind = 0;
    // A row of `width` pixels, one level; kind receives the route taken, which the tests expect to
    // be 1.
    ImgBltImage(d, destinationPalette, destinationFormat, nullptr, s, sourcePalette, sourceFormat, nullptr,
                {width, 1}, 1, IMG_BLT_BLEND, &kind);
    return kind;
}

uint32_t BlendArgb(uint32_t destination, uint32_t source) {
    std::vector<uint8_t> d = Pack({destination}, 4);
    BlendRow(&d, A8888, Pack({source}, 4), A8888, 1);
    return Unpack(d, 0, 4);
}

}  // namespace

TEST(ImgBlend, TableKeepsEveryValueWhole) {
    for (uint32_t level = 0; level < 16; ++level) {
        for (uint32_t v = 0; v < 256; ++v) {
            SCOPED_TRACE(testing::Message() << level << ", " << v);
            // The weights for a level and for 15 minus it always sum to v, so blending two equal
            // values gives that value exactly.
            ASSERT_EQ(v, uint32_t(ImgBlendTable.entry[level][v] + ImgBlendTable.entry[15 - level][v]));
            if (level < 8) {
                // Levels below 8 round to nearest: level 4 of 255 is (1020 + 8) / 15 = 68.
                ASSERT_EQ((v * level + 8) / 15, ImgBlendTable.entry[level][v]);
            }
        }
    }
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(0, ImgBlendTable.entry[0][v]);
        EXPECT_EQ(v, ImgBlendTable.entry[15][v]);
    }
}

TEST(ImgBlend, LevelsOfAlpha) {
    for (uint32_t a = 0; a < 256; ++a) {
        // Alpha up to 8 is level 0, up to 25 is level 1, and from 247 on is level 15: 247 * 15 +
        // 128 = 3833, which over 255 gives 15, while 246 gives 14.
        uint32_t want = a <= 8 ? 0 : a <= 25 ? 1 : a >= 247 ? 15 : ImgBlendLevel(a);
        EXPECT_EQ(want, ImgBlendLevel(a)) << a;
        EXPECT_EQ((a * 15 + 128) / 255, ImgBlendLevel(a)) << a;
    }
    EXPECT_EQ(8u, ImgBlendLevel(128));
}

TEST(ImgBlend, PixelCases) {
    // Alpha 0x80 is level 8, so red is 255 - entry[7][255] = 255 - 119 = 136 = 0x88, and blue is
    // entry[7][255] = 119 = 0x77.
    EXPECT_EQ(0xFF880077u, BlendArgb(0xFF0000FF, 0x80FF0000));
    // Alpha 8 is level 0: the colour stays, the alpha rises.
    EXPECT_EQ(0x08123456u, BlendArgb(0x00123456, 0x08FFFFFF));
    // Alpha 247 is level 15: the source colour exactly.
    EXPECT_EQ(0xF7ABCDEFu, BlendArgb(0x00123456, 0xF7ABCDEF));
    // Across these cases the result's alpha is the larger of the two alphas.
    EXPECT_EQ(0xFFABCDEFu, ImgBlendPixel(0xFF123456, 0xF7ABCDEF));
    for (uint32_t a = 0; a < 256; ++a) {
        // A pixel blended onto itself comes back unchanged at every alpha, because the two weights
        // sum to the value.
        uint32_t p = a << 24 | 0x9C3F71;
        ASSERT_EQ(p, BlendArgb(p, p)) << a;
    }
}

// Every blend into an uncompressed format against the rules worked out
// independently by MakeImgBlendCases.py.
TEST(ImgBlend, IntoUncompressedFormats) {
    for (const CFormatCases& f : kCases) {
        SCOPED_TRACE(testing::Message() << f.destination << " from " << f.source);
        std::vector<uint32_t> destination, source;
        for (const CPixelCase& c : f.cases) {
            destination.push_back(c.destination);
            source.push_back(c.source);
        }
        std::vector<uint8_t> d = Pack(destination, f.destinationBytes);
        uint32_t width = uint32_t(f.cases.size());
        EXPECT_EQ(1u, BlendRow(&d, f.destination, Pack(source, f.sourceBytes), f.source, width));
        for (size_t i = 0; i < f.cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << f.cases[i].destination << " " << f.cases[i].source);
            EXPECT_EQ(f.cases[i].result, Unpack(d, i, f.destinationBytes));
        }
    }
}

TEST(ImgBlend, Argb1555Cases) {
    std::vector<uint8_t> d = Pack({0x001F, 0x001F}, 2);
    // In ARGB 1555, a source without the alpha bit (0x7C00) leaves the destination as it was, and
    // one with the bit (0xFC00) replaces it.
    BlendRow(&d, A1555, Pack({0x7C00, 0xFC00}, 2), A1555, 2);
    EXPECT_EQ(0x001Fu, Unpack(d, 0, 2));
    EXPECT_EQ(0xFC00u, Unpack(d, 1, 2));
    // Red 136 and blue 119 narrowed to 17 and 15, the alpha bit set.
    d = Pack({0x001F}, 2);
    BlendRow(&d, A1555, Pack({0x80FF0000}, 4), A8888, 1);
    EXPECT_EQ(0x8000u | 17u << 10 | 15u, Unpack(d, 0, 2));
}

TEST(ImgBlend, A8KeepsTheLarger) {
    std::vector<uint8_t> d = {0x80, 0x80};
    // For A8 the result is the larger of the two values.
    BlendRow(&d, A8, {0x40, 0xC0}, A8, 2);
    EXPECT_EQ(0x80, d[0]);
    EXPECT_EQ(0xC0, d[1]);
}

// Formats without alpha, "DXTA" and "DXTL" take the source as it stands;
// "XRGB 8888" blends as "ARGB 8888" does.
TEST(ImgBlend, OntoItself) {
    const struct {
        ImgFormat format;
        uint32_t bytes;
    } kCopies[] = {{R888, 3}, {R565, 2}, {R555, 2}, {L8, 1}, {VU, 2}, {DA, 8}, {DL, 16}};
    for (const auto& c : kCopies) {
        SCOPED_TRACE(c.format);
        // Block formats are tested with one 4 x 4 block, so DXTA takes 8 bytes and DXTL 16; every
        // other format uses an 8-pixel row.
        uint32_t width = ImgFormatFlags(c.format) & IMG_FORMAT_FLAG_BLOCK ? 4 : 8;
        uint32_t count = ImgFormatFlags(c.format) & IMG_FORMAT_FLAG_BLOCK ? 1 : 8;
        std::vector<uint8_t> source(count * c.bytes), destination(count * c.bytes, 0x5A);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 37 + 11);
        uint8_t* d[1] = {destination.data()};
        const uint8_t* s[1] = {source.data()};
        uint32_t kind = 0;
        ImgBltImage(d, nullptr, c.format, nullptr, s, nullptr, c.format, nullptr, {width, width == 4 ? 4u : 1u}, 1,
                    IMG_BLT_BLEND, &kind);
        EXPECT_EQ(1u, kind);
        EXPECT_EQ(source, destination);
    }
    std::vector<uint8_t> x = Pack({0xFF0000FF}, 4);
    // The same numbers as the first ARGB pixel case.
    BlendRow(&x, X8888, Pack({0x80FF0000}, 4), X8888, 1);
    EXPECT_EQ(0xFF880077u, Unpack(x, 0, 4));
}

// Indices do not mix: a mostly transparent source entry keeps the
// destination's colour, re-indexed through the destination palette.
TEST(ImgBlend, PaletteOntoPalette) {
    uint32_t destinationPalette[256], sourcePalette[256];
    for (uint32_t i = 0; i < 256; ++i) {
        destinationPalette[i] = 0xFF000000u | (i * 0x010101u);
        sourcePalette[i] = 0xFF000000u | (255 - i) << 16;
    }
    destinationPalette[7] = 0xFFFF0000u;
    // Red sits at two indices, so the expected index is taken from the lookup rather than assumed
    // to be 200.
    destinationPalette[200] = 0xFFFF0000u;  // the same colour under another index
    // Alpha 0x7F is just below 128, so this entry keeps the destination's red, while 0x80 in the
    // next entry takes the source's green.
    sourcePalette[3] = 0x7F00FF00u;
    sourcePalette[4] = 0x8000FF00u;
    ImgPaletteLookup* lookup = ImgPalBuildLookup(destinationPalette);
    // The lookup is indexed by a 16-bit RGB 565 colour: 0xF800 is pure red and 0x07E0 pure green.
    uint32_t red = lookup->index[0xF800], green = lookup->index[0x07E0];
    ImgPalFreeLookup(lookup);
    std::vector<uint8_t> d = {200, 200};
    EXPECT_EQ(1u, BlendRow(&d, P8, {3, 4}, P8, 2, destinationPalette, sourcePalette));
    EXPECT_EQ(red, d[0]);
    EXPECT_EQ(green, d[1]);
}

// Pixels over a palette image blend with the destination entry's colour
// and take the index of the result.
TEST(ImgBlend, PixelsOntoPalette) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (i * 0x010203u);
    // The second pixel's alpha, 5, is level 0, so over an opaque entry it keeps the entry's blue,
    // which is 0x001F in RGB 565.
    const uint32_t pixels[2] = {0x80FF0000u, 0x05FF0000u};
    std::vector<uint8_t> source(8);
    memcpy(source.data(), pixels, 8);
    for (uint32_t entry : {0xFF0000FFu, 0x400000FFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        palette[9] = entry;
        ImgPaletteLookup* lookup = ImgPalBuildLookup(palette);
        // Over blue, 0xFF880077: red 136 and blue 119 narrowed to 17 and 15.
        // Over an entry of alpha 0x40 the almost transparent pixel stays
        // below 128 and takes the transparent index.
        uint32_t want[2] = {lookup->index[17u << 11 | 15u],
                            entry >> 24 >= 128 ? lookup->index[0x001Fu] : lookup->index[kImgPalTransparent]};
        ImgPalFreeLookup(lookup);
        // Both pixels start on entry 9, which the loop sets first to opaque blue and then to blue
        // with alpha 0x40.
        std::vector<uint8_t> d = {9, 9};
        EXPECT_EQ(1u, BlendRow(&d, P8, source, A8888, 2, palette));
        EXPECT_EQ(want[0], d[0]);
        EXPECT_EQ(want[1], d[1]);
    }
}
