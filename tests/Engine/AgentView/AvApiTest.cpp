/*
 * Tests the agent views' public calls through a fixture that plugs in a character, item and
 * selection part of its own, each recording what it is handed in static vectors or the test log.
 * The tests cover several areas. Some check the order of the steps run by time, draw, start and
 * stop, observed through what each step can see. Others check how calls for agents with no view,
 * the wrong kind of view, agent 0 or an id past the bound are forwarded, ignored, refused with one
 * log line or recorded. The rest check masks, hiding, colours, bars and targeting. SetUp empties
 * the vectors before plugging in, and TearDown unsets the steps a test may have set before the
 * base teardown. The death tests at the end run without the fixture.
 */
#include "AvGadget.h"
#include "AvItem.h"
#include "AvChar.h"
#include "AvProj.h"
#include "AvTestSupport.h"
#include "LogWatch.h"

namespace {

// A character part of the tests' own: its views are test views of type
// 219, and it records every call it is handed.
std::vector<AvCharCall> s_forwarded;
// Calls handed to charRecord; in the routing test, rows marked Recorded leave exactly two entries
// here after their three calls.
std::vector<AvCharCall> s_recorded;
// Agents handed to selectAgent; the targeting test expects agent 0 here when nothing can be
// targeted.
std::vector<AgentId> s_selected;

// Replaces the plug-ins every test: the plug-in table is global, and some tests change single
// entries of it.
void InstallCharacterPart() {
    AvPlugins& p = AvGetPlugins();
    // The allegiance given at creation is kept in the test view's weight, so charAllegiance can
    // hand it back unchanged.
    p.charCreate = [](AgentId agent, uint32_t, uint32_t allegiance, uint32_t) -> IAgentView* {
        auto* v = new AvTestView(agent, kAvTypeChar);
        v->weight = float(allegiance);  // kept where the test can read it
        return v;
    };
    // Truncates the stored float back to an integer; the allegiance values used here are small
    // whole numbers, so the round trip is exact.
    p.charAllegiance = [](IAgentView* v) { return uint32_t(static_cast<AvTestView*>(v)->weight); };
    p.charCommand = [](IAgentView*, const AvCharCall& call) { s_forwarded.push_back(call); };
    p.charRecord = [](const AvCharCall& call) { s_recorded.push_back(call); };
    p.itemCreate = [](AgentId agent, uint32_t) -> IAgentView* {
        // Logging here lets AnItemViewReplacesACharacterView see the new view made only after the
        // old one's flush and destroy.
        AvTestLog::Add("item made", agent);
        return new AvTestView(agent, kAvTypeItem);
    };
    p.selectAgent = [](AgentId agent) { s_selected.push_back(agent); };
    // Every agent answers allegiance 3, which CharacterQueriesWithoutAView expects back from a
    // character view.
    AvGetGameState().allegiance = [](AgentId) { return 3u; };
}

// The base fixture starts the views, and the tests add views with View(id, x, y[, type,
// category]).
class AvApi : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        // The vectors are namespace statics that outlive each test, so they must be emptied before
        // this test's plug-ins can add to them.
        s_forwarded.clear();
        s_recorded.clear();
        s_selected.clear();
        InstallCharacterPart();
    }
    void TearDown() override {
        // Unsets the test's step lambdas before the base teardown shuts the views down, so that
        // shutdown runs none of them.
        ClearSteps();
        AvTest::TearDown();
        // The next test starts with the places the views fill.
        AvResetSteps();
    }
    // Empties every init, time and draw step a test here may set. It also empties each shutdown
    // step except the eight named ones, which the base teardown still needs.
    static void ClearSteps() {
        for (uint32_t s : {kAvInitDecals, kAvInitFootprints, kAvInitShadows, kAvInitSelection, kAvInitSounds,
                           kAvInitMusic})
            AvSetInitStep(AvInitStep(s), nullptr);
        for (uint32_t s : {kAvTimeGhostRetry, kAvTimeDecals, kAvTimeMusic, kAvTimeSelection, kAvTimeShadows})
            AvSetTimeStep(AvTimeStepStep(s), nullptr);
        for (uint32_t s : {kAvDrawComposites, kAvDrawShadowFocus, kAvDrawFootprints, kAvDrawGhosts,
                           kAvDrawProjectiles, kAvDrawStreaks})
            AvSetDrawStep(AvDrawStep(s), nullptr);
        for (uint32_t s = 0; s < kAvShutdownStepCount; ++s)
            if (s != kAvShutdownAgents && s != kAvShutdownUtil && s != kAvShutdownTriggers &&
                s != kAvShutdownCharShared && s != kAvShutdownAnimSets && s != kAvShutdownMapSnapshot && s != kAvShutdownPools &&
                s != kAvShutdownManager)
                AvSetShutdownStep(AvShutdownStep(s), nullptr);
        // These come after the emptying, so whatever steps the three parts set are in place again
        // when the base teardown runs.
        AvProjPlugIn();
        AvItemPlugIn();
        AvGadgetPlugIn();
    }
};

