/*
 * Tests mip generation: which formats have a registered filter, the order and arguments of the
 * reduction steps ImgMipGenerate issues, the exact bytes the uncompressed and block filters
 * produce for the tables in ImgMipCases.inc, and the formats that are converted through ARGB 8888.
 * CRecorder is an ImgMipFilter for R 32F that logs each call as a CStep instead of filtering, so
 * the step tests compare call lists and never read the fake level addresses CLevels hands out.
 * Reduce runs one step from level 0 to level 1 and checks that the guard bytes after the
 * destination are still intact. Block format results are checked by encoding the expected texels
 * with ImgDxtEncodeBlock.
 */
#include "ImgMip.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "ImgBlt.h"
#include "ImgDxt.h"
#include "ImgMem.h"

namespace {

#include "ImgMipCases.inc"

// One recorded filter call, compared field by field so a mismatch in pitch or address shows up.
struct CStep {
    int operation;  // 0 ReduceBoth, 1 ReduceWidth, 2 ReduceHeight
    ImgMipSize size;
    const void* destination;
    uint32_t destinationPitch;
    const void* source;
    uint32_t sourcePitch;
};

bool operator==(const CStep& a, const CStep& b) {
    // ImgMipSize is compared byte for byte.
    return a.operation == b.operation && !memcmp(&a.size, &b.size, sizeof a.size) &&
           a.destination == b.destination && a.destinationPitch == b.destinationPitch && a.source == b.source &&
           a.sourcePitch == b.sourcePitch;
}

// Lets gtest print the mismatching steps readably.
std::ostream& operator<<(std::ostream& out, const CStep& s) {
    return out << "op " << s.operation << " {" << s.size.destinationWidth << "," << s.size.destinationHeight << ","
               << s.size.sourceWidth << "," << s.size.sourceHeight << "} dst " << s.destination << " pitch "
               << s.destinationPitch << " src " << s.source << " pitch " << s.sourcePitch;
}

// Stands in for "R 32F", which has no filter of its own, while it lives.
class CRecorder final : public ImgMipFilter {
public:
    // The death test that passes R 32F with no CRecorder alive expects an exit, so the lookup only
    // finds this filter while an instance exists.
    CRecorder() : ImgMipFilter(IMG_FORMAT_R_32F) {}
    void ReduceBoth(void* d, uint32_t dp, const ImgMipSize* size, const void* s, uint32_t sp) const override {
        steps.push_back({0, *size, d, dp, s, sp});
    }
    void ReduceWidth(void* d, uint32_t dp, const ImgMipSize* size, const void* s, uint32_t sp) const override {
        steps.push_back({1, *size, d, dp, s, sp});
    }
    void ReduceHeight(void* d, uint32_t dp, const ImgMipSize* size, const void* s, uint32_t sp) const override {
        steps.push_back({2, *size, d, dp, s, sp});
    }
    // Mutable because the overrides are const.
    mutable std::vector<CStep> steps;
};

// Distinct fake level addresses; the recorder never touches them.
struct CLevels {
    // Only the distinct addresses matter; 16 entries cover every level any case here asks for.
    uint8_t bytes[16];
    uint8_t* table[16];
    CLevels() {
        for (int i = 0; i < 16; ++i)
            table[i] = bytes + i;
    }
};

// DXT1 and DXTA blocks are 8 bytes, the other block formats 16.
uint32_t BlockBytes(ImgFormat format) {
    return format == IMG_FORMAT_DXT1 || format == IMG_FORMAT_DXTA ? 8 : 16;
}

// The blocks the encoder makes of the given texels, one block per sixteen.
std::vector<uint8_t> Encode(ImgFormat format, const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> out;
    // Texels are taken in runs of 16, one 4 x 4 block each.
    for (size_t b = 0; b < texels.size(); b += 16) {
        uint32_t block[16];
        std::copy(texels.begin() + b, texels.begin() + b + 16, block);
        uint32_t words[4], count = 0;
        // DXT2 and DXT4 are encoded with premultiplied colour, DXTA with no colour, the rest with
        // plain colour.
        ImgDxtEncodeBlock(words, &count, block, ImgDxtFormatAlphaType(format),
                          format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT4 ? IMG_DXT_COLOR_PREMULTIPLIED
                          : format == IMG_FORMAT_DXTA                          ? IMG_DXT_COLOR_NONE
                                                                               : IMG_DXT_COLOR_PLAIN);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
        // The encoder reports how many 32-bit words it wrote, so 8-byte and 16-byte blocks both
        // come out right.
        out.insert(out.end(), bytes, bytes + 4 * count);
    }
    return out;
}

// Level 1 of a two-level table made from level 0, with poison after both
// so that a read or write past either shows.
std::vector<uint8_t> Reduce(ImgFormat format, const std::vector<uint8_t>& source, ImgSize size,
                            size_t destinationBytes) {
    std::vector<uint8_t> in(source);
    // The extra bytes after the source fill in anything the filter reads past level 0.
    in.insert(in.end(), 64, 0xa5);
    std::vector<uint8_t> out(destinationBytes + 64, 0x5a);
    uint8_t* levels[2] = {in.data(), out.data()};
    ImgMipGenerate(levels, format, &size, nullptr, 1, 2);
    // The 64 bytes after the destination must be untouched, so a filter that writes past level 1
    // fails here.
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5a), std::vector<uint8_t>(out.end() - 64, out.end()));
    out.resize(destinationBytes);
    return out;
}

}  // namespace

