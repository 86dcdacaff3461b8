#include "AtexFileWriter.h"
#include "ImgAtex.h"
#include "ImgDxt.h"
#include "ImgProbeSupport.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

Probed Probe(const std::vector<uint8_t>& file) {
    return ProbeWith(ImgAtexProbe, file);
}

// Probes and reads a file into a fresh image; level n's words.
struct Read {
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size = {0, 0};
    uint32_t levels = 0;

    explicit Read(const std::vector<uint8_t>& file) {
        Probed p = Probe(file);
        EXPECT_EQ(1, p.ok);
        if (!p.ok)
            return;
        format = p.format;
        size = p.size;
        levels = p.levels;
        image = ImgAlloc(format, size, 0);
        ImgAtexRead(file.data(), uint32_t(file.size()), format, size, levels, image, nullptr);
    }
    ~Read() { ImgFree(image); }

    const uint32_t* Words(uint32_t level) const { return reinterpret_cast<const uint32_t*>(image[level]); }
};

constexpr uint32_t kRaw = 0x01000000;  // raw word k of a test is kRaw + k

std::vector<uint32_t> Counting(uint32_t count, uint32_t from = kRaw) {
    std::vector<uint32_t> words(count);
    for (uint32_t k = 0; k < count; ++k)
        words[k] = from + k;
    return words;
}

}  // namespace

TEST(ImgAtex, OneTexelDxt1) {
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 1, 1);
    AtexAddChunk(&file, 0, {}, {0x001ff800, 0x0000001b});
    ASSERT_EQ(28u, file.size());
    Read r(file);
    EXPECT_EQ(IMG_FORMAT_DXT1, r.format);
    EXPECT_EQ(1u, r.size.width);
    EXPECT_EQ(1u, r.size.height);
    EXPECT_EQ(1u, r.levels);
    EXPECT_EQ(0x001ff800u, r.Words(0)[0]);
    EXPECT_EQ(0x0000001bu, r.Words(0)[1]);
}

// Run codes 01, 01 and 001101 cover 18, 18 and 4 blocks: forty blocks of a
// 32 x 20 "DXT1" level, the first and last runs transparent.
TEST(ImgAtex, RunLengthCodes) {
    AtexBits bits;
    bits.Put(0b01, 2), bits.Put(1, 1);
    bits.Put(0b01, 2), bits.Put(0, 1);
    bits.Put(0b001101, 6), bits.Put(1, 1);
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 32, 20);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_TRANSPARENT, bits, Counting(36));
    Read r(file);
    const uint32_t* w = r.Words(0);
    for (uint32_t b = 0; b < 40; ++b) {
        SCOPED_TRACE(b);
        if (b < 18 || b >= 36) {
            EXPECT_EQ(0xfffffffeu, w[2 * b]);  // color0 0xfffe below color1 0xffff
            EXPECT_EQ(0xffffffffu, w[2 * b + 1]);
        } else {
            // Planar: word 0 of the eighteen raw blocks, then their word 1.
            EXPECT_EQ(kRaw + (b - 18), w[2 * b]);
            EXPECT_EQ(kRaw + 18 + (b - 18), w[2 * b + 1]);
        }
    }
}

// Header 0 and every block valued 10: all-zero alpha parts, no first-part
// raw words; the raw words are the colour parts alone.
TEST(ImgAtex, Alpha8ZeroBlocks) {
    AtexBits bits;
    bits.Put(0, 8);
    bits.PutRun(4);
    bits.Put(0b10, 2);
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT5", 8, 8);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_ALPHA8, bits, Counting(8));
    Read r(file);
    const uint32_t* w = r.Words(0);
    for (uint32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(0u, w[4 * b]);
        EXPECT_EQ(0u, w[4 * b + 1]);
        EXPECT_EQ(kRaw + b, w[4 * b + 2]);
        EXPECT_EQ(kRaw + 4 + b, w[4 * b + 3]);
    }
}

