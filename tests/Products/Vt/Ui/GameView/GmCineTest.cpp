#include "CtlText.h"
#include "AtFixture.h"
#include "CtlButton.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrTimer.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "GmLabel.h"
#include "GmCine.h"
#include "CiCli.h"
#include "CinematicScriptWriter.h"
#include "Prop.h"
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
    Send(kCiCliEventBegin.code, 1);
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
    const CiCliProgress progress = {2, 5};
    FrBroadcast(kCiCliEventProgress, &progress);
    EXPECT_TRUE(FrIsShown(Child(kGmCineProgress)));

    const uint32_t off[1] = {0};
    FrBroadcast(kGmCineEvtBars, off);
    EXPECT_EQ(0u, Child(kGmCineBottomBar));
    EXPECT_EQ(0u, Child(kGmCineTopBar));
    const uint32_t on[1] = {1};
    FrBroadcast(kGmCineEvtBars, on);
    EXPECT_NE(0u, Child(kGmCineBottomBar));

    Send(kCiCliEventEnd.code);
    for (int32_t id : {kGmCineSkip, kGmCineProgress, kGmCineBottomBar, kGmCineTopBar}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(0u, Child(id));
    }
}

// The cinematic client's progress message {index, count} reaches the
// window: index 0 hides the progress text, any other shows it; the text
// (0x2F4) names the index as its number 1 and the count as its number 2.
TEST_F(GmCine, TheCinematicClientsProgressShowsOrHidesTheText) {
    CiCliContext* own = PropGet(kPropSlotCinematic) ? nullptr : CiCliContextCreate();
    if (own)
        PropSet(kPropSlotCinematic, own);
    CinematicScriptWriter script;
    script.Wait(0, 3000);
    CiCliOnMsg106(uint32_t(script.bytes.size()), script.bytes.data());
    CiCliOnMsg106(0, nullptr);
    CiCliOnMsg105();  // begun: the window makes its bars and texts
    HFrame progress = Child(kGmCineProgress);
    ASSERT_TRUE(progress);
    static const struct {
        uint32_t index, count;
        bool shown;
    } kCases[] = {{2, 5}, {0, 5}, {7, 0}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.index << " of " << c.count);
        CiCliOnMsg101(c.index, c.count);
        EXPECT_EQ(c.index != 0, FrIsShown(progress) != 0);
        Array<wchar_t> source;
        FrSend(progress, kCtlTextGetSource, {}, &source);
        std::vector<uint16_t> shown(source.Data(), source.Data() + source.Count());
        source.Free();
        std::vector<uint16_t> want;
        for (const uint16_t* w = TextEncodeStringArgs(0x2F4, 1, c.index, 2, c.count, 0); *w; ++w)
            want.push_back(*w);
        want.push_back(0);
        EXPECT_EQ(want, shown);
    }
    CiCliReset();
    if (own) {
        PropSet(kPropSlotCinematic, nullptr);
        CiCliContextDestroy(own);
    }
}

TEST_F(GmCine, SkipButtonAsksOnceAndTheEventDisablesIt) {
    Send(kCiCliEventBegin.code, 1);
    FrNotifyParent(Child(kGmCineSkip), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_EQ(1, s_skips);
    EXPECT_FALSE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kCiCliEventEnd.code);
    Send(kCiCliEventBegin.code, 1);
    EXPECT_TRUE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kCiCliEventSkippable.code);
    EXPECT_FALSE(FrIsEnabled(Child(kGmCineSkip)));
    Send(kCiCliEventEnd.code);
}

// A new subtitle ends the old one and its timer: the new one gets its own
// full time.
TEST_F(GmCine, ReplacedSubtitleStopsTheOldTimer) {
    const uintptr_t first[2] = {uintptr_t(Literal(L"first")), 2000};
    Send(kCiCliEventSubtitle.code, uintptr_t(first));
    HFrame old = Child(kGmCineSubtitle);
    ASSERT_NE(0u, old);
    FrTimerRun(1.5f);
    const uintptr_t second[2] = {uintptr_t(Literal(L"second")), 2000};
    Send(kCiCliEventSubtitle.code, uintptr_t(second));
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
    Send(kCiCliEventEnd.code);
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a cinematic ends that never started", 2));
    Send(kCiCliEventBegin.code, 1);
    HFrame skip = Child(kGmCineSkip);
    Send(kCiCliEventBegin.code, 0);
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a cinematic starts while one runs", 2));
    EXPECT_EQ(skip, Child(kGmCineSkip));
    Send(kCiCliEventEnd.code);
    EXPECT_EQ(0u, Child(kGmCineSkip));
}

namespace {

uint32_t s_letterbox = 0;

// The fades, the caption and the letterbox key: time is the test's own.
class GmCineFades : public GmCine {
protected:
    void SetUp() override {
        s_letterbox = 0;
        GmCineSetLetterboxGate([] { return s_letterbox; });
        GmCine::SetUp();
    }
    void TearDown() override {
        GmCine::TearDown();
        GmCineSetLetterboxGate(nullptr);
    }
    static void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.25f) {
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
        }
    }
    void Key(uint32_t action) {
        FrKeyMsg key = {action, 0, 0};
        FrSendToFrame(FrGetRecord(cine), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    }
};

}  // namespace

