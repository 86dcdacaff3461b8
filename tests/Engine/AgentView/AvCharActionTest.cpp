#include "AvCharTestSupport.h"
#include "ChCli.h"
#include <bit>

// The character action queue: order, effects tied to the actions that
// cause them, deferred callbacks, fast-forward, flushes and congestion.

namespace {

class AvCharAction : public AvCharTest {
protected:
    // Layer 3's state bit: an effect whose running shows in the view's
    // current state word.
    static constexpr uint32_t kMark = kAvStateLayer3;

    // The idle fidget's timer stands apart from the queue's work.
    static bool QueueEmpty(AvCharView* v) {
        for (auto* t = ListFirstAs<IAgentView::CTrigger>(&v->triggers); t;
             t = ListNextAs<IAgentView::CTrigger>(&v->triggers, t))
            if (t->kind != kAvTrigFidget)
                return false;
        return ListEmpty(&v->actionQueue) && ListEmpty(&v->activeActions);
    }
    static uint32_t HeadType(AvCharView* v) {
        const auto* a = ListFirstAs<IAgentView::ActionChar>(&v->actionQueue);
        return a ? a->type : 99;
    }
};

std::vector<uintptr_t> s_ran;
void Ran(uintptr_t user) { s_ran.push_back(user); }

}  // namespace

TEST_F(AvCharAction, EffectsAfterAnImpactWaitForTheAttackersImpactTrigger) {
    struct Case {
        const char* name;
        bool flush;  // the attacker's view is flushed instead of played
    } kCases[] = {{"played", false}, {"flushed", true}};
    AgentId id = 10;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ++id;
        AvCharView* target = Char(id, 100, 100 * float(id));
        ++id;
        AvCharView* attacker = Char(id, 200, 100 * float(id));
        ASSERT_TRUE(target && attacker);
        AvCharQueueImpactAction(attacker);
        AvCharQueueState(target, kMark);
        Frame();
        // The attacker waits on its impact; the target's effect with it.
        EXPECT_EQ(0u, target->current.state & kMark);
        ASSERT_NE(nullptr, AvCharFindTrigger(attacker, kAvTrigImpact));
        ASSERT_FALSE(ListEmpty(&attacker->activeActions));
        if (c.flush) {
            attacker->Flush();
            EXPECT_TRUE(QueueEmpty(attacker));
            // No time passes: the target's own pass shows it.
            AvCharProcessEffects(target);
        } else {
            Frame();  // the impact trigger fires as the clock moves
        }
        EXPECT_EQ(kMark, target->current.state & kMark);
        // Played or flushed, the impact is over (the combat stance it
        // began may outlast it).
        EXPECT_TRUE(ListEmpty(&attacker->actionQueue) && ListEmpty(&attacker->activeActions));
        EXPECT_EQ(nullptr, AvCharFindTrigger(attacker, kAvTrigImpact));
        AvDestroyCharView(id - 1);
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharAction, ADeferredCallbackRunsOnceEveryEarlierActionHasFinished) {
    AvCharView* a = Char(5, 100, 0);
    AvCharView* b = Char(6, 200, 0);
    ASSERT_TRUE(a && b);
    s_ran.clear();
    // Nothing queued anywhere: at once.
    AvCharDefer(Ran, 1);
    EXPECT_EQ((std::vector<uintptr_t>{1}), s_ran);

    // Behind actions of two views: after the last of them.
    AvCharQueueImpactAction(a);
    AvCharQueueSkillRelease(b);
    AvCharDefer(Ran, 2);
    AvCharQueueImpactAction(a);  // queued after it: not waited for
    EXPECT_EQ((std::vector<uintptr_t>{1}), s_ran);
    Frame();  // both wait on their triggers
    EXPECT_EQ((std::vector<uintptr_t>{1}), s_ran);
    b->Flush();  // b's part done, a's first impact still waits
    EXPECT_EQ((std::vector<uintptr_t>{1}), s_ran);
    Frame();
    EXPECT_EQ((std::vector<uintptr_t>{1, 2}), s_ran);
    s_ran.clear();
}

