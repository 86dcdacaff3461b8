#include "AtFixture.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GmPopup.h"
#include "GmViewLocal.h"
#include "LogLines.h"
#include "MsCli.h"
#include "UiFrameQueue.h"
#include <string>

namespace {

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

// A stand-in game view with its "NotifyText" queue (child 96) on the label
// texts' string tables.
class GmPopup : public AtLabels {
protected:
    HFrame view = 0, queue = 0;
    void SetUp() override {
        AtLabels::SetUp();
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {1280, 800});
        GmViewRegisterEvents(view);
        UiFrameQueueCreateRecord record = {0};
        queue = FrCreate(view, 0, 96, UiFrameQueueProc, uintptr_t(&record), L"NotifyText");
    }
    // Broadcasts the server text and hands out its decoded text; answers
    // the item it queued.
    HFrame Notify(const std::wstring& text) {
        FrBroadcast(kMsCliEventServerText.code, uintptr_t(text.c_str()), 0);
        Decode();
        return FrGetChildByOrder(queue, kFrLastChild, 0);
    }
};

}  // namespace

// The item holds max(4 s, reading time + 1 s) after its fade-in starts.
TEST_F(GmPopup, NotificationHoldsForItsReadingTime) {
    static const struct {
        size_t length;
        float hold;
    } kCases[] = {{20, 4.0f}, {80, 8.0f}, {40, 5.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        HFrame item = Notify(std::wstring(c.length, L'n'));
        ASSERT_NE(0u, item);
        EXPECT_EQ(item, UiFrameQueueGetShown());
        FrTimerRun(c.hold - 0.05f);
        EXPECT_EQ(item, UiFrameQueueGetShown()) << "still on screen just before its time";
        FrTimerRun(0.1f);
        EXPECT_NE(item, UiFrameQueueGetShown()) << "done once its time is up";
        FrDestroy(item);
    }
}

TEST_F(GmPopup, TwoNotificationsShowOneAfterTheOther) {
    HFrame first = Notify(std::wstring(20, L'a'));
    HFrame second = Notify(std::wstring(20, L'b'));
    ASSERT_NE(first, second);
    EXPECT_EQ(first, UiFrameQueueGetShown());
    EXPECT_FALSE(FrIsShown(second));
    FrTimerRun(4.05f);
    EXPECT_EQ(second, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(second));
    FrTimerRun(4.05f);
    EXPECT_EQ(0u, UiFrameQueueGetShown());
}

// A hide the queue asks for keeps no report and answers 0; the timer that
// would have reported is stopped.
TEST_F(GmPopup, HideOnRequestAnswersZeroAndStopsTheTimer) {
    HFrame item = Notify(std::wstring(20, L'h'));
    uint32_t answer = 1;
    FrSend(item, kUiFrameQueueChildMayHide, {}, &answer);
    EXPECT_EQ(0u, answer);
    FrTimerRun(10.0f);
    EXPECT_EQ(item, UiFrameQueueGetShown()) << "no report after a requested hide";
}

TEST_F(GmPopup, EmptyServerTextQueuesNothing) {
    LogLines log;
    Notify(L"");
    EXPECT_EQ(0u, FrGetChildByOrder(queue, kFrFirstChild, 0));
    EXPECT_EQ(1, log.Count(L"GmPopupQueueNotify(): empty text", 2));
    EXPECT_FALSE(GmPopupQueueNotify(0, L"text"));
    EXPECT_EQ(1, log.Count(L"GmPopupQueueNotify(): no notification queue", 2));
}

// Unlock blurbs stay at least 6 + 1 s, an item blurb without description
// 7 s; a hint with milliseconds ignores its text.
TEST(GmPopupTimes, UnlockAndHintDisplayTimes) {
    const std::wstring shortText(10, L'x'), longText(100, L'x');
    EXPECT_FLOAT_EQ(7.0f, GmPopupUnlockDisplaySeconds(GmApiTextReadTime(shortText.c_str())) + 1.0f);
    EXPECT_FLOAT_EQ(GmApiTextReadTime(longText.c_str()) + 1.0f,
                    GmPopupUnlockDisplaySeconds(GmApiTextReadTime(longText.c_str())) + 1.0f);
    EXPECT_FLOAT_EQ(7.0f, kGmPopupItemNoDescriptionSeconds + 1.0f);
    EXPECT_FLOAT_EQ(6.0f, GmPopupHintDisplaySeconds(5000, GmApiTextReadTime(longText.c_str())) + 1.0f);
    EXPECT_FLOAT_EQ(GmApiTextReadTime(longText.c_str()), GmPopupHintDisplaySeconds(0, GmApiTextReadTime(longText.c_str())));
}
