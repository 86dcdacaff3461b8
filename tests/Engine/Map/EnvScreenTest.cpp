#include "EnvSky.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "GrModel.h"
#include "GrScreenShot.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "MapFrame.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include "WaterLocal.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// One whole picture on Wine's Direct3D: the sky dome with its clouds and
// the water surface showing the sky's reflection, made through the
// environment's frame the way the map makes it. The picture is written as
// "EnvScreen.tga" into the test's working folder for a person to look at.

namespace {

constexpr uint32_t kWidth = 256, kHeight = 192;
constexpr uint32_t kClear = 0xFFFF00FF;  // magenta: nothing of the scene is that colour

void SetName(const wchar_t** slot, const wchar_t* name) {
    EnvNameRelease(*slot);
    *slot = EnvNameIntern(name);
}

// Deep blue at the zenith (v = 0) to pale at the horizon (v = 1).
HGrTexture SkyGradient() {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 64}, 1, nullptr);
    for (uint32_t y = 0; y < 64; ++y) {
        const uint32_t t = y * 255 / 63;
        const uint32_t colour = 0xFF000000u | (40 + t * 150 / 255) << 16 | (70 + t * 150 / 255) << 8 | (200 + t * 50 / 255);
        for (uint32_t x = 0; x < 4; ++x)
            memcpy(image[0] + 4 * (y * 4 + x), &colour, 4);
    }
    return GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {4, 64}, 1, 0x1 | 0x10);
}

// A square ARGB picture written under the name given into the current
// folder, where the texture loader reads it by its path; the picture is
// freed. Answers the path, empty when the file was not written whole.
std::wstring WriteImageFile(ImgBuffer image, uint32_t side, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    Array<uint8_t> bytes(65536);
    const int encoded = GrImageWriteMemory(&bytes, path.c_str(), image, nullptr, IMG_FORMAT_ARGB_8888, {side, side}, 1);
    GrImageFree(image);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (encoded && file != INVALID_HANDLE_VALUE)
        WriteFile(file, bytes.Data(), bytes.Count(), &written, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return written == bytes.Count() && written ? path : std::wstring();
}

// Puffs of white over transparency, written as a picture file that the
// texture loader reads by its path.
std::wstring WriteCloudFile() {
    constexpr uint32_t kSide = 64;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, nullptr);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const float a = 0.5f + 0.25f * std::sin(x * 0.39f) + 0.25f * std::sin(y * 0.29f + x * 0.1f);
            const uint32_t alpha = uint32_t(a * a * 255);
            const uint32_t texel = alpha << 24 | 0xFFFFFF;
            memcpy(image[0] + 4 * (y * kSide + x), &texel, 4);
        }
    return WriteImageFile(image, kSide, L"EnvScreenClouds.tga");
}

class EnvScreen : public LiveCheckedTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    EnvContext* context = nullptr;
    MapWater* water = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        GrTestResetTransforms();
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceApplySettings(device);
    }
    void TearDown() override {
        if (context)
            EnvDestroy(context);
        if (water)
            MapWaterDestroy(water);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        LiveCheckedTest::TearDown();
    }
};

}  // namespace

