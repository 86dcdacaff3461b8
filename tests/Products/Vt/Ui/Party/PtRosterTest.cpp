#include "CtlButton.h"
#include "GmViewCodes.h"
#include "CtlDropList.h"
#include "PtTestSupport.h"
#include "CtlText.h"
#include "FrMouse.h"
#include "FrTip.h"
#include "GmCtlSkProgress.h"
#include "UiDrop.h"
#include <cstring>

// The party roster and its entries, driven by the party client's events.
namespace {

using namespace PtTest;

class PtRoster : public PtFixture {
protected:
    static std::vector<uint32_t> Heroes(HFrame entry) {
        uint32_t heroes[kPtMaxHeroes] = {};
        EXPECT_TRUE(PtPlayerEntryGetHeroes(entry, heroes));
        return std::vector<uint32_t>(heroes, heroes + kPtMaxHeroes);
    }
    static uint32_t Checked(HFrame button) {
        uint32_t checked = 99;
        FrSend(button, kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    static int32_t Slot(HFrame player, uint32_t agent) {
        return PtHeroEntryGetSlot(FrGetChild(player, int32_t(agent + kPtPlayerHeroFirst)));
    }
    // A press of the left button over the middle of the frame.
    void Press(HFrame f, bool twice) {
        Vec2 size = {0, 0};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        ASSERT_GT(size.x, 0);
        ASSERT_GT(size.y, 0);
        const Vec2 p = OnScreen(f, {size.x / 2, size.y / 2});
        Down(kLeft, p, kLeftBit, twice ? 1 : 0);
        Up(kLeft, p, 0);
    }
    std::vector<uint32_t> CountNotes() const {
        std::vector<uint32_t> out;
        for (const Told& t : s_told)
            if (t.code == kPtRosterNotifyCount.code)
                out.push_back(uint32_t(t.wparam));
        return out;
    }
};

// ---- roster ----

TEST_F(PtRoster, FillsMembersInThePartyClientsOrder) {
    world.playerAgents = {{1, 11}, {2, 12}};
    Party(9, {{1, 1}, {2, 1}}, {{1, 30, 5}, {2, 31, 6}}, {40, 41});
    HFrame roster = Roster();
    EXPECT_EQ(2u, ItemCount(roster, kPtRosterPlayers));
    EXPECT_EQ(2u, ItemCount(roster, kPtRosterHenchmen));
    EXPECT_TRUE(Item(roster, kPtRosterPlayers, 1));
    EXPECT_TRUE(Item(roster, kPtRosterHenchmen, 41));
    // Each player shows his own heroes.
    EXPECT_EQ(30u, Heroes(Item(roster, kPtRosterPlayers, 1))[0]);
    EXPECT_EQ(31u, Heroes(Item(roster, kPtRosterPlayers, 2))[0]);
    const PtRosterCounts c = Counts(roster);
    EXPECT_EQ(2u, c.byKind[kPtSelectPlayer]);
    EXPECT_EQ(2u, c.byKind[kPtSelectHenchman]);
    EXPECT_EQ(4u, c.total);
    // The outpost list of invited parties is there, empty.
    EXPECT_TRUE(FrGetChild(roster, kPtRosterInvited));
    EXPECT_FALSE(FrGetChild(roster, kPtRosterInviting));
    EXPECT_EQ(1u, FrSend(roster, kPtRosterTakeChanged));
    EXPECT_EQ(0u, FrSend(roster, kPtRosterTakeChanged));
}

// Whatever the kind of member, the window hears of the first and the last.
TEST_F(PtRoster, TotalCountNotifiesOnlyAtZero) {
    Party(9, {});
    HFrame roster = Roster();
    EXPECT_EQ(std::vector<uint32_t>{}, CountNotes());
    AddHenchman(9, 40);
    AddPlayer(9, 3);
    AddHenchman(9, 41);
    EXPECT_EQ(std::vector<uint32_t>{1}, CountNotes());
    RemoveHenchman(9, 40);
    RemovePlayer(9, 3);
    EXPECT_EQ(std::vector<uint32_t>{1}, CountNotes());
    RemoveHenchman(9, 41);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), CountNotes());
    EXPECT_EQ(0u, Counts(roster).total);
}

// A removed selected inviting party hands the selection to the next one,
// else to the one before, else clears it.
TEST_F(PtRoster, InvitingSelectionSuccessor) {
    static const struct {
        std::vector<uint32_t> parties;
        uint32_t selected, removed, expected;  // expected 0: cleared
    } kCases[] = {
        {{21, 22, 23}, 22, 22, 23},
        {{21, 22, 23}, 23, 23, 22},
        {{21}, 21, 21, 0},
        {{21, 22, 23}, 21, 22, 21},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.removed);
        PyCliReset();
        Party(9, {{1, 1}});
        for (uint32_t id : c.parties) {
            Party(id, {{id + 100, 1}}, {}, {}, false);
            Inviting(id);
        }
        HFrame roster = Roster(kPtRosterJoinMode);
        EXPECT_EQ(c.parties[0], Selection(roster).id);  // the first is selected at once
        // The entry's report of a click.
        const PtRosterSelection pick = {kPtSelectInviting, 1, c.selected};
        FrNotify(Item(roster, kPtRosterInviting, c.selected), kPtEntryNotifySelect, &pick);
        ASSERT_EQ(c.selected, Selection(roster).id);
        WithdrawInviting(c.removed);
        const PtRosterSelection s = Selection(roster);
        EXPECT_EQ(c.expected ? kPtSelectInviting : 0u, s.kind);
        EXPECT_EQ(c.expected, s.id);
        EXPECT_EQ(c.parties.size() - 1, ItemCount(roster, kPtRosterInviting));
        FrDestroy(FrGetParent(roster));
    }
}

