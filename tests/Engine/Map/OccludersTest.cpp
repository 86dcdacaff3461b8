/*
 * Tests import an occluder chunk into an OccluderSet of polygons, each with an id, vertices and a
 * centroid, then run the two range searches over that set. OccludersQuery lists the polygons whose
 * centroid lies within 20000 units of a point; OccludersCollectVertices appends their corners to
 * the caller's array. The searches go through a tree that uses polygons as pivots, so the tests
 * check both the order the tree visits them in and that it agrees with a plain scan. Chunks come
 * from MapOccludersChunk, and each malformed one must fail with exactly one matching log line. The
 * last test loads whole map files through the MapSmallChunkTest fixture.
 */
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapWorldChunkWriter.h"
#include "Occluders.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

using OccludersTest = MapSmallChunkTest;

// A square of side 2 on the ground around (x, y, z): its centre is exact.
static MapTestOccluder Square(uint32_t id, float x, float y, float z = 0) {
    return {id, {{x - 1, y - 1, z}, {x + 1, y - 1, z}, {x + 1, y + 1, z}, {x - 1, y + 1, z}}};
}

static OccluderSet* Import(const std::string& chunk) {
    return OccludersImport(uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()), nullptr);
}

static std::vector<uint32_t> QueryIds(OccluderSet* set, float x, float y, float z) {
    // found gets the polygons in range in the order the query visits them; ids keep that order,
    // which EqualDistancesGoUnderTheSecondPivot relies on.
    Array<const OccluderPolygon*> found(8);
    const float point[3] = {x, y, z};
    OccludersQuery(set, &found, point);
    std::vector<uint32_t> ids;
    for (const OccluderPolygon* p : found)
        ids.push_back(p->id);
    return ids;
}

TEST_F(OccludersTest, EmptyChunkImportsAnEmptySet) {
    OccluderSet* set = Import(MapOccludersChunk({}));
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(0u, set->polygons.Count());
    EXPECT_TRUE(QueryIds(set, 0, 0, 0).empty());
    Array<Vec3> corners(8);
    uint32_t count = 99;
    const float point[3] = {0, 0, 0};
    // count starts at 99 so the test shows that the call resets it to 0 on an empty set.
    OccludersCollectVertices(set, point, &corners, &count);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, corners.Count());
    OccludersDestroy(set);
}

TEST_F(OccludersTest, ImportKeepsIdsVerticesAndCentres) {
    const MapTestOccluder skew = {7, {{0, 0, 0}, {4, 0, -2}, {4, 8, -2}, {0, 8, 0}}};
    OccluderSet* set = Import(MapOccludersChunk({Square(3, 10, 20, -5), skew}));
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(2u, set->polygons.Count());
    const OccluderPolygon* a = set->polygons[0];
    EXPECT_EQ(3u, a->id);
    ASSERT_EQ(4u, a->vertices.Count());
    // For Square(3, 10, 20, -5), vertex 0 is (9, 19) and vertex 2 is (11, 21).
    EXPECT_EQ(9.0f, a->vertices[0].x);
    EXPECT_EQ(21.0f, a->vertices[2].y);
    EXPECT_EQ(10.0f, a->centroid.x);
    EXPECT_EQ(20.0f, a->centroid.y);
    EXPECT_EQ(-5.0f, a->centroid.z);
    const OccluderPolygon* b = set->polygons[1];
    EXPECT_EQ(7u, b->id);
    // The skew quad's centroid is the mean of its corners: (0+4+4+0)/4 = 2, (0+0+8+8)/4 = 4,
    // (0-2-2+0)/4 = -1.
    EXPECT_EQ(2.0f, b->centroid.x);
    EXPECT_EQ(4.0f, b->centroid.y);
    EXPECT_EQ(-1.0f, b->centroid.z);
    OccludersDestroy(set);
}

TEST_F(OccludersTest, CentreExactlyAtTheRangeIsFound) {
    OccluderSet* set = Import(MapOccludersChunk({Square(1, 0, 0)}));
    ASSERT_NE(nullptr, set);
    // A distance of exactly 20000 counts as in range; 20002 does not.
    EXPECT_EQ(std::vector<uint32_t>{1}, QueryIds(set, 20000, 0, 0));
    EXPECT_EQ(std::vector<uint32_t>{1}, QueryIds(set, 0, 0, -20000));
    EXPECT_TRUE(QueryIds(set, 20002, 0, 0).empty());
    OccludersDestroy(set);
}

