#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexBlend.h"
#include <gtest/gtest.h>
#include <vector>

#include "TrnBlendCases.inc"

namespace {

std::vector<int> Bytes(const uint8_t* p, size_t n) { return std::vector<int>(p, p + n); }

// A DXT3 block of one alpha byte everywhere and the given colour block.
std::vector<uint8_t> Dxt3(uint8_t alpha, uint16_t c0, uint16_t c1, uint32_t indices) {
    std::vector<uint8_t> b(16, alpha);
    const uint8_t colour[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                               uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    for (uint32_t k = 0; k < 8; ++k)
        b[8 + k] = colour[k];
    return b;
}

}  // namespace

// ---- Block codec --------------------------------------------------------

// The suite's graphics objects are all gone when each test ends.
using TrnTexBlend = LiveCheckedTest;

TEST_F(TrnTexBlend, EncoderTables) {
    const DxtEncoderTables* t = DxtEncoderGetTables();
    // r = 0: mult 1, bias 0x8000; small ranges cap at 0xFFFF.
    static const struct { uint32_t r, mult, bias; } kRows[] = {
        {0, 1, 0x8000},      {1, 0xFFFF, 0},     {3, 0xFFFF, 0},    {4, 0xC000, 0},   {6, 0x8000, 1},
        {7, 28086, 1},       {100, 1966, 16},    {439, 447, 73},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.r);
        EXPECT_EQ(row.mult, t->mult[row.r]);
        EXPECT_EQ(row.bias, t->bias[row.r]);
    }
    for (uint32_t k = 0; k < 440; ++k)
        ASSERT_EQ(k, t->base[k]);
    // Building again gives the same tables.
    const DxtEncoderTables copy = *t;
    DxtEncoderInitTables();
    EXPECT_EQ(0, memcmp(&copy, t, sizeof(copy)));
}

TEST_F(TrnTexBlend, ComposedBlocksMatchTheReference) {
    for (size_t k = 0; k < std::size(kComposeCases); ++k) {
        SCOPED_TRACE(k);
        const auto& c = kComposeCases[k];
        const uint8_t* const sources[3] = {c.layers[0], c.layers[1], c.layers[2]};
        uint8_t out[8] = {};
        DxtComposeLayers(sources, out);
        EXPECT_EQ(Bytes(c.expected, 8), Bytes(out, 8));
    }
}

TEST_F(TrnTexBlend, DownsampledBlocksMatchTheReference) {
    for (size_t k = 0; k < std::size(kDownsampleCases); ++k) {
        SCOPED_TRACE(k);
        const auto& c = kDownsampleCases[k];
        // Laid out as a 2 x 2 square in an image 3 blocks across.
        uint8_t image[6][8] = {};
        memcpy(image[0], c.blocks[0], 8);
        memcpy(image[1], c.blocks[1], 8);
        memcpy(image[3], c.blocks[2], 8);
        memcpy(image[4], c.blocks[3], 8);
        uint8_t out[8] = {};
        DxtDownsample2x2(image[0], 3, out);
        EXPECT_EQ(Bytes(c.expected, 8), Bytes(out, 8));
        const uint8_t* const blocks[4] = {c.blocks[0], c.blocks[1], c.blocks[2], c.blocks[3]};
        uint8_t again[8] = {};
        DxtDownsampleBlocks(blocks, again);
        EXPECT_EQ(Bytes(c.expected, 8), Bytes(again, 8));
    }
}

TEST_F(TrnTexBlend, ComposeChoosesByOpacity) {
    const auto bottom = Dxt3(0x00, 0x1111, 0x2222, 0x33333333);
    const auto opaqueMiddle = Dxt3(0xFF, 0x4444, 0x5555, 0x66666666);
    const auto opaqueTop = Dxt3(0xFF, 0x7777, 0x8888, 0x99999999);
    const auto clear = Dxt3(0x00, 0xAAAA, 0xBBBB, 0xCCCCCCCC);
    auto colourOf = [](const std::vector<uint8_t>& b) { return std::vector<int>(b.begin() + 8, b.end()); };
    uint8_t out[8];
    const uint8_t* s1[3] = {bottom.data(), opaqueMiddle.data(), opaqueTop.data()};
    DxtComposeLayers(s1, out);
    EXPECT_EQ(colourOf(opaqueTop), Bytes(out, 8));  // copied as stored
    const uint8_t* s2[3] = {bottom.data(), opaqueMiddle.data(), clear.data()};
    DxtComposeLayers(s2, out);
    EXPECT_EQ(colourOf(opaqueMiddle), Bytes(out, 8));
    const uint8_t* s3[3] = {bottom.data(), clear.data(), clear.data()};
    DxtComposeLayers(s3, out);
    EXPECT_EQ(colourOf(bottom), Bytes(out, 8));
}

