#include "CtlButton.h"
#include "UiCtlTip.h"
#include "PtTestSupport.h"
#include "ConstColor.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "CtlEdit.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrNonclient.h"
#include "PtWindow.h"
#include "Random.h"
#include "Time.h"
#include "UiCtlDialog.h"

// The party window and its panels over the seeded party client.
namespace {

using namespace PtTest;

class PtWindow : public PtFixture {
protected:
    void Leader(bool on) { Deliver(PyCliOnMsg1CF, PartyMsg::kS1CF, {on ? 1u : 0u}); }
    void JoinQueue() { Deliver(PyCliOnMsg1BE, PartyMsg::kS1BE, {}); }
    void LeaveQueue() { Deliver(PyCliOnMsg1BF, PartyMsg::kS1BF, {}); }
    // Without a game connection every request is dropped with a line that
    // names it.
    static int Sent(const LogWatch& log, uint32_t id) {
        wchar_t text[64];
        swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
        return log.Count(text);
    }
    HFrame Make(FrProc proc, uint32_t style, uintptr_t data, int32_t id, Vec2 size = {300, 400}) {
        HFrame f = FrCreate(parent, style, id, proc, data, nullptr);
        FrSetRect(f, {100, 100}, size);
        FrLayoutAll();
        made.push_back(f);
        return f;
    }
    HFrame Window() {
        HFrame w = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
        made.push_back(w);
        FrLayoutAll();
        return w;
    }
    static std::wstring Caption(HFrame window) {
        TextCacheTick(32);
        return FrGetCaption(window);
    }
    // The dialog look's flags and colour word in the window's chain.
    static bool Dialog(HFrame window, uint32_t* look, uint32_t* colour) {
        const FrFrame* f = FrGetRecord(window);
        for (const FrHandler& h : f->chain.handlers) {
            if (h.proc != UiCtlDialogProc)
                continue;
            *look = h.flags & 0xFF;
            *colour = uint32_t(h.userData);
            return true;
        }
        return false;
    }
    static uint32_t Tip(HFrame button) { return uint32_t(FrSend(button, kPtActionGetTip)); }
    static void Select(HFrame button, uint32_t kind, uint32_t id) {
        const PtRosterSelection s = {kind, 1, id};
        FrSend(button, kPtActionSelection, &s);
    }
    Vec2 Middle(HFrame f) const {
        Vec2 size = {0, 0};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        return OnScreen(f, {size.x / 2, size.y / 2});
    }
    std::vector<uint32_t> NotesFrom(HFrame f, uint32_t code) const {
        std::vector<uint32_t> out;
        for (const Note& n : notes)
            if (n.frame == f && n.code == code)
                out.push_back(uint32_t(n.wparam));
        return out;
    }
};

// ---- buttons ----

// The member action: another player's hero cannot be kicked, nor can the
// player himself; only a manager acts on the other members.
TEST_F(PtWindow, MemberActionEnableAndTooltip) {
    static const struct {
        const char* name;
        bool leader;
        uint32_t kind, id;
        bool enabled;
        uint32_t tip;
    } kCases[] = {
        {"another player's hero", true, kPtSelectHero, 0x00020030, false, 51805},
        {"an own hero", false, kPtSelectHero, 0x00010030, true, 1209},
        {"oneself as manager", true, kPtSelectPlayer, 1, false, 1209},
        {"oneself", false, kPtSelectPlayer, 1, false, 51806},
        {"another player as manager", true, kPtSelectPlayer, 2, true, 1209},
        {"a henchman, no manager", false, kPtSelectHenchman, 40, false, 51806},
        {"an invited party as manager", true, kPtSelectInvited, 12, true, 1211},
    };
    Party(9, {{1, 1}, {2, 1}});
    HFrame button = Make(PtActionButtonProc, 0x300, 0, 1, {120, 30});
    EXPECT_FALSE(FrIsEnabled(button));
    EXPECT_EQ(1209u, Tip(button));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Leader(c.leader);
        Select(button, c.kind, c.id);
        EXPECT_EQ(c.enabled, FrIsEnabled(button) != 0);
        EXPECT_EQ(c.tip, Tip(button));
    }
}

