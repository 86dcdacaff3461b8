#include "Array.h"
#include "ImgAtex.h"
#include "ImgAtexReadBack.h"
#include "ImgBloat.h"
#include "ImgBlt.h"
#include "ImgLevelSize.h"
#include "ImgMem.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const Array<uint8_t>& a) {
    return std::vector<uint8_t>(a.Data(), a.Data() + a.Count());
}

// A smooth "ARGB 8888" picture with a few sharp features, so that the
// blocks are of every kind.
std::vector<uint32_t> Picture(ImgSize size) {
    std::vector<uint32_t> p(size.width * size.height);
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            uint32_t r = x * 255 / size.width, g = y * 255 / size.height, b = (x * y / 7) & 0xff;
            if ((x / 16 + y / 16) % 5 == 0)
                r = g = b = 0x40;  // solid squares
            p[y * size.width + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return p;
}

// The file of the first `stored` levels of an image, as the writer makes it.
std::vector<uint8_t> Shipped(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t stored) {
    Array<uint8_t> out;
    EXPECT_EQ(1, ImgAtexWrite(image, format, size, stored, "ATEX", &out));
    std::vector<uint8_t> file = Bytes(out);
    out.Free();
    return file;
}

// A level decoded to "ARGB 8888".
std::vector<uint32_t> Decoded(const uint8_t* level, ImgFormat format, ImgSize size) {
    std::vector<uint32_t> pixels(size.width * size.height);
    uint8_t* d[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    const uint8_t* s[1] = {level};
    ImgBltImage(d, nullptr, IMG_FORMAT_ARGB_8888, nullptr, s, nullptr, format, nullptr, size, 1, 0, nullptr);
    return pixels;
}

// A 256 x 256 "DXT1" image encoded from the picture, level 0 only.
struct Dxt1Picture {
    ImgSize size = {256, 256};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT1, size, 0);
    Dxt1Picture() {
        std::vector<uint32_t> pixels = Picture(size);
        const uint8_t* s[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        ImgBltImage(image, nullptr, IMG_FORMAT_DXT1, nullptr, s, nullptr, IMG_FORMAT_ARGB_8888, nullptr, size, 1, 0,
                    nullptr);
    }
    ~Dxt1Picture() { ImgFree(image); }
};

}  // namespace

// One stored level becomes the whole chain of nine; level 0 is what was
// shipped, and the new file begins with the shipped bytes, which is what
// the download checks.
TEST(ImgBloat, OneLevelBecomesTheChain) {
    Dxt1Picture p;
    std::vector<uint8_t> shipped = Shipped(p.image, IMG_FORMAT_DXT1, p.size, 1);
    Array<uint8_t> out;
    ASSERT_EQ(1, DnBloat(uint32_t(shipped.size()), shipped.data(), &out, nullptr));
    std::vector<uint8_t> bloated = Bytes(out);
    out.Free();
    ASSERT_GT(bloated.size(), shipped.size());
    EXPECT_TRUE(std::equal(shipped.begin(), shipped.end(), bloated.begin()));
    EXPECT_EQ(0, memcmp("ATEX", bloated.data(), 4));
    AtexReadBack r(bloated);
    EXPECT_EQ(IMG_FORMAT_DXT1, r.format);
    EXPECT_EQ(9u, r.levels);
    EXPECT_EQ(Decoded(p.image[0], IMG_FORMAT_DXT1, p.size), Decoded(r.image[0], IMG_FORMAT_DXT1, p.size));
    // The smallest level holds the picture's average, roughly.
    std::vector<uint32_t> last = Decoded(r.image[8], IMG_FORMAT_DXT1, {1, 1});
    EXPECT_EQ(0xffu, last[0] >> 24);
}

// Each call does one step and answers 1; the last writes, frees the state,
// clears the pointer and answers the write's result. The file is the one
// that a single call makes.
TEST(ImgBloat, StepByStep) {
    Dxt1Picture p;
    std::vector<uint8_t> shipped = Shipped(p.image, IMG_FORMAT_DXT1, p.size, 1);
    Array<uint8_t> whole;
    ASSERT_EQ(1, DnBloat(uint32_t(shipped.size()), shipped.data(), &whole, nullptr));

    Array<uint8_t> out;
    DnBloatState* state = nullptr;
    int calls = 0, result = 1;
    do {
        ++calls;
        result = DnBloat(uint32_t(shipped.size()), shipped.data(), &out, &state);
        if (state) {
            ASSERT_EQ(1, result);
            ASSERT_EQ(0u, out.Count());  // nothing written before the last step
        }
    } while (state && calls < 100);
    EXPECT_EQ(1, result);
    EXPECT_EQ(nullptr, state);
    // At least one call for the reading, each of the eight new levels made
    // and encoded, and the writing.
    EXPECT_GE(calls, 18);
    EXPECT_EQ(Bytes(whole), Bytes(out));
    out.Free();
    whole.Free();
}

TEST(ImgBloat, UnreadableData) {
    static const uint8_t kJunk[40] = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '9'};
    for (bool stepwise : {false, true}) {
        SCOPED_TRACE(stepwise);
        LogWatch log;
        Array<uint8_t> out;
        out.Add(7);
        DnBloatState* state = nullptr;
        EXPECT_EQ(0, DnBloat(sizeof(kJunk), kJunk, &out, stepwise ? &state : nullptr));
        EXPECT_EQ(nullptr, state);
        EXPECT_EQ(1, log.Count(L"DnBloat: load failed"));
        ASSERT_EQ(1u, out.Count());
        EXPECT_EQ(7, out[0]);
        EXPECT_EQ(0, DnBloat(0, nullptr, &out, nullptr));
        out.Free();
    }
}