// A cinematic without argument starts black under its caption; its end
// fades the black out and takes the caption away. With an argument there is
// neither, and a caption the server shows stays after the end.
TEST_F(GmCineFades, StartWithoutArgumentIsBlackUnderACaption) {
    Send(kCiCliEventBegin.code, 0);
    HFrame fade = Child(kGmCineFade), caption = Child(kGmCineCaption);
    ASSERT_NE(0u, fade);
    ASSERT_NE(0u, caption);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(fade)) << "black at once";
    EXPECT_EQ(0, FrGetPriority(caption));
    uint32_t display = 0, fadeSeconds = 0;
    GmLabelGetSeconds(caption, &display, &fadeSeconds);
    EXPECT_EQ(5000u, display);
    Send(kCiCliEventEnd.code);
    EXPECT_EQ(0u, Child(kGmCineCaption));
    Run(1.0f);
    EXPECT_FALSE(FrIsValid(fade)) << "faded out within half a second, then gone";

    Send(kCiCliEventBegin.code, 7);
    EXPECT_EQ(0u, Child(kGmCineFade));
    EXPECT_EQ(0u, Child(kGmCineCaption));
    const uintptr_t caption2[3] = {uintptr_t(Literal(L"Act One")), uintptr_t(Literal(L"The Harbour")), 2600};
    Send(kCiCliEventChoice.code, uintptr_t(caption2));
    HFrame shown = Child(kGmCineCaption);
    ASSERT_NE(0u, shown);
    GmLabelGetSeconds(shown, &display, &fadeSeconds);
    EXPECT_EQ(3u, display) << "2.6 s in whole seconds";
    Send(kCiCliEventEnd.code);
    EXPECT_EQ(shown, Child(kGmCineCaption));
}

// A fade to a colour of 0 s shows it at once, one of 2 s over 2 s; a
// fade-out goes with its layer. Times and blend modes from the server that
// a material cannot take are refused.
TEST_F(GmCineFades, FadesToAColourAndOut) {
    const CiCliColour slow = {2.0f, 0xFF102030u, 7};
    Send(kCiCliEventColourFade.code, uintptr_t(&slow));
    HFrame fade = Child(kGmCineFade);
    ASSERT_NE(0u, fade);
    EXPECT_EQ(-1, FrGetPriority(fade));
    Run(1.0f);
    EXPECT_NEAR(0.5f, FrGetAlpha(fade), 0.15f);
    Run(1.25f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(fade));
    const float halfway[1] = {2.0f};
    Send(kCiCliEventColourClear.code, uintptr_t(halfway));
    Run(1.0f);
    ASSERT_TRUE(FrIsValid(fade));
    const CiCliColour atOnce = {0, 0xFFFFFFFFu, 7};
    Send(kCiCliEventColourFade.code, uintptr_t(&atOnce));
    EXPECT_EQ(fade, Child(kGmCineFade)) << "the same layer takes the new colour";
    Run(1.5f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(fade)) << "opaque at once, the fade-out stopped";
    const float out[1] = {0.5f};
    Send(kCiCliEventColourClear.code, uintptr_t(out));
    Run(1.0f);
    EXPECT_FALSE(FrIsValid(fade));
    Send(kCiCliEventColourClear.code, uintptr_t(out));  // no layer: nothing to fade

    LogLines log;
    const CiCliColour negative = {-1.0f, 0xFF000000u, 7}, badBlend = {1.0f, 0xFF000000u, 99};
    Send(kCiCliEventColourFade.code, uintptr_t(&negative));
    Send(kCiCliEventColourFade.code, uintptr_t(&badBlend));
    EXPECT_EQ(0u, Child(kGmCineFade));
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a fade to a colour with -1.000000 seconds refused", 2));
    EXPECT_EQ(1, log.Count(L"GmCineProc(): a fade to a colour with blend mode 99 refused", 2));
}

// A map entered mid-cinematic starts black.
TEST_F(GmCineFades, MidCinematicCreationStartsBlack) {
    HFrame mid = FrCreate(parent, kGmCineCreateMidCinematic, 2, GmCineProc, 0, nullptr);
    HFrame fade = FrGetChild(mid, kGmCineFade);
    ASSERT_NE(0u, fade);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(fade));
    EXPECT_EQ(0u, Child(kGmCineFade)) << "a plain creation does not";
    FrDestroy(mid);
}

// The letterbox key toggles the bars only while the map lets it.
TEST_F(GmCineFades, LetterboxKeyTogglesTheBarsWhereTheMapAllows) {
    Key(kGmCineLetterboxKey);
    EXPECT_EQ(0u, Child(kGmCineBottomBar));
    s_letterbox = 1;
    Send(kMsCliEventMapFlags.code);
    Key(kGmCineLetterboxKey);
    EXPECT_NE(0u, Child(kGmCineBottomBar));
    EXPECT_NE(0u, Child(kGmCineTopBar));
    Key(kGmCineLetterboxKey + 1);
    EXPECT_NE(0u, Child(kGmCineBottomBar)) << "another action";
    Key(kGmCineLetterboxKey);
    EXPECT_EQ(0u, Child(kGmCineBottomBar));
    EXPECT_EQ(0u, Child(kGmCineTopBar));
}