// Labels pushed by the step lambdas; each test empties it just before the call it watches.
std::vector<std::string> s_steps;

// What the open places see of the views' own steps: the display world's
// time (the agents' step), the views' clock and the views' updates.
std::string Seen(const char* name) {
    std::string s = name;
    s += " t" + std::to_string(AgWorldGet(kAgWorldDisplay)->timers.time);
    // Rounds seconds to whole milliseconds: after AvTimeStep(0.0205f) the clock reads 21, and
    // before it reads 0.
    s += " c" + std::to_string(int(AvClockNow() * 1000 + 0.5));
    int updates = 0;
    for (const AvSeenCall& c : AvTestLog::calls)
        updates += c.what == "update";
    s += " u" + std::to_string(updates);
    return s;
}

}  // namespace

// The expected labels show the order of AvTimeStep. The agents advance first, since even the first
// step sees t0 + 21. Ghosts, decals and music then run with the clock still at 0 and no update.
// The clock then advances and the views update once, before selection and shadows.
TEST_F(AvApi, TheTimeStepRunsItsStepsInOrder) {
    View(5, 100, 0);
    AvSetTimeStep(kAvTimeGhostRetry, [](float) { s_steps.push_back(Seen("ghosts")); });
    AvSetTimeStep(kAvTimeDecals, [](float) { s_steps.push_back(Seen("decals")); });
    AvSetTimeStep(kAvTimeMusic, [](float) { s_steps.push_back(Seen("music")); });
    AvSetTimeStep(kAvTimeSelection, [](float) { s_steps.push_back(Seen("selection")); });
    AvSetTimeStep(kAvTimeShadows, [](float) { s_steps.push_back(Seen("shadows")); });
    const uint32_t t0 = AgWorldGet(kAgWorldDisplay)->timers.time;
    s_steps.clear();
    AvTimeStep(0.0205f);  // the agents advance by the rounded ms
    // 0.0205 s becomes 21 ms for the agents.
    const std::string t = " t" + std::to_string(t0 + 21);
    const std::vector<std::string> expected = {
        "ghosts" + t + " c0 u0", "decals" + t + " c0 u0",    "music" + t + " c0 u0",
        "selection" + t + " c21 u1", "shadows" + t + " c21 u1",
    };
    EXPECT_EQ(expected, s_steps);

    s_steps.clear();
    AvTestLog::calls.clear();
    // A zero step is skipped whole: no step runs, no view is touched and the agents' time stays
    // put.
    AvTimeStep(0);
    EXPECT_TRUE(s_steps.empty());
    EXPECT_TRUE(AvTestLog::calls.empty());
    EXPECT_EQ(t0 + 21, AgWorldGet(kAgWorldDisplay)->timers.time) << "no time, not even for the agents";
}

// The projectiles step notes whether any view call was logged before it, which shows the views
// were drawn before that step.
TEST_F(AvApi, DrawAndCameraRunTheirStepsInOrder) {
    View(5, 100, 0);
    AvSetDrawStep(kAvDrawComposites, [](float, Array<HHandle>*) { s_steps.push_back(Seen("composites")); });
    AvSetDrawStep(kAvDrawShadowFocus, [](float, Array<HHandle>*) { s_steps.push_back(Seen("shadow focus")); });
    AvSetDrawStep(kAvDrawFootprints, [](float, Array<HHandle>*) { s_steps.push_back(Seen("footprints")); });
    AvSetDrawStep(kAvDrawGhosts, [](float, Array<HHandle>*) { s_steps.push_back(Seen("ghosts")); });
    AvSetDrawStep(kAvDrawProjectiles, [](float, Array<HHandle>*) {
        s_steps.push_back(Seen("projectiles") + (AvTestLog::calls.empty() ? "" : " after views"));
    });
    AvSetDrawStep(kAvDrawStreaks, [](float, Array<HHandle>*) { s_steps.push_back(Seen("streaks")); });
    s_steps.clear();
    AvTestLog::calls.clear();
    Array<HHandle> list;
    // Starts at 99 so the test can see AvDraw write 0 to both outputs.
    uint32_t first = 99, count = 99;
    AvDraw(0.016f, &list, &first, &count);
    ASSERT_EQ(6u, s_steps.size());
    EXPECT_EQ("composites", s_steps[0].substr(0, 10));
    EXPECT_EQ("shadow focus", s_steps[1].substr(0, 12));
    EXPECT_EQ("footprints", s_steps[2].substr(0, 10));
    EXPECT_EQ("ghosts", s_steps[3].substr(0, 6));
    EXPECT_NE(std::string::npos, s_steps[4].find("projectiles")) ;
    EXPECT_NE(std::string::npos, s_steps[4].find("after views"));
    EXPECT_EQ("streaks", s_steps[5].substr(0, 7));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0u, count);

    // The eye at (1,2,3) looks at (4,6,3), a difference of (3,4,0) of length 5, so the flat
    // direction's x is 3/5 = 0.6.
    AvSetCamera({1, 2, 3}, {4, 6, 3});
    EXPECT_EQ(1.0f, AvCameraGetEye()->x);
    EXPECT_NEAR(0.6f, AvCameraGetFlatDirection()->x, 1e-6f);
}

