/*
 * Covers zone outlines, coverage rasters, cell population, ground tests and model orientation, and
 * how population works with the zone map. Outline queries on the BSP built by ZnZoneBsp are
 * checked against the independent winding number ZnTestWinding and the brute-force
 * SegmentDistance. Raster tests push a chunk through ZnTestStripped, ZnBloat and ZnImport (Load)
 * and compare every cell with ExpectedCell. Population tests run under the ZnPop fixture, which
 * swaps in recording create, place and close ops and a fixed summary reader. Expected scatters
 * come from ZnPopCases.inc, and TestGround builds a small terrain with slopes, surface flags and
 * optional full-shadow light maps.
 */
#include "GrImage.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Mem.h"
#include "Terrain/TrnQueryFixture.h"
#include "TrnChunk.h"
#include "Zn.h"
#include "ZnChunkWriter.h"
#include "ZnWinding.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// One expected BSP node: a point, a direction and the indices of its front and back children,
// compared field by field with ZnBspNode.
struct ZnTestNode {
    float px, py, dx, dy;
    int32_t front, back;
};
// One expected placement. k is the candidate point index (its bit in the cell mask), t the turn
// whose cosine and sine give forward, plus the model index and scale.
struct ZnTestPopPoint {
    uint32_t k;
    float x, y;
    uint32_t model;
    float t, scale;
};
// Inputs for OneEntry and the cell to populate, the expected instance count and up to five
// expected points in output order.
struct ZnTestPopCase {
    uint32_t seed, level;
    int32_t cx, cy;
    float spacing, density, variation;
    uint8_t noise;
    float weights[3];
    uint32_t modelCount, count;
    ZnTestPopPoint points[5];
};
// Expected ZnNoise values at the 0.5 and 0.125 arguments for one seed and cell.
struct ZnTestNoiseCase {
    uint32_t seed;
    int32_t x, y;
    float half, eighth;
};
#include "ZnPopCases.inc"

// ---- Outline tests against an independent winding number ----

static double SegmentDistance(const std::vector<float>& xy, double x, double y) {
    // Starts far above any real distance, so the first edge always replaces it.
    double best = 1e30;
    // Walks consecutive vertex pairs. The closing edge counts only when the list repeats its first
    // vertex, as every ZoneOf outline here does.
    for (size_t i = 0; i + 3 < xy.size(); i += 2) {
        const double ax = xy[i], ay = xy[i + 1], dx = xy[i + 2] - ax, dy = xy[i + 3] - ay;
        // Projects onto the edge and clamps to its ends. For example, (5, 5) against (0, 0)-(10,
        // 0) gives t = 50 / 100 = 0.5 and a distance of 5. A zero-length edge gives t = NaN, which
        // passes through both comparisons, and fmin then ignores the NaN result.
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::fmin(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

// A zones object holding one zone of the outline (no definition).
struct OneZone {
    ZnZones* zones;
    std::vector<float> xy;
    // n counts floats, not vertices, so the zone gets n / 2 vertices starting at vertex 0.
    explicit OneZone(const float* v, size_t n) : xy(v, v + n) {
        static const float rect[4] = {0, 0, 0, 0};
        // An empty map rectangle is enough: only the vertices, the BSP and the zone list are used.
        zones = ZnCreate(rect, 0);
        IZones::Zone zone = {};
        zone.vertexCount = uint32_t(n / 2);
        zone.firstVertex = 0;
        zones->vertices.AddRange(v, uint32_t(n));
        // ZnZoneBsp appends nodes to zones->bsp and returns the root's index; the tree test
        // expects 0.
        zone.bspRoot = ZnZoneBsp(&zones->bsp, zone.vertexCount, v);
        zones->zones.Add(zone);
    }
    ~OneZone() { ZnDestroy(zones); }
    const IZones::Zone* Zone() const { return &zones->zones[0]; }
};

struct OutlineCase {
    const char* name;
    const float* xy;
    size_t n;
    const ZnTestNode* tree;
    size_t nodes;
};
// Pairs an outline name with its kOutline_ and kTree_ arrays from the .inc file; std::size gives
// the float count and the node count.
#define ZN_OUTLINE(name) {#name, kOutline_##name, std::size(kOutline_##name), kTree_##name, std::size(kTree_##name)}
static const OutlineCase kOutlines[] = {ZN_OUTLINE(square), ZN_OUTLINE(notch), ZN_OUTLINE(comb)};

TEST(ZnZone, TreeOfShuffledEdgesWithSplits) {
    for (const OutlineCase& c : kOutlines) {
        SCOPED_TRACE(c.name);
        OneZone z(c.xy, c.n);
        // An ASSERT, so a short tree ends the case before the loop indexes past its end.
        ASSERT_EQ(c.nodes, z.zones->bsp.Count());
        EXPECT_EQ(0, z.Zone()->bspRoot);
        for (size_t i = 0; i < c.nodes; ++i) {
            SCOPED_TRACE(i);
            const ZnBspNode& got = z.zones->bsp[uint32_t(i)];
            EXPECT_NEAR(c.tree[i].px, got.p[0], 1e-3);
            EXPECT_NEAR(c.tree[i].py, got.p[1], 1e-3);
            EXPECT_NEAR(c.tree[i].dx, got.d[0], 1e-3);
            EXPECT_NEAR(c.tree[i].dy, got.d[1], 1e-3);
            EXPECT_EQ(c.tree[i].front, got.front);
            EXPECT_EQ(c.tree[i].back, got.back);
        }
    }
}

TEST(ZnZone, PointMarginAndSegmentTestsAgreeWithTheWindingNumber) {
    // A fixed seed makes the 2000 points and 500 segments the same on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-100, 1100);
    for (const OutlineCase& c : kOutlines) {
        SCOPED_TRACE(c.name);
        OneZone z(c.xy, c.n);
        // Only the square is treated as convex. For the other outlines the test checks only that a
        // margin answer implies inside and clear.
        const bool convex = std::strcmp(c.name, "square") == 0;
        for (int i = 0; i < 2000; ++i) {
            const float p[2] = {coordinate(random), coordinate(random)};
            const double edge = SegmentDistance(z.xy, p[0], p[1]);
            // Within 0.01 of the outline, float rounding can put the answer on either side, so
            // such points are skipped.
            if (edge < 0.01)
                continue;
            SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]);
            const uint32_t inside = ZnTestWinding(z.xy, p[0], p[1]) != 0;
            ASSERT_EQ(inside, ZnZoneContains(z.zones, z.Zone(), p));
            EXPECT_EQ(inside, ZnZoneContainsWithMargin(z.zones, z.Zone(), p, 0));
            for (float r : {10.0f, 60.0f}) {
                // Skips points whose distance is within 0.01 of the margin, where either answer
                // would be defensible.
                if (std::fabs(edge - r) < 0.01)
                    continue;
                const uint32_t margin = ZnZoneContainsWithMargin(z.zones, z.Zone(), p, r);
                // Inside with a margin is inside and clear of the outline;
                // for a convex outline the converse holds too.
                if (margin) {
                    EXPECT_TRUE(inside);
                    EXPECT_GT(edge, r);
                }
                if (convex) {
                    EXPECT_EQ(inside && edge > r, margin != 0);
                }
            }
        }
        // Segments run from a random point by up to 400 units along each axis.
        std::uniform_real_distribution<float> step(-400, 400);
        for (int i = 0; i < 500; ++i) {
            const float a[2] = {coordinate(random), coordinate(random)};
            const float v[2] = {step(random), step(random)};
            bool some = false, all = true, unclear = false;
            // 401 samples, both ends included. some and all record whether any or every sample
            // lies inside.
            for (int s = 0; s <= 400; ++s) {
                const double x = a[0] + v[0] * s / 400.0, y = a[1] + v[1] * s / 400.0;
                // A segment passing within 0.5 of the outline could touch or cross it between
                // samples, so it is skipped.
                unclear |= SegmentDistance(z.xy, x, y) < 0.5;
                const bool in = ZnTestWinding(z.xy, x, y) != 0;
                some |= in;
                all &= in;
            }
            if (unclear)
                continue;
            SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " along " << v[0] << " " << v[1]);
            // 9 is neither 0 nor 1, so an output the call never writes fails the check.
            uint32_t gotSome = 9, gotAll = 9;
            ZnZoneClassifySegment(z.zones, z.Zone(), a, v, &gotSome, &gotAll);
            EXPECT_EQ(uint32_t(some), gotSome);
            EXPECT_EQ(uint32_t(all), gotAll);
        }
    }
}

