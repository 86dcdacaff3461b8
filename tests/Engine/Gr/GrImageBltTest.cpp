/*
 * Checks GrImage's conversions between formats and files: writing textures by extension and
 * reading them back, converting whole or partial mip chains with GrImageBlt, resampling with
 * GrImageScale, inflating texture files with GrImageBloatAtex, and copying rectangles with
 * GrImageBltRect. ColouredDxt1 gives each level its own solid colour, so one pixel per level shows
 * which source level a result came from. Images from GrImageAlloc go back through GrImageFree, and
 * byte arrays through Free.
 */
#include "Array.h"
#include "GrImage.h"
#include "ImgAtex.h"
#include "ImgBloat.h"
#include "ImgBlt.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Index k is the colour that level k of a chain built from this list is expected to show.
const std::vector<uint32_t> kColours = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000};

// A "DXT1" image whose every level shows one colour of the list, the last
// one repeated below the list's end.
ImgBuffer ColouredDxt1(ImgSize size, const std::vector<uint32_t>& colours) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT1, size, 0, nullptr);
    for (uint32_t level = 0; level < GrImageLevelCount(size); ++level) {
        // Each level halves both sides, floored at 1: 16 x 8 goes to 8 x 4, 4 x 2, 2 x 1, then 1 x
        // 1 where 8 >> 4 would give 0.
        ImgSize s = {size.width >> level ? size.width >> level : 1, size.height >> level ? size.height >> level : 1};
        std::vector<uint32_t> pixels(s.width * s.height, colours[std::min<size_t>(level, colours.size() - 1)]);
        const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        // Each ARGB level is encoded into the DXT1 level of the same index, one level per call.
        ImgBltImage(&image[level], nullptr, IMG_FORMAT_DXT1, nullptr, from, nullptr, IMG_FORMAT_ARGB_8888, nullptr,
                    s, 1, 0, nullptr);
    }
    return image;
}

}  // namespace

// Texture files by extension, in any case; a name without a dot is looked
// up whole; a dot in a folder's name is no extension.
TEST(GrImage, WritesTextureFiles) {
    ImgSize size = {16, 8};
    ImgBuffer image = ColouredDxt1(size, kColours);
    // The cases with result 0 have no usable extension: "picture" has no dot and is no known name,
    // and in "maps.atex\\picture" the dot belongs to the folder.
    static const struct { const wchar_t* name; int result; const char* magic; } kCases[] = {
        {L"a.atex", 1, "ATEX"}, {L"B.ATTX", 1, "ATTX"}, {L"Textures\\c.Atex", 1, "ATEX"},
        {L"atex", 1, "ATEX"},   {L"picture", 0, nullptr}, {L"maps.atex\\picture", 0, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name);
        Array<uint8_t> out;
        ASSERT_EQ(c.result, GrImageWrite(c.name, image, nullptr, IMG_FORMAT_DXT1, size, 0, &out));
        if (c.result) {
            EXPECT_EQ(0, memcmp(c.magic, out.Data(), 4));
            ImgBuffer back = nullptr;
            ImgFormat format = IMG_FORMAT_COUNT;
            uint32_t levels = 0;
            // The read recognises the file by its bytes; a 16 x 8 chain has five levels, and all
            // of them were written.
            ASSERT_EQ(1, GrImageRead(out.Count(), out.Data(), &back, nullptr, &format, nullptr, &levels));
            EXPECT_EQ(IMG_FORMAT_DXT1, format);
            EXPECT_EQ(5u, levels);
            // Solid blocks come back as the file's own solid block: the
            // same colour, not always the same bits.
            ImgBuffer a = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 0, nullptr);
            ImgBuffer b = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 0, nullptr);
            GrImageBlt(a, nullptr, IMG_FORMAT_ARGB_8888, image, nullptr, IMG_FORMAT_DXT1, size, 0, 0);
            GrImageBlt(b, nullptr, IMG_FORMAT_ARGB_8888, back, nullptr, IMG_FORMAT_DXT1, size, 0, 0);
            for (uint32_t level = 0; level < levels; ++level)
                EXPECT_EQ(0, memcmp(a[level], b[level], size_t(ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, size, level))));
            GrImageFree(a);
            GrImageFree(b);
            GrImageFree(back);
        }
        // out is declared anew each round, so its bytes are freed before the next case.
        out.Free();
    }
    GrImageFree(image);
}

