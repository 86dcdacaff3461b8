/*
 * Tests the selection module of the agent views: the selected and automatic target pair, how it
 * marks and lights views, the broadcast sent on each change, how the automatic target is scored
 * and how often it is re-evaluated, flags and the move marker planted as ghost effects, and what
 * hiding the views does to all of these. The fixture installs its own map-kind and appearance
 * callbacks. It listens to the selection broadcast through Heard and routes ghost creation to
 * Ghosts, so each test can read back what the module sent and made. The static records are cleared
 * before the base fixture's SetUp runs and again at TearDown, so no test sees another's events or
 * ghosts.
 */
#include "AvCharTestSupport.h"
#include "AvMarker.h"
#include "AvSelect.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// The selection events heard, word by word.
struct Heard {
    static inline std::vector<AvSelectionEvent> events;
    static void Receive(uint32_t, uintptr_t wparam, uintptr_t) {
        // wparam carries a pointer to the event, and the event is copied into the vector by value,
        // so the record does not depend on that storage once the call returns.
        events.push_back(*reinterpret_cast<const AvSelectionEvent*>(wparam));
    }
};

// Ghost effects of the test's own: numbered handles, with what was made
// and what was ended.
struct FakeGhost {
    // file, at and seconds are stored as Create received them. ended is set only by End (or by
    // hand in a test), and onEnd is stored by SetEnd so a test can play out a ghost's expiry
    // itself.
    uint32_t file;
    AgPos at;
    float seconds;
    bool ended;
    void (*onEnd)(HHandle);
};
struct Ghosts {
    static inline std::vector<FakeGhost> made;
    // Index i maps to (i + 1) * 16, so the first ghost's handle is 16 rather than null; Of
    // reverses this, so handle 32 gives 32 / 16 - 1 = index 1.
    static HHandle Handle(size_t i) { return reinterpret_cast<HHandle>(uintptr_t(i + 1) * 16); }
    static FakeGhost& Of(HHandle h) { return made[reinterpret_cast<uintptr_t>(h) / 16 - 1]; }
    static HHandle Create(uint32_t file, const AgPos& at, float seconds) {
        // A new ghost starts live and has no end callback until SetEnd is called.
        made.push_back({file, at, seconds, false, nullptr});
        return Handle(made.size() - 1);
    }
    static void SetEnd(HHandle h, void (*onEnd)(HHandle)) { Of(h).onEnd = onEnd; }
    static void End(HHandle h) { Of(h).ended = true; }
    // made is only cleared in SetUp and TearDown, never shrunk within a test, so the count of live
    // ghosts covers every ghost the test made.
    static size_t Live() {
        size_t n = 0;
        for (const FakeGhost& g : made)
            n += g.ended ? 0 : 1;
        return n;
    }
};

constexpr uint32_t kHostile = 0x800;  // a bit of the hostile mask
constexpr uint32_t kNearby = 0x80;    // a bit of the nearby mask
// The test writes this into word 4 of an agent's appearance to forbid selecting that character;
// 0xFFFEFFFF has every other bit set and still allows it.
constexpr uint32_t kNoSelectAppearance = 0x10000;

class AvSelect : public AvCharTest {
protected:
    // The map kind returned by the game state's missionMap callback. The module reads it through
    // AvMapSnapshotTake, so a change only counts after a new snapshot.
    static inline uint32_t missionMap = 1;
    static inline std::vector<std::pair<AgentId, uint32_t>> appearanceFlags;
    // One buffer shared by every lookup: each hit overwrites word 4, so a returned pointer holds
    // only the latest agent's flags.
    static inline uint32_t appearance[8];

