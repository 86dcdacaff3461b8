#include "Log.h"
#include "MapData.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include "PathChunkWriter.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// Path maps built from walls, then read back: by their sub-chunks and by
// importing them and asking the imported maps. Every expected map is the
// decomposition drawn by hand.

static PathBuildSegment Wall(double x0, double y0, double x1, double y1, uint16_t portal = 0xffff) {
    return PathBuildSegment{x0, y0, x1, y1, x1 - x0, y1 - y0, 0, portal};
}

// The four sides of a box, each from its upper point to its lower one.
static std::vector<PathBuildSegment> Box(double x0, double y0, double x1, double y1, uint16_t leftPortal = 0xffff,
                                         uint16_t rightPortal = 0xffff) {
    return {Wall(x1, y1, x0, y1), Wall(x0, y1, x0, y0, leftPortal), Wall(x1, y1, x1, y0, rightPortal),
            Wall(x1, y0, x0, y0)};
}

static std::vector<std::string>* gLogLines;

static void CollectLog(int level, const wchar_t* text) {
    if (gLogLines && level == 2) {
        std::string line;
        for (const wchar_t* c = text; *c; ++c)
            line += char(*c);
        gLogLines->push_back(line);
    }
}

struct PathBuilt {
    uint32_t ok = 0;
    std::string bytes;
    std::vector<std::string> log;