TEST(ImgMip, NineteenFormatsHaveFilters) {
    std::vector<ImgFormat> formats;
    // Registry order is the order the filters are walked; the test expects ascending format
    // values.
    for (const ImgMipFilterEntry* e = ImgMipRegistry()->First(); e; e = ImgMipRegistry()->Next(e))
        formats.push_back(e->format);
    const std::vector<ImgFormat> expected = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21};
    EXPECT_EQ(expected, formats);
    for (ImgFormat f : expected) {
        SCOPED_TRACE(f);
        ASSERT_NE(nullptr, ImgMipLookup(f));
        EXPECT_EQ(f, ImgMipLookup(f)->format);
    }
    // These four have no filter of their own: P 8 and R 32F make ImgMipGenerate exit, while VU 88
    // and DXTN are handled through ARGB 8888 as the later tests show.
    for (ImgFormat f : {IMG_FORMAT_R_32F, IMG_FORMAT_P_8, IMG_FORMAT_VU_88, IMG_FORMAT_DXTN})
        EXPECT_EQ(nullptr, ImgMipLookup(f)) << f;
}

TEST(ImgMip, StepsFollowTheSides) {
    static const struct {
        ImgSize size;
        uint32_t first, end;
        std::vector<std::pair<int, ImgMipSize>> steps;
    } kCases[] = {
        {{1, 8}, 1, 4, {{2, {1, 4, 1, 8}}, {2, {1, 2, 1, 4}}, {2, {1, 1, 1, 2}}}},
        {{8, 2}, 1, 4, {{0, {4, 1, 8, 2}}, {1, {2, 1, 4, 1}}, {1, {1, 1, 2, 1}}}},
        {{64, 64}, 3, 5, {{0, {8, 8, 16, 16}}, {0, {4, 4, 8, 8}}}},
        // A block level smaller than a block still goes in pixels.
        {{2, 2}, 1, 2, {{0, {1, 1, 2, 2}}}},
        {{16, 4}, 2, 2, {}},
        {{1, 1}, 1, 1, {}},
    };
    CLevels levels;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height << " from " << c.first);
        CRecorder recorder;
        ImgMipGenerate(levels.table, IMG_FORMAT_R_32F, &c.size, nullptr, c.first, c.end);
        std::vector<CStep> expected;
        for (uint32_t i = 0; i < c.steps.size(); ++i) {
            uint32_t level = c.first + i;
            // Without a pitch table every pitch is 0; each step writes level n and reads level n -
            // 1.
            expected.push_back({c.steps[i].first, c.steps[i].second, levels.table[level], 0,
                                levels.table[level - 1], 0});
        }
        EXPECT_EQ(expected, recorder.steps);
    }
}

TEST(ImgMip, PitchTablePassesEachLevelsEntry) {
    CLevels levels;
    const uint32_t pitches[5] = {1000, 1001, 1002, 1003, 1004};
    CRecorder recorder;
    ImgSize size = {16, 16};
    // Pitches are indexed by level: the step making level 2 gets pitches[2] for its destination
    // and pitches[1] for its source, while pitches[0] is never used when starting at level 2.
    ImgMipGenerate(levels.table, IMG_FORMAT_R_32F, &size, pitches, 2, 5);
    const std::vector<CStep> expected = {
        {0, {4, 4, 8, 8}, levels.table[2], 1002, levels.table[1], 1001},
        {0, {2, 2, 4, 4}, levels.table[3], 1003, levels.table[2], 1002},
        {0, {1, 1, 2, 2}, levels.table[4], 1004, levels.table[3], 1003},
    };
    EXPECT_EQ(expected, recorder.steps);
}

