#include "Array.h"
#include "AtexFileWriter.h"
#include "ImgAtex.h"
#include "ImgAtexReadBack.h"
#include "ImgDxt.h"
#include "ImgMem.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

uint32_t LoadU32ForTest(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An image built block by block: `words` holds level 0's block words.
struct Blocks {
    ImgFormat format;
    ImgSize size;
    ImgBuffer image;

    Blocks(ImgFormat f, ImgSize s, uint32_t levels = 1) : format(f), size(s), image(ImgAlloc(f, s, levels)) {}
    ~Blocks() { ImgFree(image); }
    uint32_t* Words(uint32_t level = 0) { return reinterpret_cast<uint32_t*>(image[level]); }
};

// The file, as the writer leaves it in a growable array.
std::vector<uint8_t> Write(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t levels,
                           const char* magic = "ATEX") {
    Array<uint8_t> out;
    EXPECT_EQ(1, ImgAtexWrite(image, format, size, levels, magic, &out));
    std::vector<uint8_t> file(out.Data(), out.Data() + out.Count());
    out.Free();
    return file;
}

// A colour part that no method takes: indices 0, 1, 2, 3 in every row,
// endpoints of its own for each block.
void PlainColour(uint32_t* part, uint32_t n) {
    part[0] = 0x8000 + n * 0x10001u + 0x4000;  // color0 above color1
    part[1] = 0xe4e4e4e4u;
}

// The raw words of the colour parts of `blocks`: word 0 of each, then word 1.
void AddColourWords(std::vector<uint32_t>* raw, const uint32_t* words, uint32_t blockWords, uint32_t colourAt,
                    const std::vector<uint32_t>& blocks) {
    for (uint32_t half = 0; half < 2; ++half) {
        for (uint32_t b : blocks)
            raw->push_back(words[b * blockWords + colourAt + half]);
    }
}

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

}  // namespace

// Every alpha part of a "DXT5" level is 0 (both endpoints 0, one index
// repeated, never 7, which reads 255): header 0, every block valued 10 in
// runs of 18, 18 and 4, and no first part among the raw words.
TEST(ImgAtexWrite, ZeroAlphaUnderAlpha8) {
    Blocks b(IMG_FORMAT_DXT5, {32, 20});  // 8 x 5 = 40 blocks
    uint32_t* w = b.Words();
    for (uint32_t k = 0; k < 40; ++k) {
        uint64_t index = k % 7;
        uint64_t indices = 0;
        for (uint32_t t = 0; t < 16; ++t)
            indices |= index << (3 * t);
        w[4 * k] = uint32_t(indices << 16);
        w[4 * k + 1] = uint32_t(indices >> 16);
        PlainColour(w + 4 * k + 2, k);
    }
    AtexBits bits;
    bits.Put(0, 8);
    for (uint32_t run : {18u, 18u, 4u})
        bits.PutRun(run), bits.Put(0b10, 2);
    // The three length codes as the file has them: 01, 01, 001101.
    EXPECT_EQ(0x00u, bits.words[0] >> 24);
    EXPECT_EQ(0b0110011000110110u, (bits.words[0] >> 8) & 0xffff);
    std::vector<uint32_t> raw;
    AddColourWords(&raw, w, 4, 2, Range(0, 40));
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT5", 32, 20);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_ALPHA8, bits, raw);
    EXPECT_EQ(expected, Write(b.image, b.format, b.size, 1));
}

// Forty transparent "DXT1" blocks: runs of 18, 18 and 4 in 13 bits, no raw
// words; the colour method finds nothing left.
TEST(ImgAtexWrite, TransparentRuns) {
    Blocks b(IMG_FORMAT_DXT1, {32, 20});
    uint32_t* w = b.Words();
    for (uint32_t k = 0; k < 40; ++k) {
        w[2 * k] = 0x1234u | (0x1234u + k) << 16;  // color1 not below color0
        w[2 * k + 1] = 0xffffffffu;
    }
    AtexBits bits;
    for (uint32_t run : {18u, 18u, 4u})
        bits.PutRun(run), bits.Put(1, 1);
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT1", 32, 20);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_TRANSPARENT, bits, {});
    EXPECT_EQ(expected, Write(b.image, b.format, b.size, 1));
}

