#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "PostProc.h"
#include "PostProcLocal.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PostProcBloomCases.inc"

namespace {

constexpr uint32_t kWidth = kBloomWidth, kHeight = kBloomHeight;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kYellow = 0xFFFFFF00, kWhite = 0xFFFFFFFF;

uint32_t Channel(uint32_t argb, int shift) { return argb >> shift & 0xFF; }

// Wine's Direct3D behind a shown window of the bloom model's size, read
// back from its own back buffer: the desktop is shared with other drawing
// tests.
struct PostProcScreen : LiveCheckedTest {
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HHandle> handles;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        GrTest::ResetTransformSlots();
        PostProcStateClear();
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
    }
    void TearDown() override {
        PostProcShutdown();
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        GrTest::ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }

    void InitCapable() {
        PostProcInit();
        PostProcOutputs o;
        PostProcGetOutputs(&o);
        ASSERT_EQ(0xFFFFFFFFu, o.enabledMask) << "caps " << std::hex << GrDeviceGetCurrentSetting(device, 19)
                                              << " memory " << GrDeviceGetCurrentSetting(device, 25);
        ASSERT_NE(nullptr, PostProcGetTarget(3));
    }

    // A flat quad over the pixels x0..x1, y0..y1 (y down from the top),
    // drawn in the given translucent sort order (0: an opaque material).
    HGrModel Rectangle(uint32_t colour, float x0, float y0, float x1, float y1, uint32_t sortOrder = 0) {
        HGrMaterial material;
        if (sortOrder) {
            HGrTexture texture = GrBuildSolidTextureDefault(colour);
            handles.push_back(texture);
            uint32_t op = 7;  // translucent: the late sort orders
            material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, sortOrder);
        } else {
            material = GrBuildSolidMaterialDefault(colour);
        }
        handles.push_back(material);
        GrTransformPush(kGrTransformProjection);
        const float rect[4] = {0, 0, float(kWidth), float(kHeight)};
        GrTransformOrtho(kGrTransformProjection, rect, 1);
        HGrModel model = GrBuildQuadModel(x0, float(kHeight) - y1, x1, float(kHeight) - y0, 1, 0.5f, material);
        GrModelSetTransform(model, 0);
        GrModelAttachCurrentView(model);
        GrTransformPop(kGrTransformProjection, 1);
        handles.push_back(model);
        return model;
    }

    // Four colours in the quadrants, black between them.
    std::vector<HGrModel> Quadrants() {
        return {Rectangle(kRed, 0, 0, 30, 22), Rectangle(kGreen, 34, 0, 64, 22), Rectangle(kBlue, 0, 26, 30, 48),
                Rectangle(kYellow, 34, 26, 64, 48)};
    }

    // A checkerboard of white and black 4-pixel squares.
    std::vector<HGrModel> Checkerboard() {
        std::vector<HGrModel> models;
        for (uint32_t y = 0; y < kHeight; y += 4)
            for (uint32_t x = (y / 4) % 2 * 4; x < kWidth; x += 8)
                models.push_back(Rectangle(kWhite, float(x), float(y), float(x + 4), float(y + 4)));
        return models;
    }

    std::vector<uint32_t> Read() {
        std::vector<uint32_t> pixels(kWidth * kHeight, 0x12345678);
        EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        return pixels;
    }

    std::vector<uint32_t> Frame(const std::vector<HGrModel>& scene, const std::vector<HGrModel>& overlay = {}) {
        PostProcRender(uint32_t(scene.size()), scene.data(), uint32_t(overlay.size()),
                       overlay.empty() ? nullptr : overlay.data(), 1, kBlack);
        std::vector<uint32_t> pixels = Read();
        GrDeviceEndFrame(device);
        return pixels;
    }

    // The master at full weight and every effect set at its goal.
    void SettleEffects() {
        PostProcFadeIn(0.001f);
        PostProcUpdate(1000.0f);
    }
};

// A model drawn in one batch draws again in the next: the batch's end
// leaves no stale shader behind.
TEST_F(PostProcScreen, TheSameModelDrawsInEveryBatch) {
    HGrModel red = Rectangle(kRed, 16, 12, 48, 36);
    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        uint32_t blue = kBlue;
        GrDeviceClear(device, 3, &blue);
        GrDeviceRender(device, 1, &red, 0);
        GrDeviceFlush(device);
        std::vector<uint32_t> pixels = Read();
        EXPECT_EQ(kRed, pixels[24 * kWidth + 32]);
        EXPECT_EQ(kBlue, pixels[2 * kWidth + 2]);
        if (batch == 1)
            GrDeviceEndFrame(device);
    }
    GrDeviceEndFrame(device);
}

// Only the overlay asks for a pass: the scene goes through target 3 and
// comes back by the copy pass unchanged; the overlay's sort-order-16 part
// lands on top.
TEST_F(PostProcScreen, CopyPassReproducesTheScene) {
    InitCapable();
    std::vector<HGrModel> scene = Quadrants();
    std::vector<uint32_t> plain = Frame(scene);
    EXPECT_EQ(kRed, plain[5 * kWidth + 5]);
    HGrModel overlay = Rectangle(kWhite, 28, 20, 36, 28, 16);
    std::vector<uint32_t> copied = Frame(scene, {overlay});
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            bool underOverlay = x >= 28 && x < 36 && y >= 20 && y < 28;
            ASSERT_EQ(underOverlay ? kWhite : plain[y * kWidth + x], copied[y * kWidth + x]);
        }
    }
}

