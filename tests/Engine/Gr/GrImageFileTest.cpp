/*
 * Covers GrImage's file formats from the bytes up: a colour-mapped TGA and a DDS header are
 * assembled at the formats' own offsets, so the reader meets exactly the fields under test, while
 * JPEG output, mip building and the write and read paths through real files are checked on
 * generated images. GrImageFiles derives from TempFolderTest, whose Path places names in a
 * temporary folder; because the file layer writes in the background, those tests poll the disk
 * before comparing. Failed reads are expected to clear every out they were given.
 */
#include "GrImage.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Little-endian, low byte first; bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
    (*bytes)[offset] = uint8_t(value);
    (*bytes)[offset + 1] = uint8_t(value >> 8);
}

// A colour-mapped TGA (image type 1) of 4 x 1 pixels, built by the file
// format's offsets: a 256-entry map of 32-bit BGRA entries, bottom-up rows.
std::vector<uint8_t> MappedTga(const uint32_t* entries, uint32_t entryCount, const uint8_t (&indices)[4]) {
    // The fixed TGA header is 18 bytes, all zero until set below; with an image-ID length of 0 in
    // byte 0, the map starts right after it.
    std::vector<uint8_t> file(18, 0);
    file[1] = 1;           // has a colour map
    file[2] = 1;           // colour-mapped
    Put16(&file, 5, 256);  // map length
    file[7] = 32;          // map entry bits
    // Width 4 and height 1 go at offsets 12 and 14; byte 16 gives 8 bits per index.
    Put16(&file, 12, 4);
    Put16(&file, 14, 1);
    file[16] = 8;
    file[17] = 8;          // alpha bits of the entries
    // All 256 map entries are written, since the header declares that length; entries past
    // entryCount get a filler value.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = i < entryCount ? entries[i] : 0xff000000;
        // Taking the low byte first turns an ARGB word into the B, G, R, A bytes the map stores.
        const uint8_t bgra[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
        file.insert(file.end(), bgra, bgra + 4);
    }
    // One row of four indices; with a height of 1, bottom-up order makes no difference.
    file.insert(file.end(), indices, indices + 4);
    return file;
}