    void SetUp() override {
        missionMap = 1;
        appearanceFlags.clear();
        Heard::events.clear();
        Ghosts::made.clear();
        AvCharTest::SetUp();
        AvGameState& g = AvGetGameState();
        // The lambda reads the static member, so a test can change the map kind between snapshots
        // without reinstalling the callback.
        g.missionMap = [] { return missionMap; };
        g.agentAppearance = [](AgentId agent) -> const uint32_t* {
            // Only agents listed in appearanceFlags have an appearance; any other agent gets
            // nullptr.
            for (const auto& [a, flags] : appearanceFlags)
                if (a == agent) {
                    appearance[4] = flags;
                    return appearance;
                }
            return nullptr;
        };
        // The snapshot is taken after the callback is installed, so every test starts on map kind
        // 1.
        AvMapSnapshotTake();
        // The fourth operation is left null; the tests never need it.
        AvMarkerGetGhostOps() = {Ghosts::Create, Ghosts::SetEnd, Ghosts::End, nullptr};
        FrRegisterBroadcast(Heard::Receive, kAvEventSelection.code);
        AvSetFocusPoint({0, 0, 0});
        // The camera looks along +y.
        AvCameraSet({0, -500, -1000}, {0, 0, 0});
    }
    // The listener is removed before the base teardown and the ghost ops are reset after it, so
    // anything the base fixture shuts down still reaches the fake ghosts.
    void TearDown() override {
        FrUnregisterBroadcast(Heard::Receive, kAvEventSelection.code);
        AvCharTest::TearDown();
        AvMarkerGetGhostOps() = {};
        Ghosts::made.clear();
        Heard::events.clear();
    }
    // A plain view standing at (x, y) that passes the filter bits.
    AvTestView* At(AgentId id, float x, float y, uint32_t filter) {
        // The position is set again on the view after View() makes it, so selection distances are
        // measured from (x, y, 0).
        AvTestView* v = View(id, x, y, kAvTypeGadget, filter);
        v->position = {x, y, 0};
        return v;
    }
    static bool Marked(AgentId a) { return AvGetView(a)->flags & kAvFlagMarked; }
    static bool Lit(AgentId a) { return AvGetView(a)->flags & kAvFlagHighlighted; }
};

}  // namespace

TEST_F(AvSelect, SelectedIsMarkedAndTheAutoTargetLitUnlessTheSelectedIsOfAllegianceThree) {
    static const struct {
        const char* name;
        uint32_t relation;  // 0: not a character
        bool lit;
    } kCases[] = {
        {"hostile character", 4, true},
        {"character of allegiance 3", 3, false},
        {"character of allegiance 2", 2, true},
        {"no character", 0, true},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case takes two new ids, so no case meets an agent left over from an earlier one.
        const AgentId selected = id++, autoTarget = id++;
        if (c.relation)
            ASSERT_TRUE(Char(selected, 100, 0, c.relation));
        else
            At(selected, 100, 0, 0);
        At(autoTarget, 200, 0, 0);
        // The first argument is the selected agent and the second the automatic target; with no
        // selection, the automatic target alone is marked.
        AvSetSelection(0, autoTarget);
        EXPECT_TRUE(Marked(autoTarget)) << "alone it is the primary";
        AvSelectAgent(selected);
        EXPECT_EQ(selected, AvGetSelected());
        EXPECT_EQ(autoTarget, AvGetAutoTarget());
        EXPECT_EQ(selected, AvGetSelectedOrAuto());
        EXPECT_TRUE(Marked(selected));
        EXPECT_FALSE(Marked(autoTarget));
        // The automatic target stays lit beside a selection unless the selected agent is a
        // character with relation 3.
        EXPECT_EQ(c.lit, Lit(autoTarget));
        EXPECT_FALSE(Lit(selected));
        AvSetSelection(0, 0);
        EXPECT_FALSE(Marked(selected));
        EXPECT_FALSE(Lit(autoTarget));
    }
}

TEST_F(AvSelect, EveryChangeOfThePairIsBroadcastWithWhatChanged) {
    At(2, 100, 0, 0);
    At(3, 200, 0, 0);
    At(4, 300, 0, 0);
    AvSelectAgent(2);
    AvSetSelection(2, 3);  // only the automatic target
    // Setting the same pair again sends nothing, so three calls that change the pair give exactly
    // three events.
    AvSetSelection(2, 3);  // nothing changes: nothing is sent
    AvSetSelection(0, 4);
    ASSERT_EQ(3u, Heard::events.size());
    const AvSelectionEvent& first = Heard::events[0];
    EXPECT_EQ((AvSelectionEvent{2, 1, 0, 0, 2, 1}), first);
    const AvSelectionEvent& autoOnly = Heard::events[1];
    EXPECT_EQ((AvSelectionEvent{2, 0, 3, 1, 2, 0}), autoOnly);
    const AvSelectionEvent& cleared = Heard::events[2];
    EXPECT_EQ((AvSelectionEvent{4, 1, 4, 1, 0, 1}), cleared);
}