TEST_F(EnvScreen, SkyCloudsAndWaterWithReflection) {
    const float rect[4] = {-20000, -20000, 20000, 20000};
    context = EnvCreate(rect);
    ASSERT_TRUE(context && context->sky);
    EnvRecord& r = context->defaultRegion.record;
    SetName(&r.sky.textures[0], L"test\\skygradient");
    SetName(&r.sky.textures[1], nullptr);
    SetName(&r.sky.textures[2], nullptr);
    r.sky.hazeRange = 0;
    const std::wstring clouds = WriteCloudFile();
    ASSERT_FALSE(clouds.empty());
    SetName(&r.cloud.texture, clouds.c_str());
    r.cloud.altitude = 3000;
    r.cloud.opacity = 0.6f;
    r.cloud.tiling = 1;
    r.cloud.band = 0;
    r.water.altitude = 0;
    r.water.waveAmplitude = 0;  // a still plane: the same picture whatever the waves' clock
    r.water.detailScale = 1;
    r.water.bumpScale = 0.5f;
    r.water.patternScale = 1;
    r.water.fresnel = 0.6f;
    r.water.specularScale = 0;
    r.water.reflectionScale = 1;
    const uint8_t absorption[4] = {140, 100, 40, 200}, pattern[4] = {90, 70, 20, 40};
    memcpy(r.water.absorption, absorption, 4);
    memcpy(r.water.pattern, pattern, 4);
    SetName(&r.water.texture, nullptr);
    SetName(&r.water.bumpTexture, nullptr);
    context->current = r;
    // The sky's first layer comes from its texture table when it holds
    // the name: this one is made here rather than read from the archive.
    context->sky->textures.Add({EnvNameIntern(L"test\\skygradient"), SkyGradient()});
    water = MapWaterCreate();
    WaterResetClocks();

    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.5f, 60000, float(kWidth) / kHeight);
    const float eye[3] = {0, 0, -400}, target[3] = {1000, 200, -400}, up[3] = {0, 0, -1};
    float direction[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    for (float& d : direction)
        d /= length;

    std::vector<uint32_t> pixels(kWidth * kHeight);
    Array<HGrModel> list(16);
    for (int frame = 0; frame < 4; ++frame) {
        EnvUpdateFrame(context, water, 0.05f, target, direction);
        // The reflection: the sky seen from below the water plane.
        list.Clear();
        MapSetView(1 | 4, eye, target, up, MapWaterGetLevel(water));
        EnvRender(context, eye, &list);
        GrModelsAttachCurrentView(list.Count(), list.Data());
        if (context->waterReflects)
            MapWaterRenderReflection(water, list.Count(), list.Data());
        // The frame itself.
        list.Clear();
        MapSetView(1, eye, target, up, 0);
        EnvRender(context, eye, &list);
        MapWaterRender(water, &list);
        GrModelsAttachCurrentView(list.Count(), list.Data());
        GrDeviceClear(device, 3, &kClear);
        GrDeviceRender(device, list.Count(), list.Data(), 0);
        GrDeviceFlush(device);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        GrTexFrameWork();
    }
    EXPECT_EQ(3u, water->technique);  // the fresnel technique without the highlight pass
    EXPECT_EQ(1u, context->waterReflects);
    EXPECT_TRUE(context->clouds->models[0]);

    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"\\EnvScreen.tga";
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, 1, nullptr);
    memcpy(image[0], pixels.data(), pixels.size() * 4);
    Array<uint8_t> bytes(65536);
    EXPECT_EQ(1, GrImageWriteMemory(&bytes, path.c_str(), image, nullptr, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, 1));
    GrImageFree(image);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.Data(), bytes.Count(), &written, nullptr);
    CloseHandle(file);
    EXPECT_EQ(bytes.Count(), written);

    // The dome and the water cover the whole view: no clear colour is left.
    uint32_t uncovered = 0;
    for (uint32_t p : pixels)
        uncovered += (p & 0xFFFFFF) == (kClear & 0xFFFFFF);
    EXPECT_EQ(0u, uncovered);
    // Sky above: blue over red.
    const uint32_t sky = pixels[8 * kWidth + kWidth / 2];
    EXPECT_GT(sky & 0xFF, sky >> 16 & 0xFF);
    // The view is level, so the horizon runs through the middle of the
    // screen and the still water shows the far sky mirrored about it: a row
    // of sea has the mean colour of the row of sky as far above the middle
    // as it is below. Rows are compared whole, and away from the cloud
    // bands, whose layer is near enough for its mirror image to lie a few
    // rows off. (This technique's material without programs does not tint
    // the reflection.)
    auto rowMean = [&](uint32_t row, uint32_t shift) {
        uint32_t sum = 0;
        for (uint32_t x = 0; x < kWidth; ++x)
            sum += pixels[row * kWidth + x] >> shift & 0xFF;
        return int(sum / kWidth);
    };
    for (uint32_t row : {8u, 60u})
        for (uint32_t shift : {0u, 8u, 16u}) {
            SCOPED_TRACE(testing::Message() << "row " << row << " channel at bit " << shift);
            EXPECT_NEAR(rowMean(row, shift), rowMean(kHeight - 1 - row, shift), 16);
        }
}

namespace {

// A second sky layer: opaque white over the left half of the texture
// (u below 0.5), transparent over the right half.
std::wstring WriteHalfWhiteFile() {
    constexpr uint32_t kSide = 64;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, nullptr);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint32_t texel = x < kSide / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            memcpy(image[0] + 4 * (y * kSide + x), &texel, 4);
        }
    return WriteImageFile(image, kSide, L"EnvScreenHalfWhite.tga");
}

}  // namespace