TEST(ZnZoneDeathTest, OutlineOfFewerThanThreeVertices) {
    Array<ZnBspNode> nodes;
    const float xy[4] = {0, 0, 100, 0};
    // Two vertices cannot form a zone; the assertion message names ZnZone.cpp.
    EXPECT_DEATH(ZnZoneBsp(&nodes, 2, xy), "ZnZone.cpp");
}

// ---- Coverage raster ----

static const float kMapRect[4] = {0, 0, 24576, 24576};

static ZnTestZone ZoneOf(std::vector<float> xy, uint32_t def = 0, uint8_t seed = 0) {
    // Zero-initialised first; every test that needs another altitude code sets it afterwards.
    ZnTestZone z{};
    z.definition = def;
    z.seed = seed;
    z.altitudeCode = 32768;
    z.xy = std::move(xy);
    return z;
}

// The Stripped chunk through the bloat (which computes the rasters), then
// read.
static ZnZones* Load(const ZnTestChunk& c, const float rect[4] = kMapRect, const wchar_t* names = nullptr) {
    // Rasters are not in the stripped form; ZnBloat computes them, and ZnImport then reads the
    // bloated bytes.
    const std::vector<uint8_t> stripped = ZnTestStripped(c);
    Array<uint8_t> out{256};
    // Returns nullptr when ZnBloat fails, and callers ASSERT on that.
    if (!ZnBloat(rect, 0, uint32_t(stripped.size()), stripped.data(), &out))
        return nullptr;
    return ZnImport(rect, 0, out.Count(), out.Data(), names);
}

// Independently: a side sampled finely with the winding number.
static uint32_t ExpectedCell(const std::vector<float>& xy, int x, int y) {
    // Raster cells are 192 units, so cell (x, y) starts at (192x, 192y).
    const double X = 192.0 * x, Y = 192.0 * y;
    // Each side is a start point and a vector; the four sides close the square.
    const double sides[4][4] = {{X, Y, 192, 0}, {X, Y + 192, 192, 0}, {X, Y + 192, 0, -192}, {X + 192, Y + 192, 0, -192}};
    bool all = true;
    for (const auto& s : sides) {
        bool in = false, out = false;
        // 769 samples a side, one every 0.25 units, ends included.
        for (int k = 0; k <= 768; ++k) {
            const bool w = ZnTestWinding(xy, s[0] + s[2] * k / 768.0, s[1] + s[3] * k / 768.0) != 0;
            in |= w;
            out |= !w;
        }
        // A side with samples both in and out means the outline crosses the cell: partial, 1.
        if (in && out)
            return 1;
        all &= in;
    }
    // Every sample of every side inside gives full coverage, 3.
    if (all)
        return 3;
    // The sides share corners, so with none mixed and not all inside, every side is outside. A
    // zone lying wholly inside the cell therefore reads 0, as ZoneWithinOneCellCoversNothing
    // expects.
    return ZnTestWinding(xy, X, Y) != 0 ? 1 : 0;
}

TEST(ZnZone, RasterByTheFourSidesOfEachCell) {
    // Clockwise closed outlines whose edges keep off the cells' corners.
    const std::vector<std::vector<float>> outlines = {
        {1010, 1030, 1100, 2950, 2010, 2300, 2990, 2990, 3100, 1100, 1010, 1030},
        {500, 500, 500, 1700, 900, 1700, 1000, 700, 1100, 1700, 1500, 1700, 1500, 500, 500, 500},
    };
    ZnTestChunk c;
    for (const auto& xy : outlines)
        c.zones.push_back(ZoneOf(xy));
    ZnZones* zones = Load(c);
    ASSERT_TRUE(zones);
    ASSERT_EQ(outlines.size(), zones->zones.Count());
    for (uint32_t i = 0; i < zones->zones.Count(); ++i) {
        const IZones::Zone* zone = &zones->zones[i];
        // Each raster byte holds four 2-bit cells, so a zone's column span is widened to a
        // multiple of 4.
        EXPECT_EQ(0u, (zone->x1 - zone->x0) % 4);
        for (int32_t y = zone->y0; y < zone->y1; ++y)
            for (int32_t x = zone->x0; x < zone->x1; ++x) {
                SCOPED_TRACE(testing::Message() << i << ": " << x << " " << y);
                EXPECT_EQ(ExpectedCell(outlines[i], int(x), int(y)), ZnZoneRasterCell(zones, zone, x, y));
            }
    }
    ZnDestroy(zones);
}

