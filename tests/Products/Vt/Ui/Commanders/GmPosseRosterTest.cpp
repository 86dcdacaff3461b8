#include "FrCodes.h"
#include "GmSocialTestSupport.h"
#include "FrLocal.h"
#include "GmAgentDoll.h"
#include "GmPosseRoster.h"
#include "LogLines.h"
#include "PtTestSupport.h"
#include "PyCli.h"
#include "../../Client/Party/PyCliTestSupport.h"
#include "Prop.h"
#include <vector>

// Posse rosters over a party of the test's own: the local player is number
// 3 with agent 5; heroes are {agent, owner} pairs of the own party.
namespace {

using namespace GmSocialTest;

constexpr uint32_t kPlayerNumber = 3, kPlayer = 5, kParty = 1;

struct Party {
    std::vector<std::pair<uint32_t, uint32_t>> heroes;
    bool playerKnown = true;  // the map client knows the player's number
};
Party* s_party = nullptr;

const GmPosseServices kDoubles = {
    [] { return s_party->playerKnown ? kPlayer : 0u; },
    [] { return kPlayerNumber; },
    [](uint32_t player) { return s_party->playerKnown && player == kPlayerNumber ? kPlayer : 0u; },
    [] { return kParty; },
    [](uint32_t) { return uint32_t(s_party->heroes.size()); },
    [](uint32_t, uint32_t i, uint32_t* agent, uint32_t* owner) {
        if (i >= s_party->heroes.size())
            return 0u;
        *agent = s_party->heroes[i].first;
        *owner = s_party->heroes[i].second;
        return 1u;
    },
};
// The agent dolls meet no item sets and no looks.
const GmAgentDollServices kQuietDolls = {
    [] { return kPlayer; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t*) { return 0u; },
    [] { return 0u; },
    [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 0u; },
    [](uint32_t, uint32_t*, uint32_t*) { return 0u; },
    [](uint32_t, uint32_t*) { return 0u; },
    [](uint32_t, uint32_t) { return HHandle(nullptr); },
    [](uint32_t) { return HHandle(nullptr); },
    []() -> const CompositeCapeRecord* { return nullptr; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> const wchar_t* { return L""; },
};

uint32_t s_selectionBroadcasts = 0;
uintptr_t Listener(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmPosseEvtSelection.code)
        ++s_selectionBroadcasts;
    return FrDefProc(m, w, l);
}

class GmPosseRoster : public GmTextControls {
protected:
    Party party;