// The join panel's roster lists only the inviting parties.
TEST_F(PtRoster, JoinModeIgnoresMemberEvents) {
    Party(9, {{1, 1}});
    Party(21, {{101, 1}}, {}, {}, false);
    Inviting(21);
    HFrame roster = Roster(kPtRosterJoinMode);
    for (int32_t list : {kPtRosterPlayers, kPtRosterHenchmen, kPtRosterCommanded, kPtRosterAllied, kPtRosterInvited})
        EXPECT_FALSE(FrGetChild(roster, list)) << list;
    AddPlayer(9, 3);
    AddHenchman(9, 40);
    PyCliAddMinion(9, 60);
    const PtRosterCounts c = Counts(roster);
    EXPECT_EQ(1u, c.total);
    EXPECT_EQ(1u, c.byKind[kPtSelectInviting]);
    EXPECT_EQ((PtRosterSelection{kPtSelectInviting, 1, 21}).id, Selection(roster).id);
}

// Allied agents: commanded ones in list 3, others in list 4 unless they
// are minions; their headers show with the first and hide with the last;
// the counters never move.
TEST_F(PtRoster, AlliedAgentsAndTheirHeaders) {
    world.commanded = {70};
    world.npcFlags = {{71, 0}, {72, 0x100}, {73, 0x4000}, {74, 0}};
    Party(9, {{1, 1}});
    HFrame roster = Roster();
    HFrame allied = FrGetChild(roster, kPtRosterAlliedHeader), commanded = FrGetChild(roster, kPtRosterCommandedHeader);
    EXPECT_FALSE(FrIsShown(allied));
    EXPECT_FALSE(FrIsShown(commanded));
    for (uint32_t agent : {70u, 71u, 72u, 73u, 74u})
        PyCliAddMinion(9, agent);
    EXPECT_TRUE(Item(roster, kPtRosterCommanded, 70));
    EXPECT_TRUE(Item(roster, kPtRosterAllied, 71));
    EXPECT_TRUE(Item(roster, kPtRosterAllied, 74));
    EXPECT_FALSE(Item(roster, kPtRosterAllied, 72));
    EXPECT_FALSE(Item(roster, kPtRosterAllied, 73));
    EXPECT_TRUE(FrIsShown(allied));
    EXPECT_TRUE(FrIsShown(commanded));
    EXPECT_EQ(1u, Counts(roster).total);
    PyCliRemoveMinion(9, 71);
    EXPECT_TRUE(FrIsShown(allied));
    PyCliRemoveMinion(9, 74);
    EXPECT_FALSE(FrIsShown(allied));
    PyCliRemoveMinion(9, 70);
    EXPECT_FALSE(FrIsShown(commanded));
    EXPECT_EQ(1u, Counts(roster).total);
    EXPECT_EQ(std::vector<uint32_t>{1}, CountNotes());
}

// The observer look shows only agents flagged for observers.
TEST_F(PtRoster, ObserverLookShowsOnlyObservedAgents) {
    world.npcFlags = {{71, 0}, {72, 0x400}};
    Party(9, {{1, 1}});
    PyCliAddMinion(9, 71);
    PyCliAddMinion(9, 72);
    HFrame roster = Roster(kPtRosterObserverLook);
    EXPECT_FALSE(Item(roster, kPtRosterAllied, 71));
    EXPECT_TRUE(Item(roster, kPtRosterAllied, 72));
}

// An agent that becomes commanded moves from list 4 to list 3.
TEST_F(PtRoster, AgentThatBecomesCommandedMoves) {
    Party(9, {{1, 1}});
    PyCliAddMinion(9, 71);
    HFrame roster = Roster();
    ASSERT_TRUE(Item(roster, kPtRosterAllied, 71));
    world.commanded = {71};
    const uintptr_t pet[2] = {71, 0};
    FrBroadcast(kChCliEventPetAdded.code, uintptr_t(pet), 0);
    EXPECT_FALSE(Item(roster, kPtRosterAllied, 71));
    EXPECT_TRUE(Item(roster, kPtRosterCommanded, 71));
    EXPECT_FALSE(FrIsShown(FrGetChild(roster, kPtRosterAlliedHeader)));
    EXPECT_TRUE(FrIsShown(FrGetChild(roster, kPtRosterCommandedHeader)));
}

// What the server names twice or removes beyond the roster is refused.
TEST_F(PtRoster, DuplicateAndMissingMembersAreLoggedAndIgnored) {
    Party(9, {{1, 1}}, {}, {40});
    HFrame roster = Roster();
    LogWatch log;
    const PartyClient::Henchman again = {40, {}, 0, 0};
    const PyCliHenchmanEvent add = {0, &again};
    FrBroadcast(kPyCliEventHenchmanAdd, &add);
    const PyCliPartyValueEvent gone = {0, 99};
    FrBroadcast(kPyCliEventPlayerRemove, &gone);
    EXPECT_EQ(1, log.Count(L"henchman 40 is already in the roster; ignored"));
    EXPECT_EQ(1, log.Count(L"player 99 is not in the roster; ignored"));
    EXPECT_EQ(2u, Counts(roster).total);
    EXPECT_EQ(1u, ItemCount(roster, kPtRosterHenchmen));
}

