/*
 * Tests for the agent view manager: picking under the camera, target cycling, hiding, deferred
 * release, the order of a view's removal, culling, filters, the map snapshot, the engaged count
 * and auto-facing. Each test builds views with the fixture's View helper, places the camera with
 * Look when screen or camera positions matter, and picks the controlled agent with Player or
 * AvSetControlledAgent before asking the manager. Static state shared with captureless callbacks
 * (s_seen, s_removing, s_closed) is reset by the test that uses it.
 */
#include "AvTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "GrTransform.h"
#include "LogWatch.h"
#include <cmath>

namespace {

// The filter bit given to views that should be picked or cycled; the player view is made with mask
// 0 and never shows up in a cycle.
constexpr uint32_t kMask = 0x1;

class AvManager : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        // With the partition off every view counts as seen; tests of culling and cell listing
        // switch it on themselves.
        AvManagerUsePartition(false);
    }
    // The camera at eye looking at target, a 90-degree square view.
    static void Look(Vec3 eye, Vec3 target) {
        GrTransformIdentity(kGrTransformView);
        // Up is -z here, so the tests' z - 40 puts the eye 40 units above a view's position.
        GrTransformLookAt(kGrTransformView, eye, target, {0, 0, -1});
        GrTransformIdentity(kGrTransformProjection);
        // 1.5707963 is pi/2, the 90-degree field of view.
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.5707963f, 20000, 1);
        // The manager gets the eye as well; picking measures its near limit from it, as the first
        // test shows.
        AvCameraSet(eye, target);
    }
    // The player's own view at the origin facing +x, controlled.
    AvTestView* Player(float x = 0) {
        AvTestView* p = View(1, x, 0, kAvTypeGadget, 0);
        AvSetControlledAgent(1);
        return p;
    }
    // Ids in the order AvTargetListCycled gives, which the tests compare against the order
    // AvTargetNext walks.
    static std::vector<AgentId> Cycled() {
        Array<IAgentView*> views;
        AvTargetListCycled(&views);
        std::vector<AgentId> out;
        for (IAgentView* v : views)
            out.push_back(v->agentId);
        return out;
    }
};

// A null view maps to 0, so "nothing picked" reads as id 0 in the expectations.
AgentId IdOf(IAgentView* v) { return v ? v->agentId : 0; }

}  // namespace

TEST_F(AvManager, PickingSkipsWhatLiesBetweenTheCameraAndThePlayer) {
    // The camera 1000 units west of the player looks east along the ground.
    AvTestView* player = View(1, 0, 0);
    const float z = player->position.z - 40;
    Look({-1000, 0, z}, {0, 0, z});
    static const struct {
        const char* name;
        bool controlled;
        float x;  // of the one pickable view
        bool picked;
    } kCases[] = {
        // 0.9 x 1000: nearer than 900 units from the camera is skipped.
        {"nearer than 0.9 x the player", true, -130, false},
        {"beyond it", true, -40, true},
        // Without a player view: 500 units.
        {"within 500", false, -530, false},
        {"beyond 500", false, -450, true},
    };
    // Worked: the player is 1000 from the camera, so the limit is 900; x = -130 is 870 away and
    // skipped, x = -40 is 960 away and picked. Without a controlled agent, x = -530 is 470 away
    // and skipped, x = -450 is 550 away and picked.
    AgentId id = 2;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Switches between the 0.9-of-the-player rule and the fixed 500 rule.
        AvSetControlledAgent(c.controlled ? 1 : 0);
        AvTestView* v = View(id, c.x, 0, kAvTypeGadget, kMask);
        EXPECT_EQ(c.picked ? id : 0u, IdOf(AvPick(kMask, {0, 0})));
        // Each case leaves a single pickable view, and a fresh id keeps one case from seeing
        // another's view.
        AvManagerRemoveView(v);
        ++id;
    }
}

