/*
 * Checks how the game view reacts to broadcast events: speech and chat bubbles, camera shakes,
 * error popups, tint presets, windows opened by event, camera queries, death effects, label
 * clicks, the book window, credits, the score bar, skill tomes and party selection messages. The
 * fixture installs service tables whose lambdas read and write the file-scope statics below. A
 * test sets a static to steer a query, broadcasts an event, then reads s_post or s_shakes to see
 * what the view did. SetUp resets that state, installs both service tables, then creates and
 * registers the view frame. Events reach ViewProc, which sends timers to GmViewOnTimer and
 * everything else to GmViewOnEvent before the default proc.
 */
#include "FrCodes.h"
#include "GmSkDialogs.h"
#include "AtFixture.h"
#include "MsCliLocal.h"
#include "MissionMsgLocal.h"
#include "ConstChapter.h"
#include "CtlFrameList.h"
#include "GmVote.h"
#include "BkContext.h"
#include "BkMain.h"
#include "Credits.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "TextApi.h"
#include "ChCli.h"
#include "CommCli.h"
#include "FrMouse.h"
#include "GmHairStyle.h"
#include "GmMercenaryRoster.h"
#include "FrTimer.h"
#include "GmViewDev.h"
#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "Score.h"
#include "LogLines.h"
#include "UiFrameQueue.h"
#include "SndTest.h"
#include "File.h"
#include <cstring>
#include <string>

using namespace AtTest;

namespace {

// Answers the service lambdas hand back to the view; SetUp zeroes all five before each test so one
// test's map, player or party cannot leak into the next.
uint32_t s_missionMap = 0, s_mapFlags = 0, s_player = 0, s_partyPlayer = 0, s_partyAgent = 0;
// One entry per shake request, as (strength, seconds), so a test can check both how many shakes
// were made and how strong each one was.
std::vector<std::pair<float, float>> s_shakes;
// Elapsed value of each timer message ViewProc receives, so a test can count how many view timers
// actually fired.
std::vector<float> s_viewTimers;
// Text log of the effect calls, compared as a whole vector, so order and format matter; seconds
// and weights are multiplied by 10 and truncated, so a 4.0 s fade in logs as "fadeIn 40".
std::vector<std::string> s_post;

// Positional aggregate, so the entries must follow GmEventServices' field order; the
// agent-to-player entry maps any id above 1000 to id - 1000 (agent 1004 is player 4) and every
// other id to player 0.
const GmEventServices kEvents = {
    [] { return s_mapFlags; },
    [] { return s_player; },
    [](float strength, float seconds) { s_shakes.push_back({strength, seconds}); },
    [] { return 1u; },
    [](float s) { s_post.push_back("fadeIn " + std::to_string(int(s * 10))); },
    [](float s) { s_post.push_back("fadeOut " + std::to_string(int(s * 10))); },
    [](uint32_t colour, float w, float) {
        // The third argument is ignored; only the colour and the weight × 10 are logged.
        s_post.push_back("colour " + std::to_string(colour) + " " + std::to_string(int(w * 10)));
    },
    [](uint32_t agent) { s_post.push_back("select " + std::to_string(agent)); },
    [](uint32_t agent) { s_post.push_back("hover " + std::to_string(agent)); },
    [] { return 0u; },
    [](uint32_t agent) { return agent > 1000 ? agent - 1000 : 0u; },
    [](uint32_t player) { return player && player == s_partyPlayer ? 1u : 0u; },
    [](uint32_t agent) { return agent && agent == s_partyAgent ? 1u : 0u; },
    [](uint32_t player) { s_post.push_back("message 74 " + std::to_string(player)); },
    [](uint32_t agent) { s_post.push_back("message 72 " + std::to_string(agent)); },
};

// Handler of the view frame: returns 0 for messages the view consumed and leaves the rest to
// FrDefProc.
uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeTimer.code) {
        // For timer messages, w points at an FrTimerMsg; its elapsed time is recorded before the
        // view sees the id, so every timer that reaches the view is counted.
        s_viewTimers.push_back(reinterpret_cast<const FrTimerMsg*>(w)->elapsed);
        GmViewOnTimer(m->frame, reinterpret_cast<const FrTimerMsg*>(w)->id);
        return 0;
    }
    // A nonzero result means GmViewOnEvent handled the code, and the default proc must not see it
    // as well.
    if (GmViewOnEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

// Fixture that puts a live view frame under AtLabels' parent, with the event and view services
// pointed at this file's statics.
class GmViewEvents : public AtLabels {
protected:
    // The frame under test, child id 6 of the AtLabels parent.
    HFrame view = 0;
    // Copy of the current view services with some fields replaced; tests set further fields after
    // SetUp and expect the view to use them, since the view was handed this object's address.
    GmViewServices services{};
    void SetUp() override {
        AtLabels::SetUp();
        // Chained assignment zeroes all five statics in one statement.
        s_missionMap = s_mapFlags = s_player = s_partyPlayer = s_partyAgent = 0;
        s_shakes.clear();
        s_viewTimers.clear();
        s_post.clear();
        // Starts from the services already installed, so only the fields set here and in tests
        // differ.
        services = *GmViewGetServices();
        services.missionMap = [] { return s_missionMap; };
        GmViewSetServices(&services);
        GmViewSetEventServices(&kEvents);
        // Services come first so the frame and its event registration already have them.
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        // A 1280 × 800 view; the positions given to PutAgent in these tests lie inside it.
        FrSetRect(view, {0, 0}, {1280, 800});
        GmViewRegisterEvents(view);
    }
    void TearDown() override {
        // Resets the placement hide state of children 92 and 93, which a test may change, so every
        // test starts the same way.
        for (uint32_t id : {92u, 93u})
            GmViewSetChildHidden(0, id, 1, kGmHidePlacement);
        // Services are removed before AtLabels tears down the parent, in the reverse order of
        // SetUp.
        GmViewSetEventServices(nullptr);
        GmViewSetServices(nullptr);
        AtLabels::TearDown();
    }
    // One bubble per agent: its child id is kAtChildBubble plus the agent id, so agent 21 has
    // child kAtChildBubble + 21.
    HFrame BubbleOf(uint32_t agent) { return FrGetChild(view, int32_t(kAtChildBubble + agent)); }
    // True when the sound test log holds a play of the file whose name FileIdToName makes from
    // fileId.
    static bool Played(uint32_t fileId) {
        wchar_t name[16] = {};
        FileIdToName(fileId, name);
        return SndTestFindPlay(name) != nullptr;
    }
};

}  // namespace