    // The payloads of the sub-chunks, in order.
    std::vector<std::pair<uint32_t, std::string>> Subs() const {
        std::vector<std::pair<uint32_t, std::string>> subs;
        for (size_t at = 0; at + 5 <= bytes.size();) {
            uint32_t size;
            std::memcpy(&size, bytes.data() + at + 1, 4);
            subs.push_back({uint8_t(bytes[at]), bytes.substr(at + 5, size)});
            at += 5 + size;
        }
        return subs;
    }
    std::string Sub(uint32_t tag) const {
        for (const auto& s : Subs())
            if (s.first == tag)
                return s.second;
        return {};
    }
    uint32_t Count(uint32_t slot) const {
        uint32_t v = 0;
        std::memcpy(&v, Sub(0).data() + 4 * slot, 4);
        return v;
    }
    std::vector<std::array<float, 2>> Vertices() const {
        std::string p = Sub(1);
        std::vector<std::array<float, 2>> out(p.size() / 8);
        std::memcpy(out.data(), p.data(), out.size() * 8);
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class PathBuildMapTest : public testing::Test {
protected:
    PathPortalLinkTable* links = nullptr;
    std::vector<std::string> lines;

    void SetUp() override {
        links = PathPortalLinkTableCreate();
        gLogLines = &lines;
        LogAddSink(CollectLog);
    }
    void TearDown() override {
        LogRemoveSink(CollectLog);
        gLogLines = nullptr;
        PathPortalLinkTableDestroy(links);
    }
    PathBuilt Build(uint32_t plane, std::vector<PathBuildSegment> walls, std::vector<PathBuildSeed> seeds,
                    std::vector<PathBuildPortal> portals = {}) {
        for (PathBuildSegment& w : walls)
            w.plane = uint16_t(plane);
        lines.clear();
        Array<uint8_t> out{64};
        PathBuilt built;
        built.ok = PathBuildMap(kMapFormBloated, plane, uint32_t(walls.size()), walls.data(),
                                uint32_t(portals.size()), portals.data(), uint32_t(seeds.size()), seeds.data(),
                                nullptr, links, &out);
        if (out.Count())
            built.bytes.assign(reinterpret_cast<const char*>(&out[0]), out.Count());
        built.log = lines;
        return built;
    }
};

// A whole Path chunk around built maps, as the import reads it.
static std::string ChunkOf(const std::vector<std::string>& maps, const std::vector<uint16_t>& props) {
    std::string out, p;
    MapPutU32(&out, 0xeefe704c);
    MapPutU32(&out, 12);
    MapPutU32(&out, 0);
    MapPutU16(&p, 0);
    PathPutSub(&out, 7, p);
    p.clear();
    MapPutU32(&p, uint32_t(maps.size()));
    for (const std::string& m : maps)
        p += m;
    PathPutSub(&out, 8, p);
    p.clear();
    MapPutU16(&p, uint16_t(props.size()));
    for (uint16_t prop : props)
        MapPutU16(&p, prop);
    PathPutSub(&out, 12, p);
    PathPutSub(&out, 13, PathObstacleBytes({}));
    p.clear();
    MapPutU32(&p, 0);
    MapPutU8(&p, 0);
    PathPutSub(&out, 14, p);
    PathPutSub(&out, 255, "");
    return out;
}

static PathChunk* Import(const std::string& chunk) {
    const uint32_t guid[4] = {1, 2, 3, 4};
    return PathImport(guid, uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()), nullptr);
}

static MapPlanePos At(float x, float y, uint32_t plane = 0) { return MapPlanePos{x, y, plane, nullptr}; }

TEST_F(PathBuildMapTest, NoWallsAndOneSeedHasInfiniteBounds) {
    PathBuilt built = Build(0, {}, {{0, 0, 0}});
    EXPECT_EQ(0u, built.ok);
    EXPECT_TRUE(built.Logged("Failure: Infinite trapezoid bounds"));
    // The whole output was written before the build failed.
    EXPECT_EQ(1u, built.Count(2));
}

TEST_F(PathBuildMapTest, NoSeedReachingAnyTrapezoidFails) {
    PathBuilt built = Build(0, Box(0, 0, 100, 100), {});
    EXPECT_EQ(0u, built.ok);
    EXPECT_TRUE(built.Logged("no seed point reaches"));
    EXPECT_TRUE(built.bytes.empty());
}

// The inside of a box is one trapezoid; everything outside is pruned.
TEST_F(PathBuildMapTest, ClosedBoxKeepsOnlyTheInside) {
    PathBuilt built = Build(0, Box(0, 0, 100, 100), {{50, 50, 0}});
    ASSERT_EQ(1u, built.ok);
    const auto subs = built.Subs();
    const uint32_t kOrder[] = {0, 11, 1, 2, 3, 4, 5, 6, 10, 9};
    ASSERT_EQ(std::size(kOrder), subs.size());
    for (size_t i = 0; i < subs.size(); ++i)
        EXPECT_EQ(kOrder[i], subs[i].first);
    EXPECT_EQ(1u, built.Count(0));
    EXPECT_EQ(4u, built.Count(1));
    EXPECT_EQ(1u, built.Count(2));
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    ASSERT_EQ(1u, PathGetMapCount(chunk));
    const PathMap& map = chunk->set->maps[0];
    ASSERT_EQ(1u, map.trapezoidCount);
    const PathTrapezoid& t = map.trapezoids[0];
    EXPECT_EQ(0.0f, t.xlHi);
    EXPECT_EQ(100.0f, t.xrHi);
    EXPECT_EQ(0.0f, t.xlLo);
    EXPECT_EQ(100.0f, t.xrLo);
    EXPECT_EQ(100.0f, t.yHi);
    EXPECT_EQ(0.0f, t.yLo);
    for (const PathTrapezoid* n : {t.hi[0], t.hi[1], t.lo[0], t.lo[1]})
        EXPECT_EQ(nullptr, n);
    MapPlanePos in = At(30, 70), out = At(150, 50), above = At(50, 150);
    EXPECT_EQ(&t, FindTrapezoid(chunk, &in));
    EXPECT_EQ(nullptr, FindTrapezoid(chunk, &out));
    EXPECT_EQ(nullptr, FindTrapezoid(chunk, &above));
    MapPlanePos start = At(10, 10), goal = At(90, 80), points[4];
    uint32_t count = 0;
    ASSERT_TRUE(PathFindPath(chunk, &start, &goal, 1000, 4, &count, points));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(90.0f, points[0].x);
    EXPECT_EQ(80.0f, points[0].y);
    PathDestroy(chunk);
}

// A diagonal between two corners of the box adds no vertex and leaves two
// triangles, each a trapezoid with one side of no length.
TEST_F(PathBuildMapTest, WallOnExistingVerticesAddsNone) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 100, 100);
    walls.push_back(Wall(100, 100, 0, 0));
    PathBuilt built = Build(0, walls, {{10, 50, 0}, {90, 50, 0}});
    ASSERT_EQ(1u, built.ok);
    EXPECT_EQ(4u, built.Count(1));
    EXPECT_EQ(2u, built.Count(2));
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    MapPlanePos west = At(10, 50), east = At(90, 50);
    const PathTrapezoid* w = FindTrapezoid(chunk, &west);
    const PathTrapezoid* e = FindTrapezoid(chunk, &east);
    ASSERT_TRUE(w && e);
    EXPECT_NE(w, e);
    // West of the diagonal: its top edge is the box's, its bottom a point.
    EXPECT_EQ(0.0f, w->xlHi);
    EXPECT_EQ(100.0f, w->xrHi);
    EXPECT_EQ(0.0f, w->xlLo);
    EXPECT_EQ(0.0f, w->xrLo);
    EXPECT_EQ(100.0f, e->xlHi);
    EXPECT_EQ(100.0f, e->xrHi);
    EXPECT_EQ(0.0f, e->xlLo);
    EXPECT_EQ(100.0f, e->xrLo);
    PathDestroy(chunk);
}