// A player who leaves takes a selected hero of his with him; clearing the
// henchmen takes a selected henchman.
TEST_F(PtRoster, RemovalsClearSelectionsBelowThem) {
    Party(9, {{1, 1}, {2, 1}}, {{2, 31, 6}}, {40});
    HFrame roster = Roster();
    ClickBar(FrGetChild(Item(roster, kPtRosterPlayers, 2), 31 + kPtPlayerHeroFirst));
    ASSERT_EQ(kPtSelectHero, Selection(roster).kind);
    RemovePlayer(9, 2);
    EXPECT_EQ(0u, Selection(roster).kind);
    ClickBar(Item(roster, kPtRosterPlayers, 1));  // a selection again must not reach the gone entry
    EXPECT_EQ(kPtSelectPlayer, Selection(roster).kind);
    ClickBar(Item(roster, kPtRosterHenchmen, 40));
    Deliver(PyCliOnMsg1C6, PartyMsg::kS1C6, {9});
    EXPECT_EQ(0u, Selection(roster).kind);
    EXPECT_EQ(0u, ItemCount(roster, kPtRosterHenchmen));
    EXPECT_EQ(1u, Counts(roster).total);
}

// The caption sits at the top, 8 narrower than the roster and 2 above the
// lists, which follow one below the other; the measure adds them up.
TEST_F(PtRoster, PlacementFromTheTop) {
    Party(9, {{1, 1}, {2, 1}}, {}, {40});
    HFrame roster = Roster(kPtRosterCaption);
    HFrame caption = FrGetChild(roster, kPtRosterCaptionChild);
    ASSERT_TRUE(caption);
    Vec2 position = {0, 0}, size = {0, 0}, c = {0, 0};
    FrGetPlacementInfo(caption, &position, &size, nullptr, nullptr);
    FrMeasure(&c, caption, {0, 0});
    EXPECT_FLOAT_EQ(292.0f, size.x);
    EXPECT_FLOAT_EQ(600.0f, position.y + size.y);
    float y = 600 - size.y - 2, total = c.y + 2;
    for (int32_t id : {kPtRosterPlayers, kPtRosterHenchmen, kPtRosterCommanded, kPtRosterAllied, kPtRosterInvited}) {
        SCOPED_TRACE(id);
        HFrame list = FrGetChild(roster, id);
        FrGetPlacementInfo(list, &position, &size, nullptr, nullptr);
        Vec2 m = {0, 0};
        FrMeasure(&m, list, {300, 600});
        EXPECT_FLOAT_EQ(300.0f, size.x);
        EXPECT_FLOAT_EQ(y - m.y, position.y);
        y -= m.y;
        total += m.y;
    }
    Vec2 measured = {0, 0};
    FrMeasure(&measured, roster, {300, 600});
    EXPECT_FLOAT_EQ(total, measured.y);
    EXPECT_GT(total, 2.0f);
}

// Disabling the roster disables every entry.
TEST_F(PtRoster, EnableReachesTheEntries) {
    Party(9, {{1, 1}}, {}, {40});
    HFrame roster = Roster();
    FrEnable(roster, 0);
    EXPECT_FALSE(FrIsEnabled(Item(roster, kPtRosterPlayers, 1)));
    EXPECT_FALSE(FrIsEnabled(Item(roster, kPtRosterHenchmen, 40)));
    AddHenchman(9, 41);
    EXPECT_FALSE(FrIsEnabled(Item(roster, kPtRosterHenchmen, 41)));  // new ones as the roster
    FrEnable(roster, 1);
    EXPECT_TRUE(FrIsEnabled(Item(roster, kPtRosterHenchmen, 40)));
}

// Events about another party leave the roster alone.
TEST_F(PtRoster, OtherPartiesEventsAreIgnored) {
    Party(9, {{1, 1}});
    Party(12, {{7, 1}}, {}, {}, false);
    HFrame roster = Roster();
    AddHenchman(12, 40);
    AddPlayer(12, 8);
    EXPECT_EQ(1u, Counts(roster).total);
}

// Selecting another member deselects the first one; a henchman selects as
// kind 2, a player as kind 9.
TEST_F(PtRoster, SelectionMovesBetweenMembers) {
    Party(9, {{1, 1}, {2, 1}}, {}, {40});
    HFrame roster = Roster();
    ClickBar(Item(roster, kPtRosterPlayers, 2));
    EXPECT_EQ((std::vector<uint32_t>{kPtSelectPlayer, 1, 2}),
              (std::vector<uint32_t>{Selection(roster).kind, Selection(roster).selected, Selection(roster).id}));
    ClickBar(Item(roster, kPtRosterHenchmen, 40));
    const PtRosterSelection s = Selection(roster);
    EXPECT_EQ(kPtSelectHenchman, s.kind);
    EXPECT_EQ(40u, s.id);
    ASSERT_FALSE(s_told.empty());
    EXPECT_EQ(kPtRosterNotifySelection.code, s_told.back().code);
    EXPECT_EQ(40u, s_told.back().selection.id);
}

// ---- player entry ----

TEST_F(PtRoster, RemovingTheFirstOfThreeHeroesRenumbers) {
    Party(9, {{1, 1}}, {{1, 30, 5}, {1, 31, 6}, {1, 32, 7}});
    HFrame roster = Roster();
    HFrame player = Item(roster, kPtRosterPlayers, 1);
    EXPECT_EQ(0, Slot(player, 30));
    EXPECT_EQ(1, Slot(player, 31));
    EXPECT_EQ(2, Slot(player, 32));
    RemoveHero(9, 1, 30);
    EXPECT_FALSE(FrGetChild(player, 30 + kPtPlayerHeroFirst));
    EXPECT_EQ(0, Slot(player, 31));
    EXPECT_EQ(1, Slot(player, 32));
    EXPECT_EQ((std::vector<uint32_t>{31, 32, 0, 0, 0, 0, 0}), Heroes(player));
}