TEST(AvSelectScore, AheadBeatsTheSideAndClosenessEndsAt168) {
    const Vec2 look{0, 1};
    // Straight ahead beats the side at the same distance.
    EXPECT_GT(AvSelectHostileScore({0, 100}, look), AvSelectHostileScore({100, 0}, look));
    EXPECT_GT(AvSelectHostileScore({0, 100}, look), AvSelectHostileScore({-100, 0}, look));
    // To the side only closeness counts: nothing left of it from 168 on.
    static const float kSide[] = {168, 200, 600, 1200};
    for (float d : kSide) {
        SCOPED_TRACE(d);
        EXPECT_EQ(0.0f, AvSelectHostileScore({d, 0}, look));
        // Behind the viewer, as to the side, the score is already zero at 168.
        EXPECT_EQ(0.0f, AvSelectHostileScore({0, -d}, look)) << "behind";
    }
    EXPECT_GT(AvSelectHostileScore({150, 0}, look), 0.0f);
    // Ahead, beyond 168 the score falls only with the long reach.
    EXPECT_GT(AvSelectHostileScore({0, 200}, look), AvSelectHostileScore({0, 1000}, look));
    EXPECT_GT(AvSelectHostileScore({0, 1000}, look), 0.0f);
    // Ahead, the score is still above zero at 1000 and is zero at 1251.
    EXPECT_EQ(0.0f, AvSelectHostileScore({0, 1251}, look)) << "out of reach";
}

TEST_F(AvSelect, AutomaticTargetIsTheBestHostile) {
    At(2, 100, 0, kHostile);   // to the side
    At(3, 0, 100, kHostile);   // straight ahead
    // Agent 4 is nearest, but it lacks the hostile bit, so it is never a candidate.
    At(4, 0, 50, 0);           // not hostile
    AvSetAutoHostile(true);
    EXPECT_EQ(3u, AvGetAutoTarget());
    EXPECT_TRUE(Marked(3));
    AvSetAutoHostile(false);
    // Turning the rule off clears the target in the same call, without waiting for an update.
    EXPECT_EQ(0u, AvGetAutoTarget()) << "switching the rule off evaluates at once";
}

TEST_F(AvSelect, ChallengerNeedsTheBoostWhileTheTargetIsFresh) {
    // The current target ahead at 150; challengers ahead nearer.
    static const struct {
        float y;
        bool winsAtOnce;
    } kCases[] = {
        {140, false},  // about 2% better: within the boost of 1.1
        {60, true},    // far better
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.y);
        const AgentId current = id++, challenger = id++;
        At(current, 0, 150, kHostile);
        AvTestView* other = At(challenger, 0, c.y, 0);
        AvSetAutoHostile(true);
        ASSERT_EQ(current, AvGetAutoTarget());
        other->filterMask = kHostile;
        // The comment's 0.19 s left after 0.01 s means freshness lasts 0.2 s; the 0.5 s update
        // that follows does not evaluate, but it uses up the rest.
        AvSelectUpdate(0.01f);  // evaluates: 0.19 s of stickiness left
        EXPECT_EQ(c.winsAtOnce ? challenger : current, AvGetAutoTarget());
        AvSelectUpdate(0.5f);  // skipped, but the stickiness runs out
        AvSelectUpdate(0.01f);
        EXPECT_EQ(challenger, AvGetAutoTarget()) << "once the target is no longer fresh the better one wins";
        AvSetAutoHostile(false);
        // The case's agents are cleared of flags and masks, and one more update runs, so the next
        // case starts with the countdown at an evaluation.
        AvGetView(current)->flags = 0;
        static_cast<AvTestView*>(AvGetView(current))->filterMask = 0;
        other->filterMask = 0;
        AvSelectUpdate(0.01f);  // keep the countdown at an evaluation next
    }
}

