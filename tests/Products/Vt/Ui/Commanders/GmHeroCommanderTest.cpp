#include "GmHeroCommander.h"
#include "GmViewCodes.h"
#include "GmOwners.h"
#include "LogWatch.h"
#include "PtTestSupport.h"
#include "PyCli.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The own party's heroes {owner, hero id} in list order, the local
// player's number, the heroes' agents, the placements shown at the last
// save and the broadcasts made.
std::vector<std::pair<uint32_t, uint32_t>> s_party;
uint32_t s_player = 5;
std::map<uint32_t, uint32_t> s_agents;
std::set<uint32_t> s_shown;
std::vector<std::pair<uint32_t, uintptr_t>> s_broadcasts;

const GmHeroServices kDouble = {
    [](uint32_t index, uint32_t* owner, uint32_t* heroId) {
        if (index >= s_party.size())
            return false;
        *owner = s_party[index].first;
        *heroId = s_party[index].second;
        return true;
    },
    [] { return s_player; },
    [](uint32_t heroId) -> uint32_t {
        auto it = s_agents.find(heroId);
        return it == s_agents.end() ? 0 : it->second;
    },
    [](uint32_t placement) -> uint32_t { return s_shown.count(placement) ? 1 : 0; },
    [](uint32_t code, uintptr_t wparam, uintptr_t) { s_broadcasts.push_back({code, wparam}); },
};

struct GmHeroSlots : ::testing::Test {
    static constexpr GmOwnerHooks kHooks = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};
    void SetUp() override {
        s_party.clear();
        s_player = 5;
        s_agents.clear();
        s_shown.clear();
        s_broadcasts.clear();
        GmSetOwnerHooks(&kHooks);
        GmContextCreate();
        GmHeroSetServices(&kDouble);
    }
    void TearDown() override {
        GmHeroSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
    }
    // slot -> hero id, from the records and the slot table both.
    static std::map<uint32_t, uint32_t> Slots() {
        std::map<uint32_t, uint32_t> out;
        uint32_t cursor = 0;
        while (GmHeroSlot* record = GmHeroSlotNext(&cursor)) {
            EXPECT_EQ(record, GmHeroSlotAt(record->slot));
            out[record->slot] = record->heroKey;
        }
        return out;
    }
    static uint32_t NumberOf(uint32_t hero) {
        GmHeroSlot* record = GmHeroSlotFind(hero);
        EXPECT_TRUE(record);
        return record ? record->value : 0xDEAD;
    }
};

TEST_F(GmHeroSlots, RemovedHeroesKeepTheOthersSlotsAndTheLowestFreeIsTaken) {
    static const struct {
        const char* name;
        std::vector<uint32_t> removed;
        uint32_t nextSlot;
    } kCases[] = {
        {"first removed", {10}, 0},
        {"middle removed", {20}, 1},
        {"last removed", {30}, 2},
        {"two, in reverse order", {30, 10}, 0},
        {"two, middle first", {20, 10}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GmContextReset();
        std::map<uint32_t, uint32_t> expected;
        uint32_t slot = 0;
        for (uint32_t hero : {10u, 20u, 30u}) {
            GmHeroSlotAdd(hero);
            expected[slot++] = hero;
        }
        for (uint32_t hero : c.removed) {
            const uint32_t freed = GmHeroSlotFind(hero)->slot;
            GmHeroSlotRemove(hero);
            expected.erase(freed);
            EXPECT_EQ(nullptr, GmHeroSlotFind(hero));
        }
        EXPECT_EQ(expected, Slots());
        EXPECT_EQ(c.nextSlot, GmHeroSlotFirstFree());
        EXPECT_EQ(c.nextSlot, GmHeroSlotAdd(40)->slot);
    }
}

TEST_F(GmHeroSlots, RemovingNumberOneRenumbersTheNextAndTellsOnlyIt) {
    s_party = {{5, 10}, {7, 99}, {5, 20}, {5, 30}};
    s_agents = {{10, 110}, {20, 120}, {30, 130}};
    for (uint32_t hero : {10u, 20u, 30u})
        ASSERT_TRUE(GmHeroSlotAssign(hero));
    EXPECT_EQ(0u, NumberOf(10));
    EXPECT_EQ(1u, NumberOf(20));
    EXPECT_EQ(2u, NumberOf(30));
    GmHeroSlotRemove(20);
    EXPECT_EQ(0u, NumberOf(10));
    EXPECT_EQ(1u, NumberOf(30));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{kGmEvtHeroRenumbered.code, 130}}), s_broadcasts);
}

