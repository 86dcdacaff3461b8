#include "ImgBlt.h"
#include "ImgFlip.h"
#include "ImgLevelSize.h"
#include "ImgMem.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct ImgFlipFixture {
    uint32_t bits, width, height;
    std::vector<uint8_t> pixels, lr, tb, r180;
};
#include "ImgFlipFixtures.inc"

// A whole chain of random bytes.
struct Image {
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ImgBuffer image;
    Image(ImgFormat f, ImgSize s, uint32_t seed, uint32_t count = 0)
        : format(f), size(s), levels(count ? count : ImgCalcLevelCount(s)), image(ImgAlloc(f, s, levels)) {
        std::mt19937 rng(seed);
        for (uint32_t level = 0; level < levels; ++level) {
            for (uint64_t k = 0; k < Bytes(level); ++k)
                image[level][k] = uint8_t(rng());
        }
    }
    ~Image() { ImgFree(image); }
    uint32_t Bytes(uint32_t level) const { return uint32_t(ImgCalcLevelBytes(format, size, level)); }
    std::vector<uint8_t> Level(uint32_t level) const {
        return std::vector<uint8_t>(image[level], image[level] + Bytes(level));
    }
    void Flip(uint32_t x, uint32_t y) { ImgFlipImage(image, format, size.width, size.height, levels, x, y); }
};

// A level decoded to "ARGB 8888", rows of the level's own width.
std::vector<uint32_t> Decode(const uint8_t* level, ImgFormat format, ImgSize size) {
    std::vector<uint32_t> pixels(((size.width + 3) & ~3u) * ((size.height + 3) & ~3u) + 16);
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    const uint8_t* from[1] = {level};
    ImgBltImage(to, nullptr, IMG_FORMAT_ARGB_8888, nullptr, from, nullptr, format, nullptr, size, 1, 0, nullptr);
    pixels.resize(size.width * size.height);
    return pixels;
}

// Pixels mirrored by their coordinates.
std::vector<uint32_t> Mirrored(const std::vector<uint32_t>& p, ImgSize s, uint32_t x, uint32_t y) {
    std::vector<uint32_t> out(p.size());
    for (uint32_t i = 0; i < s.height; ++i) {
        for (uint32_t j = 0; j < s.width; ++j)
            out[(y ? s.height - 1 - i : i) * s.width + (x ? s.width - 1 - j : j)] = p[i * s.width + j];
    }
    return out;
}

// What the way through "ARGB 8888" makes of a block level: decoded,
// mirrored and encoded again.
std::vector<uint8_t> ThroughArgb(const uint8_t* level, ImgFormat format, ImgSize size, uint32_t bytes, uint32_t x,
                                 uint32_t y) {
    std::vector<uint32_t> flipped = Mirrored(Decode(level, format, size), size, x, y);
    flipped.resize(flipped.size() + 16);
    std::vector<uint8_t> out(bytes);
    uint8_t* to[1] = {out.data()};
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(flipped.data())};
    ImgBltImage(to, nullptr, format, nullptr, from, nullptr, IMG_FORMAT_ARGB_8888, nullptr, size, 1, 0, nullptr);
    return out;
}

// Texel (row, column) fields of a block: 2-bit colour indices from byte
// `at`, 3-bit alpha indices from byte 2.
uint32_t ColourIndex(const uint8_t* block, uint32_t at, uint32_t row, uint32_t column) {
    return (block[at + row] >> (2 * column)) & 3;
}

uint32_t AlphaIndex(const uint8_t* block, uint32_t row, uint32_t column) {
    uint64_t bits = 0;
    for (uint32_t b = 0; b < 6; ++b)
        bits |= uint64_t(block[2 + b]) << (8 * b);
    return uint32_t(bits >> (12 * row + 3 * column)) & 7;
}

}  // namespace