TEST(ZnZone, RasterOfAZoneWestAndSouthOfTheOrigin) {
    // Maps are centred on the world's origin: cells there count negative.
    static const float rect[4] = {-3072, -3072, 3072, 3072};
    const std::vector<float> xy = {-1010, -990, -1000, -210, 150, -200, -190, -1020, -1010, -990};
    ZnTestChunk c;
    c.zones = {ZoneOf(xy)};
    ZnZones* zones = Load(c, rect);
    ASSERT_TRUE(zones);
    const IZones::Zone* z = &zones->zones[0];
    // floor(-1010 / 192) = -6, ceil(150 / 192) = 1 widened to 2; y -6 to -1.
    EXPECT_EQ((std::vector<int32_t>{-6, -6, 2, -1}), (std::vector<int32_t>{z->x0, z->y0, z->x1, z->y1}));
    for (int32_t y = z->y0; y < z->y1; ++y)
        for (int32_t x = z->x0; x < z->x1; ++x) {
            SCOPED_TRACE(testing::Message() << x << " " << y);
            EXPECT_EQ(ExpectedCell(xy, x, y), ZnZoneRasterCell(zones, z, x, y));
        }
    // Level-1 cell (-3, -3) is raster cell (-3, -3), well inside.
    EXPECT_EQ(3u, ZnZoneRasterCell(zones, z, -3, -3));
    EXPECT_EQ(3u, ZnZoneCoverage(zones, z, 1, -3, -3));
    // Level-0 cell -5 spans -480 to -384, inside raster cell floor(-480 / 192) = -3.
    EXPECT_EQ(3u, ZnZoneCoverage(zones, z, 0, -5, -5));
    ZnDestroy(zones);
}

// 0xFD is 11 11 11 01: cells 0-2 read 3, and cell 3 (576-768, cut at 586) reads 1. 0x55 is 01 01
// 01 01: all of row 1 is partial. x1 = 4 because 586 / 192 = 3.05 rounds up.
TEST(ZnZone, RasterBytesHoldTheFirstCellInTheTopBits) {
    // Worked by hand: the box (-10, -10)-(586, 202) over a map from (0, 0)
    // gives cells x 0-3, y 0-1; row 0 is inside but for the cell across
    // x = 586, row 1 lies across y = 202.
    ZnTestChunk c;
    c.zones = {ZoneOf({-10, -10, -10, 202, 586, 202, 586, -10, -10, -10})};
    ZnZones* zones = Load(c);
    ASSERT_TRUE(zones);
    const IZones::Zone& z = zones->zones[0];
    EXPECT_EQ((std::vector<int32_t>{0, 0, 4, 2}), (std::vector<int32_t>{z.x0, z.y0, z.x1, z.y1}));
    ASSERT_EQ(2u, zones->raster.Count());
    EXPECT_EQ(0xFD, zones->raster[0]);
    EXPECT_EQ(0x55, zones->raster[1]);
    ZnDestroy(zones);
}

TEST(ZnZone, ZoneWithinOneCellCoversNothing) {
    ZnTestChunk c;
    // The square 1000-1100 lies inside cell 5 (960-1152), so no cell side touches it.
    c.zones = {ZoneOf({1000, 1000, 1000, 1100, 1100, 1100, 1100, 1000, 1000, 1000})};
    ZnZones* zones = Load(c);
    ASSERT_TRUE(zones);
    const IZones::Zone* z = &zones->zones[0];
    EXPECT_EQ(5, z->x0);
    EXPECT_EQ(5, z->y0);
    EXPECT_EQ(0u, ZnZoneRasterCell(zones, z, 5, 5));
    for (uint32_t level = 0; level < kZnLevelCount; ++level) {
        // The level's cell holding (1000, 1000): 1000 / (96 << level).
        const int32_t cell = 1000 / (96 << level);
        EXPECT_EQ(0u, ZnZoneCoverage(zones, z, level, cell, cell));
    }
    ZnDestroy(zones);
}

TEST(ZnZone, CoverageOfZoneMapCellsFromTheRaster) {
    static const float rect[4] = {0, 0, 0, 0};
    ZnZones* zones = ZnCreate(rect, 0);
    // Two rasters over cells x 4-7, y 2-3: A rows {3 3 3 3}, {3 3 1 0}; B
    // all 3.
    const uint8_t bytes[4] = {0xFF, 0xF4, 0xFF, 0xFF};
    zones->raster.AddRange(bytes, 4);
    for (uint32_t k = 0; k < 2; ++k) {
        IZones::Zone zone = {};
        zone.rasterOffset = 2 * k;
        zone.x0 = 4, zone.y0 = 2, zone.x1 = 8, zone.y1 = 4;
        zones->zones.Add(zone);
    }
    static const struct {
        uint32_t zone, level;
        int32_t x, y;
        uint32_t coverage;
    } kCases[] = {
        {0, 1, 4, 2, 3},  {0, 1, 7, 3, 0},  {0, 1, 6, 3, 1},  {0, 0, 9, 5, 3},   {0, 0, 8, 4, 3},
        {0, 0, 13, 7, 1}, {0, 2, 2, 1, 3},  {0, 2, 3, 1, 1},  {0, 3, 1, 0, 1},   {0, 0, -1, 4, 0},
        {0, 2, 2, 0, 0},  {1, 3, 1, 0, 1},  {1, 2, 2, 1, 3},  {1, 4, 0, 0, 1},   {1, 1, 8, 2, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.zone << " L" << k.level << " " << k.x << " " << k.y);
        EXPECT_EQ(k.coverage, ZnZoneCoverage(zones, &zones->zones[k.zone], k.level, k.x, k.y));
    }
    zones->zones.Clear();
    ZnDestroy(zones);
}

// ---- Population ----

// Model calls the population makes, recorded.
struct Made {
    // Filled by TestCreate; TestPlace later overwrites the pose, scale and detail.
    std::wstring name;
    uint32_t flags;
    float position[3], forward[3], up[3], scale;
    uint32_t detail;
};
// Points at the running fixture's vector between SetUp and TearDown.
static std::vector<Made>* g_made;
// Set only around ZnCollectPlacements in the recording test.
static const ZnZones* g_recordingWatch;  // no model may be made while it records

static HModel TestCreate(const wchar_t* name, const float position[3], uint32_t flags) {
    if (g_recordingWatch && g_recordingWatch->recording)
        ADD_FAILURE() << "a model made while recording";
    Made m = {};
    m.name = name;
    m.flags = flags;
    std::memcpy(m.position, position, sizeof m.position);
    g_made->push_back(m);
    // The handle is the 1-based index into g_made, so it is never null, and TestPlace subtracts 1.
    return reinterpret_cast<HModel>(uintptr_t(g_made->size()));
}

static void TestPlace(HModel model, const float position[3], const float forward[3], const float up[3], float scale,
                      float, uint32_t detail) {
    Made& m = (*g_made)[reinterpret_cast<uintptr_t>(model) - 1];
    std::memcpy(m.position, position, sizeof m.position);
    std::memcpy(m.forward, forward, sizeof m.forward);
    std::memcpy(m.up, up, sizeof m.up);
    m.scale = scale;
    m.detail = detail;
}

// Handles are plain indices with nothing behind them to release.
static void TestClose(HModel) {}

