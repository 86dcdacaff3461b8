#include "../Map/MapScreenFixture.h"
#include "AvShadowLocal.h"
#include "Env.h"
#include "MapOverlay.h"
#include "MapVis.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlLoad.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <process.h>

// A few characters standing on the default map, drawn on Wine's Direct3D
// with their shadows: the nearest one with a silhouette rendered from the
// sun, the others with blobs. The frames are saved beside the test as
// PNG files to be looked at.

namespace {

constexpr uint32_t kGround = 0xFF40A040;  // the sheet on the ground: mid green

// The screen column of the ground point d units east of the one looked at,
// 781 units away (500 south, 600 up), under the frame's field of view of
// 1.05 radians across the width.
uint32_t ScreenX(float d) {
    const float half = kMapScreenWidth / 2.0f;
    return uint32_t(std::lround(half + d / 781.02f / std::tan(0.525f) * half));
}

class AvShadowScreen : public MapScreenFixture {
protected:
    std::filesystem::path folder;
    std::vector<HModel> models;
    std::vector<HShadow> shadows;
    std::vector<HGrModel> drawn;  // the last frame's models

    void RegisterFrameOps() override {
        MapScreenFixture::RegisterFrameOps();
        MapFrameGetOps()->overlaysRenderAll = MapOverlayRenderAll;
    }
    void SetUp() override {
        MapScreenFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        StartFrame(3);
        ASSERT_TRUE(LaySheet(kGround));
        MdlTexCreateDefaults();
        folder = std::filesystem::temp_directory_path() / (L"AvShadowScreen" + std::to_wstring(_getpid()));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directory(folder, ignored);
        std::ofstream(folder / L"character.mdl", std::ios::binary) << MdlUprightTriangleFile();
    }
    void TearDown() override {
        for (HShadow h : shadows)
            HandleClose(h);
        for (HModel m : models)
            HandleClose(m);
        AvShadowShutdown();
        AvShadowSetQuality(3);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexFreeDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        MapScreenFixture::TearDown();
        // The frames left what they saw in the map's module state: the
        // views' tests that follow start from a map nothing was seen of.
        MapVisClearAll();
    }
    // A character standing on the ground, turned half way between facing
    // the camera and facing the sun (which stands in the west): both see
    // its triangle.
    HModel Stand(Vec3 at) {
        HModel m = ModelCreate((folder / L"character.mdl").c_str(), at, 0, nullptr);
        EXPECT_TRUE(m && ModelIsLoaded(m));
        if (m)
            ModelSetPosition(m, at, {-0.70710677f, -0.70710677f, 0});
        models.push_back(m);
        return m;
    }
    // One frame looking down on the characters from the south: the map,
    // its overlays (the shadows) and the characters, saved as name.png.
    std::vector<uint32_t> Frame(const char* name, const std::vector<Vec3>& at) {
        static const float kUp[3] = {0, 0, -1};
        const float eye[3] = {0, -500, kMapScreenGroundZ - 600}, target[3] = {0, 0, kMapScreenGroundZ};
        float direction[3];
        for (uint32_t k = 0; k < 20 && (k == 0 || map->terrain->update.queue.total); ++k)
            MapUpdateFrame(eye, target, 0.05f, kUp, direction);
        for (size_t k = 0; k < shadows.size(); ++k) {
            uint32_t drawn = 0;
            AvShadowUpdate(shadows[k], models[k], at[k], 0, 0.05f, 1, 300, &drawn);
        }
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                          {0, 0, -1});
        Array<HGrModel> list{16};
        uint32_t fog = 0, colour = 0;
        MapRender(&list, nullptr, 0.05f, &fog, &colour);
        for (HModel m : models)
            ModelUpdateAnimation(m, &list, 0, 0);
        list.Add(sheet);
        GrModelsAttachCurrentView(list.Count(), list.Data());
        drawn.assign(list.begin(), list.end());
        return Draw(list, name);
    }
};

}  // namespace

TEST_F(AvShadowScreen, SilhouettesAndBlobs) {
    ASSERT_NE(0u, GrDeviceGetCurrentSetting(nullptr, 19) & 0x80000) << "the device renders into textures";
    AvShadowSetQuality(2);  // one silhouette: the rest are blobs
    AvShadowInit();
    const float z = kMapScreenGroundZ;
    const std::vector<Vec3> at = {{0, 0, z}, {-200, 100, z}, {200, 100, z}};
    for (size_t k = 0; k < at.size(); ++k)
        Stand(at[k]);
    const std::vector<uint32_t> bare = Frame("AvShadowScreenBare", at);
    for (size_t k = 0; k < at.size(); ++k)
        shadows.push_back(AvShadowCreate(models[k], at[k], k == 0));
    EXPECT_NE(nullptr, AvShadowTestTexture(shadows[0]));
    EXPECT_EQ(nullptr, AvShadowTestTexture(shadows[1]));
    EXPECT_EQ(nullptr, AvShadowTestTexture(shadows[2]));
    const uint32_t before = AvShadowTestRenderCount();
    const std::vector<uint32_t> shaded = Frame("AvShadowScreen", at);
    EXPECT_EQ(before + 1, AvShadowTestRenderCount());
    // The silhouette's texture: the character in white (fogged from its
    // first pixel) on the black it was cleared to.
    const std::vector<uint32_t> picture = ShowTexture(AvShadowTestTexture(shadows[0]), "AvShadowScreenSilhouette");
    EXPECT_EQ(0u, At(picture, 2, 2) & 0xFFFFFF) << std::hex << At(picture, 2, 2);
    EXPECT_NE(picture.end(), std::find_if(picture.begin(), picture.end(),
                                          [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }));
    // The sun stands in the west: the silhouette of the character at the
    // origin darkens the ground east of its foot and leaves the west as it
    // was. Both points lie on the screen's middle row, where the ground
    // point looked at is, 781 units from the eye.
    const uint32_t row = kMapScreenHeight / 2;
    const uint32_t east = ScreenX(35), west = ScreenX(-35);
    for (int shift : {16, 8, 0}) {
        SCOPED_TRACE(shift);
        const uint32_t ground = At(bare, east, row) >> shift & 0xFF, shadow = At(shaded, east, row) >> shift & 0xFF;
        EXPECT_LT(shadow, ground * 85 / 100) << std::hex << At(shaded, east, row);
        EXPECT_GT(shadow, ground * 30 / 100) << std::hex << At(shaded, east, row);
    }
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(kGround >> shift & 0xFF), int(At(bare, east, row) >> shift & 0xFF), 4) << shift;
    EXPECT_EQ(At(bare, west, row), At(shaded, west, row));
    // Every shadow's overlay is among the frame's models.
    for (size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE(k);
        HGrModel overlay = MapOverlayTestGetModel(AvShadowOf(shadows[k])->overlay);
        ASSERT_TRUE(overlay);
        EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), overlay));
    }
}
