#include "EnvFireworksLocal.h"
#include "FreshPropsTest.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Random.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Fireworks drawn by Direct3D in a night sky and read back. The camera
// stands at the sky view's origin and looks south and up, where launch
// points lie. With VT_FIREWORKS_SHOT set to a file name, the burst frame is
// also written there as a binary PPM, for a person to look at.

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kNight = 0xFF000018;
const wchar_t* const kTextures[4] = {L"FwScreen0.dds", L"FwScreen1.dds", L"FwScreen2.dds", L"FwScreen3.dds"};

class EnvFireworksScreen : public FreshPropsTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    EnvFireworks* f = nullptr;
    std::vector<HHandle> handles;
    Vec3 eye = {0, 0, 0};
    Vec3 target = {0, -14036, -6000};

    static void ResetTransforms() {
        for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
            if (uint32_t depth = GrTransformGetDepth(slot))
                GrTransformPop(slot, depth);
            GrTransformIdentity(slot);
        }
    }

    void SetUp() override {
        FreshPropsTest::SetUp();
        ResetTransforms();
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        f = EnvFireworksCreate(kTextures, nullptr, 0);
        // The named textures have no files: a round soft spot made here
        // takes their place, in each layer's own material.
        HGrTexture spot = Spot();
        for (uint32_t layer = 0; layer < kEnvFireworksLayerCount; ++layer) {
            HHandle material = EnvFireworksLayerMaterial(layer, spot);
            ASSERT_NE(nullptr, material);
            GrModelSetMaterial(f->model, layer, material);
            HandleClose(material);
        }
        HandleClose(spot);
    }
    void TearDown() override {
        if (f)
            EnvFireworksDestroy(f);
        if (device)
            HandleClose(device);
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ResetTransforms();
        FreshPropsTest::TearDown();
    }

    // White, its alpha falling from the middle to the rim.
    static HGrTexture Spot() {
        constexpr uint32_t kSide = 32;
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, nullptr);
        auto* texels = reinterpret_cast<uint32_t*>(image[0]);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
                const float a = std::fmax(0, 1 - std::sqrt(dx * dx + dy * dy));
                texels[y * kSide + x] = uint32_t(a * 255) << 24 | 0xFFFFFF;
            }
        }
        HGrTexture t = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, 0x10 | 0x80);
        GrImageFree(image);
        return t;
    }

    Vec3 View() const {
        const Vec3 d = Vec3Sub(target, eye);
        return Vec3Scale(d, 1 / std::sqrt(Vec3Dot(d, d)));
    }

    std::vector<uint32_t> Frame() {
        GrTransformPush(kGrTransformProjection);
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.6f, 60000, float(kWidth) / kHeight);
        GrTransformPush(kGrTransformView);
        GrTransformLookAt(kGrTransformView, eye, target, {0, 0, -1});
        GrModelAttachCurrentView(f->model);
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        uint32_t night = kNight;
        GrDeviceClear(device, 3, &night);
        Array<HHandle> list{4};
        EnvFireworksRender(f, &list);
        GrDeviceRender(device, list.Count(), list.Data(), 0);
        GrDeviceFlush(device);
        std::vector<uint32_t> pixels(kWidth * kHeight, 0x12345678);
        EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        return pixels;
    }

    static void Save(const std::vector<uint32_t>& pixels) {
        const char* name = getenv("VT_FIREWORKS_SHOT");
        if (!name || !*name)
            return;
        FILE* file = fopen(name, "wb");
        if (!file)
            return;
        fprintf(file, "P6\n%u %u\n255\n", kWidth, kHeight);
        for (uint32_t p : pixels) {
            const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            fwrite(rgb, 1, 3, file);
        }
        fclose(file);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; }
};

// One orange trail puff straight ahead lights the middle of the screen in
// its own colour over the white texture; the sky around it stays the night
// colour.
TEST_F(EnvFireworksScreen, ASparkAheadShowsInTheMiddle) {
    for (float& t : f->spawnTimers)
        t = 1000;
    const Vec3 v = View();
    EnvParticle p = {};
    p.position[0] = v.x * 10000;
    p.position[1] = v.y * 10000;
    p.position[2] = v.z * 10000;
    p.lifetime = 2;
    p.age = 0.5f;
    p.startSize = p.endSize = 2000;
    p.colour[0] = 0x00;  // blue, green, red, alpha
    p.colour[1] = 0x80;
    p.colour[2] = 0xFF;
    p.colour[3] = 0xFF;
    p.fadeIn = 0.1f;
    p.hold = 0.8f;
    EnvFireworksEmit(f, 2, &p, 0);
    const float view[3] = {v.x, v.y, v.z};
    EnvFireworksUpdate(f, 0, view);
    const std::vector<uint32_t> pixels = Frame();
    // The spot's middle over the night, blended by its alpha: strong red,
    // half green, next to no blue.
    const uint32_t middle = At(pixels, kWidth / 2, kHeight / 2);
    EXPECT_GT(middle >> 16 & 0xFF, 0xC0u) << std::hex << middle;
    EXPECT_GT(middle >> 8 & 0xFF, 0x50u) << std::hex << middle;
    EXPECT_LT(middle >> 8 & 0xFF, 0xA0u) << std::hex << middle;
    EXPECT_LT(middle & 0xFF, 0x40u) << std::hex << middle;
    for (auto [x, y] : {std::pair{4u, 4u}, {kWidth - 4, kHeight - 4}, {4u, kHeight - 4}, {kWidth / 2, 4u}})
        EXPECT_EQ(kNight & 0xFFFFFF, At(pixels, x, y) & 0xFFFFFF) << x << ", " << y;
}

// A second and a half of fireworks: the first rockets have burst, and their
// sparks show against the night.
TEST_F(EnvFireworksScreen, BurstsInTheNightSky) {
    RandomSeed(17, 29);
    srand(5);
    const Vec3 v = View();
    const float view[3] = {v.x, v.y, v.z};
    // Many launches at once, so that the picture has something to show.
    for (int i = 0; i < 6; ++i) {
        f->effects.Add(new EnvFireworksSphereBurst(f));
        f->effects.Add(new EnvFireworksRingBurst(f));
    }
    for (int frame = 0; frame < 45; ++frame)
        EnvFireworksUpdate(f, 1.0f / 30, view);
    ASSERT_LT(0u, f->particles[0].Count() + f->particles[1].Count());
    const std::vector<uint32_t> pixels = Frame();
    Save(pixels);
    bool lit = false;
    for (uint32_t p : pixels)
        lit |= (p & 0xFFFFFF) != (kNight & 0xFFFFFF);
    EXPECT_TRUE(lit);
}

}  // namespace