// Only levels first to end - 1 change, each made from the one above.
TEST(ImgMip, WritesOnlyTheLevelsAsked) {
    ImgSize size = {64, 64};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_ARGB_8888, size, 0);
    ASSERT_NE(nullptr, image);
    for (uint32_t level = 0; level < 7; ++level) {
        uint32_t side = 64 >> level;
        uint32_t* pixels = reinterpret_cast<uint32_t*>(image[level]);
        for (uint32_t i = 0; i < side * side; ++i)
            pixels[i] = level == 2 ? 0x80402010u : 0xdead0000u + level;
    }
    // First equal to end must write nothing.
    ImgMipGenerate(image, IMG_FORMAT_ARGB_8888, &size, nullptr, 3, 3);  // first equal to end
    // Makes levels 3, 4 and 5; levels 0, 1, 2 and 6 must keep their markers.
    ImgMipGenerate(image, IMG_FORMAT_ARGB_8888, &size, nullptr, 3, 6);
    for (uint32_t level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        uint32_t side = 64 >> level;
        uint32_t want = level == 2 || (level >= 3 && level < 6) ? 0x80402010u : 0xdead0000u + level;
        std::vector<uint32_t> pixels(reinterpret_cast<uint32_t*>(image[level]),
                                     reinterpret_cast<uint32_t*>(image[level]) + side * side);
        EXPECT_EQ(std::vector<uint32_t>(side * side, want), pixels);
    }
    ImgFree(image);
}

TEST(ImgMip, UncompressedFilters) {
    for (const auto& c : kImgMipRgbCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.width << " x " << c.height);
        EXPECT_EQ(c.expected, Reduce(c.format, c.source, {c.width, c.height}, c.expected.size()));
    }
}

// Four pixels (or two) of one format, as 32-bit values, and the result.
TEST(ImgMip, PixelRules) {
    static const struct {
        const char* name;
        ImgFormat format;
        ImgSize size;
        std::vector<uint32_t> pixels;
        uint32_t expected;
    } kCases[] = {
        {"opaque reds 0 0 1 2", IMG_FORMAT_ARGB_8888, {2, 2}, {0xff000000, 0xff000000, 0xff010000, 0xff020000},
         0xff010000},
        {"transparent half adds nothing", IMG_FORMAT_ARGB_8888, {2, 2},
         {0xffc80000, 0xff640000, 0x00000000, 0x00000000}, 0x7f960000},
        {"all transparent averages plainly", IMG_FORMAT_ARGB_8888, {2, 2},
         {0x00ff0000, 0x0000ff00, 0x000000ff, 0x00ffffff}, 0x00808080},
        {"alphas 1 and 0", IMG_FORMAT_ARGB_8888, {2, 1}, {0x01336699, 0x00ffffff}, 0x00336699},
        {"X bytes weigh as alpha", IMG_FORMAT_XRGB_8888, {2, 1}, {0xff640000, 0x01000000}, 0x80630000},
        {"equal X bytes average plainly", IMG_FORMAT_XRGB_8888, {1, 2}, {0x10640000, 0x10000001}, 0x10320001},
        {"4444 alphas 15 15 15 0", IMG_FORMAT_ARGB_4444, {2, 2}, {0xf900, 0xf900, 0xf900, 0x0f00}, 0xb900},
        {"1555 two opaque", IMG_FORMAT_ARGB_1555, {2, 2}, {0x8001, 0x8002, 0x001f, 0x001f}, 0x8001},
        {"1555 one opaque", IMG_FORMAT_ARGB_1555, {2, 2}, {0x7fff, 0x8123, 0x7fff, 0x0000}, 0x0123},
        {"1555 pair, opaque second", IMG_FORMAT_ARGB_1555, {1, 2}, {0x7fff, 0x8123}, 0x8123},
        {"1555 pair, opaque first", IMG_FORMAT_ARGB_1555, {2, 1}, {0x8123, 0x7fff}, 0x8123},
        {"555 clears bit 15", IMG_FORMAT_RGB_555, {2, 2}, {0xffff, 0xffff, 0xffff, 0xffff}, 0x7fff},
        {"565 greens 63 63 63 62", IMG_FORMAT_RGB_565, {2, 2}, {0x07e0, 0x07e0, 0x07e0, 0x07c0}, 0x07e0},
        {"AL 44 weighted", IMG_FORMAT_AL_44, {2, 1}, {0xf8, 0x50}, 0xa6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every format here is whole bytes per pixel, and each pixel value is stored low byte
        // first.
        uint32_t bytes = ImgFormatBitsPerPixel(c.format) / 8;
        std::vector<uint8_t> source;
        for (uint32_t p : c.pixels)
            for (uint32_t k = 0; k < bytes; ++k)
                source.push_back(uint8_t(p >> (8 * k)));
        // The destination is a single pixel, since each case reduces to 1 x 1.
        std::vector<uint8_t> out = Reduce(c.format, source, c.size, bytes);
        uint32_t result = 0;
        memcpy(&result, out.data(), bytes);
        EXPECT_EQ(c.expected, result);
    }
}

// Rows at a given pitch: the bytes between them stay as they were.
TEST(ImgMip, PitchesLeaveGapsAlone) {
    const auto& c = kImgMipRgbCases[0];  // "ARGB 8888", 4 x 4
    ASSERT_EQ(IMG_FORMAT_ARGB_8888, c.format);
    ASSERT_EQ(4u, c.width);
    // 24-byte source rows: 16 bytes of pixels, then 8 filler bytes.
    std::vector<uint8_t> source(4 * 24, 0xcc);
    for (uint32_t y = 0; y < 4; ++y)
        memcpy(&source[y * 24], &c.source[y * 16], 16);
    // 12-byte destination rows: 8 bytes of pixels, then 4 bytes that must keep 0x77.
    std::vector<uint8_t> out(2 * 12, 0x77);
    uint8_t* levels[2] = {source.data(), out.data()};
    const uint32_t pitches[2] = {24, 12};
    ImgSize size = {4, 4};
    ImgMipGenerate(levels, IMG_FORMAT_ARGB_8888, &size, pitches, 1, 2);
    std::vector<uint8_t> expected(2 * 12, 0x77);
    // The table's packed 2 x 2 result goes to offsets 0 and 12, the starts of the two destination
    // rows.
    memcpy(&expected[0], &c.expected[0], 8);
    memcpy(&expected[12], &c.expected[8], 8);
    EXPECT_EQ(expected, out);
}

TEST(ImgMip, BlockFilters) {
    for (const auto& c : kImgMipDxtCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.width << " x " << c.height);
        // The filter must decode, reduce to exactly the table's texels, and encode them the same
        // way the encoder does here.
        std::vector<uint8_t> expected = Encode(c.format, c.texels);
        // Checks the table's texels fill whole blocks.
        EXPECT_EQ(c.texels.size() / 16 * BlockBytes(c.format), expected.size());
        EXPECT_EQ(expected, Reduce(c.format, c.source, {c.width, c.height}, expected.size()));
    }
}

