#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrScreenShot.h"
#include "GrTransform.h"
#include "MdlFrameSupport.h"
#include "MdlImpostorLocal.h"
#include "MdlTex.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// A row of copies of one model receding from the camera, drawn by Wine's
// Direct3D: the near copies as themselves, the far ones as impostor quads
// showing pictures rendered into the sheets.

namespace {

constexpr uint32_t kWidth = 256, kHeight = 128;
constexpr uint32_t kStand = 0x8985FC36;
constexpr float kDistance = 400;
constexpr uint32_t kSky = 0xFFC0D0E0;
// The camera's frustum at its far distance 4000: 90 degrees across, 2:1.
const float kFrustum[4] = {-4000, -2000, 4000, 2000};

// A vertex of model code 0x17: position, group index, normal, one
// texture pair.
void PutVertex(std::vector<uint8_t>* out, Vec3 p, Vec3 n, float u, float v) {
    const float head[3] = {p.x, p.y, p.z};
    const uint32_t group = 0;
    const float tail[5] = {n.x, n.y, n.z, u, v};
    const size_t at = out->size();
    out->resize(at + 36);
    memcpy(out->data() + at, head, 12);
    memcpy(out->data() + at + 12, &group, 4);
    memcpy(out->data() + at + 16, tail, 20);
}

// Two crossed upright panels 70 high standing on z = 0 (up is -z), 60 wide
// at the foot and 12 at the top, each drawn from both sides.
MdlBytes CrossedPanels() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    for (int k = 0; k < 2; ++k) {
        MdlWorkingGeoset geoset;
        const Vec3 across = k ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        const Vec3 normal = k ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        for (int c = 0; c < 4; ++c) {
            const float half = (c & 2) ? 6.0f : 30.0f;
            const float s = (c & 1) ? half : -half, z = (c & 2) ? -70.0f : 0.0f;
            PutVertex(&geoset.vertices, Vec3{across.x * s, across.y * s, z}, normal, (c & 1) ? 1.0f : 0.0f,
                      (c & 2) ? 0.0f : 1.0f);
        }
        geoset.levels[0] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 1, 2, 3};
        geoset.vertexCount = 4;
        geoset.modelCode = 0x0017;
        geoset.groups = {1};
        geoset.palette = {0};
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    }
    w.geosetCount = 2;
    return MdlWorkingGeometryBytes(w);
}

