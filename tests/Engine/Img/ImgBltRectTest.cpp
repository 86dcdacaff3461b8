#include "ImgBlt.h"
#include "ImgLevelSize.h"
#include "ImgMem.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr ImgFormat A8888 = IMG_FORMAT_ARGB_8888, D1 = IMG_FORMAT_DXT1, D5 = IMG_FORMAT_DXT5;

// An image whose every level is one colour of its own, given as
// "ARGB 8888" and encoded into the format.
struct Chain {
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ImgBuffer image;

    Chain(ImgFormat f, ImgSize s, const std::vector<uint32_t>& colours)
        : format(f), size(s), levels(ImgCalcLevelCount(s)), image(ImgAlloc(f, s, 0)) {
        for (uint32_t level = 0; level < levels; ++level) {
            ImgSize ls = LevelSize(size, level);
            std::vector<uint32_t> pixels(ls.width * ls.height, colours[level % colours.size()]);
            const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
            ImgBltImage(&image[level], nullptr, format, nullptr, from, nullptr, A8888, nullptr, ls, 1, 0, nullptr);
        }
    }
    ~Chain() { ImgFree(image); }

    // Pixel (x, y) of a level, decoded; each level is decoded once, so
    // reading starts only after the blit.
    uint32_t At(uint32_t level, uint32_t x, uint32_t y) const {
        ImgSize ls = LevelSize(size, level);
        if (decoded.size() <= level)
            decoded.resize(levels);
        std::vector<uint32_t>& pixels = decoded[level];
        if (pixels.empty()) {
            pixels.resize(((ls.width + 3) & ~3u) * ((ls.height + 3) & ~3u));
            uint8_t* to[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
            const uint8_t* from[1] = {image[level]};
            ImgBltImage(to, nullptr, A8888, nullptr, from, nullptr, format, nullptr, ls, 1, 0, nullptr);
        }
        return pixels[y * ls.width + x];
    }
    mutable std::vector<std::vector<uint32_t>> decoded;
};

// Colours that every block format shows exactly: source levels and
// destination levels are told apart by them.
const std::vector<uint32_t> kSource = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff,
                                       0xffffffff};
const std::vector<uint32_t> kDestination = {0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000,
                                            0xff000000, 0xff000000};

void Blit(Chain* d, ImgPoint point, const Chain& s, ImgRect rect, uint32_t levels, uint32_t* kind = nullptr) {
    ImgBltImageRect(d->image, nullptr, d->format, point, d->size, nullptr, s.image, nullptr, s.format, rect, s.size,
                    nullptr, levels, 0, kind);
}

}  // namespace

// Starts on even block coordinates at every level: each level is converted
// from the source's own level while the rectangle holds a block, and
// nothing around it changes; below that it is rebuilt from above.
TEST(ImgBltRect, EvenStartsConvertEveryLevel) {
    static const struct { ImgFormat format; ImgSize size; ImgPoint point; ImgRect rect; uint32_t converted; }
        kCases[] = {
            {A8888, {64, 64}, {16, 16}, {32, 32, 48, 48}, 5},  // down to one pixel at level 4
            {D1, {128, 128}, {32, 32}, {64, 64, 96, 96}, 4},   // down to one block at level 3
            {D5, {128, 64}, {32, 16}, {64, 32, 96, 48}, 3},
        };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        Chain d(c.format, c.size, kDestination), s(c.format, c.size, kSource);
        uint32_t kind = 0;
        Blit(&d, c.point, s, c.rect, d.levels, &kind);
        EXPECT_EQ(1u, kind);
        for (uint32_t level = 0; level < c.converted; ++level) {
            SCOPED_TRACE(level);
            uint32_t x0 = c.point.x >> level, y0 = c.point.y >> level;
            uint32_t x1 = (c.point.x + c.rect.x1 - c.rect.x0) >> level;
            uint32_t y1 = (c.point.y + c.rect.y1 - c.rect.y0) >> level;
            ImgSize ls = LevelSize(c.size, level);
            for (uint32_t y = 0; y < ls.height; ++y) {
                for (uint32_t x = 0; x < ls.width; ++x) {
                    bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                    ASSERT_EQ(inside ? kSource[level] : kDestination[level], d.At(level, x, y)) << x << "," << y;
                }
            }
        }
        // The first level below a block is rebuilt: not the source's own.
        uint32_t level = c.converted;
        EXPECT_NE(kSource[level], d.At(level, c.point.x >> level, c.point.y >> level));
    }
}

