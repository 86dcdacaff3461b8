#include "TrnQueryFixture.h"
#include <cmath>

// The ground profile along a segment over the drawn triangles. A terrain of
// w x h samples lies over {0, 0, 96 w, 96 h}, sample (i, j) at
// (96 i, 96 (h - j)).

static float Bumpy(uint32_t i, uint32_t j) {
    return -100.0f + 7.0f * float((i * 3 + j * 5) % 11);
}

static void ExpectPoint(Vec3 expected, Vec3 got, float tolerance) {
    EXPECT_NEAR(expected.x, got.x, tolerance);
    EXPECT_NEAR(expected.y, got.y, tolerance);
    EXPECT_NEAR(expected.z, got.z, tolerance);
}

TEST(TrnQueryLine, SegmentOutsideTheRectangle) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Bumpy);
    Array<Vec3> out(21);
    const float a[2] = {-500, 100}, b[2] = {-100, 900};
    EXPECT_FALSE(TrnQueryLine(t.terrain, a, b, &out));
    ASSERT_EQ(2u, out.Count());
    ExpectPoint({-500, 100, 0}, out[0], 0);
    ExpectPoint({-100, 900, 0}, out[1], 0);
}

TEST(TrnQueryLine, CoincidingPointsAreNotWalked) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Bumpy);
    t.Chunk(0, 0, {});
    Array<Vec3> out(21);
    const float a[2] = {500, 5000};
    EXPECT_TRUE(TrnQueryLine(t.terrain, a, a, &out));
    ASSERT_EQ(2u, out.Count());
    ExpectPoint({500, 5000, 0}, out[0], 0);
    ExpectPoint({500, 5000, 0}, out[1], 0);
    out.Clear();
    const float outside[2] = {6144, 5000};  // the east edge is outside
    EXPECT_FALSE(TrnQueryLine(t.terrain, outside, outside, &out));
    EXPECT_EQ(2u, out.Count());
}

TEST(TrnQueryLine, SegmentWithinOneTriangle) {
    // z = -100 + 3 i: tile (0, 0) shown as one square lies on the plane.
    // The start's height comes from the drawn surface over a disc of
    // radius 1: 1/32 higher than the point itself.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 3.0f * float(i); });
    t.Chunk(0, 0, {});
    Array<Vec3> out(21);
    const float a[2] = {500, 5000}, b[2] = {800, 5200};
    EXPECT_TRUE(TrnQueryLine(t.terrain, a, b, &out));
    ASSERT_EQ(2u, out.Count());
    ExpectPoint({500, 5000, -100 + 500 / 32.0f - 1 / 32.0f}, out[0], 1e-3f);
    ExpectPoint({800, 5200, -100 + 800 / 32.0f}, out[1], 1e-3f);
}

TEST(TrnQueryLine, SegmentAlongTriangleEdges) {
    // A tile at full resolution; the segment runs along sample row 10
    // (y = 5184) from sample 3 to sample 8, on the cells' edges, which the
    // walk follows as parallel edges: every point lies on that line at the
    // linear mix of its two samples; each step leaves a point where it
    // enters its triangle, one unit past the vertex before; the end on the
    // last edge is the last point.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Bumpy);
    TrnChunk* c = TrnChunkGet(&t.terrain->chunks, 0, 0);
    TrnChunkSetPosition(c, 0, 0, t.terrain->rect);
    TrnChunkBoxReset(&c->box);
    for (const float offset : {0.0f, 0.00005f}) {
        SCOPED_TRACE(offset);
        Array<Vec3> out(21);
        const float a[2] = {288, 5184 + offset}, b[2] = {768, 5184 + offset};
        EXPECT_TRUE(TrnQueryLine(t.terrain, a, b, &out));
        bool seen[6] = {};
        for (uint32_t k = 1; k < out.Count(); ++k) {
            SCOPED_TRACE(k);
            const Vec3 p = out[k];
            EXPECT_NEAR(5184.0f, p.y, 1e-3f);
            ASSERT_GE(p.x, 287.9f);
            ASSERT_LE(p.x, 768.1f);
            const float s = p.x / 96.0f;
            const uint32_t i = uint32_t(std::floor(s)) < 63 ? uint32_t(std::floor(s)) : 63;
            const float f = s - float(i);
            EXPECT_NEAR(t.Height(i, 10) * (1 - f) + t.Height(i + 1, 10) * f, p.z, 1e-3f);
            const float past = p.x - 96.0f * std::floor(p.x / 96.0f + 0.001f);
            if (past < 1.01f && i >= 3 && i <= 8)
                seen[i - 3] = true;
        }
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_TRUE(seen[k]) << "sample " << k + 3;
        EXPECT_NEAR(t.Height(8, 10), out[out.Count() - 1].z, 1e-3f);
        EXPECT_NEAR(768.0f, out[out.Count() - 1].x, 1e-3f);
    }
}

