#include "Crc.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MapSmallChunkWriter.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include "PathChunkWriter.h"
#include "PropsChunkWriter.h"
#include "Riff.h"
#include "Trn.h"
#include "TrnChunkWriter.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>
#include <string>

// Terrains of 64 x 32 samples over {-3072, -1536, 3072, 1536}.
static const float kRect[4] = {-3072, -1536, 3072, 1536};

struct Seed {
    float x, y;
};

// The shipped chunk: header, seeds under tag 7, the carried checksum under
// tag 14, the end.
static std::string Stripped(const std::vector<Seed>& seeds, uint32_t checksum = 0, uint32_t signature = 0xeefe704c,
                            uint32_t version = 12) {
    std::string out;
    MapPutU32(&out, signature);
    MapPutU8(&out, version);
    MapPutU32(&out, 0x5150);
    MapPutU8(&out, 7);
    MapPutU16(&out, uint32_t(seeds.size()));
    for (const Seed& s : seeds) {
        MapPutF32(&out, s.x);
        MapPutF32(&out, s.y);
    }
    MapPutU8(&out, 14);
    MapPutU32(&out, checksum);
    MapPutU8(&out, 0);
    MapPutU8(&out, 255);
    return out;
}

static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The payloads of a Bloated chunk's sub-chunks by tag, after its 12-byte
// header.
static std::map<uint32_t, std::string> SubChunks(const Array<uint8_t>& out) {
    std::map<uint32_t, std::string> subs;
    size_t at = 12;
    while (at + 5 <= out.Count()) {
        const uint32_t tag = out[uint32_t(at)];
        uint32_t size;
        memcpy(&size, out.Data() + at + 1, 4);
        subs[tag] = std::string(reinterpret_cast<const char*>(out.Data() + at + 5), size);
        at += 5 + size;
    }
    return subs;
}

class PathBloatTest : public LiveCheckedTest {
protected:
    TrnTerrain* terrain = nullptr;
    MsProgress progress;

    void SetUp() override { LiveCheckedTest::SetUp(); MsProgressInit(&progress, nullptr, nullptr); }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
        LiveCheckedTest::TearDown();
    }
    // Heights (z down) as a function of the sample column and row.
    void MakeTerrain(const std::function<float(uint32_t, uint32_t)>& heightOf) {
        TrnTestWorking work;
        for (uint32_t j = 0; j < work.height; ++j)
            for (uint32_t i = 0; i < work.width; ++i)
                work.heights[work.At(i, j)] = heightOf(i, j);
        const std::string bytes = work.Bytes();
        terrain = TrnImport(kRect, 0, uint32_t(bytes.size()), Bytes(bytes), L"\0", &progress);
        ASSERT_TRUE(terrain);
    }
    uint32_t Bloat(const std::string& chunk, Array<uint8_t>* out, uint32_t version = 3) {
        return PathBloat(version, version << 24, kRect, uint32_t(chunk.size()), Bytes(chunk), terrain, nullptr,
                         nullptr, nullptr, &progress, out);
    }
    // A shipped file: header, parameters, the collision chunk when one is
    // given, stored terrain, a Props chunk without props and the stripped
    // Path chunk given; bloated, then loaded with its path maps.
    void LoadShipped(const std::string& path, const std::string& collision, MapRecord** map) {
        static const uint32_t guid[4] = {5, 6, 7, 8};
        MapFileWriter file(1);
        file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(kRect, 3u << 24, guid));
        if (!collision.empty())
            file.Add(MapTestId(14, 1), collision);
        TrnTestStored stored;
        file.Add(MapTestId(2, 1), stored.Bytes());
        file.Add(MapTestId(2, 1, true), MapDependenciesChunk({L"ground.dds"}));
        file.Add(MapTestId(kMapKindProps, 1), PropsStrippedBytes({}));
        file.Add(MapTestId(8, 1), path);
        const std::string shipped = file.Bytes();
        Array<uint8_t> bloated;
        ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), Bytes(shipped), kMapContextClient,
                                   kMapFormBloated, &progress, &bloated, nullptr, nullptr));
        MsProgressInit(&progress, nullptr, nullptr);
        *map = MapFileLoad(kMapContextClient, L"s.map", 0, bloated.Count(), bloated.Data(), &progress);
        ASSERT_TRUE(*map);
        ASSERT_TRUE((*map)->path);
    }
};