// Plain drawing (material detail 0 turns every pass off) leaves the
// overlay out.
TEST_F(PostProcScreen, PlainDrawingLeavesTheOverlayOut) {
    InitCapable();
    GrDeviceSetSetting(device, 2, 9, 0);
    std::vector<HGrModel> scene = Quadrants();
    HGrModel overlay = Rectangle(kWhite, 28, 20, 36, 28, 16);
    std::vector<uint32_t> pixels = Frame(scene, {overlay});
    EXPECT_EQ(kBlack, pixels[24 * kWidth + 32]);
    EXPECT_EQ(kRed, pixels[5 * kWidth + 5]);
}

TEST_F(PostProcScreen, BloomOfAWhiteSquareMatchesTheModel) {
    InitCapable();
    PostProcSetBloom(1.0f);
    SettleEffects();
    const uint32_t* s = kBloomSquare;
    std::vector<uint32_t> pixels = Frame({Rectangle(kWhite, float(s[0]), float(s[1]), float(s[2]), float(s[3]))});
    int worst = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            uint32_t p = pixels[y * kWidth + x];
            int expected = kBloomExpected[y][x];
            for (int shift : {0, 8, 16}) {
                int got = int(Channel(p, shift));
                worst = std::max(worst, std::abs(got - expected));
                // llvmpipe weighs its bilinear taps in 8 bits.
                ASSERT_NEAR(expected, got, 4);
            }
        }
    }
    RecordProperty("worst", worst);
    // The glow is there: around the square, well away from it, dark.
    EXPECT_GT(Channel(pixels[24 * kWidth + 20], 16), 40u);
    EXPECT_EQ(0u, Channel(pixels[0], 16));
}

TEST_F(PostProcScreen, SaturationZeroLeavesTheLuminance) {
    InitCapable();
    PostProcSetColor(kWhite, 0, 0);
    SettleEffects();
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    ASSERT_EQ(uint32_t(kPostProcColorGrade), o.passMask);
    std::vector<HGrModel> scene = Quadrants();
    std::vector<uint32_t> pixels = Frame(scene);
    static const struct {
        uint32_t x, y;
        uint32_t colour;
    } kProbes[] = {{5, 5, kRed}, {50, 5, kGreen}, {5, 40, kBlue}, {50, 40, kYellow}, {32, 24, kBlack}};
    for (const auto& probe : kProbes) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        uint32_t c = probe.colour;
        float luminance = 0.2125f * float(Channel(c, 16)) + 0.7154f * float(Channel(c, 8)) + 0.0721f * float(Channel(c, 0));
        uint32_t p = pixels[probe.y * kWidth + probe.x];
        for (int shift : {0, 8, 16}) {
            // The grade keeps 0.008 of the colour, and the blurred scene
            // adds 0.008 of itself.
            EXPECT_NEAR(luminance, float(Channel(p, shift)), 4.0f) << shift;
        }
    }
}

// With p = 1 the previous frame comes back unscaled, blended in by b.
TEST_F(PostProcScreen, MotionBlurBlendsThePreviousFrame) {
    InitCapable();
    PostProcSetVector2(0.25f, 1.0f);
    SettleEffects();
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    ASSERT_EQ(uint32_t(kPostProcMotionBlur), o.passMask);
    // The first frame blends whatever target 3 held, and its blended
    // result becomes the previous frame of the next.
    std::vector<uint32_t> first = Frame({Rectangle(kRed, 0, 0, 64, 48)});
    std::vector<uint32_t> pixels = Frame({Rectangle(kGreen, 0, 0, 64, 48)});
    for (uint32_t at : {0u, 24 * kWidth + 32, kWidth * kHeight - 1}) {
        SCOPED_TRACE(at);
        EXPECT_GE(Channel(first[at], 16), uint32_t(0.75 * 255));
        EXPECT_NEAR(0.25 * Channel(first[at], 16), double(Channel(pixels[at], 16)), 2.0);
        EXPECT_NEAR(0.75 * 255, double(Channel(pixels[at], 8)), 2.0);
        EXPECT_EQ(0u, Channel(pixels[at], 0));
    }
}

// The grid's border vertices stay; its interior moves. Column 0 and row 0
// run along fixed border edges, so they read as without distortion.
TEST_F(PostProcScreen, DistortionMovesOnlyTheInterior) {
    InitCapable();
    PostProcSetColor(kWhite, 0, 0.9f);  // a pass to carry the distortion
    PostProcSetDistortion(0, 6.0f, 0);
    SettleEffects();
    std::vector<HGrModel> scene = Checkerboard();
    std::vector<uint32_t> flat = Frame(scene);
    PostProcSetDistortion(0.05f, 6.0f, 0);
    PostProcUpdate(1000.0f);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    ASSERT_NEAR(0.05f, o.distortion[0], 1e-4f);
    std::vector<uint32_t> waved = Frame(scene);
    for (uint32_t i = 0; i < kWidth; ++i)
        ASSERT_NEAR(int(Channel(flat[i], 8)), int(Channel(waved[i], 8)), 2) << "row 0, x " << i;
    for (uint32_t i = 0; i < kHeight; ++i)
        ASSERT_NEAR(int(Channel(flat[i * kWidth], 8)), int(Channel(waved[i * kWidth], 8)), 2) << "column 0, y " << i;
    int moved = 0;
    for (uint32_t y = 8; y < kHeight - 8; ++y)
        for (uint32_t x = 8; x < kWidth - 8; ++x)
            moved = std::max(moved, std::abs(int(Channel(flat[y * kWidth + x], 8)) - int(Channel(waved[y * kWidth + x], 8))));
    EXPECT_GT(moved, 128);
}

}  // namespace