// Every model reports flags 0 and two records, kinds 0 and 1, each holding 25, 60, 0. The
// recording test's size of 25 x scale follows from these.
static bool TestSummary(const wchar_t*, ZnModelSummary* out) {
    out->flags = 0;
    out->records.Add({0, {25, 60, 0}});
    out->records.Add({1, {25, 60, 0}});
    return true;
}

class ZnPop : public LiveCheckedTest {
protected:
    ZnModelOps previousOps;
    ZnModelSummaryReader previousReader;
    std::vector<Made> made;
    // Only create, place and close are replaced; the other ops keep their previous values, which
    // TearDown restores in full.
    void SetUp() override {
        LiveCheckedTest::SetUp();
        g_made = &made;
        previousOps = *ZnGetModelOps();
        ZnGetModelOps()->create = TestCreate;
        ZnGetModelOps()->place = TestPlace;
        ZnGetModelOps()->close = TestClose;
        previousReader = ZnSetModelSummaryReader(TestSummary);
    }
    void TearDown() override {
        *ZnGetModelOps() = previousOps;
        ZnSetModelSummaryReader(previousReader);
        g_made = nullptr;
        LiveCheckedTest::TearDown();
    }
};

// A zone over the whole map with one definition of one entry.
static ZnTestChunk OneEntry(uint8_t seed, float spacing, float density, float variation, uint8_t noise,
                            std::vector<float> weights, std::vector<uint32_t> flags = {}) {
    ZnTestChunk c;
    ZnTestDef d;
    d.id = 1;
    // Entry fields in order: 1, spacing, 0, density, variation, noise and the model count.
    d.entries = {{1, spacing, 0, density, variation, noise, uint32_t(weights.size())}};
    d.weights = weights;
    d.flags = flags.empty() ? std::vector<uint32_t>(weights.size(), 0) : flags;
    c.defs = {d};
    // The outline reaches 100 past every edge of the 24576 map, so every cell lies wholly inside.
    c.zones = {ZoneOf({-100, -100, -100, 24676, 24676, 24676, 24676, -100, -100, -100}, 1, seed)};
    return c;
}

// A list of names each ended by a null, with one more null after the last. Each name takes 6
// characters, so kNames + 6 starts at b.mdl.
static const wchar_t kNames[] = L"a.mdl\0b.mdl\0c.mdl\0d.mdl\0";

// Bitwise comparison of pose and scale (0 and -0 differ), plus model index and level. Model
// handles and other fields are ignored.
static bool SameInstances(const ZnInstance* a, const ZnInstance* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (std::memcmp(a[i].position, b[i].position, sizeof a[i].position) ||
            std::memcmp(a[i].forward, b[i].forward, sizeof a[i].forward) ||
            std::memcmp(a[i].up, b[i].up, sizeof a[i].up) || a[i].scale != b[i].scale ||
            a[i].modelIndex != b[i].modelIndex || a[i].level != b[i].level)
            return false;
    }
    return true;
}

TEST_F(ZnPop, CellsOnFlatGroundMatchTheSeededScatter) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    ASSERT_TRUE(terrain);
    for (const ZnTestPopCase& k : kPopCases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << " L" << k.level << " " << k.cx << " " << k.cy);
        ZnZones* zones = Load(OneEntry(uint8_t(k.seed), k.spacing, k.density, k.variation, k.noise,
                                       std::vector<float>(k.weights, k.weights + k.modelCount)),
                              kMapRect, kNames);
        ASSERT_TRUE(zones);
        ZnSetTerrain(zones, terrain);
        // The level an entry lands on follows from its settings, so a wrong level in the table
        // stops the case here.
        ASSERT_EQ(k.level, zones->definitions.slots[1]->entries[0].level);
        made.clear();
        ZnInstance out[5], again[5];
        uint32_t mask = 0, mask2 = 0;
        const uint32_t n = ZnPopulateCell(zones, k.level, k.cx, k.cy, out, &mask);
        ASSERT_EQ(k.count, n) << "mask " << mask;
        uint32_t expectedMask = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const ZnTestPopPoint& e = k.points[i];
            SCOPED_TRACE(e.k);
            expectedMask |= 1u << e.k;
            const ZnInstance& got = out[i];
            EXPECT_FLOAT_EQ(e.x, got.position[0]);
            EXPECT_FLOAT_EQ(e.y, got.position[1]);
            // TrnCreateDefault ground is flat at -100.
            EXPECT_FLOAT_EQ(-100.0f, got.position[2]);
            EXPECT_EQ(e.model, got.modelIndex);
            EXPECT_EQ(k.level, got.level);
            EXPECT_NEAR(std::cos(e.t), got.forward[0], 1e-5);
            EXPECT_NEAR(std::sin(e.t), got.forward[1], 1e-5);
            EXPECT_EQ(0.0f, got.forward[2]);
            EXPECT_EQ(-1.0f, got.up[2]);
            EXPECT_FLOAT_EQ(e.scale, got.scale);
            // Only levels above 0 create models; level-0 instances keep a null model and make no
            // create call.
            if (k.level > 0) {
                ASSERT_EQ(n, made.size());
                const Made& m = made[i];
                // Model indices 0, 1 and 2 are the first three names of kNames.
                EXPECT_EQ(std::wstring(e.model == 0 ? L"a.mdl" : (e.model == 1 ? L"b.mdl" : L"c.mdl")), m.name);
                EXPECT_EQ(0u, m.flags);  // no light map: not in full shadow
                EXPECT_FLOAT_EQ(e.scale, m.scale);
                EXPECT_FLOAT_EQ(e.x, m.position[0]);
            } else {
                EXPECT_EQ(0u, made.size());
                EXPECT_EQ(nullptr, got.model);  // not a ground-cover model
            }
        }
        EXPECT_EQ(expectedMask, mask);
        // The same cell again: the same objects.
        EXPECT_EQ(n, ZnPopulateCell(zones, k.level, k.cx, k.cy, again, &mask2));
        EXPECT_EQ(mask, mask2);
        EXPECT_TRUE(SameInstances(out, again, n));
        ZnDestroy(zones);
    }
    TrnDestroy(terrain);
}

