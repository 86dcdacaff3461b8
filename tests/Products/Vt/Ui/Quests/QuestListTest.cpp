#include "QuestTestSupport.h"
#include "CtlButton.h"
#include "LogLines.h"
#include "UiGroup.h"

namespace {

using Listing = std::vector<std::wstring>;
using QuestList = QuestFixture;

// Groups by their category (current map, the fixed group, other titles,
// plain group texts), then by title; a quest with both map flags belongs
// to the current map, where the mission entry is too.
TEST_F(QuestList, GroupsAndTheirOrder) {
    Quest(1, L"Zeta", L"Plain");
    Quest(2, L"Omega", L"Other title", kQuestFlagOtherTitle);
    Quest(3, L"Beta", L"Fixed one", kQuestFlagFixedGroup);
    Quest(4, L"Gamma", L"Both flags", kQuestFlagCurrentMap | kQuestFlagFixedGroup);
    Quest(5, L"Alpha", L"Second plain");
    ASSERT_TRUE(ChCliRecvObjectiveAdd(1, 1, Server(L"Win")));
    Open();
    EXPECT_EQ((Listing{L"Here: Map 7: Both flags Mission*", L"Fixed: Fixed one", L"O: Omega: Other title",
                     L"G: Alpha: Second plain", L"G: Zeta: Plain"}),
              Shown());
}

// Equal group texts share one group, which goes with its last quest.
TEST_F(QuestList, AGroupGoesWithItsLastQuest) {
    Quest(1, L"Shared", L"One");
    Quest(2, L"Shared", L"Two");
    Quest(3, L"Apart", L"Three");
    Open();
    EXPECT_EQ((Listing{L"G: Apart: Three", L"G: Shared: One Two"}), Shown());
    ASSERT_TRUE(ChCliRecvQuestRemove(1));
    EXPECT_EQ((Listing{L"G: Apart: Three", L"G: Shared: Two"}), Shown());
    ASSERT_TRUE(ChCliRecvQuestRemove(2));
    EXPECT_EQ(Listing{L"G: Apart: Three"}, Shown());
}

// The sort flag puts an entry above names that sort before it; the
// displayed names in order below it (a name shown inside its text sorts
// by that text).
TEST_F(QuestList, TheSortFlagComesFirst) {
    Quest(1, L"Road", L"Alpha");
    Quest(2, L"Road", L"Zulu", kQuestFlagSortFirst);
    Quest(3, L"Road", L"Mike");
    Quest(4, L"Road", L"Bravo", kQuestFlagNameInText);
    Open();
    EXPECT_EQ(Listing{L"G: Road: Zulu (Bravo) Alpha Mike"}, Shown());
}

// A group the player closed stays closed when the log opens again; its
// state is kept by title, so another group is not touched.
TEST_F(QuestList, AClosedGroupStaysClosed) {
    Quest(1, L"Kept shut", L"One");
    Quest(2, L"Left open", L"Two");
    Open();
    HFrame group = Items(Groups())[0];
    ASSERT_EQ(L"G: Kept shut", Title(group));
    HFrame box = FrGetChild(FrGetChild(group, kQuestGroupChildHeader), 0);
    FrSend(box, kCtlBtnClick);
    EXPECT_EQ((Listing{L"G: Kept shut: (closed) One", L"G: Left open: Two"}), Shown());
    Close();
    Open();
    EXPECT_EQ((Listing{L"G: Kept shut: (closed) One", L"G: Left open: Two"}), Shown());
    uint32_t open = 1;
    FrSend(FrGetChild(Items(Groups())[0], kQuestGroupChildHeader), kUiGroupHeaderGetOpen, {}, &open);
    EXPECT_EQ(0u, open);
    FrSend(FrGetChild(FrGetChild(Items(Groups())[0], kQuestGroupChildHeader), 0), kCtlBtnClick);
    EXPECT_EQ((Listing{L"G: Kept shut: One", L"G: Left open: Two"}), Shown());
}

// A group selected while none of its entries is selects its first entry
// in sorted order, and the window shows it; the other group's selection
// is cleared.
TEST_F(QuestList, SelectingAGroupSelectsItsFirstEntry) {
    Quest(1, L"First", L"Solo");
    Quest(2, L"Second", L"Yankee");
    Quest(3, L"Second", L"Xray");
    Open();
    Pick(L"Solo");
    ASSERT_EQ((Listing{L"G: First: Solo*", L"G: Second: Xray Yankee"}), Shown());
    TakeSent();
    const int32_t second = FrGetChildId(Items(Groups())[1]);
    FrSend(Groups(), kCtlFrameListSelect, second);
    EXPECT_EQ((Listing{L"G: First: Solo", L"G: Second: Xray* Yankee"}), Shown());
    EXPECT_EQ((QuestKey{kQuestKindQuest, 3}), Shows());
    EXPECT_EQ((std::vector<std::string>{"19 3", "22 3 1"}), TakeSent());
}

// A quest record's change refreshes its entry, which moves to its place
// once its new name reads (here shown inside text 1121).
TEST_F(QuestList, ARenamedQuestMoves) {
    Quest(1, L"Road", L"Alpha");
    Quest(2, L"Road", L"Charlie");
    Open();
    ASSERT_EQ(Listing{L"G: Road: Alpha Charlie"}, Shown());
    Quest(2, L"Road", L"Bravo", kQuestFlagNameInText);
    EXPECT_EQ(Listing{L"G: Road: Alpha Charlie*"}, Shown());
    ASSERT_TRUE(ChCliRecvQuestMarker(2, 1, 2, 0, 877));
    EXPECT_EQ(Listing{L"G: Road: (Bravo)* Alpha"}, Shown());
}

// Quest ids the entries cannot number come only from outside: logged,
// listed nowhere, and selecting them changes nothing.
TEST_F(QuestList, QuestIdsPastTheEntriesAreRefused) {
    Quest(1, L"Road", L"Alpha");
    Open();
    HFrame list = CtlViewGetContent(Child(kQuestLogChildList));
    LogLines log;
    const QuestKey big = {kQuestKindQuest, 0x7FFFFFFFu};
    FrSend(list, kQuestListAdd, &big);
    FrSend(list, kQuestListSelect, &big);
    EXPECT_EQ(2, log.Count(L"past the list's entries", 2));
    EXPECT_EQ(Listing{L"G: Road: Alpha"}, Shown());
    EXPECT_EQ((QuestKey{kQuestKindNone, ~0u}), Shows());
}

}  // namespace
