/*
 * Tests of the download indicator, which shows one icon per started equipment slot beside a
 * caption. The fixture creates the indicator in SetUp, drives it with start and finish messages
 * for a slot, moves the icons with the frames' before-render step, and runs the fades with the
 * frames' content. It reads back an icon's x, the caption's width and each slot's icon frame.
 * Slide timing and fade timing advance separately, so each test calls Step and Fade on its own.
 */
#include "CrDownload.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "LogLines.h"
#include "UiLooksAllTexts.h"

namespace {

using namespace UiTest;

class CrDownload : public UiLooksAllTexts {
protected:
    // The indicator under test, created afresh for each test in SetUp.
    HFrame indicator = 0;

    void SetUp() override {
        UiLooksAllTexts::SetUp();
        indicator = FrCreate(parent, 0, 0, CrDownloadProc, 0, L"Download");
        // A fixed rect gives every test the same layout before any positions are read.
        FrSetRect(indicator, {100, 100}, {400, 30});
        FrLayoutAll();
    }
    void Start(uint32_t slot) { FrSend(indicator, kCrDownloadStart, slot); }
    void Finish(uint32_t slot) { FrSend(indicator, kCrDownloadFinish, slot); }
    // The icons slide on the frames' before-render step.
    void Step(float seconds) { FrSendToFrame(FrGetRecord(indicator), kFrCodeDrawUpdate, uintptr_t(&seconds), 0); }
    // Fades run with the frames' content.
    static void Fade(float seconds) { FrContentUpdate(seconds); }
    // Lays out first so the x reflects the latest step; if the indicator has no icon for the slot,
    // the expectation names the slot and -1 comes back.
    float X(uint32_t slot) const {
        FrLayoutAll();
        float x = -1;
        EXPECT_TRUE(CrDownloadIconX(indicator, slot, &x)) << "slot " << slot;
        return x;
    }
    float CaptionWidth() const {
        Vec2 size = {};
        FrGetMeasuredSize(&size, FrGetChild(indicator, kCrDownloadCaption));
        return size.x;
    }
    // An icon is the child with id slot + 1, so slot 3's icon is child 4; the handle is 0 while a
    // slot has none.
    HFrame Icon(uint32_t slot) const { return FrGetChild(indicator, int32_t(slot) + 1); }
};

TEST_F(CrDownload, WeaponSlotsNeverShowAnIcon) {
    for (uint32_t slot : {0u, 1u}) {
        Start(slot);
        EXPECT_FALSE(Icon(slot)) << slot;
    }
    // A full second of fading leaves the caption invisible, because no icon was added.
    Fade(1.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(FrGetChild(indicator, kCrDownloadCaption)));
    // Every other slot has one.
    for (uint32_t slot = 2; slot <= 8; ++slot) {
        Start(slot);
        EXPECT_TRUE(Icon(slot)) << slot;
    }
}

// Slot 3 is started twice; after the second start its frame and x are unchanged, and slot 4 lands
// one step further on, so the row gave slot 3 only one place.
TEST_F(CrDownload, StartingASlotTwiceAddsOneIcon) {
    Start(3);
    const HFrame first = Icon(3);
    ASSERT_TRUE(first);
    Step(1.0f);
    const float x = X(3);
    Start(3);
    EXPECT_EQ(first, Icon(3));
    Step(0.5f);
    EXPECT_EQ(x, X(3)) << "no second place in the row";
    Start(4);
    Step(1.0f);
    EXPECT_EQ(x + kCrDownloadIconStep, X(4));
}

// The three icons line up after the caption: c is the caption width plus the gap, then c plus one
// step and c plus two steps. When the middle icon finishes, slot 4 slides linearly from c + 2
// steps to c + 1 step over one second, so after 0.5 s it is at c + 1.5 steps.
TEST_F(CrDownload, TheThirdSlidesIntoTheFinishedMiddlesPlace) {
    for (uint32_t slot : {2u, 3u, 4u})
        Start(slot);
    Step(1.0f);
    Fade(1.0f);
    const float c = CaptionWidth() + kCrDownloadGap;
    EXPECT_EQ(c, X(2));
    EXPECT_EQ(c + kCrDownloadIconStep, X(3));
    EXPECT_EQ(c + 2 * kCrDownloadIconStep, X(4));

    Finish(3);
    Step(0.5f);
    EXPECT_EQ(c, X(2));
    EXPECT_FLOAT_EQ(c + 1.5f * kCrDownloadIconStep, X(4)) << "half way after half a second";
    Step(0.5f);
    EXPECT_EQ(c + kCrDownloadIconStep, X(4));
    Step(0.5f);
    EXPECT_EQ(c + kCrDownloadIconStep, X(4)) << "it stays once there";
    // The finished one fades out and goes.
    ASSERT_TRUE(Icon(3));
    const float before = FrGetAlpha(Icon(3));
    Fade(0.25f);
    ASSERT_TRUE(Icon(3));
    EXPECT_LT(FrGetAlpha(Icon(3)), before);
    // Fades totalling 1.35 s leave the finished icon either gone or being destroyed.
    Fade(1.0f);
    Fade(0.1f);
    EXPECT_FALSE(Icon(3) && !FrIsDestroying(Icon(3)));
}

// The caption is at alpha 0 with no icons and at 1 while any icon remains, and it returns to 0
// when the last icon finishes.
TEST_F(CrDownload, TheCaptionComesWithTheFirstIconAndGoesWithTheLast) {
    HFrame caption = FrGetChild(indicator, kCrDownloadCaption);
    ASSERT_TRUE(caption);
    EXPECT_EQ(0.0f, FrGetAlpha(caption));
    Start(5);
    Fade(1.0f);
    EXPECT_EQ(1.0f, FrGetAlpha(caption));
    Start(6);
    Finish(5);
    Fade(1.0f);
    EXPECT_EQ(1.0f, FrGetAlpha(caption)) << "one icon is left";
    Finish(6);
    Fade(1.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(caption));
    // Finishing a slot that never started changes nothing.
    Finish(7);
    Fade(1.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(caption));
}

TEST_F(CrDownload, ASlotBeyondTheOutfitIsLoggedAndIgnored) {
    // The log capture exists before the messages, so it counts the lines they write.
    LogLines log;
    Start(9);
    Finish(12);
    EXPECT_EQ(1, log.Count(L"CrDownloadProc(): equipment slot 9 is not 0-8", 2));
    EXPECT_EQ(1, log.Count(L"CrDownloadProc(): equipment slot 12 is not 0-8", 2));
    EXPECT_FALSE(Icon(9));
    Fade(1.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(FrGetChild(indicator, kCrDownloadCaption)));
}

}  // namespace
