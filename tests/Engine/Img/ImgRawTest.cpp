/*
 * Checks that ImgRawWrite emits level 0's stored bytes unchanged. It must refuse a palette image
 * and a two-level image, leaving out empty with no data pointer.
 */
#include "ImgRaw.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

TEST(ImgRaw, WritesLevelZeroAsStored) {
    // A 2 x 2 DXT1 level writes 2 bytes, half a byte per texel, while a 4 x 4 level writes one
    // 8-byte block.
    struct Case {
        ImgFormat format;
        ImgSize size;
        uint32_t bytes;
    } cases[] = {
        {IMG_FORMAT_ARGB_8888, {2, 2}, 16},
        {IMG_FORMAT_RGB_888, {3, 1}, 9},
        {IMG_FORMAT_DXT1, {4, 4}, 8},
        {IMG_FORMAT_DXT1, {2, 2}, 2},
        {IMG_FORMAT_L_8, {3, 3}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ImgBuffer image = ImgAlloc(c.format, c.size, 1);
        size_t stored = size_t(ImgCalcLevelBytes(c.format, c.size, 0));
        for (size_t i = 0; i < stored; ++i)
            image[0][i] = uint8_t(i * 13 + 1);
        Array<uint8_t> out;
        ASSERT_EQ(1, ImgRawWrite(image, nullptr, c.format, c.size, 1, &out));
        ASSERT_EQ(c.bytes, out.Count());
        std::vector<uint8_t> expected(c.bytes);
        for (size_t i = 0; i < c.bytes; ++i)
            expected[i] = uint8_t(i * 13 + 1);
        EXPECT_EQ(expected, std::vector<uint8_t>(out.Data(), out.Data() + out.Count()));
        ImgFree(image);
    }
}

TEST(ImgRaw, RefusesPaletteImagesAndOtherLevelCounts) {
    uint32_t* palette = nullptr;
    ImgBuffer p8 = ImgAlloc(IMG_FORMAT_P_8, {2, 2}, 1, &palette);
    ImgBuffer two = ImgAlloc(IMG_FORMAT_ARGB_8888, {2, 2}, 2);
    Array<uint8_t> out;
    EXPECT_EQ(0, ImgRawWrite(p8, palette, IMG_FORMAT_P_8, {2, 2}, 1, &out));
    EXPECT_EQ(0, ImgRawWrite(two, nullptr, IMG_FORMAT_ARGB_8888, {2, 2}, 2, &out));
    EXPECT_EQ(0u, out.Count());
    // A refused write allocates nothing: out stays empty with no data pointer.
    EXPECT_EQ(nullptr, out.Data());
    ImgFree(p8);
    ImgFree(two);
}
