/*
 * Tests the trigger queue. AvTriggerScheduleCall queues a callback with a delay and user values,
 * and AvTriggerSchedule queues a trigger of a kind for an agent's view. AvClockAdvance moves the
 * clock and fires whatever is due. AvTriggerCancel or removing a view drops pending triggers.
 * Record appends each fired trigger's user1 to s_called, which SetUp empties, so tests compare the
 * firing order.
 */
#include "AvTestSupport.h"

namespace {

std::vector<uint32_t> s_called;
void Record(IAgentView::CTrigger* t) { s_called.push_back(t->user1); }

class AvTrigger : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        s_called.clear();
    }
};

}  // namespace

TEST_F(AvTrigger, DelayZeroFiresAtTheNextAdvanceEvenOfZero) {
    AvTriggerScheduleCall(0, Record, 0, 7, 0);
    // Only AvClockAdvance fires triggers, even a zero-delay one.
    AvTimeStep(0);  // the frame step of no time advances nothing
    EXPECT_TRUE(s_called.empty());
    AvClockAdvance(0);
    EXPECT_EQ(std::vector<uint32_t>{7}, s_called);
    EXPECT_EQ(0u, AvTriggerPendingCount());
}

// Due times are float seconds on a clock of double seconds: the tests use
// times that both hold exactly.
TEST_F(AvTrigger, DueTriggersFireInOrderOfTheirTimes) {
    AvTriggerScheduleCall(0, Record, 0.375f, 3, 0);
    AvTriggerScheduleCall(0, Record, 0.125f, 1, 0);
    AvTriggerScheduleCall(0, Record, 0.5f, 5, 0);
    AvTriggerScheduleCall(0, Record, 0.25f, 2, 0);
    // Advancing to 0.25 fires the triggers due at 0.125 and at exactly 0.25, in due-time order
    // rather than the order they were scheduled.
    AvClockAdvance(0.25);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), s_called);
    AvClockAdvance(0.25);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 5}), s_called);
    EXPECT_DOUBLE_EQ(0.5, AvClockNow());
}

TEST_F(AvTrigger, ATriggerQueuedWhileFiringFiresInTheSameAdvanceWhenDue) {
    // The zero-delay trigger queued while firing runs in the same advance; the one due a second
    // later stays pending.
    AvTriggerScheduleCall(0, [](IAgentView::CTrigger* t) {
        s_called.push_back(t->user1);
        AvTriggerScheduleCall(0, Record, 0, 2, 0);
        AvTriggerScheduleCall(0, Record, 1, 3, 0);
    }, 0.125f, 1, 0);
    AvClockAdvance(0.125);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), s_called);
    EXPECT_EQ(1u, AvTriggerPendingCount());
    // Firing the last pending trigger lets AvTest's TearDown find none left.
    AvClockAdvance(1);
}

TEST_F(AvTrigger, TheViewOfAnAgentReceivesItsTrigger) {
    AvTestView* view = View(5, 100, 100);
    AvTriggerSchedule(9, 5, 0.125f, 0, 0);
    AvClockAdvance(0.125);
    ASSERT_EQ(1u, AvTestLog::calls.size());
    EXPECT_EQ("trigger", AvTestLog::calls[0].what);
    // The view gets the trigger's kind as the logged value.
    EXPECT_EQ(9u, AvTestLog::calls[0].value);
    (void)view;
}

TEST_F(AvTrigger, ATriggerWhoseViewWasRemovedFiresWithoutACallAndIsFreed) {
    View(5, 100, 100);
    AvTriggerSchedule(9, 5, 0.5f, 0, 0);  // not the view's own: it stays queued
    AvManagerRemoveView(AvGetView(5));
    AvTestLog::calls.clear();
    // The trigger fires with no view to call and is freed, leaving nothing pending.
    AvClockAdvance(1);
    EXPECT_TRUE(AvTestLog::calls.empty());
    EXPECT_EQ(0u, AvTriggerPendingCount());
}

TEST_F(AvTrigger, FlushingAViewFiresSomeKindsAndCancelsTheOthers) {
    AvTestView* view = View(5, 100, 100);
    // One trigger of every kind, all due at 10 s, so none is due during the removal.
    for (uint32_t kind = 0; kind < kAvTriggerKinds; ++kind)
        view->Schedule(kind, 10);
    AvTestLog::calls.clear();
    AvManagerRemoveView(view);
    std::vector<uint32_t> fired;
    for (const AvSeenCall& c : AvTestLog::calls)
        if (c.what == "trigger")
            fired.push_back(c.value);
    std::sort(fired.begin(), fired.end());
    // These kinds fire during the flush; the rest are cancelled, and none stay pending.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18, 19, 21}), fired);
    EXPECT_EQ(0u, AvTriggerPendingCount());
    AvClockAdvance(20);  // the cancelled ones never fire
    EXPECT_EQ(fired.size(), size_t(std::count_if(AvTestLog::calls.begin(), AvTestLog::calls.end(),
                                                 [](const AvSeenCall& c) { return c.what == "trigger"; })));
}

TEST_F(AvTrigger, CancellingATriggerFromItsOwnReceiverFreesItOnce) {
    AvTestView* view = View(5, 100, 100);
    // The receiver cancels the very trigger it is handling; the pending count must still reach
    // zero.
    view->onTrigger = [](AvTestView*, IAgentView::CTrigger* t) { AvTriggerCancel(t); };
    view->Schedule(0, 0.1f);
    view->Schedule(0, 0.2f);
    AvClockAdvance(0.3);
    EXPECT_EQ(0u, AvTriggerPendingCount());
    // Both records went back to the pool once: the next two are those
    // blocks again, in the order they were returned.
    IAgentView::CTrigger* a = AvTriggerScheduleCall(0, Record, 1, 1, 0);
    IAgentView::CTrigger* b = AvTriggerScheduleCall(0, Record, 1, 2, 0);
    // The two new records must be distinct blocks, which fails if a cancelled record went back to
    // the pool twice.
    EXPECT_NE(a, b);
    AvClockAdvance(1);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), s_called);
}

TEST_F(AvTrigger, CancellingAPendingTriggerKeepsItFromFiring) {
    IAgentView::CTrigger* t = AvTriggerScheduleCall(0, Record, 0.1f, 1, 0);
    AvTriggerScheduleCall(0, Record, 0.2f, 2, 0);
    // Cancelled before its due time, so only trigger 2 fires.
    AvTriggerCancel(t);
    AvClockAdvance(1);
    EXPECT_EQ(std::vector<uint32_t>{2}, s_called);
}
