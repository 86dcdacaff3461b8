#include "LogWatch.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MapSmallChunkWriter.h"
#include "MdlArchiveTest.h"
#include "PathChunk.h"
#include "PropsChunkWriter.h"
#include "St.h"
#include "TrnChunkWriter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The props in the path and sight bakes of a whole map file: a shipped
// file with flat stored terrain, a Props chunk naming model files on the
// disk, the stripped Path and Sight chunks; bloated, then loaded.

namespace {

const float kRect[4] = {-3072, -1536, 3072, 1536};
const uint32_t kGuid[4] = {3, 1, 4, 1};

// A stripped prop's scale byte 128 gives 1/128 + 128 x 255/32768.
constexpr float kScale = 1.00390625f;

// A model file's sight shapes chunk with one box lo..hi; type 0 stands for
// the flag word 12 (both categories), 1 for 13 (blocks only in state 1).
std::string BoxShapes(uint32_t type, const float lo[3], const float hi[3]) {
    return MdlWords({1, 1}) + MdlBoxShape(type, lo, hi);
}

// The shipped Path chunk: header, seeds, a carried checksum of 0, the end.
std::string StrippedPath(float x, float y) {
    std::string out;
    MapPutU32(&out, 0xeefe704c);
    MapPutU8(&out, 12);
    MapPutU32(&out, 0);
    MapPutU8(&out, 7);
    MapPutU16(&out, 1);
    MapPutF32(&out, x);
    MapPutF32(&out, y);
    MapPutU8(&out, 14);
    MapPutU32(&out, 0);
    MapPutU8(&out, 0);
    MapPutU8(&out, 255);
    return out;
}

const std::string kStrippedSight = MdlWords({0x53474854, 2}) + std::string(1, '\xff');

// Model outline records: {group, flags, portal, second group, x, y, z};
// flags 1 a lone point (a seed of its plane), 2 the end of a chain.
std::vector<PropsModelPoint> Square(uint8_t group, float x0, float y0, float x1, float y1) {
    return {{group, 1, 0, 0, (x0 + x1) / 2, (y0 + y1) / 2, 0},
            {group, 0, 0, 0, x0, y0, 0},
            {group, 0, 0, 0, x1, y0, 0},
            {group, 0, 0, 0, x1, y1, 0},
            {group, 0, 0, 0, x0, y1, 0},
            {group, 2, 0, 0, x0, y0, 0}};
}

}  // namespace

class PropsBake : public MdlArchiveTest {
protected:
    MsProgress progress;
    MapRecord* map = nullptr;

    PropsBake() : MdlArchiveTest(L"PropsBake") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        MsProgressInit(&progress, nullptr, nullptr);
    }
    void TearDown() override {
        if (map)
            MapDestroy(map);
        MdlArchiveTest::TearDown();
    }
    std::wstring Model(const wchar_t* name, const std::vector<std::pair<uint32_t, std::string>>& chunks) {
        Make(name, MdlContainer(2, chunks));
        return Path(name);
    }
    // Bloats the shipped file (without a Props chunk when props is empty)
    // and loads the result into map.
    void BloatAndLoad(const std::string& props, const std::vector<std::wstring>& names, float seedX, float seedY) {
        MapFileWriter file(1);
        file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(kRect, 3u << 24, kGuid));
        if (!props.empty()) {
            file.Add(MapTestId(kMapKindProps, 1), props);
            file.Add(MapTestId(kMapKindProps, 1, true), MapDependenciesChunk(names));
        }
        TrnTestStored stored;
        file.Add(MapTestId(2, 1), stored.Bytes());
        file.Add(MapTestId(2, 1, true), MapDependenciesChunk({L"ground.dds"}));
        file.Add(MapTestId(8, 1), StrippedPath(seedX, seedY));
        file.Add(MapTestId(17, 1), kStrippedSight);
        const std::string shipped = file.Bytes();
        Array<uint8_t> bloated;
        ASSERT_EQ(1u, MapFileBloat(L"p.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                                   kMapContextClient, kMapFormBloated, &progress, &bloated, nullptr, nullptr));
        MsProgressInit(&progress, nullptr, nullptr);
        map = MapFileLoad(kMapContextClient, L"p.map", 0, bloated.Count(), bloated.Data(), &progress);
        ASSERT_TRUE(map);
    }
    bool Sight(float x0, float y0, float x1, float y1, float* fraction) {
        const float a[3] = {x0, y0, 0}, b[3] = {x1, y1, 0};
        *fraction = 7;
        return StQuerySegment(static_cast<StContext*>(map->sight), a, b, 0, fraction, 0);
    }
};