TEST_F(AvManager, AFilterWeightCountsAs200UnitsFarther) {
    AvTestView* player = View(1, 0, 0);
    const float z = player->position.z - 40;
    Look({-1000, 0, z}, {0, 0, z});
    AvSetControlledAgent(1);
    // The weighted view stands first in the table, so that a tie would go
    // to the later one: distances stay clear of the boundary.
    static const struct {
        const char* name;
        float weightedX, plainX;
        AgentId picked;
    } kCases[] = {
        {"plain 150 farther", 500, 650, 3},
        {"plain 250 farther", 500, 750, 4},
    };
    // Worked: the weighted view at 500 is 1500 from the camera, scored 1700. A plain view at 650
    // (1650) wins as id 3; one at 750 (1750) loses to the weighted one, id 4.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The ids follow c.picked so the expected id names whichever view should win.
        AvTestView* weighted = View(c.picked == 3 ? 2 : 4, c.weightedX, 0, kAvTypeGadget, kMask);
        weighted->weight = 1;
        AvTestView* plain = View(c.picked == 3 ? 3 : 5, c.plainX, 0, kAvTypeGadget, kMask);
        EXPECT_EQ(c.picked, IdOf(AvPick(kMask, {0, 0})));
        AvManagerRemoveView(weighted);
        AvManagerRemoveView(plain);
    }
}

TEST_F(AvManager, NextGoesNearestFirstAndWraps) {
    Player();
    View(2, 300, 0, kAvTypeGadget, kMask);
    View(3, 100, 0, kAvTypeGadget, kMask);
    View(4, 200, 0, kAvTypeGadget, kMask);
    std::vector<AgentId> order;
    for (int i = 0; i < 5; ++i)
        order.push_back(IdOf(AvTargetNext(kMask)));
    // Next walks by distance, 100 (id 3), 200 (id 4), 300 (id 2), then wraps to the nearest again.
    EXPECT_EQ((std::vector<AgentId>{3, 4, 2, 3, 4}), order);
    // The cycled list is not the distance order: it comes back 2, 3, 4 here.
    EXPECT_EQ((std::vector<AgentId>{2, 3, 4}), Cycled());
}

TEST_F(AvManager, RightWithNothingToTheRightWrapsToTheLeftmost) {
    AvTestView* player = Player();
    const float z = player->position.z - 40;
    Look({-500, 0, z}, {0, 0, z});
    // Looking east, +y is to the left on the screen.
    View(2, 500, 300, kAvTypeGadget, kMask);   // left
    View(3, 500, 0, kAvTypeGadget, kMask);     // middle
    View(4, 500, -300, kAvTypeGadget, kMask);  // right
    // With no target yet, Right gives the rightmost view; the next Right wraps to the leftmost and
    // the one after steps right to the middle.
    EXPECT_EQ(4u, IdOf(AvTargetRight(kMask)));
    EXPECT_EQ(2u, IdOf(AvTargetRight(kMask)));  // nothing right of 4: the leftmost
    EXPECT_EQ(3u, IdOf(AvTargetRight(kMask)));
    EXPECT_EQ(2u, IdOf(AvTargetLeft(kMask)));
}

TEST_F(AvManager, AScoreOf4500IsCycledButNeverNearest) {
    // The player stands 2000 west of the origin, so the view at 2500 is 4500 away and the one at
    // 2501 is 4501.
    Player(-2000);
    // Straight ahead: the score is the distance.
    View(2, 2500, 0, kAvTypeGadget, kMask);
    EXPECT_EQ(0u, IdOf(AvTargetNearest(kMask)));
    EXPECT_EQ(2u, IdOf(AvTargetNext(kMask)));
    // A score past 4500 is left out of Next as well, not only Nearest.
    View(3, 2501, 0, kAvTypeGadget, 0x2);
    EXPECT_EQ(0u, IdOf(AvTargetNearest(0x2)));
    EXPECT_EQ(0u, IdOf(AvTargetNext(0x2)));
}