// An NPC line goes into the queue window named NpcDialogue1 (child 92); once child 92's placement
// hide state changes, the same line is shown as a bubble over the speaker instead.
TEST_F(GmViewEvents, NpcLineOfAHiddenDialogueWindowSpeaksAsABubble) {
    PutAgent(21, 500, 300);
    const UiFrameQueueCreateRecord priority = {3};
    // The queue frame gets a create record holding priority 3; the speech line should appear as
    // the queue's child 21, keyed by the speaking agent.
    HFrame queue = FrCreate(view, 0, 92, UiFrameQueueProc, uintptr_t(&priority), L"NpcDialogue1");
    // Speech event for agent 21, with a speaker name and the line text, both wrapped by Literal.
    const ChCliSpeechEvent line = {21, reinterpret_cast<const wchar_t*>(Literal(L"Tyria")),
                                   reinterpret_cast<const wchar_t*>(Literal(L"Welcome!")), 0, 1};

    FrBroadcast(kChCliEventSpeech.code, uintptr_t(&line), 0);
    EXPECT_TRUE(FrGetChild(queue, 21));  // in its window
    EXPECT_FALSE(BubbleOf(21));

    GmViewSetChildHidden(view, 92, 0, kGmHidePlacement);
    FrBroadcast(kChCliEventSpeech.code, uintptr_t(&line), 0);
    HFrame bubble = BubbleOf(21);
    ASSERT_TRUE(bubble);
    // Decodes the labels, so the shown text and flags can be read.
    Decode();
    const auto* b = Label<CAtMonolog>(bubble);
    EXPECT_EQ(L"Welcome!", std::wstring(b->shown.Data()));
    EXPECT_TRUE(b->flags & kAtMarker);  // the view's 3,000 ms
}

