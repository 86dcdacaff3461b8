#include "../Map/MapScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "AvShadowLocal.h"
#include "Env.h"
#include "File.h"
#include "FileCloseWait.h"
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
#include <utility>

// A few characters standing on the default map, drawn on Wine's Direct3D
// with their shadows: the nearest one with a silhouette rendered from the
// sun, the others with blobs. The frames are saved beside the test as
// PNG files to be looked at.

namespace {

#include "AvBlobTexture.inc"

constexpr uint32_t kGround = 0xFF40A040;  // the sheet on the ground: mid green

// The screen column of the ground point d units east of the one looked at,
// 781 units away (500 south, 600 up), under the frame's field of view of
// 1.05 radians across the width.
uint32_t ScreenX(float d) {
    const float half = kMapScreenWidth / 2.0f;
    return uint32_t(std::lround(half + d / 781.02f / std::tan(0.525f) * half));
}

// The screen pixel of a ground point, seen from 500 units south of the
// origin and 600 up, looking at the origin: the camera's right is east,
// its up (0, 0.768, -0.640) and its view (0, 0.640, 0.768).
std::pair<uint32_t, uint32_t> ScreenAt(float x, float y) {
    const float dy = y + 500, dz = 600;  // from the eye, the height upward
    const float view = (dy * 500 + dz * 600) / 781.02f, up = (dy * 600 - dz * 500) / 781.02f;
    const float focal = kMapScreenWidth / 2.0f / std::tan(0.525f);
    return {uint32_t(std::lround(kMapScreenWidth / 2.0f + x / view * focal)),
            uint32_t(std::lround(kMapScreenHeight / 2.0f - up / view * focal))};
}

class AvShadowScreen : public MapScreenFixture {
protected:
    std::filesystem::path folder;
    HArchive archive = nullptr;  // holds the blob's texture file
    std::vector<HModel> models;
    std::vector<HShadow> shadows;
    std::vector<HGrModel> drawn;  // the last frame's models

    void RegisterFrameOps() override {
        MapScreenFixture::RegisterFrameOps();
        MapFrameGetOps()->overlaysRenderAll = MapOverlayRenderAll;
    }
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / (L"AvShadowScreen" + std::to_wstring(_getpid()));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directory(folder, ignored);
        std::ofstream(folder / L"character.mdl", std::ios::binary) << MdlUprightTriangleFile();
        // The content archive with the blob's texture, the default before
        // the device's property set becomes current.
        archive = FileArchiveOpen((folder / L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        if (archive) {
            FileArchiveSetDefault(archive);
            ArchiveStreamPut(kAvShadowBlobFile, 0,
                             std::string(reinterpret_cast<const char*>(kAvBlobTexture), sizeof kAvBlobTexture));
        }
        MapScreenFixture::SetUp();
        ASSERT_TRUE(archive);
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        StartFrame(3);
        ASSERT_TRUE(LaySheet(kGround));
        MdlTexCreateDefaults();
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
        MapScreenFixture::TearDown();
        // The frames left what they saw in the map's module state: the
        // views' tests that follow start from a map nothing was seen of.
        MapVisClearAll();
        if (archive)
            CloseFileAndWait(archive);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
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
    // The blobs: the texture file's white disc darkens the ground in front
    // of each blob-shadowed character's foot (the character itself stands
    // behind it from the camera) and leaves the ground beside the disc as
    // it was.
    ASSERT_TRUE(AvShadowTestBlobTexture()) << "the blob's texture file loads";
    for (size_t k = 1; k < at.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "blob at " << at[k].x << ", " << at[k].y);
        const auto [x, y] = ScreenAt(at[k].x, at[k].y - 15);
        for (int shift : {16, 8, 0}) {
            SCOPED_TRACE(shift);
            const uint32_t ground = At(bare, x, y) >> shift & 0xFF, shadow = At(shaded, x, y) >> shift & 0xFF;
            EXPECT_LT(shadow, ground * 85 / 100) << std::hex << At(shaded, x, y);
            EXPECT_GT(shadow, ground * 30 / 100) << std::hex << At(shaded, x, y);
        }
        for (float dx : {-45.0f, 45.0f}) {
            const auto [bx, by] = ScreenAt(at[k].x + dx, at[k].y);
            EXPECT_EQ(At(bare, bx, by), At(shaded, bx, by)) << dx;
        }
    }
    // Every shadow's overlay is among the frame's models.
    for (size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE(k);
        HGrModel overlay = MapOverlayTestGetModel(AvShadowOf(shadows[k])->overlay);
        ASSERT_TRUE(overlay);
        EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), overlay));
    }
}