TEST_F(TrnTexBlend, HalfTransparentTopOverOpaqueMiddleIgnoresTheBottom) {
    // Flat blocks: middle pure blue 31, top pure red 31 at alpha 8 (136).
    // Per channel ((136 x new + 119 x old) x 258) >> 16: blue 119 x 31
    // x 258 >> 16 = 14, red 136 x 31 x 258 >> 16 = 16, green 0.
    const auto middle = Dxt3(0xFF, 0x001F, 0x001F, 0);
    const auto top = Dxt3(0x88, 0xF800, 0xF800, 0);
    const uint16_t expected = 16 << 11 | 14;
    for (uint16_t bottomColour : {uint16_t(0x07E0), uint16_t(0xFFFF)}) {
        const auto bottom = Dxt3(0x00, bottomColour, bottomColour, 0x12345678);
        const uint8_t* s[3] = {bottom.data(), middle.data(), top.data()};
        uint8_t out[8];
        DxtComposeLayers(s, out);
        // Every texel the same key: colour0 = colour1 and indices 0.
        const uint8_t want[8] = {uint8_t(expected), uint8_t(expected >> 8), uint8_t(expected),
                                 uint8_t(expected >> 8), 0, 0, 0, 0};
        EXPECT_EQ(Bytes(want, 8), Bytes(out, 8));
    }
}