// Two diagonals cross at (50, 50): one new vertex, whose line cuts the
// west and east triangles in two; north and south stay whole: six.
TEST_F(PathBuildMapTest, CrossingWallsMakeOneVertex) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 100, 100);
    walls.push_back(Wall(100, 100, 0, 0));
    walls.push_back(Wall(0, 100, 100, 0));
    PathBuilt built = Build(0, walls, {{10, 50, 0}, {90, 50, 0}, {50, 90, 0}, {50, 10, 0}});
    ASSERT_EQ(1u, built.ok);
    ASSERT_EQ(5u, built.Count(1));
    const auto vertices = built.Vertices();
    EXPECT_EQ(50.0f, vertices[4][0]);
    EXPECT_EQ(50.0f, vertices[4][1]);
    EXPECT_EQ(6u, built.Count(2));
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    const PathMap& map = chunk->set->maps[0];
    // The earlier diagonal stays one wall: one segment node spans it whole;
    // the later one is two pieces ending at the crossing.
    uint32_t whole = 0, halves = 0;
    for (uint32_t i = 0; i < map.segmentCount; ++i) {
        const PathSegmentNode& s = map.segments[i];
        if (s.x == 100 && s.y == 100 && s.dx == -100 && s.dy == -100)
            ++whole;
        if ((s.x == 0 && s.y == 100 && s.dx == 50 && s.dy == -50) ||
            (s.x == 50 && s.y == 50 && s.dx == 50 && s.dy == -50))
            ++halves;
        EXPECT_FALSE(s.x == 0 && s.y == 100 && s.dx == 100 && s.dy == -100);
    }
    EXPECT_LE(1u, whole);
    EXPECT_LE(2u, halves);
    const float kProbes[][2] = {{5, 60}, {5, 40}, {95, 60}, {95, 40}, {50, 90}, {50, 10}};
    std::vector<const PathTrapezoid*> found;
    for (const auto& p : kProbes) {
        MapPlanePos at = At(p[0], p[1]);
        const PathTrapezoid* t = FindTrapezoid(chunk, &at);
        ASSERT_TRUE(t);
        for (const PathTrapezoid* other : found)
            EXPECT_NE(other, t);
        found.push_back(t);
    }
    PathDestroy(chunk);
}

