#include "Hash.h"
#include "LogWatch.h"
#include "TrnQueryFixture.h"
#include <algorithm>
#include <cmath>

// Decal geometry and normals. A terrain of w x h samples lies over
// {0, 0, 96 w, 96 h}, sample (i, j) at (96 i, 96 (h - j)).

namespace {

struct Decal {
    std::vector<Vec3> vertices;
    std::vector<uint16_t> indices;
};

Decal Read(HGrGeoset geoset) {
    Decal d;
    const GrGeoset* g = GrGeosetFromHandle(geoset);
    d.vertices.resize(GrGeosetGetActiveVertexCount(g) + 1);
    d.indices.resize(GrGeosetGetIndexCount(g) + 1);
    uint32_t base = 0, position = 0;
    GrGeosetAppendTo(g, d.vertices.data(), GR_FVF_POSITION, d.indices.data(), &base, &position, nullptr, nullptr);
    d.vertices.resize(base);
    d.indices.resize(position);
    return d;
}

using Tri = std::array<float, 9>;

std::vector<Tri> Triangles(const std::vector<Vec3>& v) {
    std::vector<Tri> out;
    for (size_t k = 0; k + 2 < v.size(); k += 3)
        out.push_back({v[k].x, v[k].y, v[k].z, v[k + 1].x, v[k + 1].y, v[k + 1].z, v[k + 2].x, v[k + 2].y,
                       v[k + 2].z});
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Tri> Triangles(const std::vector<std::array<Vec3, 3>>& drawn) {
    std::vector<Vec3> v;
    for (const auto& t : drawn)
        v.insert(v.end(), t.begin(), t.end());
    return Triangles(v);
}

float Flat(uint32_t, uint32_t) {
    return -100.0f;
}

}  // namespace

TEST(TrnQueryGeo, DiscOfRadiusZeroYieldsNothing) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalDisc(t.terrain, {1000, 1000, 50}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(1u, changed);
    TrnQueryDecalDisc(t.terrain, {1000, 1000, 0}, &geoset, &signature, &changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, signature);
    EXPECT_EQ(1u, changed);
}

TEST(TrnQueryGeo, SameDiscTwiceKeepsTheGeoset) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t j) { return float((i * 7 + j * 3) % 13); });
    t.Chunk(0, 0, {0, 1, 6});
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalDisc(t.terrain, {1500, 5000, 700}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(1u, changed);
    const HGrGeoset first = geoset;
    const uint32_t kept = signature;
    TrnQueryDecalDisc(t.terrain, {1500, 5000, 700}, &geoset, &signature, &changed);
    EXPECT_EQ(first, geoset);
    EXPECT_EQ(kept, signature);
    EXPECT_EQ(0u, changed);
    // Moved: new triangles, a new geoset.
    TrnQueryDecalDisc(t.terrain, {2600, 4000, 700}, &geoset, &signature, &changed);
    EXPECT_EQ(1u, changed);
    EXPECT_NE(kept, signature);
    HandleCloseIfSet(geoset);
}

