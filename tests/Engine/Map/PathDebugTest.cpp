#include "GrGeoset.h"
#include "GrModelLocal.h"
#include "PathTestMaps.h"
#include <vector>

class PathDebug : public PathMapTest {};

// The walls of the L: the band's two sides, its floor and the part of its
// top east of the column; the column's two sides and its top. The shared
// edge is no wall.
TEST_F(PathDebug, WallsAreTheEdgesNoNeighbourCovers) {
    Load(PathChunkOf({PathLMap()}));
    static const struct {
        uint32_t trapezoid;
        std::vector<PathWallSegment> walls;
    } kCases[] = {
        {0, {{0, 0, 0, 100}, {300, 100, 300, 0}, {100, 100, 300, 100}, {0, 0, 300, 0}}},
        {1, {{0, 100, 0, 300}, {100, 300, 100, 100}, {0, 300, 100, 300}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.trapezoid);
        Array<PathWallSegment> walls(4);
        PathCollectWalls(Trapezoid(0, c.trapezoid), &walls);
        ASSERT_EQ(c.walls.size(), walls.Count());
        for (uint32_t i = 0; i < walls.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.walls[i].x0, walls[i].x0);
            EXPECT_EQ(c.walls[i].y0, walls[i].y0);
            EXPECT_EQ(c.walls[i].x1, walls[i].x1);
            EXPECT_EQ(c.walls[i].y1, walls[i].y1);
        }
    }
    // Between two neighbours and beyond them: the step map's band has one
    // neighbour from x 200; a shorter top neighbour leaves both ends.
    PathTestMap step = PathStepMap();
    Load(PathChunkOf({step}));
    Array<PathWallSegment> walls(4);
    PathCollectWalls(Trapezoid(0, 0), &walls);
    ASSERT_EQ(4u, walls.Count());
    EXPECT_EQ(0, walls[2].x0);
    EXPECT_EQ(200, walls[2].x1);
    EXPECT_EQ(100, walls[2].y0);
}

TEST_F(PathDebug, TheViewShowsWallsAndObstaclesUntilToggledOff) {
    PathTestChunk chunk = PathChunkOf({PathLMap()});
    chunk.obstacles.columns = 6;
    chunk.obstacles.rows = 6;
    chunk.obstacles.cells.assign(36, {0, 0});
    chunk.obstacles.cells[2 * 6 + 3] = {2, 0};
    chunk.obstacles.circles = {{50, 50, 20}, {250, 50, 10}};
    Load(chunk);
    MapTogglePathDebugModel(0xff00ff00);
    HHandle model = Chunk()->debugModel;
    ASSERT_NE(nullptr, model);
    const GrModel* m = GrModelFromHandle(model);
    // One geoset of the seven wall quads, then a cylinder per circle.
    ASSERT_EQ(3u, m->parts.Count());
    const GrGeoset* walls = m->parts[0].geoset;
    ASSERT_NE(nullptr, walls);
    EXPECT_EQ(28u, GrGeosetGetVertexCount(walls));
    EXPECT_EQ(42u, GrGeosetGetIndexCount(walls));
    const float* v = static_cast<const float*>(GrGeosetGetVertices(walls));
    // The first quad is the band's west side, (0, 0) to (0, 100), 100 units
    // either way of the ground.
    float a0 = MapGetAltitude(PathPos(0, 0), 10), a1 = MapGetAltitude(PathPos(0, 100), 10);
    const float expected[4][3] = {{0, 0, a0 + 100}, {0, 0, a0 - 100}, {0, 100, a1 - 100}, {0, 100, a1 + 100}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(expected[i][k], v[3 * i + k]) << i << ", " << k;
    EXPECT_NE(nullptr, m->parts[1].geoset);
    EXPECT_NE(nullptr, m->parts[2].geoset);
    // The frame's render list takes it.
    Array<HHandle> list(4);
    PathAddDebugModel(Chunk(), &list);
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(model, list[0]);
    // Building again recolours the same model.
    HHandle material = m->parts[0].material;
    PathBuildDebugModel(Chunk(), 1, 0xffff0000);
    EXPECT_EQ(model, Chunk()->debugModel);
    EXPECT_NE(material, GrModelFromHandle(model)->parts[0].material);
    // The toggle releases it.
    MapTogglePathDebugModel(0xff00ff00);
    EXPECT_EQ(nullptr, Chunk()->debugModel);
    list.Clear();
    PathAddDebugModel(Chunk(), &list);
    EXPECT_EQ(0u, list.Count());
}

TEST_F(PathDebug, AMapWithoutPathMapsShowsNothing) {
    LoadWithout();
    MapTogglePathDebugModel(0xff00ff00);
    EXPECT_EQ(nullptr, Chunk()->debugModel);
}
