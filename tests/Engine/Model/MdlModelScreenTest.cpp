#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrLight.h"
#include "GrLightLocal.h"
#include "GrModel.h"
#include "GrTex.h"
#include "GrTransform.h"
#include "MdlFrame.h"
#include "MdlFvf.h"
#include "MdlPoseSupport.h"
#include "MdlTestLog.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>

// A model written the way the content tools write one (three box geosets
// on one bone that turns a quarter round in its first second, a directional
// light on that bone, a cloud emitter and a linked child at a link location
// on top) drawn the way a game view draws it: updated into a render list,
// rendered by the device on Wine's Direct3D and read back. Seen from -y
// through an orthographic camera 128 units wide, so widths on the screen
// follow from the boxes. The pictures are saved beside the test as PNG
// files to be looked at. Stage materials of model files show their texture
// as it is (the graphics layer lights only materials that ask for it), so
// the light is checked where the pose puts it.

namespace {

#include "MdlScreenTexture.inc"

constexpr uint32_t kWidth = 160, kHeight = 160;
constexpr float kUnitsAcross = 128.0f;
constexpr uint32_t kClear = 0xFF000000;

void ResetSlots() {
    for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
        if (uint32_t depth = GrTransformGetDepth(slot))
            GrTransformPop(slot, depth);
        GrTransformIdentity(slot);
    }
}

// A box of the half sizes given around centre, four vertices a face with
// the face's normal and the whole texture on every face; triangles wound
// clockwise seen from outside.
MdlWorkingGeoset Box(Vec3 centre, Vec3 half, uint32_t material) {
    std::vector<float> positions, normals, uv;
    std::vector<uint16_t> indices;
    static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : kFaces) {
        // Two axes across the face, s x t = n.
        const Vec3 normal = {n[0], n[1], n[2]};
        const Vec3 s = std::fabs(n[2]) > 0 ? Vec3{1, 0, 0} : Vec3{-n[1], n[0], 0};
        const Vec3 t = Vec3Cross(normal, s);
        const uint16_t base = uint16_t(positions.size() / 3);
        static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : kCorners) {
            const Vec3 p = {centre.x + half.x * (n[0] + c[0] * s.x + c[1] * t.x),
                            centre.y + half.y * (n[1] + c[0] * s.y + c[1] * t.y),
                            centre.z + half.z * (n[2] + c[0] * s.z + c[1] * t.z)};
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            uv.insert(uv.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3),
                                       uint16_t(base + 2)});
    }
    MdlWorkingGeoset g;
    g.material = material;
    g.levels[0] = indices;
    g.vertexCount = uint32_t(positions.size() / 3);
    g.modelCode = kMdlFvfPosition | kMdlFvfGroup | kMdlFvfNormal | kMdlFvfTexcoord0;
    g.vertices.assign(36 * g.vertexCount, 0);
    const float* sets[1] = {uv.data()};
    const uint16_t groupCounts[1] = {uint16_t(g.vertexCount)};
    MdlFvfFill(g.vertices.data(), MdlFvfToEngine(g.modelCode), 36, g.vertexCount, positions.data(), normals.data(),
               nullptr, nullptr, sets, 1, groupCounts);
    g.groups = {1};
    g.palette = {0};
    return g;
}

MdlMaterialA TexturedMaterial() {
    MdlMaterialA a;
    a.stageCount = 1;
    return a;
}

// The body (30 wide, 20 deep, 60 high, standing on the origin) and two
// arms, all on material 0; a light; a cloud emitter (material 1) whose
// shape hangs on link location 0.
MdlWorkingGeometry ParentGeometry() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets | kMdlGeoLights | kMdlGeoEmitters;
    w.shipped.materialsA = {TexturedMaterial(), TexturedMaterial()};
    w.shipped.stagesA = {MdlStageA(), MdlStageA()};
    for (const auto& [centre, half] : {std::pair{Vec3{0, 0, 30}, Vec3{15, 10, 30}},
                                       std::pair{Vec3{-22, 0, 40}, Vec3{7, 5, 15}},
                                       std::pair{Vec3{22, 0, 40}, Vec3{7, 5, 15}}})
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(Box(centre, half, 0)));
    w.geosetCount = 3;
    // A white directional light along (1, 1, -1) in the bone's axes.
    w.lightCount = 1;
    w.shipped.lights.U32(1).U8(255).U8(255).U8(255).U8(0).F32(1).F32(0).F32(1).F32(1).F32(-1);
    // Quads of size 3 rising at 40 units/s from a ring of radius 2 to 6,
    // 40 a second, living 0.5 to 1 s.
    MdlBytes& e = w.shipped.emitters;
    e.U32(1).U32(0xFFFFFFFF).U32(1).U32(0).F32(3).Zeros(4 * 7).F32(0.5f).F32(1).Zeros(4 * 6).U32(1).Zeros(4);
    e.U32(0).F32(0.025f).F32(2).F32(6).U32(0).F32(0).F32(0).F32(40).F32(0).F32(0).F32(0).F32(0).F32(0).F32(5)
        .F32(1).F32(1).Zeros(16);
    w.emitters = 1;
    w.shapes = 1;
    w.emitterBytes = e.Size();
    return w;
}