// Table-driven: the line's kind, its suppression, the mission map and the map flags decide whether
// agent 1004 gets a bubble.
TEST_F(GmViewEvents, ChatAndDialogueLinesSpeakByKindAndMap) {
    static const struct {
        uint32_t code, kind, suppressed, mission, flags;
        bool bubble;
    } kCases[] = {
        {kChCliEventAgentLine.code, 1, 0, 0, 0, true},
        {kChCliEventAgentLine.code, 11, 0, 0, 0, true},
        {kChCliEventAgentLine.code, 3, 0, 0, 0, false},
        {kChCliEventAgentLine.code, 1, 1, 0, 0, false},
        {kChCliEventAgentLine.code, 1, 0, 1, 0x40000, false},
        {kChCliEventAgentLine.code, 1, 0, 1, 0x20000, true},
        {kChCliEventAgentLine.code, 1, 0, 0, 0x40000, true},
        {kChCliEventPlayerLine.code, 1, 0, 0, 0, true},
        {kChCliEventPlayerLine.code, 3, 0, 0, 0, true},
        {kChCliEventPlayerLine.code, 11, 0, 0, 0, true},
        {kChCliEventPlayerLine.code, 2, 0, 0, 0, false},
        {kChCliEventPlayerLine.code, 1, 0, 1, 0x40000, false},
    };
    // A player line names player 4, and the event services map agent 1004 to player 4 (1004 -
    // 1000), so both kinds of line land on this one agent.
    PutAgent(1004, 640, 300);  // player 4's agent
    uint32_t n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n++);
        // Comma operator: sets both statics the mission-map and map-flag services return for this
        // case.
        s_missionMap = c.mission, s_mapFlags = c.flags;
        if (c.code == kChCliEventAgentLine.code) {
            const ChCliAgentLineEvent e = {c.kind, Literal(L"Hello there"), nullptr, 1004, c.suppressed};
            FrBroadcast(c.code, uintptr_t(&e), 0);
        } else {
            const ChCliPlayerLineEvent e = {c.kind, Literal(L"Hello there"), 4};
            FrBroadcast(c.code, uintptr_t(&e), 0);
        }
        HFrame bubble = BubbleOf(1004);
        // From the table: agent flag 0x40000 stops the bubble only while the mission map is
        // nonzero (rows 5 and 7), and a suppressed agent line never shows one.
        EXPECT_EQ(c.bubble, bubble != 0);
        if (bubble) {
            // Player lines are shortened, dialogue lines not.
            EXPECT_EQ(c.code == kChCliEventPlayerLine.code, bool(Label<CAtLabel>(bubble)->flags & kAtShorten));
            // Destroying the bubble lets the next case start with no bubble on agent 1004.
            FrDestroy(bubble);
        }
    }
}

// Shake strength falls off linearly with distance from the player's agent: 1 - 0.0032 × distance,
// so 100 gives 0.68, 312 gives 0.0016, and 313 would go below zero and is dropped.
TEST_F(GmViewEvents, ShakesFadeWithDistance) {
    s_player = 30;
    PutAgent(30, 500, 300);
    PutAgent(31, 500, 300);
    static const struct {
        float dx, dz;
        bool point;
        float left;  // < 0: no shake
    } kCases[] = {
        {0, 0, false, 1.0f},
        {100, 0, false, 0.68f},
        {0, 100, false, 0.68f},    // height counts for an agent
        {0, 100, true, 1.0f},      // but not for a ground point
        {312, 0, false, 0.0016f},
        {313, 0, false, -1},       // beyond strength / 0.0032
        {400, 0, true, -1},
    };
    // Each case moves agent 31 away from the player's agent 30 by dx and dz, then sends either an
    // agent shake or a shake at a ground point.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dz << " " << c.point);
        s_shakes.clear();
        Agent& source = s_agents[31];
        source.p[0] = s_agents[30].p[0] + c.dx;
        source.p[2] = s_agents[30].p[2] + c.dz;
        if (c.point) {
            // The point record holds strength, seconds, then x, y, z; it takes the player's own y
            // and a zero z, so dz never reaches the point case.
            float e[6] = {1.0f, 2.0f, source.p[0], s_agents[30].p[1], 0, 0};
            FrBroadcast(kChCliEventShakeAtPoint.code, uintptr_t(e), 0);
        } else {
            const struct {
                float strength, seconds;
                uint32_t agent;
            } e = {1.0f, 2.0f, 31};
            FrBroadcast(kAvEventShake.code, uintptr_t(&e), 0);
        }
        if (c.left < 0) {
            EXPECT_TRUE(s_shakes.empty());
            continue;
        }
        // A shake that gets through is sent once, with its seconds kept at 2.0 while only the
        // strength is scaled.
        ASSERT_EQ(1u, s_shakes.size());
        EXPECT_NEAR(c.left, s_shakes[0].first, 1e-4);
        EXPECT_FLOAT_EQ(2.0f, s_shakes[0].second);
    }
    // No shake without the player's agent.
    s_shakes.clear();
    // Clearing view on agent 30 takes away the player's agent, which the distance needs.
    s_agents[30].view = false;
    const struct {
        float strength, seconds;
        uint32_t agent;
    } e = {1.0f, 2.0f, 31};
    FrBroadcast(kAvEventShake.code, uintptr_t(&e), 0);
    EXPECT_TRUE(s_shakes.empty());
}