TEST(TrnQueryLine, EveryPointLiesOnTheDrawnMesh) {
    TrnQueryTerrain t;
    t.Make(96, 96, 0, Bumpy);
    TrnChunk* chunks[3] = {t.Chunk(0, 0, {0, 1, 6, 27, 4}), t.Chunk(1, 0, {0, 2}), t.Chunk(1, 1, {0, 3, 14})};
    std::vector<std::array<Vec3, 3>> drawn;
    for (TrnChunk* c : chunks) {
        const auto d = t.Drawn(c);
        drawn.insert(drawn.end(), d.begin(), d.end());
    }
    static const float kSegments[][4] = {
        {100, 9100, 5900, 6300},  // across tiles (0, 0) and (1, 0)
        {500, 8000, 5000, 3500},  // (0, 0), (0, 1) has no record, (1, 1)
        {3100, 9000, 3100, 4000}, // north to south near the tiles' border
        {6000, 4000, 3500, 7000},
    };
    for (const auto& seg : kSegments) {
        SCOPED_TRACE(testing::Message() << seg[0] << " " << seg[1] << " " << seg[2] << " " << seg[3]);
        Array<Vec3> out(21);
        EXPECT_TRUE(TrnQueryLine(t.terrain, seg, seg + 2, &out));
        ASSERT_GE(out.Count(), 2u);
        for (uint32_t k = 1; k < out.Count(); ++k) {
            SCOPED_TRACE(k);
            const Vec3 p = out[k];
            bool onMesh = false;
            for (const auto& tri : drawn)
                if (TrnTestInside(tri, p.x, p.y, 1e-2f) && std::fabs(TrnTestPlaneZ(tri, p.x, p.y) - p.z) < 1e-2f)
                    onMesh = true;
            EXPECT_TRUE(onMesh) << p.x << " " << p.y << " " << p.z;
            // Tile (0, 1) (x < 3072, y < 6144) has no record: no points.
            EXPECT_FALSE(p.x < 3071 && p.y < 6143);
            float shown = 0;
            ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {p.x, p.y, 0}, &shown));
            // Radius 0 counts as 1: within the steepest slope, 77 / 96 a unit.
            EXPECT_LE(shown, p.z + 1e-2f);
            EXPECT_GE(shown, p.z - 1.0f);
        }
        // Consecutive points differ by more than 0.1 somewhere.
        for (uint32_t k = 0; k + 1 < out.Count(); ++k) {
            const Vec3 a = out[k], b = out[k + 1];
            EXPECT_TRUE(std::fabs(a.x - b.x) > 0.1f || std::fabs(a.y - b.y) > 0.1f || std::fabs(a.z - b.z) > 0.1f);
        }
    }
}