// The destination one pixel in (an odd block column), the source on 0:
// level 1 does not line up, so level 1 and below are rebuilt from level 0.
TEST(ImgBltRect, OddDestinationRebuildsFromLevelOne) {
    Chain d(A8888, {32, 32}, kDestination), s(A8888, {32, 32}, kSource);
    Blit(&d, {1, 0}, s, {0, 0, 8, 8}, d.levels);
    EXPECT_EQ(kSource[0], d.At(0, 1, 0));
    EXPECT_EQ(kSource[0], d.At(0, 8, 7));
    EXPECT_EQ(kDestination[0], d.At(0, 9, 0));
    // Level-1 texel (2, 1) is made of level-0 texels all inside.
    EXPECT_EQ(kSource[0], d.At(1, 2, 1));
    EXPECT_EQ(kSource[0], d.At(2, 1, 0));
    EXPECT_EQ(kDestination[1], d.At(1, 6, 6));
    for (uint32_t level = 1; level < d.levels; ++level)
        EXPECT_NE(kSource[level], d.At(level, 0, 0)) << level;
}

// Both starts one pixel in: level 1 lines up and is converted from its
// first whole texel on; the texel column to the left is rebuilt.
TEST(ImgBltRect, EqualFractionsConvertFromTheFirstWholeBlock) {
    Chain d(A8888, {32, 32}, kDestination), s(A8888, {32, 32}, kSource);
    Blit(&d, {1, 0}, s, {1, 0, 8, 8}, d.levels);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 1; x < 4; ++x)
            EXPECT_EQ(kSource[1], d.At(1, x, y)) << x << "," << y;
        uint32_t band = d.At(1, 0, y);  // half outside, half inside
        EXPECT_NE(kSource[1], band);
        EXPECT_NE(kDestination[1], band);
    }
    EXPECT_EQ(kDestination[1], d.At(1, 4, 0));
    EXPECT_EQ(kSource[2], d.At(2, 1, 0));
    EXPECT_NE(kSource[2], d.At(2, 0, 0));

    // The same between "DXT1" images, one block in: the band is one block.
    Chain db(D1, {64, 64}, kDestination), sb(D1, {64, 64}, kSource);
    Blit(&db, {4, 0}, sb, {4, 0, 32, 32}, db.levels);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            if (x < 4)
                ASSERT_NE(kSource[1], db.At(1, x, y)) << x << "," << y;
            else
                ASSERT_EQ(kSource[1], db.At(1, x, y)) << x << "," << y;
        }
    }
}

// A source wider than the room right of the point: only the room is
// written, and nothing past the row's end.
TEST(ImgBltRect, ClippedToTheDestination) {
    Chain d(A8888, {16, 16}, kDestination), s(A8888, {32, 32}, kSource);
    Blit(&d, {8, 12}, s, {0, 0, 32, 8}, 1);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(x >= 8 && y >= 12 ? kSource[0] : kDestination[0], d.At(0, x, y)) << x << "," << y;
    }
    // One level asked for: level 1 untouched.
    for (uint32_t k = 0; k < 64; ++k)
        ASSERT_EQ(kDestination[1], reinterpret_cast<const uint32_t*>(d.image[1])[k]);
}