TEST_F(ZnPop, CellWhollyInsideSkipsTheMarginTest) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    // Level-4 cells are 1536 units, so cell (1, 1) spans 1536-3072, and raster columns 8-15 fill
    // it.
    const ZnTestPopCase& k = kInsideCase;
    // 1526-3082 leaves cell (1, 1) of level 4 (1536-3072) all inside; 1526-
    // 3000 crosses its last raster column.
    for (float east : {3082.0f, 3000.0f}) {
        SCOPED_TRACE(east);
        ZnTestChunk c = OneEntry(uint8_t(k.seed), k.spacing, k.density, k.variation, k.noise, {1.0f});
        const std::vector<float> outline = {1526, 1526, 1526, east, east, east, east, 1526, 1526, 1526};
        c.zones[0].xy = outline;
        ZnZones* zones = Load(c, kMapRect, kNames);
        ASSERT_TRUE(zones);
        ZnSetTerrain(zones, terrain);
        ZnInstance out[5];
        uint32_t mask = 0;
        const uint32_t n = ZnPopulateCell(zones, 4, 1, 1, out, &mask);
        if (east > 3072) {
            // With coverage 3 the points are the table's, with no margin test, so a point outside
            // the outline survives.
            ASSERT_EQ(3u, ZnZoneCoverage(zones, &zones->zones[0], 4, 1, 1));
            ASSERT_EQ(k.count, n);
            bool past = false;
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_FLOAT_EQ(k.points[i].x, out[i].position[0]);
                EXPECT_FLOAT_EQ(k.points[i].y, out[i].position[1]);
                past |= ZnTestWinding(outline, out[i].position[0], out[i].position[1]) == 0;
            }
            EXPECT_TRUE(past);  // a point beyond the outline, kept
        } else {
            ASSERT_EQ(1u, ZnZoneCoverage(zones, &zones->zones[0], 4, 1, 1));
            // With coverage 1, every point must lie inside and farther than the entry's spacing
            // from the outline.
            for (uint32_t i = 0; i < n; ++i) {
                SCOPED_TRACE(testing::Message() << out[i].position[0] << " " << out[i].position[1]);
                EXPECT_NE(0, ZnTestWinding(outline, out[i].position[0], out[i].position[1]));
                EXPECT_GT(SegmentDistance(outline, out[i].position[0], out[i].position[1]), k.spacing);
            }
        }
        ZnDestroy(zones);
    }
    TrnDestroy(terrain);
}

TEST_F(ZnPop, ZonesInTheMapsLastPartialColumnAreFound) {
    // 2000 units are one whole partition cell of 1536 and a part of one.
    static const float rect[4] = {0, 0, 2000, 2000};
    TrnTerrain* terrain = TrnCreateDefault(rect, 0);
    ZnTestChunk c = OneEntry(5, 100, 1, 0, 4, {1.0f});
    c.zones[0].xy = {1600, 1600, 1600, 1990, 1990, 1990, 1990, 1600, 1600, 1600};
    ZnZones* zones = Load(c, rect, kNames);
    ASSERT_TRUE(zones);
    ZnSetTerrain(zones, terrain);
    Array<uint32_t> found{4};
    const float cell[4] = {1536, 1536, 2304, 2304};
    // The query box is the partition cell 1536-2304, which runs past the map's 2000 edge.
    ZnZonesQuery(zones, cell, &found);
    ASSERT_EQ(1u, found.Count());
    EXPECT_EQ(0u, found[0]);
    ZnDestroy(zones);
    TrnDestroy(terrain);
}

TEST_F(ZnPop, NoiseSamplesTheTableBilinearly) {
    for (const ZnTestNoiseCase& k : kNoiseCases) {
        SCOPED_TRACE(testing::Message() << k.seed << " " << k.x << " " << k.y);
        EXPECT_FLOAT_EQ(k.half, ZnNoise(k.seed, k.x, k.y, 0.5f));
        EXPECT_FLOAT_EQ(k.eighth, ZnNoise(k.seed, k.x, k.y, 0.125f));
    }
}

TEST_F(ZnPop, DensityZeroPlacesNothing) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    for (uint8_t noise : {0, 1, 4}) {
        SCOPED_TRACE(int(noise));
        ZnZones* zones = Load(OneEntry(9, 100, 0, 0, noise, {1.0f}), kMapRect, kNames);
        ASSERT_TRUE(zones);
        ZnSetTerrain(zones, terrain);
        ZnInstance out[5];
        uint32_t mask = 0;
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(0u, ZnPopulateCell(zones, 4, x, 3, out, &mask));
        EXPECT_EQ(0u, mask);
        ZnDestroy(zones);
    }
    TrnDestroy(terrain);
}

TEST_F(ZnPop, NoGroundNoObjects) {
    ZnZones* zones = Load(OneEntry(5, 100, 1, 0, 4, {1.0f}), kMapRect, kNames);
    ASSERT_TRUE(zones);
    ZnInstance out[5];
    uint32_t mask = 0;
    // No terrain was set, so nothing is placed and no model is created.
    EXPECT_EQ(0u, ZnPopulateCell(zones, 4, 2, 2, out, &mask));
    EXPECT_TRUE(made.empty());
    ZnDestroy(zones);
}

// ---- Ground tests ----

// 64 x 64 samples over {0, 0, 6144, 6144}. Columns 40-47 have surface
// flag 0x02, columns 48-55 flag 0x40. Columns 20-39 slope down eastward by
// c per unit, c by row band: 0.5 (rows 0-15), 0.6, 1.7, 1.8 (rows 48-63);
// elsewhere the ground lies at -100.
static const float kSlopes[4] = {0.5f, 0.6f, 1.7f, 1.8f};
static const float kGroundRect[4] = {0, 0, 6144, 6144};

struct TestGround {
    TrnTerrain* terrain = nullptr;
    std::vector<HHandle> maps;
    TestGround() {
        TrnTestWorking work;
        work.width = 64;
        work.height = 64;
        work.Resize();
        // Surface indices 0, 1 and 2 carry flags 0, 0x02 and 0x40.
        work.textures = {0, 0, 0};
        work.flags = {0, 0x02, 0x40};
        for (uint32_t j = 0; j < 64; ++j)
            for (uint32_t i = 0; i < 64; ++i) {
                float z = -100;
                // z grows by c x 96 per 96-unit sample, a fall of c per unit because up is -z here
                // (up[2] is -1 throughout).
                if (i >= 20 && i < 40)
                    z = -100 + kSlopes[j / 16] * 96.0f * float(i - 20);
                else if (i >= 40)
                    z = -100 + kSlopes[j / 16] * 96.0f * 19.0f;
                work.heights[work.At(i, j)] = i >= 40 ? -100.0f : z;
                work.surface[work.At(i, j)] = i >= 40 && i < 48 ? 1 : (i >= 48 && i < 56 ? 2 : 0);
            }
        const std::string bytes = work.Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        // L"\0" gives an empty name list.
        terrain = TrnImport(kGroundRect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                            L"\0", &progress);
    }
    // Tile (x, y) in full shadow: a light map whose every alpha is 255.
    void Shadow(uint32_t x, uint32_t y) {
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT5, {16, 16}, 3, nullptr);
        // A 16 x 16 DXT5 image has 4 x 4-pixel blocks: 16, 4 and 1 of them over the three mip
        // levels.
        const uint32_t blocks[3] = {16, 4, 1};
        for (uint32_t level = 0; level < 3; ++level)
            for (uint32_t b = 0; b < blocks[level]; ++b) {
                uint8_t* block = static_cast<uint8_t*>(image[level]) + 16 * b;
                std::memset(block, 0, 16);
                // In DXT5 the first two bytes are the alpha endpoints. With every index byte zero,
                // each pixel takes endpoint 0, so alpha is 255 everywhere.
                block[0] = block[1] = 255;
            }
        HHandle map = GrTextureCreate(image, IMG_FORMAT_DXT5, {16, 16}, 3, 0x1);
        maps.push_back(map);
        TrnChunk* c = TrnChunkGet(&terrain->chunks, x, y);
        TrnChunkSetPosition(c, x, y, terrain->rect);
        TrnChunkSetTexture(c, map);
        c->texturedRing = 2;
    }
    ~TestGround() {
        if (terrain)
            TrnDestroy(terrain);
        // The terrain is destroyed first, then the light maps it was given are closed.
        for (HHandle m : maps)
            HandleClose(m);
    }
};

