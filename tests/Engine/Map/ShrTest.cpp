/*
 * Tests the shore strips. ShrBuildStrip turns one chain of points into pairs of outer and shore
 * vertices, with two triangles per edge, for one chunk's rectangle. ShrWave and ShrPhases drive
 * the wave animation. ShrImport reads the chain chunk into a context whose window of chunk cells
 * follows the camera through ShrUpdate. Each cell in the window holds two layer models, built when
 * its chunk comes into the window and released when it leaves, and ShrCollectModelsMasked gathers
 * them by a visibility mask. Lighting and loading through a whole map file are checked on the
 * context's fields.
 */
#include "GrModel.h"
#include "GrMatrix.h"
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapWorldChunkWriter.h"
#include "Shr.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

using ShrTest = MapSmallChunkTest;

// Strip width for a texture 128 texels high: 6/7 of it.
constexpr float kWidth128 = 128 * 0.85714287f;

// A chain record as the import makes it, for the strip builder alone.
struct TestChain {
    ShrChain chain;
    // Fills a chain directly with a 128 by 128 texture size, the size kWidth128 assumes, a null
    // texture and wave rate 0. Opacity defaults to 0.5 and height to 10.
    TestChain(std::vector<ShrPoint> points, bool closed, float opacity = 0.5f, float height = 10) {
        chain.waveRate = 0;
        chain.height = height;
        chain.closed = closed ? 1 : 0;
        chain.opacity = opacity;
        chain.textureWidth = chain.textureHeight = 128;
        chain.texture = nullptr;
        for (ShrPoint p : points)
            chain.points.Add(p);
    }
};

// A rect covering the one 3072-unit chunk at the origin.
static const float kWholeChunk[4] = {0, 0, 3072, 3072};

TEST_F(ShrTest, OpenChainEndsAreClearClosedChainsAreNot) {
    TestChain open({{100, 100}, {200, 100}, {300, 100}}, false);
    Array<ShrVertex> v(16);
    Array<uint16_t> idx(16);
    ASSERT_TRUE(ShrBuildStrip(&open.chain, kWholeChunk, &v, &idx));
    ASSERT_EQ(6u, v.Count());
    // Vertices come in pairs, outer (even) then shore (odd). Edge i gives the triangles (2i, 2i+3,
    // 2i+1) and (2i, 2i+2, 2i+3), so 3 points make 2 edges and 12 indices.
    const std::vector<uint16_t> expected = {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5};
    EXPECT_EQ(expected, std::vector<uint16_t>(idx.begin(), idx.end()));
    // Shore vertices (odd): clear at both ends, floor(0.5 x 255) between;
    // outer vertices (even) always clear.
    const uint8_t alphas[6] = {0, 0, 0, 127, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alphas[i], v[i].colour[3]);
        EXPECT_EQ(255, v[i].colour[0]);
        // v is 1 on the outer row and 0 on the shore.
        EXPECT_EQ(i % 2 ? 0.0f : 1.0f, v[i].v);
    }
    // Every edge runs east: the outer row lies the strip's width north, at
    // half the shore height (z down: shore at height - 1).
    EXPECT_EQ(100.0f, v[0].x);
    EXPECT_NEAR(100 + kWidth128, v[0].y, 1e-3);
    // Height 10 puts the shore at z 9 and the outer row at z 4.5.
    EXPECT_EQ(4.5f, v[0].z);
    EXPECT_EQ(200.0f, v[3].x);
    EXPECT_EQ(100.0f, v[3].y);
    EXPECT_EQ(9.0f, v[3].z);
    // u advances 7/6 per texel of width over each edge's length (the
    // length comes from an estimate good to about 0.5%).
    EXPECT_EQ(0.0f, v[1].u);
    // The first edge is 100 long: 100 x 7/6 / 128 = 0.911. The second edge doubles it.
    EXPECT_NEAR(100 * 7.0 / 6 / 128, v[3].u, 0.006);
    EXPECT_NEAR(200 * 7.0 / 6 / 128, v[5].u, 0.012);

    TestChain closed({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true);
    // This rect reaches below 0, so it takes in the square's sides that lie on x = 0 and y = 0.
    const float around[4] = {-10, -10, 3072, 3072};
    v.Clear();
    idx.Clear();
    ASSERT_TRUE(ShrBuildStrip(&closed.chain, around, &v, &idx));
    ASSERT_EQ(10u, v.Count());  // four points and the first again
    // Four edges of two triangles each make 24 indices.
    EXPECT_EQ(24u, idx.Count());
    // A closed chain has no ends, so every shore vertex keeps 127.
    for (uint32_t i = 1; i < 10; i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(127, v[i].colour[3]);
    }
    // At a corner of a square the two edges' perpendiculars meet at 45
    // degrees: the outer vertex lies width / sqrt(2) along both axes.
    EXPECT_NEAR(kWidth128 / std::sqrt(2.0f), v[0].x, 1e-3);
    EXPECT_NEAR(kWidth128 / std::sqrt(2.0f), v[0].y, 1e-3);
    // The last pair closes the loop at the first point.
    EXPECT_NEAR(v[0].x, v[8].x, 1e-3);
    EXPECT_EQ(0.0f, v[9].x);
    EXPECT_EQ(0.0f, v[9].y);
}

