#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "CrAppearance.h"
#include "CrCodes.h"
#include "CrTestSupport.h"
#include "GrMatrix.h"
#include "GrModel.h"
#include "Handle.h"
#include "UiLooksAllTexts.h"
#include <vector>

// The body scale page drawn on Wine's Direct3D: its slider paints the
// gauge and hands it to the page, whose texture the page moves to and fro
// before every render. Saved as "CrBodyScaleOnScreen.png".
namespace {

using namespace CtlTest;
using namespace CrTest;

// The gauges the slider hands the page (a reference of the test's own).
std::vector<HHandle> s_gauges;
uintptr_t GaugeSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCrBodyScaleGaugeModel.code)
        if (HHandle gauge = FrWParam(kCrBodyScaleGaugeModel, w))
            s_gauges.push_back(HandleDuplicate(gauge));
    return FrDefProc(m, w, l);
}

class CrBodyScaleOnScreen : public CtlScreenOn<UiTest::UiLooksAllTexts> {
protected:
    std::unique_ptr<Seams> seams;
    CCrContext* context = nullptr;
    HFrame page = 0;

    void SetUp() override {
        CtlScreenOn::SetUp();
        seams = std::make_unique<Seams>(kStartBelowHalf);
        context = CrContextCreate(0);
        s_gauges.clear();
    }
    void TearDown() override {
        for (HHandle g : s_gauges)
            HandleClose(g);
        s_gauges.clear();
        if (page)
            FrDestroy(page);
        if (context)
            CrContextDestroy(context);
        seams.reset();
        CtlScreenOn::TearDown();
    }
    // The horizontal move of the gauge's texture.
    static float Shift(HHandle gauge) {
        uint32_t count = 0;
        const GrXform* records = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(gauge), &count, &records);
        return count ? records[0].m[0][3] : 0.0f;
    }
};

// The gauge's texture moves to both sides of its rest and never further
// than its reach, 0.011021 of the texture.
TEST_F(CrBodyScaleOnScreen, TheGaugeShimmers) {
    page = FrCreate(parent, 0, 1, CrBodyScaleProc, uintptr_t(context), nullptr);
    FrSetRect(page, {400, 100}, {200, 500});
    FrAddHandler(page, GaugeSpy, 0);
    Draw("CrBodyScaleOnScreen");
    ASSERT_FALSE(s_gauges.empty()) << "the slider's first paint hands the page its gauge";
    float low = 0, high = 0;
    for (int i = 0; i < 40; ++i) {
        Draw("CrBodyScaleOnScreen", 0.05f);
        const float shift = Shift(s_gauges.back());
        low = std::min(low, shift);
        high = std::max(high, shift);
    }
    EXPECT_LT(low, -0.005f);
    EXPECT_GT(high, 0.005f);
    EXPECT_GE(low, -0.011021f - 1e-5f);
    EXPECT_LE(high, 0.011021f + 1e-5f);
}

}  // namespace