TEST_F(AvManager, TheCycleScoresWeightAndAngle) {
    Player();
    // 1000 ahead plus a weight of 1 (750) against 1000 behind (pi x
    // 3.1830988 = 10): the one behind is nearer by score.
    AvTestView* ahead = View(2, 1000, 0, kAvTypeGadget, kMask);
    ahead->weight = 1;
    View(3, -1000, 0, kAvTypeGadget, kMask);
    EXPECT_EQ(3u, IdOf(AvTargetNearest(kMask)));
    // Without a controlled agent the cycle has no origin and finds nothing.
    AvSetControlledAgent(0);
    EXPECT_EQ(0u, IdOf(AvTargetNext(kMask))) << "no player view, no cycle";
}

TEST_F(AvManager, RemovingTheCurrentTargetMovesTheCycleOn) {
    Player();
    View(2, 100, 0, kAvTypeGadget, kMask);
    View(3, 200, 0, kAvTypeGadget, kMask);
    View(4, 300, 0, kAvTypeGadget, kMask);
    // Three Nexts reach id 4 (100, 200, 300), and Previous steps back to id 3.
    AvTargetNext(kMask);
    AvTargetNext(kMask);
    AvTargetNext(kMask);
    AvTargetPrevious(kMask);  // back to 3
    ASSERT_EQ(3u, IdOf(AvTargetCurrent()));
    AvManagerRemoveView(AvGetView(3));
    // Removing the current target moves on to the next view in distance order.
    EXPECT_EQ(4u, IdOf(AvTargetCurrent()));
    AvManagerRemoveView(AvGetView(4));
    EXPECT_EQ(2u, IdOf(AvTargetCurrent())) << "none after it: the nearest before";
    AvManagerRemoveView(AvGetView(2));
    EXPECT_EQ(0u, IdOf(AvTargetCurrent()));
}

TEST_F(AvManager, NestedHidingNeedsAsManyEnds) {
    AvTestView* a = View(2, 100, 0);
    int suspended = 0;
    // The plugin hooks take captureless lambdas, so they reach the local counter through this
    // static pointer.
    static int* s_suspended;
    s_suspended = &suspended;
    AvGetPlugins().selectSuspend = [] { ++*s_suspended; };
    AvGetPlugins().selectResume = [] { --*s_suspended; };
    AvHideBegin();
    AvHideBegin();
    AvTestView* b = View(3, 200, 0);
    // Two nested begins suspend selection only once; only the last End resumes it and shows the
    // views again.
    EXPECT_EQ(1, suspended);
    EXPECT_FALSE(AvViewsShown());
    EXPECT_TRUE(a->flags & kAvFlagHidden);
    EXPECT_TRUE(b->flags & kAvFlagHidden) << "made while hidden";
    AvHideEnd();
    EXPECT_FALSE(AvViewsShown());
    EXPECT_TRUE(a->flags & kAvFlagHidden);
    AvHideEnd();
    EXPECT_TRUE(AvViewsShown());
    EXPECT_FALSE(a->flags & kAvFlagHidden);
    EXPECT_FALSE(b->flags & kAvFlagHidden);
    EXPECT_EQ(0, suspended);
}

namespace {

int s_closed = 0;
// Counts destructions, so the test sees when the handle's object is closed.
struct Counted : CRefObject {
    ~Counted() override { ++s_closed; }
};

}  // namespace

TEST_F(AvManager, ReleasedModelsCloseOneFrameLate) {
    s_closed = 0;
    HHandle h = HandleCreate(new Counted, "HTestModel", HandleKey('t', 'm', 'd', 'l'), nullptr, nullptr);
    AvManagerDeferRelease(h);
    EXPECT_EQ(0, s_closed) << "this frame's draw lists may still hold it";
    // The first update after the deferral closes the handle; a second update closes nothing more.
    AvManagerUpdate(0.016f);
    EXPECT_EQ(1, s_closed);
    AvManagerUpdate(0.016f);
    EXPECT_EQ(1, s_closed);
}