TEST(ImgFlip, EightBitPixels) {
    static const struct { const char* name; uint32_t w, h, x, y; std::vector<uint8_t> in, out; } kCases[] = {
        {"3x2 X", 3, 2, 1, 0, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"3x2 Y", 3, 2, 0, 1, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"3x2 X and Y", 3, 2, 1, 1, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"3x3 X and Y", 3, 3, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"neither", 3, 2, 0, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> p = c.in;
        uint8_t* levels[1] = {p.data()};
        ImgFlipImage(levels, IMG_FORMAT_L_8, c.w, c.h, 1, c.x, c.y);
        EXPECT_EQ(c.out, p);
    }
}

TEST(ImgFlip, ThreeBytePixelsMoveWhole) {
    std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t* levels[1] = {p.data()};
    ImgFlipImage(levels, IMG_FORMAT_RGB_888, 3, 1, 1, 1, 0);
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}), p);
}

// Uncompressed flips agree with netpbm's pamflip -lr, -tb and -r180.
TEST(ImgFlip, AgreesWithPamflip) {
    for (const ImgFlipFixture& f : kImgFlipFixtures) {
        ImgFormat format = f.bits == 8    ? IMG_FORMAT_L_8
                           : f.bits == 16 ? IMG_FORMAT_RGB_565
                           : f.bits == 24 ? IMG_FORMAT_RGB_888
                                          : IMG_FORMAT_ARGB_8888;
        const struct { uint32_t x, y; const std::vector<uint8_t>* expected; } kWays[] = {
            {1, 0, &f.lr}, {0, 1, &f.tb}, {1, 1, &f.r180}};
        for (const auto& way : kWays) {
            SCOPED_TRACE(testing::Message() << f.bits << " bits " << f.width << "x" << f.height << " x " << way.x
                                            << " y " << way.y);
            std::vector<uint8_t> p = f.pixels;
            uint8_t* levels[1] = {p.data()};
            ImgFlipImage(levels, format, f.width, f.height, 1, way.x, way.y);
            EXPECT_EQ(*way.expected, p);
        }
    }
}

// One "DXT1" block: endpoints stay; Y reverses the index bytes, X the four
// fields inside each byte, both all sixteen fields.
TEST(ImgFlip, OneDxt1Block) {
    const std::vector<uint8_t> block = {0x11, 0x22, 0x33, 0x44, 0x1b, 0x39, 0xe4, 0x72};
    auto mirrorByte = [](uint8_t b) {
        return uint8_t((b & 3) << 6 | ((b >> 2) & 3) << 4 | ((b >> 4) & 3) << 2 | b >> 6);
    };
    std::vector<uint8_t> y = {0x11, 0x22, 0x33, 0x44, 0x72, 0xe4, 0x39, 0x1b};
    std::vector<uint8_t> x = {0x11, 0x22, 0x33, 0x44, mirrorByte(0x1b), mirrorByte(0x39), mirrorByte(0xe4),
                              mirrorByte(0x72)};
    std::vector<uint8_t> both = {0x11, 0x22, 0x33, 0x44, mirrorByte(0x72), mirrorByte(0xe4), mirrorByte(0x39),
                                 mirrorByte(0x1b)};
    static const struct { uint32_t x, y; } kWays[] = {{0, 1}, {1, 0}, {1, 1}};
    const std::vector<uint8_t>* expected[] = {&y, &x, &both};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> p = block;
        uint8_t* levels[1] = {p.data()};
        ImgFlipImage(levels, IMG_FORMAT_DXT1, 4, 4, 1, kWays[i].x, kWays[i].y);
        EXPECT_EQ(*expected[i], p);
    }
}

// 12 x 8 "DXT1" flipped X: block columns 0 and 2 change places, the
// middle column stays; every block is mirrored.
TEST(ImgFlip, Dxt1BlockColumns) {
    Image img(IMG_FORMAT_DXT1, {12, 8}, 1, 1);
    std::vector<uint8_t> before = img.Level(0);
    img.Flip(1, 0);
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t column = 0; column < 3; ++column) {
            SCOPED_TRACE(testing::Message() << row << "," << column);
            const uint8_t* now = img.image[0] + 8 * (3 * row + column);
            const uint8_t* was = before.data() + 8 * (3 * row + (2 - column));
            EXPECT_EQ(0, memcmp(now, was, 4));  // endpoints move unchanged
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 4; ++c)
                    EXPECT_EQ(ColourIndex(was, 4, r, 3 - c), ColourIndex(now, 4, r, c));
            }
        }
    }
}