// A chain crossing the edge x = 3072 is drawn in both chunks; the western
// strip runs one point past the edge and the eastern one starts at its
// first point inside.
TEST_F(ShrTest, ChainAcrossAChunkEdgeIsDrawnInBoth) {
    // By x, points 2900 and 3000 lie west of 3072, and 3100 and 3200 lie east of it.
    TestChain chain({{2900, 1000}, {3000, 1100}, {3100, 1200}, {3200, 1300}}, false);
    Array<ShrVertex> west(16), east(16);
    Array<uint16_t> westIdx(16), eastIdx(16);
    ASSERT_TRUE(ShrBuildStrip(&chain.chain, kWholeChunk, &west, &westIdx));
    const float eastRect[4] = {3072, 0, 6144, 3072};
    ASSERT_TRUE(ShrBuildStrip(&chain.chain, eastRect, &east, &eastIdx));
    // The west strip takes 2900, 3000 and 3100: 6 vertices and 12 indices.
    ASSERT_EQ(6u, west.Count());
    EXPECT_EQ(12u, westIdx.Count());
    EXPECT_EQ(3100.0f, west[5].x);  // one point past the edge
    // 3100 is not the chain's end, so its shore vertex keeps 127.
    EXPECT_EQ(127, west[5].colour[3]);
    // The east strip takes 3100 and 3200: one edge, 4 vertices and 6 indices.
    ASSERT_EQ(4u, east.Count());
    EXPECT_EQ(6u, eastIdx.Count());
    EXPECT_EQ(3100.0f, east[1].x);
    EXPECT_EQ(3200.0f, east[3].x);
    EXPECT_EQ(0, east[3].colour[3]);  // the end of the open chain

    const float farRect[4] = {6144, 0, 9216, 3072};
    Array<ShrVertex> none(4);
    Array<uint16_t> noneIdx(4);
    // No point lies near the far chunk, so there is no strip and no indices.
    EXPECT_FALSE(ShrBuildStrip(&chain.chain, farRect, &none, &noneIdx));
    EXPECT_TRUE(noneIdx.Empty());
}

// Rows from ShrWaveCases.inc, each a phase with the offset and alpha expected for it.
static const struct {
    double phase, offset, alpha;
} kWaveCases[] = {
#include "ShrWaveCases.inc"
};

TEST_F(ShrTest, WaveFollowsItsTwoHalves) {
    for (const auto& c : kWaveCases) {
        SCOPED_TRACE(c.phase);
        float offset = 0, alpha = 0;
        ShrWave(c.phase, &offset, &alpha);
        EXPECT_NEAR(c.offset, offset, 1e-6);
        EXPECT_NEAR(c.alpha, alpha, 1e-6);
    }
}