TEST_F(AvSelect, AutomaticTargetIsEvaluatedEverySecondUpdateAndNotWhileHidden) {
    AvSetAutoNearby(true);
    AvSelectUpdate(0.02f);  // evaluates: nothing near
    AvTestView* v = At(2, 50, 0, kNearby);
    // Updates alternate between evaluating and skipping, so the view added here is first seen on
    // the second update after it.
    AvSelectUpdate(0.02f);
    EXPECT_EQ(0u, AvGetAutoTarget()) << "the update after an evaluation skips";
    AvSelectUpdate(0.02f);
    EXPECT_EQ(2u, AvGetAutoTarget());
    v->filterMask = 0;
    AvSelectUpdate(0.02f);
    // Clearing the mask takes effect only on the next evaluating update.
    EXPECT_EQ(2u, AvGetAutoTarget());
    AvSelectUpdate(0.02f);
    EXPECT_EQ(0u, AvGetAutoTarget());

    v->filterMask = kNearby;
    AvHideBegin();
    // Four updates give two evaluations, and neither finds the view while the views are hidden.
    for (int i = 0; i < 4; ++i)
        AvSelectUpdate(0.02f);
    EXPECT_EQ(0u, AvGetAutoTarget()) << "hidden views give no target";
    AvHideEnd();
    AvSelectUpdate(0.02f);
    AvSelectUpdate(0.02f);
    EXPECT_EQ(2u, AvGetAutoTarget());
}

TEST_F(AvSelect, NearbyRuleTakesTheNearestWithin200) {
    At(2, 150, 0, kNearby);
    At(3, 0, 120, kNearby);
    At(4, 30, 0, 0);  // nearer, but not in the mask
    AvSetAutoNearby(true);
    EXPECT_EQ(3u, AvGetAutoTarget());
    AvSetAutoNearby(false);
    static_cast<AvTestView*>(AvGetView(3))->filterMask = 0;
    // The position is set through both pointer types, leaving the view 201 units away, just beyond
    // the 200 reach.
    static_cast<AvTestView*>(AvGetView(2))->position = {0, 201, 0};
    AvGetView(2)->position = {0, 201, 0};
    AvSetAutoNearby(true);
    EXPECT_EQ(0u, AvGetAutoTarget()) << "201 units away";
}

// The player's options choose the automatic target's rule and how a
// skill's floating number names the skill.
TEST_F(AvSelect, OptionsChooseTheAutomaticTargetAndTheSkillText) {
    At(2, 0, 100, kHostile);
    At(3, 0, 50, kNearby);
    // combat turns on the hostile rule and nonCombat the nearby rule; text decides the status
    // value. With both rules on, the hostile agent 2 wins over the nearer agent 3.
    static const struct {
        bool combat, nonCombat, text;
        AgentId target;
        uint32_t status;
    } kCases[] = {
        {false, false, false, 0, 0},
        {true, false, true, 2, 1},
        {false, true, false, 3, 0},
        {true, true, true, 2, 1},  // a hostile comes first
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.combat << c.nonCombat << c.text);
        AvSetOptions(c.combat, c.nonCombat, c.text);
        EXPECT_EQ(c.target, AvGetAutoTarget());
        EXPECT_EQ(c.status, AvGetStatusValue());
    }
    AvSetOptions(false, false, false);
}

TEST_F(AvSelect, PlantingAFlagTwiceKeepsOne) {
    const AgPos a{100, 200, 0, 0}, b{300, 400, 0, 0};
    EXPECT_TRUE(AvFlagPlace(3, a));
    // Planting index 3 again ends the first ghost, so only the second one stands.
    EXPECT_TRUE(AvFlagPlace(3, b));
    ASSERT_EQ(2u, Ghosts::made.size());
    EXPECT_TRUE(Ghosts::made[0].ended);
    EXPECT_FALSE(Ghosts::made[1].ended);
    EXPECT_EQ(1u, Ghosts::Live());
    EXPECT_EQ(Ghosts::Handle(1), AvFlagGet(3));
    EXPECT_EQ(254697u, Ghosts::made[1].file);
    EXPECT_EQ(300.0f, Ghosts::made[1].at.x);
    // An infinite duration keeps the flag until AvFlagRemove ends it.
    EXPECT_TRUE(std::isinf(Ghosts::made[1].seconds)) << "a flag stands until removed";
    AvFlagRemove(3);
    EXPECT_EQ(nullptr, AvFlagGet(3));
    EXPECT_EQ(0u, Ghosts::Live());
}

