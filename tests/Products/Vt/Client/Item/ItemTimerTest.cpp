/*
 * Tests how ItemTimer queues keyed entries, each with a delay and a value, and fires them in
 * due-time order as the server world clock advances, including entries that cancel, wrap past 2^32
 * or destroy their own timer. Recorder appends every Fire, Cancel and destruction to g_log, so
 * each test checks one ordered string of calls. The fixture makes a fresh interactive prop context
 * the thread's slots and restores the saved slots afterward. Keys reads the timer's entry list in
 * queue order.
 */
#include "ItemTimer.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <string>

// Shared by every Recorder and cleared in SetUp, so a test sees only its own calls; "deleted "
// marks when the destructor ran relative to the cancels.
static std::string g_log;

// Logs its calls as "f<key>:<value>@<time>" and "c<key>:<value>".
class Recorder : public ItemTimer {
public:
    ~Recorder() override { g_log += "deleted "; }
    void Fire(uint32_t key, uint32_t value) override {
        g_log += "f" + std::to_string(key) + ":" + std::to_string(value) + "@" + std::to_string(AgGetTime()) + " ";
        // Destroying the timer from inside its own Fire is what FireMayDestroyTheTimer checks: its
        // remaining entries are cancelled and it is deleted mid-pass.
        if (destroyOnFire)
            ItemTimerDestroy(this);
    }
    void Cancel(uint32_t key, uint32_t value) override {
        g_log += "c" + std::to_string(key) + ":" + std::to_string(value) + " ";
    }
    bool destroyOnFire = false;
};

class ItemTimerTest : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the swap so TearDown can put the thread back as it was.
        saved_ = ExeThreadGetSlots();
        props_ = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props_);
        g_log.clear();
        timer = new Recorder;
    }
    void TearDown() override {
        // Tests that destroy the timer themselves set it to null, so it is not destroyed twice.
        if (timer)
            ItemTimerDestroy(timer);
        // The old slots go back before props_ is destroyed, so the thread is never left on a
        // context being torn down.
        ExeThreadSetSlots(saved_);
        PropContextDestroy(props_);
    }
    std::vector<uint32_t> Keys() const {
        std::vector<uint32_t> keys;
        const List* entries = timer->Entries();
        for (auto* e = ListFirstAs<ItemTimer::Entry>(entries); e; e = ListNextAs(entries, e))
            keys.push_back(e->key);
        return keys;
    }
    void* saved_ = nullptr;
    PropContext* props_ = nullptr;
    Recorder* timer = nullptr;
};

// Entries with the same due time go in front of older ones, so key 2 fires before key 1 at 100.
// AgWorldAdvance returns -1 once nothing is left to wait for.
TEST_F(ItemTimerTest, EqualDueTimesFireNewestFirst) {
    ItemTimerSchedule(timer, 1, 100, 10);
    ItemTimerSchedule(timer, 2, 100, 20);
    ItemTimerSchedule(timer, 3, 50, 30);
    EXPECT_EQ(std::vector<uint32_t>({3, 2, 1}), Keys());
    EXPECT_EQ(50u, timer->DueTime());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 200));
    EXPECT_EQ("f3:30@50 f2:20@100 f1:10@100 ", g_log);
    EXPECT_FALSE(timer->IsScheduled());
}

// Starting at 0xFFFFFF00, a delay of 0x200 wraps to due 0x100 and 0x80 gives 0xFFFFFF80. The order
// follows time from now, not the raw values. After 0x80 passes, 0x100 is 0x180 away, which is what
// the advance returns.
TEST_F(ItemTimerTest, EntriesAcrossTheWrapStayInOrder) {
    AgWorldSetTime(kAgWorldServer, 0xFFFFFF00u);
    ItemTimerSchedule(timer, 1, 0x200, 0);  // due 0x100, after the wrap
    ItemTimerSchedule(timer, 2, 0x80, 0);   // due 0xFFFFFF80, before it
    EXPECT_EQ(std::vector<uint32_t>({2, 1}), Keys());
    EXPECT_EQ(0xFFFFFF80u, timer->DueTime());
    EXPECT_EQ(0x180, AgWorldAdvance(kAgWorldServer, 0x80));
    EXPECT_EQ("f2:0@4294967168 ", g_log);
    EXPECT_EQ(0x100u, timer->DueTime());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 0x180));
    EXPECT_EQ("f2:0@4294967168 f1:0@256 ", g_log);
}