static float Flat(uint32_t, uint32_t) {
    return -100;
}

TEST_F(PathBloatTest, SeedsRoundToWholeUnitsThenToMultiplesOfFourTowardZero) {
    MakeTerrain(Flat);
    // (-5.2, 6.9) -> (-5, 7) -> (-4, 4); (13.6, -7.4) -> (14, -7) ->
    // (12, -4); (302.4, -302.6) -> (302, -303) -> (300, -300).
    const std::string chunk = Stripped({{-5.2f, 6.9f}, {13.6f, -7.4f}, {302.4f, -302.6f}});
    Array<uint8_t> out;
    ASSERT_EQ(1u, Bloat(chunk, &out));
    const uint32_t guid[4] = {};
    PathChunk* path = PathImport(guid, out.Count(), out.Data(), nullptr);
    ASSERT_TRUE(path);
    ASSERT_EQ(1u, PathGetMapCount(path));
    const PathMap& map = path->set->maps[0];
    static const PathSeedPoint kExpected[] = {{-4, 4}, {12, -4}, {300, -300}};
    ASSERT_EQ(std::size(kExpected), map.seedCount);
    for (uint32_t i = 0; i < map.seedCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i].x, map.seeds[i].x);
        EXPECT_EQ(kExpected[i].y, map.seeds[i].y);
    }
    // The shipped seeds go on unchanged in sub-chunk 7.
    const auto subs = SubChunks(out);
    EXPECT_EQ(chunk.substr(10, 2 + 3 * 8), subs.at(7));
    PathDestroy(path);
}

// A ramp of about 37 degrees (72 units up per 96) between columns 20 and
// 30: steeper than the old thresholds allow (blocked above 35 degrees,
// map version below 2), gentle enough for the new ones (45 degrees).
static float Ramp(uint32_t i, uint32_t) {
    const float steps = i < 20 ? 0.0f : i < 30 ? float(i - 20) : 10.0f;
    return -72.0f * steps;
}

TEST_F(PathBloatTest, TheSameMapBloatsToTheSameBytes) {
    MakeTerrain(Ramp);
    const std::string chunk = Stripped({{-2800, 0}, {2000, 500}});
    Array<uint8_t> first, second;

    ASSERT_EQ(1u, Bloat(chunk, &first));
    ASSERT_EQ(1u, Bloat(chunk, &second));
    ASSERT_EQ(first.Count(), second.Count());
    EXPECT_EQ(0, memcmp(first.Data(), second.Data(), first.Count()));
}

