#include "LogWatch.h"
#include "PathTestMaps.h"
#include "TestChild.h"
#include <vector>

class PathWalk : public PathMapTest {
protected:
    struct Point {
        float x, y;
        uint32_t plane;
    };
    void ExpectWalk(MapPlanePos start, float dx, float dy, float distance, uint32_t mode,
                    const std::vector<Point>& expected, float tolerance = 1e-3f) {
        const float dir[2] = {dx, dy};
        MapPlanePos out[8];
        uint32_t count = 99;
        uint32_t answer = PathWalkDir(Chunk(), &start, dir, distance, mode, 8, &count, out);
        EXPECT_EQ(count, answer);
        ASSERT_EQ(expected.size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(expected[i].x, out[i].x, tolerance);
            EXPECT_NEAR(expected[i].y, out[i].y, tolerance);
            EXPECT_EQ(expected[i].plane, out[i].plane);
        }
    }
};

// Along an axis the walk leans off it by 0.001.
TEST_F(PathWalk, AxisDirectionsLeanOffTheAxis) {
    Load(PathChunkOf({PathLMap()}));
    ExpectWalk(PathPos(150, 50), 1, 0, 100, kPathWalkStraight, {{249.9999f, 50.1f, 0}});
    ExpectWalk(PathPos(150, 50), -1, 0, 100, kPathWalkStraight, {{50.0001f, 50.1f, 0}});
    ExpectWalk(PathPos(50, 150), 0, 1, 100, kPathWalkStraight, {{50.1f, 249.9999f, 0}});
    ExpectWalk(PathPos(150, 90), 0, -1, 50, kPathWalkStraight, {{150.05f, 40.00005f, 0}});
}

TEST_F(PathWalk, AWallStopsAStraightWalkWhereItMeetsIt) {
    Load(PathChunkOf({PathLMap()}));
    ExpectWalk(PathPos(150, 50), 0, -1, 100, kPathWalkStraight, {{150.05f, 0, 0}});
    // Started off the map by more than 50 units: nothing.
    ExpectWalk(PathPos(150, 200), 0, -1, 100, kPathWalkStraight, {});
}

TEST_F(PathWalk, AnEndFarOutsideTheMapWritesNoPoint) {
    PathTestMap wide;
    wide.trapezoids.push_back(PathBox(0, 0, 8000, 100));
    wide.LocateInOrder();
    Load(PathChunkOf({wide}));
    // The rectangle ends at 3072; 1024 beyond it still counts.
    ExpectWalk(PathPos(3000, 50), 1, 0, 1000, kPathWalkStraight, {{3999.999f, 51, 0}});
    ExpectWalk(PathPos(3000, 50), 1, 0, 2000, kPathWalkStraight, {});
}

TEST_F(PathWalk, SlidingIntoAConcaveCornerStopsThere) {
    Load(PathChunkOf({PathLMap()}));
    // Up the east wall to the corner with the band's top; the top turns
    // against the wanted direction.
    ExpectWalk(PathPos(280, 50), 0.6f, 0.8f, 200, kPathWalkSlide, {{300, 76.6667f, 0}, {300, 100, 0}});
}

TEST_F(PathWalk, ASlideWhoseWallTurnsAwayWalksOnFromTheCorner) {
    Load(PathChunkOf({PathLMap()}));
    // Down the column's east wall to the inner corner, straight on to the
    // band's floor, then along the floor until the distance runs out.
    const float d = 0.70710677f;
    ExpectWalk(PathPos(50, 250), d, -d, 400, kPathWalkSlide,
               {{100, 200, 0}, {100, 100, 0}, {200, 0, 0}, {287.868f, 0, 0}}, 0.01f);
    // Straight, the first wall ends the walk.
    ExpectWalk(PathPos(50, 250), d, -d, 400, kPathWalkStraight, {{100, 200, 0}}, 0.01f);
}

TEST_F(PathWalk, CrossingAPortalWritesTheNewPlane) {
    Load(PathChunkOf(PathChainMaps()));
    ExpectWalk(PathPos(50, 50), 1, 0, 100, kPathWalkStraight, {{100, 50.05f, 1}, {149.9999f, 50.1f, 1}});
    // A disabled plane is a wall to walks.
    PathDisablePlane(Chunk(), 1);
    ExpectWalk(PathPos(50, 50), 1, 0, 100, kPathWalkStraight, {{100, 50.05f, 0}});
}

// Through a corner the walk takes the edge that leads most along its way:
// here the band's top, into the shifted band above, not the east wall.
TEST_F(PathWalk, ThroughACornerTheEdgeMostAlongTheWayIsTaken) {
    Load(PathChunkOf({PathStepMap()}));
    ExpectWalk(PathPos(285, 80), 0.6f, 0.8f, 200, kPathWalkStraight, {{375, 200, 0}}, 0.01f);
}

// 600 bands one unit high: a walk up through them all reaches the limit of
// 500 crossings. Only the first such failure in a process is logged.
TEST_CHILD(PathWalkLimit) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    PathTestMap bands;
    for (uint32_t i = 0; i < 600; ++i) {
        bands.trapezoids.push_back(PathBox(0, float(i), 100, float(i + 1)));
        if (i + 1 < 600)
            bands.trapezoids[i].hiLeft = i + 1;
        if (i)
            bands.trapezoids[i].loLeft = i - 1;
    }
    bands.LocateInOrder();
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(8, 2), PathChunkOf({bands}).Bytes());
    std::string bytes = file.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* map =
        MapFileLoad(0, L"bands", 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &progress);
    if (!map)
        return 10;
    MapSetCurrent(map);
    LogWatch log;
    const float up[2] = {0, 1};
    MapPlanePos start = PathPos(50, 0.5f), out[4];
    uint32_t count = 9;
    PathWalkDir(map->path, &start, up, 1000, kPathWalkStraight, 4, &count, out);
    if (count != 0)
        return 11;
    if (log.Count(L"value < 500") != 1)
        return 12;
    count = 9;
    PathWalkDir(map->path, &start, up, 1000, kPathWalkStraight, 4, &count, out);
    if (count != 0)
        return 13;
    if (log.Count(L"PathDir") != 1)
        return 14;
    // Short of the limit the walk goes through.
    PathWalkDir(map->path, &start, up, 400, kPathWalkStraight, 4, &count, out);
    if (count != 1 || out[0].y < 400)
        return 15;
    MapSetCurrent(nullptr);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    return 0;
}

TEST(PathWalkLimit, OnlyTheFirstFailureInAProcessIsLogged) {
    EXPECT_EQ(0u, TestRunChild("PathWalkLimit"));
}