// One transparent block at position 50 of 101: runs of 18, 18, 14, 1, 18,
// 18 and 14 cost 28 bits against the 64 the block saves. Without it the
// flag is never set.
TEST(ImgAtexWrite, OneTransparentBlockPays) {
    Blocks b(IMG_FORMAT_DXT1, {404, 4});
    uint32_t* w = b.Words();
    for (uint32_t k = 0; k < 101; ++k)
        PlainColour(w + 2 * k, k);
    w[100] = 0xfffffffeu;
    w[101] = 0xffffffffu;
    AtexBits bits;
    uint32_t runs[7] = {18, 18, 14, 1, 18, 18, 14};
    uint32_t cost = 0;
    for (uint32_t r : runs) {
        bits.PutRun(r), bits.Put(r == 1, 1);
        cost += (r == 1 ? 1 : r == 18 ? 2 : 6) + 1;
    }
    EXPECT_EQ(28u, cost);
    std::vector<uint32_t> raw, others = Range(0, 101);
    others.erase(others.begin() + 50);
    AddColourWords(&raw, w, 2, 0, others);
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT1", 404, 4);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_TRANSPARENT, bits, raw);
    EXPECT_EQ(expected, Write(b.image, b.format, b.size, 1));

    PlainColour(w + 100, 50);
    raw.clear();
    AddColourWords(&raw, w, 2, 0, Range(0, 101));
    expected = AtexHeader("ATEX", "DXT1", 404, 4);
    AtexAddChunk(&expected, 0, {}, raw);
    EXPECT_EQ(expected, Write(b.image, b.format, b.size, 1));
}

// A method is used only when its bits cost less than 64 per block it
// marks: one transparent block ahead of 326 others costs 63 bits (used),
// ahead of 361 others 64 bits (not used).
TEST(ImgAtexWrite, CostBelowSavingOnly) {
    static const struct { uint32_t others; bool used; } kCases[] = {{326, true}, {361, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.others);
        uint32_t blocks = c.others + 1;
        Blocks b(IMG_FORMAT_DXT1, {4 * blocks, 4});
        uint32_t* w = b.Words();
        for (uint32_t k = 0; k < blocks; ++k)
            PlainColour(w + 2 * k, k);
        w[0] = 0xfffffffeu;
        w[1] = 0xffffffffu;
        std::vector<uint8_t> file = Write(b.image, b.format, b.size, 1);
        EXPECT_EQ(c.used ? IMG_ATEX_CHUNK_TRANSPARENT : 0u, LoadU32ForTest(file.data() + 16));
    }
}

// The alpha-4 value is the constant alpha that first reached the highest
// count: 9 among 5, 9, 9, 5, 9, 5 (each three times).
TEST(ImgAtexWrite, Alpha4ValueAndClasses) {
    Blocks b(IMG_FORMAT_DXT3, {32, 4});
    uint32_t* w = b.Words();
    const uint32_t alphas[6] = {5, 9, 9, 5, 9, 5};
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t a = k < 6 ? alphas[k] * 0x11111111u : 0;
        w[4 * k] = w[4 * k + 1] = a;
        PlainColour(w + 4 * k + 2, k);
    }
    w[4 * 7] = 0x01234567u;  // not one alpha
    w[4 * 7 + 1] = 0x89abcdefu;
    AtexBits bits;
    bits.Put(9, 4);
    // Classes 0, 2, 2, 0, 2, 0, 1, 0: 11 codes the header's value, 10 zero.
    bits.PutRun(1), bits.Put(0, 1);
    bits.PutRun(2), bits.Put(0b11, 2);
    bits.PutRun(1), bits.Put(0, 1);
    bits.PutRun(1), bits.Put(0b11, 2);
    bits.PutRun(1), bits.Put(0, 1);
    bits.PutRun(1), bits.Put(0b10, 2);
    bits.PutRun(1), bits.Put(0, 1);
    std::vector<uint32_t> raw;
    for (uint32_t k : {0u, 3u, 5u, 7u})
        raw.push_back(w[4 * k]), raw.push_back(w[4 * k + 1]);
    AddColourWords(&raw, w, 4, 2, Range(0, 8));
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT3", 32, 4);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_ALPHA4, bits, raw);
    EXPECT_EQ(expected, Write(b.image, b.format, b.size, 1));
}