// Every level of the chain, or as many as asked for.
TEST(GrImage, BltConvertsTheLevels) {
    ImgSize size = {8, 8};
    ImgBuffer source = ColouredDxt1(size, kColours);
    // Both 0 and 9 convert the whole four-level chain of an 8 x 8 image (8, 4, 2 and 1 wide); 2
    // converts only levels 0 and 1.
    for (uint32_t asked : {0u, 2u, 9u}) {
        SCOPED_TRACE(asked);
        ImgBuffer wide = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 0, nullptr);
        // The 0x5a filler marks any level that was not converted.
        for (uint32_t level = 0; level < 4; ++level)
            memset(wide[level], 0x5a, size_t(ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, size, level)));
        GrImageBlt(wide, nullptr, IMG_FORMAT_ARGB_8888, source, nullptr, IMG_FORMAT_DXT1, size, asked, 0);
        uint32_t converted = asked == 2 ? 2 : 4;
        for (uint32_t level = 0; level < 4; ++level) {
            uint32_t pixel;
            memcpy(&pixel, wide[level], 4);
            EXPECT_EQ(level < converted ? kColours[level] : 0x5a5a5a5au, pixel) << level;
        }
        GrImageFree(wide);
    }
    GrImageFree(source);
}

// A chain longer than the image library converts in one call (4,096
// pixels wide: thirteen levels) is converted to its last level.
TEST(GrImage, BltLongChains) {
    ImgSize size = {4096, 1};
    ImgBuffer source = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 0, nullptr);
    ImgBuffer wide = GrImageAlloc(IMG_FORMAT_RGB_565, size, 0, nullptr);
    // 4096 halves twelve times down to 1, which makes thirteen levels.
    ASSERT_EQ(13u, GrImageLevelCount(size));
    for (uint32_t level = 0; level < 13; ++level) {
        for (uint32_t k = 0; k < (4096u >> level); ++k)
            reinterpret_cast<uint32_t*>(source[level])[k] = kColours[level % 3];
        memset(wide[level], 0x5a, 2 * (4096u >> level));
    }
    GrImageBlt(wide, nullptr, IMG_FORMAT_RGB_565, source, nullptr, IMG_FORMAT_ARGB_8888, size, 0, 0);
    // The RGB 565 values the first three colours are expected to convert to.
    const uint16_t kRgb565[3] = {0xf800, 0x07e0, 0x001f};
    for (uint32_t level = 0; level < 13; ++level) {
        uint16_t pixel;
        // The last pixel of each level is checked, so a level converted only in part would still
        // show the filler.
        memcpy(&pixel, wide[level] + 2 * ((4096u >> level) - 1), 2);
        EXPECT_EQ(kRgb565[level % 3], pixel) << level;
    }
    GrImageFree(wide);
    GrImageFree(source);
}

// Any size into any size, through "ARGB 8888" on the sides that are not.
TEST(GrImage, ScaleThroughArgb) {
    ImgSize size = {8, 8};
    ImgBuffer source = ColouredDxt1(size, kColours);
    std::vector<uint32_t> out(3 * 5, 0);
    // The 8 x 8 level 0 is a single colour, so every pixel of the 3 x 5 result must be that
    // colour.
    GrImageScale(out.data(), nullptr, IMG_FORMAT_ARGB_8888, {3, 5}, source[0], nullptr, IMG_FORMAT_DXT1, size, 1.0f);
    for (uint32_t p : out)
        EXPECT_EQ(kColours[0], p);
    std::vector<uint16_t> small(4 * 4, 0);
    // Level 1 of the 8 x 8 chain is 4 x 4, passed with its own size.
    GrImageScale(small.data(), nullptr, IMG_FORMAT_RGB_565, {4, 4}, source[1], nullptr, IMG_FORMAT_DXT1, {4, 4},
                 0.5f);
    for (uint16_t p : small)
        EXPECT_EQ(0x07e0, p);  // green
    GrImageFree(source);
}

