#include "QuestTestSupport.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "FrTip.h"
#include "GmView.h"
#include "LogLines.h"
#include <cmath>

namespace {

using Lines = std::vector<std::string>;
using Listing = std::vector<std::wstring>;

constexpr QuestKey kNone = {kQuestKindNone, ~0u};
constexpr QuestKey kMission = {kQuestKindMission, ~0u};
constexpr QuestKey Q(uint32_t id) { return {kQuestKindQuest, id}; }


using QuestLog = QuestFixture;

// Nothing to list: no group, nothing in the detail view, no abandon button.
TEST_F(QuestLog, EmptyLogShowsNothing) {
    Open();
    EXPECT_EQ(Listing{}, Shown());
    EXPECT_EQ(kNone, Shows());
    EXPECT_FALSE(FrIsShown(Child(kQuestLogChildAbandon)));
    EXPECT_EQ(Lines{}, TakeSent());
}

// The active quest without a map position gives way to the mission's
// objectives at opening, whose selection clears the active quest; with a
// position it keeps the selection and nothing is sent.
TEST_F(QuestLog, OpeningSelection) {
    static const struct {
        const char* name;
        bool marker, objectives;
        QuestKey shows;
        Lines sent;
    } kCases[] = {
        {"no position, objectives", false, true, kMission, {"20"}},
        {"position, objectives", true, true, Q(5), {"19 5"}},
        {"no position, no objectives", false, false, Q(5), {"19 5"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ChCliContextReset();
        Quest(4, L"Road", L"Other");
        ASSERT_TRUE(ChCliRecvQuestAdd(5, c.marker ? 10.0f : INFINITY, c.marker ? 20.0f : INFINITY, 0, 877, 0,
                                      Server(L"Road"), Server(L"Active"), L"", 0));
        if (c.objectives) {
            ASSERT_TRUE(ChCliRecvObjectiveAdd(1, 1, Server(L"Win")));
        }
        TakeSent();
        Open();
        EXPECT_EQ(c.shows, Shows());
        EXPECT_EQ(c.sent, TakeSent());
        Close();
    }
}

// Selecting the mission entry clears the active quest (message 20);
// selecting the active quest sends nothing; another quest becomes active
// (message 22 with 1: it has no map position).
TEST_F(QuestLog, SelectingSetsTheActiveQuest) {
    Quest(4, L"Road", L"Other");
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 0, 877, 0, Server(L"Road"), Server(L"Active"), L"", 0));
    ASSERT_TRUE(ChCliRecvObjectiveAdd(1, 1, Server(L"Win")));
    Open();
    ASSERT_EQ(Q(5), Shows());
    TakeSent();

    Pick(L"Active");
    EXPECT_EQ(Lines{}, TakeSent());
    Pick(L"Mission");
    EXPECT_EQ(kMission, Shows());
    EXPECT_EQ(Lines{"20"}, TakeSent());
    Pick(L"Other");
    EXPECT_EQ(Q(4), Shows());
    EXPECT_EQ((Lines{"19 4", "22 4 1"}), TakeSent());
    Pick(L"Other");
    EXPECT_EQ(Lines{}, TakeSent());
    EXPECT_EQ((Listing{L"Here: Map 7: Mission", L"G: Road: Active Other*"}), Shown());
}

// The server's events: a quest added becomes the selection; one activated
// by the server is selected without a message back; a removed one goes.
TEST_F(QuestLog, FollowsTheServer) {
    Quest(4, L"Road", L"Other");
    Open();
    ASSERT_TRUE(ChCliRecvQuestAdd(6, 1, 2, 0, 877, 0, Server(L"Road"), Server(L"New"), L"", 0));
    EXPECT_EQ(Q(6), Shows());
    EXPECT_EQ(Listing{L"G: Road: New* Other"}, Shown());
    TakeSent();
    ASSERT_TRUE(ChCliRecvQuestActivate(4, 1, 2, 0, 877));
    EXPECT_EQ(Q(4), Shows());
    EXPECT_EQ(Lines{"19 4"}, TakeSent());
    ASSERT_TRUE(ChCliRecvQuestRemove(4));
    EXPECT_EQ(kNone, Shows());
    EXPECT_EQ(Listing{L"G: Road: New"}, Shown());
    ASSERT_TRUE(ChCliRecvObjectiveAdd(1, 1, Server(L"Win")));
    EXPECT_EQ(kMission, Shows());
    EXPECT_EQ(Lines{"20"}, TakeSent());
}

// Showing the key that is shown keeps its pane: the pane asks for the
// quest's detail (message 19) once, when it is made.
TEST_F(QuestLog, ShowingTheShownKeyKeepsThePane) {
    Quest(4, L"Road", L"Other");
    Quest(5, L"Road", L"Active");
    Open();
    TakeSent();
    Pick(L"Other");
    const HFrame pane = Pane();
    EXPECT_EQ((Lines{"19 4", "22 4 1"}), TakeSent());
    ASSERT_TRUE(ChCliRecvQuestActivate(4, 1, 2, 0, 877));
    EXPECT_EQ(pane, Pane());
    EXPECT_TRUE(FrIsValid(pane));
    EXPECT_EQ(Lines{}, TakeSent());
    Pick(L"Active");
    EXPECT_EQ((Lines{"19 5", "22 5 1"}), TakeSent());
    EXPECT_FALSE(FrIsValid(pane));
}

// The abandon button by the selected quest's flags and the kind of map.
TEST_F(QuestLog, AbandonButtonStates) {
    static const struct {
        const char* name;
        uint32_t flags, missionMap;
        bool shown, enabled, tip;
    } kCases[] = {
        {"plain quest in an outpost", 0, 0, true, true, false},
        {"current map", kQuestFlagCurrentMap | kQuestFlagNoAbandon, 0, false, false, false},
        {"cannot be abandoned", kQuestFlagNoAbandon, 0, true, false, true},
        {"outside an outpost", 0, 1, true, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ChCliContextReset();
        mission->missionMap = c.missionMap;
        ASSERT_TRUE(ChCliRecvQuestAdd(5, 1, 2, 0, 877, c.flags, Server(L"Road"), Server(L"Q"), L"", 0));
        Open();
        ASSERT_EQ(Q(5), Shows());
        HFrame button = Child(kQuestLogChildAbandon);
        EXPECT_EQ(c.shown, FrIsShown(button) != 0);
        EXPECT_EQ(c.enabled, FrIsEnabled(button) != 0);
        EXPECT_EQ(c.tip, FrHasTip(button) != 0);
        Close();
    }
}

// The question keeps the quest it asks about: confirming sends message 18
// and leaves the entry to the removal event; a removal closes the question.
TEST_F(QuestLog, AbandonAsksFirst) {
    Quest(4, L"Road", L"Other");
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 1, 2, 0, 877, 0, Server(L"Road"), Server(L"Active"), L"", 0));
    Open();
    TakeSent();
    FrSend(Child(kQuestLogChildAbandon), kCtlBtnClick);
    HFrame box = Child(kQuestLogChildConfirm);
    ASSERT_TRUE(box);
    QuestKey asked = kNone;
    FrSend(box, kQuestAbandonGetKey, {}, &asked);
    EXPECT_EQ(Q(5), asked);
    EXPECT_EQ(Lines{}, TakeSent());
    FrNotify(box, kDlgMsgNotifyButton5);
    EXPECT_EQ(Lines{"18 5"}, TakeSent());
    EXPECT_EQ((Listing{L"G: Road: Active* Other"}), Shown());

    // Another quest's removal leaves the question open; its own closes it.
    ASSERT_TRUE(ChCliRecvQuestRemove(4));
    EXPECT_TRUE(Child(kQuestLogChildConfirm));
    ASSERT_TRUE(ChCliRecvQuestRemove(5));
    EXPECT_FALSE(Child(kQuestLogChildConfirm));
    EXPECT_EQ(Listing{}, Shown());
    EXPECT_FALSE(FrIsShown(Child(kQuestLogChildAbandon)));
}

// The window is a row of the game view's registry.
TEST_F(QuestLog, TheRegistryRowOpensIt) {
    uint32_t row = 0;
    for (; row < kGmRegistryRows && std::wstring(GmViewGetRow(row)->name) != L"Quest"; ++row) {
    }
    ASSERT_LT(row, kGmRegistryRows);
    EXPECT_EQ(QuestLogProc, GmViewGetRow(row)->proc);
}

}  // namespace
