#include "File.h"
#include "GrDevice.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlArchiveTest.h"
#include "MdlInstance.h"
#include "MdlLoad.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MdlTex.h"
#include "MsProgress.h"
#include "PathChunk.h"
#include "Props.h"
#include "Riff.h"
#include "TryContent.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The try map's boulders as the client meets them: their model files put
// into the archive as the download stores what the file server sends (the
// shipped stream), grown by the model layer on first use, and the map's
// props chunk bloated over them into the walls of the path maps.
namespace {

class TryProps : public MdlArchiveTest {
protected:
    HGrDevice device = nullptr;
    TryProps() : MdlArchiveTest(L"TryProps") {}
    void SetUp() override {
        // The set is made once per process, and it converts the map in an
        // archive of its own only while no default archive is set: made
        // here first, before this fixture's archive becomes the default, it
        // is the same set whichever test of the process comes first.
        TryContentSet();
        MdlArchiveTest::SetUp();
        // No frame is drawn here to make the textures' materials ready.
        ModelPushSkipMaterialWait(1);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        for (const TryProp& p : kTryProps) {
            const TryContentFile* f = File(p.model);
            ASSERT_TRUE(f);
            // Left to the file server, which sends the file as shipped.
            EXPECT_FALSE(f->atStart);
            Put(f->id, 0, f->bytes);
        }
    }
    void TearDown() override {
        ModelPushSkipMaterialWait(0);
        ModelCacheFlush();
        if (device)
            HandleClose(device);
        MdlArchiveTest::TearDown();
    }
    static const TryContentFile* File(uint32_t id) {
        for (const TryContentFile& f : TryContentSet())
            if (f.id == id)
                return &f;
        return nullptr;
    }
    static std::wstring Name(uint32_t id) {
        wchar_t name[4] = {};
        FileIdToName(id, name);
        return name;
    }
};

}  // namespace

// Each boulder grows into a model of its own box (not the white stand-in
// of a model with nothing to draw), drawn with the stone texture, which
// comes from the file server with the map's files, and as tall as its box.
TEST_F(TryProps, BouldersGrowIntoModelsOfStone) {
    const TryContentFile* stone = File(kTryStoneTextureId);
    ASSERT_TRUE(stone);
    EXPECT_FALSE(stone->atStart);
    for (const TryProp& p : kTryProps) {
        SCOPED_TRACE(p.model);
        HModel model = ModelCreate(Name(p.model).c_str(), {p.x, p.y, 0}, 0, nullptr);
        ASSERT_TRUE(model);
        EXPECT_EQ(1u, ModelIsLoaded(model));
        const ModelGeometry* g = ModelFromHandle(model)->geometry;
        EXPECT_EQ(1u, g->geosets.Count());
        EXPECT_EQ(1u, g->textures.count);
        if (g->textures.count)
            EXPECT_EQ(kTryStoneTextureId, FileNameToId(g->textures.strings[0]));
        float radius = 0, top = 0, bottom = 0;
        ModelGetBoundsInfo(model, 0, &radius, &top, &bottom);
        EXPECT_EQ(-p.lo[2], top);
        EXPECT_EQ(p.hi[2], bottom);
        EXPECT_GT(radius, std::max(p.hi[0], p.hi[1]));
        HandleClose(model);
    }
}

// The map's props chunk bloated as the client bloats it: every boulder
// gives a closed chain of walls round its foot, where it stands on the
// map, on the ground's path map (group 0).
TEST_F(TryProps, TheMapsBouldersAreWalledRoundTheirFeet) {
    const TryContentFile* map = File(kTryMapFileId);
    ASSERT_TRUE(map);
    HRiff riff = RiffOpen(0, uint32_t(map->bytes.size()), map->bytes.data());
    ASSERT_TRUE(riff);
    constexpr uint32_t kProps = 4 | 1u << 28, kNames = kProps | 0x01000000;
    uint32_t size = 0, namesSize = 0;
    const auto* chunk = static_cast<const uint8_t*>(RiffFindChunk(riff, kProps, &size));
    const auto* names = static_cast<const uint8_t*>(RiffFindChunk(riff, kNames, &namesSize));
    ASSERT_TRUE(chunk && names && namesSize >= 5);
    // The names chunk: a signature, a version, then the names, each ended
    // by a zero; the list the bloat takes ends with an empty name.
    std::wstring list;
    for (uint32_t at = 5; at + 1 < namesSize; at += 2)
        list += wchar_t(names[at] | names[at + 1] << 8);
    list += L'\0';
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> bloated;
    ASSERT_TRUE(PropsBloat(size, chunk, list.c_str(), &progress, &bloated));
    RiffReleaseChunk(riff, kProps);
    RiffReleaseChunk(riff, kNames);
    HandleClose(riff);
    const float rect[4] = {-3072, -1536, 3072, 1536};
    PropsContext* props = PropsImport(rect, bloated.Count(), bloated.Data(), list.c_str(), 1);
    ASSERT_TRUE(props);
    ASSERT_EQ(std::size(kTryProps), PropsGetCount(props));
    Array<PropOutlineVertex> walls;
    Array<PropPoint2> portals;
    PropsGetPathSegments(props, &walls, &portals);
    PropsDestroy(props);
    EXPECT_TRUE(portals.Empty());
    ASSERT_EQ(5 * std::size(kTryProps), walls.Count());
    for (uint32_t i = 0; i < std::size(kTryProps); ++i) {
        const TryProp& p = kTryProps[i];
        SCOPED_TRACE(p.model);
        const PropOutlineVertex* chain = walls.Data() + 5 * i;
        const float corners[4][2] = {
            {p.x + p.lo[0], p.y + p.lo[1]}, {p.x + p.hi[0], p.y + p.lo[1]}, {p.x + p.hi[0], p.y + p.hi[1]},
            {p.x + p.lo[0], p.y + p.hi[1]}};
        for (uint32_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(corners[k % 4][0], chain[k].x);
            EXPECT_EQ(corners[k % 4][1], chain[k].y);
            EXPECT_EQ(0u, chain[k].group);
            // Only the last point ends the chain: the loop is closed.
            EXPECT_EQ(k == 4 ? 2u : 0u, chain[k].flags);
        }
    }
}