// The colour method's header is the colour that a solid block shows
// steadily, while it marks the blocks of the chosen colour itself: white
// and black at index 2 show 0xaaaaaa, whose solid "DXT1" block (endpoints
// 0xa554 and 0xad55, three-colour mode, index 2) shows 0xa9aaa9, which
// shows itself. Blocks already showing 0xa9aaa9 are fewer and stay raw.
TEST(ImgAtexWrite, ColourHeaderIsTheStableColour) {
    Blocks b(IMG_FORMAT_DXT1, {32, 4});
    uint32_t* w = b.Words();
    const char kinds[8] = {'x', 'x', 's', 'x', 'p', 'x', 's', 'p'};
    for (uint32_t k = 0; k < 8; ++k) {
        if (kinds[k] == 'x') {
            w[2 * k] = 0x0000ffffu, w[2 * k + 1] = 0xaaaaaaaau;
        } else if (kinds[k] == 's') {
            w[2 * k] = 0xad55a554u, w[2 * k + 1] = 0xaaaaaaaau;
        } else {
            PlainColour(w + 2 * k, k);
        }
    }
    AtexBits bits;
    bits.Put(0xa9aaa9, 24);
    bits.PutRun(2), bits.Put(1, 1);
    bits.PutRun(1), bits.Put(0, 1);
    bits.PutRun(1), bits.Put(1, 1);
    bits.PutRun(1), bits.Put(0, 1);
    bits.PutRun(1), bits.Put(1, 1);
    bits.PutRun(2), bits.Put(0, 1);
    std::vector<uint32_t> raw;
    AddColourWords(&raw, w, 2, 0, {2, 4, 6, 7});
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT1", 32, 4);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_COLOR, bits, raw);
    std::vector<uint8_t> file = Write(b.image, b.format, b.size, 1);
    EXPECT_EQ(expected, file);

    // Read back, the marked blocks are the header's solid block.
    AtexReadBack r(file);
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        if (kinds[k] == 'p') {
            EXPECT_EQ(w[2 * k], r.Words(0)[2 * k]);
        } else {
            EXPECT_EQ(0xad55a554u, r.Words(0)[2 * k]);
            EXPECT_EQ(0xaaaaaaaau, r.Words(0)[2 * k + 1]);
        }
    }
}

// Equally frequent solid colours: the smaller 24-bit value wins (blue
// 0x0000ff before red 0xff0000); blue's "DXT1" solid block shows blue.
TEST(ImgAtexWrite, ColourTieTakesTheSmallerValue) {
    Blocks b(IMG_FORMAT_DXT1, {24, 4});
    uint32_t* w = b.Words();
    const uint32_t kParts[6] = {0xf800, 0x001f, 0xf800, 0x001f, 0xf800, 0x001f};  // color1 0, index 0
    for (uint32_t k = 0; k < 6; ++k)
        w[2 * k] = kParts[k], w[2 * k + 1] = 0;
    std::vector<uint8_t> file = Write(b.image, b.format, b.size, 1);
    AtexBits bits;
    bits.Put(0x0000ff, 24);
    for (uint32_t k = 0; k < 6; ++k)
        bits.PutRun(1), bits.Put(k & 1, 1);
    std::vector<uint32_t> raw;
    AddColourWords(&raw, w, 2, 0, {0, 2, 4});
    std::vector<uint8_t> expected = AtexHeader("ATEX", "DXT1", 24, 4);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_COLOR, bits, raw);
    EXPECT_EQ(expected, file);
}

namespace {

bool OnBorder(uint32_t i) {
    return i % 32 < 2 || i % 32 >= 30;
}

}  // namespace

// "ATTX" 256 x 256 "DXT3": level 0 is mirrored and stores nothing of its
// 960 border blocks; level 1 is not. As "ATEX" nothing is mirrored.
TEST(ImgAtexWrite, MirrorOnlyForAttxLevel0) {
    Blocks b(IMG_FORMAT_DXT3, {256, 256}, 2);
    std::mt19937 rng(40);
    for (uint32_t level = 0; level < 2; ++level) {
        uint32_t blocks = level ? 1024 : 4096;
        uint32_t* w = b.Words(level);
        for (uint32_t k = 0; k < blocks; ++k) {
            w[4 * k] = rng() | 0x10000000u, w[4 * k + 1] = rng() & ~0xfu;  // never one alpha
            PlainColour(w + 4 * k + 2, k);
        }
    }
    std::vector<uint8_t> attx = Write(b.image, b.format, b.size, 2, "ATTX");
    std::vector<uint32_t> interior;
    for (uint32_t k = 0; k < 4096; ++k) {
        if (!OnBorder(k % 64) && !OnBorder(k / 64))
            interior.push_back(k);
    }
    ASSERT_EQ(4096u - 960u, interior.size());
    std::vector<uint32_t> raw0;
    for (uint32_t k : interior)
        raw0.push_back(b.Words(0)[4 * k]), raw0.push_back(b.Words(0)[4 * k + 1]);
    AddColourWords(&raw0, b.Words(0), 4, 2, interior);
    std::vector<uint32_t> raw1;
    for (uint32_t k = 0; k < 1024; ++k)
        raw1.push_back(b.Words(1)[4 * k]), raw1.push_back(b.Words(1)[4 * k + 1]);
    AddColourWords(&raw1, b.Words(1), 4, 2, Range(0, 1024));
    std::vector<uint8_t> expected = AtexHeader("ATTX", "DXT3", 256, 256);
    AtexAddChunk(&expected, IMG_ATEX_CHUNK_MIRROR, {}, raw0);
    AtexAddChunk(&expected, 0, {}, raw1);
    EXPECT_EQ(expected, attx);

    std::vector<uint8_t> atex = Write(b.image, b.format, b.size, 2, "ATEX");
    EXPECT_EQ(0u, LoadU32ForTest(atex.data() + 16));
    EXPECT_EQ(8u + 16 * 4096, LoadU32ForTest(atex.data() + 12));
}