TEST_F(TrnTexBlend, SmallKeyRangesComeOutFlat) {
    // Two colours one green step apart (key range 5) in a checker: a
    // generic encoder keeps both, this one stores one flat colour.
    const uint16_t a = 10 << 5, b = 11 << 5;
    const auto block = Dxt3(0xFF, a, b, 0x44444444);  // indices 0 and 1 in columns
    const uint8_t* first[1] = {block.data()};
    uint8_t out[8];
    DxtBlendLayers(first, first + 1, out);
    // The least key is texel 0 (colour a), the greatest the last texel of
    // colour b; every index rounds to 0; a < b swaps the colours and
    // turns every code 0 into 1.
    const uint8_t want[8] = {uint8_t(b), uint8_t(b >> 8), uint8_t(a), uint8_t(a >> 8), 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(Bytes(want, 8), Bytes(out, 8));
}

TEST_F(TrnTexBlend, SourceBlocksAreReadInFourColourMode) {
    // c0 < c1 would be the three-colour reading elsewhere: index 3 is then
    // black, here two thirds of the way (blue (0 + 2 x 31 + 1) / 3 = 21).
    const auto block = Dxt3(0xFF, 0x0000, 0x001F, 0xFFFFFFFF);
    const uint8_t* first[1] = {block.data()};
    uint8_t out[8];
    DxtBlendLayers(first, first + 1, out);
    const uint8_t want[8] = {21, 0, 21, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(want, 8), Bytes(out, 8));
}

TEST_F(TrnTexBlend, EndPointTiesFollowTheColumnOrder) {
    // Flat P (red 5, key 15); R (blue 10) laid fully over texel (1, 0),
    // n = 4, and S (green 2) over texel (0, 1), n = 1: both key 10. The
    // least key goes to the lowest n, S; the greatest (15) to the highest
    // n, texel (3, 3), P. The range 5 comes out flat; S < P swaps them.
    auto base = Dxt3(0xFF, 0x2800, 0x2800, 0);
    auto r = Dxt3(0x00, 0x000A, 0x000A, 0);
    r[0] = 0xF0;
    auto s = Dxt3(0x00, 0x0040, 0x0040, 0);
    s[2] = 0x0F;
    const uint8_t* blocks[3] = {base.data(), r.data(), s.data()};
    uint8_t out[8];
    DxtBlendLayers(blocks, blocks + 3, out);
    const uint8_t want[8] = {0x00, 0x28, 0x40, 0x00, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(Bytes(want, 8), Bytes(out, 8));
    // One block alone, all keys equal (15: red 5 and green 3): colour0 the
    // first texel, colour1 the last; no swap, all indices 0.
    const auto tie = Dxt3(0xFF, 0x2800, 0x0060, 0x40000000);  // texel (3, 3) green
    const uint8_t* first[1] = {tie.data()};
    DxtBlendLayers(first, first + 1, out);
    const uint8_t flat[8] = {0x00, 0x28, 0x60, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(flat, 8), Bytes(out, 8));
}

// ---- High-detail atlas --------------------------------------------------

TEST_F(TrnTexBlend, AtlasSlotGrids) {
    // n textures and the blank slot: n + 1 slots rounded up to a power of
    // two, columns taking the larger half of its exponent.
    static const struct { uint32_t first, last, columns, rows; } kGrids[] = {
        {0, 0, 1, 1}, {1, 1, 2, 1}, {2, 3, 2, 2}, {4, 7, 4, 2}, {8, 15, 4, 4}, {16, 31, 8, 4}, {32, 63, 8, 8},
    };
    for (const auto& g : kGrids)
        for (uint32_t n = g.first; n <= g.last; ++n) {
            SCOPED_TRACE(n);
            TrnTexAtlas atlas;
            TrnTexBlendHiCreate(&atlas, n);
            EXPECT_EQ(g.columns, atlas.columns);
            EXPECT_EQ(g.rows, atlas.rows);
            EXPECT_EQ(0.0f, atlas.blank[0]);
            EXPECT_EQ(0.0f, atlas.blank[1]);
            // Patterns 8.5 texels into each 128-texel quadrant, 111 texels
            // across, in texture coordinates.
            const float cw = 256.0f * float(g.columns), rh = 256.0f * float(g.rows);
            static const float kOffsets[4][2] = {{8.5f, 8.5f}, {136.5f, 8.5f}, {8.5f, 136.5f}, {136.5f, 136.5f}};
            for (uint32_t p = 0; p < 4; ++p) {
                EXPECT_FLOAT_EQ(kOffsets[p][0] / cw, atlas.patterns[p][0]) << p;
                EXPECT_FLOAT_EQ(kOffsets[p][1] / rh, atlas.patterns[p][1]) << p;
            }
            EXPECT_FLOAT_EQ(111.0f / cw, atlas.span[0]);
            EXPECT_FLOAT_EQ(111.0f / rh, atlas.span[1]);
            EXPECT_FLOAT_EQ(1.0f / cw, atlas.texel[0]);
            // The blank slot took slot 0: the cursor is on slot 1.
            EXPECT_EQ(g.columns > 1 ? 1u : 0u, atlas.column);
            EXPECT_EQ(g.columns > 1 ? 0u : 1u, atlas.row);
        }
}

TEST(TrnTexBlendDeathTest, MoreThan63AtlasTexturesAssert) {
    TrnTexAtlas atlas;
    EXPECT_DEATH(TrnTexBlendHiCreate(&atlas, 64), "TrnTexList.cpp");
}

TEST_F(TrnTexBlend, AtlasTextureHoldsTheBlankSlotAndTheTextures) {
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, 1);
    const float rect[4] = {0, 0, 3072, 3072};
    TrnTerrain* terrain = TrnCreateDefault(rect, 0);  // one solid white texture
    ASSERT_TRUE(terrain);
    TrnTexAtlas& atlas = terrain->tex.list.atlas;
    ASSERT_EQ(2u, atlas.columns);
    ASSERT_EQ(1u, atlas.rows);
    atlas.texture = GrTextureCreateEmpty(IMG_FORMAT_DXT3, {512, 256}, 6, 0x350);
    TrnTexBlendHiFillAtlas(&atlas);
    // The slot keeps its image for the next atlas.
    EXPECT_TRUE(atlas.slots[0].image);
    for (uint32_t level : {0u, 3u, 5u}) {
        SCOPED_TRACE(level);
        const uint32_t w = 512 >> level, h = 256 >> level;
        std::vector<uint8_t> bits(size_t(w) * h * 4);
        DdiTextureBlt(GrTextureGetDataId(atlas.texture), bits.data(), IMG_FORMAT_ARGB_8888, w * 4, level);
        // Blank: mid grey 0x8410 (132, 130, 132) with alpha 0.
        for (uint32_t x : {0u, w / 2 - 1}) {
            const uint8_t* t = &bits[(size_t(h / 2) * w + x) * 4];
            EXPECT_NEAR(132, t[0], 2) << x;
            EXPECT_NEAR(130, t[1], 2) << x;
            EXPECT_NEAR(132, t[2], 2) << x;
            EXPECT_EQ(0, t[3]) << x;
        }
        // Slot 1: the white texture.
        const uint8_t* t = &bits[(size_t(h / 2) * w + w / 2 + 1) * 4];
        EXPECT_EQ(255, t[0]);
        EXPECT_EQ(255, t[1]);
        EXPECT_EQ(255, t[2]);
    }
    TrnDestroy(terrain);
    HandleClose(device);
}

// ---- Corner groups and high-detail layers -------------------------------

TEST_F(TrnTexBlend, CornerGroupsSplitWhereTheKeyChanges) {
    // Surfaces 0 to 4 with keys 5, 1, 5, 9, 3.
    static const uint8_t kKeys[5] = {5, 1, 5, 9, 3};
    static const struct {
        uint8_t corners[4];
        uint32_t base, count, surface[3], mask[3];
    } kCases[] = {
        {{0, 0, 0, 0}, 0, 0, {}, {}},
        {{0, 2, 2, 0}, 0, 0, {}, {}},  // equal keys blend as one layer
        {{1, 0, 0, 1}, 1, 1, {0}, {0b0110}},
        {{0, 1, 1, 0}, 1, 1, {0}, {0b1001}},
        {{1, 0, 2, 3}, 1, 2, {0, 3}, {0b0110, 0b1000}},
        {{1, 4, 0, 3}, 1, 3, {4, 0, 3}, {0b0010, 0b0100, 0b1000}},
        {{3, 3, 3, 1}, 1, 1, {3}, {0b0111}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.corners[0]) << int(c.corners[1]) << int(c.corners[2])
                                        << int(c.corners[3]));
        const uint8_t orders[4] = {kKeys[c.corners[0]], kKeys[c.corners[1]], kKeys[c.corners[2]],
                                   kKeys[c.corners[3]]};
        TrnCornerGroups g{};
        TrnTexGroupCorners(kKeys, 5, c.corners, TrnCornerOrder(orders), &g);
        EXPECT_EQ(c.base, g.base);
        ASSERT_EQ(c.count, g.count);
        for (uint32_t k = 0; k < c.count; ++k) {
            EXPECT_EQ(c.surface[k], g.surface[k]) << k;
            EXPECT_EQ(c.mask[k], g.mask[k]) << k;
        }
    }
}