// The texels of these blocks show the rules; the blocks made of them must
// be what the encoder makes of exactly those texels.
TEST(ImgMip, BlockRules) {
    static const struct {
        const char* name;
        uint32_t texel;  // the top-left square's result
        uint32_t other;  // the result of the block's other squares
    } kExpected[] = {
        {"Dxt1AllIndex3", 0x00800080, 0x00800080},      // alpha 0, the mid colour
        {"Dxt1TwoOpaque", 0xffb10000, 0xff630000},      // (255 + 99) / 2
        {"Dxt2Unpremultiply", 0x887b0000, 0x00420000},  // 66 * 255 / 136 drops .75
        {"Dxt5EqualEnds", 0xa3ffffff, 0xc8ffffff},      // 200 + 0 + 255 + 200 over 4
        {"DxtlPlain", 0x80800080, 0xffff0000},          // (510 + 2) >> 2, colours plain
        {"DxtaAlphaOnly", 0x80000000, 0xff000000},      // colour 0
    };
    ASSERT_EQ(std::size(kExpected), std::size(kImgMipNamedCases));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        const auto& c = kImgMipNamedCases[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(kExpected[i].name, c.name);
        // 4 x 4 to 2 x 2: the 2 x 2 result repeats in every quadrant.
        for (uint32_t k : {0, 2, 8, 10})
            EXPECT_EQ(kExpected[i].texel, c.texels[k]);
        for (uint32_t k : {1, 3, 4, 5, 6, 7, 9, 11, 12, 13, 14, 15})
            EXPECT_EQ(kExpected[i].other, c.texels[k]);
        std::vector<uint8_t> expected = Encode(c.format, c.texels);
        // A 4 x 4 result is a single block.
        EXPECT_EQ(BlockBytes(c.format), expected.size());
        EXPECT_EQ(expected, Reduce(c.format, c.source, {4, 4}, expected.size()));
    }
}