// "DXT5" 8 x 8 with three levels flipped Y: levels 0 and 1 move whole
// blocks; level 2 (2 x 2) exchanges rows 0 and 1 of columns 0 and 1 and
// leaves every other field.
TEST(ImgFlip, Dxt5LevelInsideABlock) {
    Image img(IMG_FORMAT_DXT5, {8, 8}, 2, 3);
    std::vector<uint8_t> level1 = img.Level(1), level2 = img.Level(2);
    std::vector<uint32_t> decoded0 = Decode(img.image[0], img.format, {8, 8});
    img.Flip(0, 1);
    EXPECT_EQ(Mirrored(decoded0, {8, 8}, 0, 1), Decode(img.image[0], img.format, {8, 8}));
    const uint8_t* now = img.image[1];
    EXPECT_EQ(0, memcmp(now, level1.data(), 2));
    EXPECT_EQ(0, memcmp(now + 8, level1.data() + 8, 4));
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(AlphaIndex(level1.data(), 3 - r, c), AlphaIndex(now, r, c));
            EXPECT_EQ(ColourIndex(level1.data(), 12, 3 - r, c), ColourIndex(now, 12, r, c));
        }
    }
    now = img.image[2];
    EXPECT_EQ(0, memcmp(now, level2.data(), 2));
    EXPECT_EQ(0, memcmp(now + 8, level2.data() + 8, 4));
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            uint32_t from = r < 2 && c < 2 ? 1 - r : r;
            EXPECT_EQ(AlphaIndex(level2.data(), from, c), AlphaIndex(now, r, c));
            EXPECT_EQ(ColourIndex(level2.data(), 12, from, c), ColourIndex(now, 12, r, c));
        }
    }
}

// "DXT1" 8 x 4 flipped Y: level 1 (4 x 2) exchanges its two rows of
// indices; rows 2 and 3 of the block stay. Levels of one row stay whole.
TEST(ImgFlip, Dxt1LevelTwoRowsHigh) {
    Image img(IMG_FORMAT_DXT1, {8, 4}, 3);
    std::vector<uint8_t> l1 = img.Level(1), l2 = img.Level(2), l3 = img.Level(3);
    img.Flip(0, 1);
    std::vector<uint8_t> expected = {l1[0], l1[1], l1[2], l1[3], l1[5], l1[4], l1[6], l1[7]};
    EXPECT_EQ(expected, img.Level(1));
    EXPECT_EQ(l2, img.Level(2));
    EXPECT_EQ(l3, img.Level(3));
}

// Levels whose flipped side is neither whole blocks nor inside one block
// go through "ARGB 8888", and so do all the levels after them: 6 x 6
// "DXT1" flipped X, with its 3 x 3 and 1 x 1 levels; 1 x 8 flipped X.
TEST(ImgFlip, ThroughArgbFromTheFirstOddLevel) {
    static const struct { ImgSize size; uint32_t x, y; } kCases[] = {
        {{6, 6}, 1, 0}, {{6, 6}, 0, 1}, {{6, 6}, 1, 1}, {{1, 8}, 1, 0}, {{12, 6}, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " x " << c.x << " y " << c.y);
        Image img(IMG_FORMAT_DXT1, c.size, 4);
        std::vector<std::vector<uint8_t>> expected;
        for (uint32_t level = 0; level < img.levels; ++level)
            expected.push_back(
                ThroughArgb(img.image[level], img.format, LevelSize(c.size, level), img.Bytes(level), c.x, c.y));
        img.Flip(c.x, c.y);
        for (uint32_t level = 0; level < img.levels; ++level)
            EXPECT_EQ(expected[level], img.Level(level)) << "level " << level;
    }
}