class ImpostorScreen : public MdlArchiveTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HModel> models;

    ImpostorScreen() : MdlArchiveTest(L"ImpostorScreen") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        GrTestResetTransforms();
        SetEnvironmentVariableW(L"ArtRoot", nullptr);
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetSetting(device, 2, 19, 0x100000);
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        ModelSetGlobalTime(0);
        ImpostorSetup(device, 2, 256, 256);
    }
    void TearDown() override {
        for (HModel h : models)
            HandleClose(h);
        models.clear();
        ImpostorShutdown();
        ModelSetGlobalTime(0);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        ModelEffectsLoad(0, nullptr);
        MdlTexFreeDefaults();
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        MdlArchiveTest::TearDown();
    }
    void WriteModel() {
        MdlModelData d = MdlFrameData();
        d.flags |= 0x0002;
        d.bounds = {{0, 36, 72, 0}};
        d.distance = kDistance;
        d.sequences.push_back({0, kStand, 0, 100000});
        MdlBytes bytes = MdlRiffContainer(
            {{4000, CrossedPanels()}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
        Make(L"panels.mdl", std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    HModel Add(Vec3 at) {
        HModel h;
        {
            MdlTestLog quiet;
            h = ModelCreate(Path(L"panels.mdl").c_str(), at, 0x20, nullptr);
        }
        ModelSetPosition(h, at, Vec3{0, 1, 0});
        models.push_back(h);
        return h;
    }
    // One frame from a camera at eye looking along +y: every model updated
    // into the list, drawn, and read back.
    std::vector<uint32_t> Frame(Vec3 eye, float seconds) {
        ModelAdvanceTime(seconds);
        ModelViewChanged(eye.x, eye.y, eye.z, 0, 1, 0);
        Array<HGrModel> list;
        for (HModel h : models)
            ModelUpdateAnimation(h, &list, seconds, 0);
        GrTransformPush(kGrTransformProjection);
        GrTransformPush(kGrTransformView);
        GrTransformFrustum(kGrTransformProjection, kFrustum, 4000);
        GrTransformLookAt(kGrTransformView, eye, Vec3{eye.x, eye.y + 100, eye.z}, Vec3{0, 0, -1});
        GrModelsAttachCurrentView(list.Count(), list.Data());
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        return GrTestDrawAndRead(device, kSky, list.Count(), list.Data(), kWidth, kHeight);
    }
    static bool Beyond(int k, Vec3 eye) { return Distance(k, eye) >= kDistance; }
    static float Distance(int k, Vec3 eye) {
        const Vec3 p = Place(k);
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    static Vec3 Place(int k) { return Vec3{-150.0f + 60.0f * float(k), 50.0f + 150.0f * float(k), 0}; }
    // The pixel of a copy's middle (35 above its foot) through the camera
    // of Frame: 90 degrees across, 2:1 like the window, up is -z.
    static std::pair<int, int> Middle(int k, Vec3 eye) {
        const Vec3 p = Place(k);
        const float depth = p.y - eye.y;
        const float x = (p.x - eye.x) / depth, y = (eye.z - -35.0f) / (0.5f * depth);
        return {int((x + 1) * 0.5f * float(kWidth)), int((1 - y) * 0.5f * float(kHeight))};
    }
    static int Brightness(const std::vector<uint32_t>& pixels, std::pair<int, int> at) {
        const uint32_t c = pixels[uint32_t(at.second) * kWidth + uint32_t(at.first)];
        return int(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
    }
    // The dark pixels of the row dy below (dy < 0: above) the copy's middle,
    // within 12 pixels of it.
    static int Width(const std::vector<uint32_t>& pixels, std::pair<int, int> middle, int dy) {
        int n = 0;
        for (int x = middle.first - 12; x <= middle.first + 12; ++x)
            if (Brightness(pixels, {x, middle.second + dy}) < 0x60)
                ++n;
        return n;
    }
    // For a person to look at: VT_MDL_SCREEN_DUMP names a folder.
    static void Dump(const std::vector<uint32_t>& pixels, const char* name) {
        if (const char* folder = getenv("VT_MDL_SCREEN_DUMP"))
            TestWritePng(std::string(folder) + "/" + name + ".png", kWidth, kHeight, pixels);
    }
};

TEST_F(ImpostorScreen, FarCopiesTurnIntoPicturesWithACrossFade) {
    WriteModel();
    const Vec3 eye = {0, -100, -35};
    for (int k = 0; k < 6; ++k)
        Add(Place(k));
    std::vector<uint32_t> row = Frame(eye, 0.0f);
    Dump(row, "row");
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Beyond(k, eye) ? 150000 : 0, ImpostorGetBlend(ModelFromHandle(models[k])->impostor));
    }
    EXPECT_EQ(kSky & 0xFFFFFF, row[10 * kWidth + 10] & 0xFFFFFF);
    // The far copies are pictures, drawn where the copies stand and upright:
    // narrow at the top, wide at the foot.
    for (int k = 2; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(Beyond(k, eye));
        EXPECT_LT(Brightness(row, Middle(k, eye)), 0x40);
        EXPECT_LT(Width(row, Middle(k, eye), -4), Width(row, Middle(k, eye), 4));
    }
    EXPECT_LT(Brightness(row, Middle(0, eye)), 0x40);  // the nearest copy is itself

    // Backing away puts copy 1 past the distance: its picture fades in over
    // 1.5 s while the copy fades out.
    const Vec3 back = {0, -330, -35};
    ASSERT_FALSE(Beyond(1, eye));
    ASSERT_TRUE(Beyond(1, back));
    const uint32_t impostor1 = ModelFromHandle(models[1])->impostor;
    std::vector<uint32_t> fade;
    for (int step = 0; step < 3; ++step)
        fade = Frame(back, 0.25f);
    Dump(fade, "fade");
    EXPECT_EQ(75000, ImpostorGetBlend(impostor1));
    EXPECT_EQ(127, GrModelFromHandle(ImpostorGetQuad(impostor1))->parts[0].colour[3]);
    EXPECT_EQ(128u, ModelFromHandle(models[1])->alpha);
    const int half = Brightness(fade, Middle(1, back));
    EXPECT_GT(half, 0x10);
    EXPECT_LT(half, Brightness(fade, {10, 10}) - 0x20);
    std::vector<uint32_t> after;
    for (int step = 0; step < 3; ++step)
        after = Frame(back, 0.25f);
    Dump(after, "after");
    EXPECT_EQ(150000, ImpostorGetBlend(impostor1));
    EXPECT_LT(Brightness(after, Middle(1, back)), 0x40);
    EXPECT_LT(Width(after, Middle(1, back), -4), Width(after, Middle(1, back), 4));
}

}  // namespace