TEST_F(AvSelect, FlagFilesByIndex) {
    // Each flag index is planted with its own expected file, and all kAvFlagCount flags stand at
    // once.
    static const uint32_t kFiles[kAvFlagCount] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};
    for (uint32_t i = 0; i < kAvFlagCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(AvFlagPlace(i, {float(i), 0, 0, 0}));
        EXPECT_EQ(kFiles[i], Ghosts::Of(AvFlagGet(i)).file);
    }
    EXPECT_EQ(kAvFlagCount, Ghosts::Live());
}

TEST_F(AvSelect, MoveMarkerReplacesTheLastAndClearsWhenItsTimeIsOver) {
    EXPECT_TRUE(AvPlaceMoveMarker({10, 20, 0, 0}));
    EXPECT_TRUE(AvPlaceMoveMarker({30, 40, 0, 0}));
    ASSERT_EQ(2u, Ghosts::made.size());
    EXPECT_TRUE(Ghosts::made[0].ended);
    EXPECT_EQ(kAvMoveMarkerFile, Ghosts::made[1].file);
    // A duration of zero asks for the model's own length.
    EXPECT_EQ(0.0f, Ghosts::made[1].seconds) << "the model's own length";
    ASSERT_TRUE(Ghosts::made[1].onEnd);
    // This calls the end callback as the ghost module would when the marker's time runs out. The
    // fake only sets ended through End, so the test marks it ended itself to keep Live accurate.
    Ghosts::made[1].onEnd(Ghosts::Handle(1));  // its time is over
    Ghosts::made[1].ended = true;
    EXPECT_EQ(nullptr, AvGetMoveMarker());
}

TEST_F(AvSelect, NothingIsPlantedWhileViewsAreHidden) {
    AvHideBegin();
    EXPECT_FALSE(AvFlagPlace(0, {0, 0, 0, 0}));
    EXPECT_FALSE(AvPlaceMoveMarker({0, 0, 0, 0}));
    AvHideEnd();
    // Both placements refuse while hidden, and neither creates a ghost even after the hide ends.
    EXPECT_TRUE(Ghosts::made.empty());
}

TEST_F(AvSelect, RebuiltSelectedCharacterIsSelectedAgain) {
    ASSERT_TRUE(Char(5, 100, 0));
    AvSelectAgent(5);
    // Destroying the selected character's view clears the selection but keeps its id pending, so
    // rebuilding the same id selects it again and clears the pending id.
    AvDestroyCharView(5);
    EXPECT_EQ(0u, AvGetSelected());
    EXPECT_EQ(5u, AvSelectGetPendingReselect());
    ASSERT_TRUE(Char(5, 100, 0));
    EXPECT_EQ(5u, AvGetSelected());
    EXPECT_TRUE(Marked(5));
    EXPECT_EQ(0u, AvSelectGetPendingReselect());
}

TEST_F(AvSelect, WhileHiddenSelectingOnlyClearsThePendingAgent) {
    ASSERT_TRUE(Char(5, 100, 0));
    At(6, 200, 0, 0);
    AvSelectAgent(5);
    AvDestroyCharView(5);
    ASSERT_EQ(5u, AvSelectGetPendingReselect());
    AvHideBegin();
    Heard::events.clear();
    // While hidden, selecting only clears the pending id: nothing is selected and nothing is
    // broadcast, so the rebuilt character 5 is no longer reselected.
    AvSelectAgent(6);
    EXPECT_EQ(0u, AvSelectGetPendingReselect());
    EXPECT_EQ(0u, AvGetSelected());
    EXPECT_TRUE(Heard::events.empty());
    AvHideEnd();
    ASSERT_TRUE(Char(5, 100, 0));
    EXPECT_EQ(0u, AvGetSelected()) << "no longer waited for";
}

TEST_F(AvSelect, HidingSuspendsAndShowingRestoresTheSelection) {
    At(2, 100, 0, 0);
    At(3, 200, 0, 0);
    AvSelectAgent(2);
    AvSetOutlined(3);
    // AvSetOutlined sets kAvFlagSelected on the outlined view; hiding clears the selection and the
    // outline, and the end of the hide restores both.
    EXPECT_TRUE(AvGetView(3)->flags & kAvFlagSelected);
    AvHideBegin();
    EXPECT_EQ(0u, AvGetSelected());
    EXPECT_EQ(0u, AvGetOutlined());
    EXPECT_FALSE(Marked(2));
    AvHideEnd();
    EXPECT_EQ(2u, AvGetSelected());
    EXPECT_EQ(3u, AvGetOutlined());
    EXPECT_TRUE(Marked(2));
}

