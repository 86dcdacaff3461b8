#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "GrScreenShot.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "MdlFrame.h"
#include "MdlTestLog.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <vector>

// A model drawn the way a game view draws it: updated into a render list,
// then rendered by the device on Wine's Direct3D and read back.

namespace {

constexpr uint32_t kSide = 64;

struct MdlUpdateScreen : LiveCheckedTest {
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        GrTestResetTransforms();
        device = GrTestOpenScreen(kSide, kSide);
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override {
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        LiveCheckedTest::TearDown();
    }
};

// A file that cannot be read is drawn as the white placeholder: a
// cylinder 72 high and 36 wide around the model's place, here in the
// middle of a 128-unit square seen from the side.
TEST_F(MdlUpdateScreen, AnUnreadableFileDrawsTheWhitePlaceholder) {
    HModel h;
    {
        MdlTestLog quiet;
        h = ModelCreate(L"C:\\nonexistent-folder\\none.mdl", Vec3{0, 0, -36}, 0x20, nullptr);
    }
    ASSERT_EQ(0u, ModelIsLoaded(h));
    ModelViewChanged(0, -200, 0, 0, 1, 0);
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    ASSERT_EQ(1u, list.Count());

    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    const float rect[4] = {-64, -64, 64, 64};
    GrTransformOrtho(kGrTransformProjection, rect, 400);
    GrTransformLookAt(kGrTransformView, Vec3{0, -200, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 1});
    GrModelsAttachCurrentView(list.Count(), list.Data());
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);

    uint32_t black = 0xFF000000;
    GrDeviceClear(device, 3, &black);
    GrDeviceRender(device, list.Count(), list.Data(), 0);
    GrDeviceFlush(device);
    std::vector<uint32_t> pixels(kSide * kSide, 0x12345678);
    ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kSide, kSide}, pixels.data()));
    GrDeviceEndFrame(device);
    HandleClose(h);

    if (const char* dump = getenv("VT_MDL_SCREEN_DUMP")) {
        if (FILE* f = fopen(dump, "wb")) {
            fwrite(pixels.data(), 4, pixels.size(), f);
            fclose(f);
        }
    }
    // The middle is the cylinder's near face, the corners the clear colour.
    const uint32_t middle = pixels[32 * kSide + 32];
    for (int shift : {16, 8, 0})
        EXPECT_GE(int(middle >> shift & 0xFF), 0xC0) << std::hex << middle;
    for (uint32_t at : {0u, kSide - 1, kSide * (kSide - 1), kSide * kSide - 1})
        EXPECT_EQ(0xFF000000u, pixels[at] | 0xFF000000u) << at;
    // 72 units of 128 over 64 pixels: pixels 14 to 49 across and down.
    static const struct {
        uint32_t x, y;
        bool white;
    } kEdges[] = {{16, 32, true}, {47, 32, true}, {32, 16, true}, {32, 47, true},
                  {11, 32, false}, {52, 32, false}, {32, 11, false}, {32, 52, false}};
    for (const auto& e : kEdges) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
        EXPECT_EQ(e.white ? 0xFFFFFFu : 0u, pixels[e.y * kSide + e.x] & 0xFFFFFFu);
    }
}

}  // namespace
