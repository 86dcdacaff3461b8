/*
 * Checks GrImageRead and GrImageWrite on bytes in memory: texture files assembled with the ATEX
 * test writer, byte runs that must be refused, each writer picked by its extension and read back
 * by content, and palette images, which come back converted to colour unless their palette is
 * asked for. Refusals are expected to clear every out, and misuse such as a palette out without an
 * image out ends the process.
 */
#include "AtexFileWriter.h"
#include "GrImage.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// Texture-file bytes: every level of the size is allocated, the levels the
// file held are reported and read.
TEST(GrImage, ReadsTextureFiles) {
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT5", 16, 8);
    // Two chunks, so the file holds levels 0 and 1 of the five that a 16 x 8 chain has (16, 8, 4,
    // 2 and 1 wide).
    AtexAddChunk(&file, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                 24, 25, 26, 27, 28, 29, 30, 31, 32});
    AtexAddChunk(&file, 0, {}, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55});
    ImgBuffer image = nullptr;
    ImgFormat format = 0;
    ImgSize size = {};
    uint32_t levels = 0;
    ASSERT_EQ(1, GrImageRead(uint32_t(file.size()), file.data(), &image, nullptr, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_DXT5, format);
    EXPECT_EQ(16u, size.width);
    EXPECT_EQ(8u, size.height);
    EXPECT_EQ(2u, levels);
    ASSERT_NE(nullptr, image);
    // The image is allocated for the whole chain even though only two levels were read.
    EXPECT_EQ(1, ImgIsValid(image, IMG_FORMAT_DXT5, size, 0, 0));  // all 5 levels
    EXPECT_EQ(5u, GrImageLevelCount(size));
    // Planar raw words: the first parts of the eight blocks, then the
    // colour words 0, then the words 1.
    auto* level0 = reinterpret_cast<const uint32_t*>(image[0]);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 17, 25}), std::vector<uint32_t>(level0, level0 + 4));
    auto* level1 = reinterpret_cast<const uint32_t*>(image[1]);
    EXPECT_EQ((std::vector<uint32_t>{40, 41, 44, 46, 42, 43, 45, 47}), std::vector<uint32_t>(level1, level1 + 8));
    GrImageFree(image);

    // Only the outs asked for.
    EXPECT_EQ(1, GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, nullptr, nullptr, &levels));
    EXPECT_EQ(2u, levels);
}

TEST(GrImage, NothingRecognised) {
    // The "ATEX" magic with an unknown format code, so the magic alone is not enough; the
    // remaining bytes are zero.
    static const uint8_t kJunk[32] = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '9'};
    static const struct { const char* name; const uint8_t* data; uint32_t bytes; } kCases[] = {
        {"no data", nullptr, 0},
        {"no bytes", kJunk, 0},
        {"unknown", kJunk, sizeof(kJunk)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every out starts as junk; each must be cleared when nothing is recognised.
        ImgBuffer image = reinterpret_cast<ImgBuffer>(1);
        uint32_t* palette = reinterpret_cast<uint32_t*>(1);
        ImgFormat format = 0;
        ImgSize size = {7, 7};
        uint32_t levels = 7;
        EXPECT_EQ(0, GrImageRead(c.bytes, c.data, &image, &palette, &format, &size, &levels));
        EXPECT_EQ(nullptr, image);
        EXPECT_EQ(nullptr, palette);
        EXPECT_EQ(IMG_FORMAT_COUNT, format);
        EXPECT_EQ(0u, size.width);
        EXPECT_EQ(0u, size.height);
        EXPECT_EQ(0u, levels);
    }
}

TEST(GrImage, AllocAndFree) {
    uint32_t* palette = nullptr;
    // Asking for a palette along with a P_8 image returns one.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_P_8, {4, 4}, 0, &palette);
    EXPECT_NE(nullptr, palette);
    EXPECT_EQ(1, ImgIsValid(image, IMG_FORMAT_P_8, {4, 4}, 0, 1));
    GrImageFree(image);
}