MdlWorkingGeometry ChildGeometry() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.materialsA = {TexturedMaterial()};
    w.shipped.stagesA = {MdlStageA()};
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(Box(Vec3{0, 0, 6}, Vec3{6, 6, 6}, 0)));
    w.geosetCount = 1;
    return w;
}

// Quarter turn about z from 0 to 1 s on one bone that carries the light
// and one link location, 0x11, on top of the body at (0, 0, 60).
MdlModelData ParentData() {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataLinks;
    const float s = std::sqrt(0.5f);
    d.tracks = {MdlBone({0, 0, 0}, 0x4000000 | 1u << 8, {}, {0, 100000, 200000}, {0, 0, 0, 1, 0, 0, s, s, 0, 0, s, s})};
    d.sequences = {{0, 1, 0, 200000}};
    std::vector<uint8_t> row(24, 0);
    const uint32_t key = 0x11;
    const float at[3] = {0, 0, 60};
    memcpy(row.data(), &key, 4);
    memcpy(row.data() + 4, at, 12);
    d.links = {row};
    return d;
}

MdlModelData ChildData() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    d.sequences = {{0, 1, 0, 200000}};
    return d;
}

MdlBytes Container(const std::map<uint32_t, MdlBytes>& chunks) {
    HRiff riff = RiffCreate(2);
    for (const auto& [id, bytes] : chunks) {
        Array<uint8_t>* out = RiffBeginChunk(riff, id);
        memcpy(out->Grow(bytes.Size()), bytes.bytes.data(), bytes.Size());
        RiffEndChunk(riff, id);
    }
    Array<uint8_t> all;
    RiffWrite(riff, &all);
    HandleClose(riff);
    MdlBytes b;
    b.Raw(all.Data(), all.Count());
    return b;
}

MdlBytes TextureNames() {
    MdlBytes b;
    b.U32(1).Wide(L"t.dds");
    return b;
}

float Luminance(uint32_t p) {
    return 0.299f * float(p >> 16 & 0xFF) + 0.587f * float(p >> 8 & 0xFF) + 0.114f * float(p & 0xFF);
}

class MdlModelScreen : public MdlArchiveTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop"};
    HGrDevice device = nullptr;

    MdlModelScreen() : MdlArchiveTest(L"MdlModelScreen") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        ResetSlots();
        SetEnvironmentVariableW(L"ArtRoot", nullptr);
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        ModelSetGlobalTime(0);
        ModelViewChanged(0, -200, 30, 0, 1, 0);
    }
    void TearDown() override {
        ModelSetGlobalTime(0);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexFreeDefaults();
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ResetSlots();
        MdlArchiveTest::TearDown();
    }
    void Write(const wchar_t* name, const MdlWorkingGeometry& g, const MdlModelData& d) {
        MdlBytes bytes = Container({{4000, MdlWorkingGeometryBytes(g)}, {4001, MdlWorkingData(d)}, {4005, TextureNames()}});
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    // One frame: advance the model clock, update into a render list, draw.
    std::vector<uint32_t> Frame(HModel model, float seconds, const char* png, uint32_t* listed = nullptr) {
        ModelAdvanceTime(seconds);
        Array<HGrModel> list;
        ModelUpdateAnimation(model, &list, seconds, 0);
        if (listed)
            *listed = list.Count();
        GrTransformPush(kGrTransformProjection);
        GrTransformPush(kGrTransformView);
        const float half = kUnitsAcross / 2;
        const float rect[4] = {-half, -half, half, half};
        GrTransformOrtho(kGrTransformProjection, rect, 400);
        GrTransformLookAt(kGrTransformView, Vec3{0, -200, 30}, Vec3{0, 0, 30}, Vec3{0, 0, 1});
        GrModelsAttachCurrentView(list.Count(), list.Data());
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        uint32_t clear = kClear;
        GrDeviceClear(device, 3, &clear);
        GrDeviceRender(device, list.Count(), list.Data(), 0);
        GrDeviceFlush(device);
        std::vector<uint32_t> pixels(kWidth * kHeight, 0x12345678);
        EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        EXPECT_TRUE(TestWritePng(png, kWidth, kHeight, pixels));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; }
    // The row of world height z on the screen.
    static uint32_t Row(float z) { return uint32_t((kUnitsAcross / 2 - (z - 30)) * kHeight / kUnitsAcross); }
    // Left and right ends of what differs from the clear colour on a row.
    static void Extent(const std::vector<uint32_t>& pixels, uint32_t y, int* left, int* right) {
        *left = -1;
        *right = -1;
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (At(pixels, x, y) == kClear)
                continue;
            if (*left < 0)
                *left = int(x);
            *right = int(x);
        }
    }
};