TEST_F(AvApi, StartAndStopRunTheirStepsInOrder) {
    // Stops the fixture's views so that a start can be watched from the beginning.
    AgentViewShutdown();
    // Static so the capture-free step lambdas can reach it.
    static std::vector<std::string> seen;
    seen.clear();
    AvSetInitStep(kAvInitDecals, [] { seen.push_back(std::string("decals") + (AvManagerIsActive() ? " after manager" : "")); });
    AvSetInitStep(kAvInitSelection, [] { seen.push_back("selection"); });
    AvSetInitStep(kAvInitMusic, [] { seen.push_back(std::string("music") + (AvClockNow() > 0 ? " before reset" : "")); });
    // Moves the clock off zero so the music step can tell whether the clock reset has happened
    // yet.
    AvClockAdvance(1);
    AgentViewInit();
    // Decals runs with the manager already active, and music runs while the clock still reads 1,
    // so the reset comes after the init steps.
    EXPECT_EQ((std::vector<std::string>{"decals after manager", "selection", "music before reset"}), seen);
    EXPECT_EQ(0.0, AvClockNow());

    View(5, 100, 0);
    seen.clear();
    AvSetShutdownStep(kAvShutdownGhosts, [] { seen.push_back(std::string("ghosts") + (AvGetView(5) ? " view kept" : "")); });
    AvSetShutdownStep(kAvShutdownDecals, [] { seen.push_back(std::string("decals") + (AvManagerIsActive() ? " manager up" : "")); });
    AgentViewShutdown();
    // On stop, the ghosts step still finds view 5 and the decals step still finds the manager up.
    // The manager is inactive only after all steps have run.
    EXPECT_EQ((std::vector<std::string>{"ghosts view kept", "decals manager up"}), seen);
    EXPECT_FALSE(AvManagerIsActive());
    AgentViewInit();  // for the fixture's own stop
}