namespace {

// A flat 64 x 32 terrain whose surface keys and blend bits the test sets.
class TrnTexBlendTerrain : public LiveCheckedTest {
protected:
    MsProgress progress;
    TrnTerrain* terrain = nullptr;
    TrnTestWorking w;
    void SetUp() override { LiveCheckedTest::SetUp(); MsProgressInit(&progress, nullptr, nullptr); }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
        LiveCheckedTest::TearDown();
    }
    void Import() {
        const std::string bytes = w.Bytes();
        const float rect[4] = {0, 0, 96.0f * float(w.width), 96.0f * float(w.height)};
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                            &progress);
        ASSERT_TRUE(terrain);
    }
    // The working form keeps the blend bits tile by tile, 8 bytes a row.
    void SetVariant(uint32_t i, uint32_t j, uint32_t v) {
        const size_t tile = (j / 32) * (w.width / 32) + i / 32;
        uint8_t& b = w.blend[tile * 256 + (j % 32) * 8 + (i % 32) / 4];
        b = uint8_t((b & ~(3u << (2 * (i % 4)))) | v << (2 * (i % 4)));
    }
};

uint32_t Entry(uint32_t surface, uint32_t pattern, bool rotated = false) {
    return surface | pattern << 16 | (rotated ? 0x80000000u : 0);
}

}  // namespace

TEST_F(TrnTexBlendTerrain, LayersOfEveryMask) {
    // Surface 0 lies below surface 1; the mask is the corners of surface 1.
    w.textures = {0, 1};
    w.flags = {0, 0};
    Import();
    static const struct { uint32_t mask, first, second; } kRows[] = {
        {0b0001, Entry(1, 3, true), kTrnNoLayer},  {0b0010, Entry(1, 1), kTrnNoLayer},
        {0b0011, Entry(1, 0, true), kTrnNoLayer},  {0b0100, Entry(1, 1, true), kTrnNoLayer},
        {0b0101, Entry(1, 2), kTrnNoLayer},        {0b0110, Entry(1, 1, true), Entry(1, 1)},
        {0b0111, Entry(1, 2), Entry(1, 1)},        {0b1000, Entry(1, 3), kTrnNoLayer},
        {0b1001, Entry(1, 3, true), Entry(1, 3)},  {0b1010, Entry(1, 2, true), kTrnNoLayer},
        {0b1011, Entry(1, 0, true), Entry(1, 3)},  {0b1100, Entry(1, 0), kTrnNoLayer},
        {0b1101, Entry(1, 0), Entry(1, 3, true)},  {0b1110, Entry(1, 0), Entry(1, 1)},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.mask);
        uint8_t corners[4], orders[4];
        for (uint32_t c = 0; c < 4; ++c) {
            corners[c] = uint8_t(row.mask >> c & 1);
            orders[c] = corners[c];
        }
        uint32_t entries[3];
        TrnTexBlendHiLayers(terrain, corners, TrnCornerOrder(orders), 2, entries);
        EXPECT_EQ(Entry(0, 2), entries[0]);
        EXPECT_EQ(row.first, entries[1]);
        EXPECT_EQ(row.second, entries[2]);
    }
    // Mask 1111 is a base alone: one surface on every corner.
    const uint8_t ones[4] = {1, 1, 1, 1};
    uint32_t entries[3];
    TrnTexBlendHiLayers(terrain, ones, 0xE4, 3, entries);
    EXPECT_EQ(Entry(1, 3), entries[0]);
    EXPECT_EQ(kTrnNoLayer, entries[1]);
    EXPECT_EQ(kTrnNoLayer, entries[2]);
}