// One polygon is found from any point within the range of its centre, in
// every direction, and from none beyond.
TEST_F(OccludersTest, SinglePolygonAnswersWithinTheRange) {
    OccluderSet* set = Import(MapOccludersChunk({Square(5, 1000, -2000, 300)}));
    ASSERT_NE(nullptr, set);
    static const struct {
        float x, y, z;
        bool found;
    } kCases[] = {
        {1000, -2000, 300, true},       {1000 + 19999, -2000, 300, true}, {1000, -2000 - 19999, 300, true},
        {1000 + 11000, -2000 + 11000, 300 + 11000, true},  // 19052 away
        {1000 - 12000, -2000 - 12000, 300 - 12000, false}, // 20785 away
        {1000, -2000 + 20010, 300, false},                  {1000, -2000, 300 + 20010, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        EXPECT_EQ(c.found ? std::vector<uint32_t>{5} : std::vector<uint32_t>{}, QueryIds(set, c.x, c.y, c.z));
    }
    OccludersDestroy(set);
}

// The root takes the first two polygons as pivots. A third polygon as far
// from both goes under pivot 1; a fourth nearer pivot 0 under pivot 0. The
// query reports pivot 0, its subtree, pivot 1, its subtree.
TEST_F(OccludersTest, EqualDistancesGoUnderTheSecondPivot) {
    OccluderSet* set =
        Import(MapOccludersChunk({Square(1, 0, 0), Square(2, 100, 0), Square(3, 50, 0), Square(4, 40, 0)}));
    ASSERT_NE(nullptr, set);
    // From (50, 0) all four squares are in range. Square 3 is 50 from both pivots and goes under
    // pivot 1 (id 2); square 4 is 40 from pivot 0 and 60 from pivot 1, so it goes under pivot 0.
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 2, 3}), QueryIds(set, 50, 0, 0));
    OccludersDestroy(set);
}

// Over a few hundred polygons spread well past the range, the tree finds
// exactly the polygons whose centres a plain scan finds in range.
TEST_F(OccludersTest, TreeFindsWhatAPlainScanFinds) {
    std::vector<MapTestOccluder> polygons;
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A fixed linear congruential generator makes the polygons and queries the same on every
        // run.
        seed = seed * 1103515245u + 12345u;
        return float(int32_t(seed >> 8 & 0xffff) - 32768) * 2.0f;  // about -65536 to 65534
    };
    for (uint32_t i = 0; i < 300; ++i) {
        // z is divided by 16, so heights stay within about 4096 of the ground while x and y spread
        // far past the 20000 range.
        float x = next(), y = next(), z = next() / 16;
        polygons.push_back(Square(i, x, y, z));
    }
    OccluderSet* set = Import(MapOccludersChunk(polygons));
    ASSERT_NE(nullptr, set);
    for (uint32_t q = 0; q < 60; ++q) {
        const float x = next(), y = next(), z = next() / 16;
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << z);
        std::vector<uint32_t> expected;
        bool nearEdge = false;
        for (uint32_t i = 0; i < polygons.size(); ++i) {
            const auto& v = polygons[i].vertices;
            // The reference scan recomputes each centre in double from the square's corners,
            // independent of the importer's centroid.
            const double cx = (double(v[0][0]) + v[1][0]) / 2, cy = (double(v[0][1]) + v[2][1]) / 2,
                         cz = v[0][2];
            const double d = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y) + (cz - z) * (cz - z));
            // A query within 1 unit of the range for any polygon is skipped, since float and
            // double distances could land on opposite sides of 20000.
            nearEdge |= std::fabs(d - 20000) < 1;
            if (d <= 20000)
                expected.push_back(i);
        }
        if (nearEdge)
            continue;
        std::vector<uint32_t> found = QueryIds(set, x, y, z);
        // The tree's visiting order is not index order, so the two lists are compared after
        // sorting.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(expected, found);
    }
    OccludersDestroy(set);
}