// Kind 7 chat lines are error texts, which play a sound and open popup child 4 at priority 1. A
// second error replaces the popup and starts a new timer, which fires between 1.0 and 1.6 s later.
TEST_F(GmViewEvents, SecondErrorTextReplacesTheFirstAndRestartsItsTimer) {
    SndTestClearPlays();
    const CommCliChatLine first = {7, Literal(L"You cannot do that")};
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&first), 0);
    EXPECT_TRUE(Played(230194));
    HFrame popup = FrGetChild(view, 4);
    ASSERT_TRUE(popup);
    EXPECT_EQ(1, FrGetPriority(popup));
    // One second passes, before the first popup's timer has fired.
    FrTimerRun(1.0f);
    const CommCliChatLine second = {7, Literal(L"Not yet")};
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&second), 0);
    HFrame newer = FrGetChild(view, 4);
    EXPECT_FALSE(FrIsValid(popup));
    ASSERT_TRUE(newer);
    FrTimerRun(1.0f);  // 2 s after the first: its timer is gone
    // Two seconds after the first error nothing has fired, which shows the first popup's timer was
    // removed along with the popup.
    EXPECT_TRUE(s_viewTimers.empty());
    FrTimerRun(0.6f);
    // 1.6 s after the second error its own timer has fired exactly once.
    EXPECT_EQ(1u, s_viewTimers.size());
    // Other kinds are the chat's.
    const CommCliChatLine chat = {5, Literal(L"chat")};
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&chat), 0);
    // A kind 5 line leaves popup child 4 as it was.
    EXPECT_EQ(newer, FrGetChild(view, 4));
}

// A tint event whose preset number is past the preset table logs an error naming the preset.
TEST_F(GmViewEvents, TintPresetPastTheTableIsRefused) {
    LogLines log;
    float strength = 0.5f;
    // Record layout: the preset index, then the strength as the raw bits of a float in the second
    // word.
    uint32_t e[4] = {9, 0, 0, 0};
    // memcpy copies the float's bytes into a uint32_t word without a pointer cast.
    memcpy(&e[1], &strength, 4);
    FrBroadcast(kChCliEventTint.code, uintptr_t(e), 0);
    EXPECT_EQ(1, log.Count(L"GmViewOnEvent(): tint preset 9 has no row", 2));
}