TEST_F(GmHeroSlots, AHeroAddedAloneHasNoNumberAndItsRemovalRenumbersNobody) {
    s_party = {{5, 10}, {5, 20}};
    s_agents = {{10, 110}, {20, 120}};
    GmHeroSlotAssign(10);
    GmHeroSlotAssign(20);
    EXPECT_EQ(kGmHeroNoNumber, GmHeroSlotAdd(50)->value);
    GmHeroSlotRemove(50);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(0u, NumberOf(10));
    EXPECT_EQ(1u, NumberOf(20));
    // A hero without a record: nothing at all.
    GmHeroSlotRemove(77);
    EXPECT_TRUE(s_broadcasts.empty());
}

TEST_F(GmHeroSlots, SyncFollowsThePartyAndReopensCommandersShownAtTheSave) {
    for (uint32_t hero : {10u, 20u, 30u, 40u})
        GmHeroSlotAdd(hero);
    // 20 and 40 left; 50, 60, 70 and 80 joined: slots 1, 3, 4 and 5 are
    // taken by the new ones in list order (placements 52, 94, 95, 96).
    s_party = {{5, 10}, {5, 50}, {9, 11}, {5, 30}, {5, 60}, {5, 70}, {5, 80}};
    s_shown = {52, 95, 51 + 2};
    GmHeroSlotSync();
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{0, 10}, {1, 50}, {2, 30}, {3, 60}, {4, 70}, {5, 80}}), Slots());
    EXPECT_EQ(0u, NumberOf(10));
    EXPECT_EQ(1u, NumberOf(50));
    EXPECT_EQ(2u, NumberOf(30));
    EXPECT_EQ(5u, NumberOf(80));
    // In list order: slot 1 (placement 52), slot 2 (53), slot 4 (95).
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{
                  {kPtEvtCommanderOpenHero.code, 50}, {kPtEvtCommanderOpenHero.code, 30}, {kPtEvtCommanderOpenHero.code, 70}}),
              s_broadcasts);
    // A sync with no heroes frees every slot.
    s_party.clear();
    GmHeroSlotSync();
    EXPECT_TRUE(Slots().empty());
    EXPECT_EQ(0u, GmHeroSlotFirstFree());
    for (uint32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(nullptr, GmHeroSlotAt(slot));
}

TEST_F(GmHeroSlots, Placements) {
    static const uint32_t kPlacements[7] = {51, 52, 53, 94, 95, 96, 97};
    for (uint32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(kPlacements[slot], GmHeroCommanderPlacement(slot)) << slot;
}

TEST_F(GmHeroSlots, PartyEventsOfTheLocalPlayersHeroes) {
    s_party = {{5, 10}, {6, 20}};
    s_agents = {{10, 110}};
    PartyClient::Hero mine = {110, 5, 10, {0, 0}, 0}, theirs = {120, 6, 20, {0, 0}, 0};
    const PyCliHeroEvent addMine = {0, &mine}, addTheirs = {0, &theirs};
    EXPECT_TRUE(GmHeroOnPartyEvent(kPyCliEventHeroAdd.code, uintptr_t(&addMine)));
    EXPECT_TRUE(GmHeroOnPartyEvent(kPyCliEventHeroAdd.code, uintptr_t(&addTheirs)));
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{0, 10}}), Slots());
    const PyCliHeroRemoveEvent removeMine = {0, 110, 5, 10};
    EXPECT_TRUE(GmHeroOnPartyEvent(kPyCliEventHeroRemove.code, uintptr_t(&removeMine)));
    EXPECT_TRUE(Slots().empty());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{kPtEvtCommanderCloseHero.code, 10}}), s_broadcasts);
    EXPECT_FALSE(GmHeroOnPartyEvent(0x10000111, 0));
}