// A top side rising 0.005 over the box's width: the thin trapezoid above
// y 100 takes its corners on that side from its own top and bottom points.
TEST_F(PathBuildMapTest, NearlyHorizontalSideTakesItsOwnCorners) {
    std::vector<PathBuildSegment> walls = {Wall(100, 100.005, 0, 100), Wall(0, 100, 0, 0),
                                           Wall(100, 100.005, 100, 0), Wall(100, 0, 0, 0)};
    PathBuilt built = Build(0, walls, {{50, 50, 0}});
    ASSERT_EQ(1u, built.ok);
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    const PathMap& map = chunk->set->maps[0];
    ASSERT_EQ(2u, map.trapezoidCount);
    const PathTrapezoid* thin = nullptr;
    for (uint32_t i = 0; i < map.trapezoidCount; ++i)
        if (map.trapezoids[i].yLo == 100.0f)
            thin = &map.trapezoids[i];
    ASSERT_TRUE(thin);
    EXPECT_EQ(float(100.005), thin->yHi);
    EXPECT_EQ(100.0f, thin->xlHi);  // the top point's x
    EXPECT_EQ(0.0f, thin->xlLo);    // the bottom point's x
    EXPECT_EQ(100.0f, thin->xrHi);
    EXPECT_EQ(100.0f, thin->xrLo);
    PathDestroy(chunk);
}

// Vertices snap by truncating 100 x the coordinate toward zero: rounding
// or flooring would give other hundredths. Two ends that snap alike are
// one vertex, though they differ before snapping.
TEST_F(PathBuildMapTest, PointsSnapTowardZero) {
    std::vector<PathBuildSegment> walls = Box(-100.019, -0.019, -0.019, 99.981);
    walls.push_back(Wall(-50, 80.001, -50, 20));
    walls.push_back(Wall(-50.009, 80.004, -70, 60));
    PathBuilt built = Build(0, walls, {{-90, 50, 0}});
    ASSERT_EQ(1u, built.ok);
    const auto vertices = built.Vertices();
    ASSERT_EQ(7u, vertices.size());
    // Entered in wall order: top (x1, y1), (x0, y1); the left side's end;
    // the right side's end.
    const float kExpected[7][2] = {
        {float(-1 * 0.01), float(9998 * 0.01)},     {float(-10001 * 0.01), float(9998 * 0.01)},
        {float(-10001 * 0.01), float(-1 * 0.01)},   {float(-1 * 0.01), float(-1 * 0.01)},
        {float(-5000 * 0.01), float(8000 * 0.01)},  {float(-5000 * 0.01), float(2000 * 0.01)},
        {float(-7000 * 0.01), float(6000 * 0.01)},
    };
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i][0], vertices[i][0]);
        EXPECT_EQ(kExpected[i][1], vertices[i][1]);
    }
}

// The ground publishes its portal edge x = 100, y 0 .. 100; a prop's map
// beside it has its portal side from y 50 to 150. The prop's side is cut
// at y 100: above, the side is a wall; below, the portal, joined to the
// ground's when both are imported. The flat trapezoid along the prop's
// bottom wall stays too: its left side carries the portal, and flat
// trapezoids beside a portal are kept.
TEST_F(PathBuildMapTest, PortalSideCutToThePublishedEdge) {
    PathBuilt ground = Build(0, Box(0, 0, 100, 100, 0xffff, 0), {{50, 50, 0}}, {{0, 1, 5, 1}});
    ASSERT_EQ(1u, ground.ok);
    PathBuilt prop = Build(1, Box(100, 50, 200, 150, 0), {{150, 100, 1}}, {{1, 0, 5, 2}});
    ASSERT_EQ(1u, prop.ok);
    EXPECT_EQ(3u, prop.Count(2));
    PathChunk* chunk = Import(ChunkOf({ground.bytes, prop.bytes}, {0, 7}));
    ASSERT_TRUE(chunk);
    ASSERT_EQ(2u, PathGetMapCount(chunk));
    const PathMap& g = chunk->set->maps[0];
    const PathMap& p = chunk->set->maps[1];
    ASSERT_EQ(1u, g.portalCount);
    ASSERT_EQ(1u, p.portalCount);
    EXPECT_EQ(&p.portals[0], g.portals[0].partner);
    ASSERT_EQ(3u, p.trapezoidCount);
    MapPlanePos upperAt = At(150, 120, 1), lowerAt = At(150, 70, 1);
    const PathTrapezoid* upper = FindTrapezoid(chunk, &upperAt);
    const PathTrapezoid* lower = FindTrapezoid(chunk, &lowerAt);
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(150.0f, upper->yHi);
    EXPECT_EQ(100.0f, upper->yLo);
    EXPECT_EQ(kPathNoPortal, upper->leftPortal);
    EXPECT_EQ(100.0f, lower->yHi);
    EXPECT_EQ(50.0f, lower->yLo);
    EXPECT_EQ(0, lower->leftPortal);
    // Highest first: the lower piece, then the flat one under it.
    ASSERT_EQ(2u, p.portals[0].trapezoidCount);
    EXPECT_EQ(lower, p.portals[0].trapezoids[0]);
    const PathTrapezoid* flat = p.portals[0].trapezoids[1];
    EXPECT_EQ(50.0f, flat->yHi);
    EXPECT_EQ(50.0f, flat->yLo);
    EXPECT_EQ(0, flat->leftPortal);
    EXPECT_EQ(lower, flat->hi[0]);
    // A search crosses from the ground onto the prop.
    MapPlanePos start = At(50, 60), goal = At(150, 70, 1), points[8];
    uint32_t count = 0;
    ASSERT_TRUE(PathFindPath(chunk, &start, &goal, 1000, 8, &count, points));
    ASSERT_LE(1u, count);
    EXPECT_EQ(1u, points[count - 1].plane);
    EXPECT_EQ(150.0f, points[count - 1].x);
    EXPECT_EQ(70.0f, points[count - 1].y);
    PathDestroy(chunk);
}