// With path maps grown over the map (here from a path chunk of the test's
// own, seeded where the characters enter), a boulder's foot is walled off:
// no trapezoid holds its middle, and a path from one side of it to the
// other turns round one of its corners instead of running straight through.
// (The content's own path chunk comes with the map's path maps.)
TEST_F(TryProps, PathMapsGoRoundTheBoulders) {
    const TryContentFile* map = File(kTryMapFileId);
    ASSERT_TRUE(map);
    // The shipped path chunk: header, one seed (tag 7), the carried
    // checksum (tag 14), the end.
    std::string path;
    MapPutU32(&path, 0xeefe704c);
    MapPutU8(&path, 12);
    MapPutU32(&path, 0);
    MapPutU8(&path, 7);
    MapPutU16(&path, 1);
    MapPutF32(&path, 0);
    MapPutF32(&path, 0);
    MapPutU8(&path, 14);
    MapPutU32(&path, 0);
    MapPutU8(&path, 0);
    MapPutU8(&path, 255);
    // The try map's chunks (its container: "ffvb", a type byte, then {u32
    // id, u32 size, bytes} each) and the path chunk, in the order of their
    // kinds.
    MapFileWriter file(3);
    const std::string& bytes = map->bytes;
    bool added = false;
    for (size_t at = 5; at + 8 <= bytes.size();) {
        uint32_t id = 0, size = 0;
        memcpy(&id, bytes.data() + at, 4);
        memcpy(&size, bytes.data() + at + 4, 4);
        ASSERT_LE(size, bytes.size() - at - 8);
        if (!added && (id & 0xFFFF) > 8) {
            file.Add(MapTestId(8, 1), path);
            added = true;
        }
        file.Add(id, bytes.substr(at + 8, size));
        at += 8 + size;
    }
    ASSERT_TRUE(added);
    const std::string shipped = file.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> bloated;
    ASSERT_EQ(1u, MapFileBloat(L"try.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               kMapContextClient, kMapFormBloated, &progress, &bloated, nullptr, nullptr));
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* loaded = MapFileLoad(kMapContextClient, L"try.map", 0, bloated.Count(), bloated.Data(), &progress);
    ASSERT_TRUE(loaded && loaded->path);
    for (const TryProp& p : kTryProps) {
        SCOPED_TRACE(p.model);
        const MapPlanePos middle = {p.x, p.y, 0, nullptr};
        EXPECT_FALSE(FindTrapezoid(loaded->path, &middle));
        // From 20 units south of its foot to 20 units north, on its middle
        // line (clear of the slopes to the next blocks): the first waypoint
        // lies off that line, at or beyond the foot's west or east side.
        const MapPlanePos start = {p.x, p.y + p.lo[1] - 20, 0, nullptr};
        const MapPlanePos goal = {p.x, p.y + p.hi[1] + 20, 0, nullptr};
        ASSERT_TRUE(FindTrapezoid(loaded->path, &start));
        ASSERT_TRUE(FindTrapezoid(loaded->path, &goal));
        MapPlanePos points[16];
        uint32_t count = 0;
        ASSERT_GE(PathFindPath(loaded->path, &start, &goal, 100000, 16, &count, points), 2u);
        ASSERT_GE(count, 2u);
        const float off = std::min(-p.lo[0], p.hi[0]);
        EXPECT_GE(std::fabs(points[0].x - p.x), off - 1) << points[0].x << ", " << points[0].y;
        EXPECT_FLOAT_EQ(goal.x, points[count - 1].x);
        EXPECT_FLOAT_EQ(goal.y, points[count - 1].y);
    }
    MapDestroy(loaded);
}