namespace {

// Each step of the removal records what it sees of the view.
struct RemovalSeen {
    std::vector<std::string> steps;
};
RemovalSeen s_seen;
// The view the removal callbacks inspect; State reads it from inside the callbacks.
IAgentView* s_removing;

std::string State() {
    IAgentView* v = s_removing;
    std::string s;
    s += ListLinkIsLinked(&v->cycleLink) ? "cycle " : "";
    s += (v->flags & kAvFlagHover) ? "hover " : "";
    s += ListLinkIsLinked(&v->typeLink) ? "listed " : "";
    s += AvGetView(v->agentId) == v ? "table " : "";
    // A non-zero third cell bound is taken as the sign that the view is still in the partition.
    s += v->partitionTag.entry.cellRect[2] ? "partition" : "";
    return s;
}

}  // namespace

TEST_F(AvManager, RemovalRunsInItsOrder) {
    AvManagerUsePartition(true);
    Player();
    AvTestView* v = View(2, 100, 0, kAvTypeGadget, kMask);
    // Makes the view the current target, so it starts out linked into the cycle.
    AvTargetNext(kMask);
    v->flags |= kAvFlagHover;
    s_removing = v;
    s_seen = {};
    AvGetPlugins().selectViewRemoved = [](IAgentView*) { s_seen.steps.push_back("selection: " + State()); };
    v->onFlush = [](AvTestView*) { s_seen.steps.push_back("flush: " + State()); };
    v->onDestroy = [](AvTestView*) { s_seen.steps.push_back("destroy: " + State()); };
    AvManagerRemoveView(v);
    // The cycle link is already gone when the selection plugin runs; flush still sees the view
    // listed, in the table and in the partition; destroy sees only the hover flag left.
    const std::vector<std::string> expected = {
        "selection: hover listed table partition",  // out of the cycle first
        "flush: hover listed table partition",
        "destroy: hover ",  // unlinked, out of the table and the partition
    };
    EXPECT_EQ(expected, s_seen.steps);
    EXPECT_EQ(nullptr, AvGetView(2));
}

TEST_F(AvManager, GatheringMarksViewsOutsideTheVisibleCellsCulled) {
    AvManagerUsePartition(true);
    // Nothing of the map is seen before its first frame, so every view is
    // culled; with the partition switched off every view counts as seen.
    View(2, 100, 0);
    View(3, -2000, 2000);
    Array<HHandle> models;
    AvGatherModels(0.016f, &models);
    std::vector<uint32_t> culled;
    // Each gather call in the test log carries the view's culled value.
    for (const AvSeenCall& c : AvTestLog::calls)
        if (c.what == "gather")
            culled.push_back(c.value);
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), culled);
    AvTestLog::calls.clear();
    AvManagerUsePartition(false);
    AvGatherModels(0.016f, &models);
    culled.clear();
    for (const AvSeenCall& c : AvTestLog::calls)
        if (c.what == "gather")
            culled.push_back(c.value);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), culled);
}

TEST_F(AvManager, FiltersSetTheirFlags) {
    AvTestView* a = View(2, 100, 0, kAvTypeGadget, 0x1);
    AvTestView* b = View(3, 200, 0, kAvTypeGadget, 0x2);
    AvSetFilterA(0x1);
    AvSetFilterB(0x3);
    EXPECT_EQ(kAvFlagFilterA | kAvFlagFilterB, a->flags & (kAvFlagFilterA | kAvFlagFilterB));
    EXPECT_EQ(kAvFlagFilterB, b->flags & (kAvFlagFilterA | kAvFlagFilterB));
    AvTestView* c = View(4, 300, 0, kAvTypeGadget, 0x1);
    // Filters are applied to views added after they were set, not only to those present.
    EXPECT_EQ(kAvFlagFilterA | kAvFlagFilterB, c->flags & (kAvFlagFilterA | kAvFlagFilterB)) << "applied on adding";
    AvSetFilterA(0);
    EXPECT_EQ(0u, a->flags & kAvFlagFilterA);
    Array<AgentId> listed;
    AvListAgents(0x2, &listed);
    ASSERT_EQ(1u, listed.Count());
    EXPECT_EQ(3u, listed[0]);
    listed.Clear();
    const float rect[4] = {150, -50, 350, 50};
    // All three share the rectangle's one cell of 768 units.
    AvListAgentsInRect(rect, 0x3, &listed);
    ASSERT_EQ(3u, listed.Count());
    EXPECT_EQ(2u, listed[0]);
    EXPECT_EQ(4u, listed[2]);
    listed.Clear();
    const float away[4] = {2000, 2000, 2100, 2100};
    AvListAgentsInRect(away, 0x3, &listed);
    EXPECT_EQ(0u, listed.Count());
}