// Only "ATEX" files are bloated; the result is DnBloat's.
TEST(GrImage, BloatsAtexOnly) {
    ImgSize size = {16, 16};
    ImgBuffer image = ColouredDxt1(size, kColours);
    Array<uint8_t> file;
    // One level, written with the "ATEX" magic; DnBloat of the same bytes gives the output to
    // compare against.
    ASSERT_EQ(1, ImgAtexWrite(image, IMG_FORMAT_DXT1, size, 1, "ATEX", &file));
    Array<uint8_t> expected, out;
    ASSERT_EQ(1, DnBloat(file.Count(), file.Data(), &expected, nullptr));
    EXPECT_EQ(1, GrImageBloatAtex(file.Count(), file.Data(), &out, nullptr));
    ASSERT_EQ(expected.Count(), out.Count());
    EXPECT_EQ(0, memcmp(expected.Data(), out.Data(), out.Count()));
    // Stepwise, through to the end.
    Array<uint8_t> stepped;
    DnBloatState* state = nullptr;
    int result = 0, calls = 0;
    do {
        // state stays non-null while more work remains; the loop ends when it comes back null, or
        // after 100 calls.
        result = GrImageBloatAtex(file.Count(), file.Data(), &stepped, &state);
    } while (state && ++calls < 100);
    EXPECT_EQ(1, result);
    ASSERT_EQ(expected.Count(), stepped.Count());
    EXPECT_EQ(0, memcmp(expected.Data(), stepped.Data(), stepped.Count()));

    Array<uint8_t> other;
    // Changing the magic in place turns the same bytes into an "ATTX" file, which is refused.
    memcpy(file.Data(), "ATTX", 4);
    EXPECT_EQ(0, GrImageBloatAtex(file.Count(), file.Data(), &other, nullptr));
    EXPECT_EQ(0, GrImageBloatAtex(3, "ATE", &other, nullptr));
    EXPECT_EQ(0, GrImageBloatAtex(0, nullptr, &other, nullptr));
    // None of the refused calls wrote anything into other.
    EXPECT_EQ(0u, other.Count());
    file.Free(), expected.Free(), out.Free(), stepped.Free();
    GrImageFree(image);
}

// A rectangle on every level both chains have; into a block format only on
// whole blocks.
TEST(GrImage, BltRect) {
    ImgBuffer destination = ColouredDxt1({32, 32}, {kColours[4]});  // black
    ImgBuffer source = GrImageAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 0, nullptr);
    for (uint32_t k = 0; k < 256; ++k)
        reinterpret_cast<uint32_t*>(source[0])[k] = kColours[0];
    // Source rectangle {0, 0, 8, 8} of level 0 lands at x 4, y 8; both are multiples of 4, the
    // DXT1 block size, and the area is 8 x 8 whether the last two numbers are a corner or a size.
    GrImageBltRect(destination, nullptr, IMG_FORMAT_DXT1, {4, 8}, {32, 32}, source, nullptr, IMG_FORMAT_ARGB_8888,
                   {0, 0, 8, 8}, {16, 16}, 1, 0);
    ImgBuffer wide = GrImageAlloc(IMG_FORMAT_ARGB_8888, {32, 32}, 0, nullptr);
    // Asking for 1 level converts only level 0, which is all the loop below reads.
    GrImageBlt(wide, nullptr, IMG_FORMAT_ARGB_8888, destination, nullptr, IMG_FORMAT_DXT1, {32, 32}, 1, 0);
    auto* p = reinterpret_cast<const uint32_t*>(wide[0]);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            bool inside = x >= 4 && x < 12 && y >= 8 && y < 16;
            ASSERT_EQ(inside ? kColours[0] : kColours[4], p[y * 32 + x]) << x << "," << y;
        }
    }
    GrImageFree(wide);
    GrImageFree(source);
    GrImageFree(destination);
}

TEST(GrImageDeathTest, BltRectOffTheBlocks) {
    ImgBuffer destination = GrImageAlloc(IMG_FORMAT_DXT1, {16, 16}, 0, nullptr);
    ImgBuffer source = GrImageAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 0, nullptr);
    // An x offset of 2 does not fall on a 4-pixel block edge of the DXT1 destination, so the call
    // must assert.
    EXPECT_EXIT(GrImageBltRect(destination, nullptr, IMG_FORMAT_DXT1, {2, 0}, {16, 16}, source, nullptr,
                               IMG_FORMAT_ARGB_8888, {0, 0, 8, 8}, {16, 16}, 0, 0),
                testing::ExitedWithCode(1), "GrImage");
    // A source rectangle starting at row 2 must be refused the same way.
    EXPECT_EXIT(GrImageBltRect(destination, nullptr, IMG_FORMAT_DXT1, {0, 0}, {16, 16}, source, nullptr,
                               IMG_FORMAT_ARGB_8888, {0, 2, 8, 8}, {16, 16}, 0, 0),
                testing::ExitedWithCode(1), "GrImage");
    GrImageFree(source);
    GrImageFree(destination);
}