// Agents the server creates while the views are stopped get no view and a
// line each; once the views run again, views are made as before.
TEST_F(AvApi, NoViewIsMadeWhileTheViewsAreStopped) {
    AgentViewShutdown();
    // The agent exists in the agent world while the views are stopped, so only the stopped views
    // refuse it.
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    static const struct {
        const char* name;
        void (*create)(AgentId);
        const wchar_t* line;
    } kCases[] = {
        {"gadget", [](AgentId a) { AvCreateGadgetView(a, 3); },
         L"AvCreateGadgetView(): agent 7 gets no view while the views are stopped"},
        {"item", [](AgentId a) { AvCreateItemView(a, 300); },
         L"AvCreateItemView(): agent 7 gets no view while the views are stopped"},
        {"character", [](AgentId a) { AvCreateCharView(a, 12); },
         L"AvCreateCharView(): agent 7 gets no view while the views are stopped"},
        {"player", [](AgentId a) { AvCreatePlayerView(a, 12, 4); },
         L"AvCreatePlayerView(): agent 7 gets no view while the views are stopped"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        c.create(7);
        // Each creator logs its own line exactly once and leaves agent 7 with no view (type 0).
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(0u, AvGetViewType(7));
    }
    AgentViewInit();
    // Once the views are started again, the same call makes an item view.
    AvCreateItemView(7, 300);
    EXPECT_EQ(kAvTypeItem, AvGetViewType(7));
}

// The destroyed event is broadcast on all three calls: for agent 5 with no view, for agent 6 whose
// gadget view is left in place, and for agent 7's character view. This gives the event order
// destroyed, destroyed, created, destroyed.
TEST_F(AvApi, DestroyingACharacterViewAlwaysBroadcasts) {
    AvDestroyCharView(5);  // no view at all
    View(6, 0, 0, kAvTypeGadget);
    AvDestroyCharView(6);  // a view, but not a character's: kept
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(7, 12);
    AvDestroyCharView(7);
    EXPECT_EQ((std::vector<uint32_t>{kAvEventCharViewDestroyed.code, kAvEventCharViewDestroyed.code, kAvEventCharViewCreated.code,
                                     kAvEventCharViewDestroyed.code}),
              AvEvents::Codes());
    EXPECT_EQ(5u, AvEvents::heard[0].agent);
    EXPECT_NE(nullptr, AvGetView(6));
    EXPECT_EQ(nullptr, AvGetView(7));
}

TEST_F(AvApi, AnItemViewReplacesACharacterView) {
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(7, 12);
    ASSERT_EQ(kAvTypeChar, AvGetViewType(7));
    AvTestLog::calls.clear();
    LogWatch log;
    AvCreateItemView(7, 300);
    // The log line names the old view's type; 219 is the test views' type set in
    // InstallCharacterPart.
    EXPECT_EQ(1, log.Count(L"Agentview type 219 replaced by item"));
    ASSERT_GE(AvTestLog::calls.size(), 2u);
    // The character view is flushed and destroyed before the item plug-in makes the new view.
    EXPECT_EQ((std::vector<std::string>{"flush", "destroyed", "item made"}), AvTestLog::Whats());
    EXPECT_EQ(kAvTypeItem, AvGetViewType(7));
}

// Only an item view hears that its item changed.
TEST_F(AvApi, AnItemRefreshReachesOnlyAnItemView) {
    // Set here and cleared at the end, since the plug-in table outlives the test.
    AvGetPlugins().itemRefresh = [](IAgentView* view) { AvTestLog::Add("item refreshed", view->agentId); };
    AgCreateInfo a = Standing(7, 50, 0), b = Standing(8, 60, 0);
    ASSERT_TRUE(AgCreateAgent(&a));
    ASSERT_TRUE(AgCreateAgent(&b));
    AvCreateItemView(7, 300);
    AvCreateCharView(8, 12);
    AvTestLog::calls.clear();
    // Neither a character view nor a missing view reaches the item refresh plug-in.
    AvItemViewRefresh(8);
    AvItemViewRefresh(9);  // no view
    EXPECT_TRUE(AvTestLog::Whats().empty());
    AvItemViewRefresh(7);
    EXPECT_EQ((std::vector<std::string>{"item refreshed"}), AvTestLog::Whats());
    AvGetPlugins().itemRefresh = nullptr;
}

// An item's timer and state reach only an item view, its removal takes
// only an item view, and an item link only a character or gadget view.
TEST_F(AvApi, ItemViewCallsReachTheirViewsOnly) {
    AvPlugins& p = AvGetPlugins();
    p.itemSetTimer = [](IAgentView* view, uint32_t value) { AvTestLog::Add("timer", view->agentId, value); };
    p.itemSetState = [](IAgentView* view, uint32_t value) { AvTestLog::Add("state", view->agentId, value); };
    // The link plug-in checks that it is handed the view of the agent named in the call.
    p.itemLink = [](IAgentView* view, uint32_t value, AgentId agent) {
        EXPECT_EQ(view->agentId, agent);
        AvTestLog::Add("link", agent, value);
    };
    AgCreateInfo a = Standing(7, 50, 0), b = Standing(8, 60, 0);
    ASSERT_TRUE(AgCreateAgent(&a));
    ASSERT_TRUE(AgCreateAgent(&b));
    AvCreateItemView(7, 300);
    AvCreateCharView(8, 12);
    View(10, 70, 0, kAvTypeGadget);
    AvTestLog::calls.clear();
    // Agent 8 has a character view, 9 has none and 10 has a gadget view: none of them takes an
    // item's timer, state or removal, and their views stay.
    for (AgentId agent : {8u, 9u, 10u}) {
        AvItemViewSetTimer(agent, 5);
        AvItemViewSetState(agent, 6);
        AvRemoveItemView(agent);
    }
    // A link to item view 7 or to agent 9 with no view reaches nothing.
    AvItemViewLink(4, 7);
    AvItemViewLink(4, 9);
    EXPECT_TRUE(AvTestLog::Whats().empty());
    EXPECT_EQ(kAvTypeChar, AvGetViewType(8));
    EXPECT_EQ(kAvTypeGadget, AvGetViewType(10));

    AvItemViewSetTimer(7, 5);
    AvItemViewSetState(7, 6);
    AvItemViewLink(4, 8);
    AvItemViewLink(3, 10);
    AvRemoveItemView(7);
    const std::vector<std::string> whats = AvTestLog::Whats();
    // The first argument of AvItemViewLink arrives as the value and the second as the agent, as
    // calls[2] and calls[3] show. Removing item view 7 flushes and destroys it.
    ASSERT_EQ((std::vector<std::string>{"timer", "state", "link", "link", "flush", "destroyed"}), whats);
    EXPECT_EQ(5u, AvTestLog::calls[0].value);
    EXPECT_EQ(6u, AvTestLog::calls[1].value);
    EXPECT_EQ(8u, AvTestLog::calls[2].agent);
    EXPECT_EQ(4u, AvTestLog::calls[2].value);
    EXPECT_EQ(10u, AvTestLog::calls[3].agent);
    EXPECT_EQ(3u, AvTestLog::calls[3].value);
    EXPECT_EQ(0u, AvGetViewType(7));
}

TEST_F(AvApi, CharacterQueriesWithoutAView) {
    // Agent 9 has no view and answers 7, not the game state's 3.
    EXPECT_EQ(7u, AvGetAllegiance(9));
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(7, 12);
    EXPECT_EQ(3u, AvGetAllegiance(7)) << "the character client's, given at creation";
    EXPECT_EQ(0u, AvGetViewType(9));
    EXPECT_FALSE(AvHasView(9));
    EXPECT_TRUE(AvHasView(7));
    EXPECT_FALSE(AvIsCharacter(9));
}

// The maps' colours: by allegiance, grey for the dead.
TEST_F(AvApi, AgentColoursOnTheMaps) {
    // Gives agents 7, 8 and 9 allegiances 3, 6 and 1, so each case's colour comes from a different
    // allegiance.
    AvGetGameState().allegiance = [](AgentId agent) { return agent == 7 ? 3u : agent == 8 ? 6u : 1u; };
    static const struct {
        AgentId agent;
        uint32_t colour;
    } kCases[] = {{7, 0xFFFF0000u}, {8, 0xFFA0FF00u}, {9, 0xFF00FF00u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        AgCreateInfo info = Standing(c.agent, 50, 0);
        ASSERT_TRUE(AgCreateAgent(&info));
        AvCreateCharView(c.agent, 12);
        EXPECT_EQ(c.colour, AvGetAgentColor(c.agent));
    }
    // State 0x10 switches agent 7 to the colour checked below, and state 0 gives back its
    // allegiance colour.
    AvSetCharState(7, 0x10);
    EXPECT_EQ(0xFFA0A0A0u, AvGetAgentColor(7));
    AvSetCharState(7, 0);
    EXPECT_EQ(0xFFFF0000u, AvGetAgentColor(7));
}

TEST_F(AvApi, TheBarsOfADeadCharacter) {
    // Agent 9 has neither agent nor view; the bar values are still kept and read back.
    AvSetCharBar(9, 1, 0.6f, 0.8f, 480);
    AvSetCharBarValue(9, 1, 0.7f, -0.25f);
    AvBarInfo bar{};
    // The fraction and rate come from the value call, while the cap and maximum stay from the bar
    // call.
    AvGetCharHealthBar(9, &bar);
    EXPECT_FLOAT_EQ(0.7f, bar.fraction);
    EXPECT_FLOAT_EQ(-0.25f, bar.rate);
    EXPECT_FLOAT_EQ(0.8f, bar.cap);
    EXPECT_EQ(480u, bar.maximum);
    AvSetCharBar(9, 1, 1.5f, 1.2f, 480);  // min(current, cap), then into 0..1
    AvGetCharHealthBar(9, &bar);
    EXPECT_FLOAT_EQ(1.0f, bar.fraction);
    // Under state 0x10 the health bar reads empty, with rate 0 and cap 1. The maximum and the
    // state are still reported, and the energy bar reads empty too.
    AvSetCharState(9, 0x10);
    AvGetCharHealthBar(9, &bar);
    EXPECT_EQ(0.0f, bar.fraction);
    EXPECT_EQ(0.0f, bar.rate);
    EXPECT_EQ(1.0f, bar.cap);
    EXPECT_EQ(480u, bar.maximum);
    EXPECT_EQ(0x10u, bar.state);
    AvGetCharEnergyBar(9, &bar);
    EXPECT_EQ(0.0f, bar.fraction);
    EXPECT_EQ(1.0f, bar.cap);
}

TEST_F(AvApi, TargetingWithoutAControlledViewSelectsNobody) {
    // A gadget view of category 0x1, the category every target call below asks for.
    View(5, 100, 0, kAvTypeGadget, 0x1);
    static const struct {
        const char* name;
        AgentId (*op)(uint32_t);
    } kOps[] = {{"nearest", AvTargetNearestAgent}, {"next", AvTargetNextAgent}, {"previous", AvTargetPreviousAgent},
                {"right", AvTargetRightAgent},     {"left", AvTargetLeftAgent}};
    for (const auto& o : kOps) {
        SCOPED_TRACE(o.name);
        s_selected.clear();
        // With no controlled view, every target call returns 0 and still hands 0 to selectAgent.
        EXPECT_EQ(0u, o.op(0x1));
        EXPECT_EQ(std::vector<AgentId>{0}, s_selected);
    }
    View(1, 0, 0, kAvTypeGadget, 0);
    // Once view 1 is controlled, the next target is view 5, and it is the last agent selected.
    AvControlAgent(1);
    EXPECT_EQ(5u, AvTargetNextAgent(0x1));
    EXPECT_EQ(std::vector<AgentId>{5}, std::vector<AgentId>{s_selected.back()});
}

TEST_F(AvApi, CallsForAgentsWithoutViewsAreRoutedByTheirRows) {
    // How a row's call must behave for an agent with no character view: Ignored means silent,
    // Refused means one log line for each call, and Recorded means handed to charRecord instead of
    // forwarded.
    enum Expect { Ignored, Refused, Recorded };
    static const struct {
        const char* name;
        void (*call)(AgentId);
        AvCharOp op;
        Expect missing;
        const wchar_t* log;
    } kRows[] = {
        {"AvSetTeamColorShown", [](AgentId a) { AvSetTeamColorShown(a, 1); }, kAvOpSetTeamColorShown, Ignored, nullptr},
        {"AvPlayScripted", [](AgentId a) { AvPlayScripted(a, 1, 2, 3); }, kAvOpPlayScripted, Ignored, nullptr},
        {"AvPlayLayer", [](AgentId a) { AvPlayLayer(a, 1, 0.5f, 2); }, kAvOpPlayLayer, Ignored, nullptr},
        {"AvSetSpeechSound", [](AgentId a) { AvSetSpeechSound(a, nullptr); }, kAvOpSetSpeechSound, Ignored, nullptr},
        {"AvStopSpeech", [](AgentId a) { AvStopSpeech(a); }, kAvOpStopSpeech, Ignored, nullptr},
        {"AvApplyCacheRecord", [](AgentId a) { static const uint32_t kRecord[4] = {}; AvApplyCacheRecord(a, kRecord); },
         kAvOpApplyCacheRecord, Ignored, nullptr},
        {"AvSetCharFade", [](AgentId a) { AvSetCharFade(a, 0.5f, 1); }, kAvOpSetFade, Ignored, nullptr},
        {"AvBuildPortrait",
         [](AgentId a) {
             // Preset non-null so that each of the three calls, forwarded or not, is seen to write
             // null to both outputs; the test plug-in never sets them.
             HHandle model = HHandle(1), composite = HHandle(1);
             AvBuildPortrait(a, &model, &composite);
             EXPECT_EQ(nullptr, model);
             EXPECT_EQ(nullptr, composite);
         },
         kAvOpBuildPortrait, Ignored, nullptr},
        {"AvRefreshCharWeapons", [](AgentId a) { AvRefreshCharWeapons(a, 1); }, kAvOpRefreshWeapons, Ignored, nullptr},
        {"AvQueueAction", [](AgentId a) { AvQueueAction(a, 3, 1, 2, 3, 4); }, kAvOpQueueAction, Ignored, nullptr},
        {"AvQueueEffect", [](AgentId a) { AvQueueEffect(a, 9, 1, 2, 3, 4); }, kAvOpQueueEffect, Ignored, nullptr},
        {"AvSetGlow", [](AgentId a) { AvSetGlow(a, 4); }, kAvOpSetGlow, Ignored, nullptr},
        {"AvSignalAgent", [](AgentId a) { AvSignalAgent(a); }, kAvOpSignal, Ignored, nullptr},
        {"AvQueueEquip", [](AgentId a) { AvQueueEquip(a, 0, 77); }, kAvOpQueueEquip, Refused,
         L"AvQueueEquip(): agent 9 has no character view"},
        {"AvQueueWeapons", [](AgentId a) { AvQueueWeapons(a, 1); }, kAvOpQueueWeapons, Refused,
         L"AvQueueWeapons(): agent 9 has no character view"},
        {"AvSetDisguise", [](AgentId a) { AvSetDisguise(a, L"x"); }, kAvOpSetDisguise, Refused,
         L"AvSetDisguise(): agent 9 has no character view"},
        {"AvSetCharTiming", [](AgentId a) { AvSetCharTiming(a, 1, 2); }, kAvOpSetTiming, Refused,
         L"AvSetCharTiming(): agent 9 has no character view"},
        {"AvQueueProjectile", [](AgentId a) { AvQueueProjectile(a, 1, 0.5f, 3, 40, 50, 0); }, kAvOpQueueProjectile, Recorded,
         nullptr},
        {"AvQueueRecordedEffect", [](AgentId a) { AvQueueRecordedEffect(a, 11, 1, 2, 3, 4); }, kAvOpQueueEffect,
         Recorded, nullptr},
    };
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(7, 12);
    // Agent 8 has a gadget view, which counts as no character view for every row.
    View(8, 80, 0, kAvTypeGadget);  // a view, but no character's
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        s_forwarded.clear();
        s_recorded.clear();
        // With a character view, each row forwards exactly one call with its own op and agent.
        r.call(7);
        ASSERT_EQ(1u, s_forwarded.size());
        EXPECT_EQ(r.op, s_forwarded[0].op);
        EXPECT_EQ(7u, s_forwarded[0].agent);
        s_forwarded.clear();
        for (AgentId missing : {AgentId(9), AgentId(8)}) {
            LogWatch log;
            r.call(missing);
            EXPECT_TRUE(s_forwarded.empty());
            // The message text is checked only for agent 9, whose id it names; agent 8 is counted
            // below.
            if (r.log && missing == 9) {
                EXPECT_EQ(1, log.Count(r.log));
            }
            // A Refused row logs exactly one line for agent 9 and one for agent 8; the other rows
            // log nothing.
            EXPECT_EQ(r.missing == Refused ? 1u : 0u, log.lines.size());
        }
        EXPECT_EQ(r.missing == Recorded ? 2u : 0u, s_recorded.size());
    }
}

TEST_F(AvApi, AgentZeroIsRefusedAndNothingStored) {
    static const struct {
        const char* name;
        void (*call)();
    } kRows[] = {
        {"AvQueueProjectile", [] { AvQueueProjectile(0, 1, 0.5f, 3, 40, 50, 0); }},
        {"AvQueueRecordedEffect", [] { AvQueueRecordedEffect(0, 2, 1, 2, 3, 4); }},
        {"AvSetCharProfessions", [] { AvSetCharProfessions(0, 1, 2); }},
        {"AvSetCharBar", [] { AvSetCharBar(0, 1, 0.5f, 1, 10); }},
        {"AvSetCharBarValue", [] { AvSetCharBarValue(0, 1, 0.5f, 1); }},
        {"AvSetCharTeam", [] { AvSetCharTeam(0, 2); }},
        {"AvSetCharPose", [] { AvSetCharPose(0, 2); }},
        {"AvSetCharState", [] { AvSetCharState(0, 0x10); }},
        {"AvSetCharLevel", [] { AvSetCharLevel(0, 20); }},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        LogWatch log;
        r.call();
        // The line starts with the call's name, widened to a wide string, followed by "(): agent
        // 0".
        EXPECT_EQ(1, log.Count((std::wstring(r.name, r.name + strlen(r.name)) + L"(): agent 0").c_str()));
        EXPECT_TRUE(s_recorded.empty());
        // Agent 0 keeps the level 255 and state 0 that RecordValuesWaitForAView also reads after a
        // reset, so no call stored anything for it.
        EXPECT_EQ(255u, AvGetCharLevel(0));
        EXPECT_EQ(0u, AvGetCharState(0));
    }
}

// An agent past the agents' bound has no record: the setters refuse it
// with a line rather than grow the records to it.
TEST_F(AvApi, AgentsPastTheBoundAreRefusedAndNothingStored) {
    static const struct {
        const char* name;
        void (*call)(AgentId);
    } kRows[] = {
        {"AvSetCharProfessions", [](AgentId a) { AvSetCharProfessions(a, 1, 2); }},
        {"AvSetCharLevel", [](AgentId a) { AvSetCharLevel(a, 20); }},
        {"AvResetCharData", [](AgentId a) { AvResetCharData(a); }},
    };
    // Both the bound itself and an id far past it are refused, and no record for them can be found
    // afterwards.
    for (AgentId agent : {kAgIdLimit, 0xFFFFFFF0u}) {
        for (const auto& r : kRows) {
            SCOPED_TRACE(testing::Message() << r.name << " " << agent);
            LogWatch log;
            r.call(agent);
            EXPECT_EQ(1, log.Count((std::wstring(r.name, r.name + strlen(r.name)) + L"(): agent " +
                                    std::to_wstring(agent) + L" beyond the agents' bound")
                                       .c_str()));
            EXPECT_EQ(nullptr, AvCharFindData(agent));
        }
    }
}

TEST_F(AvApi, RecordValuesWaitForAView) {
    // The record takes values before the agent or its view exists, and they read back.
    AvSetCharLevel(7, 20);
    AvSetCharProfessions(7, 3, 5);
    AvSetCharTeam(7, 2);
    uint32_t primary = 0, secondary = 0;
    AvGetCharProfessions(7, &primary, &secondary);
    EXPECT_EQ(20u, AvGetCharLevel(7));
    EXPECT_EQ(3u, primary);
    EXPECT_EQ(5u, secondary);
    // A reset puts the level back to 255.
    AvResetCharData(7);
    EXPECT_EQ(255u, AvGetCharLevel(7));
    AvSetCharDataShort(7, 0x1234);  // only with a view
    AgCreateInfo info = Standing(7, 50, 0);
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(7, 12);
    AvSetOpacity(7, 100);
    // Opacity is written to the view itself.
    EXPECT_EQ(100, AvGetView(7)->opacity);
    LogWatch log;
    AvSetOpacity(9, 100);
    EXPECT_EQ(1, log.Count(L"AvSetOpacity(): agent 9 has no view"));
}

// The name and label masks mark the views their category test takes, each
// with its own flag; a mask given again re-marks nothing, so a flag set by
// hand stays until the mask changes.
TEST_F(AvApi, NameAndLabelMasksMarkTheViewsTheyTake) {
    // View 2 is in category 0x1 and view 3 in category 0x2, so mask 0x1 takes only view 2 and mask
    // 0x3 takes both.
    View(2, 100, 0, kAvTypeGadget, 0x1);
    View(3, 200, 0, kAvTypeGadget, 0x2);
    static const struct {
        const char* name;
        void (*set)(uint32_t mask);
        uint32_t flag, other;
    } kCases[] = {
        {"names", AvSetNameMask, kAvViewFlagName, kAvViewFlagLabel},
        {"labels", AvSetLabelMask, kAvViewFlagLabel, kAvViewFlagName},
    };
    auto flags = [](AgentId agent) { return AvGetView(agent)->flags & (kAvViewFlagName | kAvViewFlagLabel); };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.set(0x1);
        EXPECT_EQ(c.flag, flags(2) & c.flag);
        EXPECT_EQ(0u, flags(3) & c.flag);
        EXPECT_EQ(0u, (flags(2) | flags(3)) & c.other) << "the other flag is the other mask's";
        // Swaps the flags by hand so the repeated mask below can be seen to leave them alone.
        AvSetViewFlag(3, c.flag, true);
        AvSetViewFlag(2, c.flag, false);
        c.set(0x1);
        EXPECT_EQ(c.flag, flags(3) & c.flag) << "the same mask re-marks nothing";
        EXPECT_EQ(0u, flags(2) & c.flag);
        c.set(0x3);
        EXPECT_EQ(c.flag, flags(2) & c.flag);
        EXPECT_EQ(c.flag, flags(3) & c.flag);
        View(4, 300, 0, kAvTypeGadget, 0x2);
        EXPECT_EQ(c.flag, flags(4) & c.flag) << "a later view takes the last mask";
        c.set(0);
        EXPECT_EQ(0u, (flags(2) | flags(3) | flags(4)) & c.flag) << "mask 0 shows none";
        // Removes view 4 so the next case starts again with only views 2 and 3.
        AvManagerRemoveView(AvGetView(4));
    }
    AvSetViewFlag(9, kAvViewFlagName, true);  // no view: nothing to mark
    EXPECT_FALSE(AvGetView(9));
}