// Room for twice the walls: a grid of three walls each way makes 3 + 3 x 4
// pieces, more than the 12 the array holds, and the build says so.
TEST_F(PathBuildMapTest, MorePiecesThanTheArrayHoldsFails) {
    std::vector<PathBuildSegment> walls;
    for (double y : {10.0, 20.0, 30.0})
        walls.push_back(Wall(40, y, 0, y));
    for (double x : {10.0, 20.0, 30.0})
        walls.push_back(Wall(x, 40, x, 0));
    PathBuilt built = Build(0, walls, {{5, 5, 0}});
    EXPECT_EQ(0u, built.ok);
    EXPECT_TRUE(built.Logged("more wall pieces than the segment array holds"));
    EXPECT_TRUE(built.bytes.empty());
}

// A portal side along which 1,030 short walls each start two trapezoids:
// the portal's list would hold more than its record can count.
TEST_F(PathBuildMapTest, PortalListOf1024OrMoreFails) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 100, 2100, 0);
    for (int i = 0; i < 1030; ++i)
        walls.push_back(Wall(50, 2 * i + 1.5, 49, 2 * i + 1));
    PathBuilt built = Build(0, walls, {{10, 2099, 0}}, {{0, 0, 3, 2}});
    EXPECT_EQ(0u, built.ok);
    EXPECT_TRUE(built.Logged("portal with more trapezoids than a portal record holds"));
}

