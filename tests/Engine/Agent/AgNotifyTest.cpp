#include "AgTestSupport.h"
#include <functional>

// The clocks of both worlds and the notification hub.

namespace {

using AgClock = AgTest;

class Probe : public AgTimerNode {
public:
    explicit Probe(uint32_t tie = 0) { tie_ = tie; }
    std::function<void(Probe*)> onTimer;
    std::vector<uint32_t> firedAt;
    uint32_t world = kAgWorldServer;
    void OnTimer() override {
        firedAt.push_back(AgWorldGet(world)->timers.time);
        if (onTimer)
            onTimer(this);
        else
            AgUnschedule(this);
    }
};

static void Schedule(uint32_t world, AgTimerNode* node, uint32_t due) {
    if (world == kAgWorldServer)
        AgScheduleServer(node, due);
    else
        AgScheduleDisplay(node, due);
}

TEST_F(AgClock, EachWorldRunsItsOwnClock) {
    // An agent to post for; its first checks are over after 1 ms.
    Make(Standing(1, 0, 0));
    AgWorldAdvance(kAgWorldServer, 5);
    AgWorldAdvance(kAgWorldDisplay, 5);
    AgTestLog::Reset();
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        uint32_t other = world ^ 1;
        uint32_t start = AgWorldGet(world)->timers.time;
        uint32_t otherStart = AgWorldGet(other)->timers.time;

        // Advancing by 0 fires what is due now and delivers what waits.
        Probe now, later;
        now.world = later.world = world;
        Schedule(world, &now, start);
        Schedule(world, &later, start + 10);
        AgNotifyPost(kAgNotifyServerEvent, 1, 0, world);
        EXPECT_EQ(10, AgWorldAdvance(world, 0));
        EXPECT_EQ(std::vector<uint32_t>{start}, now.firedAt);
        ASSERT_EQ(1u, AgTestLog::seen.size());
        EXPECT_EQ(world, AgTestLog::seen[0].value);

        // 9 ms leaves the node due 10 ms ahead 1 ms away; 1 ms more fires it.
        EXPECT_EQ(1, AgWorldAdvance(world, 9));
        EXPECT_TRUE(later.firedAt.empty());
        EXPECT_EQ(-1, AgWorldAdvance(world, 1));
        EXPECT_EQ(std::vector<uint32_t>{start + 10}, later.firedAt);

        // Nothing queued: the whole time passes.
        EXPECT_EQ(-1, AgWorldAdvance(world, 777));
        EXPECT_EQ(start + 787, AgWorldGet(world)->timers.time);
        EXPECT_EQ(otherStart, AgWorldGet(other)->timers.time);
        EXPECT_FALSE(now.IsScheduled());

        // Ties go to the smaller tie word, in the queue the node is in.
        Probe high(9), low(2), early(30);
        for (Probe* p : {&high, &low, &early})
            p->world = world;
        uint32_t t = AgWorldGet(world)->timers.time;
        Schedule(world, &high, t + 5);
        Schedule(world, &low, t + 5);
        Schedule(world, &early, t + 8);
        AgScheduleServer(&early, t + 3);  // re-positioned where it is queued
        std::vector<uint32_t> order;
        high.onTimer = [&order](Probe* self) { order.push_back(9); AgUnschedule(self); };
        low.onTimer = [&order](Probe* self) { order.push_back(2); AgUnschedule(self); };
        early.onTimer = [&order](Probe* self) { order.push_back(30); AgUnschedule(self); };
        EXPECT_EQ(-1, AgWorldAdvance(world, 5));
        EXPECT_EQ((std::vector<uint32_t>{30, 2, 9}), order);
        AgTestLog::Reset();
    }
}

// Nodes of the item timers and agents share the queue: a node may fire
// many times at one time, up to the guard.
TEST_F(AgClock, SameTimeGuardAllowsUpTo3072Firings) {
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        Probe p;
        p.world = world;
        uint32_t t = AgWorldGet(world)->timers.time + 1;
        Schedule(world, &p, t);
        p.onTimer = [t](Probe* self) {
            if (self->firedAt.size() < 3072)
                AgSchedule(self->world, self, t);
            else
                AgSchedule(self->world, self, t + 1);
        };
        AgWorldAdvance(world, 1);
        EXPECT_EQ(3072u, p.firedAt.size());
        EXPECT_EQ(t + 1, p.DueTime());
        AgUnschedule(&p);
    }
}