// The roster hears of the deselection while the hero's entry still exists.
TEST_F(PtRoster, RemovingASelectedHeroDeselectsItFirst) {
    Party(9, {{1, 1}}, {{1, 30, 5}});
    HFrame roster = Roster();
    HFrame player = Item(roster, kPtRosterPlayers, 1);
    ClickBar(FrGetChild(player, 30 + kPtPlayerHeroFirst));
    EXPECT_EQ(kPtSelectHero, Selection(roster).kind);
    EXPECT_EQ(PtPackMemberKey(1, 30), Selection(roster).id);
    s_told.clear();
    RemoveHero(9, 1, 30);
    EXPECT_EQ(0u, Selection(roster).kind);
    ASSERT_EQ(1u, s_told.size());
    EXPECT_EQ(kPtSelectHero, s_told[0].selection.kind);
    EXPECT_EQ(0u, s_told[0].selection.selected);
}

// An eighth hero, or a hero the entry does not show, comes from the
// server: logged and ignored.
TEST_F(PtRoster, EighthHeroAndUnknownHeroAreIgnored) {
    Party(9, {{1, 1}}, {{1, 30, 1}, {1, 31, 2}, {1, 32, 3}, {1, 33, 4}, {1, 34, 5}, {1, 35, 6}, {1, 36, 7}});
    HFrame roster = Roster();
    HFrame player = Item(roster, kPtRosterPlayers, 1);
    LogWatch log;
    AddHero(9, 1, 37, 8);
    EXPECT_EQ(1, log.Count(L"already shows 7 heroes; hero 37 ignored"));
    EXPECT_FALSE(FrGetChild(player, 37 + kPtPlayerHeroFirst));
    const PartyClient::Hero twice = {33, 1, 4, {}, 0};
    const PyCliHeroEvent add = {0, &twice};
    FrBroadcast(kPyCliEventHeroAdd, &add);
    const PyCliHeroRemoveEvent remove = {0, 99, 1, 9};
    FrBroadcast(kPyCliEventHeroRemove, &remove);
    EXPECT_EQ(1, log.Count(L"shows no hero 99; ignored"));
    EXPECT_EQ((std::vector<uint32_t>{30, 31, 32, 33, 34, 35, 36}), Heroes(player));
}

// Another player's call dims this entry's button but keeps it; clearing
// the player's own call hides it.
TEST_F(PtRoster, AssistButtonFollowsTheCalls) {
    Party(9, {{1, 1}, {2, 1}});
    HFrame roster = Roster();
    HFrame assist = FrGetChild(Item(roster, kPtRosterPlayers, 1), kPtPlayerAssist);
    EXPECT_FALSE(FrIsShown(assist));
    PyCliSetPlayerTarget(1, 500);
    EXPECT_TRUE(FrIsShown(assist));
    EXPECT_EQ(1u, PtAssistButtonGetFlags(assist) & 1);
    PyCliSetPlayerTarget(2, 501);
    EXPECT_TRUE(FrIsShown(assist));
    EXPECT_EQ(0u, PtAssistButtonGetFlags(assist) & 1);
    // The button selects the called target when it has a view.
    world.views = {500};
    FrNotify(assist, kCtlBtnNotifyClicked);
    EXPECT_EQ(std::vector<std::string>{"select 500"}, world.calls);
    PyCliSetPlayerTarget(1, 0);
    EXPECT_FALSE(FrIsShown(assist));
}

// Only the local player's entry in an outpost has the ready menu; ready
// and not ready go out only as changes.
TEST_F(PtRoster, ReadyMenuSendsOnlyChanges) {
    world.playerAgents = {{1, 11}, {2, 12}};
    Party(9, {{1, 1}, {2, 1}});
    HFrame roster = Roster();
    HFrame own = Item(roster, kPtRosterPlayers, 1);
    EXPECT_FALSE(FrGetChild(Item(roster, kPtRosterPlayers, 2), kPtPlayerReadyMenu));
    HFrame menu = FrGetChild(own, kPtPlayerReadyMenu);
    ASSERT_TRUE(menu);
    // Opened, it offers ready and not ready, each with its icon.
    HFrame face = 0;
    FrSend(menu, kUiDropMenuGetButton, {}, &face);
    ASSERT_TRUE(face);
    FrNotify(face, kUiDropButtonNotifyOpened);
    HFrame list = FrGetChild(menu, 1);
    ASSERT_TRUE(list);
    std::vector<uintptr_t> offered;
    for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e; e = FrGetChildByOrder(list, kFrNextChild, e)) {
        offered.push_back(FrGetUserData(e));
        EXPECT_TRUE(FrGetChild(e, 0)) << "the entry's icon";
    }
    EXPECT_EQ((std::vector<uintptr_t>{1, 2}), offered);
    FrNotify(face, kUiDropButtonNotifyClosed);
    FrNotifyParent(menu, kUiDropMenuNotifyChosen.code, 2, 0);  // not ready while not ready
    FrNotifyParent(menu, kUiDropMenuNotifyChosen.code, 1, 0);
    Deliver(PyCliOnMsg1D6, PartyMsg::kS1D6, {9, 1, 1});
    FrNotifyParent(menu, kUiDropMenuNotifyChosen.code, 1, 0);  // ready while ready
    FrNotifyParent(menu, kUiDropMenuNotifyChosen.code, 2, 0);
    EXPECT_EQ((std::vector<std::string>{"ready 1", "ready 0"}), world.calls);
}

