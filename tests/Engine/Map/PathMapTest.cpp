/*
 * Tests the path chunk importer and the queries built on what it returns. ImportBytes feeds
 * hand-built chunk bytes to PathImport, and the PathImport tests check ids, portal pairing,
 * map-prop keys, point location and the refusal of malformed or cut chunks; each chunk they get
 * back is released with PathDestroy. The PathKind fixture loads whole maps through PathMapTest's
 * Load, LoadWithout or LoadBytes and reads the current chunk with Chunk(). Its tests cover maps
 * with no path data, corrupt and shipped-form chunks, plane flags, and the obstacle store that
 * PathObstacleTest and MapQueryObstacle search. TwoObstacles builds the store that both obstacle
 * tests share.
 */
#include "LogWatch.h"
#include "PathTestMaps.h"
#include <cmath>
#include <functional>

// Imports under a fixed four-word guid with a null last argument; a null result means the chunk
// was refused, and the caller owns any chunk returned and must pass it to PathDestroy.
static PathChunk* ImportBytes(const std::string& bytes) {
    static const uint32_t guid[4] = {1, 2, 3, 4};
    return PathImport(guid, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), nullptr);
}

// Ids follow the order of the maps and records, so two imports of one
// chunk agree; portals pair across path maps.
TEST(PathImport, IdsFollowTheRecordsAndPortalsPair) {
    std::string bytes = PathChunkOf(PathChainMaps()).Bytes();
    // The same bytes are imported twice, each time separately, so an id that hung on state left by
    // an earlier import would differ in the second round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PathChunk* chunk = ImportBytes(bytes);
        ASSERT_TRUE(chunk);
        const PathMapSet* set = chunk->set;
        ASSERT_EQ(3u, set->maps.Count());
        EXPECT_EQ(4u, set->trapezoidTotal);
        EXPECT_EQ(0u, set->maps[0].trapezoids[0].id);
        EXPECT_EQ(1u, set->maps[1].trapezoids[0].id);
        EXPECT_EQ(2u, set->maps[2].trapezoids[0].id);
        EXPECT_EQ(3u, set->maps[2].trapezoids[1].id);
        // Per map: segment nodes, then vertex nodes, then leaves, from 1.
        EXPECT_EQ(1u, set->maps[0].segments[0].id);
        // The count runs on across maps: map 0 takes 1 and 2 for segments, 3 and 4 for vertex
        // nodes and 5 for its leaf, so map 1 starts at 6 and map 2 at 11.
        EXPECT_EQ(3u, set->maps[0].vertexNodes[0].id);
        EXPECT_EQ(5u, set->maps[0].leaves[0].id);
        EXPECT_EQ(6u, set->maps[1].segments[0].id);
        EXPECT_EQ(11u, set->maps[2].segments[0].id);
        EXPECT_EQ(20u, set->maps[2].leaves[1].id);
        // Indices in the records have become pointers: map 2's root is its first vertex node, and
        // trapezoid 0's hi[0] neighbour is trapezoid 1.
        EXPECT_EQ(&set->maps[2].vertexNodes[0], set->maps[2].root);
        EXPECT_EQ(&set->maps[2].trapezoids[1], set->maps[2].trapezoids[0].hi[0]);
        // Pairing runs both ways and chains the three maps: map 0 portal 0 with map 1 portal 0,
        // and map 1 portal 1 with map 2 portal 0.
        EXPECT_EQ(&set->maps[1].portals[0], set->maps[0].portals[0].partner);
        EXPECT_EQ(&set->maps[0].portals[0], set->maps[1].portals[0].partner);
        EXPECT_EQ(&set->maps[2].portals[0], set->maps[1].portals[1].partner);
        EXPECT_EQ(&set->maps[1].portals[1], set->maps[2].portals[0].partner);
        EXPECT_EQ(2u, set->maps[1].portals[1].otherPlane);
        EXPECT_EQ(1u, set->maps[1].portals[1].plane);
        // The chunk is current because stale was left unset, and there is one plane flag per map
        // and one search node slot per trapezoid (4, the same as trapezoidTotal).
        EXPECT_EQ(1u, PathIsCurrent(chunk));
        EXPECT_EQ(3u, chunk->planeFlags.Count());
        EXPECT_EQ(4u, chunk->nodes.Count());
        PathDestroy(chunk);
    }
}