// The 3072nd firing at one time may not schedule at that time again.
TEST(AgClockDeathTest, SameTimeGuardStopsTheNext) {
    EXPECT_EXIT(
        {
            PropContext* props = PropContextCreate(kPropInteractive);
            ExeThreadSetSlots(props);
            Probe p;
            p.onTimer = [](Probe* self) {
                if (self->firedAt.size() <= 3072)
                    AgScheduleServer(self, 1);
            };
            AgScheduleServer(&p, 1);
            AgWorldAdvance(kAgWorldServer, 1);
        },
        testing::ExitedWithCode(1), "AgTimer\\.cpp");
}

// An event time that comes out 0 is stored as 1: an agent made at time 0
// checks its surroundings at 1.
TEST_F(AgClock, EventTimeZeroIsStoredAsOne) {
    Make(Standing(3, 0, 0));
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        AgAgentRec* agent = AgNeedAgent(world, 3);
        EXPECT_EQ(1u, agent->obstacleTime);
        EXPECT_EQ(1u, agent->collisionTime);
        EXPECT_EQ(1u, agent->DueTime());
    }
}

using AgNotify = AgTest;

// The first notification's stamp delta is the registration time less the
// delivery time; each later one at the same server time gets 2 more.
TEST_F(AgNotify, StampDeltas) {
    AgWorldSetTime(kAgWorldServer, 1000);
    Make(Standing(4, 0, 0));
    AgWorldSetTime(kAgWorldServer, 1250);
    AgNotifyPost(kAgNotifyServerEvent, 4, 0, 1);
    AgNotifyFlush();
    AgNotifyPost(kAgNotifyServerEvent, 4, 0, 2);
    AgNotifyPost(kAgNotifyServerEvent, 4, 0, 3);
    AgNotifyFlush();
    AgWorldAdvance(kAgWorldServer, 100);
    AgNotifyPost(kAgNotifyServerEvent, 4, 0, 4);
    AgNotifyFlush();
    std::vector<int32_t> deltas;
    for (const AgSeen& s : AgTestLog::seen)
        deltas.push_back(s.stampDelta);
    EXPECT_EQ((std::vector<int32_t>{-250, 2, 4, 6, -92}), deltas);
}

// Other agents ride along with their type and user data; a removed agent,
// on either side, gets nothing whatever the kind.
TEST_F(AgNotify, RemovedAgentsGetNothing) {
    Make(Standing(2, 0, 0, 3));
    Make(Standing(6, 90, 0, 5));
    AgNotifyFlush();
    AgTestLog::seen.clear();
    AgNotifyPost(kAgNotifyServerEvent, 2, 6, 11);
    AgNotifyFlush();
    ASSERT_EQ(1u, AgTestLog::seen.size());
    EXPECT_EQ(6u, AgTestLog::seen[0].other);
    EXPECT_EQ(3u, AgTestLog::seen[0].type);
    Server(6)->flags |= kAgFlagRemoved;
    for (uint32_t kind = 0; kind <= kAgNotifyTurnDone; ++kind) {
        SCOPED_TRACE(kind);
        AgNotifyPost(kind, 6, 0, 1);
        AgNotifyPost(kind, 2, 6, 1);
    }
    Server(6)->flags &= ~kAgFlagRemoved;
    AgNotifyFlush();
    EXPECT_EQ(1u, AgTestLog::seen.size());
}

// A callback's own post comes in the same flush, unless the callback ran
// in the flush's second pass: then it waits for the next flush.
TEST_F(AgNotify, PostsFromCallbacksComeInTheSecondPass) {
    Make(Standing(5, 0, 0));
    AgTestLog::onNotify = [](const AgNotification* n) {
        if (n->value < 3)
            AgNotifyPost(kAgNotifyServerEvent, n->agent, 0, n->value + 1);
    };
    AgNotifyFlush();
    std::vector<uint32_t> values;
    for (const AgSeen& s : AgTestLog::seen)
        values.push_back(s.kind * 10 + s.value);
    EXPECT_EQ((std::vector<uint32_t>{0, 21}), values);
    AgNotifyFlush();
    ASSERT_EQ(4u, AgTestLog::seen.size());
    EXPECT_EQ(22u, AgTestLog::seen[2].kind * 10 + AgTestLog::seen[2].value);
    EXPECT_EQ(23u, AgTestLog::seen[3].kind * 10 + AgTestLog::seen[3].value);
}

}  // namespace