// The other players' bars carry the ready marker, shown while the party
// client reports the player ready; the own entry has the menu instead.
TEST_F(PtRoster, OtherPlayersBarsShowTheirReadiness) {
    world.playerAgents = {{1, 11}, {2, 12}};
    Party(9, {{1, 1}, {2, 1}});
    HFrame roster = Roster();
    HFrame ownBar = FrGetChild(Item(roster, kPtRosterPlayers, 1), kPtPlayerBar);
    HFrame otherBar = FrGetChild(Item(roster, kPtRosterPlayers, 2), kPtPlayerBar);
    ASSERT_TRUE(ownBar);
    ASSERT_TRUE(otherBar);
    EXPECT_FALSE(FrGetChild(ownBar, kGmStatusMarker));
    HFrame marker = FrGetChild(otherBar, kGmStatusMarker);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(FrHasHandler(marker, GmAgentStatusMarkerProc));
    EXPECT_FALSE(FrIsShown(marker));
    static const struct {
        uint32_t player, ready;
        bool shown;
    } kSteps[] = {{2, 1, true}, {1, 0, true}, {2, 0, false}, {1, 1, false}, {2, 1, true}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "player " << step.player << " ready " << step.ready);
        Deliver(PyCliOnMsg1D6, PartyMsg::kS1D6, {9, step.player, step.ready});
        EXPECT_EQ(step.shown, FrIsShown(marker));
    }
    // The marker stands in the bar, at most 24 units square.
    FrLayoutAll();
    Vec2 size = {0, 0};
    FrGetPlacementInfo(marker, nullptr, &size, nullptr, nullptr);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_LE(size.x, 24.0f);
}

// Only in an outpost or town, and not while the map is being entered.
TEST_F(PtRoster, NoReadyMarkerOnAMissionOrWhileEntering) {
    static const struct {
        const char* what;
        uint32_t missionMap, mapEntry;
    } kCases[] = {{"mission", 1, 0}, {"entering", 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        PyCliReset();
        world.playerAgents = {{1, 11}, {2, 12}};
        world.missionMap = c.missionMap, world.mapEntry = c.mapEntry;
        Party(9, {{1, 1}, {2, 1}});
        HFrame roster = Roster();
        HFrame bar = FrGetChild(Item(roster, kPtRosterPlayers, 2), kPtPlayerBar);
        ASSERT_TRUE(bar);
        EXPECT_FALSE(FrGetChild(bar, kGmStatusMarker));
        FrDestroy(FrGetParent(roster));
    }
}

TEST_F(PtRoster, NoReadyMenuWhenObservingOrInAnInstance) {
    world.playerAgents = {{1, 11}};
    Party(9, {{1, 1}});
    world.observer = 1;
    EXPECT_FALSE(FrGetChild(Item(Roster(), kPtRosterPlayers, 1), kPtPlayerReadyMenu));
    world.observer = 0;
    world.missionMap = 1;
    EXPECT_FALSE(FrGetChild(Item(Roster(), kPtRosterPlayers, 1), kPtPlayerReadyMenu));
}

// The add-hero list sits in the own entry of an outpost while the player
// has heroes, and hides while the party is locked.
TEST_F(PtRoster, AddHeroListInTheOwnEntry) {
    world.playerAgents = {{1, 11}, {2, 12}};
    world.heroes = {HeroOf(5, 1)};
    Party(9, {{1, 1}, {2, 1}});
    HFrame roster = Roster();
    HFrame own = Item(roster, kPtRosterPlayers, 1);
    HFrame list = FrGetChild(own, kPtPlayerHeroAdd);
    ASSERT_TRUE(list);
    EXPECT_FALSE(FrGetChild(Item(roster, kPtRosterPlayers, 2), kPtPlayerHeroAdd));
    const uint32_t locked = 1;
    FrBroadcast(kPyCliEventLock, &locked);
    EXPECT_FALSE(FrIsShown(list));
    const uint32_t open = 0;
    FrBroadcast(kPyCliEventLock, &open);
    EXPECT_TRUE(FrIsShown(list));
    world.mapFlags = 0x4000000;
    EXPECT_FALSE(FrGetChild(Item(Roster(), kPtRosterPlayers, 1), kPtPlayerHeroAdd));
}

// ---- hero, henchman and allied agent entries ----

TEST_F(PtRoster, OnlyOwnHeroesHaveCommanderButtons) {
    Party(9, {{1, 1}, {2, 1}}, {{1, 30, 5}, {2, 31, 6}});
    HFrame roster = Roster();
    HFrame mine = FrGetChild(Item(roster, kPtRosterPlayers, 1), 30 + kPtPlayerHeroFirst);
    HFrame theirs = FrGetChild(Item(roster, kPtRosterPlayers, 2), 31 + kPtPlayerHeroFirst);
    EXPECT_TRUE(FrGetChild(mine, 1));
    EXPECT_FALSE(FrGetChild(theirs, 1));
}

// The commander toggles broadcast the hero id; the game view's answers
// check and uncheck it.
TEST_F(PtRoster, HeroCommanderButton) {
    Party(9, {{1, 1}}, {{1, 30, 5}});
    HFrame roster = Roster();
    HFrame hero = FrGetChild(Item(roster, kPtRosterPlayers, 1), 30 + kPtPlayerHeroFirst);
    HFrame button = FrGetChild(hero, 1);
    std::vector<std::pair<uint32_t, uintptr_t>> heard;
    static std::vector<std::pair<uint32_t, uintptr_t>>* s_heard = nullptr;
    s_heard = &heard;
    auto receive = [](uint32_t code, uintptr_t w, uintptr_t) { s_heard->push_back({code, w}); };
    FrRegisterBroadcast(receive, kPtEvtCommanderOpenHero);
    FrRegisterBroadcast(receive, kPtEvtCommanderCloseHero);
    FrNotify(button, kCtlBtnNotifyChecked);
    FrNotify(button, kCtlBtnNotifyUnchecked);
    FrUnregisterBroadcast(receive, kPtEvtCommanderOpenHero);
    FrUnregisterBroadcast(receive, kPtEvtCommanderCloseHero);
    EXPECT_EQ(
        (std::vector<std::pair<uint32_t, uintptr_t>>{{kPtEvtCommanderOpenHero.code, 5}, {kPtEvtCommanderCloseHero.code, 5}}),
        heard);
    // The commander window's events carry the hero's agent as wparam.
    FrBroadcast(kGmEvtCommanderShows.code, 31, 0);
    EXPECT_EQ(0u, Checked(button));
    FrBroadcast(kGmEvtCommanderShows.code, 30, 0);
    EXPECT_EQ(1u, Checked(button));
    FrBroadcast(kGmEvtCommanderClosing.code, 30, 0);
    EXPECT_EQ(0u, Checked(button));
}

// A commander window answers the asks with wparam the agent and lparam the
// word it sets: an entry made while its hero's or agent's window is open
// starts checked, the others unchecked.
TEST_F(PtRoster, EntriesAskTheCommanderWindowsWhetherTheyAreOpen) {
    static std::vector<std::pair<uint32_t, uintptr_t>> s_open;
    s_open = {{kGmEvtCommanderQuery.code, 30}, {kGmEvtPetWindowQuery.code, 71}};
    auto answer = [](uint32_t code, uintptr_t w, uintptr_t l) {
        for (const auto& o : s_open)
            if (o.first == code && o.second == w)
                *reinterpret_cast<uint32_t*>(l) = 1;
    };
    FrRegisterBroadcast(answer, kGmEvtCommanderQuery.code);
    FrRegisterBroadcast(answer, kGmEvtPetWindowQuery.code);
    world.commanded = {70, 71};
    Party(9, {{1, 1}}, {{1, 30, 5}, {1, 31, 6}});
    PyCliAddMinion(9, 70);
    PyCliAddMinion(9, 71);
    HFrame roster = Roster();
    HFrame player = Item(roster, kPtRosterPlayers, 1);
    const uint32_t heroes[2] = {Checked(FrGetChild(FrGetChild(player, 30 + kPtPlayerHeroFirst), 1)),
                                Checked(FrGetChild(FrGetChild(player, 31 + kPtPlayerHeroFirst), 1))};
    const uint32_t agents[2] = {Checked(FrGetChild(Item(roster, kPtRosterCommanded, 70), 1)),
                                Checked(FrGetChild(Item(roster, kPtRosterCommanded, 71), 1))};
    FrUnregisterBroadcast(answer, kGmEvtCommanderQuery.code);
    FrUnregisterBroadcast(answer, kGmEvtPetWindowQuery.code);
    EXPECT_EQ(1u, heroes[0]);
    EXPECT_EQ(0u, heroes[1]);
    EXPECT_EQ(0u, agents[0]);
    EXPECT_EQ(1u, agents[1]);
}

// The pet commander's events check and uncheck the allied agent's toggle;
// the toggle asks the game view with a record {agent}.
TEST_F(PtRoster, AlliedAgentCommanderToggle) {
    world.commanded = {70};
    Party(9, {{1, 1}});
    PyCliAddMinion(9, 70);
    HFrame button = FrGetChild(Item(Roster(), kPtRosterCommanded, 70), 1);
    ASSERT_TRUE(button);
    FrBroadcast(kGmEvtPetShows.code, 70, 0);
    EXPECT_EQ(1u, Checked(button));
    FrBroadcast(kGmEvtPetClosing.code, 71, 0);
    EXPECT_EQ(1u, Checked(button));
    FrBroadcast(kGmEvtPetClosing.code, 70, 0);
    EXPECT_EQ(0u, Checked(button));
    static std::vector<std::pair<uint32_t, uint32_t>> s_asked;
    s_asked.clear();
    auto receive = [](uint32_t code, uintptr_t w, uintptr_t) {
        s_asked.push_back({code, w ? *reinterpret_cast<const uint32_t*>(w) : 0u});
    };
    FrRegisterBroadcast(receive, kPtEvtAgentCommanderOpen);
    FrRegisterBroadcast(receive, kPtEvtAgentCommanderClose);
    FrNotify(button, kCtlBtnNotifyChecked);
    FrNotify(button, kCtlBtnNotifyUnchecked);
    FrUnregisterBroadcast(receive, kPtEvtAgentCommanderOpen);
    FrUnregisterBroadcast(receive, kPtEvtAgentCommanderClose);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{kPtEvtAgentCommanderOpen.code, 70},
                                                          {kPtEvtAgentCommanderClose.code, 70}}),
              s_asked);
}

