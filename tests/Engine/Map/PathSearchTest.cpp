/*
 * Tests route finding on the L map and the three-plane chain map. ExpectPoints checks each
 * waypoint's position within a tolerance, its plane exactly, and that it carries a trapezoid.
 * WaypointsOfEachKindOfPath loads a fresh chunk for each case, may edit it or disable a plane, and
 * runs PathFindPath. It then checks that the search left every node null and its open, nodeList
 * and gates lists empty, and clears the current map before the next case. The other tests cover
 * walking distances, MapFindPath trying a straight walk first, and MapTraceMove.
 */
#include "PathTestMaps.h"
#include <cmath>
#include <functional>
#include <vector>

class PathSearch : public PathMapTest {};

struct PathExpected {
    float x, y;
    uint32_t plane;
};

static void ExpectPoints(const std::vector<PathExpected>& expected, uint32_t count, const MapPlanePos* points,
                         float tolerance) {
    // ASSERT stops the helper on a count mismatch before the loop indexes expected past its end.
    ASSERT_EQ(expected.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i].x, points[i].x, tolerance);
        EXPECT_NEAR(expected[i].y, points[i].y, tolerance);
        EXPECT_EQ(expected[i].plane, points[i].plane);
        EXPECT_NE(nullptr, points[i].trapezoid);
    }
}