// "ARGB 8888" into "DXT1": starts are compared in pixels, so a destination
// half a block in against a source on 0 lines up (the source moves on by
// two pixels). Between two block formats the same start fails the test in
// blocks, and level 1 is rebuilt.
TEST(ImgBltRect, PixelsAgainstBlocks) {
    Chain fromPixels(A8888, {64, 64}, kSource), fromBlocks(D1, {64, 64}, kSource);
    Chain a(D1, {64, 64}, kDestination), b(D1, {64, 64}, kDestination);
    uint32_t kind = 0;
    Blit(&a, {4, 0}, fromPixels, {0, 0, 32, 32}, a.levels, &kind);
    EXPECT_EQ(1u, kind);
    Blit(&b, {4, 0}, fromBlocks, {0, 0, 32, 32}, b.levels);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 4; x < 16; ++x) {
            ASSERT_EQ(kSource[1], a.At(1, x, y)) << x << "," << y;
            ASSERT_NE(kSource[1], b.At(1, x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(kSource[0], b.At(1, 8, 0));  // rebuilt from level 0's copy
    EXPECT_NE(kSource[1], a.At(1, 0, 0));  // the band left of the first whole block
}

// The line-up test on its own, with expectations worked out from the
// positions: a fraction of a block of side 2^l is that many pixels.
TEST(ImgBltRect, LineUpTest) {
    static const struct { const char* name; uint32_t sn, sd, ls, dn, dd, ld; bool up; } kCases[] = {
        {"blocks: half against quarter", 1, 4, 2, 1, 2, 2, false},
        {"blocks: on a boundary against half", 0, 1, 2, 1, 2, 2, false},
        {"blocks: equal halves", 1, 2, 2, 1, 2, 2, true},
        {"blocks: quarter against quarter", 1, 4, 2, 2, 8, 2, true},
        {"pixels into blocks: 0 against half a block", 0, 1, 0, 1, 2, 2, true},
        {"pixels into blocks: half a pixel against half a block", 1, 2, 0, 1, 2, 2, false},
        {"pixels into blocks: a quarter block is one pixel", 0, 1, 0, 1, 4, 2, true},
        {"pixels: half against 0", 1, 2, 0, 0, 1, 0, false},
        {"pixels: equal halves", 1, 2, 0, 1, 2, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.up, ImgBltRectLinesUp(c.sn, c.sd, c.ls, c.dn, c.dd, c.ld));
    }
}

TEST(ImgBltRect, OneLevelOnly) {
    Chain d(A8888, {64, 64}, kDestination), s(A8888, {64, 64}, kSource);
    Blit(&d, {16, 16}, s, {32, 32, 48, 48}, 1);
    EXPECT_EQ(kSource[0], d.At(0, 16, 16));
    for (uint32_t level = 1; level < d.levels; ++level) {
        ImgSize ls = LevelSize(d.size, level);
        auto* p = reinterpret_cast<const uint32_t*>(d.image[level]);
        for (uint32_t k = 0; k < ls.width * ls.height; ++k)
            ASSERT_EQ(kDestination[level], p[k]) << level << ":" << k;
    }
}

TEST(ImgBltRectDeathTest, NothingLeftAtLevelZero) {
    Chain d(A8888, {16, 16}, kDestination), s(A8888, {16, 16}, kSource);
    EXPECT_EXIT(Blit(&d, {16, 0}, s, {0, 0, 4, 4}, 1), testing::ExitedWithCode(1), "ImgBltRect");
    EXPECT_EXIT(Blit(&d, {0, 16}, s, {0, 0, 4, 4}, 1), testing::ExitedWithCode(1), "ImgBltRect");
    EXPECT_EXIT(Blit(&d, {0, 0}, s, {4, 4, 4, 8}, 1), testing::ExitedWithCode(1), "ImgBltRect");
}

// Random rectangles between random formats: at every level, nothing
// outside the rectangle (halved, rounded out to whole blocks) changes.
TEST(ImgBltRect, NothingOutsideTheRectangleChanges) {
    static const ImgFormat kPairs[][2] = {{A8888, A8888}, {D1, D1}, {D1, A8888}, {D5, D5}, {A8888, D1}, {D5, D1}};
    std::mt19937 rng(122);
    for (int round = 0; round < 60; ++round) {
        const ImgFormat* pair = kPairs[round % std::size(kPairs)];
        ImgFormat df = pair[0], sf = pair[1];
        ImgSize db = ImgFormatBlockSize(df), sb = ImgFormatBlockSize(sf);
        uint32_t step = std::max(db.width, sb.width);
        ImgSize dsize = {16u << rng() % 3, 16u << rng() % 3}, ssize = {16u << rng() % 3, 16u << rng() % 3};
        auto pick = [&](uint32_t limit) { return (rng() % (limit / step)) * step; };
        ImgPoint point = {pick(dsize.width), pick(dsize.height)};
        ImgRect rect;
        rect.x0 = pick(ssize.width);
        rect.y0 = pick(ssize.height);
        rect.x1 = rect.x0 + step * (1 + rng() % ((ssize.width - rect.x0) / step));
        rect.y1 = rect.y0 + step * (1 + rng() % ((ssize.height - rect.y0) / step));
        uint32_t levels = std::min(ImgCalcLevelCount(dsize), ImgCalcLevelCount(ssize));
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << df << " " << dsize.width << "x" << dsize.height
                                        << " at " << point.x << "," << point.y << " from " << sf << " " << ssize.width
                                        << "x" << ssize.height << " " << rect.x0 << "," << rect.y0 << "-" << rect.x1
                                        << "," << rect.y1);
        ImgBuffer d = ImgAlloc(df, dsize, 0), s = ImgAlloc(sf, ssize, 0);
        std::vector<std::vector<uint8_t>> before;
        for (uint32_t level = 0; level < levels; ++level) {
            uint32_t bytes = uint32_t(ImgCalcLevelBytes(df, dsize, level));
            for (uint32_t k = 0; k < bytes; ++k)
                d[level][k] = uint8_t(rng());
            before.emplace_back(d[level], d[level] + bytes);
            uint32_t sourceBytes = uint32_t(ImgCalcLevelBytes(sf, ssize, level));
            for (uint32_t k = 0; k < sourceBytes; ++k)
                s[level][k] = uint8_t(rng());
        }
        ImgBltImageRect(d, nullptr, df, point, dsize, nullptr, s, nullptr, sf, rect, ssize, nullptr, levels, 0,
                        nullptr);
        uint32_t x1 = point.x + std::min(rect.x1 - rect.x0, dsize.width - point.x);
        uint32_t y1 = point.y + std::min(rect.y1 - rect.y0, dsize.height - point.y);
        uint32_t pitches[13];
        ImgBltLevelPitches(df, dsize.width, levels, pitches);
        uint32_t blockBytes = ImgFormatBitsPerPixel(df) * db.width * db.height / 8;
        for (uint32_t level = 0; level < levels; ++level) {
            ImgSize ls = LevelSize(dsize, level);
            // The rectangle on this level in pixels, rounded out, in blocks.
            uint32_t bx0 = (point.x >> level) / db.width, by0 = (point.y >> level) / db.height;
            uint32_t bx1 = (((x1 + (1u << level) - 1) >> level) + db.width - 1) / db.width;
            uint32_t by1 = (((y1 + (1u << level) - 1) >> level) + db.height - 1) / db.height;
            uint32_t columns = (ls.width + db.width - 1) / db.width, rows = (ls.height + db.height - 1) / db.height;
            for (uint32_t by = 0; by < rows; ++by) {
                for (uint32_t bx = 0; bx < columns; ++bx) {
                    if (bx >= bx0 && bx < bx1 && by >= by0 && by < by1)
                        continue;
                    uint32_t at = by * pitches[level] + bx * blockBytes;
                    ASSERT_EQ(0, memcmp(before[level].data() + at, d[level] + at, blockBytes))
                        << "level " << level << " block " << bx << "," << by;
                }
            }
        }
        ImgFree(d);
        ImgFree(s);
    }
}