// The hero's bar keeps the no-view bit only outside outposts.
TEST_F(PtRoster, HeroBarNoViewBitOnlyOutsideOutposts) {
    Party(9, {{1, 1}}, {{1, 30, 5}});
    HFrame outpost = FrGetChild(FrGetChild(Item(Roster(), kPtRosterPlayers, 1), 30 + kPtPlayerHeroFirst), 0);
    EXPECT_EQ(0u, FrTestStyle(outpost, kGmStatusNoView));
    world.missionMap = 1;
    HFrame explorable = FrGetChild(FrGetChild(Item(Roster(), kPtRosterPlayers, 1), 30 + kPtPlayerHeroFirst), 0);
    EXPECT_EQ(uint32_t(kGmStatusNoView), FrTestStyle(explorable, kGmStatusNoView));
}

// The first commanded agent of a party with two heroes is number 3.
TEST_F(PtRoster, CommandedAgentNumberFollowsTheHeroes) {
    world.commanded = {70, 71};
    Party(9, {{1, 1}}, {{1, 30, 5}, {1, 31, 6}});
    PyCliAddMinion(9, 71);
    PyCliAddMinion(9, 70);
    HFrame roster = Roster();
    for (const auto& c : {std::pair<uint32_t, uint32_t>{70, 3}, {71, 4}}) {
        // As the pet commander asks: wparam the agent, lparam the number.
        uint32_t number = 0;
        FrBroadcast(kGmEvtPetNumberQuery.code, c.first, uintptr_t(&number));
        EXPECT_EQ(c.second, number) << c.first;
        EXPECT_TRUE(FrIsShown(FrGetChild(Item(roster, kPtRosterCommanded, c.first), 1)));
    }
}