TEST_F(AvCharAction, ABurstOlderThanTwoSecondsPlaysToTheEndInOneFrame) {
    struct Case {
        const char* name;
        double age;  // seconds the burst waited unplayed
        bool done;   // played out in one frame
    } kCases[] = {{"fresh", 0.5, false}, {"stale", 2.5, true}};
    AgentId id = 20;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ++id;
        AvCharView* v = Char(id, 100 * float(id), 0);
        ASSERT_TRUE(v);
        // Each impact and release holds the queue until its trigger fires.
        AvCharQueueImpactAction(v);
        AvCharQueueAttack(v, 0, 0);
        AvCharQueueSkillActivation(v, 0, 12);
        AvCharQueueSkillRelease(v);
        AvCharQueueSkillEnd(v);
        AvCharQueueEmote(v, 0x1234, 0, 0);
        AvClockAdvance(c.age);  // the clock alone: no view played meanwhile
        Frame();
        EXPECT_EQ(c.done, QueueEmpty(v));
        EXPECT_EQ(c.done, AvCharGlobalListEmpty());
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharAction, DuringAKnockDownOnlyActionsThatWaitForATriggerStart) {
    // An equip whose begin knocks the character down: the dispatch that
    // began it goes on under the knock-down's busy bit.
    AvCharGetPlugins().equip = [](AvCharView* v, uint32_t, uint32_t) { AvCharPlayKindNatural(v, 55); };
    struct Case {
        uint32_t type;
        bool starts;
    } kCases[] = {
        {0, true},   {1, true},   {11, true},  {17, true},  {18, true},  {22, true},  {3, false},
        {5, false},  {2, false},  {6, false},  {9, false},  {13, false}, {19, false}, {21, false},
        {23, false}, {24, false}, {25, false}, {27, false}, {15, false}, {7, false},  {8, false},
        {12, false},
    };
    AvCharView* v = Char(7, 100, 0);
    ASSERT_TRUE(v);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        AvCharQueueEquip(v, 0, 1);
        AvCharQueueAction(v, c.type);
        AvCharProcessActions(v);
        ASSERT_NE(0u, v->animBits & kAvAnimBusy);
        EXPECT_EQ(c.starts, ListEmpty(&v->actionQueue));
        v->Flush();
        EXPECT_TRUE(QueueEmpty(v));
    }
    // In a row: the impact and the release start, the attack holds the
    // emote behind it.
    AvCharQueueEquip(v, 0, 1);
    AvCharQueueImpactAction(v);
    AvCharQueueSkillRelease(v);
    AvCharQueueAttack(v, 0, 0);
    AvCharQueueEmote(v, 0x1234, 0, 0);
    AvCharProcessActions(v);
    EXPECT_EQ(3u, HeadType(v));
    EXPECT_NE(nullptr, AvCharFindTrigger(v, kAvTrigImpact));
    EXPECT_NE(nullptr, AvCharFindTrigger(v, kAvTrigRelease));
    v->Flush();
    EXPECT_TRUE(QueueEmpty(v));
}

