#include "Ctl3dModel.h"
#include "CtlTestFrames.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrLightLocal.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "GrView.h"
#include "List.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlInstance.h"
#include <cmath>

namespace {

using namespace CtlTest;

// A view over a model whose file is missing: the model library draws such
// a model as its placeholder, which is enough to follow every step of the
// render pass.
class Ctl3dModelTest : public CtlFrames {
protected:
    HGrDevice device = nullptr;
    uint32_t liveBefore = 0;

    void SetUp() override {
        CtlFrames::SetUp();
        device = GrDeviceCreate(kGrBackEndNull, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, 2);
        liveBefore = ModelLiveCount();
    }
    void TearDown() override {
        if (device)
            HandleClose(device);
        CtlFrames::TearDown();
    }
    HFrame View() {
        HFrame f = FrCreate(0, kFrStyleViewport, 1, Ctl3dModelProc, 0, nullptr);
        FrSetRect(f, {100, 100}, {200, 150});
        return f;
    }
    static HModel ModelOf(HFrame view) {
        HModel model = 0;
        FrSend(view, kCtl3dModelGetModel, {}, &model);
        return model;
    }
    static GrModel* Drawn(HFrame view) {
        ModelInstance* instance = ModelFromHandle(ModelOf(view));
        return GrModelFromHandle(instance->grModel);
    }
    // One draw: the render pass, then the end of the device's frame, which
    // lets go of the models it queued.
    void Render(HFrame view, float seconds) {
        FrRenderInfo info = {seconds, {0, 0, 1, 1}};
        FrSendToFrame(FrGetRecord(view), kFrCodeRender.code, uintptr_t(&info), 0);
        GrDeviceEndFrame(device);
    }
};

TEST_F(Ctl3dModelTest, SettingTheModelAgainReleasesTheFirst) {
    HFrame view = View();
    Ctl3dModelSetModel(view, L"missing-a.mdl");
    HModel first = ModelOf(view);
    ASSERT_TRUE(first);
    EXPECT_EQ(liveBefore + 1, ModelLiveCount());
    Ctl3dModelSetModel(view, L"missing-b.mdl");
    EXPECT_NE(first, ModelOf(view));
    EXPECT_EQ(liveBefore + 1, ModelLiveCount());
    FrDestroy(view);
    EXPECT_EQ(liveBefore, ModelLiveCount());
}

// The light record's colours are blue, green, red from the low byte; the
// light holds each byte x intensity / 255.
TEST_F(Ctl3dModelTest, TheLightIsOnOnlyWhileTheViewRenders) {
    HFrame view = View();
    Ctl3dModelSetModel(view, L"missing.mdl");
    Ctl3dModelSetEye(view, 0, -300, 0);
    Ctl3dModelSetLight(view, Vec3{0, 3, 4}, 0x00102030, 1.0f, 0x00204080, 0.5f);
    uint32_t depth0 = GrTransformGetDepth(0), depth1 = GrTransformGetDepth(1);
    Render(view, 0.1f);
    EXPECT_EQ(depth0, GrTransformGetDepth(0));
    EXPECT_EQ(depth1, GrTransformGetDepth(1));

    GrModel* drawn = Drawn(view);
    ASSERT_TRUE(drawn->lightZone);
    // Switched off again: the zone lists no enabled light.
    EXPECT_TRUE(ListEmpty(&drawn->lightZone->lights));
    auto* light = static_cast<CIGrLight*>(ListFirst(&drawn->lightZone->members));
    ASSERT_TRUE(light);
    EXPECT_EQ(0u, light->enabled);
    // Colour A is the light's own, colour B its ambient term.
    EXPECT_FLOAT_EQ(0x30 * 1.0f / 255, light->color.x);
    EXPECT_FLOAT_EQ(0x20 * 1.0f / 255, light->color.y);
    EXPECT_FLOAT_EQ(0x10 * 1.0f / 255, light->color.z);
    EXPECT_FLOAT_EQ(0x80 * 0.5f / 255, light->color2.x);
    EXPECT_FLOAT_EQ(0x40 * 0.5f / 255, light->color2.y);
    EXPECT_FLOAT_EQ(0x20 * 0.5f / 255, light->color2.z);
    // Stored unit length, to the light's own precision.
    EXPECT_NEAR(0.0f, light->vector.x, 2e-3);
    EXPECT_NEAR(0.6f, light->vector.y, 2e-3);
    EXPECT_NEAR(0.8f, light->vector.z, 2e-3);
    FrDestroy(view);
}

TEST_F(Ctl3dModelTest, TheModelsAreSeenFromTheEye) {
    static const Vec3 kEyes[] = {{0, -300, 0}, {250, 40, -60}};
    HFrame view = View();
    Ctl3dModelSetModel(view, L"missing.mdl");
    Ctl3dModelSetLight(view, Vec3{1, 0, 0}, 0x00FFFFFF, 1.0f, 0, 0);
    Ctl3dModelSetTarget(view, 0, 0, 10);
    for (const Vec3& eye : kEyes) {
        SCOPED_TRACE(testing::Message() << eye.x << ' ' << eye.y << ' ' << eye.z);
        Ctl3dModelSetEye(view, eye.x, eye.y, eye.z);
        Render(view, 0);
        GrModel* drawn = Drawn(view);
        ASSERT_TRUE(drawn->view);
        GrPlane planes[5];
        Vec3 points[5];
        GrViewGetFrustum(drawn->view, planes, points);
        EXPECT_NEAR(eye.x, points[0].x, 1e-3);
        EXPECT_NEAR(eye.y, points[0].y, 1e-3);
        EXPECT_NEAR(eye.z, points[0].z, 1e-3);
    }
    FrDestroy(view);
}

// Both intensities 0 leave no light, and a render pass needs one; a later
// light with either intensity gives the view a light again.
TEST_F(Ctl3dModelTest, ALightWithoutIntensityLeavesTheViewUnlit) {
    static const struct {
        float a, b;
    } kLit[] = {{0.7f, 0}, {0, 0.7f}};
    for (const auto& lit : kLit) {
        SCOPED_TRACE(testing::Message() << lit.a << ' ' << lit.b);
        HFrame view = View();
        Ctl3dModelSetModel(view, L"missing.mdl");
        Ctl3dModelSetLight(view, Vec3{1, 0, 0}, 0x00FFFFFF, 1.0f, 0x00FFFFFF, 1.0f);
        Ctl3dModelSetLight(view, Vec3{1, 0, 0}, 0x00FFFFFF, 0, 0x00FFFFFF, 0);
        EXPECT_EXIT(Render(view, 0), testing::ExitedWithCode(1), "Ctl3dModel.cpp");
        Ctl3dModelSetLight(view, Vec3{1, 0, 0}, 0x00FFFFFF, lit.a, 0x00FFFFFF, lit.b);
        Render(view, 0);
        EXPECT_TRUE(Drawn(view)->lightZone);
        FrDestroy(view);
    }
}

TEST_F(Ctl3dModelTest, ARenderPassNeedsAModel) {
    HFrame view = View();
    Ctl3dModelSetLight(view, Vec3{1, 0, 0}, 0x00FFFFFF, 1.0f, 0, 0);
    EXPECT_EXIT(Render(view, 0), testing::ExitedWithCode(1), "Ctl3dModel.cpp");
    FrDestroy(view);
}

}  // namespace
