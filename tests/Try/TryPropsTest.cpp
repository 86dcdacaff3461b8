#include "File.h"
#include "GrDevice.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlArchiveTest.h"
#include "MdlInstance.h"
#include "MdlLoad.h"
#include "MdlTex.h"
#include "MsProgress.h"
#include "Props.h"
#include "Riff.h"
#include "TryContent.h"
#include <gtest/gtest.h>
#include <algorithm>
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
