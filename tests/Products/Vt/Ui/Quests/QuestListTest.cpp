#include "UiCtlTip.h"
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

// A replaced record that names another group moves its entry there: the
// old group keeps its other quests, and goes when it has none left.
TEST_F(QuestList, AQuestWhoseGroupChangesMoves) {
    Quest(1, L"Road", L"Alpha");
    Quest(2, L"Road", L"Bravo");
    Open();
    ASSERT_EQ(Listing{L"G: Road: Alpha Bravo"}, Shown());
    Quest(2, L"Path", L"Bravo");
    EXPECT_EQ((Listing{L"G: Path: Bravo*", L"G: Road: Alpha"}), Shown());
    Quest(1, L"Road", L"Alpha", kQuestFlagCurrentMap);
    EXPECT_EQ((Listing{L"Here: Map 7: Alpha*", L"G: Path: Bravo"}), Shown());
}

// The list's scroll view carries the product's frame border.
TEST_F(QuestList, TheListsViewIsBordered) {
    Open();
    EXPECT_TRUE(FrHasHandler(Child(kQuestLogChildList), UiFrameBorderProc));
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

// The open states are kept by the server's group titles, so their table is
// bounded. With every kept title closed, a new title's group opens as new,
// with one line, and its state lasts only as long as the group; once a kept
// title is open again, a new title takes its record's place (an open group
// is what a title without a record shows) and is kept.
TEST_F(QuestList, TheOpenStatesOfGroupTitlesAreBounded) {
    QuestGroupStatesClearForTest();
    struct Forget {
        ~Forget() { QuestGroupStatesClearForTest(); }
    } forget;
    for (uint32_t i = 0; i < kQuestGroupStatesMax; ++i)
        Quest(i + 1, (L"T" + std::to_wstring(i)).c_str(), L"Q");
    Open();
    ASSERT_EQ(kQuestGroupStatesMax, Items(Groups()).size());
    EXPECT_EQ(kQuestGroupStatesMax, QuestGroupStateCount());
    auto header = [](HFrame group) { return FrGetChild(group, kQuestGroupChildHeader); };
    auto isOpen = [&](HFrame group) {
        uint32_t open = 2;
        FrSend(header(group), kUiGroupHeaderGetOpen, {}, &open);
        return open;
    };
    auto find = [&](const std::wstring& title) {
        for (HFrame group : Items(Groups()))
            if (Title(group) == title)
                return group;
        return HFrame(0);
    };
    auto toggle = [&](HFrame group) { FrSend(FrGetChild(header(group), 0), kCtlBtnClick); };
    LogLines log;
    for (HFrame group : Items(Groups()))
        toggle(group);
    EXPECT_EQ(0, log.Count(L"QuestEntryGroupProc()", 2));

    Close();
    Quest(kQuestGroupStatesMax + 1, L"New", L"Q");
    Open();
    const wchar_t* const kFull =
        L"QuestEntryGroupProc(): the open states of 256 group titles are kept, every one closed; "
        L"a new title's state is not kept";
    EXPECT_EQ(1, log.Count(kFull, 2));
    ASSERT_TRUE(find(L"G: New"));
    EXPECT_EQ(1u, isOpen(find(L"G: New")));
    toggle(find(L"G: New"));
    EXPECT_EQ(0u, isOpen(find(L"G: New")));
    EXPECT_EQ(kQuestGroupStatesMax, QuestGroupStateCount());
    Close();
    Open();
    EXPECT_EQ(1u, isOpen(find(L"G: New")));
    EXPECT_EQ(0u, isOpen(find(L"G: T0")));
    EXPECT_EQ(1, log.Count(kFull, 2));  // once per filling

    toggle(find(L"G: T0"));
    Close();
    Quest(kQuestGroupStatesMax + 2, L"Newer", L"Q");
    Open();
    ASSERT_TRUE(find(L"G: Newer"));
    toggle(find(L"G: Newer"));
    Close();
    Open();
    EXPECT_EQ(0u, isOpen(find(L"G: Newer")));
    EXPECT_EQ(1u, isOpen(find(L"G: T0")));
    EXPECT_EQ(0u, isOpen(find(L"G: T1")));
    EXPECT_EQ(kQuestGroupStatesMax, QuestGroupStateCount());
}

}  // namespace
