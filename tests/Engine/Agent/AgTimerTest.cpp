/*
 * Checks the server world's timer queue in an event context that each test creates and installs in
 * the thread's slots, so the agent clock starts at 0. Tests schedule nodes, advance or set the
 * world's time, and compare the fired log against expected `name@time` entries. The log string is
 * shared by every test, so each test clears it first. Three tests expect the process to exit with
 * code 1 and a message naming `AgTimer.cpp` when scheduling breaks the queue's rules.
 */
#include "Agent.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <string>

// Each test gets an event context of its own, whose agent clock starts at 0.
class AgTimerTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = ExeThreadGetSlots();
        props_ = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props_);
    }
    void TearDown() override {
        // The previous slots are put back before the context is destroyed, so the thread never
        // points at a freed context.
        ExeThreadSetSlots(saved_);
        PropContextDestroy(props_);
    }
    void* saved_ = nullptr;
    PropContext* props_ = nullptr;
};

static std::string g_fired;

// Records its name and the time it fired, then leaves the queue.
class Node : public AgTimerNode {
public:
    explicit Node(const char* name, uint32_t tie = 0) : name_(name) { tie_ = tie; }
    void OnTimer() override {
        g_fired += name_ + "@" + std::to_string(AgGetTime()) + " ";
        // Leaving the queue here matters: a node still due after `OnTimer` stops the clock with an
        // assertion, as `Stuck` shows.
        AgUnschedule(this);
    }
    std::string name_;
};

TEST_F(AgTimerTest, AdvanceFiresAtTheDueTime) {
    g_fired.clear();
    EXPECT_EQ(0u, AgGetTime());
    Node a("a");
    AgScheduleServer(&a, 10);
    EXPECT_TRUE(a.IsScheduled());
    // The return value is the time until the next due node, 10 - 9 = 1, or -1 once nothing is
    // queued.
    EXPECT_EQ(1, AgWorldAdvance(kAgWorldServer, 9));
    EXPECT_EQ("", g_fired);
    EXPECT_EQ(9u, AgGetTime());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 1));
    EXPECT_EQ("a@10 ", g_fired);
    EXPECT_FALSE(a.IsScheduled());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 500));  // nothing queued: the whole time passes
    EXPECT_EQ(510u, AgGetTime());
}

TEST_F(AgTimerTest, NodesFireInOrderWithTies) {
    g_fired.clear();
    Node late("late", 1), tieHigh("tie9", 9), tieLow("tie2", 2), early("early", 5);
    AgScheduleServer(&late, 300);
    AgScheduleServer(&tieHigh, 200);
    AgScheduleServer(&tieLow, 200);
    AgScheduleServer(&early, 100);
    // Advancing 250 fires the nodes at 100 and 200; `late` stays at 300, so 300 - 250 = 50
    // remains.
    EXPECT_EQ(50, AgWorldAdvance(kAgWorldServer, 250));
    EXPECT_EQ("early@100 tie2@200 tie9@200 ", g_fired);
    // Rescheduling moves a queued node.
    AgScheduleServer(&late, 260);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 10));
    EXPECT_EQ("early@100 tie2@200 tie9@200 late@260 ", g_fired);
}

TEST_F(AgTimerTest, AdvanceByZeroFiresWhatIsDueNow) {
    g_fired.clear();
    Node now("now"), later("later");
    AgScheduleServer(&now, 0);
    AgScheduleServer(&later, 7);
    EXPECT_EQ(7, AgWorldAdvance(kAgWorldServer, 0));
    EXPECT_EQ("now@0 ", g_fired);
}

TEST_F(AgTimerTest, UnscheduleAndDestroyLeaveTheQueue) {
    g_fired.clear();
    Node kept("kept");
    {
        // `gone` leaves scope while still scheduled; the later advance past 5 shows destruction
        // takes it out of the queue.
        Node gone("gone");
        AgScheduleServer(&gone, 5);
        Node dropped("dropped");
        AgScheduleServer(&dropped, 6);
        AgUnschedule(&dropped);
        EXPECT_FALSE(dropped.IsScheduled());
        AgUnschedule(&dropped);  // a second time changes nothing
    }
    AgScheduleServer(&kept, 8);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 20));
    EXPECT_EQ("kept@8 ", g_fired);
}

