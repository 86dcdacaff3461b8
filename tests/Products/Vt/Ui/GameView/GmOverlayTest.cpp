#include "GmOverlay.h"
#include "UiFrameTest.h"
#include "FrContent.h"

namespace {

// The overlay paints one quad over its whole rect and goes once its
// quarter-second fade from half opacity has run.
TEST_F(UiFrameTest, ScreenOverlayPaintsAQuadAndGoesAfterItsFade) {
    HFrame view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
    const uint32_t flash[2] = {0xFFFF2020u, 1};
    GmViewFlashScreen(view, flash);
    HFrame overlay = FrGetChild(view, kGmOverlayChild);
    ASSERT_TRUE(overlay);
    EXPECT_FLOAT_EQ(0.5f, FrGetAlpha(overlay));
    FrLayoutAll();
    FrContentUpdate(0.0f);
    EXPECT_EQ(1u, FrGetLayerModelCount(overlay, kGmOverlayLayer));
    for (int i = 0; i < 2; ++i)
        FrContentUpdate(0.1f);
    EXPECT_TRUE(FrIsValid(overlay)) << "0.2 s of the quarter second";
    EXPECT_LT(FrGetAlpha(overlay), 0.2f);
    for (int i = 0; i < 2; ++i)
        FrContentUpdate(0.1f);
    EXPECT_FALSE(FrIsValid(overlay));
    FrDestroy(view);
}

}  // namespace