// A locked party hides the member action and the leave button, and the
// mode buttons show they cannot be chosen.
TEST_F(PtWindow, LockedPartyHidesButtonsAndGreysTheModes) {
    Party(9, {{1, 1}, {2, 1}});
    Leader(true);
    HFrame member = Make(PtActionButtonProc, 0x300, 0, 1, {120, 30});
    HFrame leave = Make(PtActionButtonProc, 0x300, 1, 2, {120, 30});
    HFrame modes = Make(PtModePanelProc, 0x300, 0, 3, {120, 30});
    EXPECT_TRUE(FrIsShown(member));
    EXPECT_TRUE(FrIsShown(leave));
    EXPECT_EQ(0u, FrSend(FrGetChild(modes, 0), kPtModeGetState));  // value 1, a manager's to choose
    EXPECT_EQ(1u, FrSend(FrGetChild(modes, 1), kPtModeGetState));  // value 0, the current one
    JoinQueue();
    EXPECT_FALSE(FrIsShown(member));
    EXPECT_FALSE(FrIsShown(leave));
    EXPECT_EQ(2u, FrSend(FrGetChild(modes, 0), kPtModeGetState));
    LeaveQueue();
    EXPECT_TRUE(FrIsShown(member));
    EXPECT_TRUE(FrIsShown(leave));
    // One member alone has nothing to leave.
    RemovePlayer(9, 2);
    EXPECT_FALSE(FrIsShown(leave));
}

// The action button acts on a release over itself; the invite button tells
// its panel of every release of the first button.
TEST_F(PtWindow, ButtonsActOnRelease) {
    Party(9, {{1, 1}, {2, 1}});
    HFrame leave = Make(PtActionButtonProc, 0x300, 1, 2, {120, 30});
    const Vec2 on = Middle(leave), off = {on.x, on.y + 200};
    Down(kLeft, on, kLeftBit);
    Up(kLeft, off, 0);
    EXPECT_TRUE(world.calls.empty());
    Down(kLeft, on, kLeftBit);
    Up(kLeft, on, 0);
    EXPECT_EQ(std::vector<std::string>{"kick hero 38"}, world.calls);
    EXPECT_EQ(std::vector<uint32_t>{0}, NotesFrom(leave, kPtActionNotifyActed.code));

    HFrame invite = Make(PtInviteButtonProc, 0x300, 0, 4, {22, 22});
    const Vec2 at = Middle(invite);
    Down(kLeft, at, kLeftBit);
    Up(kLeft, {at.x, at.y + 200}, 0);
    Down(kLeft, at, kLeftBit);
    Up(kLeft, at, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), NotesFrom(invite, kPtActionNotifyActed.code));
}

// The member action kicks by the selection's kind; the hero goes by its
// hero id, a hero the character client does not know is refused.
TEST_F(PtWindow, MemberActionKicksBySelection) {
    Party(9, {{1, 1}, {2, 1}}, {{1, 30, 5}}, {40});
    Leader(true);
    world.heroOfAgent = {{30, 5}};
    HFrame member = Make(PtActionButtonProc, 0x300, 0, 1, {120, 30});
    LogWatch log;
    Select(member, kPtSelectHenchman, 40);
    FrSend(member, kPtActionPress);
    Select(member, kPtSelectPlayer, 2);
    FrSend(member, kPtActionPress);
    Select(member, kPtSelectHero, PtPackMemberKey(1, 30));
    FrSend(member, kPtActionPress);
    Select(member, kPtSelectHero, PtPackMemberKey(1, 31));
    FrSend(member, kPtActionPress);
    EXPECT_EQ(1, Sent(log, 0xAF));
    EXPECT_EQ(1, Sent(log, 0xB0));
    EXPECT_EQ(std::vector<std::string>{"kick hero 5"}, world.calls);
    EXPECT_EQ(1, log.Count(L"agent 31 is no hero of the player; not kicked"));
    // The selection is used up.
    EXPECT_FALSE(FrIsEnabled(member));
}

