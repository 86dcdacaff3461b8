#include "Cmp.h"
#include "CmpLocal.h"
#include "CmpTestBits.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> TextBytes(uint32_t seed, uint32_t length) {
    static const char* const kWords[] = {"the ", "archive ", "holds ", "every ", "file ", "of ",
                                         "game, ", "and ", "a ", "stream ", "compressed. ",
                                         "Veltrane ", "client ", "map\r\n", "texture ", "model "};
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        seed = seed * 1664525u + 1013904223u;
        const char* w = kWords[(seed >> 24) % 16];
        bytes.insert(bytes.end(), w, w + strlen(w));
    }
    bytes.resize(length);
    return bytes;
}

// Records of small integers and floats, as in model and map files.
std::vector<uint8_t> BinaryBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        switch (i % 16) {
        case 0: case 1: bytes[i] = uint8_t(i / 16); break;
        case 2: case 3: bytes[i] = 0; break;
        case 4: bytes[i] = uint8_t((seed >> 28) & 3); break;
        default: bytes[i] = uint8_t(i % 16 < 10 ? 0x3f : seed >> 29); break;
        }
    }
    return bytes;
}

// Short periods (1 to 19 bytes) repeated for runs of varying length, so
// that back-references overlap their own output at every small distance.
std::vector<uint8_t> PeriodBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t period = 1 + (seed >> 24) % 19;
        uint32_t run = 3 + (seed >> 8) % 90;
        for (uint32_t i = 0; i < period; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes.push_back(uint8_t(seed >> 24));
        }
        for (uint32_t i = 0; i < run; ++i)
            bytes.push_back(bytes[bytes.size() - period]);
    }
    bytes.resize(length);
    return bytes;
}

// An edited copy of base, as a new version of a file is of the old one:
// bytes changed, runs inserted and removed, and a block moved from the end
// to the front.
std::vector<uint8_t> Edited(const std::vector<uint8_t>& base, uint32_t seed) {
    std::vector<uint8_t> out(base.end() - base.size() / 8, base.end());
    for (size_t i = 0; i < base.size() - base.size() / 8; ++i) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t roll = seed >> 20;
        if (roll < 40)
            out.push_back(uint8_t(seed));  // changed
        else if (roll < 45)
            out.insert(out.end(), 20, uint8_t(seed >> 8));  // inserted
        else if (roll < 50)
            i += 30;  // removed
        else
            out.push_back(base[i]);
    }
    return out;
}

uint32_t CoderOf(const std::vector<uint8_t>& stream) {
    return stream[3] >> 4;
}

struct Compressed {
    std::vector<uint8_t> bytes;
    uint32_t size;
};

Compressed Compress(const std::vector<uint8_t>& source, const std::vector<uint8_t>* preset = nullptr) {
    Compressed c{std::vector<uint8_t>(source.size() + 1, 0xEE), 0};
    CmpCompress(c.bytes.data(), &c.size, source.data(), uint32_t(source.size()),
                preset ? preset->data() : nullptr, preset ? uint32_t(preset->size()) : 0, 0);
    EXPECT_LE(c.size, source.size());
    EXPECT_EQ(0xEE, c.bytes[source.size()]);  // nothing written past the promised room
    return c;
}

}  // namespace

TEST(Cmp, RoundTripsOfEveryKindOfData) {
    static const struct { const char* name; std::vector<uint8_t> (*make)(uint32_t, uint32_t); } kKinds[] = {
        {"random", RandomBytes}, {"text", TextBytes}, {"binary", BinaryBytes}, {"periods", PeriodBytes},
        {"zeros", [](uint32_t, uint32_t n) { return std::vector<uint8_t>(n, 0); }},
    };
    for (const auto& kind : kKinds) {
        for (uint32_t size : {0u, 1u, 7u, 8u, 100u, 4099u, 70000u, 300000u}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            std::vector<uint8_t> source = kind.make(size, size);
            Compressed c = Compress(source);
            if (c.size != size) {
                EXPECT_EQ(0u, c.size % 4);
            }
            std::vector<uint8_t> back(size + 1, 0xEE);
            ASSERT_TRUE(CmpDecompress(back.data(), size, c.bytes.data(), c.size, nullptr, 0));
            EXPECT_EQ(0xEE, back[size]);
            back.resize(size);
            EXPECT_TRUE(back == source);
        }
    }
}