// Value 11 writes the header's value into both endpoints; the raw words
// start in the word right after the last bit, here exactly one full word
// of bits (where the reader already holds the next word).
TEST(ImgAtex, RawWordsStartAfterTheLastBitWord) {
    AtexBits bits;
    bits.Put(0x5a, 8);
    bits.PutRun(1), bits.Put(0b11, 2);  // block 0: the header's value
    for (uint32_t b = 1; b < 8; ++b)
        bits.PutRun(1), bits.Put(0, 1);  // blocks 1 to 7 untouched, 2 bits each
    bits.PutRun(4), bits.Put(0, 1);      // and 8 to 11: 32 bits in all
    ASSERT_EQ(1u, bits.words.size());
    ASSERT_EQ(32u, bits.used);
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT5", 16, 12);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_ALPHA8, bits, Counting(22 + 24));
    Read r(file);
    const uint32_t* w = r.Words(0);
    EXPECT_EQ(0x5a5au, w[0]);
    EXPECT_EQ(0u, w[1]);
    for (uint32_t b = 1; b < 12; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(kRaw + 2 * (b - 1), w[4 * b]);
        EXPECT_EQ(kRaw + 2 * (b - 1) + 1, w[4 * b + 1]);
    }
    for (uint32_t b = 0; b < 12; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(kRaw + 22 + b, w[4 * b + 2]);
        EXPECT_EQ(kRaw + 34 + b, w[4 * b + 3]);
    }
}

TEST(ImgAtex, Alpha4Values) {
    AtexBits bits;
    bits.Put(0x9, 4);
    bits.PutRun(1), bits.Put(0b11, 2);  // block 0: nine everywhere
    bits.PutRun(1), bits.Put(0b10, 2);  // block 1: zero
    bits.PutRun(2), bits.Put(0, 1);     // blocks 2 and 3 raw
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT3", 8, 8);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_ALPHA4, bits, Counting(4 + 8));
    Read r(file);
    const uint32_t* w = r.Words(0);
    EXPECT_EQ(0x99999999u, w[0]);
    EXPECT_EQ(0x99999999u, w[1]);
    EXPECT_EQ(0u, w[4]);
    EXPECT_EQ(0u, w[5]);
    EXPECT_EQ(kRaw + 0, w[8]);
    EXPECT_EQ(kRaw + 1, w[9]);
    EXPECT_EQ(kRaw + 2, w[12]);
    EXPECT_EQ(kRaw + 3, w[13]);
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(kRaw + 4 + b, w[4 * b + 2]);
        EXPECT_EQ(kRaw + 8 + b, w[4 * b + 3]);
    }
}

// Transparent blocks are marked in both sets: the colour method's runs pass
// over them. Its block for opaque white is the equal-endpoint average.
TEST(ImgAtex, TransparentThenColour) {
    AtexBits bits;
    bits.PutRun(1), bits.Put(1, 1);  // block 0 transparent
    bits.PutRun(3), bits.Put(0, 1);
    bits.Put(0xffffff, 24);
    bits.PutRun(1), bits.Put(0, 1);  // block 1
    bits.PutRun(1), bits.Put(1, 1);  // block 2 white
    bits.PutRun(1), bits.Put(0, 1);  // block 3
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 8, 8);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_TRANSPARENT | IMG_ATEX_CHUNK_COLOR, bits, Counting(4));
    Read r(file);
    const uint32_t* w = r.Words(0);
    EXPECT_EQ((std::vector<uint32_t>{0xfffffffe, 0xffffffff, kRaw, kRaw + 2, 0xffffffff, 0xaaaaaaaa, kRaw + 1,
                                     kRaw + 3}),
              std::vector<uint32_t>(w, w + 8));
}