// ---- invite panel ----

class PtInvite : public PtWindow {
protected:
    HFrame panel = 0;
    void Open() { panel = Make(PtInvitePanelProc, 0x300, 0, 8); }
    HFrame Name() const { return FrGetChild(panel, kPtInviteName); }
    HFrame Button() const { return FrGetChild(panel, kPtInviteButton); }
    PtInviteTarget Target() const {
        PtInviteTarget t = {};
        EXPECT_TRUE(PtInvitePanelGetTarget(panel, &t));
        return t;
    }
    void Aim(uint32_t agent) {
        world.selected = agent;
        const uintptr_t record[1] = {agent};
        FrBroadcast(kAvEventSelection.code, uintptr_t(record), 0);
    }
    static std::wstring Text(HFrame edit) {
        wchar_t text[32] = {};
        CtlEditGetText(edit, text, 32);
        return text;
    }
};

TEST_F(PtInvite, EnterInvitesByNameThenLetsGo) {
    world.charPlayer = {{107, 7}};
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    Aim(107);
    EXPECT_EQ(2u, Target().kind);
    FrSetFocus(Name());
    CtlEditSetText(Name(), L"Zed");
    LogWatch log;
    FrNotify(Name(), kCtlEditNotifyEnter);
    EXPECT_EQ(1, Sent(log, 0xA8));
    EXPECT_EQ(0, Sent(log, 0xA7));
    EXPECT_FALSE(FrIsFocus(Name()));
    EXPECT_EQ(L"", Text(Name()));
}

TEST_F(PtInvite, NameClearsWhenTheFieldLosesFocus) {
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    FrSetFocus(Name());
    CtlEditSetText(Name(), L"Zed");
    FrNotify(Name(), kCtlEditNotifyChanged);  // as typing tells
    EXPECT_TRUE(FrIsEnabled(Button()));
    FrSetFocus(0);
    EXPECT_EQ(L"", Text(Name()));
    EXPECT_FALSE(FrIsEnabled(Button()));
}

// One invite a second, unless the target changed in between.
TEST_F(PtInvite, OneInviteASecond) {
    TimeUseContextClock();
    TimeOverrideSet(5000, 126227808000000000ull);
    world.charPlayer = {{107, 7}, {108, 8}};
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    Aim(107);
    LogWatch log;
    FrSend(Button(), kPtActionPress);
    TimeOverrideAdvance(999);
    FrSend(Button(), kPtActionPress);
    EXPECT_EQ(1, Sent(log, 0xA7));
    Aim(108);
    FrSend(Button(), kPtActionPress);
    EXPECT_EQ(2, Sent(log, 0xA7));
    TimeOverrideAdvance(1000);
    FrSend(Button(), kPtActionPress);
    EXPECT_EQ(3, Sent(log, 0xA7));
    TimeUseRealClock();
}