TEST(GrImageFile, APaletteReadWithoutItsPaletteComesBackInColour) {
    const uint8_t kIndices[4] = {0, 1, 2, 3};
    static const struct {
        const char* name;
        uint32_t entries[4];
        ImgFormat format;
    } kCases[] = {
        {"one translucent entry", {0xff102030, 0x80405060, 0xff708090, 0xffa0b0c0}, IMG_FORMAT_ARGB_8888},
        {"all opaque", {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0}, IMG_FORMAT_RGB_888},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Indices 0 to 3 pick entries 0 to 3, so pixel x should equal entry x.
        const std::vector<uint8_t> file = MappedTga(c.entries, 4, kIndices);
        ImgBuffer image = nullptr;
        ImgFormat format = IMG_FORMAT_COUNT;
        ASSERT_EQ(1, GrImageRead(uint32_t(file.size()), file.data(), &image, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(c.format, format);
        for (uint32_t x = 0; x < 4; ++x) {
            // The map with a translucent entry reads as ARGB 8888, the all-opaque one as RGB 888
            // with its alpha dropped.
            if (c.format == IMG_FORMAT_ARGB_8888) {
                uint32_t pixel;
                memcpy(&pixel, image[0] + 4 * x, 4);
                EXPECT_EQ(c.entries[x], pixel) << x;
            } else {
                const uint8_t* p = image[0] + 3 * x;  // B, G, R
                // Only the low 24 bits, the colour without alpha, are stored per pixel.
                EXPECT_EQ(c.entries[x] & 0xffffff, uint32_t(p[0] | p[1] << 8 | p[2] << 16)) << x;
            }
        }
        GrImageFree(image);

        // The format alone reports the same choice.
        format = IMG_FORMAT_COUNT;
        // With no image out, only the format is probed.
        ASSERT_EQ(1, GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(c.format, format);
    }
}

TEST(GrImageFile, TheExtensionPicksTheEncoderWithoutCase) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_XRGB_8888, {8, 8}, 1, nullptr);
    memset(image[0], 0x5a, 8 * 8 * 4);
    Array<uint8_t> out;
    // Neither the folder part nor the upper-case extension may stop ".JPG" from choosing the JPEG
    // encoder.
    ASSERT_EQ(1, GrImageWriteMemory(&out, L"shots\\Shot0001.JPG", image, nullptr, IMG_FORMAT_XRGB_8888, {8, 8}, 1));
    ASSERT_GE(out.Count(), 4u);
    const uint8_t kSoi[3] = {0xff, 0xd8, 0xff};  // a JPEG stream's start-of-image marker
    EXPECT_EQ(0, memcmp(out.Data(), kSoi, 3));
    // No dot: the whole name is the extension, and none is called that.
    EXPECT_EQ(0, GrImageWriteMemory(&out, L"screenshot", image, nullptr, IMG_FORMAT_XRGB_8888, {8, 8}, 1));
    GrImageFree(image);
}

// Levels 0 and 1 red, level 2 blue: the built levels come from level 2
// alone, so they are blue whatever the filter (a uniform tile resamples to
// itself). Through the temporary for "RGB 565", directly for "ARGB 8888".
TEST(GrImageFile, BuildMipsFillsTheLevelsFromTheFirstOneUp) {
    const ImgSize size = {256, 64};
    // Width halves from 256 to 1 over nine levels; height 64 reaches 1 at level 6 and stays there,
    // as the std::max clamps below show.
    ASSERT_EQ(9u, GrImageLevelCount(size));
    static const struct {
        ImgFormat format;
        uint32_t red, blue, bytes;
    } kCases[] = {
        {IMG_FORMAT_RGB_565, 0xf800, 0x001f, 2},
        {IMG_FORMAT_ARGB_8888, 0xffff0000, 0xff0000ff, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        ImgBuffer image = GrImageAlloc(c.format, size, 0, nullptr);
        for (uint32_t level = 0; level < 9; ++level) {
            const uint32_t pixels = std::max(256u >> level, 1u) * std::max(64u >> level, 1u);
            // Levels from 3 on start at zero, so any level left unbuilt fails the check.
            const uint32_t value = level < 2 ? c.red : level == 2 ? c.blue : 0;
            for (uint32_t k = 0; k < pixels; ++k)
                memcpy(image[level] + k * c.bytes, &value, c.bytes);
        }
        GrImageBuildMips(image, nullptr, c.format, size, 3, 0, 1.0f);
        for (uint32_t level = 0; level < 9; ++level) {
            const uint32_t pixels = std::max(256u >> level, 1u) * std::max(64u >> level, 1u);
            const uint32_t expected = level < 2 ? c.red : c.blue;
            for (uint32_t k = 0; k < pixels; ++k) {
                uint32_t value = 0;
                memcpy(&value, image[level] + k * c.bytes, c.bytes);
                ASSERT_EQ(expected, value) << "level " << level << " pixel " << k;
            }
        }
        GrImageFree(image);
    }
}

// A hand-built DDS header of 4 x 4 "DXT1" with 3 levels, set by the file
// format's offsets; caps2 says which kind of surface it is.
std::vector<uint8_t> DdsFile(uint32_t caps2, uint32_t chains) {
    std::vector<uint8_t> file(128, 0);
    // Copies a raw uint32_t at a byte offset, so each header field lands in host byte order.
    auto set = [&](size_t offset, uint32_t value) { memcpy(file.data() + offset, &value, 4); };
    memcpy(file.data(), "DDS ", 4);
    set(4, 124);
    set(8, 0x21007);  // caps, height, width, pixel format, mip count
    set(12, 4);
    set(16, 4);
    set(28, 3);
    set(76, 32);
    set(80, 0x4);  // FourCC
    memcpy(file.data() + 84, "DXT1", 4);
    set(108, 0x401008);
    set(112, caps2);
    // A 4 x 4 DXT1 chain of three levels is 24 bytes, one 8-byte block each for 4 x 4, 2 x 2 and 1
    // x 1. Byte k holds k, so face f level l starts with f * 24 + l * 8, the value checked below;
    // six chains end at byte 143, before uint8_t wraps.
    for (uint32_t k = 0; k < chains * 24; ++k)
        file.push_back(uint8_t(k));
    return file;
}

TEST(GrImageFile, ReadDdsCubeTakesOnlyWholeCubeMaps) {
    const std::vector<uint8_t> cube = DdsFile(0xfe00, 6);
    ImgCubeBuffer faces = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size = {0, 0};
    uint32_t levels = 0;
    // Unlike GrImageRead, this takes the data before the byte count.
    ASSERT_EQ(1, GrImageReadDdsCube(cube.data(), uint32_t(cube.size()), &faces, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_DXT1, format);
    EXPECT_EQ(4u, size.width);
    EXPECT_EQ(4u, size.height);
    EXPECT_EQ(3u, levels);
    ASSERT_NE(nullptr, faces);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
            EXPECT_EQ(uint8_t(face * 24 + level * 8), faces[face][level][0]) << face << "," << level;
    ImgFree(faces);

    static const struct {
        const char* name;
        uint32_t caps2, chains;
    } kRefused[] = {
        {"plain image", 0, 1},
        {"volume", 0x200000, 1},
        {"cube without all faces", 0x200 | 0x7c00, 5},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = DdsFile(c.caps2, c.chains);
        // Every out starts as junk, so the checks below show that each is cleared on refusal.
        faces = reinterpret_cast<ImgCubeBuffer>(1);
        format = 0;
        size = {9, 9};
        levels = 9;
        EXPECT_EQ(0, GrImageReadDdsCube(file.data(), uint32_t(file.size()), &faces, &format, &size, &levels));
        EXPECT_EQ(nullptr, faces);
        EXPECT_EQ(IMG_FORMAT_COUNT, format);
        EXPECT_EQ(0u, size.width);
        EXPECT_EQ(0u, size.height);
        EXPECT_EQ(0u, levels);
    }
    // Null data with zero bytes is refused too, and faces is cleared again.
    EXPECT_EQ(0, GrImageReadDdsCube(nullptr, 0, &faces, &format, &size, &levels));
    EXPECT_EQ(nullptr, faces);
}

class GrImageFiles : public TempFolderTest {
protected:
    // The name passed here is the temporary folder's.
    GrImageFiles() : TempFolderTest(L"GrImageFiles") {}

    std::vector<uint8_t> Read(const std::wstring& path) {
        std::ifstream in(path.c_str(), std::ios::binary);
        // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The file layer writes in the background: poll (bounded) until the
    // disk file has the expected length.
    std::vector<uint8_t> ReadWhenWritten(const std::wstring& path, size_t length) {
        std::vector<uint8_t> bytes = Read(path);
        // Up to 3,000 tries 10 ms apart, about 30 seconds; the last read is returned either way,
        // so the caller's size check reports a write that never finished.
        for (int i = 0; i < 3000 && bytes.size() != length; ++i) {
            Sleep(10);
            bytes = Read(path);
        }
        return bytes;
    }
};

TEST_F(GrImageFiles, WriteFileWritesWhatWriteEncodes) {
    const ImgSize size = {8, 4};
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT5, size, 0, nullptr);
    // 8 x 4 has four levels, 8, 4, 2 and 1 wide; each byte gets a pattern that differs from level
    // to level.
    for (uint32_t level = 0; level < GrImageLevelCount(size); ++level)
        for (uint64_t k = 0; k < ImgCalcLevelBytes(IMG_FORMAT_DXT5, size, level); ++k)
            image[level][k] = uint8_t(k * 13 + level);
    Array<uint8_t> expected;
    // Encoding to memory under a ".dds" name gives the bytes the file write must match; only the
    // first two levels are written.
    ASSERT_EQ(1, GrImageWrite(L"x.dds", image, nullptr, IMG_FORMAT_DXT5, size, 2, &expected));

    // The upper-case ".DDS" must pick the same encoder.
    const std::wstring path = Path(L"Terrain.DDS");
    ASSERT_EQ(1, GrImageWriteFile(path.c_str(), image, nullptr, IMG_FORMAT_DXT5, size, 2));
    const std::vector<uint8_t> written = ReadWhenWritten(path, expected.Count());
    ASSERT_EQ(expected.Count(), written.size());
    EXPECT_EQ(0, memcmp(expected.Data(), written.data(), written.size()));

    // Read back through the file layer.
    ImgBuffer back = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize backSize = {0, 0};
    uint32_t levels = 0;
    ASSERT_EQ(1, GrImageReadFile(path.c_str(), &back, nullptr, &format, &backSize, &levels));
    EXPECT_EQ(IMG_FORMAT_DXT5, format);
    EXPECT_EQ(8u, backSize.width);
    EXPECT_EQ(2u, levels);
    // Level 1, the last of the two written, is compared byte for byte.
    EXPECT_EQ(0, memcmp(image[1], back[1], size_t(ImgCalcLevelBytes(IMG_FORMAT_DXT5, size, 1))));
    GrImageFree(back);

    // Refusals write nothing.
    const std::wstring png = Path(L"Terrain.png");
    EXPECT_EQ(0, GrImageWriteFile(png.c_str(), image, nullptr, IMG_FORMAT_DXT5, size, 0));
    // The file was never created, so its attributes cannot be read.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(png.c_str()));
    GrImageFree(image);
}

TEST_F(GrImageFiles, AFileThatCannotBeOpenedClearsEveryOut) {
    // Each out starts as junk, so every check below proves a clear.
    ImgBuffer image = reinterpret_cast<ImgBuffer>(1);
    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    ImgFormat format = 0;
    ImgSize size = {7, 7};
    uint32_t levels = 7;
    const std::wstring path = Path(L"missing.tga");
    EXPECT_EQ(0, GrImageReadFile(path.c_str(), &image, &palette, &format, &size, &levels));
    EXPECT_EQ(nullptr, image);
    EXPECT_EQ(nullptr, palette);
    EXPECT_EQ(IMG_FORMAT_COUNT, format);
    EXPECT_EQ(0u, size.width);
    EXPECT_EQ(0u, size.height);
    EXPECT_EQ(0u, levels);
}

}  // namespace