// Removing map 2's portals and setting its trapezoid's leftPortal to 0xffff removes the far side,
// and the import still succeeds. Only map 1's portal 1 loses its partner, and portal 0 stays
// paired.
TEST(PathImport, APortalWithoutItsOtherSideKeepsNoPartner) {
    std::vector<PathTestMap> maps = PathChainMaps();
    maps[2].portals.clear();
    maps[2].trapezoids[0].leftPortal = 0xffff;
    PathChunk* chunk = ImportBytes(PathChunkOf(maps).Bytes());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(nullptr, chunk->set->maps[1].portals[1].partner);
    EXPECT_NE(nullptr, chunk->set->maps[1].portals[0].partner);
    PathDestroy(chunk);
}

// Map keys: a key repeated after a run break is added again.
TEST(PathImport, MapPropsGiveKeysByRuns) {
    // Five single-box maps, so each plane can take its own prop entry.
    std::vector<PathTestMap> maps;
    for (int i = 0; i < 5; ++i) {
        PathTestMap m;
        m.trapezoids.push_back(PathBox(0, 0, 10, 10));
        m.LocateInOrder();
        maps.push_back(m);
    }
    const uint16_t p = 7, q = 9;
    PathTestChunk chunk = PathChunkOf(maps);
    // Planes 1 and 2 form one run of p and get subs 0 and 1, plane 3 starts q at 0, and plane 4 is
    // p again after the break, so it gets a second key with sub 0. Plane 0's prop of 0 gives no
    // key, which reads back as -1, -1.
    chunk.mapProps = {0, p, p, q, p};
    PathChunk* path = ImportBytes(chunk.Bytes());
    ASSERT_TRUE(path);
    static const struct { uint32_t plane; int32_t prop, sub; } kKeys[] = {
        {0, -1, -1}, {1, p, 0}, {2, p, 1}, {3, q, 0}, {4, p, 0},
    };
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.plane);
        int32_t prop = 0, sub = 0;
        PathGetProp(path, k.plane, &prop, &sub);
        EXPECT_EQ(k.prop, prop);
        EXPECT_EQ(k.sub, sub);
    }
    EXPECT_EQ(2u, PathFindPlane(path, p, 1));
    EXPECT_EQ(3u, PathFindPlane(path, q, 0));
    // Two keys answer to (p, 0), so either plane 1 or plane 4 is accepted.
    uint32_t plane = PathFindPlane(path, p, 0);
    EXPECT_TRUE(plane == 1 || plane == 4) << plane;
    // q has no sub 1, and the lookup falls back to 0, the same value plane 0 would return.
    EXPECT_EQ(0u, PathFindPlane(path, q, 1));
    PathDestroy(path);
    // A prop list that is empty, or that holds only a single 0, builds no keys at all.
    for (uint32_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        chunk.mapProps.assign(count, 0);
        path = ImportBytes(chunk.Bytes());
        ASSERT_TRUE(path);
        EXPECT_EQ(0u, path->set->keys.Count());
        EXPECT_EQ(0u, PathFindPlane(path, 0, 0));
        int32_t prop = 0, sub = 0;
        PathGetProp(path, 0, &prop, &sub);
        EXPECT_EQ(-1, prop);
        EXPECT_EQ(-1, sub);
        PathDestroy(path);
    }
}

// With rootKind 2 and a single leaf naming trapezoid 1, the locator tests no point against any
// edge, so even (5000, -5000) far outside the map resolves to trapezoid 1.
TEST(PathImport, ALeafRootEndsEveryLocationAtItsTrapezoid) {
    PathTestMap m = PathLMap();
    m.segments.clear();
    m.vertexNodes.clear();
    m.rootKind = 2;
    m.leaves = {1};
    PathChunk* chunk = ImportBytes(PathChunkOf({m}).Bytes());
    ASSERT_TRUE(chunk);
    for (MapPlanePos p : {PathPos(250, 50), PathPos(50, 250), PathPos(5000, -5000)}) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(&chunk->set->maps[0].trapezoids[1], FindTrapezoid(chunk, &p));
    }
    PathDestroy(chunk);
}