TEST(Cmp, RoundTripsAgainstPresetData) {
    static const struct { const char* name; std::vector<uint8_t> (*make)(uint32_t, uint32_t); } kKinds[] = {
        {"random", RandomBytes}, {"text", TextBytes}, {"binary", BinaryBytes}, {"periods", PeriodBytes},
    };
    for (const auto& kind : kKinds) {
        for (uint32_t size : {5000u, 200000u}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            std::vector<uint8_t> preset = kind.make(size, size);
            std::vector<uint8_t> source = Edited(preset, size);
            Compressed plain = Compress(source);
            Compressed c = Compress(source, &preset);
            ASSERT_NE(c.size, source.size());
            EXPECT_EQ(0u, c.size % 4);
            EXPECT_EQ(1u, CoderOf(c.bytes));
            // Copies from the old version must beat coding the new one alone.
            EXPECT_LT(c.size, plain.size);
            std::vector<uint8_t> back(source.size());
            ASSERT_TRUE(CmpDecompress(back.data(), uint32_t(back.size()), c.bytes.data(), c.size,
                                      preset.data(), uint32_t(preset.size())));
            EXPECT_TRUE(back == source);
        }
    }
    // Random data barely shrinks alone, and to a fraction with its old version.
    std::vector<uint8_t> preset = RandomBytes(3, 100000);
    std::vector<uint8_t> source = Edited(preset, 4);
    EXPECT_GT(Compress(source).size, source.size() * 9 / 10);
    EXPECT_LT(Compress(source, &preset).size, source.size() / 4);
}

TEST(Cmp, PresetDataOfASimilarSizeSelectsCoder1) {
    std::vector<uint8_t> source = TextBytes(8, 10000);
    static const struct { uint32_t presetSize, coder; } kCases[] = {
        {5000, 1}, {4999, 0}, {20000, 1}, {20001, 0}, {10000, 1}, {3333, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.presetSize);
        std::vector<uint8_t> preset = TextBytes(9, c.presetSize);
        Compressed out = Compress(source, &preset);
        ASSERT_NE(out.size, source.size());
        EXPECT_EQ(c.coder, CoderOf(out.bytes));
        std::vector<uint8_t> back(source.size());
        ASSERT_TRUE(CmpDecompress(back.data(), uint32_t(back.size()), out.bytes.data(), out.size,
                                  preset.data(), c.presetSize));
        EXPECT_TRUE(back == source);
    }
}

// 100 bytes 'a': one block of a literal and a back-reference of 99 bytes
// from D = 0 (length code 22: 96 plus 4 extra bits 0). Table A holds 'a' and
// symbol 278 with one bit each ('a' 1, 278 0); table B's only symbol, class
// 0, has a code of no bits.
TEST(Cmp, EqualBytesGiveOneLiteralAndOneBackReference) {
    TestBits expected;
    expected.Put(0, 4).Put(2, 4).Table(279, {{'a', 1}, {278, 1}}).Table(1, {}).Put(0, 4);
    expected.Code("1").Code("0").Put(0, 4);
    Compressed c = Compress(std::vector<uint8_t>(100, 'a'));
    ASSERT_EQ(expected.Bytes().size(), c.size);
    c.bytes.resize(c.size);
    EXPECT_TRUE(expected.Bytes() == c.bytes);
}

