#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapDefaultGroundTest.h"
#include "MapLocal.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>

// The map's ground queries on the default map, {-3072, -3072, 3072, 3072}
// with 64 x 64 samples (sample i at x = -3072 + 96 i), its heights set to
// z = -10 i: the ground rises eastward by 10/96 a unit.

class MapQuery : public MapDefaultGroundTest {
protected:
    TrnTerrain* terrain = nullptr;

    void SetUp() override {
        MapDefaultGroundTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open([](uint32_t i, uint32_t) { return -10.0f * float(i); }));
        terrain = map->terrain;
    }
};

TEST_F(MapQuery, AltitudeOutsideTheRectangleIsAnsweredOneUnitInside) {
    LogWatch log;
    float altitude = 0, normal[3];
    // Inside: at x = 0 (sample 32) z = -320, a disc of radius 1 reaching
    // 10/96 higher.
    ASSERT_EQ(1u, MapQueryAltitude({0, 0, 0, nullptr}, &altitude, 0, normal));
    EXPECT_NEAR(-320.104167f, altitude, 1e-3f);
    EXPECT_NEAR(-0.1036048f, normal[0], 1e-5f);  // (-960, 0, -9216) / 9265.8618
    EXPECT_NEAR(0.0f, normal[1], 1e-5f);
    EXPECT_NEAR(-0.9946181f, normal[2], 1e-5f);
    EXPECT_EQ(0, log.Count(L"MapQueryAltitude()"));
    // West of the map: moved to x = -3071; its disc reaches -3070, z = -20/96.
    ASSERT_EQ(1u, MapQueryAltitude({-5000, 0, 0, nullptr}, &altitude, 0, nullptr));
    EXPECT_NEAR(-0.208333f, altitude, 1e-3f);
    EXPECT_EQ(1, log.Count(L"MapQueryAltitude() invalid params point=(-5000.000000,0.000000,0)"));
    EXPECT_NEAR(-0.208333f, MapGetAltitude({-5000, 0, 0, nullptr}, 0), 1e-3f);
    // A prop's plane: the up normal; without props no prop surface answers.
    ASSERT_EQ(1u, MapQueryAltitude({0, 0, 3, nullptr}, nullptr, 0, normal));
    EXPECT_EQ(-1.0f, normal[2]);
    EXPECT_EQ(0u, MapQueryAltitude({0, 0, 3, nullptr}, &altitude, 0, normal));
}

TEST_F(MapQuery, TerrainAltitudeNormalsAndSpacing) {
    const float p[2] = {0, 0};
    EXPECT_NEAR(-330.416667f, MapGetTerrainAltitude(p, 100), 1e-3f);  // 100 units east: -320 - 1000/96
    LogWatch log;
    const float off[2] = {9000, 0};
    EXPECT_EQ(0.0f, MapGetTerrainAltitude(off, 100));
    EXPECT_EQ(1, log.Count(L"MapGetTerrainAltitude()"));
    float n[3];
    MapGetNormal({0, 0, 0, nullptr}, n, 0);
    EXPECT_NEAR(-0.1036048f, n[0], 1.0f / 256);
    EXPECT_NEAR(-0.9946181f, n[2], 1.0f / 256);
    MapGetNormal({0, 0, 0, nullptr}, n, 500);
    EXPECT_NEAR(-0.1036048f, n[0], 1.0f / 256);
    MapGetNormal({0, 0, 2, nullptr}, n, 0);
    EXPECT_EQ(0.0f, n[0]);
    EXPECT_EQ(-1.0f, n[2]);
    float s[2];
    MapGetTerrainGridSize(0, s);
    EXPECT_EQ(3072.0f, s[0]);
    MapGetTerrainGridSize(1, s);
    EXPECT_EQ(96.0f, s[1]);
}

TEST_F(MapQuery, RaysMeetTheTerrain) {
    const float origin[3] = {0, 0, -1000};
    const float down[3] = {0, 0, 1};
    const float up[3] = {0, 0, -1};
    float d = 5000;
    ASSERT_EQ(1u, MapIntersectTerrain(origin, down, &d));
    EXPECT_NEAR(680.0f, d, 0.01f);
    float point[3];
    uint32_t plane = 9;
    ASSERT_EQ(1u, MapIntersectRay(origin, down, point, &plane));
    EXPECT_NEAR(-320.0f, point[2], 0.01f);
    EXPECT_EQ(0.0f, point[0]);
    EXPECT_EQ(0u, plane);
    plane = 9;
    EXPECT_EQ(0u, MapIntersectRay(origin, up, point, &plane));
    EXPECT_EQ(0.0f, point[2]);
    EXPECT_EQ(0u, plane);
    // 25000 units at most.
    const float far[3] = {0, 0, -26000};
    EXPECT_EQ(0u, MapIntersectRay(far, down, point, &plane));
}

TEST_F(MapQuery, SurfaceTypeOfTheNearestSample) {
    EXPECT_EQ(4u, MapGetSurfaceType({100, 100, 0, nullptr}));  // flags 0
    terrain->map.surfaceFlags[0] = 0x7f;
    EXPECT_EQ(0x3cu, MapGetSurfaceType({100, 100, 0, nullptr}));
    EXPECT_EQ(0x3cu, MapGetSurfaceType({-3072 - 47, 100, 0, nullptr}));
    EXPECT_EQ(0u, MapGetSurfaceType({-3072 - 49, 100, 0, nullptr}));
    EXPECT_EQ(0u, MapGetSurfaceType({100, 100, 1, nullptr}));
}

TEST_F(MapQuery, LineForwardsToTheTerrain) {
    Array<Vec3> points(21);
    const float a[2] = {-1000, 0}, b[2] = {1000, 0};
    // No tile has a record: only the two fallback points.
    EXPECT_EQ(1u, MapQueryLine(a, b, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(-1000.0f, points[0].x);
    EXPECT_EQ(0.0f, points[0].z);
    TrnChunk* c = TrnChunkGet(&terrain->chunks, 1, 1);
    TrnChunkSetPosition(c, 1, 1, terrain->rect);
    points.Clear();
    EXPECT_EQ(1u, MapQueryLine(a, b, &points));
    // Tile (1, 1) starts at x = 0: the start, then the plane from x = 0 on.
    ASSERT_EQ(3u, points.Count());
    EXPECT_NEAR(0.0f, points[1].x, 1e-3f);
    EXPECT_NEAR(-320.0f, points[1].z, 1e-2f);
    EXPECT_NEAR(1000.0f, points[2].x, 1e-3f);
    EXPECT_NEAR(-320.0f - 1000 / 9.6f, points[2].z, 1e-2f);
}