TEST_F(TrnTexBlendTerrain, StoredVariantsAreUsedAndADrawIsMadeForEveryTile) {
    w.textures = {0};
    Import();
    RandomSetSeed(&terrain->tex.work.random, 1u << 16);
    const uint8_t zeros[4] = {0, 0, 0, 0};
    uint32_t entries[3];
    // Variant 1 stored: used as is, and the first draw is spent.
    TrnTexBlendHiLayers(terrain, zeros, 0xE4, 1, entries);
    EXPECT_EQ(Entry(0, 1), entries[0]);
    EXPECT_EQ(kTrnNoLayer, entries[1]);
    EXPECT_EQ(kTrnNoLayer, entries[2]);
    for (uint32_t k = 1; k < 8; ++k) {
        TrnTexBlendHiLayers(terrain, zeros, 0xE4, 0, entries);
        EXPECT_EQ(Entry(0, uint32_t(kChunkDraws[k] - '0')), entries[0]) << k;
    }
}

TEST_F(TrnTexBlendTerrain, ThirdEntryIsDroppedAndLoggedOncePerChunk) {
    // Keys 0, 1, 2: a diagonal of surface 1 and a corner of surface 2
    // make three further entries; the first two stay.
    w.textures = {0, 1, 2};
    w.flags = {0, 0, 0};
    Import();
    const uint8_t corners[4] = {0, 1, 1, 2};  // mask 0110 for surface 1, 1000 for 2
    const uint8_t orders[4] = {0, 1, 1, 2};
    LogWatch log;
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t entries[3];
        TrnTexBlendHiLayers(terrain, corners, TrnCornerOrder(orders), 1, entries);
        EXPECT_EQ(Entry(0, 1), entries[0]);
        EXPECT_EQ(Entry(1, 1, true), entries[1]);
        EXPECT_EQ(Entry(1, 1), entries[2]);
    }
    EXPECT_EQ(1, log.Count(L"TrnTexBlendHiSelectLayers(): a tile of chunk"));
    // Four different keys: three further groups, the first two kept.
    const uint8_t four[4] = {2, 1, 0, 2};
    terrain->tex.work.blendWarned = false;  // a new chunk
    uint32_t entries[3];
    const uint8_t fourOrders[4] = {2, 1, 0, 2};
    TrnTexBlendHiLayers(terrain, four, TrnCornerOrder(fourOrders), 1, entries);
    EXPECT_EQ(Entry(0, 1), entries[0]);
    EXPECT_EQ(Entry(1, 1), entries[1]);           // mask 0010
    EXPECT_EQ(Entry(2, 3, true), entries[2]);     // mask 1001's first pattern
    EXPECT_EQ(2, log.Count(L"TrnTexBlendHiSelectLayers(): a tile of chunk"));
}

TEST_F(TrnTexBlendTerrain, NearVerticesTakeTheirLayersFromTheAtlas) {
    // Chunk (1, 0): surface 0 everywhere but sample (35, 0), of surface
    // 1, so that cells 2 and 3 of row 0 carry a corner of it. Cell (0, 0)
    // has variant 3 stored.
    w.textures = {0, 1};
    w.flags = {0, 0};
    w.surface[w.At(35, 0)] = 1;
    SetVariant(32, 0, 3);
    Import();
    const wchar_t* names[2] = {L"LowerGround.dds", L"UpperGround.dds"};
    TrnSetTextures(terrain, 2, names);
    TrnChunk* chunk = TrnChunkGet(&terrain->chunks, 1, 0);
    TrnChunkSetPosition(chunk, 1, 0, terrain->rect);
    TrnBuildNearVertices(&terrain->update, terrain, chunk);
    const TrnNearVertex* v = terrain->update.nearVertices;
    ASSERT_TRUE(v);
    // Three slots in a 2 x 2 grid: slot 1 at (0.5, 0), slot 2 at (0, 0.5);
    // pattern p at (8.5 + 128 (p & 1), 8.5 + 128 (p >> 1)) / 512, span
    // 111 / 512.
    auto pattern = [](float u, float v, uint32_t p, float out[2]) {
        out[0] = u + (8.5f + 128.0f * float(p & 1)) / 512.0f;
        out[1] = v + (8.5f + 128.0f * float(p >> 1)) / 512.0f;
    };
    const float span = 111.0f / 512;
    float p[2];
    pattern(0.5f, 0, 3, p);  // cell (0, 0), variant 3
    EXPECT_FLOAT_EQ(p[0], v[0].layers[0][0]);
    EXPECT_FLOAT_EQ(p[1], v[0].layers[0][1]);
    EXPECT_FLOAT_EQ(p[0] + span, v[3].layers[0][0]);
    EXPECT_FLOAT_EQ(p[1] + span, v[3].layers[0][1]);
    // Cell (1, 0): the base alone, its variant the chunk's second draw.
    pattern(0.5f, 0, uint32_t(kChunkDraws[1] - '0'), p);
    EXPECT_FLOAT_EQ(p[0], v[4].layers[0][0]);
    EXPECT_FLOAT_EQ(p[1], v[4].layers[0][1]);
    // Cell (2, 0): surface 1 on its NE corner alone, mask 0010: pattern 1.
    const TrnNearVertex* c2 = v + 4 * 2;
    pattern(0, 0.5f, 1, p);
    EXPECT_FLOAT_EQ(p[0], c2[0].layers[1][0]);
    EXPECT_FLOAT_EQ(p[1], c2[0].layers[1][1]);
    // Cell (3, 0): NW corner alone, mask 0001: pattern 3 turned, so NW
    // takes (u + du, v + dv) and SE (u, v).
    const TrnNearVertex* c3 = v + 4 * 3;
    pattern(0, 0.5f, 3, p);
    EXPECT_FLOAT_EQ(p[0] + span, c3[0].layers[1][0]);
    EXPECT_FLOAT_EQ(p[1] + span, c3[0].layers[1][1]);
    EXPECT_FLOAT_EQ(p[0], c3[3].layers[1][0]);
    EXPECT_FLOAT_EQ(p[1], c3[3].layers[1][1]);
    // Absent layers: the blank slot's centre, one texel square.
    EXPECT_FLOAT_EQ(0.25f, c3[0].layers[2][0]);
    EXPECT_FLOAT_EQ(0.25f, c3[0].layers[2][1]);
    EXPECT_FLOAT_EQ(0.25f + 1.0f / 512, c3[3].layers[2][0]);
    EXPECT_FLOAT_EQ(0.25f + 1.0f / 512, c3[3].layers[2][1]);
}

