#include "File.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "GrScreenShot.h"
#include "GrTransform.h"
#include "MdlArchiveTest.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include "TrnChunkWriter.h"
#include "TrnCodec.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The terrain on Wine's Direct3D, drawn the way the map draws it: the
// per-frame update along a camera path, then the models it collects given
// to the device. A map of 8 x 8 chunks: flat ground in the north-west
// (chunk (1, 1) wholly in shadow), rolling hills elsewhere, two textures in
// diagonal bands. Each frame is saved beside the test as a PNG to be
// looked at. The plain view mode shades the ground with the frame's light
// constants and the environment's model lighting, which this test does not
// make; view mode 3 draws the ground's own textures with fixed-function
// stages, so the pictures show the meshes and their textures.

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kMagenta = 0xFFFF00FF;  // the clear colour: no ground drawn there
constexpr uint32_t kChunks = 8;
constexpr float kTop = 3072.0f * kChunks;

// A DXT3 texture of one colour (RGB565), as a plain DDS file.
std::string SolidDds(uint16_t colour) {
    std::string out(128, '\0');
    auto set = [&](uint32_t offset, uint32_t value) { memcpy(&out[offset], &value, 4); };
    memcpy(&out[0], "DDS ", 4);
    set(4, 124);
    set(8, 0x1007);
    set(12, 256);
    set(16, 256);
    set(76, 32);
    set(80, 0x4);
    memcpy(&out[84], "DXT3", 4);
    set(108, 0x1000);
    uint8_t block[16];
    memset(block, 0xFF, 8);
    memcpy(block + 8, &colour, 2);
    memcpy(block + 10, &colour, 2);
    memset(block + 12, 0, 4);
    for (uint32_t k = 0; k < 64 * 64; ++k)
        out.append(reinterpret_cast<const char*>(block), 16);
    return out;
}

std::wstring IdName(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

const uint32_t* AllSeen(uint32_t) {
    static uint32_t rows[25];
    for (uint32_t& r : rows)
        r = 0x1FFFFFF;
    return rows;
}

class TrnScreenTest : public MdlArchiveTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    TrnTerrain* terrain = nullptr;

    TrnScreenTest() : MdlArchiveTest(L"TrnScreen") {}

    void SetUp() override {
        MdlArchiveTest::SetUp();
        GrTestResetTransforms();
        Put(0x7101, 0, SolidDds(uint16_t(18 << 11 | 27 << 5 | 7)));   // earth
        Put(0x7102, 0, SolidDds(uint16_t(17 << 11 | 35 << 5 | 18)));  // rock
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetDefault(device);
        TrnSetVisibilitySource(AllSeen);
        Import();
    }
    void TearDown() override {
        TrnSetVisibilitySource(nullptr);
        if (terrain)
            TrnDestroy(terrain);
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        MdlArchiveTest::TearDown();
    }

    void Import() {
        TrnTestWorking work;
        work.width = work.height = 32 * kChunks;
        work.textures = {0, 1};
        work.flags = {0, 0};
        work.Resize();
        for (uint32_t j = 0; j < work.height; ++j)
            for (uint32_t i = 0; i < work.width; ++i) {
                // Flat in the north-west 3 x 3 chunks, hills rising out of it.
                const float di = std::fmax(0.0f, float(i) - 96.0f), dj = std::fmax(0.0f, float(j) - 96.0f);
                const float rise = std::fmin(1.0f, std::sqrt(di * di + dj * dj) / 48.0f);
                const float hills = 450.0f * std::sin(float(i) / 17.0f) * std::sin(float(j) / 23.0f) - 250.0f;
                work.heights[work.At(i, j)] = -100.0f + rise * hills;
                work.surface[work.At(i, j)] = uint8_t((i / 24 + j / 36) % 2);
            }
        std::vector<uint8_t> all(kTrnShadowBytes, 0xFF);
        std::vector<uint8_t> packed(4 * kTrnShadowBytes);
        uint32_t size = 0;
        ASSERT_TRUE(TrnCodecShadowCompress(all.data(), kTrnShadowSide, kTrnShadowStride, kTrnShadowSide,
                                           packed.data(), packed.data() + packed.size(), &size));
        work.shadows[1 * kChunks + 1] = std::string(reinterpret_cast<const char*>(packed.data()), size);
        work.blocks[1 * kChunks + 1] = std::string(128, '\xFF');
        const std::string bytes = work.Bytes();
        const std::wstring names = IdName(0x7101) + L'\0' + IdName(0x7102) + L'\0';
        const float rect[4] = {0, 0, kTop, kTop};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                            names.c_str(), &progress);
        ASSERT_TRUE(terrain);
        TrnSetUpdateMode(terrain, 0);
        TrnSetTextureMode(terrain, 3);  // the ground's textures, unshaded
    }

    // Moves the camera, lets the work finish, and draws the collected
    // models; the picture goes to name.png.
    std::vector<uint32_t> Frame(const char* name, const float eye[3], const float target[3],
                                Vec3 up = {0, 0, -1}) {
        for (uint32_t k = 0; k < 200; ++k) {
            TrnUpdateFrame(terrain, eye, target, 1);
            if (!terrain->update.queue.total && !(terrain->update.flags & kTrnUpdateRescan))
                break;
        }
        EXPECT_EQ(0u, terrain->update.queue.total);
        GrTransformIdentity(kGrTransformProjection);
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.05f, 80000.0f,
                               float(kWidth) / float(kHeight));
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, up);
        static const uint8_t kWhite[3] = {255, 255, 255}, kSky[3] = {255, 230, 210};
        static const float kDown[3] = {0.3f, 0.2f, 0.93f};
        TrnSetLightConstants(kWhite, 0.75f, kSky, 0.45f, kDown);

        Array<HHandle> models{64};
        TrnCollectModels(terrain, 0, &models);
        EXPECT_LT(0u, models.Count());
        GrModelsAttachCurrentView(models.Count(), models.Data());
        std::vector<uint32_t> pixels = GrTestDrawAndRead(device, kMagenta, models.Count(), models.Data(), kWidth, kHeight);
        GrTestSaveOpaque(&pixels, std::string(name) + ".png", kWidth, kHeight);
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; }
};

}  // namespace