TEST(TrnQueryGeo, SignatureAndIndexList) {
    // Tile (0, 0) shown as one square; a disc of radius 10 at (500, 5500)
    // lies in its north-west root triangle only: apex (0, 0), then (32, 0)
    // and (0, 32), three vertices and the indices 0, 1, 2 padded with 0.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t j) { return float(i) - 2 * float(j); });
    t.Chunk(0, 0, {});
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalDisc(t.terrain, {500, 5500, 10}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    const Decal d = Read(geoset);
    const std::vector<Vec3> expected = {{0, 6144, 0}, {3072, 6144, 32}, {0, 3072, -64}};
    ASSERT_EQ(expected.size(), d.vertices.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].x, d.vertices[k].x);
        EXPECT_EQ(expected[k].y, d.vertices[k].y);
        EXPECT_EQ(expected[k].z, d.vertices[k].z);
    }
    const std::vector<uint16_t> indices = {0, 1, 2, 0};
    EXPECT_EQ(indices, d.indices);
    EXPECT_EQ(HashBytes(d.vertices.data(), 36) ^ 3u, signature);
    // Without a record: both triangles of the cell, (NW, NE, SW) and
    // (SE, NE, SW), six indices.
    TrnChunkRelease(&t.terrain->chunks, 0, 0);
    TrnQueryDecalDisc(t.terrain, {1020, 5124, 10}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    const Decal cell = Read(geoset);
    const std::vector<Vec3> cellExpected = {{960, 5184, -10}, {1056, 5184, -9}, {960, 5088, -12},
                                            {1056, 5088, -11}, {1056, 5184, -9}, {960, 5088, -12}};
    ASSERT_EQ(cellExpected.size(), cell.vertices.size());
    for (size_t k = 0; k < cellExpected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cellExpected[k].x, cell.vertices[k].x);
        EXPECT_EQ(cellExpected[k].y, cell.vertices[k].y);
        EXPECT_EQ(cellExpected[k].z, cell.vertices[k].z);
    }
    EXPECT_EQ(6u, cell.indices.size());
    EXPECT_EQ(HashBytes(cell.vertices.data(), 72) ^ 6u, signature);
    HandleClose(geoset);
}

TEST(TrnQueryGeo, DiscAcrossTwoChunksBuiltOrNot) {
    // A disc of radius 100 on the border x = 3072 of tiles (0, 0) and
    // (1, 0), 1536 south of their north edge.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalDisc(t.terrain, {3072, 4608, 100}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    {
        // Not built: full-resolution cells of both tiles, columns 30 to 33
        // and rows 14 to 17 (the disc's box is 200 wide): 16 cells.
        const Decal d = Read(geoset);
        EXPECT_EQ(16u * 6, d.vertices.size());
        bool west = false, east = false;
        for (const Vec3& v : d.vertices) {
            EXPECT_EQ(0.0f, std::fmod(v.x, 96.0f));
            EXPECT_EQ(0.0f, std::fmod(v.y, 96.0f));
            EXPECT_EQ(-100.0f, v.z);
            west |= v.x < 3072;
            east |= v.x > 3072;
        }
        EXPECT_TRUE(west && east);
    }
    // Built and shown as one square each: the south-east root triangle of
    // tile (0, 0) and the north-west one of tile (1, 0), apex first.
    t.Chunk(0, 0, {});
    t.Chunk(1, 0, {});
    TrnQueryDecalDisc(t.terrain, {3072, 4608, 100}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(1u, changed);
    const Decal d = Read(geoset);
    const std::vector<Vec3> expected = {
        {3072, 3072, -100}, {0, 3072, -100},    {3072, 6144, -100},
        {3072, 6144, -100}, {6144, 6144, -100}, {3072, 3072, -100},
    };
    ASSERT_EQ(expected.size(), d.vertices.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].x, d.vertices[k].x);
        EXPECT_EQ(expected[k].y, d.vertices[k].y);
        EXPECT_EQ(expected[k].z, d.vertices[k].z);
    }
    HandleClose(geoset);
}

TEST(TrnQueryGeo, DecalOfABuiltChunkIsItsDrawnTriangles) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t j) { return float((i * 5 + j * 11) % 17) * 10; });
    const TrnChunk* c = t.Chunk(0, 0, {0, 1, 2, 6, 9, 27});
    t.terrain->update.window[2] = 1;  // only this chunk is built
    t.terrain->update.window[3] = 1;
    const auto drawn = t.Drawn(c);
    ASSERT_FALSE(drawn.empty());
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    // The whole tile.
    TrnQueryDecalDisc(t.terrain, {1536, 4608, 2500}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(Triangles(drawn), Triangles(Read(geoset).vertices));
    // A small disc: drawn triangles only, and every drawn triangle whose
    // corner lies inside the disc.
    const float cx = 700, cy = 5600, r = 300;
    TrnQueryDecalDisc(t.terrain, {cx, cy, r}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    const auto got = Triangles(Read(geoset).vertices);
    const auto all = Triangles(drawn);
    size_t expectedMin = 0;
    for (const auto& tri : drawn) {
        bool corner = false;
        for (const Vec3& v : tri)
            corner |= (v.x - cx) * (v.x - cx) + (v.y - cy) * (v.y - cy) < r * r;
        if (corner) {
            ++expectedMin;
            EXPECT_TRUE(std::binary_search(got.begin(), got.end(), Triangles(std::vector<std::array<Vec3, 3>>{tri})[0]));
        }
    }
    EXPECT_GE(got.size(), expectedMin);
    for (const Tri& g : got)
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), g));
    HandleClose(geoset);
}

