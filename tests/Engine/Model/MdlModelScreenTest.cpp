#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrLight.h"
#include "GrLightLocal.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrScreenShot.h"
#include "GrTex.h"
#include "GrTexLocal.h"
#include "GrTransform.h"
#include "MdlFrame.h"
#include "MdlFvf.h"
#include "MdlPoseSupport.h"
#include "MdlRiffWriter.h"
#include "MdlTestLog.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstring>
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
// files to be looked at. That model's stages show their texture as it is
// (the graphics layer lights only materials that ask for it), so its light
// is checked where the pose puts it; a second model, a cube whose stage
// asks for the lit colour, shows the light of a turning bone on its faces.

namespace {

#include "MdlScreenTexture.inc"

constexpr uint32_t kWidth = 160, kHeight = 160;
constexpr float kUnitsAcross = 128.0f;
constexpr uint32_t kClear = 0xFF000000;

// A box of the half sizes given around centre, four vertices a face with
// the face's normal and the whole texture on every face. The view is
// left-handed (x to the right of the eye's forward direction is up x
// forward) and counter-clockwise triangles are culled, so a face is wound
// clockwise as a camera outside sees it: counter-clockwise in the
// right-handed axes of the numbers below.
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
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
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

// A cube of side 40 around (0, 0, 30) on a still bone 0, its one stage
// taking the texture lit (stored stage flags, source class and lit colour
// into colour, as the content tools write them), and a white directional
// light on bone 1 that travels along +y and holds still for a second, then
// turns a quarter round about z in the next one (the body's turn above:
// +y comes to +x). The frames looked at keep 0.1 s away from the ends of
// the looping sequence, where the pose blends the two ends.
MdlWorkingGeometry LitCubeGeometry(uint16_t stageFlags) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets | kMdlGeoLights;
    w.shipped.materialsA = {TexturedMaterial()};
    MdlStageA stage;
    stage.flags = stageFlags;
    w.shipped.stagesA = {stage};
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(Box(Vec3{0, 0, 30}, Vec3{20, 20, 20}, 0)));
    w.geosetCount = 1;
    w.lightCount = 1;
    w.shipped.lights.U32(1).U8(255).U8(255).U8(255).U8(0).F32(1).F32(0).F32(0).F32(1).F32(0);
    return w;
}

MdlModelData LitCubeData() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    const float s = std::sqrt(0.5f);
    d.tracks = {MdlBone({0, 0, 0}, 0),
                MdlBone({0, 0, 0}, 0x4000000, {}, {0, 100000, 200000, 300000},
                        {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, s, s, 0, 0, s, s})};
    d.sequences = {{0, 1, 0, 300000}};
    return d;
}

MdlModelData ChildData() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    d.sequences = {{0, 1, 0, 200000}};
    return d;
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
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    Vec3 eye = {0, -200, 30};  // looking at (0, 0, 30), z up
    uint32_t clearColour = kClear;

    MdlModelScreen() : MdlArchiveTest(L"MdlModelScreen") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        GrTestResetTransforms();
        SetEnvironmentVariableW(L"ArtRoot", nullptr);
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        ModelSetGlobalTime(0);
        ModelViewChanged(0, -200, 30, 0, 1, 0);
    }
    void TearDown() override {
        GrTexHoldFileLoads(0);  // a test that stopped early may still hold
        ModelSetGlobalTime(0);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexFreeDefaults();
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        MdlArchiveTest::TearDown();
    }
    void Write(const wchar_t* name, const MdlWorkingGeometry& g, const MdlModelData& d) {
        MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(g)}, {4001, MdlWorkingData(d)}, {4005, TextureNames()}});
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
        GrTransformLookAt(kGrTransformView, eye, Vec3{0, 0, 30}, Vec3{0, 0, 1});
        GrModelsAttachCurrentView(list.Count(), list.Data());
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        std::vector<uint32_t> pixels =
            GrTestDrawAndRead(device, clearColour, list.Count(), list.Data(), kWidth, kHeight);
        GrTestSaveOpaque(&pixels, png, kWidth, kHeight);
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
    // Creation starts the texture's file read and takes the texture at once
    // when the read has already finished, as a quick machine's may have; the
    // hold keeps the texture unready until the first frame has been drawn.
    GrTexHoldFileLoads(1);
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
    ASSERT_FALSE(MdlMaterialsReady(m));

    // Nothing is drawn while the texture is not loaded.
    uint32_t listed = 0;
    std::vector<uint32_t> waiting = Frame(parent, 0.0f, "MdlModelScreen-0-waiting.png", &listed);
    EXPECT_EQ(0u, listed);
    EXPECT_EQ(kClear, At(waiting, kWidth / 2, Row(30)));
    GrTexHoldFileLoads(0);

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