// Each event code in the table opens a window as registry child kGmViewChildRegistryFirst + row;
// each window is destroyed before the next case runs.
TEST_F(GmViewEvents, WindowEventsOpenTheirRows) {
    static const struct {
        uint32_t code, row;
    } kCases[] = {{0x10000028, 7}, {0x10000040, 18}, {0x10000041, 9}, {0x10000042, 12},
                  {0x10000043, 15}, {0x10000044, 24}, {0x10000052, 43}, {0x1000006d, 56},
                  {kGmEvtStylistAsked.code, 15}};
    // Caption and shortcut setters do nothing here, so opening windows only creates frames.
    services.setCaption = [](HFrame, uint32_t) {};
    services.setShortcut = [](HFrame, uint32_t) {};
    // The stylist reads a character that this fixture does not have.
    static const GmStylistServices kNoCharacter = {
        [] { return 0u; },          [](uint32_t, uint32_t, uint32_t, uint32_t) { return 1u; },
        [](uint32_t, uint32_t) { return 1u; }, [](uint32_t) { return 1u; }, [](uint32_t) { return 1u; },
        [](uint32_t) { return 0u; }, [] { return 0u; }, [](uint32_t) {}, [] { return 0u; }, [](uint32_t) {},
        [](uint32_t, uint32_t* shown) { return *shown = 1, 0u; }, [](uint32_t) { return 9u; },
    };
    // Roster services that report no mercenaries and an empty name.
    static const GmRosterServices kNoRoster = {
        [](uint32_t) { return 0u; }, [](uint32_t, GmMercenary* out) { *out = {}; }, [] { return L""; },
        [] { return 0u; },          [](uint32_t, uint32_t* shown) { return *shown = 1, 0u; },
        [](uint32_t, uint32_t) {},  [](uint32_t) {},
    };
    GmStylistSetServices(&kNoCharacter);
    GmRosterSetServices(&kNoRoster);
    // The feat board asks the map client for its lists.
    MsCli::CContext* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    // The capture dialog reads the character's professions and skills.
    ChCliContext* character = ChCliContextCreate();
    PropSet(kPropSlotCharacter, character);
    // The destructor puts back every service and prop slot and frees both contexts, even when an
    // ASSERT returns early from the test.
    struct Restore {
        MsCli::CContext* mission;
        ChCliContext* character;
        ~Restore() {
            GmStylistSetServices(nullptr);
            GmRosterSetServices(nullptr);
            PropSet(kPropSlotMission, nullptr);
            MsCliContextDestroy(mission);
            PropSet(kPropSlotCharacter, nullptr);
            ChCliContextDestroy(character);
        }
    } restore{mission, character};
    const uint32_t record[4] = {1, 2, 3, 4};
    // The announcement and the vote windows read their records: a text
    // and {flag, name}.
    const uint16_t* text = Literal(L"Hear ye");
    const VoteRecord vote = {1, L"Aria"};
    // The tournament window and the feat board name the agent of their
    // record; this fixture has no agents, so they get none.
    const uint32_t noAgent[2] = {0, 2};
    // The capture dialog reads its offer: none here.
    const GmSkCaptureRecord noOffer = {0, nullptr, 0, nullptr};
    // Each window code gets the record its window reads; any code not listed here gets the
    // four-word record.
    auto recordOf = [&](uint32_t code) {
        return code == 0x10000028   ? uintptr_t(text)
               : code == 0x1000006d ? uintptr_t(&vote)
               : code == 0x10000052 ? uintptr_t(&noOffer)
               : code == 0x10000041 || code == 0x10000042 ? uintptr_t(noAgent)
                                    : uintptr_t(record);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        FrBroadcast(c.code, recordOf(c.code), 0);
        HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + c.row));
        ASSERT_TRUE(window);
        FrDestroy(window);
    }
    // The feat board opens only when it is not open.
    FrBroadcast(kChCliEventFeatBoard.code, uintptr_t(noAgent), 0);
    HFrame board = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 12));
    FrBroadcast(kChCliEventFeatBoard.code, uintptr_t(noAgent), 0);
    EXPECT_EQ(board, FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 12)));
    // The announcement is made anew.
    FrBroadcast(kChCliEventAccountNotice.code, uintptr_t(text), 0);
    HFrame first = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 7));
    FrBroadcast(kChCliEventAccountNotice.code, uintptr_t(text), 0);
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_TRUE(FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 7)));
}