TEST(Cmp, IncompressibleAndTinyDataIsStored) {
    for (uint32_t size : {0u, 3u, 8u, 1000u, 100000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> source = RandomBytes(size + 1, size);
        Compressed c = Compress(source);
        EXPECT_EQ(size, c.size);
        c.bytes.resize(size);
        EXPECT_TRUE(c.bytes == source);
    }
}

namespace {

struct Block {
    uint32_t symbols;  // decoded from this block
    uint32_t n;        // its field N
};

// Walks a compressed stream with the decoder's own reader and tables and
// notes each block's symbol count and which symbols are references.
std::vector<Block> WalkBlocks(const Compressed& c, uint32_t size, std::vector<bool>* references) {
    using namespace Cmp;
    std::vector<Block> blocks;
    CmpBitReader r;
    CmpBitReaderInit(&r, c.bytes.data(), c.size);
    uint32_t coder = CmpBitReaderRead(&r, 4);
    uint32_t minLength = CmpBitReaderRead(&r, 4) + 1;
    uint32_t minCopy = coder ? CmpBitReaderRead(&r, 4) + 1 : 0;
    for (uint32_t produced = 0; produced < size;) {
        CDecodeTable a, b, t;
        EXPECT_TRUE(CmpCodeTableRead(&r, &a));
        EXPECT_TRUE(CmpCodeTableRead(&r, &b));
        if (coder) {
            EXPECT_TRUE(CmpCodeTableRead(&r, &t));
        }
        Block block = {0, CmpBitReaderRead(&r, 4)};
        for (; block.symbols < (block.n + 1) * kBlockSymbols && produced < size; ++block.symbols) {
            uint32_t s = 0, v = 0;
            EXPECT_TRUE(CmpSymbolDecode(&r, &a, &s));
            references->push_back(s >= kFirstLength);
            if (s < kFirstLength) {
                ++produced;
            } else if (s < kFirstCopy) {
                uint32_t k = s - kFirstLength;
                produced += kLengthBase[k] + CmpBitReaderRead(&r, kLengthExtra[k]) + minLength;
                EXPECT_TRUE(CmpSymbolDecode(&r, &b, &v));
                CmpBitReaderRead(&r, ClassExtra(v));
            } else {
                uint32_t k = s - kFirstCopy;
                produced += kLengthBase[k] + CmpBitReaderRead(&r, kLengthExtra[k]) + minCopy;
                EXPECT_TRUE(CmpSymbolDecode(&r, &t, &v));
                CmpBitReaderRead(&r, ClassExtra(v / 2));
            }
        }
        blocks.push_back(block);
        CmpCodeTableFree(&a);
        CmpCodeTableFree(&b);
        if (coder)
            CmpCodeTableFree(&t);
    }
    EXPECT_FALSE(r.overrun);
    return blocks;
}

}  // namespace

// Blocks close only on multiples of 4096 symbols: at 65,536, or when the
// references counted so far, doubled, exceed those counted at the previous
// multiple by 5120 or more. Data alternating between runs of random bytes
// and of text varies the density of references.
TEST(Cmp, BlocksCloseWhereTheReferenceDensityChanges) {
    std::vector<uint8_t> source;
    for (uint32_t part = 0; part < 12; ++part) {
        std::vector<uint8_t> more = part % 3 ? TextBytes(part, 50000 + 20000 * part) : RandomBytes(part, 90000);
        source.insert(source.end(), more.begin(), more.end());
    }
    for (int withPreset = 0; withPreset < 2; ++withPreset) {
        SCOPED_TRACE(withPreset);
        std::vector<uint8_t> preset = Edited(source, 5);
        Compressed c = Compress(source, withPreset ? &preset : nullptr);
        ASSERT_NE(c.size, source.size());
        std::vector<bool> references;
        std::vector<Block> blocks = WalkBlocks(c, uint32_t(source.size()), &references);
        std::vector<uint32_t> expected;
        uint32_t count = 0, refs = 0, mark = 0;
        for (bool reference : references) {
            ++count;
            refs += reference;
            if (count % 4096)
                continue;
            if (count == 65536 || int64_t(refs) * 2 - mark >= 5120) {
                expected.push_back(count);
                count = refs = mark = 0;
            } else {
                mark = refs;
            }
        }
        if (count)
            expected.push_back(count);
        ASSERT_EQ(expected.size(), blocks.size());
        bool differentSizes = false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i], blocks[i].symbols);
            EXPECT_EQ((blocks[i].symbols + 4095) / 4096 - 1, blocks[i].n);
            differentSizes |= blocks[i].symbols != blocks[0].symbols;
        }
        EXPECT_GT(blocks.size(), 4u);
        EXPECT_TRUE(differentSizes);
    }
}

// Two codes of the longest length become one a bit shorter, and a shorter
// code splits, until no code is longer than 31 bits. Fibonacci counts make
// the deepest possible tree: lengths 1, 2, ..., 39, 39 before limiting.
TEST(Cmp, CodeLengthsStayWithin31Bits) {
    uint32_t counts[40];
    counts[0] = counts[1] = 1;
    for (int i = 2; i < 40; ++i)
        counts[i] = counts[i - 1] + counts[i - 2];
    uint8_t lengths[40];
    CmpCodeLengths(counts, 40, lengths);
    double kraft = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(lengths[i], 1);
        EXPECT_LE(lengths[i], 31);
        if (i > 0) {
            EXPECT_LE(lengths[i], lengths[i - 1]);  // rarer symbols never shorter
        }
        kraft += 1.0 / double(1ull << lengths[i]);
    }
    EXPECT_EQ(1.0, kraft);  // still a complete prefix code
    EXPECT_EQ(31, lengths[0]);
    EXPECT_EQ(1, lengths[39]);
}

TEST(CmpDeathTest, CompressContract) {
    uint8_t buffer[64] = {};
    uint32_t size;
    EXPECT_EXIT(CmpCompress(buffer, &size, buffer + 32, 32, nullptr, 0, 1), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CmpCompress(buffer, &size, buffer + 16, 32, nullptr, 0, 0), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CmpCompress(buffer, &size, buffer + 32, 32, buffer + 8, 8, 0), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
}