TEST_F(ZnPop, GroundTestBySurfaceHeightSlopeAndShadow) {
    TestGround ground;
    ASSERT_TRUE(ground.terrain);
    ground.Shadow(0, 1);  // x 0-3072, y 0-3072
    ZnZones* zones = ZnCreate(kGroundRect, 0);
    ZnSetTerrain(zones, ground.terrain);
    static const struct {
        float x, y, h, altitude;
        uint32_t flags;
        // 0 accepts, 2 rejects and 1 accepts in full shadow. On flat ground at -100, with h 10,
        // altitude -84 passes and -84.5 fails. Flag 0x100 allows down to 120 below, and flags
        // 0x040 and 0x080 reject altitudes even 0.5 above the ground. Flag 0x200 admits surface
        // 0x02, and 0x400 demands surface 0x40. Flag 0x010 keeps the 0.5 band and drops 0.6; 0x008
        // drops 1.7 and keeps 1.8. In shadow, heights up to 76.8 read 1 and taller ones 0.
        uint32_t result;
    } kCases[] = {
        {-5, 3000, 10, 0, 0, 2},        {6200, 100, 10, 0, 0, 2},         // off the map
        {960, 4000, 10, 0, 0, 0},                                        // flat, lit
        {960, 4000, 10, -84, 0, 0},     {960, 4000, 10, -84.5f, 0, 2},    // 16 above
        {960, 4000, 10, -220, 0x100, 0}, {960, 4000, 10, -219, 0x100, 2},  // 120 below
        {960, 4000, 10, -100, 0x040, 0}, {960, 4000, 10, -99.5f, 0x040, 2},
        {960, 4000, 10, -100, 0x080, 0}, {960, 4000, 10, -99.5f, 0x080, 2},
        {960, 4000, 10, 1000, 0x001, 0},                                 // heights not tested
        {4224, 4000, 10, 0, 0, 2},      {4224, 4000, 10, 0, 0x200, 0},    // surface 0x02
        {960, 4000, 10, 0, 0x400, 2},   {4992, 4000, 10, 0, 0x400, 0},    // needs surface 0x40
        {2900, 5400, 10, 0, 0x011, 0},  {2900, 3900, 10, 0, 0x011, 2},    // 0x010: c 0.5 / 0.6
        {2900, 2300, 10, 0, 0x009, 2},  {2900, 800, 10, 0, 0x009, 1},     // 0x008: c 1.7 / 1.8 (in shadow)
        {2900, 2300, 10, 0, 0x019, 2},                                    // 0x010 decides first
        {960, 2000, 10, 0, 0, 1},       {960, 2000, 76.8f, 0, 0, 1},      // full shadow
        {960, 2000, 76.9f, 0, 0, 0},    {960, 2000, 200, 0, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " h " << k.h << " a " << k.altitude << " flags "
                                        << k.flags);
        const float p[2] = {k.x, k.y};
        // Written by the call but not checked here.
        float normal[3];
        EXPECT_EQ(k.result, ZnTerrainTest(zones, p, k.h, k.altitude, k.flags, normal));
    }
    ZnDestroy(zones);
}

TEST_F(ZnPop, OrientationByTheFlagsInOrder) {
    TestGround ground;
    ASSERT_TRUE(ground.terrain);
    ZnZones* zones = ZnCreate(kGroundRect, 0);
    ZnSetTerrain(zones, ground.terrain);
    const float none[3] = {0, 0, 0};
    const float flat[2] = {960, 4000}, slope[2] = {2900, 5400};
    const float t = 1.0f;
    static const struct {
        bool onSlope;
        float t;
        uint32_t flags;
        // On flat ground flags 0x004 and 0x020 give (sin t, -cos t, 0). Flag 0x008 points down the
        // slope when there is one and takes precedence over both.
        float forward[3];
    } kCases[] = {
        {false, 0, 0, {0, 1, 0}},
        {false, 1, 0, {0.5403023f, 0.84147098f, 0}},
        {false, 1, 0x004, {0.84147098f, -0.5403023f, 0}},  // flat: (sin t, -cos t, 0)
        {false, 1, 0x020, {0.84147098f, -0.5403023f, 0}},
        {false, 1, 0x008, {0.5403023f, 0.84147098f, 0}},   // no slope: the plain turn
        {true, 1, 0x008, {1, 0, 0}},                       // down the slope, eastward
        {true, 1, 0x00C, {1, 0, 0}},                       // 0x008 before 0x004
        {true, 1, 0x028, {1, 0, 0}},                       // and before 0x020
    };
    (void)t;
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.onSlope << " " << k.t << " " << k.flags);
        float forward[3], up[3];
        ZnOrient(zones, k.onSlope ? slope : flat, k.t, k.flags, none, forward, up);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(k.forward[i], forward[i], 2e-3) << i;
        EXPECT_NEAR(0, up[0], 2e-3);
        EXPECT_NEAR(0, up[1], 2e-3);
        EXPECT_NEAR(-1, up[2], 2e-3);
    }
    // Leaning with the slope: an orthonormal pair whose up tilts eastward.
    for (uint32_t flags : {0x004u, 0x020u}) {
        SCOPED_TRACE(flags);
        float forward[3], up[3];
        ZnOrient(zones, slope, 1.0f, flags, none, forward, up);
        EXPECT_NEAR(1, forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2], 4e-3);
        EXPECT_NEAR(1, up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 4e-3);
        EXPECT_NEAR(0, forward[0] * up[0] + forward[1] * up[1] + forward[2] * up[2], 4e-3);
        // The up vector keeps within about 45 degrees of vertical: cos 45 is about 0.707.
        EXPECT_LT(up[2], -0.7f);
    }
    ZnDestroy(zones);
}