// Cancelling the earliest entry re-arms the timer at the next one, and the last cancel leaves it
// unscheduled.
TEST_F(ItemTimerTest, CancelRearms) {
    ItemTimerSchedule(timer, 1, 10, 11);
    ItemTimerSchedule(timer, 2, 20, 22);
    EXPECT_EQ(10u, timer->DueTime());
    ItemTimerCancel(timer, 1);
    EXPECT_EQ("c1:11 ", g_log);
    EXPECT_TRUE(timer->IsScheduled());
    EXPECT_EQ(20u, timer->DueTime());
    ItemTimerCancel(timer, 2);
    EXPECT_EQ("c1:11 c2:22 ", g_log);
    EXPECT_FALSE(timer->IsScheduled());
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 100));
    EXPECT_EQ("c1:11 c2:22 ", g_log);
}

// A missing key logs nothing. Cancelling a key that is not at the head leaves the due time as it
// was.
TEST_F(ItemTimerTest, CancelTakesOnlyTheFirstEntryOfTheKey) {
    ItemTimerSchedule(timer, 9, 10, 1);
    ItemTimerSchedule(timer, 5, 20, 2);
    ItemTimerSchedule(timer, 5, 30, 3);
    ItemTimerCancel(timer, 4);  // not there: nothing
    EXPECT_EQ("", g_log);
    EXPECT_EQ(std::vector<uint32_t>({9, 5, 5}), Keys());
    ItemTimerCancel(timer, 5);
    EXPECT_EQ("c5:2 ", g_log);
    EXPECT_EQ(std::vector<uint32_t>({9, 5}), Keys());
    EXPECT_EQ(10u, timer->DueTime());  // the arming is unchanged
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 30));
    EXPECT_EQ("c5:2 f9:1@10 f5:3@30 ", g_log);
}

// A zero delay fires inside the schedule call at time 0 and never enters the queue.
TEST_F(ItemTimerTest, ZeroDelayFiresAtOnce) {
    ItemTimerSchedule(timer, 1, 40, 1);
    ItemTimerSchedule(timer, 7, 0, 70);
    EXPECT_EQ("f7:70@0 ", g_log);
    EXPECT_EQ(std::vector<uint32_t>({1}), Keys());
    EXPECT_EQ(40u, timer->DueTime());
}

// Destruction cancels in due order, earliest first, and only then runs the destructor.
TEST_F(ItemTimerTest, DestroyCancelsEarliestFirst) {
    ItemTimerSchedule(timer, 3, 30, 300);
    ItemTimerSchedule(timer, 1, 10, 100);
    ItemTimerSchedule(timer, 2, 20, 200);
    ItemTimerDestroy(timer);
    timer = nullptr;
    EXPECT_EQ("c1:100 c2:200 c3:300 deleted ", g_log);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 100));  // nothing is left in the queue
}

// other's first Fire destroys it, so its key 2 is cancelled instead of firing, while timer's key 8
// still fires at 30. other needs no cleanup in TearDown.
TEST_F(ItemTimerTest, FireMayDestroyTheTimer) {
    auto* other = new Recorder;
    other->destroyOnFire = true;
    ItemTimerSchedule(other, 1, 10, 5);
    ItemTimerSchedule(other, 2, 50, 6);
    ItemTimerSchedule(timer, 8, 30, 8);
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 100));
    EXPECT_EQ("f1:5@10 c2:6 deleted f8:8@30 ", g_log);
}