// ---- Low detail ---------------------------------------------------------

namespace {

// Sheets whose every block is opaque with a colour block naming where it
// came from: c0 = surface << 8 | image, c1 = block, indices = the level.
ImgBuffer MarkedSheet(uint32_t surface) {
    ImgBuffer sheet = GrImageAlloc(IMG_FORMAT_DXT3, {128, 128}, 4, nullptr);
    for (uint32_t d = 0; d < 4; ++d) {
        const uint32_t blocks = (8 >> d) * (8 >> d);
        for (uint32_t image = 0; image < 16; ++image)
            for (uint32_t b = 0; b < blocks; ++b) {
                uint8_t* p = sheet[d] + 16 * (image * blocks + b);
                memset(p, 0xFF, 8);
                const uint32_t c0 = surface << 8 | image;
                const uint8_t colour[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(b), uint8_t(b >> 8),
                                           uint8_t(d), 0, 0, 0};
                memcpy(p + 8, colour, 8);
            }
    }
    return sheet;
}

// Every block of every image one flat opaque colour.
ImgBuffer FlatSheet(uint16_t colour) {
    ImgBuffer sheet = GrImageAlloc(IMG_FORMAT_DXT3, {128, 128}, 4, nullptr);
    for (uint32_t d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 16 * (8 >> d) * (8 >> d); ++b) {
            uint8_t* p = sheet[d] + 16 * b;
            memset(p, 0xFF, 8);
            const uint8_t c[8] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8),
                                  0, 0, 0, 0};
            memcpy(p + 8, c, 8);
        }
    return sheet;
}

class TrnTexBlendLo : public TrnTexBlendTerrain {
protected:
    ITerrain::TextureTask task = {1, nullptr, 1, 0, 3, 0};
    TrnChunk* chunk = nullptr;
    void Start(uint32_t level, const std::vector<ImgBuffer>& sheets) {
        Import();
        std::vector<std::wstring> names;
        std::vector<const wchar_t*> pointers;
        for (size_t k = 0; k < sheets.size(); ++k)
            names.push_back(L"Surface" + std::to_wstring(k) + L".dds");
        for (const auto& n : names)
            pointers.push_back(n.c_str());
        TrnSetTextures(terrain, uint32_t(pointers.size()), pointers.data());
        for (size_t k = 0; k < sheets.size(); ++k) {
            TrnTexFile* record = terrain->tex.list.records[uint32_t(k)];
            GrImageFree(record->sheet);
            record->sheet = sheets[k];
        }
        chunk = TrnChunkGet(&terrain->chunks, 1, 0);
        chunk->texturedRing = int32_t(level);
        terrain->update.textureTask = &task;
    }
    void TearDown() override {
        if (terrain)
            terrain->update.textureTask = nullptr;
        TrnTexBlendTerrain::TearDown();
    }
    // Colour block (8 bytes) of tile (tx, ty)'s block (bx, by) on level m.
    const uint8_t* Block(uint32_t m, uint32_t d, uint32_t tx, uint32_t ty, uint32_t bx = 0, uint32_t by = 0) {
        const uint32_t side = 8 >> d;
        return terrain->tex.work.colourImage[m] + 8 * ((ty * side + by) * 32 * side + tx * side + bx);
    }
    uint32_t RunAll() {
        uint32_t steps = 0;
        while (task.stage == 3) {
            int32_t budget = 1000;
            EXPECT_EQ(1u, TrnTexBlendLoStep(terrain, &budget));
            EXPECT_EQ(0, budget);
            ++steps;
        }
        return steps;
    }
};