TEST(TrnQueryLine, TilesWithoutARecordAddNoPoints) {
    // Only tile (1, 0) has a record: the profile starts at the segment's
    // start and then lies east of x = 3072. (Three tiles across, so that
    // tile (1, 0)'s east corners are samples of the plane, not the apron.)
    TrnQueryTerrain t;
    t.Make(96, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 3.0f * float(i); });
    t.Chunk(1, 0, {});
    Array<Vec3> out(21);
    const float a[2] = {1000, 5000}, b[2] = {5000, 5500};
    EXPECT_TRUE(TrnQueryLine(t.terrain, a, b, &out));
    ASSERT_EQ(3u, out.Count());
    ExpectPoint({1000, 5000, -100 + 1000 / 32.0f - 1 / 32.0f}, out[0], 1e-3f);
    // Where the segment enters tile (1, 0): x 3072, y 5000 + 500 x 2072 /
    // 4000 = 5259; then its end, both on the plane.
    ExpectPoint({3072, 5259, -4}, out[1], 1e-2f);
    ExpectPoint({5000, 5500, -100 + 5000 / 32.0f}, out[2], 1e-3f);
    // No record anywhere: the fallback.
    TrnChunkRelease(&t.terrain->chunks, 1, 0);
    out.Clear();
    EXPECT_TRUE(TrnQueryLine(t.terrain, a, b, &out));
    EXPECT_EQ(2u, out.Count());
}

TEST(TrnQueryLine, PolylineDedupe) {
    // Of more than two points, one within 0.1 of the next in x, y and z
    // goes; the last always stays; two points or fewer stay as they are.
    static const struct {
        std::vector<Vec3> in, out;
    } kCases[] = {
        {{{0, 0, 0}, {0.05f, 0, 0}, {5, 0, 0}}, {{0.05f, 0, 0}, {5, 0, 0}}},
        {{{0, 0, 0}, {0.05f, 0, 0.2f}, {5, 0, 0}}, {{0, 0, 0}, {0.05f, 0, 0.2f}, {5, 0, 0}}},
        {{{0, 0, 0}, {0.05f, 0.05f, 0.05f}, {0.1f, 0.1f, 0.1f}}, {{0.1f, 0.1f, 0.1f}}},
        {{{0, 0, 0}, {0.01f, 0, 0}}, {{0, 0, 0}, {0.01f, 0, 0}}},
        {{{1, 2, 3}}, {{1, 2, 3}}},
        {{}, {}},
    };
    for (size_t n = 0; n < std::size(kCases); ++n) {
        SCOPED_TRACE(n);
        const auto& c = kCases[n];
        Array<Vec3> out(21);
        TrnPolylineDedupe(c.in.data(), uint32_t(c.in.size()), &out);
        ASSERT_EQ(c.out.size(), out.Count());
        for (uint32_t k = 0; k < out.Count(); ++k)
            ExpectPoint(c.out[k], out[k], 0);
    }
}

TEST(TrnQueryLine, TriangleHeightAt) {
    // Plane through (0, 0, 1), (10, 0, 3), (0, 10, -2): z = 1 + x / 5 - 3 y / 10.
    TrnTriangle tri;
    tri.p0 = {0, 0, 1};
    tri.p1 = {10, 0, 3};
    tri.p2 = {0, 10, -2};
    tri.e0 = Vec3Sub(tri.p1, tri.p0);
    tri.e1 = Vec3Sub(tri.p2, tri.p1);
    tri.e2 = Vec3Sub(tri.p0, tri.p2);
    const float point[2] = {4, 6};
    const Vec3 p = TrnTriangleHeightAt(tri, point);
    EXPECT_EQ(4.0f, p.x);
    EXPECT_EQ(6.0f, p.y);
    EXPECT_NEAR(1 + 0.8f - 1.8f, p.z, 1e-5f);
}

TEST(TrnQueryLineDeathTest, LineWantsContextZero) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Bumpy);
    t.terrain->context = 1;
    Array<Vec3> out(21);
    const float a[2] = {100, 100}, b[2] = {200, 200};
    EXPECT_DEATH(TrnQueryLine(t.terrain, a, b, &out), "TrnQueryLine.cpp");
    t.terrain->context = 0;
}