// Clicking an allied agent's bar selects nothing.
TEST_F(PtRoster, AlliedAgentsProduceNoSelection) {
    Party(9, {{1, 1}});
    PyCliAddMinion(9, 71);
    HFrame roster = Roster();
    ClickBar(Item(roster, kPtRosterAllied, 71));
    EXPECT_EQ(0u, Selection(roster).kind);
    EXPECT_FALSE(FrIsShown(FrGetChild(Item(roster, kPtRosterAllied, 71), 1)));
}

// ---- party list entry ----

TEST_F(PtRoster, PartyEntryCountAndTooltipFromTwoMembers) {
    Party(9, {{1, 1}});
    Party(12, {{7, 1}}, {}, {}, false);
    Invited(12);
    HFrame roster = Roster();
    HFrame entry = Item(roster, kPtRosterInvited, 12);
    ASSERT_TRUE(entry);
    HFrame count = FrGetChild(entry, 2);
    EXPECT_FALSE(FrIsShown(count));
    EXPECT_FALSE(FrHasTip(entry));
    AddPlayer(12, 8);
    EXPECT_TRUE(FrIsShown(count));
    EXPECT_TRUE(FrHasTip(entry));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1221, 1, 2, 0)), SourceOf(count));
    RemovePlayer(12, 8);
    EXPECT_FALSE(FrIsShown(count));
    EXPECT_FALSE(FrHasTip(entry));
}

// The tooltip lists the players, each with his heroes, then the henchmen.
TEST_F(PtRoster, PartyMembersTooltipText) {
    world.playerAgents = {{7, 17}, {8, 18}};
    Party(9, {{1, 1}});
    Party(12, {{7, 1}, {8, 1}}, {{8, 31, 2}, {7, 30, 1}}, {40}, false);
    const uint16_t* prof = TextEncodeString(3);
    auto line = [&](uint32_t text, const wchar_t* name) {
        return TextEncodeStringArgs(text, 10, prof, 11, reinterpret_cast<const uint16_t*>(UiTestEncodedName(name)), 0);
    };
    const uint16_t* expected = TextEncodeString(1);
    const uint16_t* lines[] = {line(1222, L"Ada"), line(50540, L"Bo"), line(1222, L"Ada"), line(50540, L"Bo"),
                               line(1222, L"Bo")};
    for (uint32_t i = 0; i < 5; ++i) {
        expected = TextEncodeConcat(expected, lines[i]);
        if (i < 4)
            expected = TextEncodeAppend(expected, 2);
    }
    EXPECT_EQ(WordsOf(expected), WordsOf(PtPartyMembersText(12)));
}

// Hovering a player of the party in the world selects its entry.
TEST_F(PtRoster, HoveringAPartyPlayerSelectsItsEntry) {
    world.charPlayer = {{107, 7}, {108, 8}};
    Party(9, {{1, 1}});
    Party(12, {{7, 1}}, {}, {}, false);
    Invited(12);
    HFrame roster = Roster();
    const uintptr_t other[1] = {108};
    FrBroadcast(kAvEventSelection.code, uintptr_t(other), 0);
    EXPECT_EQ(0u, Selection(roster).kind);
    const uintptr_t member[1] = {107};
    FrBroadcast(kAvEventSelection.code, uintptr_t(member), 0);
    EXPECT_EQ(kPtSelectInvited, Selection(roster).kind);
    EXPECT_EQ(12u, Selection(roster).id);
}

// A click acts on the party's first player (3 for a double click, 6 for a
// single one) and selects the entry.
TEST_F(PtRoster, PartyEntryClicks) {
    Party(9, {{1, 1}});
    Party(12, {{7, 1}}, {}, {}, false);
    s_told.clear();
    HFrame host = FrCreate(parent, 0, 4, HostProc, 0, nullptr);
    made.push_back(host);
    FrSetRect(host, {100, 100}, {300, 300});
    HFrame entry = FrCreate(host, 0, 12, PtPartyEntryProc, 12, nullptr);
    FrSetRect(entry, {10, 10}, {200, 30});
    FrLayoutAll();
    static std::vector<std::vector<uint32_t>> s_acts;
    s_acts.clear();
    auto receive = [](uint32_t, uintptr_t w, uintptr_t) {
        const GmSelectRequest* r = FrWParam(kGmEvtSelectPlayer, w);
        s_acts.push_back({r->mode, r->id});
    };
    FrRegisterBroadcast(receive, kGmEvtSelectPlayer.code);
    Press(entry, true);
    Press(entry, false);
    FrUnregisterBroadcast(receive, kGmEvtSelectPlayer.code);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{3, 7}, {6, 7}}), s_acts);
    std::vector<uint32_t> picked;
    for (const Told& t : s_told)
        if (t.code == kPtEntryNotifySelect.code && t.selection.kind == kPtSelectInvited && t.selection.selected)
            picked.push_back(t.selection.id);
    EXPECT_EQ((std::vector<uint32_t>{12, 12}), picked);
}

// The inviting style selects as kind 4, and the roster's selection code
// lights the entry.
TEST_F(PtRoster, PartyEntryKindFollowsItsStyle) {
    Party(9, {{1, 1}});
    Party(21, {{101, 1}}, {}, {}, false);
    Inviting(21);
    HFrame roster = Roster(kPtRosterJoinMode);
    EXPECT_EQ(kPtSelectInviting, Selection(roster).kind);
    EXPECT_EQ(21u, Selection(roster).id);
    HFrame entry = Item(roster, kPtRosterInviting, 21);
    uint32_t shown = 0;
    FrSend(FrGetChild(entry, 2), kCtlTextGetColour, {}, &shown);
    EXPECT_EQ(0xFFFFEAB8u, shown);
}