// The game view's hiding nests with the cinematic's: ending it while a
// cinematic hides the views shows them, and the cinematic's end then
// balances the view's begin.
TEST_F(AvApi, TheViewsHidingNestsWithTheCinematics) {
    View(2, 100, 0);
    auto hidden = [] { return (AvGetView(2)->flags & kAvFlagHidden) != 0; };
    // Starting a cinematic hides the views.
    AvCinematicBegin();
    EXPECT_TRUE(AvIsHiding());
    EXPECT_TRUE(hidden());
    // Ending the hide while the cinematic runs shows the views at once.
    AvEndHide();
    EXPECT_FALSE(AvIsHiding());
    EXPECT_FALSE(hidden());
    AvBeginHide();
    EXPECT_TRUE(hidden());
    // Ending the cinematic balances the AvBeginHide above, so nothing is hidden afterwards.
    AvCinematicEnd();
    EXPECT_FALSE(AvIsHiding());
    EXPECT_FALSE(hidden());
}

// The pattern matches the source file named in the assertion message.
TEST(AvApiDeathTest, ViewFlagsOtherThanNameAndLabelAssert) {
    EXPECT_DEATH(AvSetViewFlag(2, kAvFlagHidden, true), "AvApi\\.cpp");
}

TEST(AvApiDeathTest, APositionOfAnAgentWithoutAViewAsserts) {
    EXPECT_DEATH(AvGetPosition(9), "AvApi\\.cpp");
}

TEST(AvApiDeathTest, ShadowPreferencesOfAnotherSetAssert) {
    EXPECT_DEATH(AvPrefsGetShadows(1), "AvPrefs\\.cpp");
}