// A camera query copies the view's eye, target and field of view into the three pointers it is
// given; the death of the observed agent requests camera mode 1 and posts a fade and colour
// sequence, and rising again undoes the mode.
TEST_F(GmViewEvents, CameraViewAndDeathEffect) {
    GmViewGetState()->cam = {{1, 2, 3}, {4, 5, 6}, 0.75f};
    float eye[3] = {}, target[3] = {}, fov = 0;
    // The query's record is three output pointers: eye, target and field of view.
    float* out[3] = {eye, target, &fov};
    FrBroadcast(kCiCliEventCameraQuery.code, uintptr_t(out), 0);
    EXPECT_EQ(3.0f, eye[2]);
    EXPECT_EQ(4.0f, target[0]);
    EXPECT_EQ(0.75f, fov);
    // Resets the camera so later tests do not see it.
    GmViewGetState()->cam = {};

    SndTestClearPlays();
    FrBroadcast(kAvEventObservedDied.code, 0, 0);
    EXPECT_EQ(1u, GmCamGetModeRequest(1));
    EXPECT_TRUE(Played(265625));
    EXPECT_FALSE(Played(265626));
    FrBroadcast(kAvEventObservedRisen.code, 0, 0);
    EXPECT_EQ(0u, GmCamGetModeRequest(1));
    EXPECT_TRUE(Played(265626));
    // Fade in of 4.0 s, colour at weight 0.4, then fade out of 1.0 s, as logged at × 10.
    std::vector<std::string> want = {"fadeIn 40", "colour 4278190080 4", "fadeOut 10"};
    EXPECT_EQ(want, s_post);

    // On observer maps the camera alone.
    services.observerMap = [] { return 1u; };
    SndTestClearPlays();
    s_post.clear();
    FrBroadcast(kAvEventObservedDied.code, 0, 0);
    FrBroadcast(kAvEventObservedRisen.code, 0, 0);
    EXPECT_EQ(0u, SndTestPlayCount());
    EXPECT_TRUE(s_post.empty());
}

// A click on a label selects its agent; hovering one forces the hover.
TEST_F(GmViewEvents, LabelClicksSelectAndHoversForceTheHover) {
    // Agent 9 has a view, so its name plate can select it.
    PutAgent(9, 640, 300);
    AtNameRecord r{9, 0, 1, Literal(L"Gwen"), -6, 0, 0, 0, nullptr, 0, 0};
    // The plate is child kAtChildName + 9 of the view, handled by AtNameProc with the name record
    // r.
    HFrame plate = FrCreate(view, 256, int32_t(kAtChildName + 9), AtNameProc, uintptr_t(&r), nullptr);
    uintptr_t word = 0;
    // The message is built by hand and given to AtNameProc directly, with no frame queue in
    // between.
    FrMessage m = {plate, kFrCodeMouseDown.code, &word, 0, kFrHandlerCreated, 0};
    FrMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
    AtNameProc(&m, uintptr_t(&press), 0);
    m.code = kFrCodeMouseOver.code;
    // Mouse over with w = 1 sets the forced hover flag and with w = 0 clears it; only the first of
    // the two posts a hover.
    AtNameProc(&m, 1, 0);
    EXPECT_TRUE(GmViewGetFlags() & kGmViewForcedHover);
    AtNameProc(&m, 0, 0);
    EXPECT_FALSE(GmViewGetFlags() & kGmViewForcedHover);
    std::vector<std::string> want = {"select 9", "hover 9"};
    EXPECT_EQ(want, s_post);
    // An agent without a view is not selected.
    s_post.clear();
    // Select record is {kind, agent}; agent 77 has no view, so no select is posted.
    const uint32_t gone[2] = {2, 77};
    FrBroadcast(kGmEvtSelect.code, uintptr_t(gone), 0);
    EXPECT_TRUE(s_post.empty());
    // A player is selected through the player's agent.
    PutAgent(1004, 600, 300);
    // Player 4 resolves to agent 1004; player 8 has no agent, so the only select is the first one.
    const uint32_t player[2] = {2, 4}, absent[2] = {2, 8};
    FrBroadcast(kGmEvtSelectPlayer.code, uintptr_t(player), 0);
    FrBroadcast(kGmEvtSelectPlayer.code, uintptr_t(absent), 0);
    EXPECT_EQ(std::vector<std::string>{"select 1004"}, s_post);
}