TEST_F(OccludersTest, CollectedCornersFollowThePolygons) {
    OccluderSet* set = Import(MapOccludersChunk({Square(1, 0, 0), Square(2, 30000, 0), Square(3, 0, 500)}));
    ASSERT_NE(nullptr, set);
    Array<Vec3> corners(8);
    // This element must stay at index 0: the call appends to the array and does not clear it.
    corners.Add({7, 7, 7});  // what the caller had stays in front
    uint32_t count = 0;
    const float point[3] = {0, 0, 0};
    OccludersCollectVertices(set, point, &corners, &count);
    // count is the number of polygons found, not corners: square 2 at x 30000 is out of range, and
    // squares 1 and 3 give four corners each, in polygon order.
    EXPECT_EQ(2u, count);
    ASSERT_EQ(9u, corners.Count());
    EXPECT_EQ(7.0f, corners[0].x);
    static const float kExpected[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1},
                                          {-1, 499}, {1, 499}, {1, 501}, {-1, 501}};
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i][0], corners[1 + i].x);
        EXPECT_EQ(kExpected[i][1], corners[1 + i].y);
    }
    OccludersDestroy(set);
}

TEST_F(OccludersTest, MalformedChunksAreRefused) {
    const std::string good = MapOccludersChunk({Square(1, 0, 0)});
    std::string badSignature = good;
    badSignature[0] = 'X';
    std::string badTag = good;
    // Changing byte 8 spoils the tag that the importer expects before the polygon count.
    badTag[8] = 1;
    // Each polygon must have four vertices; three or zero are refused, and the log names the
    // polygon's index.
    const MapTestOccluder triangle = {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    const MapTestOccluder empty = {3, {}};
    const struct {
        const char* what;
        std::string chunk;
        const wchar_t* line;
    } kCases[] = {
        {"short header", good.substr(0, 6), L"OccludersImport(): no header"},
        {"signature", badSignature, L"OccludersImport(): signature"},
        {"version 2", MapOccludersChunk({Square(1, 0, 0)}, 2), L"OccludersImport(): signature"},
        {"polygon tag", badTag, L"OccludersImport(): no polygons"},
        {"no count", good.substr(0, 10), L"OccludersImport(): no polygons"},
        {"count past the data", MapOccludersChunk({Square(1, 0, 0)}, 1, 2), L"runs past the chunk"},
        {"vertices cut", good.substr(0, 11 + 5 + 40), L"OccludersImport(): vertices of polygon 0"},
        {"three vertices", MapOccludersChunk({triangle}), L"OccludersImport(): polygon 0 has 3 vertices"},
        {"no vertices", MapOccludersChunk({Square(1, 0, 0), empty}), L"OccludersImport(): polygon 1 has 0"},
        {"no end", MapOccludersChunk({Square(1, 0, 0)}, 1, ~0u, false), L"OccludersImport(): no end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(c.chunk));
        // Each malformed chunk must give null and log exactly one line naming its failure.
        EXPECT_EQ(1, log.Count(c.line));
    }
    LogWatch log;
    // A size of 0 with a null pointer is refused with its own log line before anything is read.
    EXPECT_EQ(nullptr, OccludersImport(0, nullptr, nullptr));
    EXPECT_EQ(1, log.Count(L"OccludersImport(): no data"));
}

TEST_F(OccludersTest, MapLoadReadsTheChunkAndRefusesABadOne) {
    MapFileWriter file = MapMinimalClientFile();
    // Chunk kind 21 carries the occluders; after the load, the map's occluders field holds the
    // imported set.
    file.Add(MapTestId(21, 2), MapOccludersChunk({Square(9, 0, 0)}));
    MapRecord* map = Load(file.Bytes());
    ASSERT_NE(nullptr, map);
    auto* set = static_cast<OccluderSet*>(map->occluders);
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(1u, set->polygons.Count());
    EXPECT_EQ(9u, set->polygons[0]->id);
    MapDestroy(map);

    // A file without an occluder chunk still gets a set, one with no polygons, so map->occluders
    // is not null.
    MapRecord* empty = Load(MapMinimalClientFile().Bytes());
    ASSERT_NE(nullptr, empty);
    ASSERT_NE(nullptr, empty->occluders);
    EXPECT_EQ(0u, static_cast<OccluderSet*>(empty->occluders)->polygons.Count());
    MapDestroy(empty);

    const MapTestOccluder triangle = {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    MapFileWriter bad = MapMinimalClientFile();
    bad.Add(MapTestId(21, 2), MapOccludersChunk({triangle}));
    LogWatch log;
    // A chunk the importer refuses fails the whole map load and is logged as a corrupt chunk.
    EXPECT_EQ(nullptr, Load(bad.Bytes()));
    EXPECT_EQ(1, log.Count(L"corrupt chunk 'Occluders Bloated Data'"));
}