// "VU 88" has no filter: its levels go through "ARGB 8888" (U + 128 as red,
// V + 128 as green) and back. U 0x10 0x20 0x30 0x41 make reds 144 160 176
// 193, averaging 168, so U 40; V 0xf0 0xf0 0x00 0x10 make greens 112 112
// 128 144, averaging 124, so V 252.
TEST(ImgMip, SignedPairsGoThroughArgb) {
    const uint16_t source[4] = {0xf010, 0xf020, 0x0030, 0x1041};
    uint16_t out[2] = {0x5a5a, 0x5a5a};
    uint8_t* levels[2] = {reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(source)),
                          reinterpret_cast<uint8_t*>(out)};
    ImgSize size = {2, 2};
    ImgMipGenerate(levels, IMG_FORMAT_VU_88, &size, nullptr, 1, 2);
    // V 252 (0xfc) in the high byte and U 40 (0x28) in the low byte.
    EXPECT_EQ(0xfc28, out[0]);
    // 2 x 2 reduces to one value, so the second entry must stay untouched.
    EXPECT_EQ(0x5a5a, out[1]);

    // A whole chain of one value keeps it.
    ImgSize chain = {8, 4};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_VU_88, chain, 0);
    for (uint32_t i = 0; i < 32; ++i)
        reinterpret_cast<uint16_t*>(image[0])[i] = 0x81f7;
    // Makes levels 1 to 3 of the 8 x 4 chain in turn, each from the level above.
    ImgMipGenerate(image, IMG_FORMAT_VU_88, &chain, nullptr, 1, 4);
    for (uint32_t level = 1; level < 4; ++level) {
        // 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1, so 8, 2 and 1 values.
        uint32_t count = (8 >> level) * (level < 2 ? 4 >> level : 1);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(0x81f7, reinterpret_cast<uint16_t*>(image[level])[i]) << level;
    }
    ImgFree(image);
}

// "DXTN" has no filter either: its levels are decoded into "ARGB 8888",
// halved there and encoded again.
TEST(ImgMip, DxtnGoesThroughArgb) {
    ImgSize size = {8, 8};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXTN, size, 2);
    std::vector<uint32_t> pixels(64, 0xff408284u);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    // Converts the uniform ARGB pixels into DXTN level 0.
    ImgBltImage(image, nullptr, IMG_FORMAT_DXTN, nullptr, source, nullptr, IMG_FORMAT_ARGB_8888, nullptr, size, 1, 0,
                nullptr);
    // Filled with a marker so a level that was never written cannot pass.
    memset(image[1], 0xcd, 16);
    ImgMipGenerate(image, IMG_FORMAT_DXTN, &size, nullptr, 1, 2);
    std::vector<uint32_t> decoded(16, 0);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(decoded.data())};
    const uint8_t* level[1] = {image[1]};
    // Decodes the new 4 x 4 level 1 back to ARGB 8888 for checking.
    ImgBltImage(out, nullptr, IMG_FORMAT_ARGB_8888, nullptr, level, nullptr, IMG_FORMAT_DXTN, nullptr, {4, 4}, 1, 0,
                nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0xffu, decoded[i] >> 24);
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            int got = int((decoded[i] >> shift) & 0xff), want = int((0xff408284u >> shift) & 0xff);
            // Encoding loses precision, so each colour channel may differ by up to 4, while alpha
            // must stay 255.
            EXPECT_LE(got > want ? got - want : want - got, 4) << shift;
        }
    }
    ImgFree(image);
}

TEST(ImgMipDeathTest, Misuse) {
    CLevels levels;
    ImgSize size = {8, 8};
    ImgSize odd = {12, 4};
    // P 8 has neither a filter nor a conversion path.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_P_8, &size, nullptr, 1, 2), testing::ExitedWithCode(1),
                "ImgMip");
    // Level 0 has no level above it to be made from.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_ARGB_8888, &size, nullptr, 0, 2),
                testing::ExitedWithCode(1), "ImgMip");
    // First past end.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_ARGB_8888, &size, nullptr, 3, 2),
                testing::ExitedWithCode(1), "ImgMip");
    // No CRecorder is alive, so R 32F has no filter.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_R_32F, &size, nullptr, 1, 2), testing::ExitedWithCode(1),
                "ImgMip");
    // 12 x 4 halves to 6 x 2, whose next halving would drop a column.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_ARGB_8888, &odd, nullptr, 3, 4),
                testing::ExitedWithCode(1), "ImgMip");
    ImgSize one = {1, 1};
    // A 1 x 1 image has only level 0, so there is no level 1 to make.
    EXPECT_EXIT(ImgMipGenerate(levels.table, IMG_FORMAT_ARGB_8888, &one, nullptr, 1, 2),
                testing::ExitedWithCode(1), "ImgMip");
}
