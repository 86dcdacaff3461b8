/*
 * Tests the palette lookup built from 256 ARGB entries. The lookup is a table indexed by an RGB
 * 565 key, plus one slot at kImgPalTransparent, and each slot holds the palette index that stands
 * for that colour. Build wraps ImgPalBuildLookup in a unique_ptr whose deleter calls
 * ImgPalFreeLookup, so each table is freed when its test ends, even after a failed ASSERT. The
 * checks run from hand-made palettes (cell matching, exact colours, a transparent entry) to
 * whole-table CRCs of generated palettes, then ImgPalHasAlpha and the exit on freeing null.
 */
#include "Crc.h"
#include "ImgPal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// Deleter for Lookup, so that every return path, including an ASSERT failure, releases the table.
struct FreeLookup {
    void operator()(ImgPaletteLookup* lookup) const { ImgPalFreeLookup(lookup); }
};
using Lookup = std::unique_ptr<ImgPaletteLookup, FreeLookup>;

Lookup Build(const uint32_t* palette) {
    return Lookup(ImgPalBuildLookup(palette));
}

// Scales a 5-bit channel to 8 bits by copying its top bits into the low ones, so 31 gives 255 and
// 3 gives 24 | 0 = 24.
uint32_t Widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

// The same for a 6-bit channel: 63 gives 252 | 3 = 255, and 18 gives 72 | 1 = 73.
uint32_t Widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

// The palettes of MakeImgPalCases.py.
void MakePalette(uint32_t* p, const char* kind) {
    for (uint32_t i = 0; i < 256; ++i) {
        // The 32-bit product wraps, and the shift keeps its top 24 bits as the RGB part of the
        // entry.
        uint32_t colour = (i * 2654435761u) >> 8;
        uint32_t alpha;
        // Any kind other than "mixed" or "sparse" gets the faint alphas, 0x7f down to 0x1c, all
        // below 128.
        if (!strcmp(kind, "mixed"))
            alpha = i % 7 == 3 ? 0x40 : 0xff;
        else if (!strcmp(kind, "sparse"))
            alpha = i % 16 == 5 ? 0xff : 0x10 + i % 64;
        else
            alpha = 0x7f - i % 100;
        p[i] = alpha << 24 | colour;
    }
}

}  // namespace

// A colour is matched only within its nearest cell: (24, 24, 24) lies in
// the cell of 16 to 47, which holds entry 1 (47) but not entry 0 (8).
TEST(ImgPal, MatchesWithinTheNearestCellOnly) {
    uint32_t palette[256] = {};
    palette[0] = 0xff080808;
    palette[1] = 0xff2f2f2f;
    Lookup lookup = Build(palette);
    // Key 0x18c3 splits into r 3, g 6, b 3, which widen to (24, 24, 24).
    EXPECT_EQ(1, lookup->index[0x18c3]);
    EXPECT_EQ(0, lookup->index[0x0000]);  // (0, 0, 0)
    EXPECT_EQ(1, lookup->index[0xffff]);  // an empty cell: the entry nearest its centre
    EXPECT_EQ(2, lookup->index[kImgPalTransparent]);  // alpha 0, the lowest index after 0 and 1
}

TEST(ImgPal, ExactColoursFindTheirEntry) {
    // 256 distinct opaque colours, each exactly an RGB 565 colour widened.
    uint32_t palette[256];
    uint16_t keys[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The masks keep r and b within 5 bits and g within 6; for example, i = 1 gives r 7, g 18,
        // b 0, key 0x3a40 and colour (57, 73, 0).
        uint32_t r = (i * 7) & 31, g = (i * 13 + 5) & 63, b = (i >> 3) & 31;
        keys[i] = uint16_t(r << 11 | g << 5 | b);
        palette[i] = 0xff000000 | Widen5(r) << 16 | Widen6(g) << 8 | Widen5(b);
    }
    Lookup lookup = Build(palette);
    for (uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, lookup->index[keys[i]]);
    }
}

TEST(ImgPal, TransparentEntryIsNeverAColour) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | (i * 0x010203u & 0xffffff);
    // Clearing the alpha byte of entry 5 makes it the only entry whose alpha is not 0xff.
    palette[5] &= 0x00ffffff;
    Lookup lookup = Build(palette);
    EXPECT_EQ(5, lookup->index[kImgPalTransparent]);
    // Every one of the 65,536 RGB 565 keys is checked, and ASSERT stops at the first one that maps
    // to entry 5.
    for (uint32_t key = 0; key < 65536; ++key)
        ASSERT_NE(5, lookup->index[key]) << key;
}

TEST(ImgPal, LookupsMatchTheReference) {
    // Each expected transparent entry is its palette's first entry of lowest alpha: 3 (alpha 0x40)
    // in mixed, 0 (0x10) in sparse and 99 (0x1c) in faint.
    static const struct { const char* kind; uint32_t crc; uint8_t transparent; uint8_t key1234; } kCases[] = {
        {"mixed", 0x029796e1, 3, 102},
        {"sparse", 0x209c5aa9, 0, 149},
        // No entry of alpha 128 or more: every entry may stand for colours.
        {"faint", 0xf7a055df, 99, 52},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        uint32_t palette[256];
        MakePalette(palette, c.kind);
        Lookup lookup = Build(palette);
        EXPECT_EQ(c.transparent, lookup->index[kImgPalTransparent]);
        EXPECT_EQ(c.key1234, lookup->index[0x1234]);
        // The CRC covers the whole index table, so a change in any entry fails the case, not only
        // in the two entries checked above.
        EXPECT_EQ(c.crc, CrcCompute(0, lookup->index, sizeof(lookup->index)));
    }
}

TEST(ImgPal, HasAlpha) {
    uint32_t palette[256];
    for (uint32_t& p : palette)
        p = 0xff123456;
    EXPECT_EQ(0, ImgPalHasAlpha(palette));
    // A single entry with alpha below 0xff is enough for the palette to report alpha.
    palette[200] = 0xfe123456;
    EXPECT_EQ(1, ImgPalHasAlpha(palette));
}

TEST(ImgPalDeathTest, FreeingNull) {
    // Freeing null ends the process with code 1 and output that names ImgPal; it is not ignored.
    EXPECT_EXIT(ImgPalFreeLookup(nullptr), testing::ExitedWithCode(1), "ImgPal");
}