    void SetUp() override {
        GmTextControls::SetUp();
        s_party = &party;
        s_selectionBroadcasts = 0;
        GmPosseSetServices(&kDoubles);
        GmAgentDollSetServices(&kQuietDolls);
    }
    void TearDown() override {
        GmTextControls::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        GmAgentDollSetServices(nullptr);
        GmPosseSetServices(nullptr);
        s_party = nullptr;
    }
    HFrame Roster(float x0 = 100, int32_t id = 2) { return Control(GmPosseRosterProc, 0, 0, x0, 200, id); }
    // The agents of the roster's dolls and the number of placeholders, in
    // child order.
    static std::vector<uint32_t> Agents(HFrame roster, uint32_t* placeholders = nullptr) {
        std::vector<uint32_t> agents;
        uint32_t empty = 0;
        for (HFrame c = FrGetChildByOrder(roster, kFrFirstChild, 0); c; c = FrGetChildByOrder(roster, kFrNextChild, c)) {
            if (FrIsDestroying(c))
                continue;
            const int32_t id = FrGetChildId(c);
            if (id >= kGmPosseDollBase) {
                EXPECT_EQ(uint32_t(id - kGmPosseDollBase), GmAgentDollGetAgent(c));
                agents.push_back(GmAgentDollGetAgent(c));
            } else if (id >= 0 && id < 8) {
                ++empty;
            }
        }
        if (placeholders)
            *placeholders = empty;
        return agents;
    }
    static uint32_t Selected(HFrame roster) {
        uint32_t agent = 0;
        FrSend(roster, kGmPosseGetSelected, {}, &agent);
        return agent;
    }
    static std::vector<uint32_t> Glow(HFrame roster, uint32_t agent) {
        GmDollView v = {};
        HFrame doll = FrGetChild(FrGetChild(roster, kGmPosseDollBase + int32_t(agent)), kGmAgentDollChildDoll);
        EXPECT_EQ(1u, GmDollGetView(doll, &v));
        return {v.glow[0], v.glow[1], v.glow[2], v.glow[3]};
    }
    static void HeroJoined(uint32_t first, uint32_t agent, uint32_t owner) {
        const PartyClient::Hero hero = {agent, owner, 40, {0, 0}, 0};
        const PyCliHeroEvent e = {first, &hero};
        FrBroadcast(kPyCliEventHeroAdd, &e);
    }
    static void HeroLeft(uint32_t first, uint32_t agent, uint32_t owner) {
        const PyCliHeroRemoveEvent e = {first, agent, owner, 40};
        FrBroadcast(kPyCliEventHeroRemove, &e);
    }
};

// Eight slots always: the player's doll and seven placeholders without
// heroes, eight dolls with seven; other players' heroes get none.
TEST_F(GmPosseRoster, EightSlotsOfDollsAndPlaceholders) {
    uint32_t empty = 0;
    HFrame roster = Roster();
    EXPECT_EQ(std::vector<uint32_t>{kPlayer}, Agents(roster, &empty));
    EXPECT_EQ(7u, empty);
    FrDestroy(roster);

    for (uint32_t a = 11; a <= 17; ++a)
        party.heroes.push_back({a, kPlayerNumber});
    party.heroes.push_back({20, 4});  // another player's hero
    roster = Roster();
    EXPECT_EQ((std::vector<uint32_t>{kPlayer, 11, 12, 13, 14, 15, 16, 17}), Agents(roster, &empty));
    EXPECT_EQ(0u, empty);
}

// Heroes joining and leaving: only the own party's (first word 0) and only
// the local player's change the row; the placeholders make up the rest.
TEST_F(GmPosseRoster, HeroesJoinAndLeave) {
    HFrame roster = Roster();
    uint32_t empty = 0;
    HeroJoined(0, 11, kPlayerNumber);
    HeroJoined(0, 12, 4);
    HeroJoined(2, 13, kPlayerNumber);
    EXPECT_EQ((std::vector<uint32_t>{kPlayer, 11}), Agents(roster, &empty));
    EXPECT_EQ(6u, empty);
    HeroLeft(2, 11, kPlayerNumber);
    HeroLeft(0, 12, 4);
    EXPECT_EQ((std::vector<uint32_t>{kPlayer, 11}), Agents(roster));
    HeroLeft(0, 11, kPlayerNumber);
    EXPECT_EQ(std::vector<uint32_t>{kPlayer}, Agents(roster, &empty));
    EXPECT_EQ(7u, empty);
}

// The party client's own messages: a hero of the local player joins the
// own party and gets a doll, another player's does not, and the one that
// leaves takes its doll with it.
TEST_F(GmPosseRoster, ThePartyClientsHeroesJoinAndLeave) {
    using namespace PartyMsg;
    PyCliContext* own = PropGet(kPropSlotParty) ? nullptr : PyCliContextCreate();
    if (own)
        PropSet(kPropSlotParty, own);
    PyCliDeliver(PyCliOnMsg1D7, kS1D7, {kParty});
    PyCliDeliver(PyCliOnMsg1D0, kS1D0, {kParty, kPlayerNumber, 0});
    PyCliDeliver(PyCliOnMsg1D0, kS1D0, {kParty, 4, 0});
    PyCliDeliver(PyCliOnMsg1D8, kS1D8, {kParty});
    PyCliDeliver(PyCliOnMsg1B7, kS1B7, {kParty, 1});
    HFrame roster = Roster();
    uint32_t empty = 0;
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {kParty, kPlayerNumber, 11, 9, 0});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {kParty, 4, 12, 9, 0});
    EXPECT_EQ((std::vector<uint32_t>{kPlayer, 11}), Agents(roster, &empty));
    EXPECT_EQ(6u, empty);
    PyCliDeliver(PyCliOnMsg1C8, kS1C8, {kParty, kPlayerNumber, 11});
    EXPECT_EQ(std::vector<uint32_t>{kPlayer}, Agents(roster, &empty));
    EXPECT_EQ(7u, empty);
    FrDestroy(roster);
    if (own) {
        PropSet(kPropSlotParty, nullptr);
        PyCliContextDestroy(own);
    }
}