TEST_F(AvCharAction, QueuingSetsClearsOrLeavesTheEffectSource) {
    enum { Set, Clear, Leave };
    struct Case {
        uint32_t type;
        int does;
    } kCases[] = {
        {0, Set},    {1, Set},    {11, Set},   {12, Set},    {17, Set},   {18, Set},   {22, Set},
        {3, Clear},  {5, Clear},  {6, Clear},  {7, Clear},   {8, Clear},  {9, Clear},  {13, Clear},
        {15, Clear}, {21, Clear}, {25, Clear}, {27, Clear},  {2, Leave},  {19, Leave}, {23, Leave},
        {24, Leave},
    };
    AvCharView* before = Char(8, 100, 0);
    AvCharView* v = Char(9, 200, 0);
    ASSERT_TRUE(before && v);
    void (*const queue[28])(AvCharView*) = {
        [](AvCharView* v) { AvCharQueueImpactAction(v); },
        [](AvCharView* v) { AvCharQueueSecondImpactAction(v); },
        [](AvCharView* v) { AvCharQueueActionEnd(v); },
        [](AvCharView* v) { AvCharQueueAttack(v, 0, 0); },
        nullptr,
        [](AvCharView* v) { AvCharQueueEmote(v, 1, 0, 0); },
        [](AvCharView* v) { AvCharQueueCheer(v, 1); },
        [](AvCharView* v) { AvCharQueueKeyedEffect(v, 1, 3); },
        [](AvCharView* v) { AvCharQueueKeyedBonus(v, 1, 3); },
        [](AvCharView* v) { AvCharQueueEquip(v, 0, 5); },
        nullptr,
        [](AvCharView* v) { AvCharQueueProjectile(v, 1, 0.5f, 2, 0, 0, 0); },
        [](AvCharView* v) { AvCharQueueProjectileHit(v->agentId, 1, 0); },
        [](AvCharView* v) { AvCharQueuePickUp(v, 1); },
        nullptr,
        [](AvCharView* v) { AvCharQueueCompositeRefresh(v); },
        nullptr,
        [](AvCharView* v) { AvCharQueueSkillImpact(v); },
        [](AvCharView* v) { AvCharQueueSkillSecondImpact(v); },
        [](AvCharView* v) { AvCharQueueSkillEnd(v); },
        nullptr,
        [](AvCharView* v) { AvCharQueueSkillActivation(v, 0, 1); },
        [](AvCharView* v) { AvCharQueueSkillRelease(v); },
        [](AvCharView* v) { AvCharQueueSkillInterrupt(v); },
        [](AvCharView* v) { AvCharQueueCastTime(v, 1.0f); },
        [](AvCharView* v) { AvCharQueueSkillCast(v, 0, 1); },
        nullptr,
        [](AvCharView* v) { AvCharQueueWeapons(v, 0); },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(queue[c.type]);
        AvCharQueueImpactAction(before);  // the source before: {8, 0}
        queue[c.type](v);
        AgentId agent = 0;
        uint32_t type = 0;
        const bool set = AvCharGetEffectSource(&agent, &type);
        if (c.does == Clear) {
            EXPECT_FALSE(set);
        } else {
            ASSERT_TRUE(set);
            EXPECT_EQ(c.does == Set ? 9u : 8u, agent);
            EXPECT_EQ(c.does == Set ? c.type : 0u, type);
        }
        before->Flush();
        v->Flush();
        ASSERT_TRUE(QueueEmpty(before) && QueueEmpty(v));
    }

    // A hit for a shooter without a view goes to the default view and
    // clears the source.
    AvCharQueueImpactAction(before);
    AvCharQueueProjectileHit(77, 3, 0);
    AgentId agent = 0;
    uint32_t type = 0;
    EXPECT_FALSE(AvCharGetEffectSource(&agent, &type));
    AvCharView* fallback = AvCharGetDefaultView();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(12u, HeadType(fallback));
    before->Flush();
    AvCharFlushShared();
    EXPECT_TRUE(QueueEmpty(fallback));
}

TEST_F(AvCharAction, AnEffectIsTiedToTheFirstQueuedActionOfTheSourceType) {
    AvCharView* source = Char(11, 100, 0);
    AvCharView* target = Char(12, 200, 0);
    ASSERT_TRUE(source && target);

    // Two impacts queued: the effect waits for the first.
    AvCharQueueImpactAction(source);
    AvCharQueueImpactAction(source);
    IAgentView::EffectChar* e = AvCharQueueEffect(target, 18);
    e->payload[0] = kMark;
    const auto* first = ListFirstAs<IAgentView::ActionChar>(&source->actionQueue);
    EXPECT_EQ(first, e->cause);
    source->Flush();
    AvCharProcessEffects(target);
    EXPECT_EQ(kMark, target->current.state & kMark);

    // An impact that has left the queue (started, waiting on its trigger)
    // ties nothing: the effect runs with its view's next pass.
    AvCharQueueImpactAction(source);
    AvCharProcessActions(source);
    ASSERT_TRUE(ListEmpty(&source->actionQueue));
    e = AvCharQueueEffect(target, 18);
    e->payload[0] = 0;
    EXPECT_EQ(nullptr, e->cause);
    AvCharProcessEffects(target);
    EXPECT_EQ(0u, target->current.state & kMark);
    source->Flush();
}