TEST_F(PtInvite, TargetsAndTheirKinds) {
    world.charPlayer = {{102, 2}, {107, 7}};
    world.flag4 = {50, 51};
    Party(9, {{1, 1}, {2, 1}}, {}, {50});
    Leader(true);
    Open();
    static const struct {
        uint32_t agent, kind, id;
    } kCases[] = {{102, 0, 0}, {107, 2, 7}, {50, 0, 0}, {51, 1, 51}, {0, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        Aim(c.agent);
        EXPECT_EQ(c.kind, Target().kind);
        EXPECT_EQ(c.id, Target().id);
        EXPECT_EQ(c.kind != 0, FrIsEnabled(Button()) != 0);
    }
}

// Inviting needs a manager of an unlocked party below the map's sizes;
// maps of type 4 have no size limits.
TEST_F(PtInvite, InvitingAllowed) {
    world.row.maxSize = 2;
    Party(9, {{1, 1}, {2, 1}});
    Leader(true);
    Open();
    EXPECT_FALSE(FrIsShown(Button()));
    EXPECT_FALSE(FrIsShown(Name()));
    FrDestroy(panel);
    world.mapType = 4;
    Open();
    EXPECT_TRUE(FrIsShown(Button()));
    Leader(false);
    EXPECT_FALSE(FrIsShown(Button()));
}

// ---- join panel ----

TEST_F(PtWindow, JoinPanelButtons) {
    Party(9, {{1, 1}});
    Leader(true);
    Party(21, {{101, 1}}, {}, {}, false);
    Inviting(21);
    HFrame join = Make(PtJoinPanelProc, 0x300, 0, 9);
    HFrame accept = FrGetChild(join, kPtJoinAccept), decline = FrGetChild(join, kPtJoinDecline);
    // The first invitation is selected at once.
    EXPECT_TRUE(FrIsEnabled(accept));
    EXPECT_TRUE(FrIsEnabled(decline));
    LogWatch log;
    FrNotify(accept, kCtlBtnNotifyClicked);
    EXPECT_EQ(1, Sent(log, 0xA3));
    EXPECT_FALSE(FrIsEnabled(accept));
    EXPECT_FALSE(FrIsEnabled(decline));
    // They stay disabled until the selection or the party changes.
    Party(22, {{102, 1}}, {}, {}, false);
    Inviting(22);
    EXPECT_FALSE(FrIsEnabled(accept));
    Leader(true);
    EXPECT_TRUE(FrIsEnabled(accept));
    FrNotify(decline, kCtlBtnNotifyClicked);
    EXPECT_EQ(1, Sent(log, 0xA5));
    EXPECT_FALSE(FrIsEnabled(decline));
    Leader(false);
    EXPECT_FALSE(FrIsShown(accept));
    EXPECT_FALSE(FrIsShown(decline));
}

// ---- formation ----

class PtFormation : public PtWindow {
protected:
    HFrame formation = 0;
    void Open() { formation = Make(PtFormationProc, 0x380, 0, 1); }
    PtFormationState State() const {
        PtFormationState s = {};
        EXPECT_TRUE(PtFormationGetState(formation, &s));
        return s;
    }
    HFrame Main() const { return FrGetChild(formation, kPtFormMain); }
    static void Broadcast(uint32_t code, std::initializer_list<uintptr_t> words) {
        FrBroadcast(code, uintptr_t(words.begin()), 0);
    }
};

TEST_F(PtFormation, MapWithoutFormingHasOnlyItsButtons) {
    world.mapFlags = 0x80000;
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    std::vector<int32_t> ids;
    for (HFrame c = FrGetChildByOrder(formation, kFrFirstChild, 0); c;
         c = FrGetChildByOrder(formation, kFrNextChild, c))
        ids.push_back(FrGetChildId(c));
    EXPECT_EQ((std::vector<int32_t>{kPtFormMain, kPtFormSearch}), ids);
    EXPECT_EQ(3u, FrSend(formation, kPtFormGetState));
}

// A party below the map's warning size is asked first; yes sends what a
// direct press sends.
TEST_F(PtFormation, SmallPartyIsAskedFirst) {
    world.row = {0x100, 4, 8, 8, 7001};
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    LogWatch log;
    FrSend(Main(), kCtlBtnClick);
    EXPECT_EQ(0, Sent(log, 0xAC));
    HFrame ask = FrGetChild(formation, kPtFormWarnDialog);
    ASSERT_TRUE(ask);
    FrNotify(ask, kDlgMsgNotifyButton6);
    EXPECT_EQ(1, Sent(log, 0xAC));
    EXPECT_EQ(2u, State().flags);
    EXPECT_FALSE(FrIsEnabled(Main()));
}

// A party of the warning size goes at once.
TEST_F(PtFormation, PartyOfTheWarningSizeGoesAtOnce) {
    world.row = {0x100, 4, 8, 8, 7001};
    Party(9, {{1, 1}});
    Deliver(PyCliOnMsg1DF, PartyMsg::kS1DF, {9, 3});
    Leader(true);
    Open();
    LogWatch log;
    FrSend(Main(), kCtlBtnClick);
    EXPECT_EQ(1, Sent(log, 0xAC));
    EXPECT_FALSE(FrGetChild(formation, kPtFormWarnDialog));
}

// A battle key that comes while the party is not queued is kept, and the
// queue's answer enters that battle instead of opening the battle window.
TEST_F(PtFormation, BattleKeyWaitsForTheQueue) {
    world.mapType = 4;
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    std::vector<uintptr_t> windows;
    static std::vector<uintptr_t>* s_windows = nullptr;
    s_windows = &windows;
    auto heard = [](uint32_t, uintptr_t w, uintptr_t) { s_windows->push_back(w); };
    FrRegisterBroadcast(heard, kPtEvtBattleWindow.code);
    LogWatch log;
    Broadcast(kGmMissionEventAccept.code, {77});
    EXPECT_EQ(77u, State().battleKey);
    EXPECT_EQ(1, Sent(log, 0x9F));  // the main button joined the queue
    JoinQueue();
    EXPECT_EQ(0u, State().battleKey);
    EXPECT_TRUE(windows.empty());
    LeaveQueue();
    JoinQueue();
    EXPECT_EQ(std::vector<uintptr_t>{1}, windows);
    FrUnregisterBroadcast(heard, kPtEvtBattleWindow.code);
}

// A refused request only makes the main button usable again.
TEST_F(PtFormation, FailedRequestReenablesOnlyTheButton) {
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    FrSend(Main(), kCtlBtnClick);
    EXPECT_FALSE(FrIsEnabled(Main()));
    const uint32_t children = [&] {
        uint32_t n = 0;
        for (HFrame c = FrGetChildByOrder(formation, kFrFirstChild, 0); c;
             c = FrGetChildByOrder(formation, kFrNextChild, c))
            ++n;
        return n;
    }();
    const PyCliResultEvent refused = {55, nullptr};
    FrBroadcast(kPyCliEventResult, &refused);
    EXPECT_TRUE(FrIsEnabled(Main()));
    EXPECT_EQ(0u, State().flags);
    uint32_t after = 0;
    for (HFrame c = FrGetChildByOrder(formation, kFrFirstChild, 0); c;
         c = FrGetChildByOrder(formation, kFrNextChild, c))
        ++after;
    EXPECT_EQ(children, after);
}

// An answer without a text shows no dialog; the rest of the answer holds.
TEST_F(PtFormation, MissionAnswerWithoutTextShowsNoDialog) {
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    FrSend(Main(), kCtlBtnClick);
    LogWatch log;
    const uint16_t empty[1] = {0};
    const PyCliGuideResultEvent noText = {80, 3, empty};
    FrBroadcast(kPyCliEventGuideResult, &noText);
    EXPECT_EQ(1, log.Count(L"mission answer 3 without a text; no dialog"));
    EXPECT_FALSE(FrGetChild(formation, kPtFormErrorDialog));
    EXPECT_TRUE(FrIsEnabled(Main()));
    const PyCliGuideResultEvent withText = {80, 3, TextEncodeString(2590)};
    FrBroadcast(kPyCliEventGuideResult, &withText);
    EXPECT_TRUE(FrGetChild(formation, kPtFormErrorDialog));
}

// A start that needs the game view's confirmation goes up through the
// window as notification 8 and keeps the button busy.
TEST_F(PtWindow, ConfirmationGoesToTheGameView) {
    Party(9, {{1, 1}});
    Leader(true);
    HFrame window = Window();
    HFrame formation = FrGetChild(window, kPtFrameFormation);
    PartyClient::FormationLists record;
    const PyCliFormationEvent event = {&record};
    FrBroadcast(kPyCliEventFormation, &event);
    // The game view gets the address of a pointer to the offer.
    const MissionChoiceRecord* const* offer = nullptr;
    for (const Note& n : notes)
        if (n.frame == window && n.code == kPtFrameNotifyConfirm.code)
            offer = FrWParam(kPtFrameNotifyConfirm, &n);
    ASSERT_TRUE(offer);
    EXPECT_EQ(&record, *offer);
    PtFormationState state = {};
    ASSERT_TRUE(PtFormationGetState(formation, &state));
    EXPECT_EQ(1u, state.flags);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(formation, kPtFormMain)));
    // The game view's answer: a map and an option to enter.
    LogWatch log;
    const MissionChoiceResult choice = {12, 3};
    FrSend(window, kPtFrameEnterMission, &choice);
    EXPECT_EQ(1, Sent(log, 0xAD));
    ASSERT_TRUE(PtFormationGetState(formation, &state));
    EXPECT_EQ(2u, state.flags);
}