// A wall prop at (100, 0): its model's outline runs from (0, -800) to
// (0, 800) and its sight box spans x -5..5, y -800..800, z -50..50, both
// scaled by kScale. A door prop keyed 21 at (-1000, 600) carries a box of
// 20 each way that blocks only in state 1. The path's seed is (-400, 0).
class PropsBakeWall : public PropsBake {
protected:
    void SetUp() override {
        PropsBake::SetUp();
        static const float wallLo[3] = {-5, -800, -50}, wallHi[3] = {5, 800, 50};
        static const float doorLo[3] = {-20, -20, -20}, doorHi[3] = {20, 20, 20};
        const std::wstring wall = Model(L"wall.mdl", {{4004, PropsOutlineChunk({{0, 0, 0, 0, 0, -800, 0},
                                                                               {0, 2, 0, 0, 0, 800, 0}})},
                                                      {4011, BoxShapes(0, wallLo, wallHi)}});
        const std::wstring door = Model(L"door.mdl", {{4011, BoxShapes(1, doorLo, doorHi)}});
        PropsStrippedProp a, b;
        a.x = 100;
        b.name = 1;
        b.x = -1000;
        b.y = 600;
        PropsStripped chunk;
        chunk.props = {a, b};
        chunk.keys = {{21, 1}};
        ASSERT_NO_FATAL_FAILURE(BloatAndLoad(PropsStrippedBytes(chunk), {wall, door}, -400, 0));
    }
};

// The wall's outline is a wall of the ground's path map: the path from
// (-400, 0) to (600, 0) turns round one of its ends, (100, +-803.125).
TEST_F(PropsBakeWall, APropsOutlineWallsThePath) {
    ASSERT_TRUE(map->path);
    ASSERT_EQ(1u, PathGetMapCount(map->path));
    const MapPlanePos start = {-400, 0, 0, nullptr};
    const MapPlanePos goal = {600, 0, 0, nullptr};
    MapPlanePos points[16];
    uint32_t count = 0;
    ASSERT_GE(PathFindPath(map->path, &start, &goal, 100000, 16, &count, points), 2u);
    EXPECT_NEAR(100, points[0].x, 2);
    EXPECT_NEAR(800 * kScale, std::fabs(points[0].y), 2);
    EXPECT_FLOAT_EQ(600, points[count - 1].x);
    EXPECT_FLOAT_EQ(0, points[count - 1].y);
}

// The wall's box meets the segment at x = 100 - 5 x kScale; the door's
// blocker carries the prop's key and blocks in state 1 only, entered at
// x = -1000 - 20 x kScale.
TEST_F(PropsBakeWall, APropsShapesBlockTheSight) {
    ASSERT_TRUE(map->sight);
    float fraction;
    EXPECT_TRUE(Sight(-400, 0, 600, 0, &fraction));
    EXPECT_NEAR((500 - 5 * kScale) / 1000, fraction, 1e-5);
    EXPECT_FALSE(Sight(-400, 810, 600, 810, &fraction));  // past the wall's end
    static const struct {
        uint32_t state;
        bool hit;
    } kStates[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& k : kStates) {
        SCOPED_TRACE(k.state);
        StSetBlockerState(static_cast<StContext*>(map->sight), 21, k.state);
        EXPECT_EQ(k.hit, Sight(-1100, 600, -900, 600, &fraction));
        if (k.hit)
            EXPECT_NEAR((100 - 20 * kScale) / 200, fraction, 1e-5);
    }
}

// A deck model with two walkable planes (groups 1 and 2, each a square
// with a seed inside), placed as the map's second prop: planes 1 and 2 get
// path maps owned by prop 1, parts 0 and 1.
TEST_F(PropsBake, EachPropPlaneGetsAPathMapAndItsOwner) {
    std::vector<PropsModelPoint> outline = Square(1, -50, -50, 50, 50);
    const std::vector<PropsModelPoint> second = Square(2, 200, -50, 300, 50);
    outline.insert(outline.end(), second.begin(), second.end());
    const std::wstring deck = Model(L"deck.mdl", {{4004, PropsOutlineChunk(outline)}});
    const std::wstring rock = Model(L"rock.mdl", {});
    PropsStrippedProp a, b;
    a.x = -1000;
    b.name = 1;
    b.x = 1000;
    PropsStripped chunk;
    chunk.props = {a, b};
    ASSERT_NO_FATAL_FAILURE(BloatAndLoad(PropsStrippedBytes(chunk), {rock, deck}, 0, 0));
    ASSERT_TRUE(map->path);
    ASSERT_EQ(3u, PathGetMapCount(map->path));
    static const struct {
        uint32_t plane;
        int32_t prop, part;
    } kOwners[] = {{0, -1, -1}, {1, 1, 0}, {2, 1, 1}};
    for (const auto& k : kOwners) {
        SCOPED_TRACE(k.plane);
        int32_t prop = 7, part = 7;
        PathGetProp(map->path, k.plane, &prop, &part);
        EXPECT_EQ(k.prop, prop);
        EXPECT_EQ(k.part, part);
    }
    EXPECT_EQ(2u, PathFindPlane(map->path, 1, 1));
}

// Without a Props chunk the bloat has no props to bake: the Path chunk
// stays in its shipped form and the loaded map has no path maps.
TEST_F(PropsBake, WithoutPropsThePathChunkIsNotBaked) {
    LogWatch log;
    ASSERT_NO_FATAL_FAILURE(BloatAndLoad("", {}, 0, 0));
    ASSERT_TRUE(map->path);
    EXPECT_EQ(0u, PathGetMapCount(map->path));
    EXPECT_EQ(1, log.Count(L"the chunk is in its shipped form"));
}