uint32_t Word16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace


TEST_F(TrnTexBlendLo, StepsCostAThousandAndShortBudgetsDoNothing) {
    Start(2, {MarkedSheet(0)});
    int32_t budget = 999;
    EXPECT_EQ(0u, TrnTexBlendLoStep(terrain, &budget));
    EXPECT_EQ(999, budget);
    EXPECT_EQ(0u, task.word);
    EXPECT_FALSE(terrain->tex.work.colourImage);
    budget = 1500;
    EXPECT_EQ(1u, TrnTexBlendLoStep(terrain, &budget));
    EXPECT_EQ(500, budget);
    EXPECT_EQ(16u, task.word);  // level 2: 16 tile rows a step
    EXPECT_EQ(3u, task.stage);
    ASSERT_TRUE(terrain->tex.work.colourImage);
    EXPECT_TRUE(ImgIsValid(terrain->tex.work.colourImage, IMG_FORMAT_DXT1, {256, 256}, 0, 0));
    EXPECT_EQ(0u, TrnTexBlendLoStep(terrain, &budget));
    EXPECT_EQ(16u, task.word);
    budget = 1000;
    EXPECT_EQ(1u, TrnTexBlendLoStep(terrain, &budget));
    EXPECT_EQ(1u << 16, task.word);  // the next level from row 0
    budget = 1000;
    EXPECT_EQ(1u, TrnTexBlendLoStep(terrain, &budget));
    EXPECT_EQ(4u, task.stage);
    EXPECT_EQ(0u, task.word);
}

TEST_F(TrnTexBlendLo, TilesComposeTheirGroupsImages) {
    // Chunk (1, 0), keys = surface index. Cell (2, 0): NE of surface 1
    // (mask 0010); cell (3, 0): NW (mask 0001). Cell (10, 1): the
    // diagonal NE and SW of surface 1 (mask 0110), one image. Cell
    // (20, 5): four surfaces, the SW one (3, the third further group)
    // dropped. Cell (0, 0) has variant 2 stored.
    w.textures = {0, 1, 2, 3};
    w.flags = {0, 0, 0, 0};
    w.surface[w.At(35, 0)] = 1;
    w.surface[w.At(43, 1)] = 1;
    w.surface[w.At(42, 2)] = 1;
    w.surface[w.At(52, 5)] = 1;
    w.surface[w.At(53, 5)] = 2;
    w.surface[w.At(52, 6)] = 3;
    SetVariant(32, 0, 2);
    Start(2, {MarkedSheet(0), MarkedSheet(1), MarkedSheet(2), MarkedSheet(3)});
    LogWatch log;
    EXPECT_EQ(3u, RunAll());  // two steps of 16 rows, one of 32
    EXPECT_EQ(4u, task.stage);
    EXPECT_EQ(1, log.Count(L"TrnTexBlendLoStep(): a tile of chunk (1, 0)"));
    static const uint32_t kBase[4] = {12, 2, 5, 8};
    struct Want {
        uint32_t c, r, surface, image;
    };
    const Want kSpecial[] = {{2, 0, 1, 2}, {3, 0, 1, 1}, {10, 1, 1, 6}, {20, 5, 2, 2}};
    // Levels 0 and 1 (sheet levels 2 and 3), the generator reseeded
    // between them: the same draws choose the same images.
    for (uint32_t m = 0; m < 2; ++m) {
        const uint32_t d = 2 + m;
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 32; ++c) {
                uint32_t surface = 0;
                uint32_t image = kBase[r == 0 && c == 0 ? 2 : kChunkDraws[32 * r + c] - '0'];
                for (const Want& s : kSpecial)
                    if (s.c == c && s.r == r)
                        surface = s.surface, image = s.image;
                // Cells next to the special ones see their samples too:
                // only cells whose four samples are surface 0 are checked
                // for the base image. The east column and south row of
                // cells take their far corners from the apron.
                const uint32_t x = 32 + c, y = r;
                const bool plain = w.surface[w.At(x, y)] == 0 && w.surface[w.AtApron(x + 1, y)] == 0 &&
                                   w.surface[w.AtApron(x, y + 1)] == 0 && w.surface[w.AtApron(x + 1, y + 1)] == 0;
                if (!plain && surface == 0)
                    continue;
                SCOPED_TRACE(testing::Message() << m << ": " << c << ", " << r);
                const uint32_t side = 8 >> d;
                for (uint32_t b = 0; b < side * side; ++b) {
                    const uint8_t* block = Block(m, d, c, r, b % side, b / side);
                    ASSERT_EQ(surface << 8 | image, Word16(block)) << b;
                    ASSERT_EQ(b, Word16(block + 2));
                    ASSERT_EQ(d, block[4]);
                }
            }
    }
}