TEST(TrnQueryGeo, QuadOfEitherWinding) {
    // The square 200..800 east, 5344..5944 north reaches cells 2 to 8 both
    // ways: 49 cells clockwise. Counter-clockwise no cell corner is inside
    // it, so only the 24 cells its edges pass through count.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float cw[4][2] = {{200, 5944}, {800, 5944}, {800, 5344}, {200, 5344}};
    const float ccw[4][2] = {{200, 5344}, {800, 5344}, {800, 5944}, {200, 5944}};
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalQuad(t.terrain, cw, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(49u * 6, Read(geoset).vertices.size());
    TrnQueryDecalQuad(t.terrain, ccw, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(24u * 6, Read(geoset).vertices.size());
    // On a built chunk shown as one square the clockwise quad meets the
    // north-west root triangle: inside it, no edge crossing.
    t.Chunk(0, 0, {});
    TrnQueryDecalQuad(t.terrain, cw, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(3u, Read(geoset).vertices.size());
    HandleClose(geoset);
}

TEST(TrnQueryGeo, ShapeOutsideTheWindowYieldsNothing) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    t.terrain->update.window[0] = 1;
    t.terrain->update.window[1] = 1;
    HGrGeoset geoset = nullptr;
    uint32_t signature = 7, changed = 0;
    TrnQueryDecalDisc(t.terrain, {1000, 5000, 200}, &geoset, &signature, &changed);  // tile (0, 0)
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, signature);
    EXPECT_EQ(1u, changed);
    TrnQueryDecalDisc(t.terrain, {-1000, 5000, 200}, &geoset, &signature, &changed);  // beside the terrain
    EXPECT_EQ(nullptr, geoset);
    TrnQueryDecalDisc(t.terrain, {4000, 1000, 200}, &geoset, &signature, &changed);  // tile (1, 1)
    EXPECT_TRUE(geoset);
    HandleCloseIfSet(geoset);
}

TEST(TrnQueryGeo, DecalStopsAt16383Vertices) {
    // 64 x 64 cells, two triangles each: 24576 vertices wanted.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    LogWatch log;
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TrnQueryDecalDisc(t.terrain, {3072, 3072, 9000}, &geoset, &signature, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(16383u, Read(geoset).vertices.size());
    EXPECT_EQ(1, log.Count(L"TrnQueryDecalDisc(): decal beyond 16383 vertices"));
    // The same decal again: no new geoset, no new line.
    TrnQueryDecalDisc(t.terrain, {3072, 3072, 9000}, &geoset, &signature, &changed);
    EXPECT_EQ(0u, changed);
    EXPECT_EQ(1, log.Count(L"TrnQueryDecalDisc(): decal beyond 16383 vertices"));
    HandleClose(geoset);
}

TEST(TrnQueryGeoDeathTest, DecalWantsContextZero) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    t.terrain->context = 2;
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    EXPECT_DEATH(TrnQueryDecalDisc(t.terrain, {1000, 1000, 5}, &geoset, &signature, &changed), "TrnQueryGeo.cpp");
    t.terrain->context = 0;
}

// ---- Normals ------------------------------------------------------------

static void ExpectNormal(const float expected[3], const float got[3], float tolerance) {
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(expected[k], got[k], tolerance) << "component " << k;
}

TEST(TrnQueryGeo, NormalOnFlatGroundPointsUp) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float up[3] = {0, 0, -1};
    for (const float p : {0.0f, 1000.0f, 3072.0f, 6143.0f}) {
        SCOPED_TRACE(p);
        float n[3];
        const float point[2] = {p, 6144 - p};
        TrnQueryNormal(t.terrain, point, n);
        ExpectNormal(up, n, 1.0f / 256);
        for (const float r : {0.0f, 95.0f, 96.0f, 500.0f, 5000.0f}) {
            TrnQueryNormalDisc(t.terrain, {p, 6144 - p, r}, n);
            ExpectNormal(up, n, 1.0f / 256);
        }
    }
}