TEST_F(ShrTest, LayerBRunsHalfAPeriodBehindAndRateZeroHolds) {
    static const struct {
        double time;
        float period;
        double a, b;
    } kCases[] = {
        {0, 0, 0.5, 0.5}, {123.25, 0, 0.5, 0.5}, {0, 4, 0, 0.5}, {1, 4, 0.25, 0.75}, {9, 4, 0.25, 0.75},
        {3, 4, 0.75, 0.25}, {0.5, 2, 0.25, 0.75},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.time << " / " << c.period);
        double a = -1, b = -1;
        // Layer A's phase is time / period mod 1, and B's is half a period on. For example, 9 / 4
        // = 2.25 gives 0.25 and 0.75; period 0 holds both at 0.5.
        ShrPhases(c.time, c.period, &a, &b);
        EXPECT_DOUBLE_EQ(c.a, a);
        EXPECT_DOUBLE_EQ(c.b, b);
    }
}

// Chains pick a texture by index into this list: 0 is ShoreTestMissing.dds and 1 is
// ShoreTestOther.dds.
static const std::wstring kTextures = MapTestNameList({L"ShoreTestMissing.dds", L"ShoreTestOther.dds"});

static ShrContext* Import(const float rect[4], const std::string& chunk) {
    return ShrImport(rect, uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()),
                     kTextures.c_str());
}

// Updates with the camera at (x, y, -1000).
static void Update(ShrContext* context, float x, float y, float timeStep = 0, float water = 0) {
    const float camera[3] = {x, y, -1000};
    ShrUpdate(context, camera, timeStep, water);
}

static ShrWindow WindowOf(const ShrContext* context) {
    return context->map.window;
}

// Cells are stored relative to the window's corner, kShrGridSide to a row, so x and y are map
// chunk numbers that must lie inside the window.
static const ShrCell& CellOf(const ShrContext* context, int32_t x, int32_t y) {
    const ShrWindow& w = context->map.window;
    return context->map.cells[uint32_t(x - w.x0) + uint32_t(y - w.y0) * kShrGridSide];
}

// Compares the window's four edges one at a time, so a failure names the edge.
static void ExpectWindow(const ShrWindow& expected, const ShrWindow& actual) {
    EXPECT_EQ(expected.x0, actual.x0);
    EXPECT_EQ(expected.y0, actual.y0);
    EXPECT_EQ(expected.x1, actual.x1);
    EXPECT_EQ(expected.y1, actual.y1);
}

