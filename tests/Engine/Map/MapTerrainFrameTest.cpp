#include "ExeTime.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapFrameOpsKeeper.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "Prop.h"
#include "SndTest.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <algorithm>

// The terrain in the map's frame: the update builds the window around the
// eye and the render pass lists its chunks' models. The map is the default
// 6144 x 6144 map (2 x 2 chunks) on a null back-end device; no other
// module takes part.

namespace {

void AllRowsInView(int32_t originColumn, int32_t, int32_t, int32_t (*spans)[2]) {
    for (int32_t i = 0; i < 400; ++i) {
        spans[i][0] = originColumn;
        spans[i][1] = originColumn + 400;
    }
}

class MapTerrainFrame : public LiveCheckedTest {
protected:
    MapFrameOpsKeeper keeper;
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    GrBackEndDouble backEnd;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        SndTestResetState();
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetDefault(device);
        MapVisSetHeightSource(nullptr);
        MapVisSetRowCulling(AllRowsInView);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        ASSERT_TRUE(map && map->terrain);
        MapSetCurrent(map);
        *MapFrameGetOps() = {};
        TrnRegisterFrameOps();
    }
    void TearDown() override {
        MapVisSetRowCulling(nullptr);
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        GrDeviceSetDefault(nullptr);
        HandleClose(device);
        for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
            if (uint32_t depth = GrTransformGetDepth(slot))
                GrTransformPop(slot, depth);
            GrTransformIdentity(slot);
        }
        LiveCheckedTest::TearDown();
    }
};

}  // namespace

TEST_F(MapTerrainFrame, TheUpdateBuildsTheWindowAndTheRenderListsItsChunks) {
    TrnTerrain* terrain = map->terrain;
    const float eye[3] = {1000, 5000, -800}, target[3] = {1500, 4000, -100}, up[3] = {0, 0, -1};
    float direction[3];
    MapUpdateFrame(eye, target, 0.05f, up, direction);
    // The first update may work: it is the first after a reset.
    EXPECT_EQ(0u, terrain->update.window[0]);
    EXPECT_EQ(2u, terrain->update.window[2]);
    EXPECT_EQ(2u, terrain->update.window[3]);
    EXPECT_EQ(0u, terrain->update.queue.total);
    Array<HGrModel> list{16};
    uint32_t fog = 0, colour = 0;
    MapRender(&list, nullptr, 0.05f, &fog, &colour);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, x, y)];
            ASSERT_TRUE(chunk && chunk->model);
            EXPECT_NE(list.end(), std::find(list.begin(), list.end(), chunk->model));
        }
}

TEST_F(MapTerrainFrame, VisibilityReadsTheTerrainHeights) {
    // The default terrain lies 100 units above the water plane (z = -100).
    // Read as flat on the plane, the land shows water wherever it is seen;
    // with the terrain's heights the water lies hidden under it.
    const float eye[3] = {1000, 5000, -800};
    uint32_t changed = 0, water = 0;
    MapVisReset();
    MapVisUpdate(&changed, &water, eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(1u, water);
    TrnRegisterVisibilityHeights();
    MapVisReset();
    MapVisUpdate(&changed, &water, eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(0u, water);
    const uint32_t* end = nullptr;
    const uint32_t* land = MapVisGetLevel(0, 0, &end);
    EXPECT_TRUE(std::any_of(land, end, [](uint32_t w) { return w != 0; }));
    MapVisSetHeightSource(nullptr);
}