TEST(GrImageDeathTest, PaletteWithoutImage) {
    static const uint8_t kBytes[4] = {1, 2, 3, 4};
    // A palette out with no image out is misuse, which ends the process with code 1.
    uint32_t* palette = nullptr;
    EXPECT_EXIT(GrImageRead(sizeof(kBytes), kBytes, nullptr, &palette, nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "GrImage");
}

// Each writer by its extension, read back by content.
TEST(GrImage, WritesByExtensionAndReadsBack) {
    struct Case {
        const wchar_t* name;
        ImgFormat format;
        uint32_t levels;    // written
        ImgFormat read;     // the format the file reads as
        const char* magic;  // the file's first bytes, or null
    };
    // A levels value of 0 asks for the whole chain; "e.x.rle" shows that only the last dot counts
    // and that ".rle" goes to the bitmap writer; "bmp" has no dot, so the whole name is the
    // extension.
    static const Case kCases[] = {
        {L"a.dds", IMG_FORMAT_DXT5, 0, IMG_FORMAT_DXT5, "DDS "},
        {L"Capture/b.DDS", IMG_FORMAT_RGB_565, 1, IMG_FORMAT_RGB_565, "DDS "},
        {L"c.tga", IMG_FORMAT_ARGB_8888, 1, IMG_FORMAT_ARGB_8888, nullptr},
        {L"d.bmp", IMG_FORMAT_RGB_888, 1, IMG_FORMAT_RGB_888, "BM"},
        {L"e.x.rle", IMG_FORMAT_RGB_555, 1, IMG_FORMAT_RGB_555, "BM"},
        {L"bmp", IMG_FORMAT_XRGB_8888, 1, IMG_FORMAT_XRGB_8888, "BM"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.format);
        ImgSize size = {8, 4};
        ImgBuffer image = GrImageAlloc(c.format, size, 0, nullptr);
        // 0 written levels means the whole chain, four levels for 8 x 4.
        uint32_t levels = c.levels ? c.levels : GrImageLevelCount(size);
        for (uint32_t level = 0; level < levels; ++level)
            for (uint64_t k = 0; k < ImgCalcLevelBytes(c.format, size, level); ++k)
                image[level][k] = uint8_t(k * 7 + level);
        Array<uint8_t> out;
        ASSERT_EQ(1, GrImageWrite(c.name, image, nullptr, c.format, size, c.levels, &out));
        if (c.magic) {
            EXPECT_EQ(0, memcmp(out.Data(), c.magic, strlen(c.magic)));
        }
        ImgBuffer back = nullptr;
        ImgFormat format = IMG_FORMAT_COUNT;
        uint32_t stored = 0;
        // The read picks the format from the bytes, not from the name.
        ASSERT_EQ(1, GrImageRead(out.Count(), out.Data(), &back, nullptr, &format, nullptr, &stored));
        EXPECT_EQ(c.read, format);
        EXPECT_EQ(levels, stored);
        // Every written level must come back byte for byte.
        for (uint32_t level = 0; level < levels; ++level)
            EXPECT_EQ(0, memcmp(image[level], back[level], size_t(ImgCalcLevelBytes(c.format, size, level))));
        GrImageFree(back);
        GrImageFree(image);
    }
}

TEST(GrImage, WriteRefusals) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    memset(image[0], 0, 64);
    Array<uint8_t> out;
    EXPECT_EQ(0, GrImageWrite(L"a.png", image, nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 1, &out));
    // A trailing dot leaves an empty extension, which no writer takes.
    EXPECT_EQ(0, GrImageWrite(L"a.bmp.", image, nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 1, &out));
    // The bitmap writer takes no alpha format.
    EXPECT_EQ(0, GrImageWrite(L"a.bmp", image, nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 1, &out));
    EXPECT_EQ(1, GrImageWrite(L"a.tga", image, nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 1, &out));
    EXPECT_EQ(65536u, out.step);
    GrImageFree(image);
}

// A palette bitmap read without its palette comes back in colour.
TEST(GrImage, ReadsPaletteBitmap) {
    uint32_t* palette = nullptr;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_P_8, {4, 1}, 1, &palette);
    // Bits 16 to 23 of entry i hold i and the rest of the colour is zero, so index i reads back as
    // the bytes 0, 0, i in B, G, R order.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | i << 16;
    const uint8_t kIndices[4] = {1, 2, 3, 200};
    memcpy(image[0], kIndices, 4);
    Array<uint8_t> out;
    ASSERT_EQ(1, GrImageWrite(L"p.rle", image, palette, IMG_FORMAT_P_8, {4, 1}, 1, &out));
    GrImageFree(image);
    ImgBuffer back = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    // With no palette out, the bitmap reads back converted to RGB 888.
    ASSERT_EQ(1, GrImageRead(out.Count(), out.Data(), &back, nullptr, &format, nullptr, nullptr));
    EXPECT_EQ(IMG_FORMAT_RGB_888, format);
    const uint8_t kColours[12] = {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 200};
    EXPECT_EQ(0, memcmp(back[0], kColours, 12));
    GrImageFree(back);
}

// A palette image is read converted: a size the probe takes at one byte a
// pixel but not at three is refused rather than converted (the conversion
// alone would take 268 MiB, past what any image may have).
TEST(GrImage, PaletteImageTooLargeOnceConverted) {
    // 16,384 x 4,096 is 67,108,864 pixels, 64 MiB at one byte each.
    const ImgSize kSize = {16384, 4096};
    uint32_t* palette = nullptr;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_P_8, kSize, 1, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | i;
    memset(image[0], 7, size_t(kSize.width) * kSize.height);
    Array<uint8_t> out;
    ASSERT_EQ(1, GrImageWrite(L"big.rle", image, palette, IMG_FORMAT_P_8, kSize, 1, &out));
    GrImageFree(image);

    // The outs start as junk so the refusal can be seen clearing them.
    ImgBuffer back = reinterpret_cast<ImgBuffer>(1);
    ImgFormat format = IMG_FORMAT_P_8;
    ImgSize size = {7, 7};
    EXPECT_EQ(0, GrImageRead(out.Count(), out.Data(), &back, nullptr, &format, &size, nullptr));
    EXPECT_EQ(nullptr, back);
    EXPECT_EQ(IMG_FORMAT_COUNT, format);
    EXPECT_EQ(0u, size.width);
    // With its palette asked for, the image stays as it is stored and is read.
    uint32_t* colours = nullptr;
    ASSERT_EQ(1, GrImageRead(out.Count(), out.Data(), &back, &colours, &format, &size, nullptr));
    EXPECT_EQ(IMG_FORMAT_P_8, format);
    EXPECT_EQ(7u, back[0][size_t(kSize.width) * kSize.height - 1]);
    // Entry 7 was set to 0xff000000 | 7 above.
    EXPECT_EQ(0xff000007u, colours[7]);
    GrImageFree(back);
}