// A selection made in one roster moves every other one through the shared
// selection, with one broadcast; the parent hears the new agent.
TEST_F(GmPosseRoster, SelectionIsShared) {
    party.heroes = {{11, kPlayerNumber}, {12, kPlayerNumber}};
    HFrame listener = FrCreate(parent, 0, 9, Listener, 0, nullptr);
    FrRegisterBroadcast(listener, kGmPosseEvtSelection.code);
    HFrame a = Roster(100, 2), b = Roster(400, 3);
    EXPECT_EQ(kPlayer, Selected(a));
    EXPECT_EQ(kPlayer, Selected(b));
    notes.clear();
    FrSend(a, kGmPosseSelect, 12);
    EXPECT_EQ(12u, Selected(a));
    EXPECT_EQ(12u, Selected(b));
    EXPECT_EQ(1u, s_selectionBroadcasts);
    // Each roster tells its parent once.
    EXPECT_EQ(2u, NotesWith(kGmPosseNotifySelected.code).size());
    for (const Note& n : NotesWith(kGmPosseNotifySelected.code))
        EXPECT_EQ(12u, n.wparam);
    // A press of the left button on a doll selects its agent.
    const FrMouseMsg press = {0, 0, 1, 1, 1, 1, 0};
    FrNotifyParent(FrGetChild(b, kGmPosseDollBase + 11), kGmAgentDollNotifyPressed.code, uintptr_t(&press), 0);
    EXPECT_EQ(11u, Selected(a));
    EXPECT_EQ(2u, s_selectionBroadcasts);
    // The selected doll glows gold, the others dark blue (bytes blue first).
    for (HFrame roster : {a, b}) {
        EXPECT_EQ(240u, Glow(roster, 11)[2]);
        EXPECT_EQ(16u, Glow(roster, 12)[2]);
        EXPECT_EQ(96u, Glow(roster, 12)[0]);
        EXPECT_EQ(16u, Glow(roster, kPlayer)[2]);
    }
    const FrMouseMsg right = {1, 0, 1, 1, 1, 2, 0};
    FrNotifyParent(FrGetChild(b, kGmPosseDollBase + 12), kGmAgentDollNotifyPressed.code, uintptr_t(&right), 0);
    EXPECT_EQ(11u, Selected(a));
    FrUnregisterBroadcast(listener, kGmPosseEvtSelection.code);
}

// The selected hero leaving the party hands the selection back to the
// player's own character.
TEST_F(GmPosseRoster, SelectedHeroLeavingSelectsThePlayer) {
    party.heroes = {{11, kPlayerNumber}};
    HFrame roster = Roster();
    FrSend(roster, kGmPosseSelect, 11);
    party.heroes.clear();
    HeroLeft(0, 11, kPlayerNumber);
    EXPECT_EQ(kPlayer, Selected(roster));
    EXPECT_EQ(std::vector<uint32_t>{kPlayer}, Agents(roster));
}

// Eight slots in 200 units are 25 wide and 37.5 tall, touching; a wide
// roster caps them at 45.
TEST_F(GmPosseRoster, SlotsShareTheWidthUpTo45) {
    HFrame roster = Roster();
    static const struct {
        float width, slot;
    } kCases[] = {{200, 25}, {1000, 45}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width);
        Vec2 size = {};
        FrMeasureRecord m = {c.width, 500, &size};
        FrSendToFrame(FrGetRecord(roster), kFrCodeMeasure.code, uintptr_t(&m), 0);
        EXPECT_FLOAT_EQ(8 * c.slot, size.x);
        EXPECT_FLOAT_EQ(1.5f * c.slot, size.y);
    }
    FrLayoutAll();
    float x = -1;
    for (int32_t id : {kGmPosseDollBase + int32_t(kPlayer), 0, 1, 6}) {
        FrRect r = FrGetRecord(FrGetChild(roster, id))->rect.frame;
        EXPECT_FLOAT_EQ(25, r.x1 - r.x0);
        EXPECT_FLOAT_EQ(37.5f, r.y1 - r.y0);
        if (x >= 0 && id != 6)
            EXPECT_FLOAT_EQ(x, r.x0);  // touching the one before
        x = r.x1;
    }
}