TEST(TrnQueryGeo, NormalOfTheTriangleUnderThePoint) {
    // Cell (10, 10), north-west corner (960, 5184), one corner raised by 96
    // (z -196). NE raised: the NW triangle's normal (-9216, 0, -9216) and
    // the SE one's (0, -9216, -9216), both (1/sqrt 2) long. SE raised:
    // the NW triangle stays flat, the SE one is (-9216, 9216, -9216).
    const float h = 0.70710678f, third = 0.57735027f;
    static const struct { uint32_t i, j; float fx, fy; float n[3]; } kCases[] = {
        {11, 10, 20, 30, {-h, 0, -h}},  {11, 10, 70, 60, {0, -h, -h}},
        {11, 11, 20, 30, {0, 0, -1}},   {11, 11, 70, 60, {-third, third, -third}},
        {11, 11, 48, 48, {0, 0, -1}},  // fx + fy = 96 is the north-west triangle's
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.i << " " << c.j << " " << c.fx << " " << c.fy);
        TrnQueryTerrain t;
        t.Make(64, 64, 0, [&](uint32_t i, uint32_t j) { return i == c.i && j == c.j ? -196.0f : -100.0f; });
        const float point[2] = {960 + c.fx, 5184 - c.fy};
        float n[3];
        TrnQueryNormal(t.terrain, point, n);
        ExpectNormal(c.n, n, 1.0f / 256);
        float small[3];
        TrnQueryNormalDisc(t.terrain, {point[0], point[1], 95}, small);
        EXPECT_EQ(n[0], small[0]);
        EXPECT_EQ(n[1], small[1]);
        EXPECT_EQ(n[2], small[2]);
    }
}

TEST(TrnQueryGeo, NormalDiscOnASlope) {
    // z = -100 + 3 i: every quadrant normal is (288, 0, -9216), the unit
    // normal (0.0312348, 0, -0.9995121).
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 3.0f * float(i); });
    const float expected[3] = {0.0312348f, 0, -0.9995121f};
    float n[3];
    TrnQueryNormalDisc(t.terrain, {3000, 3000, 400}, n);
    ExpectNormal(expected, n, 1.0f / 256);
    LogWatch log;
    TrnQueryNormalDisc(t.terrain, {-3000, 3000, 400}, n);  // beside the terrain
    const float up[3] = {0, 0, -1};
    ExpectNormal(up, n, 0);
    EXPECT_EQ(1, log.Count(L"TrnQueryNormalDisc()"));
    TrnQueryNormalDisc(t.terrain, {NAN, 3000, 400}, n);
    ExpectNormal(up, n, 0);
    EXPECT_EQ(2, log.Count(L"TrnQueryNormalDisc()"));
    const float nan[2] = {3000, NAN};
    TrnQueryNormal(t.terrain, nan, n);
    ExpectNormal(up, n, 0);
    EXPECT_EQ(1, log.Count(L"TrnQueryNormal()"));
}

TEST(TrnQueryGeoDeathTest, NormalDiscWithANegativeRadius) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    float n[3];
    EXPECT_DEATH(TrnQueryNormalDisc(t.terrain, {100, 100, -1}, n), "TrnQueryGeo.cpp");
}

TEST(TrnQueryGeo, Vec2iScale) {
    Vec2i v = {3, -4};
    const Vec2i r = Vec2iScale(&v, 5);
    EXPECT_EQ(15, v.x);
    EXPECT_EQ(-20, v.y);
    EXPECT_EQ(15, r.x);
    EXPECT_EQ(-20, r.y);
}