TEST_F(ShrTest, ImportReadsChainsAndRefusesBadOnes) {
    const float rect[4] = {0, 0, 12288, 9216};
    // The chain uses texture 1, height 5, opacity 0.75, wave rate 0.25 and three points, and it is
    // closed.
    ShrContext* context = Import(rect, MapShoreChunk({{1, 5, 0.75f, 0.25f, {{10, 40}, {30, 20}, {20, 50}}, 1}}));
    ASSERT_NE(nullptr, context);
    ASSERT_EQ(1u, context->chains.Count());
    const ShrChain* c = context->chains[0];
    EXPECT_EQ(1u, c->closed);
    EXPECT_EQ(5.0f, c->height);
    EXPECT_EQ(0.75f, c->opacity);
    EXPECT_EQ(0.25f, c->waveRate);
    EXPECT_EQ(3u, c->points.Count());
    // rect is the bounds of the points: x 10 to 30, y 20 to 50.
    EXPECT_EQ(10.0f, c->rect[0]);
    EXPECT_EQ(20.0f, c->rect[1]);
    EXPECT_EQ(30.0f, c->rect[2]);
    EXPECT_EQ(50.0f, c->rect[3]);
    EXPECT_STREQ(L"ShoreTestOther.dds", c->texture);
    // textureWidth is still 0 after import; the texture size is read once strips are built.
    EXPECT_EQ(0u, c->textureWidth);
    // 12288 / 3072 gives 4 columns and 9216 / 3072 gives 3 rows.
    EXPECT_EQ(4, context->map.columns);
    EXPECT_EQ(3, context->map.rows);
    ShrDestroy(context);

    // The cut lengths count a 12-byte header and 20 bytes of chain fields. 12 + 20 + 12 ends
    // inside the second 8-byte point, and 12 + 20 + 16 ends after both points.
    const std::string good = MapShoreChunk({{0, 5, 0.5f, 1, {{10, 40}, {30, 20}}, 0}});
    const struct {
        const char* what;
        std::string chunk;
        const wchar_t* line;
    } kCases[] = {
        {"short header", good.substr(0, 10), L"ShrImport(): no header"},
        {"version 2", MapShoreChunk({}, 2), L"ShrImport(): magic 0x53484f52 version 2"},
        {"opacity 1.5", MapShoreChunk({{0, 5, 1.5f, 1, {{10, 40}, {30, 20}}, 0}}), L"has opacity 1.5"},
        {"opacity below 0", MapShoreChunk({{0, 5, -0.01f, 1, {{10, 40}, {30, 20}}, 0}}), L"has opacity -0.01"},
        {"opacity NaN", MapShoreChunk({{0, 5, std::nanf(""), 1, {{10, 40}, {30, 20}}, 0}}), L"has opacity"},
        {"no points", MapShoreChunk({{0, 5, 0.5f, 1, {}, 0}}), L"ShrImport(): chain 0 has no points"},
        {"texture past the list", MapShoreChunk({{0, 5, 0.5f, 1, {{10, 40}}, 2}}),
         L"ShrImport(): chain 0 names texture 2 of 2"},
        {"points cut", good.substr(0, 12 + 20 + 12), L"ShrImport(): points of chain 0 run past"},
        {"texture cut", good.substr(0, 12 + 20 + 16), L"ShrImport(): chain 0 runs past"},
        {"count past the data", MapShoreChunk({}, 3, 1), L"ShrImport(): chain 0 runs past"},
        {"no end", MapShoreChunk({}, 3, ~0u, false), L"ShrImport(): no end"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(rect, k.chunk));
        EXPECT_EQ(1, log.Count(k.line));
    }
}

// A map of 4 x 3 chunks: the window holds the whole map wherever the
// camera is, also outside the map.
TEST_F(ShrTest, SmallMapKeepsTheWholeMapInTheWindow) {
    // The cameras include one far outside the map and one on its east edge.
    const float rect[4] = {0, 0, 12288, 9216};
    ShrContext* context = Import(rect, MapShoreChunk({}));
    ASSERT_NE(nullptr, context);
    static const float kCameras[][2] = {{1000, 1000}, {12000, 9000}, {6000, 4000}, {-99999, 99999}, {12288, 0}};
    for (const auto& c : kCameras) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        Update(context, c[0], c[1]);
        // The window's far edges are exclusive: 4 columns and 3 rows.
        ExpectWindow({0, 0, 4, 3}, WindowOf(context));
    }
    ShrDestroy(context);
}

// A map of 20 x 20 chunks: the window reaches five chunks each way from
// the camera's chunk, and a camera outside the map is clamped to its edge.
TEST_F(ShrTest, WindowFollowsTheClampedCamera) {
    // 20 chunks of 3072 each way, starting at -30720.
    const float rect[4] = {-30720, -30720, 30720, 30720};
    ShrContext* context = Import(rect, MapShoreChunk({}));
    ASSERT_NE(nullptr, context);
    static const struct {
        float x, y;
        ShrWindow window;
    } kCases[] = {
        {0, 0, {5, 5, 15, 15}},
        {-50000, -50000, {0, 0, 5, 5}},        // clamped to the south-west corner
        {-30720 + 3 * 3072 + 5, 100000, {0, 15, 8, 20}},  // chunk 3, clamped to the north edge
        {40000, 0, {15, 5, 20, 15}},
    };
    // A camera at 0 is in chunk 10, so the window runs from 10 - 5 to 10 + 5. A camera held at the
    // far edge counts as chunk 20 and gives 15 to 20.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Update(context, c.x, c.y);
        ExpectWindow(c.window, WindowOf(context));
    }
    // The last case's camera at 40000 is held at the map's east edge, 30720.
    EXPECT_EQ(30720.0f, context->map.camera[0]);
    EXPECT_EQ(0.0f, context->map.camera[1]);
    ShrDestroy(context);
}