// A zone of one entry over a part of the test ground.
static ZnZones* GroundZones(TestGround* ground, float spacing, uint32_t flags, std::vector<float> outline,
                            uint16_t altitudeCode = 32768) {
    ZnTestChunk c;
    ZnTestDef d;
    d.id = 1;
    // Density 1, variation 0.2 and noise 0 for a single model; the seed is 17.
    d.entries = {{1, spacing, 0, 1.0f, 0.2f, 0, 1}};
    d.weights = {1.0f};
    d.flags = {flags};
    c.defs = {d};
    c.zones = {ZoneOf(std::move(outline), 1, 17)};
    c.zones[0].altitudeCode = altitudeCode;
    ZnZones* zones = Load(c, kGroundRect, kNames);
    if (zones)
        ZnSetTerrain(zones, ground->terrain);
    return zones;
}

TEST_F(ZnPop, ModelsInFullShadowAreCreatedWithFlag64) {
    TestGround ground;
    ASSERT_TRUE(ground.terrain);
    ground.Shadow(0, 1);
    // Level 3 (spacing 40) over flat ground: x 0-1900, y 100-6000.
    ZnZones* zones = GroundZones(&ground, 40, 0, {100, 100, 100, 6000, 1900, 6000, 1900, 100, 100, 100});
    ASSERT_TRUE(zones);
    ZnInstance out[5];
    uint32_t mask = 0;
    bool shadowed = false, lit = false;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            made.clear();
            const uint32_t n = ZnPopulateCell(zones, 3, x, y, out, &mask);
            ASSERT_EQ(n, made.size());
            for (uint32_t i = 0; i < n; ++i) {
                SCOPED_TRACE(testing::Message() << out[i].position[0] << " " << out[i].position[1]);
                // Objects below y = 3072 stand in the shadowed chunk and must be created with flag
                // 64.
                const bool dark = out[i].position[1] < 3072;
                EXPECT_EQ(dark ? 64u : 0u, made[i].flags);
                EXPECT_EQ(-100.0f, out[i].position[2]);
                (dark ? shadowed : lit) = true;
            }
        }
    EXPECT_TRUE(shadowed && lit);
    ZnDestroy(zones);
}

TEST_F(ZnPop, FlagForZoneAltitudeAndMarginAtTheOutline) {
    TestGround ground;
    ASSERT_TRUE(ground.terrain);
    // Altitude code 32800 = 24.41 rounds to 24; flag 0x040 accepts ground
    // at or below it and stands the model at it.
    const std::vector<float> outline = {150, 150, 300, 1700, 1700, 1500, 1500, 250, 150, 150};
    // 32800 becomes altitude 24, not the flat ground's -100, so every instance standing at 24
    // shows that flag 0x040 took the zone altitude.
    ZnZones* zones = GroundZones(&ground, 60, 0x040, outline, 32800);
    ASSERT_TRUE(zones);
    EXPECT_EQ(24.0f, zones->zones[0].altitude);
    ZnInstance out[5];
    uint32_t mask = 0;
    bool across = false;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // Requires at least one partly covered cell, so the margin test is actually exercised.
            across |= ZnZoneCoverage(zones, &zones->zones[0], 3, x, y) == 1;
            const uint32_t n = ZnPopulateCell(zones, 3, x, y, out, &mask);
            for (uint32_t i = 0; i < n; ++i) {
                SCOPED_TRACE(testing::Message() << out[i].position[0] << " " << out[i].position[1]);
                EXPECT_EQ(24.0f, out[i].position[2]);
                EXPECT_NE(0, ZnTestWinding(outline, out[i].position[0], out[i].position[1]));
                EXPECT_GT(SegmentDistance(outline, out[i].position[0], out[i].position[1]), 60.0);
            }
        }
    EXPECT_TRUE(across);
    ZnDestroy(zones);
}

// ---- With the zone map: coarser levels, recording, coming back ----

// Over the flat default ground: entry 0 on level 4 (spacing 100, keeping
// finer objects 300 away, model a with flags coarseFlags), entry 1 on
// level 3 (spacing 40, model b); both place at fixed offsets (noise 4).
static ZnZones* TwoLevels(bool coarse, uint32_t coarseFlags = 0) {
    ZnTestChunk c;
    ZnTestDef d;
    d.id = 1;
    if (coarse) {
        // The coarse entry keeps finer objects 300 away, with noise 4 giving fixed offsets.
        d.entries.push_back({1, 100, 300, 1.0f, 0.2f, 4, 1});
        d.weights.push_back(1.0f);
        d.flags.push_back(coarseFlags);
    }
    d.entries.push_back({1, 40, 0, 1.0f, 0.2f, 4, 1});
    d.weights.push_back(1.0f);
    d.flags.push_back(0);
    c.defs = {d};
    c.zones = {ZoneOf({-100, -100, -100, 24676, 24676, 24676, 24676, -100, -100, -100}, 1, 3)};
    // Without the coarse entry the name list starts at b.mdl, so the level-3 entry still uses
    // model b.
    return Load(c, kMapRect, coarse ? kNames : kNames + 6);
}

static bool Conflict(const ZnInstance& coarse, const float p[2], float h) {
    // h is the finer spacing, 40 in every call here, so the reach is 340.
    const double reach = 300.0 + h;
    return std::hypot(coarse.position[0] - p[0], coarse.position[1] - p[1]) < reach;
}

// The coarse objects a level-3 point must keep clear of: those of its
// level-4 cell, and the one at point 0 of the cell below (x odd, y even)
// or at point 1 of the cell to the west (both even). neighbourOnly: the
// conflict comes from that neighbour alone.
static bool Blocked(const ZnZones* zones, int32_t x, int32_t y, const float p[2], bool* neighbourOnly) {
    uint32_t n = 0;
    // The shift floors negative indices too, so level-3 cells 2x and 2x + 1 share level-4 cell x.
    const ZnInstance* inst = ZnMapCellInstances(zones, 4, x >> 1, y >> 1, &n);
    bool parent = false;
    for (uint32_t i = 0; i < n; ++i)
        parent |= Conflict(inst[i], p, 40);
    bool near = false;
    const bool below = (x & 1) && !(y & 1), west = !(x & 1) && !(y & 1);
    if (below || west) {
        const int32_t nx = below ? x >> 1 : (x >> 1) - 1, ny = below ? (y >> 1) - 1 : y >> 1;
        const uint32_t point = below ? 0 : 1;
        const uint32_t mask = ZnMapCellWord(zones, 4, nx, ny) >> 24 & 31;
        const ZnInstance* ni = ZnMapCellInstances(zones, 4, nx, ny, &n);
        if (mask >> point & 1) {
            // Instances are stored in point order, one per set mask bit. Point 0 is therefore at
            // index 0, and point 1 sits at index 1 only when point 0 is present.
            const uint32_t index = point == 0 ? 0 : (mask & 1);
            near = Conflict(ni[index], p, 40);
        }
    }
    *neighbourOnly = near && !parent;
    return parent || near;
}

