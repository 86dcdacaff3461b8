#include "AvFoot.h"
#include "AvManager.h"
#include "File.h"
#include "GrDevice.h"
#include "GrLight.h"
#include "GrModel.h"
#include "GrScreenShot.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Map.h"
#include "MapData.h"
#include "MdlArchiveTest.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A footprint of the shader form on Wine's Direct3D 9, drawn as the agent
// views draw it (the cell's model over what is on screen): the texture's
// normals tilted towards the sun brighten the ground under the print,
// those tilted away darken it, flat ones leave it. The picture is saved
// beside the test as AvFootScreen.png.

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kGround = 0xFF646464;  // the clear colour stands for the ground: (100, 100, 100)
constexpr uint32_t kTextureId = 191423;
const float kTilt = 0.3f;  // the texels' normals lean this far along u's axis

// The footprint texture, 64 x 64 uncompressed: the atlas's first row (v
// below 0.5) leans its normals one way in its first half and the other
// way in its second; the second row is flat.
std::string NormalMapDds() {
    std::string out(128, '\0');
    auto set = [&](uint32_t offset, uint32_t value) { memcpy(&out[offset], &value, 4); };
    memcpy(&out[0], "DDS ", 4);
    set(4, 124);
    set(8, 0x100F);
    set(12, 64);  // height
    set(16, 64);  // width
    set(20, 256);
    set(76, 32);
    set(80, 0x41);  // RGB with alpha
    set(88, 32);
    set(92, 0x00FF0000);
    set(96, 0x0000FF00);
    set(100, 0x000000FF);
    set(104, 0xFF000000);
    set(108, 0x1000);
    const float z = std::sqrt(1 - kTilt * kTilt);
    auto byte = [](float v) { return uint32_t(std::lround((0.5f + 0.5f * v) * 255)); };
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const float lean = y < 16 ? kTilt : y < 32 ? -kTilt : 0;
            const float nz = y < 32 ? z : 1;
            const uint32_t texel = 0xFF000000u | byte(lean) << 16 | byte(0) << 8 | byte(nz);
            out.append(reinterpret_cast<const char*>(&texel), 4);
        }
    return out;
}

class AvFootScreen : public MdlArchiveTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    HGrLight sun = nullptr;
    HGrLightZone zone = nullptr;
    uint32_t (*surface)(const AgPos&) = nullptr;

    AvFootScreen() : MdlArchiveTest(L"AvFootScreen") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        GrTestResetTransforms();
        Put(kTextureId, 0, NormalMapDds());
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetDefault(device);
        ASSERT_TRUE(GrDeviceApplySettings(device));
        const MapSize size = {6144, 6144};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        map = MapCreateDefault(0, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
        surface = AvGetGameState().surface;
        AvGetGameState().surface = [](const AgPos&) { return 4u; };  // intensity 1
    }
    void TearDown() override {
        AvFootprintShutdown();
        AvGetGameState().surface = surface;
        GrLightZoneResetCurrent();
        if (sun)
            HandleClose(sun);
        if (zone)
            HandleClose(zone);
        MapSetCurrent(nullptr);
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        MdlArchiveTest::TearDown();
    }
};

uint32_t Grey(uint32_t p) { return p & 0xFF; }

}  // namespace

TEST_F(AvFootScreen, ShaderFormLightsTheReliefOfThePrint) {
    // A zone of the test's own holding only its sun, current while the
    // print is made and drawn: the map's lights stay out.
    zone = GrLightZoneCreate(kGrLightZoneExclusive);
    ASSERT_TRUE(zone);
    GrLightZoneSetCurrent(zone);
    const uint8_t white[3] = {255, 255, 255};
    sun = GrLightCreateInZone(zone, kGrLightDirectional, white, 1);
    ASSERT_TRUE(sun);
    AvFootprintInit();
    ASSERT_TRUE(AvFootprintShaderForm());
    // A print facing east in the middle of a terrain square.
    const float x = 150, y = 150;
    const float ground = MapGetAltitude({x, y, 0, nullptr}, 0);
    AvFootprintAdd({x, y, 0, 0}, {x, y, ground - 1}, {{1, 0}, 1, 2});
    AvFootCellInfo cell{};
    ASSERT_TRUE(AvFootprintGetCell(0, &cell));
    ASSERT_TRUE(cell.frames);
    // The sun shines from 0.6 along the print's side axis and 0.8 along the
    // ground's normal: the light travels the other way.
    const AvFootFrame& f = cell.frames[0];
    GrLightSetVector(sun, {-(0.6f * f.tangent.x + 0.8f * f.normal.x), -(0.6f * f.tangent.y + 0.8f * f.normal.y),
                           -(0.6f * f.tangent.z + 0.8f * f.normal.z)}, 0);
    GrLightEnable(sun);
    // The texture read at once, as the archive holds it.
    wchar_t name[16];
    FileIdToName(kTextureId, name);
    HGrTexture texture = GrTextureLoad(name, 16);
    ASSERT_TRUE(texture);
    GrTextureMakeReady(texture);
    HandleClose(texture);

    // Straight down from 40 units above, east at the top of the picture.
    GrTransformIdentity(kGrTransformProjection);
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.05f, 1000.0f, float(kWidth) / float(kHeight));
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {x, y, ground - 40}, {x, y, ground}, {1, 0, 0});
    HGrModel model = cell.model;
    GrModelsAttachCurrentView(1, &model);
    std::vector<uint32_t> pixels = GrTestDrawAndRead(device, kGround, 1, &model, kWidth, kHeight);
    GrTestSaveOpaque(&pixels, "AvFootScreen.png", kWidth, kHeight);

    // The light in the print's frame: l = (0.6, 0, 0.8); a texel leaning
    // kTilt along the side axis gives 0.5 + n . l - 0.8 and scales the
    // ground by twice that. Which half leans which way follows the foot.
    const float z = std::sqrt(1 - kTilt * kTilt);
    const int towards = int(std::lround(100 * 2 * (0.5f + 0.6f * kTilt + 0.8f * z - 0.8f)));
    const int away = int(std::lround(100 * 2 * (0.5f - 0.6f * kTilt + 0.8f * z - 0.8f)));
    uint32_t bright = 0, dark = 0, plain = 0, other = 0;
    for (uint32_t p : pixels) {
        const int g = int(Grey(p));
        if (std::abs(g - towards) <= 6)
            ++bright;
        else if (std::abs(g - away) <= 6)
            ++dark;
        else if (g == 100)
            ++plain;
        else
            ++other;
    }
    EXPECT_GT(bright, 1000u) << dark << " " << plain << " " << other;
    EXPECT_GT(dark, 1000u) << bright << " " << plain << " " << other;
    EXPECT_GT(plain, kWidth * kHeight / 4);
    // The corners lie beyond the print: the ground as it was.
    EXPECT_EQ(100u, Grey(pixels[0]));
    EXPECT_EQ(100u, Grey(pixels[kWidth * kHeight - 1]));
}