TEST_F(PathBloatTest, TheStaleByteSaysWhetherTheCarriedChecksumDescribesTheResult) {
    MakeTerrain(Ramp);
    Array<uint8_t> out;
    ASSERT_EQ(1u, Bloat(Stripped({{-2800, 0}}), &out));
    auto subs = SubChunks(out);
    const std::string& maps = subs.at(8);
    const std::string& obstacles = subs.at(13);
    const uint32_t sum = CrcCompute(0, maps.data(), uint32_t(maps.size())) ^
                         CrcCompute(0, obstacles.data(), uint32_t(obstacles.size()));
    ASSERT_EQ(5u, subs.at(14).size());
    EXPECT_EQ(1, subs.at(14)[4]);  // carried 0
    // The test support's writer of shipped chunks and its reckoning of the
    // checksum, with which the try content ships its map.
    EXPECT_EQ(Stripped({{-2800, 0}}, 9), PathStrippedBytes({{-2800, 0}}, 9, 0x5150));
    uint32_t reckoned = 0;
    ASSERT_TRUE(PathBloatedChecksum(out.Data(), out.Count(), &reckoned));
    EXPECT_EQ(sum, reckoned);

    static const struct {
        const char* what;
        uint32_t version;
        uint32_t carried;
        uint8_t stale;
    } kCases[] = {
        {"the same map", 3, sum, 0},
        {"another checksum", 3, sum ^ 1, 1},
        {"the old slope thresholds", 1, sum, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        Array<uint8_t> again;
        std::string chunk = Stripped({{-2800, 0}});
        ASSERT_TRUE(PathStrippedSetChecksum(&chunk, k.carried));
        ASSERT_EQ(1u, Bloat(chunk, &again, k.version));
        subs = SubChunks(again);
        uint32_t carried;
        memcpy(&carried, subs.at(14).data(), 4);
        EXPECT_EQ(k.carried, carried);
        EXPECT_EQ(k.stale, uint8_t(subs.at(14)[4]));
    }
}

TEST_F(PathBloatTest, MalformedChunksAndUnusableSeedsFail) {
    MakeTerrain(Flat);
    const std::string good = Stripped({{0, 0}});
    static const struct {
        const char* what;
        std::string chunk;
        const wchar_t* logged;
    } kCases[] = {
        {"signature", Stripped({{0, 0}}, 0, 0xeefe704d), L"PathBloat(): signature"},
        {"version", Stripped({{0, 0}}, 0, 0xeefe704c, 11), L"PathBloat(): signature"},
        {"header cut", good.substr(0, 8), L"PathBloat(): header cut short"},
        {"seed count past the data", good.substr(0, 9) + std::string("\x07\x02\x00", 3) + good.substr(12, 8),
         L"PathBloat(): 2 seed points run past the chunk"},
        {"no seed tag", good.substr(0, 9) + "\x08", L"PathBloat(): no seed points"},
        {"checksum cut", good.substr(0, good.size() - 3), L"PathBloat(): no checksum"},
        {"no end", good.substr(0, good.size() - 1), L"PathBloat(): no end"},
        {"seed x out of range", Stripped({{0, 0}, {131071, 0}}), L"PathBloat(): seed point"},
        {"seed y out of range", Stripped({{0, 0}, {0, -131071}}), L"PathBloat(): seed point"},
        {"seed not a number", Stripped({{0, 0}, {0, NAN}}), L"PathBloat(): seed point"},
        {"no seeds: no walls", Stripped({}), L"PathBloat(): the terrain flood found no walls"},
        {"seed off the terrain", Stripped({{50000, 0}}), L"PathBloat(): the terrain flood found no walls"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogWatch log;
        Array<uint8_t> out;
        EXPECT_EQ(0u, Bloat(k.chunk, &out));
        EXPECT_EQ(1, log.Count(k.logged));
    }
    Array<uint8_t> out;
    EXPECT_EQ(1u, Bloat(good, &out));
}

// Dense pits: a sample in five, where (7i + 13j) mod 5 = 0, lies 160 units
// below the rest, so every cell with a pit among its corners is blocked. A
// cell whose top-left sample k = 2i + 3j (mod 5) is 1 or 4 stays walkable,
// and those cells join into corridors two cells wide running down to the
// south-east, 480 units apart along x. Simplified, a corridor keeps the band
// between its inner corners: 96 < x + y < 192 for the one through (10, 10),
// -384 < x + y < -288 for the one beside (-1000, 500). Each seed's cell is
// forced walkable: (10, 10) lies in the corner of a corridor cell that sticks
// out of the band, (-1000, 500) in a blocked cell forced open beside it, and
// (-289, 288), on the top side of a blocked cell forced open at the corner of
// the band through (10, 10), goes to the build rounded to (-288, 288), that
// cell's corner. Every seed must stay inside the walls; no other point lies
// on a cell's side.
static float DensePits(uint32_t i, uint32_t j) {
    return (7 * i + 13 * j) % 5 == 0 ? 60.0f : -100.0f;
}

TEST_F(PathBloatTest, DensePitsKeepTheSeedInsideTheWalls) {
    MakeTerrain(DensePits);
    static const struct {
        Seed seed;
        Seed along;    // further along the seed's corridor
        Seed outside;  // across a row of pits from it
    } kCases[] = {
        {{10, 10}, {-744, 888}, {-500, 500}},
        {{-1000, 500}, {24, -360}, {-1000, 1000}},
        {{-289, 288}, {-744, 888}, {-500, 500}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.seed.x);
        LogWatch log;
        Array<uint8_t> out;
        ASSERT_EQ(1u, Bloat(Stripped({k.seed}), &out));
        EXPECT_EQ(0, log.Count(L"Infinite trapezoid bounds"));
        const uint32_t guid[4] = {};
        PathChunk* path = PathImport(guid, out.Count(), out.Data(), nullptr);
        ASSERT_TRUE(path);
        const MapPlanePos seed = {k.seed.x, k.seed.y, 0, nullptr};
        const MapPlanePos along = {k.along.x, k.along.y, 0, nullptr};
        const MapPlanePos outside = {k.outside.x, k.outside.y, 0, nullptr};
        EXPECT_TRUE(FindTrapezoid(path, &seed));
        EXPECT_TRUE(FindTrapezoid(path, &along));
        EXPECT_FALSE(FindTrapezoid(path, &outside));
        PathDestroy(path);
    }
}

static PathOutlineVertex V(float x, float y, uint32_t group, uint32_t flags, uint16_t portal = 0,
                           uint16_t second = 0) {
    return {x, y, 0, group, flags, portal, second};
}

TEST(PathBloat, OutlinesGiveSegmentsPortalsAndSeeds) {
    // Plane 1 has a portal edge to plane 3; plane 2 one to plane 5, so
    // plane 2's record is the second of all but the first of its run.
    static const PathOutlineVertex kOutline[] = {
        V(0, 0, 1, 0x4 | 0x8, 7, 3),   V(0, 10, 1, 0x2),       // r below its partner: the end
        V(5, 5, 1, 0x1),                                        // a lone point: a seed of plane 1
        V(20, 10, 2, 0x4 | 0x8, 9, 5), V(20, 0, 2, 0),          // r above: the start
        V(30, 0, 2, 0x4 | 0x10, 4, 5), V(40, 0, 2, 0x2),        // equal y: the larger x starts
        V(50, 50, 3, 0), V(50, 50, 3, 0x2),                     // zero length: dropped
    };
    Array<PathBuildSegment> segments;
    Array<PathBuildPortal> portals;
    Array<PathBuildSeed> seeds;
    LogWatch log;
    PathBloatAddOutline(uint32_t(std::size(kOutline)), kOutline, &segments, &portals, &seeds);
    EXPECT_EQ(1, log.Count(L"Degenerate pathing segment at (50, 50)"));

    static const struct {
        double x0, y0, x1, y1;
        uint16_t plane, portal;
    } kSegments[] = {
        {0, 10, 0, 0, 1, 0},
        {20, 10, 20, 0, 2, 0},
        {30, 0, 20, 0, 2, 0xffff},
        {40, 0, 30, 0, 2, 1},
    };
    ASSERT_EQ(std::size(kSegments), segments.Count());
    for (uint32_t i = 0; i < segments.Count(); ++i) {
        SCOPED_TRACE(i);
        const PathBuildSegment& s = segments[i];
        EXPECT_EQ(kSegments[i].x0, s.x0);
        EXPECT_EQ(kSegments[i].y0, s.y0);
        EXPECT_EQ(kSegments[i].x1, s.x1);
        EXPECT_EQ(kSegments[i].y1, s.y1);
        EXPECT_EQ(s.x1 - s.x0, s.dx);
        EXPECT_EQ(s.y1 - s.y0, s.dy);
        EXPECT_EQ(kSegments[i].plane, s.plane);
        EXPECT_EQ(kSegments[i].portal, s.portal);
    }
    // Side flags: bit 3 gives 1 when r starts the segment, 2 when not;
    // bit 4 gives the other one.
    static const PathBuildPortal kPortals[] = {{1, 3, 7, 2}, {2, 5, 9, 1}, {2, 5, 4, 1}};
    ASSERT_EQ(std::size(kPortals), portals.Count());
    for (uint32_t i = 0; i < portals.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kPortals[i].plane, portals[i].plane);
        EXPECT_EQ(kPortals[i].otherPlane, portals[i].otherPlane);
        EXPECT_EQ(kPortals[i].portal, portals[i].portal);
        EXPECT_EQ(kPortals[i].sides, portals[i].sides);
    }
    ASSERT_EQ(1u, seeds.Count());
    EXPECT_EQ(5.0, seeds[0].x);
    EXPECT_EQ(5.0, seeds[0].y);
    EXPECT_EQ(1u, seeds[0].plane);
}

// The props' planes: plane 1 a square round its seed, plane 2 (when
// given) one zero-length edge. The owner list goes to sub-chunk 12 as it
// is; the zero-length edge leaves plane 2 without a path map, and fewer
// path maps than owners fail the bloat.
TEST_F(PathBloatTest, PropPlanesGetPathMapsAndTheirOwners) {
    MakeTerrain(Flat);
    static const PathOutlineVertex kOutline[] = {
        V(500, 500, 1, 0x1), V(450, 450, 1, 0), V(550, 450, 1, 0), V(550, 550, 1, 0),
        V(450, 550, 1, 0),   V(450, 450, 1, 0x2), V(800, 800, 2, 0), V(800, 800, 2, 0x2),
    };
    static const uint16_t kOwners[] = {0, 3, 4};
    const std::string chunk = Stripped({{0, 0}});
    {
        PathBloatProps props = {kOutline, 6, nullptr, 0, kOwners, 2};
        Array<uint8_t> out;
        ASSERT_EQ(1u, PathBloat(3, 3u << 24, kRect, uint32_t(chunk.size()), Bytes(chunk), terrain, &props, nullptr,
                                nullptr, &progress, &out));
        EXPECT_EQ(std::string("\x02\x00\x00\x00\x03\x00", 6), SubChunks(out).at(12));
        const uint32_t guid[4] = {};
        PathChunk* path = PathImport(guid, out.Count(), out.Data(), nullptr);
        ASSERT_TRUE(path);
        ASSERT_EQ(2u, PathGetMapCount(path));
        int32_t prop = 7, sub = 7;
        PathGetProp(path, 1, &prop, &sub);
        EXPECT_EQ(3, prop);
        EXPECT_EQ(0, sub);
        PathDestroy(path);
    }
    PathBloatProps props = {kOutline, 8, nullptr, 0, kOwners, 3};
    Array<uint8_t> out;
    LogWatch log;
    EXPECT_EQ(0u, PathBloat(3, 3u << 24, kRect, uint32_t(chunk.size()), Bytes(chunk), terrain, &props, nullptr,
                            nullptr, &progress, &out));
    EXPECT_EQ(1, log.Count(L"Degenerate pathing segment at (800, 800)"));
    EXPECT_EQ(1, log.Count(L"This map has 3 pathable props but only 2 pathing maps were built."));
}

// A shipped file: header, parameters, stored terrain, a Props chunk without
// props and the stripped Path chunk. The bloat floods the terrain, and the
// loaded map's path maps find paths over it.
TEST_F(PathBloatTest, AShippedMapBloatsLoadsAndAnswersPathSearches) {
    MapRecord* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadShipped(Stripped({{0, 0}}), "", &map));
    EXPECT_EQ(1u, PathGetMapCount(map->path));
    EXPECT_EQ(0u, PathIsCurrent(map->path));  // the shipped checksum was 0

    // Open flat ground: the path is the straight line to the goal; a goal
    // off the terrain's walkable part is not reached.
    const MapPlanePos start = {-2000, -1000, 0, nullptr};
    const MapPlanePos goal = {2000, 1000, 0, nullptr};
    MapPlanePos points[16];
    uint32_t count = 0;
    ASSERT_GE(PathFindPath(map->path, &start, &goal, 100000, 16, &count, points), 1u);
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(2000, points[count - 1].x);
    EXPECT_FLOAT_EQ(1000, points[count - 1].y);
    EXPECT_TRUE(FindTrapezoid(map->path, &start));
    const MapPlanePos outside = {3120, 0, 0, nullptr};  // in the blocked ring of border cells
    EXPECT_FALSE(FindTrapezoid(map->path, &outside));
    MapDestroy(map);
}