// A roster made before the player is known (a window kept open across a
// map load) has no selection and eight placeholders; the party's rebuild
// brings the player's doll and selects it.
TEST_F(GmPosseRoster, BeforeThePlayerIsKnown) {
    party.playerKnown = false;
    uint32_t empty = 0;
    HFrame roster = Roster();
    EXPECT_EQ(std::vector<uint32_t>{}, Agents(roster, &empty));
    EXPECT_EQ(8u, empty);
    EXPECT_EQ(0u, Selected(roster));
    party.playerKnown = true;
    const PyCliOwnPartyEvent own = {0, 0};
    FrBroadcast(kPyCliEventOwnParty, &own);
    EXPECT_EQ(std::vector<uint32_t>{kPlayer}, Agents(roster, &empty));
    EXPECT_EQ(7u, empty);
    EXPECT_EQ(kPlayer, Selected(roster));
}

// A roster over the party client as the server's party messages fill it:
// the own party 9 of the local player 1 (agent 101); the world beyond the
// party is the test's own.
const GmPosseServices kOverTheParty = {
    [] { return 101u; },
    [] { return 1u; },
    [](uint32_t player) { return player == 1 ? 101u : 0u; },
    PyCliGetOwnPartyId,
    PyCliGetPartyHeroCount,
    [](uint32_t party, uint32_t i, uint32_t* agent, uint32_t* owner) {
        const PartyClient::Hero* hero = PyCliGetPartyHero(party, i);
        if (!hero)
            return 0u;
        *agent = hero->agent;
        *owner = hero->owner;
        return 1u;
    },
};

class GmPosseRosterOverTheParty : public PtTest::PtFixture {
protected:
    void SetUp() override {
        PtFixture::SetUp();
        GmPosseSetServices(&kOverTheParty);
        GmAgentDollSetServices(&kQuietDolls);
    }
    void TearDown() override {
        PtFixture::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        GmAgentDollSetServices(nullptr);
        GmPosseSetServices(nullptr);
    }
    HFrame Roster(int32_t id) {
        HFrame roster = FrCreate(parent, 0, id, GmPosseRosterProc, 0, nullptr);
        FrSetRect(roster, {100, float(100 * id)}, {360, 60});
        FrLayoutAll();
        return roster;
    }
    static std::vector<uint32_t> Dolls(HFrame roster) {
        std::vector<uint32_t> agents;
        for (HFrame c = FrGetChildByOrder(roster, kFrFirstChild, 0); c; c = FrGetChildByOrder(roster, kFrNextChild, c))
            if (!FrIsDestroying(c) && FrGetChildId(c) >= kGmPosseDollBase)
                agents.push_back(GmAgentDollGetAgent(c));
        return agents;
    }
};

// A hero whose agent lies past the dolls' ids gets no doll, whether it
// joins a roster on screen or is in the party when a roster is made; when
// it leaves there is no doll to take away, and each is said in a line.
// The hero beside it comes and goes with its doll.
TEST_F(GmPosseRosterOverTheParty, AHeroPastTheDollsIdsComesAndGoesWithoutADoll) {
    constexpr uint32_t kFar = uint32_t(kGmPosseDollBase);
    Party(9, {{1, 1}});
    LogLines log;
    HFrame roster = Roster(2);
    AddHero(9, 1, kFar, 5);
    AddHero(9, 1, 30, 6);
    EXPECT_EQ((std::vector<uint32_t>{101, 30}), Dolls(roster));
    EXPECT_EQ(1, log.Count(L"GmPosseRosterProc(): hero agent 16777216 is past the dolls' ids; no doll", 2));
    HFrame later = Roster(3);
    EXPECT_EQ((std::vector<uint32_t>{101, 30}), Dolls(later));

    RemoveHero(9, 1, kFar);
    EXPECT_EQ(2, log.Count(L"GmPosseRosterProc(): hero agent 16777216 leaves without a doll", 2));
    RemoveHero(9, 1, 30);
    EXPECT_EQ(std::vector<uint32_t>{101}, Dolls(roster));
    EXPECT_EQ(std::vector<uint32_t>{101}, Dolls(later));
    EXPECT_EQ(0u, PyCliGetPartyHeroCount(9));
}

TEST_F(GmPosseRoster, LastRosterClearsTheSharedSelection) {
    party.heroes = {{11, kPlayerNumber}};
    HFrame a = Roster();
    FrSend(a, kGmPosseSelect, 11);
    HFrame b = Roster(400, 3);
    EXPECT_EQ(11u, Selected(b));
    FrDestroy(a);
    FrDestroy(b);
    EXPECT_EQ(kPlayer, Selected(Roster()));
}

}  // namespace
