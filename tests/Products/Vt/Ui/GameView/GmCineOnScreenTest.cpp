#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrBroadcast.h"
#include "GmCine.h"

// The cinematic effects drawn on Wine's Direct3D, saved as
// "GmCineOnScreen.png" to be looked at: a fade to white at once under the
// black letterbox bars.
namespace {

using namespace CtlTest;

class GmCineOnScreen : public CtlScreen {};

TEST_F(GmCineOnScreen, BlackBarsOverAWhiteFade) {
    HFrame cine = FrCreate(parent, 0, 1, GmCineProc, 0, nullptr);
    FrSetRect(cine, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
    const CiCliColour white = {0, 0xFFFFFFFFu, 7};
    FrBroadcast(kCiCliEventColourFade.code, uintptr_t(&white), 0);
    const uint32_t on[1] = {1};
    FrBroadcast(kGmCineEvtBars, on);
    Draw("GmCineOnScreen");
    float bars[4];
    GmCineBarHeights(float(kScreenWidth), float(kScreenHeight), bars);
    const uint32_t bottom = uint32_t(bars[1]), top = kScreenHeight - uint32_t(bars[3]);
    for (uint32_t x : {10u, 512u, 1000u}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(0xFFFFFF, At(x, kScreenHeight / 2), 8)) << "the fade's white";
        EXPECT_TRUE(Near(0x000000, At(x, bottom / 2), 8)) << "the bottom bar";
        EXPECT_TRUE(Near(0x000000, At(x, top + 10), 8)) << "the top bar";
        EXPECT_TRUE(Near(0xFFFFFF, At(x, bottom + 4), 8)) << "just above the bottom bar";
    }
    FrDestroy(cine);
}

}  // namespace