TEST_F(GmHeroSlots, HeroesTheServerGetsWrongAreRefusedWithALine) {
    LogWatch log;
    // Not in the own party.
    EXPECT_EQ(nullptr, GmHeroSlotAssign(44));
    EXPECT_EQ(1, log.Count(L"GmHeroSlotAssign(): hero 44 is not in the own party"));
    // An eighth hero of the player gets no slot; the seven keep theirs.
    for (uint32_t hero = 1; hero <= 8; ++hero)
        s_party.push_back({5, hero * 10});
    GmHeroSlotSync();
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 50}, {5, 60}, {6, 70}}), Slots());
    EXPECT_EQ(nullptr, GmHeroSlotFind(80));
    EXPECT_EQ(1, log.Count(L"GmHeroSlotSync(): more than 7 heroes of the player; hero 80 has no slot"));
    EXPECT_EQ(nullptr, GmHeroSlotAssign(80));
    EXPECT_EQ(1, log.Count(L"GmHeroSlotAssign(): no commander slot left for hero 80"));
    // A renumbered hero without an agent is not told.
    GmHeroSlotRemove(10);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(1, log.Count(L"GmHeroSlotRemove(): hero 20 has no agent to tell its new number"));
    EXPECT_EQ(1u, NumberOf(30));
}

// The slots over the party client as the server's party messages fill it,
// the game view's part hearing the party's events: the local player is
// player 1. The rest of the world is the test's own.
class GmHeroSlotsOverTheParty : public PtTest::PtFixture {
protected:
    GmHeroServices services = {};

    static void GameView(uint32_t code, uintptr_t wparam, uintptr_t) { GmHeroOnPartyEvent(code, wparam); }

    void SetUp() override {
        PtFixture::SetUp();
        s_broadcasts.clear();
        GmSetOwnerHooks(&GmHeroSlots::kHooks);
        GmContextCreate();
        services = *GmHeroGetServices();
        services.playerNumber = [] { return 1u; };
        services.windowShown = [](uint32_t) { return 0u; };
        services.broadcast = [](uint32_t code, uintptr_t wparam, uintptr_t) { s_broadcasts.push_back({code, wparam}); };
        GmHeroSetServices(&services);
        for (uint32_t code : kGmHeroPartyEvents)
            FrRegisterBroadcast(GameView, code);
    }
    void TearDown() override {
        for (uint32_t code : kGmHeroPartyEvents)
            FrUnregisterBroadcast(GameView, code);
        GmHeroSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        PtFixture::TearDown();
    }
};

// The party client holds a hero of id 0 as the server sent it, but it
// names no hero: the player's other heroes take the slots and numbers in
// party order, that entry gets none (said in a line), and it leaves as it
// came.
TEST_F(GmHeroSlotsOverTheParty, AHeroOfIdZeroGetsNoSlot) {
    LogWatch log;
    Party(9, {{1, 1}, {2, 1}}, {{1, 30, 5}, {1, 31, 0}, {2, 40, 8}, {1, 32, 6}});
    EXPECT_EQ(4u, PyCliGetPartyHeroCount(9));
    uint32_t cursor = 0;
    std::map<uint32_t, uint32_t> slots;
    while (GmHeroSlot* record = GmHeroSlotNext(&cursor))
        slots[record->slot] = record->heroKey;
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{0, 5}, {1, 6}}), slots);
    EXPECT_EQ(0u, GmHeroSlotFind(5)->value);
    EXPECT_EQ(1u, GmHeroSlotFind(6)->value);
    EXPECT_EQ(1, log.Count(L"GmHeroSlotSync(): a hero of the player with id 0 has no slot"));
    EXPECT_EQ(1, GmHeroGetNumber(6));

    RemoveHero(9, 1, 31);
    EXPECT_EQ(3u, PyCliGetPartyHeroCount(9));
    EXPECT_NE(nullptr, GmHeroSlotFind(5));
    EXPECT_NE(nullptr, GmHeroSlotFind(6));
    EXPECT_TRUE(s_broadcasts.empty());
}

}  // namespace