// Searches on hand-drawn maps; waypoints worked out from the gates and the
// funnel by hand. Tolerances cover the table estimates where a fallback
// walk normalises its direction with them.
TEST_F(PathSearch, WaypointsOfEachKindOfPath) {
    using Edit = std::function<void(PathTestChunk&)>;
    auto none = [](PathTestChunk&) {};
    const struct {
        const char* name;
        bool chain;  // else the L
        Edit edit;
        MapPlanePos start, goal;
        float limit;
        uint32_t maxPoints;
        std::vector<PathExpected> expected;
        float tolerance;
        // -1 leaves every plane enabled; any other value is passed to PathDisablePlane after
        // loading.
        int disabledPlane = -1;
    } kCases[] = {
        {"same trapezoid", false, none, PathPos(250, 50), PathPos(280, 60), 1000, 8, {{280, 60, 0}}, 0},
        {"same trapezoid, the goal snapped", false, none, PathPos(250, 50), PathPos(320, 50), 1000, 8,
         {{299.99f, 50, 0}}, 0},
        {"start off the path maps", false, none, PathPos(1000, 1000), PathPos(50, 50), 1000, 8, {}, 0},
        {"round the inner corner", false, none, PathPos(250, 50), PathPos(50, 250), 1000, 8,
         {{100, 100, 0}, {50, 250, 0}}, 1e-4f},
        {"a goal off the map within 50", false, none, PathPos(50, 250), PathPos(320, 50), 1000, 8,
         {{100, 100, 0}, {299.99f, 50, 0}}, 1e-4f},
        {"a limit short of the first gate", false, none, PathPos(250, 50), PathPos(50, 250), 30, 8,
         {{250 - 21.2132f, 50 + 21.2132f, 0}}, 0.2f},
        {"through two portals", true, none, PathPos(50, 50), PathPos(260, 250, 2), 1000, 8,
         {{100, 64.70588f, 1}, {200, 94.11765f, 2}, {220, 100, 2}, {260, 250, 2}}, 1e-3f},
        {"room for one waypoint", true, none, PathPos(50, 50), PathPos(260, 250, 2), 1000, 1,
         {{100, 64.70588f, 1}}, 1e-3f},
        {"behind a disabled plane", true, none, PathPos(50, 50), PathPos(260, 250, 2), 1000, 8,
         {{100, 97.619f, 0}}, 0.2f, 1},
        {"behind a closed portal", true, [](PathTestChunk& c) { c.maps[0].portals[0].flags = 4; },
         PathPos(50, 50), PathPos(150, 50, 1), 80, 8, {{100, 50.05f, 1}, {130, 50.08f, 1}}, 1e-3f},
        {"under the goal on another plane", true, none, PathPos(50, 50), PathPos(150, 50, 2), 1000, 8,
         {{100, 50, 1}, {150, 50, 1}}, 1e-4f},
        {"an unpaired portal", true,
         [](PathTestChunk& c) {
             c.maps[2].portals.clear();
             c.maps[2].trapezoids[0].leftPortal = 0xffff;
         },
         PathPos(50, 50), PathPos(250, 50, 2), 1000, 8, {{100, 50.05f, 1}, {200, 50.15f, 1}}, 1e-3f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PathTestChunk chunk = c.chain ? PathChunkOf(PathChainMaps()) : PathChunkOf({PathLMap()});
        c.edit(chunk);
        Load(chunk);
        if (c.disabledPlane >= 0)
            PathDisablePlane(Chunk(), uint32_t(c.disabledPlane));
        MapPlanePos out[8];
        // 99 is a value the search never produces, so the checks prove the call wrote count and
        // returned that same value.
        uint32_t count = 99;
        uint32_t answer = PathFindPath(Chunk(), &c.start, &c.goal, c.limit, c.maxPoints, &count, out);
        EXPECT_EQ(count, answer);
        ExpectPoints(c.expected, count, out, c.tolerance);
        // The search leaves its state empty.
        for (const IPath::PathNode* node : Chunk()->nodes)
            EXPECT_EQ(nullptr, node);
        EXPECT_EQ(0u, Chunk()->open.Count());
        EXPECT_EQ(0u, Chunk()->nodeList.Count());
        EXPECT_EQ(0u, Chunk()->gates.Count());
        MapSetCurrent(nullptr);
    }
}

// a to c is sqrt(0.3² + 0.4²) = 0.5. Round the corner, each leg through (100, 100) is sqrt(150² +
// 50²).
TEST_F(PathSearch, WalkingDistances) {
    Load(PathChunkOf({PathLMap()}));
    MapPlanePos a = PathPos(250, 50), b = PathPos(50, 250), c = PathPos(250.3f, 50.4f);
    // Close points: the straight line, without a search.
    EXPECT_NEAR(0.5f, MapQueryPathDistance(&a, &c, 1000, 0), 1e-5);
    // Round the corner, either way round.
    const float corner = 2 * std::sqrt(150.0f * 150 + 50 * 50);
    EXPECT_NEAR(corner, MapQueryPathDistance(&a, &b, 1000, 0), 1e-3);
    EXPECT_EQ(MapQueryPathDistance(&a, &b, 1000, 0), MapQueryPathDistance(&b, &a, 1000, 0));
    // With the last argument 1 the answer is the straight distance sqrt(200² + 200²), not the
    // length of the route round the corner.
    EXPECT_NEAR(std::sqrt(2.0f) * 200, MapQueryPathDistance(&a, &b, 1000, 1), 1e-3);
    // The route round the corner is about 316, longer than the limit of 200, so the answer is 200
    // + 1.
    EXPECT_EQ(201.0f, MapQueryPathDistance(&a, &b, 200, 0));
    // No waypoint at all: the limit plus 1.
    MapPlanePos off = PathPos(1000, 1000);
    EXPECT_EQ(1001.0f, MapQueryPathDistance(&a, &off, 1000, 0));
}

TEST_F(PathSearch, AnUnreachableGoalMeasuresTheFallbackWalk) {
    PathTestChunk chunk = PathChunkOf(PathChainMaps());
    // Flags of 4 on both sides of the first portal close it, so the search cannot reach plane 1
    // and the distance comes from the fallback walk.
    chunk.maps[0].portals[0].flags = 4;
    chunk.maps[1].portals[0].flags = 4;
    Load(chunk);
    // From plane 1 (the higher plane starts) west: over the portal, which
    // walks cross, to the far wall of plane 0, then to the goal.
    MapPlanePos a = PathPos(50, 50, 0), b = PathPos(150, 50, 1);
    EXPECT_NEAR(200, MapQueryPathDistance(&a, &b, 1000, 0), 0.01);
    // The fallback walk measures about 200, more than the limit of 150, so the answer is 150 + 1.
    EXPECT_EQ(151.0f, MapQueryPathDistance(&a, &b, 150, 0));
}

TEST_F(PathSearch, FindPathTriesTheStraightWalkFirst) {
    Load(PathChunkOf({PathLMap()}));
    MapPlanePos out[8];
    uint32_t count = 0;
    // Straight along the band: the walk gets there and the goal ends it.
    MapPlanePos from = PathPos(50, 50), to = PathPos(250, 50);
    MapFindPath(&from, &to, 1000, 8, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(250, out[0].x);
    EXPECT_EQ(50, out[0].y);
    // The point is the goal's own record, copied as given, so its trapezoid stays null.
    EXPECT_EQ(nullptr, out[0].trapezoid);  // the goal's own record
    // Round the corner: the walk stops at the wall and the search answers.
    MapPlanePos start = PathPos(250, 50), goal = PathPos(50, 250);
    MapFindPath(&start, &goal, 1000, 8, &count, out);
    ExpectPoints({{100, 100, 0}, {50, 250, 0}}, count, out, 1e-4f);
    // The same spot: the goal alone.
    MapFindPath(&goal, &goal, 1000, 8, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(50, out[0].x);
    EXPECT_EQ(250, out[0].y);
}

TEST_F(PathSearch, TraceMoveWalksTheVectorAndHalfAUnitMore) {
    Load(PathChunkOf({PathLMap()}));
    MapPlanePos out[4];
    uint32_t count = 0;
    MapPlanePos from = PathPos(150, 50);
    const float still[2] = {0, 0};
    // A zero vector returns the start point as the single result.
    MapTraceMove(&from, still, kPathWalkStraight, 4, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(150, out[0].x);
    const float south[2] = {0, -20};
    // The walk covers the 20 units and half a unit more, so y goes from 50 to 50 - 20.5 = 29.5.
    MapTraceMove(&from, south, kPathWalkStraight, 4, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_NEAR(150.0205f, out[0].x, 1e-3);
    EXPECT_NEAR(29.5f, out[0].y, 1e-3);
}