// Chain in chunk (9, 9) of a 20 x 20 map with its origin at (0, 0).
static std::string ChunkNineChain(float rate = 0, float opacity = 1) {
    // The points lie between 27700 and 28300; 27700 / 3072 = 9.02 and 28300 / 3072 = 9.21, all in
    // chunk 9.
    return MapShoreChunk({{0, 5, opacity, rate, {{27700, 27700}, {28000, 28100}, {28300, 28200}}, 0}});
}

TEST_F(ShrTest, CameraWithinAChunkRebuildsNothing) {
    const float rect[4] = {0, 0, 61440, 61440};
    LogWatch log;
    ShrContext* context = Import(rect, ChunkNineChain());
    ASSERT_NE(nullptr, context);
    Update(context, 28000, 28000);
    // 28000 / 3072 = 9.1 gives chunk 9 and a window from 4 to 14.
    ExpectWindow({4, 4, 14, 14}, WindowOf(context));
    const HGrModel a = CellOf(context, 9, 9).layerA;
    const HGrModel b = CellOf(context, 9, 9).layerB;
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Each built cell holds two separate layer models.
    EXPECT_NE(a, b);
    EXPECT_EQ(nullptr, CellOf(context, 10, 9).layerA);
    // The texture size cannot be read, so the chain takes height 128 and logs once.
    EXPECT_EQ(128u, context->chains[0]->textureHeight);
    EXPECT_EQ(1, log.Count(L"Could not get texture dimensions for shore texture."));

    Update(context, 29000, 29500);  // still chunk (9, 9)
    ExpectWindow({4, 4, 14, 14}, WindowOf(context));
    EXPECT_EQ(a, CellOf(context, 9, 9).layerA);
    EXPECT_EQ(b, CellOf(context, 9, 9).layerB);

    Update(context, 31000, 28000);  // chunk (10, 9): the chunk stays built
    ExpectWindow({5, 4, 15, 14}, WindowOf(context));
    EXPECT_EQ(a, CellOf(context, 9, 9).layerA);
    EXPECT_EQ(b, CellOf(context, 9, 9).layerB);
    EXPECT_EQ(1, log.Count(L"Could not get texture dimensions"));  // read once per chain

    Update(context, 61440, 61440);  // far away: released
    // 61440 is held to chunk 20, giving a window from 15 to 20 that leaves chunk 9 outside.
    ExpectWindow({15, 15, 20, 20}, WindowOf(context));
    Update(context, 28000, 28000);  // back: built anew
    EXPECT_NE(nullptr, CellOf(context, 9, 9).layerA);
    ShrDestroy(context);
}

TEST_F(ShrTest, ChainsWithoutAreaMakeNoStrip) {
    const float rect[4] = {0, 0, 12288, 9216};
    // A single point, three points along y = 200, and three along x = 300: each chain's bounds
    // have zero width or zero height.
    ShrContext* context = Import(rect, MapShoreChunk({{0, 5, 1, 0, {{100, 100}}, 0},
                                                      {0, 5, 1, 0, {{100, 200}, {900, 200}, {1500, 200}}, 0},
                                                      {1, 5, 1, 0, {{300, 100}, {300, 800}, {300, 1500}}, 0}}));
    ASSERT_NE(nullptr, context);
    Update(context, 1000, 1000);
    // No cell in the window gets a layer.
    for (const ShrCell& cell : context->map.cells)
        EXPECT_EQ(nullptr, cell.layerA);
    ShrDestroy(context);
}