TEST_F(AvCharAction, AFlushRunsEffectsFirstAndLeavesNothingBehind) {
    AvCharView* v = Char(13, 100, 0);
    AvCharView* other = Char(14, 200, 0);
    ASSERT_TRUE(v && other);
    // Its own effect waits for another view's impact: the flush runs it
    // all the same.
    AvCharQueueImpactAction(other);
    AvCharQueueState(v, kMark);
    // Its queue: an attack under a busy animation, impacts, a projectile
    // and the hit it waits for, a callback behind them.
    AvCharPlayKindNatural(v, 55);
    AvCharQueueImpactAction(v);
    AvCharQueueSecondImpactAction(v);
    AvCharQueueProjectile(v, 5, 0.5f, 1, 0, 0, 0);
    AvCharQueueProjectileHit(v->agentId, 5, 0);
    AvCharQueueAttack(v, 0, 0);
    AvCharQueueSkillRelease(v);
    s_ran.clear();
    AvCharDefer(Ran, 3);
    AvCharProcessActions(v);
    v->Flush();
    EXPECT_TRUE(QueueEmpty(v));
    EXPECT_EQ(kMark, v->current.state & kMark);
    EXPECT_TRUE(ListEmpty(&v->effects));
    // The other view's impact still holds the callback.
    EXPECT_TRUE(s_ran.empty());
    other->Flush();
    EXPECT_EQ((std::vector<uintptr_t>{3}), s_ran);
    s_ran.clear();
}

TEST_F(AvCharAction, AQueueWaitingOverSixSecondsLogsAndPlaysOn) {
    AvCharView* v = Char(15, 100, 0);
    ASSERT_TRUE(v);
    struct Case {
        const char* name;
        double wait;
        bool logged;
    } kCases[] = {{"five seconds", 5.0, false}, {"seven seconds", 7.0, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        // Busy with nothing to end it: only the congestion check lets go.
        v->animBits |= kAvAnimBusy;
        AvCharQueueAttack(v, 0, 0);
        AvClockAdvance(c.wait);
        AvCharUpdateActions(v);
        EXPECT_EQ(c.logged, Logged(2, L"ActionChar queue congestion"));
        EXPECT_EQ(c.logged, ListEmpty(&v->actionQueue));
        v->Flush();
    }
}

TEST_F(AvCharAction, TheManagerFlushesEveryCharacterWhenTheOldestActionIsOverFiveSeconds) {
    struct Case {
        const char* name;
        double clockAtQueue;
        double wait;
        bool congested;
    } kCases[] = {
        {"within the first 30 s", 0, 6.0, false},
        {"later, 4 s", 40, 4.0, false},
        {"later, 6 s", 40, 6.0, true},
    };
    AgentId id = 20;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AvClockAdvance(c.clockAtQueue);
        ++id;
        AvCharView* held = Char(id, 100, 100 * float(id));
        ++id;
        AvCharView* other = Char(id, 200, 100 * float(id));
        ASSERT_TRUE(held && other);
        held->animBits |= kAvAnimBusy;
        AvCharQueueAttack(held, 0, 0);
        AvCharQueueProjectileHit(999, 4, 0);  // on the shared default view
        AvCharQueueImpactAction(other);
        logged.clear();
        AvClockAdvance(c.wait);
        EXPECT_EQ(c.congested, AvCharIsQueueCongested());
        Frame(0.001f);
        EXPECT_EQ(c.congested, Logged(2, L"Sequence queue congestion"));
        if (c.congested) {
            EXPECT_TRUE(QueueEmpty(held));
            EXPECT_TRUE(QueueEmpty(other));
            EXPECT_TRUE(QueueEmpty(AvCharGetDefaultView()));
            EXPECT_TRUE(AvCharGlobalListEmpty());
        }
        held->Flush();
        other->Flush();
        AvCharFlushShared();
        AvDestroyCharView(id - 1);
        AvDestroyCharView(id);
    }
}

TEST(AvCharActionDeathTest, AnActionTypeOutsideTheTableAsserts) {
    EXPECT_DEATH(
        {
            AvCharView view(0, kAvTypeChar);
            AvCharQueueAction(&view, 4);
        },
        "AvCharAction\\.cpp");
}