// Walls that share no point; every probe point of a grid away from the walls
// is found exactly when it lies in the room and outside the closed shapes,
// and then in a trapezoid that holds it.
TEST_F(PathBuildMapTest, BuiltMapLocatesEveryOpenPoint) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 400, 400);
    for (const PathBuildSegment& w : Box(50, 50, 150, 120))
        walls.push_back(w);
    walls.push_back(Wall(300, 180, 250, 50));
    walls.push_back(Wall(300, 180, 350, 80));
    walls.push_back(Wall(350, 80, 250, 50));
    for (const PathBuildSegment& w : Box(100, 250, 200, 350))
        walls.push_back(w);
    walls.push_back(Wall(220, 380, 380, 220));
    PathBuilt built = Build(0, walls, {{10, 10, 0}});
    ASSERT_EQ(1u, built.ok);
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    auto nearWall = [&](double x, double y) {
        for (const PathBuildSegment& w : walls) {
            const double len2 = w.dx * w.dx + w.dy * w.dy;
            double t = ((x - w.x0) * w.dx + (y - w.y0) * w.dy) / len2;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const double ex = w.x0 + t * w.dx - x, ey = w.y0 + t * w.dy - y;
            if (ex * ex + ey * ey < 1)
                return true;
        }
        return false;
    };
    // Inside the triangle: on the same side of each of its edges.
    auto inTriangle = [](double x, double y) {
        const double p[3][2] = {{300, 180}, {250, 50}, {350, 80}};
        int sign = 0;
        for (int i = 0; i < 3; ++i) {
            const double* a = p[i];
            const double* b = p[(i + 1) % 3];
            const double c = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
            const int s = c > 0 ? 1 : -1;
            if (sign && s != sign)
                return false;
            sign = s;
        }
        return true;
    };
    auto inBox = [](double x, double y, double x0, double y0, double x1, double y1) {
        return x0 < x && x < x1 && y0 < y && y < y1;
    };
    for (double y = -10.5; y < 410; y += 7) {
        for (double x = -10.5; x < 410; x += 7) {
            if (nearWall(x, y))
                continue;
            const bool open = inBox(x, y, 0, 0, 400, 400) && !inBox(x, y, 50, 50, 150, 120) && !inTriangle(x, y) &&
                              !inBox(x, y, 100, 250, 200, 350);
            MapPlanePos at = At(float(x), float(y));
            const PathTrapezoid* t = FindTrapezoid(chunk, &at);
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(open, t != nullptr);
            if (t) {
                const float p[2] = {float(x), float(y)};
                EXPECT_TRUE(PathTrapezoidContains(p, t));
            }
        }
    }
    PathDestroy(chunk);
}

// Around a box that stands nearer the room's floor: the shorter way passes
// over its top corners, the turning points of the path.
TEST_F(PathBuildMapTest, SearchOnABuiltMapTurnsAtCorners) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 300, 300);
    for (const PathBuildSegment& w : Box(100, 80, 200, 200))
        walls.push_back(w);
    PathBuilt built = Build(0, walls, {{10, 10, 0}});
    ASSERT_EQ(1u, built.ok);
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    MapPlanePos start = At(50, 150), goal = At(250, 150), points[8];
    uint32_t count = 0;
    ASSERT_TRUE(PathFindPath(chunk, &start, &goal, 1000, 8, &count, points));
    ASSERT_EQ(3u, count);
    EXPECT_NEAR(100, points[0].x, 0.02);
    EXPECT_NEAR(200, points[0].y, 0.02);
    EXPECT_NEAR(200, points[1].x, 0.02);
    EXPECT_NEAR(200, points[1].y, 0.02);
    EXPECT_EQ(250.0f, points[2].x);
    EXPECT_EQ(150.0f, points[2].y);
    PathDestroy(chunk);
}

// The end of one wall 0.009 above a flat wall further east: the points are
// ordered by y first, exactly as the location graph orders them, so the
// end belongs above the flat wall's level, and a later wall far from both
// still finds its place.
TEST_F(PathBuildMapTest, EndsLessThanAHundredthApartInYKeepTheirOrder) {
    std::vector<PathBuildSegment> walls = Box(0, 0, 40000, 30000);
    walls.push_back(Wall(31671.1916, 21607.0624, 31591.7702, 21607.0624));
    walls.push_back(Wall(25763.4748, 21782.3699, 25763.4748, 21607.0714));
    walls.push_back(Wall(26765.5945, 21723.9889, 26765.5945, 21571.9949));
    walls.push_back(Wall(16285.5156, 21327.9324, 16036.9872, 21327.9324));
    PathBuilt built = Build(0, walls, {{5, 5, 0}});
    ASSERT_EQ(1u, built.ok);
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    const float kProbes[][2] = {{25700, 21607.1f}, {25800, 21700}, {26000, 21650}, {31600, 21610},
                                {16100, 21330},    {16100, 21320}, {20000, 25000},     {39000, 100}};
    for (const auto& p : kProbes) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        MapPlanePos at = At(p[0], p[1]);
        const PathTrapezoid* t = FindTrapezoid(chunk, &at);
        ASSERT_TRUE(t);
        EXPECT_TRUE(PathTrapezoidContains(p, t));
    }
    PathDestroy(chunk);
}