TEST(PathImport, LocationFindsTheTrapezoidOrNoneAndTheBufferTheNearest) {
    PathChunk* chunk = ImportBytes(PathChunkOf({PathLMap()}).Bytes());
    ASSERT_TRUE(chunk);
    const PathTrapezoid* t = chunk->set->maps[0].trapezoids;
    // The buffer reaches 50 units beyond a trapezoid. (320, 50) is 20 past trapezoid 0's edge at
    // 300 and (349.9, 50) is 49.9 past it, while (360, 50) is 60 off and misses. On the shared
    // edge at (50, 100) the exact lookup picks 0 but the buffered one meets 1 first.
    static const struct { float x, y; int exact, buffered; } kCases[] = {
        {250, 50, 0, 0},    {50, 250, 1, 1},   {150, 150, -1, -1},  // the corner's outside is empty
        {320, 50, -1, 0},   {50, 340, -1, 1},  {360, 50, -1, -1},   // 60 off
        {50, 100, 0, 1},    {349.9f, 50, -1, 0},  // on the shared edge: the buffer meets 1 first
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        MapPlanePos p = PathPos(c.x, c.y);
        EXPECT_EQ(c.exact < 0 ? nullptr : &t[c.exact], FindTrapezoid(chunk, &p));
        EXPECT_EQ(c.buffered < 0 ? nullptr : &t[c.buffered], FindBufferTrapezoid(chunk, &p));
        // Each lookup must leave the visited set empty, so the next query starts clean.
        EXPECT_EQ(0u, HashSetU32Count(&chunk->visited));
    }
    // A plane past the path maps holds nothing.
    MapPlanePos off = PathPos(50, 50, 1);
    EXPECT_EQ(nullptr, FindTrapezoid(chunk, &off));
    EXPECT_EQ(nullptr, FindBufferTrapezoid(chunk, &off));
    // Snapping: exact points stay, buffered ones move inside by 0.01.
    MapPlanePos out;
    MapPlanePos in = PathPos(250, 50);
    EXPECT_EQ(&t[0], PathSnapPoint(chunk, &in, &out));
    EXPECT_EQ(250, out.x);
    EXPECT_EQ(50, out.y);
    EXPECT_EQ(&t[0], out.trapezoid);
    // A buffered point is moved just inside the trapezoid it was matched to: 320 becomes 299.99,
    // 0.01 inside the edge at 300, and y is left alone.
    MapPlanePos east = PathPos(320, 50);
    EXPECT_EQ(&t[0], PathSnapPoint(chunk, &east, &out));
    EXPECT_FLOAT_EQ(299.99f, out.x);
    EXPECT_EQ(50, out.y);
    MapPlanePos north = PathPos(50, 330);
    EXPECT_EQ(&t[1], PathSnapPoint(chunk, &north, &out));
    EXPECT_EQ(50, out.x);
    EXPECT_EQ(300, out.y);
    PathDestroy(chunk);
}

