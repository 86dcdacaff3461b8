/*
 * Tests the timers of a bare event context. The fixture marks the context as main, and Draw sets
 * the game time and sends a draw event, which runs the timers that are due. Callback checks the
 * event and records its 8-byte payload: the data word and the delay in seconds. The cases cover
 * delays cut to whole milliseconds, negative delays, due times across the 32-bit wrap, timers
 * created from a callback, cancelling, and how a context that is not main is woken.
 */
#include "EvtTestSupport.h"
#include <gtest/gtest.h>

namespace {

// The timer payload: the data word given at creation, then the delay in seconds after it was cut
// to whole milliseconds.
struct Fired {
    uint32_t data;
    float seconds;
};
std::vector<Fired> s_fired;

void Callback(const EvtInfo* info, const void* payload) {
    EXPECT_EQ(uint32_t(kEvtTimer), info->kind);
    EXPECT_EQ(8u, info->size);
    Fired f;
    memcpy(&f, payload, 8);
    s_fired.push_back(f);
}
void Other(const EvtInfo*, const void*) {}

struct EvtTimers : EvtBareContext {
    void SetUp() override {
        EvtBareContext::SetUp();
        context->flags = kEvtCtxMain;
        s_fired.clear();
    }
    void Draw(uint32_t gameTime) {
        context->gameTimeMs = gameTime;
        uint32_t dt = 0;
        EvtSend(context, kEvtDraw, 4, &dt, false, true);
    }
};

TEST_F(EvtTimers, DelayInWholeMillisecondsTruncated) {
    context->gameTimeMs = 1000;
    // 0.0015 s is cut to 1 ms, so the timer is due at 1001, and its payload reports 0.001 s.
    EvtTimerCreate(Callback, 7, 0.0015f);  // 1 ms
    EvtTimerCreate(Callback, 8, 0.0199f);  // 19 ms
    Draw(1000);
    EXPECT_TRUE(s_fired.empty());
    Draw(1001);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(7u, s_fired[0].data);
    EXPECT_FLOAT_EQ(0.001f, s_fired[0].seconds);
    Draw(1018);
    EXPECT_EQ(1u, s_fired.size());
    Draw(1019);
    ASSERT_EQ(2u, s_fired.size());
    EXPECT_EQ(8u, s_fired[1].data);
}

TEST_F(EvtTimers, NegativeDelayRunsAtTheNextDraw) {
    context->gameTimeMs = 500;
    EvtTimerCreate(Callback, 1, -2.5f);
    Draw(500);
    ASSERT_EQ(1u, s_fired.size());
    // A negative delay counts as 0, both for when the timer is due and for the seconds it reports.
    EXPECT_FLOAT_EQ(0.0f, s_fired[0].seconds);
}

TEST_F(EvtTimers, DueTimesCompareAcrossTheWrap) {
    context->gameTimeMs = 0xFFFFFFF0u;
    EvtTimerCreate(Callback, 1, 0.032f);  // due 0x10 after the wrap
    EvtTimerCreate(Callback, 2, 0.008f);  // due 0xFFFFFFF8
    // At 0xFFFFFFFF only timer 2 is due. Timer 1, due at 0x10, has the smaller number but comes
    // later across the wrap.
    Draw(0xFFFFFFFFu);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(2u, s_fired[0].data);
    Draw(0x0000000Fu);
    EXPECT_EQ(1u, s_fired.size());
    Draw(0x00000010u);
    ASSERT_EQ(2u, s_fired.size());
    EXPECT_FLOAT_EQ(0.032f, s_fired[1].seconds);
}

// Creates another zero-delay timer until three have fired, giving each new one the count so far as
// its data word.
void Again(const EvtInfo* info, const void* payload) {
    Callback(info, payload);
    if (s_fired.size() < 3)
        EvtTimerCreate(Again, uint32_t(s_fired.size()), 0.0f);
}

TEST_F(EvtTimers, ZeroDelayMadeByACallbackRunsInTheSameDraw) {
    context->gameTimeMs = 10;
    EvtTimerCreate(Again, 0, 0.0f);
    Draw(10);
    // Each new zero-delay timer is due at the current game time, so all three run within the same
    // draw.
    EXPECT_EQ(3u, s_fired.size());
}

TEST_F(EvtTimers, CancelRemovesOnlyTheFirstExactMatch) {
    context->gameTimeMs = 0;
    EvtTimerCreate(Callback, 1, 0.01f);
    EvtTimerCreate(Callback, 1, 0.02f);
    EvtTimerCreate(Callback, 2, 0.01f);
    EvtTimerCreate(Other, 1, 0.01f);
    EvtTimerCancel(Callback, 3);  // no timer has that data word
    EvtTimerCancel(Other, 2);
    EXPECT_EQ(4u, PriQCount(&context->timers));
    // A match needs both the callback and the data word. Of the two Callback/1 timers, only the
    // one due at 10 ms is removed.
    EvtTimerCancel(Callback, 1);
    EXPECT_EQ(3u, PriQCount(&context->timers));
    // The 10 ms timer of data 1 went; the 20 ms one stays.
    Draw(10);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(2u, s_fired[0].data);
    Draw(19);
    EXPECT_EQ(1u, s_fired.size());
    Draw(20);
    ASSERT_EQ(2u, s_fired.size());
    EXPECT_EQ(1u, s_fired[1].data);
    EXPECT_FLOAT_EQ(0.02f, s_fired[1].seconds);
}

TEST_F(EvtTimers, OtherContextsWakeAtTheirFirstTimer) {
    context->flags = 0;
    context->lastTurnMs = 5000;
    context->runLink.key = int32_t(5000 + 600000);
    context->gameTimeMs = 77;
    EvtTimerCreate(Callback, 1, 0.25f);
    // The wake key is counted from lastTurnMs (5000 + 250 ms), not from the game time of 77.
    EXPECT_EQ(5250, context->runLink.key);
    // A later timer does not delay the context.
    EvtTimerCreate(Callback, 2, 1.0f);
    EXPECT_EQ(5250, context->runLink.key);
}

TEST(EvtTimerDeathTest, NoContextOrNoCallback) {
    // The first call runs with no event context, so it stops in EvtContext.cpp; the second has a
    // context but no callback, so it stops in EvtTimer.cpp.
    EXPECT_EXIT(EvtTimerCreate(Callback, 0, 1.0f), testing::ExitedWithCode(1), "/EvtContext\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(
        {
            PropContext* props = PropContextCreate(kPropInteractive | kPropNoCreate);
            ExeThreadSetSlots(props);
            PropSet(kPropSlotEventContext, EvtContextRecordAlloc());
            EvtTimerCreate(nullptr, 0, 1.0f);
        },
        testing::ExitedWithCode(1), "/EvtTimer\\.cpp\\(\\d+\\)");
}

}  // namespace