// The invite and join panels draw the frame border.
TEST_F(PtFormation, PanelsStandOnTheFrameBorder) {
    Party(9, {{1, 1}});
    Leader(true);
    Open();
    for (int32_t id : {int32_t(kPtFormInvite), int32_t(kPtFormJoin)}) {
        SCOPED_TRACE(id);
        HFrame panel = FrGetChild(formation, id);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(FrHasHandler(panel, UiFrameBorderProc));
        EXPECT_FALSE(FrHasHandler(panel, UiCtlPanelProc));
    }
}

// The join panel shows with the first invitation and hides with the last.
TEST_F(PtFormation, JoinPanelFollowsTheInvitations) {
    Party(9, {{1, 1}});
    Leader(true);
    Party(21, {{101, 1}}, {}, {}, false);
    Open();
    EXPECT_EQ(2u, FrSend(formation, kPtFormGetState));
    Inviting(21);
    EXPECT_TRUE(FrIsShown(FrGetChild(formation, kPtFormJoin)));
    EXPECT_TRUE(FrIsShown(FrGetChild(formation, kPtFormSeparator)));
    EXPECT_EQ(4u, FrSend(formation, kPtFormGetState));
    WithdrawInviting(21);
    EXPECT_FALSE(FrIsShown(FrGetChild(formation, kPtFormJoin)));
}