// Every index and run of the chunk is checked: a chunk that names anything
// outside itself is refused whole, with a log line.
TEST(PathImport, RefusesChunksThatNameWhatTheyDoNotHold) {
    using Edit = std::function<void(PathTestChunk&)>;
    // Each edit breaks one field of an otherwise valid chain chunk, for example an index past its
    // list, a bad root kind or a run longer than its list.
    const struct {
        const char* name;
        Edit edit;
    } kCases[] = {
        {"signature", [](PathTestChunk& c) { c.signature = 0xeefe704d; }},
        {"version", [](PathTestChunk& c) { c.version = 11; }},
        {"carried value", [](PathTestChunk& c) { c.carried = 0xffffffff; }},
        {"neighbour", [](PathTestChunk& c) { c.maps[2].trapezoids[0].hiRight = 2; }},
        {"reversed edges", [](PathTestChunk& c) { std::swap(c.maps[0].trapezoids[0].xlHi, c.maps[0].trapezoids[0].xrHi); }},
        {"root kind", [](PathTestChunk& c) { c.maps[0].rootKind = 3; }},
        {"root without nodes", [](PathTestChunk& c) { c.maps[0].rootKind = 0; c.maps[0].segments.clear(); }},
        {"segment vertex", [](PathTestChunk& c) { c.maps[0].segments[0][1] = 99; }},
        {"segment child", [](PathTestChunk& c) { c.maps[0].segments[0][3] = PathTestLeaf(1); }},
        {"vertex child", [](PathTestChunk& c) { c.maps[0].vertexNodes[0][1] = PathTestVertexNode(2); }},
        {"segment child as segment", [](PathTestChunk& c) { c.maps[0].segments[1][2] = 2; }},
        {"vertex node vertex", [](PathTestChunk& c) { c.maps[0].vertexNodes[1][0] = 1000; }},
        {"leaf trapezoid", [](PathTestChunk& c) { c.maps[0].leaves[0] = 1; }},
        {"portal list entry", [](PathTestChunk& c) { c.maps[1].portalList[0] = 1; }},
        {"portal run", [](PathTestChunk& c) { c.maps[1].portals[1].count = 2; }},
        {"portal plane", [](PathTestChunk& c) { c.maps[1].portals[1].otherPlane = 3; }},
        {"trapezoid portal", [](PathTestChunk& c) { c.maps[1].trapezoids[0].rightPortal = 2; }},
        {"portal paired twice", [](PathTestChunk& c) { c.maps[1].portals[1] = c.maps[1].portals[0]; }},
        {"map props", [](PathTestChunk& c) { c.mapProps = {0, 1, 2, 3}; }},
        {"obstacle run", [](PathTestChunk& c) {
             // A one-cell grid whose only cell claims a run of 2 circles starting at 0, while the
             // store holds a single circle.
             c.obstacles.columns = 1;
             c.obstacles.rows = 1;
             c.obstacles.cells = {{2, 0}};
             c.obstacles.circles = {{0, 0, 5}};
         }},
    };
    // A fresh chunk is built for each case, so earlier edits never carry over; each refusal must
    // write exactly one line naming PathImport().
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PathTestChunk chunk = PathChunkOf(PathChainMaps());
        c.edit(chunk);
        LogWatch log;
        EXPECT_EQ(nullptr, ImportBytes(chunk.Bytes()));
        EXPECT_EQ(1, log.Count(L"PathImport()"));
    }
    // Cut anywhere, the chunk is refused.
    std::string whole = PathChunkOf(PathChainMaps()).Bytes();
    // Every prefix shorter than the whole chunk is tried, from 0 bytes up to one byte short. A
    // chunk accepted by mistake is still destroyed, so a failure does not also leak.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        PathChunk* chunk = ImportBytes(whole.substr(0, cut));
        EXPECT_EQ(nullptr, chunk) << cut;
        if (chunk)
            PathDestroy(chunk);
    }
}

class PathKind : public PathMapTest {};

// A map with no path chunk still gets a set holding one seed and no path maps.
TEST_F(PathKind, AMapWithoutAPathChunkHasNoPathMaps) {
    LoadWithout();
    ASSERT_TRUE(Chunk());
    EXPECT_EQ(0u, PathGetMapCount(Chunk()));
    EXPECT_EQ(1u, Chunk()->set->seeds.Count());
    EXPECT_EQ(0u, PathFindPlane(Chunk(), 0, 0));
    MapPlanePos from = PathPos(0, 0), to = PathPos(500, 0), out[4];
    // count starts at 9 so the test can see the call write 0 to it.
    uint32_t count = 9;
    PathFindPath(Chunk(), &from, &to, 1000, 4, &count, out);
    EXPECT_EQ(0u, count);
    const float east[2] = {1, 0};
    count = 9;
    PathWalkDir(Chunk(), &from, east, 100, kPathWalkSlide, 4, &count, out);
    EXPECT_EQ(0u, count);
    // With no route the distance query returns the limit plus one: 300 gives 301.
    EXPECT_EQ(301.0f, MapQueryPathDistance(&from, &to, 300, 0));
    EXPECT_EQ(0u, MapIsPointOpen(&from));
    // A map with no path chunk still reports its path data as current.
    EXPECT_EQ(1u, MapIsPathCurrent());
}

