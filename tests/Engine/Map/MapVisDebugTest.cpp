#include "ExeTime.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrTex2d.h"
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
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

// The visibility debug view (debug option 1) on a null back-end device:
// the map is the default 6144 x 6144 map, flat on the water plane, with
// only a single row of the view in sight so that the painted sets have
// both seen and unseen blocks.

namespace {

// Rows 190 to 209 of the culling grid (from the south) in view, whole.
void SomeRowsInView(int32_t originColumn, int32_t, int32_t, int32_t (*spans)[2]) {
    for (int32_t i = 0; i < 400; ++i) {
        spans[i][0] = i >= 190 && i < 210 ? originColumn : originColumn + 400;
        spans[i][1] = originColumn + 400;
    }
}

class MapVisDebug : public LiveCheckedTest {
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
        MapVisSetRowCulling(SomeRowsInView);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
        *MapFrameGetOps() = {};
    }
    void TearDown() override {
        MapSetPreference(kMapPrefDebug, 0);
        MapVisRelease();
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
    static void Update(const float eye[3], const float target[3]) {
        static const float kUp[3] = {0, 0, -1};
        float dir[3];
        MapUpdateFrame(eye, target, 0.05f, kUp, dir);
    }
    uint32_t Rendered() {
        Array<HGrModel> list{16};
        uint32_t fog = 0, colour = 0;
        MapRender(&list, nullptr, 0.05f, &fog, &colour);
        return list.Count();
    }
};

bool Bit(uint32_t set, int32_t bx, int32_t by) {
    if (bx < 0 || by < 0 || bx >= 400 || by >= 400)
        return false;
    const uint32_t* words = MapVisGetLevel(set, 0, nullptr) + uint32_t(by) * MapVisRowWords(0);
    return words[bx / 32] >> (bx % 32) & 1;
}

}  // namespace

TEST_F(MapVisDebug, PaintsBothSetsAroundTheEyeBlock) {
    const float* rect = map->params.rect;
    const float cx = 0.5f * (rect[0] + rect[2]), cy = 0.5f * (rect[1] + rect[3]);
    const float eye[3] = {cx - 72, cy + 28, -400}, target[3] = {cx - 72, cy + 900, -100};
    // Off: nothing is made or drawn.
    Update(eye, target);
    EXPECT_EQ(nullptr, MapVisDebugTexture());
    const uint32_t plain = Rendered();

    MapSetPreference(kMapPrefDebug, 1);
    Update(eye, target);
    HHandle texture = MapVisDebugTexture();
    ASSERT_TRUE(texture);
    // The painted quad and the window's four outline strips.
    EXPECT_EQ(plain + 5, Rendered());

    // The eye block: 96-unit cells from the map's west and north edges,
    // the window starting 12 chunks (384 cells) before the eye's chunk,
    // two cells a block.
    const int32_t column = int32_t(std::floor((eye[0] - rect[0]) / 96));
    const int32_t row = int32_t(std::floor((rect[3] - eye[1]) / 96));
    const int32_t ex = (column - (column / 32 - 12) * 32) / 2, ey = (row - (row / 32 - 12) * 32) / 2;
    std::vector<uint32_t> texels(64 * 64);
    DdiTextureBlt(GrTextureGetDataId(texture), texels.data(), IMG_FORMAT_ARGB_8888, 64 * 4, 0);
    bool sawLand = false, sawNone = false;
    for (int32_t dy = -16; dy <= 16; ++dy)
        for (int32_t dx = -16; dx <= 16; ++dx) {
            SCOPED_TRACE(testing::Message() << dx << "," << dy);
            const bool land = Bit(0, ex + dx, ey + dy), water = Bit(1, ex + dx, ey + dy);
            const uint32_t t = texels[uint32_t(dy + 16) * 64 + uint32_t(dx + 16)];
            EXPECT_EQ(land ? 0xFFu : 0u, t >> 8 & 0xFF);
            EXPECT_EQ(water ? 0xFFu : 0u, t & 0xFF);
            EXPECT_EQ(!land && !water ? 0xFFu : 0u, t >> 16 & 0xFF);
            sawLand |= land;
            sawNone |= !land && !water;
        }
    // The picture has both kinds of block, and nothing beyond its reach.
    EXPECT_TRUE(sawLand);
    EXPECT_TRUE(sawNone);
    EXPECT_EQ(0u, texels[40 * 64 + 40] & 0xFFFFFF);

    // Off again: the models stay out of the list; unloading frees them.
    MapSetPreference(kMapPrefDebug, 0);
    EXPECT_EQ(plain, Rendered());
    MapVisRelease();
    EXPECT_EQ(nullptr, MapVisDebugTexture());
}