// ---- window frame ----

TEST_F(PtWindow, FrameWithoutFormingIsFixed) {
    world.mapFlags = 0x80000;
    Party(9, {{1, 1}});
    HFrame window = Window();
    uint32_t look = 0, colour = 0;
    ASSERT_TRUE(Dialog(window, &look, &colour));
    EXPECT_EQ(0x40u, look);
    Vec2 size = {0, 0};
    FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(150.0f, size.x);
    EXPECT_GE(size.y, 50.0f);
    EXPECT_EQ(L"T1207", Caption(window));
    AddPlayer(9, 2);
    FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(150.0f, size.x);
}

// In an outpost the caption carries the party's size; an event of another
// party resizes but keeps it; the window is at least 200 wide.
TEST_F(PtWindow, FrameCaptionAndSize) {
    Party(9, {{1, 1}});
    Party(12, {{7, 1}}, {}, {}, false);
    HFrame window = Window();
    uint32_t look = 0, colour = 0;
    ASSERT_TRUE(Dialog(window, &look, &colour));
    EXPECT_EQ(0x58u, look);
    EXPECT_EQ(L"T52068", Caption(window));
    FrSetCaption(window, TextEncodeString(5));
    AddPlayer(12, 8);
    EXPECT_EQ(L"T5", Caption(window));
    Vec2 size = {0, 0};
    FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
    EXPECT_GE(size.x, 200.0f);
    AddPlayer(9, 2);
    EXPECT_EQ(L"T52068", Caption(window));
    EXPECT_EQ(2u, FrSend(window, kPtFrameGetState));
}