// The zones' scattered models of levels 2 to 4 that have a size become the
// obstacle circles. A stand-in population records one rock of size 50 at
// (500, 300) when the collection first visits level 2.
static uint32_t RecordRock(ZnZones* zones, uint32_t level, int32_t, int32_t, ZnInstance*, uint32_t*) {
    if (!zones->recording || level != 2 || ZnPlacementCellSeen(zones, level, 0, 0))
        return 0;
    zones->recording->list->Add({L"rock.mdl", {500, 300, 0}, {0, 1, 0}, {0, 0, -1}, 50, 1});
    return 0;
}

TEST_F(PathBloatTest, ZonePlacementsBecomeObstacles) {
    MakeTerrain(Flat);
    ZnZones* zones = ZnCreate(kRect, 3u << 24);
    ASSERT_TRUE(zones);
    const ZnPopulateProc previous = ZnSetPopulate(RecordRock);
    Array<uint8_t> out;
    const std::string chunk = Stripped({{0, 0}});
    const uint32_t done = PathBloat(3, 3u << 24, kRect, uint32_t(chunk.size()), Bytes(chunk), terrain, nullptr,
                                    zones, nullptr, &progress, &out);
    ZnSetPopulate(previous);
    ZnDestroy(zones);
    ASSERT_EQ(1u, done);
    const uint32_t guid[4] = {};
    PathChunk* path = PathImport(guid, out.Count(), out.Data(), nullptr);
    ASSERT_TRUE(path);
    static const struct {
        float x, y;
        uint32_t inside;
    } kPoints[] = {{500, 300, 1}, {540, 300, 1}, {560, 300, 0}, {500, 360, 0}, {-500, 300, 0}};
    for (const auto& p : kPoints) {
        SCOPED_TRACE(p.x);
        const float point[2] = {p.x, p.y};
        EXPECT_EQ(p.inside, PathObstacleTest(&path->set->obstacles, kRect, point));
    }
    PathDestroy(path);
}

// The collision chunk's outlines are walls of the ground's path map: a
// wall from (0, -1000) to (0, 1000) across flat ground turns a path from
// (-500, 0) to (500, 0) round one of its ends.
TEST_F(PathBloatTest, CollisionWallsTurnPaths) {
    MapRecord* map = nullptr;
    const std::string wall = MapCollisionChunk({{{0, -1000, 0}, {0, 1000, 0}}});
    ASSERT_NO_FATAL_FAILURE(LoadShipped(Stripped({{-500, 0}}), wall, &map));
    const MapPlanePos start = {-500, 0, 0, nullptr};
    const MapPlanePos goal = {500, 0, 0, nullptr};
    MapPlanePos points[16];
    uint32_t count = 0;
    ASSERT_GE(PathFindPath(map->path, &start, &goal, 100000, 16, &count, points), 2u);
    EXPECT_NEAR(0, points[0].x, 1);
    EXPECT_NEAR(1000, std::fabs(points[0].y), 1);
    EXPECT_FLOAT_EQ(500, points[count - 1].x);
    EXPECT_FLOAT_EQ(0, points[count - 1].y);
    MapDestroy(map);
}