// The model's stage takes the light when its stored flags ask for the lit
// colour. Seen from (-1, -1, 0) through the left-handed view the cube shows
// its -y face on the left and its -x face on the right. The light is white
// of intensity 1 and there is no ambient light, so a face gets the lit
// colour k = max(0, n . -L): 1 square to the light, 0 where the light runs
// along it, cos 45 for both faces half way. A stage of source class 0x2
// multiplies the texture by k, one of class 0x1 adds k to it (each channel
// at most 1). Expected brightness: the mean over the texture's two colours,
// #2040c0 and #e0a020, of the luminance of that colour so combined (the
// window measured covers the four squares alike).
struct LitCase {
    uint16_t flags;  // stored stage flags
    bool adds;
    const char* name;
};

float LitLuminance(const LitCase& c, float k) {
    static const float kColours[2][3] = {{0x20, 0x40, 0xC0}, {0xE0, 0xA0, 0x20}};
    static const float kWeights[3] = {0.299f, 0.587f, 0.114f};
    float sum = 0;
    for (const auto& colour : kColours)
        for (int i = 0; i < 3; ++i)
            sum += kWeights[i] * (c.adds ? std::min(255.0f, colour[i] + 255 * k) : colour[i] * k);
    return sum / 2;
}

TEST_F(MdlModelScreen, ALitStageTakesTheLightOfABoneAndFollowsItsTurn) {
    static const LitCase kCases[] = {{0x0002 | 0x0008, false, "times"}, {0x0001 | 0x0008, true, "plus"}};
    Make(L"t.dds", std::string(reinterpret_cast<const char*>(kMdlScreenTexture), sizeof kMdlScreenTexture));
    eye = Vec3{-200, -200, 30};
    clearColour = 0xFF304050;
    // Face centres on the screen: 20 / sqrt 2 units either side of the middle.
    const float offset = 20.0f / std::sqrt(2.0f) * kWidth / kUnitsAcross;
    const uint32_t minusY = uint32_t(std::lround(kWidth / 2 - offset));
    const uint32_t minusX = uint32_t(std::lround(kWidth / 2 + offset));
    // Mean luminance of a window of 17 x 31 pixels centred on the face.
    auto face = [&](const std::vector<uint32_t>& pixels, uint32_t x0) {
        float sum = 0;
        uint32_t n = 0;
        for (uint32_t y = Row(30) - 15; y <= Row(30) + 15; ++y)
            for (uint32_t x = x0 - 8; x <= x0 + 8; ++x, ++n) {
                EXPECT_NE(clearColour, At(pixels, x, y)) << x << " " << y;
                sum += Luminance(At(pixels, x, y));
            }
        return sum / float(n);
    };
    for (const LitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = L"lit-" + std::wstring(c.name, c.name + strlen(c.name)) + L".mdl";
        Write(file.c_str(), LitCubeGeometry(c.flags), LitCubeData());
        HModel model;
        {
            MdlTestLog quiet;
            model = ModelCreate(Path(file.c_str()).c_str(), Vec3{0, 0, 0}, 0, nullptr);
        }
        ASSERT_EQ(1u, ModelIsLoaded(model));
        ModelInstance* m = ModelFromHandle(model);
        // The part's material is a lit one: its shader asks for lights.
        ASSERT_EQ(1u, GrModelFromHandle(m->grModel)->parts.Count());
        EXPECT_EQ(0x80000u, GrModelFromHandle(m->grModel)->parts[0].shaderFlags & 0x80000);
        for (HGrTexture t : m->geometry->builtTextures)
            if (t)
                GrTextureMakeReady(t);
        const std::string png = std::string("MdlModelScreen-lit-") + c.name;
        Frame(model, 0.0f, (png + "-0-ready.png").c_str());
        // Faded in at 0.5 s, the light still along +y: the -y face is lit.
        std::vector<uint32_t> before = Frame(model, 0.5f, (png + "-1-before.png").c_str());
        ASSERT_EQ(255u, m->alpha);
        EXPECT_NEAR(LitLuminance(c, 1), face(before, minusY), 12.0f);
        EXPECT_NEAR(LitLuminance(c, 0), face(before, minusX), 12.0f);
        // At 1.5 s the light has turned 45 degrees: both faces alike.
        std::vector<uint32_t> half = Frame(model, 1.0f, (png + "-2-half.png").c_str());
        const float cos45 = std::sqrt(0.5f);
        EXPECT_NEAR(LitLuminance(c, cos45), face(half, minusY), 12.0f);
        EXPECT_NEAR(LitLuminance(c, cos45), face(half, minusX), 12.0f);
        // At 2 s it has turned a quarter round to +x: the -x face is lit.
        std::vector<uint32_t> turned = Frame(model, 0.5f, (png + "-3-turned.png").c_str());
        EXPECT_NEAR(LitLuminance(c, 0), face(turned, minusY), 12.0f);
        EXPECT_NEAR(LitLuminance(c, 1), face(turned, minusX), 12.0f);
        HandleClose(model);
    }
}

}  // namespace