// A root kind of 7 is refused, and LoadBytes then fails the whole map with one "corrupt" log line.
TEST_F(PathKind, ABadPathChunkFailsTheMapAsCorrupt) {
    PathTestChunk chunk = PathChunkOf(PathChainMaps());
    chunk.maps[0].rootKind = 7;
    std::string bytes = chunk.Bytes();
    LogWatch log;
    EXPECT_EQ(nullptr, LoadBytes(&bytes));
    EXPECT_EQ(1, log.Count(L"corrupt"));
}

// A chunk still in its shipped form (signature, version byte, carried
// word, seed points) leaves the map loadable, without path maps.
TEST_F(PathKind, AShippedFormChunkLoadsWithoutPathMaps) {
    std::string shipped;
    MapPutU32(&shipped, 0xeefe704c);
    MapPutU8(&shipped, 12);
    MapPutU32(&shipped, 0x1234);
    MapPutU8(&shipped, 7);
    MapPutU16(&shipped, 1);
    MapPutF32(&shipped, 5);
    MapPutF32(&shipped, 6);
    MapPutU8(&shipped, 14);
    MapPutU32(&shipped, 0);
    MapPutU8(&shipped, 0);
    MapPutU8(&shipped, 255);
    LogWatch log;
    // The map loads and logs "shipped form" once, but has no path maps and reports its path data
    // as not current.
    MapRecord* map = LoadBytes(&shipped);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    EXPECT_EQ(1, log.Count(L"shipped form"));
    EXPECT_EQ(0u, PathGetMapCount(Chunk()));
    EXPECT_EQ(0u, MapIsPathCurrent());
}

TEST_F(PathKind, PlanesOpenAndCloseAndTheStaleFlagReads) {
    PathTestChunk chunk = PathChunkOf(PathChainMaps());
    // Setting stale is what makes MapIsPathCurrent return 0 after loading.
    chunk.stale = 1;
    Load(chunk);
    EXPECT_EQ(0u, MapIsPathCurrent());
    PathDisablePlane(Chunk(), 2);
    EXPECT_EQ(kPathPlaneDisabled, Chunk()->planeFlags[2]);
    PathEnablePlane(Chunk(), 2);
    EXPECT_EQ(0u, Chunk()->planeFlags[2]);
    // No prop answers to a key yet: nothing changes.
    MapSetPropPathing(5, 0, 0);
    // Each plane flag is still 0, including plane 2, which was disabled and then enabled again.
    for (uint32_t flags : Chunk()->planeFlags)
        EXPECT_EQ(0u, flags);
}

// Obstacles over the default rectangle: 6 x 6 cells of 1024 units, row 0
// at the north. A at (50, 50) radius 20 lies in cell (3, 2); B at
// (1020, 50) radius 10 is near the border of cells 3 and 4 and is stored
// in both.
static PathTestObstacles TwoObstacles() {
    // Cell i is row * 6 + column, and each cell holds a circle count and the index of its first
    // circle. Cell (3, 2) holds A and B at 0 and 1, and cell (4, 2) holds B's second copy at 2, so
    // there are three circles.
    PathTestObstacles o;
    o.columns = 6;
    o.rows = 6;
    o.cells.assign(36, {0, 0});
    o.cells[2 * 6 + 3] = {2, 0};
    o.cells[2 * 6 + 4] = {1, 2};
    o.circles = {{50, 50, 20}, {1020, 50, 10}, {1020, 50, 10}};
    return o;
}