TEST_F(TrnScreenTest, TheGroundAlongACameraPath) {
    // Over the hills from the south, looking north: the ground fills the
    // lower half of the picture without a hole.
    const float path[3][2][3] = {
        {{12288, 2000, -6000}, {12288, 14000, -200}},
        {{14000, 5000, -2500}, {15500, 9000, -300}},
        {{18000, 9000, -1200}, {17000, 13000, -300}},
    };
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "TrnScreenPath" + std::to_string(k);
        const std::vector<uint32_t> pixels = Frame(name.c_str(), path[k][0], path[k][1]);
        uint32_t holes = 0;
        bool earth = false, rock = false;
        for (uint32_t y = kHeight / 2; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t p = At(pixels, x, y);
                holes += (p & 0xFFFFFF) == (kMagenta & 0xFFFFFF);
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                earth |= r > g + 30 && g > b + 30;
                rock |= std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 90 && r < 200;
            }
        EXPECT_EQ(0u, holes);
        if (k == 0) {
            // Far ground: both textures of the bands.
            EXPECT_TRUE(earth);
            EXPECT_TRUE(rock);
        }
    }
}

// The plain view mode on this device, whose capability word offers no
// material programs: the chunks take the compiled materials, which draw
// the ground as the program materials do (their formulas are tested on
// the device in TrnTexShaderTest): the textures shaded by the frame's
// light constants and the light map. The same frame with the word
// claiming material programs draws the program materials to compare.
TEST_F(TrnScreenTest, CompiledMaterialsDrawAsTheProgramMaterials) {
    const uint32_t caps = GrDeviceGetCurrentSetting(device, 19);
    ASSERT_EQ(0u, caps & 0x200);
    ASSERT_EQ(0x800000u | 0x8000u | 0x400000u, caps & (0x800000u | 0x8000u | 0x400000u));
    TrnSetTextureMode(terrain, 0);
    const float eye[3] = {4608, -2500, -7000}, target[3] = {4608, 4608, -100};
    const std::vector<uint32_t> compiled = Frame("TrnScreenCompiled", eye, target);
    const uint32_t* paths = terrain->tex.work.paths;
    EXPECT_EQ(uint32_t(kTrnPathUntried), paths[kTrnPathFarShader]);
    const uint32_t mode = GrDeviceGetMode(device);
    GrDeviceSetSetting(device, mode, 19, caps | 0x200);
    ASSERT_EQ(caps | 0x200, GrDeviceGetCurrentSetting(device, 19));
    TrnSetMaterialVariant(terrain, 1);  // every chunk textured again
    const std::vector<uint32_t> programs = Frame("TrnScreenPrograms", eye, target);
    EXPECT_EQ(uint32_t(kTrnPathWorks), paths[kTrnPathFarShader]);
    GrDeviceSetSetting(device, mode, 19, caps);
    uint32_t differ = 0, earth = 0;
    for (uint32_t y = kHeight / 3; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t a = At(compiled, x, y), b = At(programs, x, y);
            for (uint32_t shift : {0u, 8u, 16u})
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3) {
                    ++differ;
                    break;
                }
            const int r = int(a >> 16 & 0xFF), g = int(a >> 8 & 0xFF), bl = int(a & 0xFF);
            earth += r > g + 20 && g > bl + 20;
        }
    EXPECT_EQ(0u, differ);
    // The ground's textures: the earth's hue (148, 109, 58) shows.
    EXPECT_GT(earth, 1000u);
}