TEST_F(ShrTest, CollectTakesTheVisibleChunksFromTheNorth) {
    const float rect[4] = {0, 0, 12288, 9216};
    // The first chain crosses x = 3072 and builds chunks (0, 0) and (1, 0). The second, at y 6500
    // to 6700, builds chunk (0, 2).
    ShrContext* context = Import(
        rect, MapShoreChunk({{0, 5, 1, 0, {{2900, 1000}, {3000, 1100}, {3100, 1200}, {3200, 1300}}, 0},
                             {0, 5, 1, 0, {{500, 6500}, {700, 6700}, {900, 6650}}, 0}}));
    ASSERT_NE(nullptr, context);
    Update(context, 1000, 1000);
    const ShrCell& sw = CellOf(context, 0, 0);
    const ShrCell& next = CellOf(context, 1, 0);
    const ShrCell& north = CellOf(context, 0, 2);
    ASSERT_NE(nullptr, sw.layerA);
    ASSERT_NE(nullptr, next.layerA);
    ASSERT_NE(nullptr, north.layerA);

    // With every bit set, every chunk counts as visible.
    uint32_t all[25];
    for (uint32_t& w : all)
        w = ~0u;
    Array<HGrModel> out(8);
    // Three built chunks give six models: the northern row first, west before east within a row,
    // and A before B.
    EXPECT_EQ(6u, ShrCollectModelsMasked(context, all, &out));
    const std::vector<HGrModel> expected = {north.layerA, north.layerB, sw.layerA, sw.layerB, next.layerA,
                                            next.layerB};
    EXPECT_EQ(expected, std::vector<HGrModel>(out.begin(), out.end()));

    // The camera's chunk is (0, 2) counted from the north, at (12, 12) of
    // the mask: chunk (1, 0) is north row 2, mask (13, 12).
    uint32_t one[25] = {};
    one[12] = 1u << 13;
    out.Clear();
    EXPECT_EQ(2u, ShrCollectModelsMasked(context, one, &out));
    EXPECT_EQ((std::vector<HGrModel>{next.layerA, next.layerB}), std::vector<HGrModel>(out.begin(), out.end()));

    // An empty mask collects nothing.
    uint32_t none[25] = {};
    out.Clear();
    EXPECT_EQ(0u, ShrCollectModelsMasked(context, none, &out));
    ShrDestroy(context);
}

// The texture transform of a part: its translation column.
static void Translation(HGrModel model, uint32_t part, float* x, float* y) {
    // Reads the texture transforms of the model and takes rows 0 and 1 of the given part's last
    // column.
    uint32_t count = 0;
    const GrXform* records = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(model), &count, &records);
    ASSERT_LT(part, count);
    *x = records[part].m[0][3];
    *y = records[part].m[1][3];
}

TEST_F(ShrTest, RateZeroHoldsBothLayersAtHalfPhase) {
    const float rect[4] = {0, 0, 61440, 61440};
    ShrContext* context = Import(rect, ChunkNineChain(0));
    ASSERT_NE(nullptr, context);
    // Two updates with different time steps; with rate 0 the layers stay where they were.
    Update(context, 28000, 28000, 0.7f);
    Update(context, 28000, 28000, 1.9f);
    const ShrCell& cell = CellOf(context, 9, 9);
    ASSERT_NE(nullptr, cell.layerA);
    // One chain in the cell gives one period, which is 0 for rate 0.
    ASSERT_EQ(1u, cell.periods.Count());
    EXPECT_EQ(0.0f, cell.periods[0]);
    float x = 0, y = 0;
    Translation(cell.layerA, 0, &x, &y);
    EXPECT_FLOAT_EQ(0, x);
    EXPECT_FLOAT_EQ(0.0625f, y);
    Translation(cell.layerB, 0, &x, &y);
    EXPECT_FLOAT_EQ(-0.65f, x);
    EXPECT_FLOAT_EQ(0.0625f, y);
    ShrDestroy(context);
}