// Only points strictly inside a circle count: (70, 50) lies exactly 20 from A's centre, and (1031,
// 50) lies 11 from B, past its radius of 10. (1015, 50) falls in column 3 ((1015 + 3072) / 1024 ≈
// 3.99) and (1025, 50) in column 4, so each is found through its own cell's copy of B.
TEST_F(PathKind, ObstaclesHoldPointsStrictlyInside) {
    PathTestChunk chunk = PathChunkOf({PathLMap()});
    chunk.obstacles = TwoObstacles();
    Load(chunk);
    const PathObstacleStore& store = Chunk()->set->obstacles;
    float rect[4];
    MapGetRect(rect);
    static const struct { float x, y; uint32_t inside; } kCases[] = {
        {50, 50, 1},   {69.9f, 50, 1}, {70, 50, 0},       // on the rim: outside
        {1015, 50, 1}, {1025, 50, 1},  {1031, 50, 0},     // from either cell
        {-3072, 50, 0}, {3072, 50, 0}, {500, 3072, 0},    // on the rectangle's border
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(c.inside, PathObstacleTest(&store, rect, p));
    }
    // Open points stand on a path map and in no obstacle.
    static const struct { float x, y; uint32_t open; } kOpen[] = {
        {250, 50, 1}, {50, 50, 0}, {320, 50, 0}, {150, 150, 0},
    };
    // (320, 50) lies only in the buffer margin and is not open; (50, 50) is on the map but inside
    // A.
    for (const auto& c : kOpen) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        MapPlanePos p = PathPos(c.x, c.y);
        EXPECT_EQ(c.open, MapIsPointOpen(&p));
    }
    // On-path uses the 50-unit buffer: 320 is 20 past the edge and counts, while 400 is 100 past
    // and does not.
    MapPlanePos near = PathPos(320, 50), far = PathPos(400, 50);
    EXPECT_EQ(1u, MapIsPointOnPath(&near));
    EXPECT_EQ(0u, MapIsPointOnPath(&far));
    // Ground is the path map itself: an obstacle stands on it, the 50-unit
    // margin does not.
    static const struct { float x, y; uint32_t ground; } kGround[] = {
        {250, 50, 1}, {50, 50, 1}, {320, 50, 0}, {400, 50, 0}, {150, 150, 0},
    };
    for (const auto& c : kGround) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        MapPlanePos p = PathPos(c.x, c.y);
        EXPECT_EQ(c.ground, MapIsOnGround(&p));
    }
}

// The moving circle has radius 5, so it touches A (radius 20) once the centres are 25 apart. From
// x -100 that happens at x 25, a travel of 125. With A behind, the first contact is with B at 1020
// - 15, a travel of 945. Starting level with A, B lies 10 off the line, so contact comes sqrt(15²
// - 10²) = sqrt(125) before 1020.
TEST_F(PathKind, AMovingCircleMeetsTheNearestObstacleOfTheFirstCellWithOne) {
    PathTestChunk chunk = PathChunkOf({PathLMap()});
    chunk.obstacles = TwoObstacles();
    Load(chunk);
    float rect[4];
    MapGetRect(rect);
    static const struct {
        float sx, sy, dx, dy;
        float expected;
        float cx;  // the centre hit, +inf for none
    } kCases[] = {
        {-100, 50, 1, 0, 125, 50},     // A before B, both in the first cell with circles
        {-100, 50, 2, 0, 62.5f, 50},   // in units of the direction's length
        {40, 50, 1, 0, 0, 50},         // overlapping A, whose centre lies ahead
        {60, 50, 1, 0, 945, 1020},     // A behind: ignored
        {50, 40, 1, 0, 970 - std::sqrt(125.0f), 1020},  // A level with the start: ignored
        {-100, 50, -1, 0, INFINITY, INFINITY},
        {-100, 50, 0, 0, INFINITY, INFINITY},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sx << ", " << c.sy << " along " << c.dx << ", " << c.dy);
        const float start[2] = {c.sx, c.sy}, dir[2] = {c.dx, c.dy};
        float centre[2], radius = -1;
        // The result is the travel in lengths of dir, so direction (2, 0) halves 125 to 62.5. A
        // miss returns infinity, an infinite centre and a radius of 0.
        float s = MapQueryObstacle(start, dir, 5, rect, centre, &radius);
        if (std::isinf(c.expected)) {
            EXPECT_TRUE(std::isinf(s));
            EXPECT_TRUE(std::isinf(centre[0]));
            EXPECT_EQ(0, radius);
        } else {
            EXPECT_NEAR(c.expected, s, 1e-3);
            EXPECT_EQ(c.cx, centre[0]);
            EXPECT_EQ(50, centre[1]);
            EXPECT_EQ(c.cx == 50 ? 20 : 10, radius);
        }
    }
}