// The window's default size, the least its layout gives it, follows its
// content: 150 by 50 on a map without party forming; otherwise 200 wide
// and 50 high over the roster, or over the observer panel as high as the
// panel without its roster (a row of buttons 24 high and a gap of 8) plus
// 100. A window not laid out yet gets only the default size; its first
// layout gives it at least that.
TEST_F(PtWindow, FrameDefaultSizeFollowsTheContent) {
    static const struct {
        const char* name;
        uint32_t mapFlags, missionMap, observer;
        Vec2 least;
        bool placed;
    } kCases[] = {
        {"outpost without forming", 0x80000, 0, 0, {150, 50}, true},
        {"instance roster", 0, 1, 0, {200, 50}, false},
        {"observer panel", 0, 0, 1, {200, 132}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PyCliReset();
        world.mapFlags = c.mapFlags;
        world.missionMap = c.missionMap;
        world.observer = c.observer;
        world.observed = {1, 2};
        Party(9, {{1, 1}});
        HFrame window = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
        AddPlayer(9, 2);  // a party event resizes
        Vec2 least = {0, 0};
        FrGetMinSize(&least, window);
        EXPECT_EQ(c.least.x, least.x);
        EXPECT_EQ(c.least.y, least.y);
        FrPlacement p = {};
        FrGetPlacement(window, &p);
        EXPECT_EQ(c.placed, p.e1 != 0 || p.e3 != 0 || p.e2 != 0 || p.e4 != 0);
        FrLayoutAll();
        Vec2 size = {0, 0};
        FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
        EXPECT_GE(size.x, least.x);
        EXPECT_GE(size.y, least.y);
        FrDestroy(window);
    }
}

// The random tint takes team (random AND 7) + 1; team 8 shows as team 7.
TEST_F(PtWindow, RandomTint) {
    Party(9, {{1, 1}});
    HFrame window = Window();
    for (uint32_t seed = 1; seed < 40; ++seed) {
        RandomSeed(seed, seed * 7);
        const uint32_t team = (RandomU32() & 7) + 1;
        RandomSeed(seed, seed * 7);
        FrBroadcast(kPtEvtRandomTint.code, 0, 0);
        uint32_t look = 0, colour = 0, expected = 0;
        ASSERT_TRUE(Dialog(window, &look, &colour));
        ConstColorTeamPrimary(&expected, team > 7 ? 7 : team);
        EXPECT_EQ((expected & 0xFFFFFF) | 0xBE000000u, colour) << team;
    }
}

// In an instance the window holds the own roster, tinted by the party's
// team; without an own party it stays untinted and says so.
TEST_F(PtWindow, InstanceWindowTint) {
    world.missionMap = 1;
    world.teams = {{9, 3}};
    Party(9, {{1, 1}});
    HFrame window = Window();
    ASSERT_TRUE(FrGetChild(window, kPtFrameRoster));
    uint32_t look = 0, colour = 0, expected = 0;
    ASSERT_TRUE(Dialog(window, &look, &colour));
    EXPECT_EQ(0x5Bu, look);
    ConstColorTeamPrimary(&expected, 3);
    EXPECT_EQ((expected & 0xFFFFFF) | 0xBE000000u, colour);
    FrDestroy(window);
    PyCliReset();
    LogWatch log;
    window = Window();
    ASSERT_TRUE(Dialog(window, &look, &colour));
    EXPECT_EQ(0u, colour);
    EXPECT_EQ(1, log.Count(L"no own party in the instance; the window stays untinted"));
    EXPECT_EQ(L"T1207", Caption(window));
}

// The redirect dialog offers the button to the party's manager only; a
// press goes out once the server offered a redirect.
TEST_F(PtWindow, RedirectDialog) {
    Party(9, {{1, 1}});
    Leader(false);
    HFrame dialog = Make(PtRedirectProc, 0, 0, 90, {300, 120});
    HFrame button = FrGetChild(dialog, 0), text = FrGetChild(dialog, 1);
    EXPECT_FALSE(FrIsShown(button));
    EXPECT_EQ(WordsOf(TextEncodeString(1225)), SourceOf(text));
    Leader(true);
    EXPECT_TRUE(FrIsShown(button));
    EXPECT_EQ(WordsOf(TextEncodeString(1224)), SourceOf(text));
    LogWatch log;
    FrNotify(button, kCtlBtnNotifyClicked);
    EXPECT_EQ(0, Sent(log, 0xAE));
    Deliver(PyCliOnMsg1DD, PartyMsg::kS1DD, {});
    FrNotify(button, kCtlBtnNotifyClicked);
    EXPECT_EQ(1, Sent(log, 0xAE));
}

// ---- observer panel ----

TEST_F(PtWindow, ObserverPanelButtons) {
    world.observed = {1, 2, 3};
    HFrame panel = Make(PtObserveProc, 0x300, 0, 2, {300, 300});
    HFrame sw = FrGetChild(panel, 0);
    std::vector<int32_t> ids;
    for (HFrame c = FrGetChildByOrder(sw, kFrFirstChild, 0); c; c = FrGetChildByOrder(sw, kFrNextChild, c))
        ids.push_back(FrGetChildId(c));
    EXPECT_EQ((std::vector<int32_t>{102, 103, 104, 0}), ids);
    uint32_t current = 0, checked = 0;
    FrSend(sw, kPtObserveGetCurrent, {}, &current);
    EXPECT_EQ(101u, current);
    FrSend(FrGetChild(sw, 102), kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    EXPECT_EQ(1, FrGetPriority(FrGetChild(sw, 102)));
    EXPECT_EQ(0, FrGetPriority(FrGetChild(sw, 103)));
    // A party button's frame art covers the whole button: drawn from the
    // client's corner, it is placed back by the button's insets.
    FrLayoutAll();
    FrContentUpdate(0.02f);
    HFrame party = FrGetChild(sw, 103);
    float in[4];
    FrGetInsets(in, party);
    ASSERT_GT(in[0], 0.0f);
    ASSERT_GT(in[1], 0.0f);
    const FrRect& own = FrGetRecord(party)->rect.frame;
    const FrContentLayer& art = FrGetRecord(party)->content.layers[1];
    ASSERT_EQ(1u, art.Count());
    const FrRect drawn = CtlTest::Bounds(CtlTest::Corners(art[0]), false);
    EXPECT_FLOAT_EQ(-in[0], drawn.x0);
    EXPECT_FLOAT_EQ(-in[1], drawn.y0);
    EXPECT_NEAR(own.x1 - own.x0 - in[0], drawn.x1, 1);
    EXPECT_NEAR(own.y1 - own.y0 - in[1], drawn.y1, 1);
    ASSERT_TRUE(FrGetChild(panel, 1));
    // Another party: a new roster for it, and the window hears of it.
    HFrame before = FrGetChild(panel, 1);
    FrNotify(FrGetChild(sw, 103), kCtlBtnNotifyChecked);
    FrSend(sw, kPtObserveGetCurrent, {}, &current);
    EXPECT_EQ(102u, current);
    EXPECT_NE(before, FrGetChild(panel, 1));
    ASSERT_FALSE(NotesFrom(panel, 6).empty());
    EXPECT_EQ(102u, NotesFrom(panel, 6).back());
    FrSend(FrGetChild(sw, 102), kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(0u, checked);
    // The current one again changes nothing.
    const size_t told = NotesFrom(panel, 6).size();
    FrNotify(FrGetChild(sw, 103), kCtlBtnNotifyChecked);
    EXPECT_EQ(told, NotesFrom(panel, 6).size());
}

// A switch too narrow for the row goes on in a further line.
TEST_F(PtWindow, ObserverSwitchWraps) {
    world.observed = {1, 2, 3, 4, 5};
    HFrame sw = Make(PtObserveSwitchProc, 0x300, 0, 2, {80, 100});
    Vec2 first = {0, 0}, fourth = {0, 0};
    FrGetPlacementInfo(FrGetChild(sw, 102), &first, nullptr, nullptr, nullptr);
    FrGetPlacementInfo(FrGetChild(sw, 105), &fourth, nullptr, nullptr, nullptr);
    EXPECT_EQ(first.x, fourth.x);
    EXPECT_EQ(first.y + 25, fourth.y);
    Vec2 size = {0, 0};
    FrMeasure(&size, sw, {80, 0});
    EXPECT_EQ(24.0f + 25 * 2, size.y);
}

}  // namespace