TEST_F(ShrTest, LightingMixesAmbientAndSunlitDiffuse) {
    const float rect[4] = {0, 0, 12288, 9216};
    ShrContext* context = ShrCreate(rect);
    static const struct {
        float z;
        uint8_t diffuse[3];
        float diffuseIntensity;
        uint8_t ambient[3];
        float ambientIntensity;
        uint8_t colour[3];
    } kCases[] = {
        {1, {255, 0, 0}, 1, {0, 0, 255}, 1, {255, 0, 255}},
        {0.5f, {255, 128, 0}, 1, {0, 0, 0}, 1, {127, 64, 0}},
        {1, {255, 255, 255}, 2, {255, 0, 0}, 1, {255, 255, 255}},  // capped
        {-1, {255, 255, 255}, 1, {51, 0, 0}, 1, {0, 0, 0}},        // below 0: black
        {0, {255, 255, 255}, 1, {102, 51, 0}, 0.5f, {51, 25, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.z);
        // Only the direction's z varies here. z 1 adds the whole diffuse and z 0.5 half of it (255
        // x 0.5 = 127, 128 x 0.5 = 64). z 0 adds none and leaves the halved ambient: 102 gives 51
        // and 51 gives 25.
        const float direction[3] = {0, 0, c.z};
        ShrSetLighting(context, direction, c.diffuse, c.diffuseIntensity, c.ambient, c.ambientIntensity);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.colour[i], context->map.colour[i], 1) << i;
    }
    ShrDestroy(context);
}

TEST_F(ShrTest, MapLoadReadsTheChunkWithItsTextures) {
    MapFileWriter file = MapMinimalClientFile();
    // The dependencies chunk supplies the texture names that the shore chunk's chains index.
    file.Add(MapTestId(16, 2, true), MapDependenciesChunk({L"beach.dds"}));
    file.Add(MapTestId(16, 2), MapShoreChunk({{0, 5, 1, 0, {{10, 40}, {30, 20}}, 0}}));
    MapRecord* map = Load(file.Bytes());
    ASSERT_NE(nullptr, map);
    auto* context = static_cast<ShrContext*>(map->shore);
    ASSERT_NE(nullptr, context);
    ASSERT_EQ(1u, context->chains.Count());
    EXPECT_STREQ(L"beach.dds", context->chains[0]->texture);
    // columns is 2 for the minimal file's map.
    EXPECT_EQ(2, context->map.columns);
    MapDestroy(map);

    MapFileWriter bad = MapMinimalClientFile();
    bad.Add(MapTestId(16, 2, true), MapDependenciesChunk({L"beach.dds"}));
    // Opacity 1.5 fails the shore import and with it the whole load, which is logged as a corrupt
    // chunk.
    bad.Add(MapTestId(16, 2), MapShoreChunk({{0, 5, 1.5f, 0, {{10, 40}, {30, 20}}, 0}}));
    LogWatch log;
    EXPECT_EQ(nullptr, Load(bad.Bytes()));
    EXPECT_EQ(1, log.Count(L"corrupt chunk 'Shore Bloated Data'"));
}

static const struct {
    const char* name;
    bool closed;
    std::vector<ShrPoint> points;
    std::vector<ShrPoint> vertices;
} kStripCases[] = {
#include "ShrStripCases.inc"
};

// Where the outer row folds over at a sharp bend the outer corners of a
// quad change places; positions as an outside reference builds them.
TEST_F(ShrTest, FoldedOuterCornersChangePlaces) {
    // Each case from ShrStripCases.inc gives the chain's points and every vertex position
    // expected, pair by pair.
    for (const auto& c : kStripCases) {
        SCOPED_TRACE(c.name);
        TestChain chain(c.points, c.closed);
        Array<ShrVertex> v(16);
        Array<uint16_t> idx(16);
        ASSERT_TRUE(ShrBuildStrip(&chain.chain, kWholeChunk, &v, &idx));
        ASSERT_EQ(c.vertices.size(), v.Count());
        for (uint32_t i = 0; i < v.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.vertices[i].x, v[i].x, 1e-3);
            EXPECT_NEAR(c.vertices[i].y, v[i].y, 1e-3);
        }
    }
}
