#include "AtFixture.h"
#include "FrBroadcast.h"
#include "FrTimer.h"
#include "GmCine.h"
#include "LogLines.h"
#include "UiFrameTest.h"

namespace {

int s_skips = 0;

// The window on a 1024 x 768 stand-in screen inside the label fixture's
// view, its skip request counted.
class GmCine : public AtLabels {
protected:
    HFrame cine = 0;
    void SetUp() override {
        AtLabels::SetUp();
        s_skips = 0;
        GmCineSetSkipSender([] { ++s_skips; });
        cine = FrCreate(parent, 0, 1, GmCineProc, 0, nullptr);
        FrSetRect(cine, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        GmCineSetSkipSender(nullptr);
        AtLabels::TearDown();
    }
    HFrame Child(int32_t id) const { return FrGetChild(cine, id); }
    static void Send(uint32_t code, uintptr_t wparam = 0) { FrBroadcast(code, wparam, 0); }
};

}  // namespace

TEST(GmCineBars, HeightIsTheRestOfAWidePictureWithinAnEighthAndAHalf) {
    static const struct {
        float w, h, each;
    } kCases[] = {
        {1024, 768, (768 - 1024 * 0.5405405f) / 2},  // about 107.2
        {1920, 1080, 67.5f},                          // limited to 1080 / 8
        {1000, 2000, 500.0f},                         // limited to 2000 / 2
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        float out[4] = {-1, -1, -1, -1};
        GmCineBarHeights(c.w, c.h, out);
        EXPECT_EQ(0.0f, out[0]);
        EXPECT_NEAR(c.each, out[1], 0.01f);
        EXPECT_EQ(0.0f, out[2]);
        EXPECT_NEAR(c.each, out[3], 0.01f);
    }
    float out[4];
    GmCineBarHeights(1024, 768, out);
    EXPECT_NEAR(107.2f, out[1], 0.05f);
}

TEST_F(GmCine, StartMakesBarsSkipAndProgressAndEndTakesThemAway) {
    Send(kGmCineEvtStart, 1);
    ASSERT_NE(0u, Child(kGmCineSkip));
    ASSERT_NE(0u, Child(kGmCineProgress));
    ASSERT_NE(0u, Child(kGmCineBottomBar));
    ASSERT_NE(0u, Child(kGmCineTopBar));
    FrLayoutAll();
    float bars[4];
    GmCineBarHeights(1024, 768, bars);
    EXPECT_FLOAT_EQ(0, UiFrameTest::PositionOf(Child(kGmCineBottomBar)).y);
    EXPECT_FLOAT_EQ(bars[1], UiFrameTest::SizeOf(Child(kGmCineBottomBar)).y);
    EXPECT_FLOAT_EQ(1024, UiFrameTest::SizeOf(Child(kGmCineTopBar)).x);
    EXPECT_FLOAT_EQ(768 - bars[3], UiFrameTest::PositionOf(Child(kGmCineTopBar)).y);
    EXPECT_FALSE(FrIsShown(Child(kGmCineProgress))) << "hidden until an index comes";
    const uint32_t progress[2] = {2, 5};
    Send(kGmCineEvtProgress, uintptr_t(progress));
    EXPECT_TRUE(FrIsShown(Child(kGmCineProgress)));

    const uint32_t off[1] = {0};
    Send(kGmCineEvtBars, uintptr_t(off));
    EXPECT_EQ(0u, Child(kGmCineBottomBar));
    EXPECT_EQ(0u, Child(kGmCineTopBar));
    const uint32_t on[1] = {1};
    Send(kGmCineEvtBars, uintptr_t(on));
    EXPECT_NE(0u, Child(kGmCineBottomBar));

    Send(kGmCineEvtEnd);
    for (int32_t id : {kGmCineSkip, kGmCineProgress, kGmCineBottomBar, kGmCineTopBar}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(0u, Child(id));
    }
}

TEST_F(GmCine, SkipButtonAsksOnceAndTheEventDisablesIt) {
    Send(kGmCineEvtStart, 1);
    FrNotifyParent(Child(kGmCineSkip), 6, 0, 0);
    EXPECT_EQ(1, s_skips);
    EXPECT_FALSE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kGmCineEvtEnd);
    Send(kGmCineEvtStart, 1);
    EXPECT_TRUE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kGmCineEvtNoSkip);
    EXPECT_FALSE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kGmCineEvtEnd);
}

// A new subtitle ends the old one and its timer: the new one gets its own
// full time.
TEST_F(GmCine, ReplacedSubtitleStopsTheOldTimer) {
    const uintptr_t first[2] = {uintptr_t(Literal(L"first")), 2000};
    Send(kGmCineEvtSubtitle, uintptr_t(first));
    HFrame old = Child(kGmCineSubtitle);
    ASSERT_NE(0u, old);
    FrTimerRun(1.5f);
    const uintptr_t second[2] = {uintptr_t(Literal(L"second")), 2000};
    Send(kGmCineEvtSubtitle, uintptr_t(second));
    HFrame replaced = Child(kGmCineSubtitle);
    ASSERT_NE(0u, replaced);
    FrTimerRun(1.0f);  // past the first's end
    EXPECT_EQ(replaced, Child(kGmCineSubtitle));
    FrTimerRun(1.1f);
    EXPECT_EQ(0u, Child(kGmCineSubtitle));
}

// The cinematic client's order is outside input: a map entered mid-cinematic
// sees an end without a start.
TEST_F(GmCine, OutOfOrderStartAndEndAreLoggedAndIgnored) {
    LogLines log;
    Send(kGmCineEvtEnd);
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a cinematic ends that never started", 2));
    Send(kGmCineEvtStart, 1);
    HFrame skip = Child(kGmCineSkip);
    Send(kGmCineEvtStart, 0);
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a cinematic starts while one runs", 2));
    EXPECT_EQ(skip, Child(kGmCineSkip));
    Send(kGmCineEvtEnd);
    EXPECT_EQ(0u, Child(kGmCineSkip));
}