TEST_F(ZnPop, FinerPointsKeepClearOfCoarserObjects) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    ZnZones* with = TwoLevels(true);
    // The same zone without the coarse entry offers the same candidate points, since noise 4 and
    // full density move none.
    ZnZones* without = TwoLevels(false);
    ASSERT_TRUE(with && without);
    ZnSetTerrain(with, terrain);
    ZnSetTerrain(without, terrain);
    const float camera[3] = {12288, 12288, -500}, target[3] = {12388, 12288, -100};
    ZnUpdate(with, camera, target);
    const ZnLevel& fine = with->map.levels[3];
    bool parentSeen = false, neighbourSeen = false;
    for (int32_t y = fine.window.y0; y < fine.window.y1; ++y)
        for (int32_t x = fine.window.x0; x < fine.window.x1; ++x) {
            SCOPED_TRACE(testing::Message() << x << " " << y);
            uint32_t n = 0;
            const ZnInstance* got = ZnMapCellInstances(with, 3, x, y, &n);
            const uint32_t mask = ZnMapCellWord(with, 3, x, y) >> 24 & 31;
            bool neighbourOnly = false;
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_FALSE(Blocked(with, x, y, got[i].position, &neighbourOnly));
            // Without the coarse entry the same points are offered: with
            // fixed offsets and full density the draws move no point. Each
            // one the coarse objects block must be empty, every other taken.
            ZnInstance free[5];
            uint32_t freeMask = 0;
            ZnPopulateCell(without, 3, x, y, free, &freeMask);
            // k walks the five candidate points, and i the instances that free actually holds.
            for (uint32_t k = 0, i = 0; k < 5; ++k) {
                if (!(freeMask >> k & 1)) {  // off the map
                    EXPECT_FALSE(mask >> k & 1) << "point " << k;
                    continue;
                }
                const bool blocked = Blocked(with, x, y, free[i++].position, &neighbourOnly);
                // A point is kept exactly when no coarse object blocks it.
                EXPECT_EQ(!blocked, (mask >> k & 1) != 0) << "point " << k;
                if (blocked)
                    (neighbourOnly ? neighbourSeen : parentSeen) = true;
            }
        }
    // Both kinds of conflict must occur at least once, or the neighbour rule went untested.
    EXPECT_TRUE(parentSeen);
    EXPECT_TRUE(neighbourSeen);
    ZnDestroy(with);
    ZnDestroy(without);
    TrnDestroy(terrain);
}

// Every instance in every window, listed by level, cell, model index and full pose.
static std::vector<std::tuple<uint32_t, int32_t, int32_t, uint32_t, std::vector<float>>> Snapshot(const ZnZones* z) {
    std::vector<std::tuple<uint32_t, int32_t, int32_t, uint32_t, std::vector<float>>> out;
    for (uint32_t l = 0; l < kZnLevelCount; ++l) {
        const ZnWindow& w = z->map.levels[l].window;
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x) {
                uint32_t n = 0;
                const ZnInstance* inst = ZnMapCellInstances(z, l, x, y, &n);
                for (uint32_t i = 0; i < n; ++i) {
                    std::vector<float> v(inst[i].position, inst[i].position + 3);
                    v.insert(v.end(), inst[i].forward, inst[i].forward + 3);
                    v.insert(v.end(), inst[i].up, inst[i].up + 3);
                    v.push_back(inst[i].scale);
                    out.emplace_back(l, x, y, inst[i].modelIndex, v);
                }
            }
    }
    return out;
}

TEST_F(ZnPop, LeavingAndComingBackGivesTheSameScatter) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    ZnTestChunk c = OneEntry(77, 50, 0.7f, 0.4f, 1, {0.3f, 0.7f, 1.0f});
    ZnTestDef& d = c.defs[0];
    d.entries.push_back({1, 150, 50, 0.8f, 0.3f, 0, 1});
    d.weights.push_back(1.0f);
    // A second entry with flag 0x004 adds oriented objects at another spacing.
    d.flags.push_back(0x004);
    ZnZones* zones = Load(c, kMapRect, kNames);
    ASSERT_TRUE(zones);
    ZnSetTerrain(zones, terrain);
    const float here[3] = {6000, 7000, -300}, away[3] = {20000, 20000, -300}, target[3] = {6000, 7100, -100};
    ZnUpdate(zones, here, target);
    const auto first = Snapshot(zones);
    ASSERT_FALSE(first.empty());
    ZnUpdate(zones, away, target);
    // Away from the start the windows hold other cells.
    EXPECT_NE(first, Snapshot(zones));
    ZnUpdate(zones, here, target);
    // Coming back must rebuild bit-for-bit the same objects.
    EXPECT_EQ(first, Snapshot(zones));
    ZnDestroy(zones);
    TrnDestroy(terrain);
}

TEST_F(ZnPop, RecordingWritesEachCellOnceAndNeverFlag2) {
    TrnTerrain* terrain = TrnCreateDefault(kMapRect, 0);
    ZnZones* zones = TwoLevels(true, 0x002);
    ASSERT_TRUE(zones);
    ZnSetTerrain(zones, terrain);
    const float camera[3] = {12288, 12288, -500}, target[3] = {12388, 12288, -100};
    ZnUpdate(zones, camera, target);
    Array<ZnPlacement> out{64};
    // TestCreate fails the test if a model is made while this zones object is recording.
    g_recordingWatch = zones;
    // Asks for placements from level 3 up.
    ZnCollectPlacements(zones, 3, 0, &out);
    g_recordingWatch = nullptr;
    std::set<std::pair<float, float>> seen;
    for (const ZnPlacement& p : out) {
        // The coarse entry carries flag 0x002 and is never recorded, so only b.mdl appears.
        EXPECT_STREQ(L"b.mdl", p.model);
        // The size is the summary's 25 times the instance's scale.
        EXPECT_FLOAT_EQ(25 * p.scale, p.size);
        EXPECT_TRUE(seen.insert({p.position[0], p.position[1]}).second) << p.position[0] << " " << p.position[1];
    }
    // The objects of the window around the camera are among them.
    const ZnLevel& fine = zones->map.levels[3];
    ASSERT_LT(fine.window.x0, fine.window.x1);
    for (int32_t y = fine.window.y0; y < fine.window.y1; ++y)
        for (int32_t x = fine.window.x0; x < fine.window.x1; ++x) {
            uint32_t n = 0;
            const ZnInstance* inst = ZnMapCellInstances(zones, 3, x, y, &n);
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_EQ(1u, seen.count({inst[i].position[0], inst[i].position[1]}));
        }
    ZnDestroy(zones);
    TrnDestroy(terrain);
}