TEST_F(MdlModelScreen, ALitAnimatedModelFadesInOnceItsTexturesAreReady) {
    Make(L"t.dds", std::string(reinterpret_cast<const char*>(kMdlScreenTexture), sizeof kMdlScreenTexture));
    Write(L"parent.mdl", ParentGeometry(), ParentData());
    Write(L"child.mdl", ChildGeometry(), ChildData());
    HModel parent, child;
    {
        MdlTestLog quiet;
        parent = ModelCreate(Path(L"parent.mdl").c_str(), Vec3{0, 0, 0}, 0, nullptr);
        child = ModelCreate(Path(L"child.mdl").c_str(), Vec3{0, 0, 0}, 0, nullptr);
    }
    ASSERT_EQ(1u, ModelIsLoaded(parent));
    ASSERT_EQ(1u, ModelIsLoaded(child));
    ModelLinkModel(parent, 0x11, child, 0);
    ModelInstance* m = ModelFromHandle(parent);
    ASSERT_EQ(1u, m->lights.Count());

    // Nothing is drawn while the texture is not loaded.
    uint32_t listed = 0;
    std::vector<uint32_t> waiting = Frame(parent, 0.0f, "MdlModelScreen-0-waiting.png", &listed);
    EXPECT_EQ(0u, listed);
    EXPECT_EQ(kClear, At(waiting, kWidth / 2, Row(30)));

    // The texture comes in; the model fades in over 0.4 s from the next
    // update on, turning as its sequence runs.
    for (HGrTexture t : m->geometry->builtTextures)
        if (t)
            GrTextureMakeReady(t);
    for (HGrTexture t : ModelFromHandle(child)->geometry->builtTextures)
        if (t)
            GrTextureMakeReady(t);
    Frame(parent, 0.0f, "MdlModelScreen-1-ready.png");
    EXPECT_EQ(0u, m->alpha);
    std::vector<uint32_t> half = Frame(parent, 0.2f, "MdlModelScreen-2-half.png");
    EXPECT_EQ(127u, m->alpha);
    std::vector<uint32_t> full = Frame(parent, 0.3f, "MdlModelScreen-3-full.png");
    EXPECT_EQ(255u, m->alpha);

    // Half faded: the body's middle is about half as bright as in full.
    const uint32_t cx = kWidth / 2, cy = Row(30);
    const float h = Luminance(At(half, cx, cy)), f = Luminance(At(full, cx, cy));
    EXPECT_GT(f, 40.0f);
    EXPECT_NEAR(f / 2, h, f / 5) << std::hex << At(half, cx, cy) << " " << At(full, cx, cy);

    // At 0.5 s the body has turned 45 degrees: from the side it spans
    // (15 + 10) x cos 45 = 17.7 units each way; at 1 s, 90 degrees, its
    // depth of 10 each way. 128 units over 160 pixels.
    int left = 0, right = 0;
    const uint32_t bodyRow = Row(12);  // below the arms
    Extent(full, bodyRow, &left, &right);
    EXPECT_NEAR(2 * 17.68f * kWidth / kUnitsAcross, float(right - left + 1), 3.0f) << left << " " << right;
    std::vector<uint32_t> turned = Frame(parent, 0.5f, "MdlModelScreen-4-turned.png");
    Extent(turned, bodyRow, &left, &right);
    EXPECT_NEAR(2 * 10.0f * kWidth / kUnitsAcross, float(right - left + 1), 3.0f) << left << " " << right;

    // The light turns with its bone: (1, 1, -1) under the quarter turn
    // about z, whose rows are (0, 1, 0), (-1, 0, 0), (0, 0, 1), points along
    // (1, -1, -1), unit length to the estimate's precision.
    const CIGrLight* light = GrLightFromHandle(m->lights[0]);
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(third, light->vector.x, 2e-3f);
    EXPECT_NEAR(-third, light->vector.y, 2e-3f);
    EXPECT_NEAR(-third, light->vector.z, 2e-3f);

    // The child stands on top of the body at (0, 0, 60) to (0, 0, 72);
    // particles rise above it from the location.
    EXPECT_NE(kClear, At(turned, cx, Row(66)));
    bool particles = false;
    for (uint32_t y = Row(90); y <= Row(76); ++y)
        for (uint32_t x = cx - 12; x <= cx + 12; ++x)
            particles = particles || At(turned, x, y) != kClear;
    EXPECT_TRUE(particles);

    HandleClose(child);
    HandleClose(parent);
}

}  // namespace