// 300 boxes jittered in a grid of 500-unit cells inside a room, the walls
// in a shuffled order: every probe point away from the walls is found
// exactly when it lies outside all boxes, and in a trapezoid that holds it.
// A band (0..300 by 100..200) over a bump (100..200 by 0..100), and a seed
// at (150, 100) where they meet, level with the bump's two upper corners.
// Between those corners lies a trapezoid of no height, which the walls down
// from them split and the degenerate pass removes: the seed still finds
// the open ground around it, in any order of the walls.
TEST_F(PathBuildMapTest, SeedLevelWithTwoCornersFindsTheGroundAroundIt) {
    const std::vector<PathBuildSegment> kWalls = {
        Wall(300, 200, 0, 200), Wall(300, 200, 300, 100), Wall(300, 100, 200, 100), Wall(200, 100, 200, 0),
        Wall(200, 0, 100, 0),   Wall(100, 100, 100, 0),   Wall(100, 100, 0, 100),   Wall(0, 200, 0, 100),
    };
    static const std::vector<uint32_t> kOrders[] = {
        {0, 1, 2, 3, 4, 5, 6, 7},
        {7, 6, 5, 4, 3, 2, 1, 0},
        {3, 1, 4, 0, 6, 2, 7, 5},
    };
    for (const auto& order : kOrders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3]);
        std::vector<PathBuildSegment> walls;
        for (uint32_t i : order)
            walls.push_back(kWalls[i]);
        PathBuilt built = Build(0, walls, {{150, 100, 0}});
        ASSERT_EQ(1u, built.ok);
        PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
        ASSERT_TRUE(chunk);
        MapPlanePos band = At(50, 150), bump = At(150, 50), beside = At(50, 50), above = At(150, 250);
        EXPECT_TRUE(FindTrapezoid(chunk, &band));
        EXPECT_TRUE(FindTrapezoid(chunk, &bump));
        EXPECT_FALSE(FindTrapezoid(chunk, &beside));
        EXPECT_FALSE(FindTrapezoid(chunk, &above));
        PathDestroy(chunk);
    }
}

TEST_F(PathBuildMapTest, ShuffledBoxesLocateEveryOpenPoint) {
    constexpr uint32_t kSide = 20;
    std::vector<PathBuildSegment> walls = Box(0, 0, kSide * 500, kSide * 500);
    std::vector<std::array<double, 4>> boxes;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(20, 180), size(60, 280);
    for (uint32_t i = 0; i < 300; ++i) {
        const double x = (i % kSide) * 500.0 + jitter(random), y = (i / kSide) * 500.0 + jitter(random);
        const double x1 = x + size(random), y1 = y + size(random);
        boxes.push_back({x, y, x1, y1});
        for (const PathBuildSegment& w : Box(x, y, x1, y1))
            walls.push_back(w);
    }
    std::shuffle(walls.begin(), walls.end(), random);
    PathBuilt built = Build(0, walls, {{5, 5, 0}});
    ASSERT_EQ(1u, built.ok);
    PathChunk* chunk = Import(ChunkOf({built.bytes}, {}));
    ASSERT_TRUE(chunk);
    for (double y = 3.5; y < kSide * 500; y += 37) {
        for (double x = 3.5; x < kSide * 500; x += 37) {
            bool open = true, near = false;
            for (const auto& b : boxes) {
                if (b[0] - 1 < x && x < b[2] + 1 && b[1] - 1 < y && y < b[3] + 1) {
                    near = !(b[0] + 1 < x && x < b[2] - 1 && b[1] + 1 < y && y < b[3] - 1);
                    open = false;
                }
            }
            if (near)
                continue;
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            MapPlanePos at = At(float(x), float(y));
            const PathTrapezoid* t = FindTrapezoid(chunk, &at);
            ASSERT_EQ(open, t != nullptr);
            if (t) {
                const float p[2] = {float(x), float(y)};
                ASSERT_TRUE(PathTrapezoidContains(p, t));
            }
        }
    }
    PathDestroy(chunk);
}