// The server's book message opens the book window as child 10, having
// closed the NPC interaction windows; the same book again closes it.
TEST_F(GmViewEvents, BookMessageOpensTheBookWindow) {
    services.setCaption = [](HFrame, uint32_t) {};
    services.setShortcut = [](HFrame, uint32_t) {};
    // The item client needs a context and do-nothing download hooks before the three item messages
    // below describe item 40.
    PropSet(kPropSlotItem, ItCliContextCreate());
    ItCliDownload& d = ItCliGetDownload();
    d.request = [](uint32_t, const uint32_t*, uint32_t) {};
    d.callWhenIdle = [](void (*)(), uint32_t) {};
    d.cancel = [](void (*)()) {};
    // Messages 147, 162 and 164 give the item client the data for item 40; 164 adds its name text.
    ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {3, 0}).Data(), nullptr);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {40, 100, 43, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    ItemMsgRecord names(ItemMsgFormat::kRecv164, {40, 0, 1});
    names.Text(4, TextEncodeString(5000)).Group(5, 1, {647u << 20 | 0});
    ItCliOnMsg164(names.Data(), nullptr);

    // Row 55, the vendor's NPC window, opens without a record; the book
    // closes it as it closes the dialogue's row 25.
    HFrame npc = GmViewOpenWindow(view, 55, 1, 0);
    ASSERT_TRUE(npc);
    const uint32_t record[2] = {40, 0};
    FrBroadcast(kItCliEventBookOpened.code, uintptr_t(record), 0);
    EXPECT_FALSE(FrIsValid(npc));
    HFrame book = FrGetChild(view, kBkMainChildId);
    ASSERT_TRUE(book);
    EXPECT_TRUE(FrHasHandler(book, BkMainProc));
    EXPECT_TRUE(FrGetChild(book, 0));
    EXPECT_EQ(40u, BkContextGet()->itemId);
    // A second event for the same item closes the book and frees its context.
    FrBroadcast(kItCliEventBookOpened.code, uintptr_t(record), 0);
    EXPECT_FALSE(FrIsValid(book));
    EXPECT_EQ(nullptr, BkContextFind());

    // Frees the item context and clears its slot, so later tests start without one.
    ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
    PropSet(kPropSlotItem, nullptr);
    ItCliResetDownload();
}

// The game server's credits message, through the real map client: the
// roll shows the chapter the server named.
TEST_F(GmViewEvents, CreditsRollTheServersChapter) {
    const uint32_t chapter = 3;
    uint32_t record[GameMsgRecordSize(MissionMsg::k191) / 4] = {MissionMsg::k191[0]};
    memcpy(reinterpret_cast<uint8_t*>(record) + GameMsgFieldOffset(MissionMsg::k191, 1), &chapter, 4);
    MsCliOnMsg191(record, nullptr);
    HFrame roll = FrGetChild(view, 2);
    ASSERT_TRUE(roll);
    ASSERT_TRUE(FrHasHandler(roll, CreditsProc));
    HFrame list = FrGetChild(roll, 0);
    uint32_t cursor = 0, lines = 0;
    // ConstCreditsNext walks chapter 3's credit lines; each cursor value must match an item of the
    // roll's list.
    while (ConstCreditsNext(chapter, &cursor)) {
        ++lines;
        EXPECT_TRUE(CtlFrameListGetItem(list, int32_t(cursor))) << cursor;
    }
    EXPECT_GT(lines, 0u);
    FrDestroy(roll);
}

// The server's roll and the player's browsing dialog: one of each. The
// roll's chapter is the event's word itself, chapter 0 included.
TEST_F(GmViewEvents, CreditsOpenOnceEach) {
    const uint32_t chapter = 0;
    // The chapter is the event's word itself, so 0 is passed as a real chapter rather than as no
    // record.
    FrBroadcast(kMsCliEventCredits, chapter);
    HFrame roll = FrGetChild(view, 2);
    ASSERT_TRUE(roll);
    EXPECT_TRUE(FrHasHandler(roll, CreditsProc));
    EXPECT_FALSE(FrTestStyle(roll, kCreditsBrowse));
    EXPECT_EQ(-4, FrGetPriority(roll));
    FrBroadcast(kGmEvtCreditsBrowse);
    HFrame browse = FrGetChild(view, 3);
    ASSERT_TRUE(browse);
    EXPECT_TRUE(FrTestStyle(browse, kCreditsBrowse));
    FrBroadcast(kGmEvtCreditsBrowse);
    FrBroadcast(kMsCliEventCredits, chapter);
    EXPECT_EQ(browse, FrGetChild(view, 3));
    EXPECT_EQ(roll, FrGetChild(view, 2));
    FrDestroy(browse);
    FrDestroy(roll);
}