TEST_F(AvManager, TheMapSnapshotRefusesMapIdsWithoutARecord) {
    // Three zeroed rows swapped in for the mission table; only row 2 has a type and flags.
    ConstMission::CMap rows[3] = {};
    rows[2].type = 7;
    rows[2].flags = 0x40000;
    ConstTableSwap maps(ConstMissionTable(), rows);
    static uint32_t s_map;
    AvGetGameState().mapId = [] { return s_map; };
    // The hook always answers 1, so every case expects mission map 1 whatever the map id.
    AvGetGameState().missionMap = [] { return 1u; };
    static const struct {
        uint32_t map;
        uint32_t type, flags;
        int logged;
    } kCases[] = {
        {2, 7, 0x40000, 0}, {3, 0, 0, 1},  // past the rows in force
        {877, 0, 0, 0},                    // no map
        {900, 0, 0, 1}, {0xFFFFFFFF, 0, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        s_map = c.map;
        LogWatch log;
        AvMapSnapshotTake();
        EXPECT_EQ(c.type, AvMapGetType());
        EXPECT_EQ(c.flags, AvMapGetFlags());
        EXPECT_EQ(1u, AvMapGetMissionMap());
        // Ids past the swapped rows log a line and leave type and flags 0; 877 gives 0 without a
        // line.
        EXPECT_EQ(c.logged, log.Count(L"AgentViewInit(): map id"));
    }
}

TEST(AvManagerDeathTest, EngagedCountUnderflowAsserts) {
    // Removing from an engaged count of zero asserts, and the message names the manager's source
    // file.
    EXPECT_DEATH(AvEngagedRemove(), "AvManager\\.cpp");
}

// The controlled character may not face its heading by itself while the
// views watch another agent or play a cinematic; a player of another group
// who leaves is watched no more.
TEST_F(AvManager, AutoFaceBlockedWhileWatchingAndForgottenPlayersAreNotWatched) {
    // Clears both modes first, so blocking starts from zero.
    AvClearMode(kAvModeCinematic | kAvModeObserving);
    EXPECT_EQ(0u, AvAutoFaceBlocked());
    AvGetGameState().mapMarker = [](uint32_t, AvMapMarker* out) {
        *out = {10, 20, 0, 0};
        return true;
    };
    AvObserveAgent(5);
    EXPECT_EQ(5u, AvGetObservedAgent());
    EXPECT_EQ(1u, AvAutoFaceBlocked());
    // Forgetting a player other than the observed one leaves the observed agent in place.
    AvForgetPlayer(6);
    EXPECT_EQ(5u, AvGetObservedAgent());
    AvForgetPlayer(5);
    EXPECT_EQ(0u, AvGetObservedAgent());
    // Forgetting the observed player leaves the observing mode set; only clearing it unblocks
    // auto-facing.
    AvClearMode(kAvModeObserving);
    EXPECT_EQ(0u, AvAutoFaceBlocked());
    AvSetMode(kAvModeCinematic);
    EXPECT_EQ(1u, AvAutoFaceBlocked());
    AvClearMode(kAvModeCinematic);
}