// A flag for a format it does not apply to reads no bits.
TEST(ImgAtex, FlagsForOtherFormatsAreIgnored) {
    static const struct { const char* format; uint32_t flags; uint32_t blockWords; } kCases[] = {
        {"DXT1", IMG_ATEX_CHUNK_ALPHA4 | IMG_ATEX_CHUNK_ALPHA8 | IMG_ATEX_CHUNK_MIRROR, 2},
        {"DXTN", IMG_ATEX_CHUNK_ALPHA8 | IMG_ATEX_CHUNK_TRANSPARENT, 4},
        {"DXTA", IMG_ATEX_CHUNK_COLOR | IMG_ATEX_CHUNK_TRANSPARENT | IMG_ATEX_CHUNK_ALPHA4, 2},
        {"DXT5", IMG_ATEX_CHUNK_TRANSPARENT | IMG_ATEX_CHUNK_ALPHA4, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> file = AtexHeader("ATEX", c.format, 4, 4);
        AtexAddChunk(&file, c.flags, {}, Counting(c.blockWords));
        Read r(file);
        EXPECT_EQ(Counting(c.blockWords), std::vector<uint32_t>(r.Words(0), r.Words(0) + c.blockWords));
    }
}

TEST(ImgAtex, MissingRawWordsReadZero) {
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT3", 4, 4);
    AtexAddChunk(&file, 0, {}, {0x11, 0x22});
    file.push_back(0x33);  // a partial word is not a word
    file[12] += 1;         // the chunk takes it
    Read r(file);
    EXPECT_EQ((std::vector<uint32_t>{0x11, 0x22, 0, 0}), std::vector<uint32_t>(r.Words(0), r.Words(0) + 4));
}

namespace {

bool OnBorder(uint32_t i) {
    return i % 32 < 2 || i % 32 >= 30;
}

// Texel (row, column) of a "DXT3" block: its alpha nibble and index.
uint32_t AlphaAt(const uint32_t* block, uint32_t row, uint32_t column) {
    uint32_t k = 4 * row + column;
    return (block[k / 8] >> (4 * (k % 8))) & 15;
}

uint32_t IndexAt(const uint32_t* block, uint32_t row, uint32_t column) {
    return (block[3] >> (2 * (4 * row + column))) & 3;
}

}  // namespace

// The border blocks of a 256 x 256 "DXT3" level come from the block three
// columns or rows in, mirrored; the file holds only the interior.
TEST(ImgAtex, MirroredBorders) {
    uint32_t interior = 0;
    for (uint32_t b = 0; b < 4096; ++b)
        interior += !(OnBorder(b % 64) || OnBorder(b / 64));
    ASSERT_EQ(4096u - 960u, interior);
    // Pseudo-random interior words, planar.
    std::vector<uint32_t> raw(4 * interior);
    uint32_t x = 12345;
    for (uint32_t& w : raw)
        w = x = x * 1103515245 + 12345;
    std::vector<uint8_t> file = AtexHeader("ATTX", "DXT3", 256, 256);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_MIRROR, {}, raw);
    Read r(file);
    const uint32_t* w = r.Words(0);
    uint32_t n = 0;
    for (uint32_t b = 0; b < 4096; ++b) {
        if (OnBorder(b % 64) || OnBorder(b / 64))
            continue;
        ASSERT_EQ(raw[2 * n], w[4 * b]) << b;
        ASSERT_EQ(raw[2 * n + 1], w[4 * b + 1]) << b;
        ASSERT_EQ(raw[2 * interior + n], w[4 * b + 2]) << b;
        ASSERT_EQ(raw[3 * interior + n], w[4 * b + 3]) << b;
        ++n;
    }
    for (uint32_t by = 0; by < 64; ++by) {
        for (uint32_t bx = 0; bx < 64; ++bx) {
            bool acrossColumns = OnBorder(bx), acrossRows = OnBorder(by);
            if (!acrossColumns && !acrossRows)
                continue;
            SCOPED_TRACE(testing::Message() << bx << "," << by);
            const uint32_t* d = w + 4 * (64 * by + bx);
            const uint32_t* s = w + 4 * (64 * (acrossRows ? by ^ 3 : by) + (acrossColumns ? bx ^ 3 : bx));
            ASSERT_EQ(s[2], d[2]);
            for (uint32_t row = 0; row < 4; ++row) {
                for (uint32_t column = 0; column < 4; ++column) {
                    uint32_t sr = acrossRows ? 3 - row : row, sc = acrossColumns ? 3 - column : column;
                    ASSERT_EQ(AlphaAt(s, sr, sc), AlphaAt(d, row, column)) << row << "," << column;
                    ASSERT_EQ(IndexAt(s, sr, sc), IndexAt(d, row, column)) << row << "," << column;
                }
            }
        }
    }

    // A 128 x 128 level takes the flag for nothing: every block is raw.
    file = AtexHeader("ATTX", "DXT3", 128, 128);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_MIRROR, {}, Counting(4 * 1024));
    Read small(file);
    EXPECT_EQ(kRaw, small.Words(0)[0]);
    EXPECT_EQ(kRaw + 1, small.Words(0)[1]);
    EXPECT_EQ(kRaw + 2048, small.Words(0)[2]);
    EXPECT_EQ(kRaw + 3072 + 1023, small.Words(0)[4 * 1023 + 3]);
}