TEST_F(AvCharAction, TheApiRefusesActionTypesWithoutAQueueOperation) {
    AvCharView* v = Char(30, 100, 0);
    ASSERT_TRUE(v);
    struct Case {
        uint32_t type;
        bool queued;
    } kCases[] = {{3, true}, {22, true}, {25, true},  {4, false}, {9, false}, {10, false}, {11, false},
                  {14, false}, {16, false}, {20, false}, {26, false}, {27, false}, {28, false}, {0xFFFFFFFF, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        logged.clear();
        AvCharPlayKindNatural(v, 55);  // busy: a queued action stays queued
        AvQueueAction(30, c.type, 0, 0, 0, 0);
        EXPECT_EQ(c.queued, !ListEmpty(&v->actionQueue) || !ListEmpty(&v->activeActions));
        EXPECT_EQ(!c.queued, Logged(2, L"AvQueueAction(): action type"));
        v->Flush();
    }
}

namespace {
std::vector<uint32_t> s_fired;  // kinds the view's trigger handlers saw
}

TEST_F(AvCharAction, AFlushFiresTriggersOfFiringKindsAndCancelsTheOthers) {
    AvCharView* v = Char(31, 100, 0);
    ASSERT_TRUE(v);
    s_fired.clear();
    AvCharPlugins& p = AvCharGetPlugins();
    p.onTrigger = [](AvCharView*, IAgentView::CTrigger* t) { s_fired.push_back(t->kind); };
    p.itemsPickedUp = [](AgentId agent) { s_fired.push_back(1000 + agent); };
    struct Case {
        uint32_t kind;
        bool fires;
    } kCases[] = {{kAvTrigGlow, true},     {kAvTrigSequenceEnd, true}, {kAvTrigAttack, true},
                  {kAvTrigCast, true},     {kAvTrigFidget, false},     {kAvTrigFootstep, false},
                  {kAvTrigSpark, true},    {kAvTrigKnockDown, true},   {kAvTrigDetachFaded, true},
                  {11, false},             {12, false},                {17, false},
                  {20, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        s_fired.clear();
        AvCharStartTrigger(v, 30.0f, c.kind, 0, 0);
        v->Flush();
        EXPECT_EQ(c.fires ? std::vector<uint32_t>{c.kind} : std::vector<uint32_t>{}, s_fired);
        EXPECT_TRUE(QueueEmpty(v));
    }
    // The pickup fires its own handler.
    s_fired.clear();
    AvCharStartTrigger(v, 30.0f, kAvTrigPickUp, 0, 0);
    v->Flush();
    EXPECT_EQ((std::vector<uint32_t>{1031}), s_fired);
    s_fired.clear();
}

TEST_F(AvCharAction, AFlushOfABurstLongerThanItsRoundsLogsAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        int pairs;  // impact then attack: one flush round each
        bool logged;
    } kCases[] = {{"within the rounds", 90, false}, {"past them", 120, true}};
    AvCharView* v = Char(32, 100, 0);
    ASSERT_TRUE(v);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        for (int i = 0; i < c.pairs; ++i) {
            AvCharQueueImpactAction(v);
            AvCharQueueAttack(v, 0, 0);
        }
        s_ran.clear();
        AvCharDefer(Ran, 9);
        v->Flush();
        EXPECT_TRUE(QueueEmpty(v));
        EXPECT_EQ(c.logged, Logged(2, L"AvCharFlushQueues(): agent 32: actions left unplayed"));
        EXPECT_EQ((std::vector<uintptr_t>{9}), s_ran);
    }
    s_ran.clear();
}