// Flip X of a block level one pixel wide and at most four high changes
// nothing; neither does a flip with both flags 0.
TEST(ImgFlip, NothingToMove) {
    Image narrow(IMG_FORMAT_DXT5, {1, 4}, 5);
    std::vector<uint8_t> before0 = narrow.Level(0), before2 = narrow.Level(2);
    narrow.Flip(1, 0);
    EXPECT_EQ(before0, narrow.Level(0));
    EXPECT_EQ(before2, narrow.Level(2));
    Image img(IMG_FORMAT_DXT3, {16, 16}, 6);
    std::vector<uint8_t> all0 = img.Level(0), all4 = img.Level(4);
    img.Flip(0, 0);
    EXPECT_EQ(all0, img.Level(0));
    EXPECT_EQ(all4, img.Level(4));
}

// Whole blocks and levels inside one block flip exactly: decoding the
// flipped blocks gives the flipped pixels, in every block kind.
TEST(ImgFlip, BlockFlipsAreExact) {
    for (ImgFormat format : {IMG_FORMAT_DXT1, IMG_FORMAT_DXT2, IMG_FORMAT_DXT3, IMG_FORMAT_DXT4, IMG_FORMAT_DXT5,
                             IMG_FORMAT_DXTA, IMG_FORMAT_DXTL}) {
        for (uint32_t way = 1; way < 4; ++way) {
            uint32_t x = way & 1, y = way >> 1;
            SCOPED_TRACE(testing::Message() << format << " x " << x << " y " << y);
            ImgSize size = {16, 8};  // 16x8, 8x4, 4x2, 2x1, 1x1
            Image img(format, size, 7 + way);
            std::vector<std::vector<uint32_t>> before;
            for (uint32_t level = 0; level < img.levels; ++level)
                before.push_back(Decode(img.image[level], format, LevelSize(size, level)));
            img.Flip(x, y);
            for (uint32_t level = 0; level < img.levels; ++level) {
                ImgSize s = LevelSize(size, level);
                EXPECT_EQ(Mirrored(before[level], s, x, y), Decode(img.image[level], format, s)) << level;
            }
        }
    }
}

TEST(ImgFlip, DxtnIsRefused) {
    Image img(IMG_FORMAT_DXTN, {8, 8}, 8);
    std::vector<uint8_t> before = img.Level(0);
    LogWatch log;
    img.Flip(1, 1);
    EXPECT_EQ(1, log.Count(L"ImgFlipImage"));
    EXPECT_EQ(before, img.Level(0));
}

// Twenty-four flippers, registered X only, Y only, then both, each over
// 8, 16, 24 and 32 bits and block kinds 0 to 3.
TEST(ImgFlip, Registry) {
    const uint32_t kClasses[8] = {8, 16, 24, 32, 0, 1, 2, 3};
    const uint32_t kWays[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    const ImgFlipperEntry* e = ImgFlipRegistry()->First();
    for (const auto& way : kWays) {
        for (uint32_t sizeClass : kClasses) {
            SCOPED_TRACE(testing::Message() << sizeClass << " " << way[0] << way[1]);
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(sizeClass, e->key.sizeClass);
            EXPECT_EQ(way[0], e->key.flipX);
            EXPECT_EQ(way[1], e->key.flipY);
            EXPECT_EQ(e, ImgFlipLookup(sizeClass, way[0], way[1]));
            e = ImgFlipRegistry()->Next(e);
        }
    }
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(nullptr, ImgFlipLookup(32, 0, 0));
    // (x + y) ^ (class << 2) ^ (highest bit of a class of 8 or more).
    EXPECT_EQ((2u ^ 128u ^ 5u), ImgFlipKeyHash({32, 1, 1}));
    EXPECT_EQ((1u ^ 8u), ImgFlipKeyHash({2, 0, 1}));
    EXPECT_EQ((1u ^ 96u ^ 4u), ImgFlipKeyHash({24, 1, 0}));
}