// The alpha runs count only the interior: border blocks are passed over.
TEST(ImgAtex, MirrorWithAlpha4) {
    const uint32_t interior = 4096 - 960;
    AtexBits bits;
    bits.Put(0x7, 4);
    bits.PutRun(1), bits.Put(0b11, 2);  // the first interior block, (2, 2)
    uint32_t left = interior - 1;
    for (; left >= 18; left -= 18)
        bits.PutRun(18), bits.Put(0, 1);
    bits.PutRun(left), bits.Put(0, 1);
    std::vector<uint32_t> raw = Counting(2 * (interior - 1) + 2 * interior);
    std::vector<uint8_t> file = AtexHeader("ATTX", "DXT2", 256, 256);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_MIRROR | IMG_ATEX_CHUNK_ALPHA4, bits, raw);
    Read r(file);
    const uint32_t* w = r.Words(0);
    const uint32_t first = 64 * 2 + 2, second = 64 * 2 + 3;
    EXPECT_EQ(0x77777777u, w[4 * first]);
    EXPECT_EQ(0x77777777u, w[4 * first + 1]);
    EXPECT_EQ(kRaw, w[4 * second]);  // the first raw words go to the next interior block
    EXPECT_EQ(kRaw + 2 * (interior - 1), w[4 * first + 2]);
    EXPECT_EQ(kRaw + 2 * (interior - 1) + interior, w[4 * first + 3]);
    // Block (1, 2) mirrors (2, 2) across columns: the same constant alpha.
    EXPECT_EQ(0x77777777u, w[4 * (64 * 2 + 1)]);
}

// A run longer than what is left of the level ends at the level's last
// block: nothing is written past it.
TEST(ImgAtex, RunsStopAtTheLevelEnd) {
    AtexBits bits;
    bits.PutRun(18), bits.Put(1, 1);
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 8, 8);
    AtexAddChunk(&file, IMG_ATEX_CHUNK_TRANSPARENT, bits, {});
    std::vector<uint32_t> level(2 * 4 + 64, 0xcdcdcdcd);
    uint8_t* slots[2] = {reinterpret_cast<uint8_t*>(level.data()), nullptr};
    ImgAtexRead(file.data(), uint32_t(file.size()), IMG_FORMAT_DXT1, {8, 8}, 1, slots, nullptr);
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(0xfffffffeu, level[2 * b]);
        EXPECT_EQ(0xffffffffu, level[2 * b + 1]);
    }
    for (uint32_t k = 8; k < level.size(); ++k)
        ASSERT_EQ(0xcdcdcdcdu, level[k]) << k;
}

TEST(ImgAtex, ProbeCountsTheChain) {
    // 2 x 2: two levels; a third chunk after the 1 x 1 level is not read,
    // even when it is no chunk at all.
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 2, 2);
    AtexAddChunk(&file, 0, {}, {1, 2});
    AtexAddChunk(&file, 0, {}, {3, 4});
    AtexAddChunk(&file, 0, {}, {5, 6});
    file.push_back(0xee);
    Probed p = Probe(file);
    EXPECT_EQ(1, p.ok);
    EXPECT_EQ(2u, p.levels);
    // Fewer chunks than the chain: the count of chunks.
    file = AtexHeader("ATTX", "DXTL", 64, 16);
    AtexAddChunk(&file, 0, {}, Counting(4 * 64));
    AtexAddChunk(&file, 0, {}, Counting(4 * 16));
    p = Probe(file);
    EXPECT_EQ(1, p.ok);
    EXPECT_EQ(IMG_FORMAT_DXTL, p.format);
    EXPECT_EQ(64u, p.size.width);
    EXPECT_EQ(16u, p.size.height);
    EXPECT_EQ(2u, p.levels);
}