// ---- add-hero list ----

class PtHeroAdd : public PtFixture {
protected:
    HFrame list = 0;
    std::vector<std::pair<uint32_t, uint32_t>> added;  // {code, value}
    std::vector<Words> labels;
    static inline PtHeroAdd* s_self = nullptr;

    static uintptr_t Spy(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if ((m->code == kCtlDropListAdd.code || m->code == kCtlDropListAddPlain.code) && w) {
            const auto* item = reinterpret_cast<const CtlDropListNewItem*>(w);
            s_self->added.push_back({m->code, item->value});
            s_self->labels.push_back(WordsOf(item->text));
        }
        if (m->code == kCtlDropListClear.code)
            s_self->added.clear(), s_self->labels.clear();
        return FrDefProc(m, w, l);
    }
    HFrame Make() {
        s_self = this;
        list = FrCreate(parent, 0x300, 3, PtHeroAddListProc, 0, nullptr);
        FrAddHandler(FrGetChild(list, 0), Spy, 0);
        made.push_back(list);
        Refill();
        return list;
    }
    void Refill() { FrBroadcast(kChCliEventHeroDisabled.code, 0, 0); }
    bool Shown() const { return FrIsShown(FrGetChild(list, 0)) != 0; }
    uint32_t Count() const {
        uint32_t n = 0;
        FrSend(FrGetChild(list, 0), kCtlDropListGetCount, &n);
        return n;
    }
};

// Heroes come by primary profession 1 to 10, an unavailable one as an item
// that cannot be chosen; heroes already in the party are left out.
TEST_F(PtHeroAdd, ListsHeroesByProfession) {
    world.heroes = {HeroOf(5, 3), HeroOf(6, 1), HeroOf(7, 10), HeroOf(8, 1, 88), HeroOf(9, 2)};
    world.unavailable = {9};
    Party(9, {{1, 1}});
    Make();
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{
                  {kCtlDropListAdd.code, 0}, {kCtlDropListAdd.code, 6}, {kCtlDropListAddPlain.code, 9}, {kCtlDropListAdd.code, 5},
                  {kCtlDropListAdd.code, 7}}),
              added);
}

// A hero's line: its professions and level, and its own name when it has
// one, else the name of its row.
TEST_F(PtHeroAdd, HeroLabels) {
    HeroRecord named = HeroOf(6, 2);
    named.words[4] = 5;
    named.words[9] = 1;
    const wchar_t kName[] = L"Mira";
    memcpy(&named.words[20], kName, sizeof kName);
    world.heroes = {HeroOf(5, 1), named};
    Party(9, {{1, 1}});
    Make();
    ASSERT_EQ(3u, labels.size());
    EXPECT_EQ(WordsOf(TextEncodeString(50539)), labels[0]);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1222, 10, GmProfessionText(1, 0, 10), 11, TextEncodeString(60005), 0)),
              labels[1]);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1222, 10, GmProfessionText(2, 5, 10), 8, L"Mira", 0)), labels[2]);
}

TEST_F(PtHeroAdd, AllHeroesInThePartyLeaveOnlyThePrompt) {
    world.heroes = {HeroOf(5, 3, 30), HeroOf(6, 1, 31)};
    world.heroLimit = 3;
    Party(9, {{1, 1}}, {{1, 30, 5}, {1, 31, 6}});
    Make();
    EXPECT_EQ(1u, Count());
    EXPECT_TRUE(Shown());
    AddHero(9, 1, 32, 7);
    EXPECT_FALSE(Shown());
}

// The list shows below the map's party size and below the smaller of the
// hero limit and seven heroes.
TEST_F(PtHeroAdd, VisibilityByPartySizeAndHeroLimit) {
    static const struct {
        uint32_t partyLimit, heroLimit, heroes;
        bool shown;
    } kCases[] = {
        {8, 7, 0, true}, {8, 7, 6, true}, {8, 7, 7, false}, {9, 12, 7, false}, {9, 12, 6, true},
        {3, 7, 1, true}, {3, 7, 2, false}, {8, 2, 2, false}, {8, 0, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.partyLimit << " " << c.heroLimit << " " << c.heroes);
        PyCliReset();
        world.partyLimit = c.partyLimit, world.heroLimit = c.heroLimit;
        world.heroes = {HeroOf(40, 1)};
        Party(9, {{1, 1}});
        for (uint32_t h = 0; h < c.heroes; ++h)
            AddHero(9, 1, 30 + h, 1 + h);
        Make();
        EXPECT_EQ(c.shown, Shown());
        FrDestroy(list);
    }
}

// A party event of the own party re-evaluates; the prompt sends nothing.
TEST_F(PtHeroAdd, ChoosingAddsTheHeroButNotThePrompt) {
    world.heroes = {HeroOf(5, 3), HeroOf(6, 1)};
    Party(9, {{1, 1}});
    Make();
    HFrame drop = FrGetChild(list, 0);
    FrNotify(drop, kCtlDropListNotifyChosen, 0);
    EXPECT_TRUE(world.calls.empty());
    FrNotify(drop, kCtlDropListNotifyChosen, 2);
    EXPECT_EQ(std::vector<std::string>{"add hero 5"}, world.calls);
    int32_t selection = -1;
    FrSend(drop, kCtlDropListGetSelection, &selection);
    EXPECT_EQ(0, selection);
    world.partyLimit = 1;
    AddHenchman(9, 40);
    EXPECT_FALSE(Shown());
}

}  // namespace