TEST_F(AgTimerTest, DueTimesAcrossTheWrap) {
    g_fired.clear();
    AgWorldSetTime(kAgWorldServer, 0xFFFFFF00u);
    Node before("before"), after("after");
    AgScheduleServer(&after, 0x10);        // 0x110 ms ahead, past the wrap
    AgScheduleServer(&before, 0xFFFFFFF0u);  // 0xF0 ms ahead
    // After 0xF0 the clock reads 0xFFFFFFF0, and `after` at 0x10 lies 0x20 beyond it across the
    // wrap.
    EXPECT_EQ(int32_t(0x20), AgWorldAdvance(kAgWorldServer, 0xF0));
    EXPECT_EQ("before@4294967280 ", g_fired);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 0x20));
    EXPECT_EQ("before@4294967280 after@16 ", g_fired);
}

TEST_F(AgTimerTest, SetTimeKeepsTheDistance) {
    g_fired.clear();
    Node a("a");
    AgScheduleServer(&a, 40);
    AgWorldSetTime(kAgWorldServer, 1000);
    // Moving the clock from 0 to 1000 shifts the due time by the same 1000.
    EXPECT_EQ(1040u, a.DueTime());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 40));
    EXPECT_EQ("a@1040 ", g_fired);
}

TEST_F(AgTimerTest, SetEarliestPicksBySignedDifference) {
    g_fired.clear();
    AgWorldSetTime(kAgWorldServer, 0xFFFFFF00u);
    Node n("n");
    static const uint32_t kDue[4] = {0x20, 0xFFFFFFF0u, 0xFFFFFF80u, 0x5};
    static const struct { uint32_t mask, count, due; } kCases[] = {
        {0xF, 4, 0xFFFFFF80u}, {0xB, 4, 0xFFFFFFF0u}, {0x9, 4, 0x5}, {0x1, 4, 0x20}, {0x4, 4, 0xFFFFFF80u},
        {0xF, 2, 0xFFFFFFF0u}, {0xFFFFFFFFu, 1, 0x20},
    };
    // The mask picks entries among the first `count` of `kDue`, and the earliest is judged from
    // 0xFFFFFF00. With mask 0xF the distances are 0x120, 0xF0, 0x80 and 0x105, so 0xFFFFFF80 wins.
    // Mask 0x9 compares 0x120 with 0x105 and picks 0x5.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.count);
        AgTimerSetEarliest(&n, c.mask, c.count, kDue);
        EXPECT_TRUE(n.IsScheduled());
        EXPECT_EQ(c.due, n.DueTime());
    }
    // An empty mask takes the node off the queue.
    AgTimerSetEarliest(&n, 0, 4, kDue);
    EXPECT_FALSE(n.IsScheduled());
    AgTimerSetEarliest(&n, 0x8, 3, kDue);  // no set bit among the first three
    EXPECT_FALSE(n.IsScheduled());
    // Entries 1 and 2 give 0xFFFFFF80, which is 0x80 away, so the 0x80 advance fires it.
    AgTimerSetEarliest(&n, 0x6, 4, kDue);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 0x80));
    EXPECT_EQ("n@4294967168 ", g_fired);
}

// Due before the world's time: only our own code schedules, so it asserts.
TEST_F(AgTimerTest, SchedulingInThePastAsserts) {
    // The clock must pass 99 first so that due time lies in the past.
    AgWorldAdvance(kAgWorldServer, 100);
    Node n("n");
    EXPECT_EXIT(AgScheduleServer(&n, 99), testing::ExitedWithCode(1), "AgTimer\\.cpp");
}

// A node that neither reschedules nor unschedules would hold the clock.
class Stuck : public AgTimerNode {
public:
    void OnTimer() override {}
};

TEST_F(AgTimerTest, NodeThatStaysDueAsserts) {
    // The block runs in a child process; `Stuck` fires at 1 and stays due, which ends the child.
    EXPECT_EXIT(
        {
            Stuck s;
            AgScheduleServer(&s, 1);
            AgWorldAdvance(kAgWorldServer, 5);
        },
        testing::ExitedWithCode(1), "AgTimer\\.cpp");
}