TEST_F(AvSelect, MaySelectOnlyOnExplorableMapsAndNotForbiddenCharacters) {
    static const struct {
        const char* name;
        uint32_t missionMap;
        uint32_t appearance;  // of the character
        bool character, plain;
    } kCases[] = {
        {"explorable or mission map", 1, 0, true, true},
        {"town or outpost", 0, 0, false, false},
        {"no map kind", 2, 0, false, false},
        {"appearance forbids it", 1, kNoSelectAppearance, false, true},
        {"other appearance flags", 1, 0xFFFEFFFF, true, true},
    };
    ASSERT_TRUE(Char(5, 100, 0));
    At(6, 200, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        missionMap = c.missionMap;
        // A new snapshot is needed for the case's map kind to take effect.
        AvMapSnapshotTake();
        appearanceFlags = {{5, c.appearance}, {6, kNoSelectAppearance}};
        EXPECT_EQ(c.character, AvSelectMaySelect(5));
        // Agent 6 is not a character, so its forbidding appearance is ignored; agent 7 has no view
        // at all.
        EXPECT_EQ(c.plain, AvSelectMaySelect(6)) << "only characters have appearances";
        EXPECT_FALSE(AvSelectMaySelect(7)) << "no view";
    }
}

TEST_F(AvSelect, RemovedAgentsLeaveThePairAndTheOutline) {
    At(2, 100, 0, 0);
    At(3, 200, 0, 0);
    AvSetSelection(2, 3);
    AvSetOutlined(3);
    // Removing the automatic target's view clears it from the pair and the outline and leaves the
    // selection. Removing agent 2, a plain view, sets no pending reselect.
    AvManagerRemoveView(AvGetView(3));
    EXPECT_EQ(2u, AvGetSelected());
    EXPECT_EQ(0u, AvGetAutoTarget());
    EXPECT_EQ(0u, AvGetOutlined());
    AvManagerRemoveView(AvGetView(2));
    EXPECT_EQ(0u, AvGetSelected());
    EXPECT_EQ(0u, AvSelectGetPendingReselect()) << "not a character";
}

TEST_F(AvSelect, RingsOfEachKind) {
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        SCOPED_TRACE(kind);
        HMapOverlay ring = AvSelectCreateRing(kind, 40);
        EXPECT_NE(nullptr, ring);
        HandleClose(ring);
    }
}

TEST(AvSelectDeathTest, RingKindOutOfRange) {
    // Kind 3 is out of range and the process dies with a message that names the source file.
    EXPECT_DEATH(AvSelectCreateRing(3, 10), "AvSelect\\.cpp");
}

TEST_F(AvSelect, SelectingAnAgentWithoutAViewIsRefused) {
    At(2, 100, 0, 0);
    AvSelectAgent(2);
    Heard::events.clear();
    logged.clear();
    // An agent without a view is refused with a logged message, and the current selection, its
    // marking and the event list stay as they were.
    AvSelectAgent(9);  // the server's word: no view
    EXPECT_TRUE(Logged(2, L"AvSelectAgent(): agent 9 has no view"));
    EXPECT_EQ(2u, AvGetSelected()) << "the selection stays";
    EXPECT_TRUE(Marked(2));
    EXPECT_TRUE(Heard::events.empty());
}

TEST_F(AvSelect, ShutdownForgetsTheGhostsTheGhostModuleFrees) {
    ASSERT_TRUE(AvFlagPlace(1, {0, 0, 0, 0}));
    ASSERT_TRUE(AvPlaceMoveMarker({5, 5, 0, 0}));
    AvFlagShutdown();
    AvSelectShutdown();
    EXPECT_EQ(nullptr, AvFlagGet(1));
    EXPECT_EQ(nullptr, AvGetMoveMarker());
    // Shutdown only forgets its handles; the fake ghosts are still live because End was not called
    // for them.
    EXPECT_EQ(2u, Ghosts::Live()) << "ended by the ghost module, not here";
    // The module is initialised again because the fixture's teardown shuts the views down once
    // more.
    AvSelectInit();  // the fixture's end shuts the views down again
}