// The dome's second layer scrolls on a device that draws it without
// program materials: half a turn of scroll (offset 0.5 of the texture's
// width) swaps the white and the clear halves of a half-white layer, so
// every sample of the sky that was white is the gradient's blue after it,
// and the other way round. The two frames are saved as PNG pictures.
TEST_F(EnvScreen, SecondSkyLayerScrollsWithoutPrograms) {
    const float rect[4] = {-20000, -20000, 20000, 20000};
    context = EnvCreate(rect);
    ASSERT_TRUE(context && context->sky);
    EnvRecord& r = context->defaultRegion.record;
    const std::wstring half = WriteHalfWhiteFile();
    ASSERT_FALSE(half.empty());
    SetName(&r.sky.textures[0], L"test\\skygradient");
    SetName(&r.sky.textures[1], half.c_str());
    SetName(&r.sky.textures[2], nullptr);
    r.sky.hazeRange = 0;
    r.sky.scrollSpeed1 = 0;
    r.cloud.opacity = 0;
    // The haze begins beyond the dome, which shows its layers unfogged;
    // the frames' update sends it as a change from the shipped haze.
    const EnvFogBlock shipped = r.fog;
    r.fog.start = 2 * context->skyRadius;
    r.fog.end = 4 * context->skyRadius;
    context->current = r;
    context->current.fog = shipped;
    context->sky->textures.Add({EnvNameIntern(L"test\\skygradient"), SkyGradient()});
    water = MapWaterCreate();

    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.5f, 60000, float(kWidth) / kHeight);
    const float eye[3] = {0, 0, -400}, target[3] = {1000, 200, -400}, up[3] = {0, 0, -1};
    const float direction[3] = {0.98058068f, 0.19611614f, 0};
    // Frames 0 and 1 at the two scrolls; frame 2 under the shipped haze
    // again, 5000 to 15000 units, which the whole dome lies beyond.
    std::vector<uint32_t> frames[3];
    for (uint32_t k = 0; k < 3; ++k) {
        if (k == 2)
            r.fog = shipped;
        frames[k].assign(kWidth * kHeight, 0);
        Array<HGrModel> list(16);
        for (int frame = 0; frame < 4; ++frame) {
            EnvUpdateFrame(context, water, 0.05f, target, direction);
            context->sky->scroll1 = k == 1 ? 3.14159265f : 0.0f;
            list.Clear();
            MapSetView(1, eye, target, up, 0);
            EnvRender(context, eye, &list);
            GrModelsAttachCurrentView(list.Count(), list.Data());
            GrDeviceClear(device, 3, &kClear);
            GrDeviceRender(device, list.Count(), list.Data(), 0);
            GrDeviceFlush(device);
            ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, frames[k].data()));
            GrDeviceEndFrame(device);
            GrTexFrameWork();
        }
        std::vector<uint32_t> opaque = frames[k];
        for (uint32_t& p : opaque)
            p |= 0xFF000000u;
        EXPECT_TRUE(TestWritePng("EnvScreenSkyScroll" + std::to_string(k) + ".png", kWidth, kHeight, opaque));
    }
    // Under the shipped haze every sample of the dome is the fog colour
    // (its bytes blue, green, red).
    const uint32_t fogColour = uint32_t(shipped.colour[2]) << 16 | uint32_t(shipped.colour[1]) << 8 | shipped.colour[0];
    for (uint32_t y = 4; y < kHeight / 2 - 8; y += 8)
        for (uint32_t x = 4; x < kWidth; x += 8)
            for (int shift : {16, 8, 0})
                ASSERT_NEAR(int(fogColour >> shift & 0xFF), int(frames[2][y * kWidth + x] >> shift & 0xFF), 2)
                    << x << "," << y << std::hex << " " << frames[2][y * kWidth + x];
    // Samples over the upper part of the view, where the dome is.
    auto white = [](uint32_t p) { return (p >> 16 & 0xFF) > 235 && (p >> 8 & 0xFF) > 235 && (p & 0xFF) > 235; };
    // The gradient's blue exceeds its red by 60 or more; a blend with the
    // white at a half's soft edge by less.
    auto blue = [](uint32_t p) { return (p & 0xFF) > (p >> 16 & 0xFF) + 55; };
    bool whiteSeen[2] = {}, blueSeen[2] = {};
    for (uint32_t y = 4; y < kHeight / 2 - 8; y += 8)
        for (uint32_t x = 4; x < kWidth; x += 8) {
            const uint32_t a = frames[0][y * kWidth + x], b = frames[1][y * kWidth + x];
            for (uint32_t k = 0; k < 2; ++k) {
                whiteSeen[k] |= white(frames[k][y * kWidth + x]);
                blueSeen[k] |= blue(frames[k][y * kWidth + x]);
            }
            // Only samples clear of the halves' edges: white or blue in both.
            if (!(white(a) || blue(a)) || !(white(b) || blue(b)))
                continue;
            SCOPED_TRACE(testing::Message() << x << "," << y << std::hex << " " << a << " " << b);
            EXPECT_NE(white(a), white(b));
        }
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(whiteSeen[k]);
        EXPECT_TRUE(blueSeen[k]);
    }
}
