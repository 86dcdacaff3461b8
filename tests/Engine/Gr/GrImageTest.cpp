#include "AtexFileWriter.h"
#include "GrImage.h"
#include <gtest/gtest.h>
#include <vector>

// Texture-file bytes: every level of the size is allocated, the levels the
// file held are reported and read.
TEST(GrImage, ReadsTextureFiles) {
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT5", 16, 8);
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
    static const uint8_t kJunk[32] = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '9'};
    static const struct { const char* name; const uint8_t* data; uint32_t bytes; } kCases[] = {
        {"no data", nullptr, 0},
        {"no bytes", kJunk, 0},
        {"unknown", kJunk, sizeof(kJunk)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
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
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_P_8, {4, 4}, 0, &palette);
    EXPECT_NE(nullptr, palette);
    EXPECT_EQ(1, ImgIsValid(image, IMG_FORMAT_P_8, {4, 4}, 0, 1));
    GrImageFree(image);
}

TEST(GrImageDeathTest, PaletteWithoutImage) {
    static const uint8_t kBytes[4] = {1, 2, 3, 4};
    uint32_t* palette = nullptr;
    EXPECT_EXIT(GrImageRead(sizeof(kBytes), kBytes, nullptr, &palette, nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "GrImage");
}