TEST(ImgAtexWrite, Refusals) {
    Blocks b(IMG_FORMAT_DXT1, {4, 4});
    ImgBuffer argb = ImgAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 1);
    static const struct { const char* name; bool block; ImgSize size; uint32_t levels; } kCases[] = {
        {"no blocks", false, {4, 4}, 1},
        {"width 65536", true, {65536, 4}, 1},
        {"height 65536", true, {4, 65536}, 1},
        {"no levels", true, {4, 4}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Array<uint8_t> out;
        out.Add(0x5a);
        EXPECT_EQ(0, ImgAtexWrite(c.block ? b.image : argb, c.block ? IMG_FORMAT_DXT1 : IMG_FORMAT_ARGB_8888,
                                  c.size, c.levels, "ATEX", &out));
        ASSERT_EQ(1u, out.Count());  // left as it was
        EXPECT_EQ(0x5a, out[0]);
        out.Free();
    }
    ImgFree(argb);
}

namespace {

// The solid colour part that shows its own colour again.
void StableSolid(uint32_t* part, uint32_t color, bool threeColour) {
    for (int i = 0; i < 64; ++i) {
        ImgDxtSolidBlock(part, color, threeColour);
        uint32_t colors[4];
        ImgDxtColorPalette(part[0], colors);
        uint32_t shown = colors[part[1] & 3];
        if (shown == color)
            return;
        color = shown;
    }
    ADD_FAILURE() << "no stable colour";
}

}  // namespace

// Random levels of every block format, with blocks that each method takes
// among random ones, in the very form the reader gives them back: every
// file reads back as the image it was written from.
TEST(ImgAtexWrite, ReadsBackWhatWasWritten) {
    std::mt19937 rng(4040);
    for (ImgFormat format = IMG_FORMAT_DXT1; format <= IMG_FORMAT_DXTN; ++format) {
        for (ImgSize size : {ImgSize{64, 32}, ImgSize{12, 20}, ImgSize{8, 1}}) {
            SCOPED_TRACE(testing::Message() << format << " " << size.width << "x" << size.height);
            ImgBuffer image = ImgAlloc(format, size, 0);
            uint32_t levels = ImgCalcLevelCount(size);
            bool first = format != IMG_FORMAT_DXT1;
            bool colour = format != IMG_FORMAT_DXTA;
            uint32_t blockWords = first && colour ? 4 : 2;
            uint32_t solid[3][2];
            for (auto& part : solid)
                StableSolid(part, rng() | 0xff000000u, format == IMG_FORMAT_DXT1);
            for (uint32_t level = 0; level < levels; ++level) {
                uint32_t blocks = (std::max(size.width >> level, 1u) + 3) / 4 *
                                  ((std::max(size.height >> level, 1u) + 3) / 4);
                auto* w = reinterpret_cast<uint32_t*>(image[level]);
                for (uint32_t k = 0; k < blocks; ++k) {
                    uint32_t* block = w + k * blockWords;
                    for (uint32_t i = 0; i < blockWords; ++i)
                        block[i] = rng();
                    uint32_t pick = rng() % 8;
                    if (first && pick < 3) {
                        uint32_t v = pick == 0 ? 0 : 1 + pick;
                        if (format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT3)
                            block[0] = block[1] = v * 0x11111111u;
                        else
                            block[0] = v * 257, block[1] = 0;
                    }
                    uint32_t* part = block + (first ? 2 : 0);
                    if (colour && (pick == 3 || pick == 4)) {
                        part[0] = solid[pick - 3][0], part[1] = solid[pick - 3][1];
                    } else if (format == IMG_FORMAT_DXT1 && pick == 5) {
                        part[0] = 0xfffffffeu, part[1] = 0xffffffffu;
                    }
                }
            }
            std::vector<uint8_t> file = Write(image, format, size, levels);
            AtexReadBack r(file);
            EXPECT_EQ(levels, r.levels);
            for (uint32_t level = 0; level < levels && level < r.levels; ++level) {
                uint64_t bytes = ImgCalcLevelBytes(format, size, level);
                EXPECT_EQ(0, memcmp(image[level], r.image[level], size_t(bytes))) << "level " << level;
            }
            ImgFree(image);
        }
    }
}