TEST_F(TrnTexBlendLo, LevelThreeComposesOneLevelThenDownsamples) {
    // Blue below red: cells 0 to 15 all blue, from cell 16 on red lies
    // over every cell (cell 16 has red on its east corners).
    w.textures = {0, 1};
    w.flags = {0, 0};
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 49; i < 64; ++i)
            w.surface[w.At(i, j)] = 1;
    const uint16_t blue = 0x001F, red = 0xF800;
    Start(3, {FlatSheet(blue), FlatSheet(red)});
    EXPECT_EQ(1u, RunAll());
    EXPECT_EQ(4u, task.stage);
    int32_t budget = 264;
    EXPECT_EQ(0u, TrnTexBlendLoBuildMips(terrain, &budget));
    EXPECT_EQ(264, budget);
    EXPECT_EQ(4u, task.stage);
    budget = 1000;
    EXPECT_EQ(1u, TrnTexBlendLoBuildMips(terrain, &budget));
    EXPECT_EQ(735, budget);
    EXPECT_EQ(5u, task.stage);
    ImgBuffer image = terrain->tex.work.colourImage;
    ASSERT_TRUE(ImgIsValid(image, IMG_FORMAT_DXT1, {128, 128}, 0, 0));
    auto flat = [](uint16_t c) {
        return std::vector<int>{c & 0xFF, c >> 8, c & 0xFF, c >> 8, 0, 0, 0, 0};
    };
    // Levels 0 to 4: 32 >> m blocks across, flat blue in the west half.
    for (uint32_t m = 0; m <= 4; ++m) {
        const uint32_t across = 32 >> m;
        for (uint32_t by = 0; by < across; ++by)
            for (uint32_t bx = 0; bx < across; ++bx)
                ASSERT_EQ(flat(bx < across / 2 ? blue : red), Bytes(image[m] + 8 * (by * across + bx), 8))
                    << m << ": " << bx << ", " << by;
    }
    // Level 5 (4 texels): two blue columns, two red. Red's key (93) is the
    // greatest: colour0 blue, colour1 red, swapped as blue < red, so blue
    // takes code 1 and red code 0: 01 01 00 00 in each row byte.
    const std::vector<int> level5 = {0x00, 0xF8, 0x1F, 0x00, 0x05, 0x05, 0x05, 0x05};
    EXPECT_EQ(level5, Bytes(image[5], 8));
    // Level 6 (2 texels): one blue, one red, repeated across the block.
    const std::vector<int> level6 = {0x00, 0xF8, 0x1F, 0x00, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(level6, Bytes(image[6], 8));
    // Level 7: the mean (31 + 0 + 31 + 0) / 4 = 15 of blue and of red.
    EXPECT_EQ(flat(15 << 11 | 15), Bytes(image[7], 8));
}

TEST_F(TrnTexBlendLo, MissingSurfaceTexturesComposeAsClear) {
    // Surface 1 is in the map but the texture list has one texture: its
    // layer is left out, logged once.
    w.textures = {0, 1};
    w.flags = {0, 0};
    w.surface[w.At(35, 0)] = 1;
    Start(3, {MarkedSheet(0)});
    LogWatch log;
    EXPECT_EQ(1u, RunAll());
    EXPECT_EQ(1, log.Count(L"TrnTexBlendLoStep(): a tile of chunk (1, 0)"));
    // Cell (2, 0) keeps its base image.
    const uint8_t* block = Block(0, 3, 2, 0);
    const uint32_t variant = uint32_t(kChunkDraws[2] - '0');
    static const uint32_t kBase[4] = {12, 2, 5, 8};
    EXPECT_EQ(kBase[variant], Word16(block));
}

TEST_F(TrnTexBlendLo, LevelFourSheetsAssert) {
    Start(3, {MarkedSheet(0)});
    task.word = 1u << 16;  // mip 1 of a level 3 chunk: sheet level 4
    int32_t budget = 1000;
    EXPECT_DEATH(TrnTexBlendLoStep(terrain, &budget), "TrnTexBlend.cpp");
}

TEST_F(TrnTexBlendLo, ASecondImageUnderConstructionAsserts) {
    Start(3, {MarkedSheet(0)});
    terrain->tex.work.colourImage = GrImageAlloc(IMG_FORMAT_DXT1, {128, 128}, 0, nullptr);
    int32_t budget = 1000;
    EXPECT_DEATH(TrnTexBlendLoStep(terrain, &budget), "TrnTexBlend.cpp");
}