// A texture file may name a size whose "ARGB 8888" working chain the
// process cannot hold (16,384 x 16,384: 1.4 GB): refused before anything
// is allocated. 8,192 x 4,096 (171 MB) would be taken.
TEST(ImgBloat, WorkingImageTooLarge) {
    std::vector<uint8_t> file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 0x00, 0x40, 0x00, 0x40,
                                 16, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ASSERT_EQ(1, ImgAtexProbe(file.data(), uint32_t(file.size()), &format, &size, &levels));  // the file is sound
    LogWatch log;
    Array<uint8_t> out;
    EXPECT_EQ(0, DnBloat(uint32_t(file.size()), file.data(), &out, nullptr));
    EXPECT_EQ(1, log.Count(L"DnBloat: load failed"));
    EXPECT_EQ(1, log.Count(L"DnBloat(): image of 16384x16384"));
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(1, ImgCalcSizeIsAcceptable(IMG_FORMAT_ARGB_8888, {8192, 4096}, "test"));
}

// A file holding more than its top level goes on from its last level: a
// red level 0 over a blue level 1 gives blue levels below.
TEST(ImgBloat, GoesOnFromTheLastStoredLevel) {
    for (ImgFormat format : {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5, IMG_FORMAT_DXTN}) {
        SCOPED_TRACE(format);
        ImgSize size = {64, 32};
        ImgBuffer image = ImgAlloc(format, size, 0);
        for (uint32_t level = 0; level < 2; ++level) {
            ImgSize s = LevelSize(size, level);
            std::vector<uint32_t> pixels(s.width * s.height, level ? 0xff0000ffu : 0xffff0000u);
            const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
            ImgBltImage(&image[level], nullptr, format, nullptr, from, nullptr, IMG_FORMAT_ARGB_8888, nullptr, s, 1,
                        0, nullptr);
        }
        std::vector<uint8_t> shipped = Shipped(image, format, size, 2);
        Array<uint8_t> out;
        ASSERT_EQ(1, DnBloat(uint32_t(shipped.size()), shipped.data(), &out, nullptr));
        std::vector<uint8_t> bloated = Bytes(out);
        out.Free();
        EXPECT_TRUE(bloated.size() > shipped.size() && std::equal(shipped.begin(), shipped.end(), bloated.begin()));
        AtexReadBack r(bloated);
        ASSERT_EQ(7u, r.levels);
        uint32_t blue = Decoded(image[1], format, {32, 16})[0];
        for (uint32_t level = 2; level < 7; ++level) {
            ImgSize s = LevelSize(size, level);
            std::vector<uint32_t> pixels = Decoded(r.image[level], format, s);
            for (uint32_t k = 0; k < pixels.size(); ++k)
                ASSERT_EQ(blue, pixels[k]) << "level " << level << " pixel " << k;
        }
        ImgFree(image);
    }
}

// A file that already holds the whole chain is written again as it was.
TEST(ImgBloat, WholeChainComesBackAsItWas) {
    Dxt1Picture p;
    Array<uint8_t> out;
    std::vector<uint8_t> first = Shipped(p.image, IMG_FORMAT_DXT1, p.size, 1);
    ASSERT_EQ(1, DnBloat(uint32_t(first.size()), first.data(), &out, nullptr));
    std::vector<uint8_t> whole = Bytes(out);
    ASSERT_EQ(1, DnBloat(uint32_t(whole.size()), whole.data(), &out, nullptr));
    EXPECT_EQ(whole, Bytes(out));
    out.Free();
}