TEST(ImgAtex, ProbeRefusals) {
    auto withChunk = [](const char* magic, const char* format, uint16_t w, uint16_t h, uint32_t size,
                        uint32_t flags, uint32_t bytes) {
        std::vector<uint8_t> file = AtexHeader(magic, format, w, h);
        AtexPutU32(&file, size);
        AtexPutU32(&file, flags);
        file.resize(file.size() + bytes, 0);
        return file;
    };
    static const struct { const char* name; const char* magic; const char* format; uint16_t w, h;
                          uint32_t size, flags, bytes; int ok; } kCases[] = {
        {"sound", "ATEX", "DXT1", 4, 4, 16, 0, 8, 1},
        {"nine bytes", "ATEX", "DXT5", 4, 4, 9, 31, 1, 1},
        {"chunk of 8", "ATEX", "DXT1", 4, 4, 8, 0, 8, 0},
        {"past the end", "ATEX", "DXT1", 4, 4, 24, 0, 8, 0},
        {"flags 32", "ATEX", "DXT1", 4, 4, 16, 32, 8, 0},
        {"magic", "ATEZ", "DXT1", 4, 4, 16, 0, 8, 0},
        {"format", "ATEX", "DXT6", 4, 4, 16, 0, 8, 0},
        {"uncompressed format", "ATEX", "8888", 4, 4, 16, 0, 8, 0},
        {"zero width", "ATEX", "DXT1", 0, 4, 16, 0, 8, 0},
        {"zero height", "ATTX", "DXT1", 4, 0, 16, 0, 8, 0},
        {"wider than 16384", "ATEX", "DXT1", 16385, 4, 16, 0, 8, 0},
        {"16384 DXT1 chain (171 MiB)", "ATEX", "DXT1", 16384, 16384, 16, 0, 8, 1},
        {"16384 DXT5 chain (341 MiB)", "ATEX", "DXT5", 16384, 16384, 16, 0, 8, 0},
        {"16384 x 8192 DXT5 (171 MiB)", "ATEX", "DXT5", 16384, 8192, 16, 0, 8, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = withChunk(c.magic, c.format, c.w, c.h, c.size, c.flags, c.bytes);
        Probed p = Probe(file);
        EXPECT_EQ(c.ok, p.ok);
        if (!c.ok) {
            EXPECT_EQ(IMG_FORMAT_COUNT, p.format);  // the outputs are left alone
        }
    }
    // Short of a header and a chunk header.
    std::vector<uint8_t> file = withChunk("ATEX", "DXT1", 4, 4, 16, 0, 8);
    Probed p = {};
    EXPECT_EQ(0, ImgAtexProbe(file.data(), 19, &p.format, &p.size, &p.levels));
    EXPECT_EQ(0, ImgAtexProbe(nullptr, 0, &p.format, &p.size, &p.levels));
}

// The reader relies on the probe: bytes it would have refused, or a
// palette, are our own bug.
TEST(ImgAtexDeathTest, ReaderTakesOnlyProbedBytes) {
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 4, 4);
    AtexAddChunk(&file, 0, {}, {1, 2});
    uint32_t words[2];
    uint8_t* slots[2] = {reinterpret_cast<uint8_t*>(words), nullptr};
    uint32_t palette[256];
    EXPECT_EXIT(ImgAtexRead(file.data(), uint32_t(file.size()), IMG_FORMAT_DXT1, {4, 4}, 1, slots, palette),
                testing::ExitedWithCode(1), "ImgAtex");
    file[12] = 8;  // a chunk of its header alone
    EXPECT_EXIT(ImgAtexRead(file.data(), uint32_t(file.size()), IMG_FORMAT_DXT1, {4, 4}, 1, slots, nullptr),
                testing::ExitedWithCode(1), "ImgAtex");
    file[12] = 32;  // past the end
    EXPECT_EXIT(ImgAtexRead(file.data(), uint32_t(file.size()), IMG_FORMAT_DXT1, {4, 4}, 1, slots, nullptr),
                testing::ExitedWithCode(1), "ImgAtex");
}