// The server's sides of a match reach the score bar, the view's child 100:
// made on the first record, updated by the next; a name that is no valid
// text is shown as none.
TEST_F(GmViewEvents, TheScoreBarFollowsTheServersSides) {
    // The first record has two sides, so both name frames are made.
    const ChCliScoreSummaryEvent first = {1, reinterpret_cast<const wchar_t*>(Literal(L"Blue")), 2,
                                       reinterpret_cast<const wchar_t*>(Literal(L"Red")), 0};
    FrBroadcast(kChCliEventScoreSummary.code, uintptr_t(&first), 0);
    HFrame bar = FrGetChild(view, kGmViewChildScore);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrGetChild(bar, kScoreSummaryNameA) && FrGetChild(bar, kScoreSummaryNameB));
    // A record with no second name gives the status line, and the side names are removed from the
    // same bar.
    const ChCliScoreSummaryEvent line = {0, reinterpret_cast<const wchar_t*>(Literal(L"Waiting")), 0, nullptr, 0};
    FrBroadcast(kChCliEventScoreSummary.code, uintptr_t(&line), 0);
    EXPECT_EQ(bar, FrGetChild(view, kGmViewChildScore));
    EXPECT_TRUE(FrGetChild(bar, kScoreSummaryLine));
    EXPECT_FALSE(FrGetChild(bar, kScoreSummaryNameA));

    LogLines log;
    // A text the text decoder rejects, used as side A's name.
    const uint16_t broken[] = {0x0001, 0};
    const ChCliScoreSummaryEvent bad = {1, reinterpret_cast<const wchar_t*>(broken), 2,
                                     reinterpret_cast<const wchar_t*>(Literal(L"Red")), 0};
    FrBroadcast(kChCliEventScoreSummary.code, uintptr_t(&bad), 0);
    EXPECT_EQ(1, log.Count(L"score summary name A is invalid", 2));
    // The invalid name is logged, yet the name frame still exists, showing no name.
    EXPECT_TRUE(FrGetChild(bar, kScoreSummaryNameA));
}

// A skill tome's record is the server's: a profession past the table opens
// no window, and says so.
TEST_F(GmViewEvents, ASkillTomeOfNoProfessionOpensNothing) {
    LogLines log;
    // Record {77, 11, 0}: profession 11 is past the profession table, so registry row 45 must stay
    // empty.
    const uint32_t tome[3] = {77, 11, 0};
    FrBroadcast(kItCliEventSkillTome.code, uintptr_t(tome), 0);
    EXPECT_EQ(1, log.Count(L"GmViewOnEvent(): skill tome of profession 11; not opened", 2));
    EXPECT_FALSE(FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 45)));
}

// A selection tells the party whom the player chose: its player by message
// 74, else its agent by message 72; nothing while key action 208 is held.
TEST_F(GmViewEvents, SelectionsTellThePartyWhomThePlayerChose) {
    // Agent 1004 maps to player 4 through the event services.
    PutAgent(1004, 600, 300);  // player 4's character
    PutAgent(31, 500, 300);    // a hero
    static const struct {
        uint32_t code, kind, id, partyPlayer, partyAgent, held;
        std::vector<std::string> post;
    } kCases[] = {
        {kGmEvtSelect.code, 6, 1004, 4, 0, 0, {"select 1004", "message 74 4"}},
        {kGmEvtSelectPlayer.code, 6, 4, 4, 0, 0, {"select 1004", "message 74 4"}},
        {kGmEvtSelect.code, 6, 31, 0, 31, 0, {"select 31", "message 72 31"}},
        {kGmEvtSelect.code, 6, 31, 0, 0, 0, {"select 31"}},
        {kGmEvtSelect.code, 6, 1004, 0, 1004, 0, {"select 1004", "message 72 1004"}},
        {kGmEvtSelect.code, 6, 31, 0, 31, 1, {"select 31"}},
        {kGmEvtSelectPlayer.code, 4, 9, 9, 0, 0, {"message 74 9"}},  // a player without a character here
    };
    uint32_t n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n++);
        s_post.clear();
        s_partyPlayer = c.partyPlayer, s_partyAgent = c.partyAgent;
        // kGmViewSkillToggle set in the view flags stands for key action 208 being held, which
        // keeps the selection but drops the party message.
        GmViewGetState()->flags = c.held ? uint32_t(kGmViewSkillToggle) : 0u;
        const uint32_t record[2] = {c.kind, c.id};
        FrBroadcast(c.code, uintptr_t(record), 0);
        EXPECT_EQ(c.post, s_post);
    }
    // Clears the flags left by the last row, so later tests do not inherit them.
    GmViewGetState()->flags = 0;
}