TEST_F(AvCharAction, TheApiPutsItsWordsInTheirPayloadPlaces) {
    AvCharView* v = Char(33, 100, 0);
    ASSERT_TRUE(v);
    struct Case {
        uint32_t type;
        uint32_t words[4];  // a, b, c, d of the call
        uint32_t payload[4];  // word 3: the off hand
    } kCases[] = {
        {3, {9, 0x40, 0, 0}, {9, 0, 0x40, 0}},
        {3, {9, 0x40, 1, 0}, {9, 0, 0x40, 1}},
        {5, {0x1234, 2, 0x11, 0}, {0x1234, 0x11, 2, 0}},
        {6, {7, 2, 0, 0}, {0, 2, 0, 0}},
        {7, {0x55, 6, 0, 0}, {0x55, 6, 0, 0}},
        {8, {0x56, 12, 0, 0}, {0x56, 12, 0, 0}},
        {13, {77, 0, 0, 0}, {77, 0, 0, 0}},
        {21, {9, 0x10123, 0, 0}, {9, 0, 0x123, 0}},
        {21, {9, 0x10123, 1, 0}, {9, 0, 0x123, 1}},
        {25, {9, 300, 0, 0}, {9, 300, 0, 0}},
        {24, {0x3F800000, 0, 0, 0}, {0x3F800000, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        AvCharPlayKindNatural(v, 55);  // busy: nothing starts before the check
        AvCharQueueImpactAction(v);
        AvCharProcessActions(v);
        ASSERT_TRUE(ListEmpty(&v->actionQueue));
        AvQueueAction(33, c.type, c.words[0], c.words[1], c.words[2], c.words[3]);
        const auto* a = ListFirstAs<IAgentView::ActionChar>(&v->actionQueue);
        ASSERT_TRUE(a);
        EXPECT_EQ(c.type, a->type);
        EXPECT_EQ((std::vector<uint32_t>(c.payload, c.payload + 4)), (std::vector<uint32_t>(a->payload, a->payload + 4)));
        v->Flush();
    }
}

namespace {
std::vector<uint32_t> s_statEvents;
void HearStat(uint32_t, uintptr_t stat, uintptr_t) { s_statEvents.push_back(uint32_t(stat)); }
}  // namespace

TEST_F(AvCharAction, TheCharacterClientsStatRefreshWaitsForTheQueuedActions) {
    AvCharView* v = Char(34, 100, 0);
    ASSERT_TRUE(v);
    s_statEvents.clear();
    FrRegisterBroadcast(HearStat, kChCliEventStat.code);
    struct Case {
        const char* name;
        bool queued;
    } kCases[] = {{"nothing queued", false}, {"an impact queued", true}};
    uint32_t stat = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        s_statEvents.clear();
        if (c.queued)
            AvCharQueueImpactAction(v);
        ASSERT_TRUE(ChCliRecvCharStatAdd(stat, 3));
        EXPECT_EQ(c.queued, s_statEvents.empty());
        v->Flush();
        EXPECT_EQ((std::vector<uint32_t>{stat}), s_statEvents);
        ++stat;
    }
    FrUnregisterBroadcast(HearStat, kChCliEventStat.code);
    s_statEvents.clear();
}

// A character's shot as message 0xa5 brings it: the character client hands
// it to the agent's view, which queues the launch for its release with the
// key, the flight time, the effect and the point; an agent the agent
// engine does not know is refused and queues nothing.
TEST_F(AvCharAction, TheServersShotOfACharacterIsQueuedOnItsView) {
    AvCharView* v = Char(36, 100, 0);
    ASSERT_TRUE(v);
    AvCharPlayKindNatural(v, 55);  // busy: the launch stays queued
    const float flight = 0.75f, x = 300, y = -40;
    ASSERT_TRUE(ChCliRecvProjectile(36, x, y, 2, 0x55, std::bit_cast<uint32_t>(flight), 143, 0));
    const auto* a = ListFirstAs<IAgentView::ActionChar>(&v->actionQueue);
    ASSERT_TRUE(a);
    EXPECT_EQ(11u, a->type);
    EXPECT_EQ((std::vector<uint32_t>{0x55, std::bit_cast<uint32_t>(flight), 143, std::bit_cast<uint32_t>(x),
                                     std::bit_cast<uint32_t>(y), 2}),
              (std::vector<uint32_t>(a->payload, a->payload + 6)));
    EXPECT_FALSE(ChCliRecvProjectile(99, x, y, 2, 0x56, 0, 143, 0));
    EXPECT_EQ(a, ListLastAs<IAgentView::ActionChar>(&v->actionQueue));
    v->Flush();
}
