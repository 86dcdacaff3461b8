#include "GmItemHelpers.h"
#include "GmViewCodes.h"
#include "ChCliHero.h"
#include "GmItemsTestSupport.h"
#include "GmViewLocal.h"
#include "LogWatch.h"

// The shared item operations: which message a move or an equip sends for
// the item's situation, and the mapping between agents and item sets.

namespace {

constexpr uint32_t kPlayer = 50, kHero = 77, kHeroInv = 2, kHeroEquipBag = 200;

uint32_t Controlled() { return kPlayer; }

class GmItemHelpers : public GmItemsTest {
protected:
    void SetUp() override {
        GmItemsTest::SetUp();
        GmItemHelpersSetControlledAgent(Controlled);
        OwnInventory();
        // A hero with its own equipment.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kHeroInv, 1}).Data(), nullptr);
        AddBag(kHeroInv, 2, 0, kHeroEquipBag, 9);
        HeroActivate(5, kHero, kHeroInv, 0);
        TakeSent();
    }
    void TearDown() override {
        GmItemHelpersSetControlledAgent(nullptr);
        GmItemsTest::TearDown();
    }
};

TEST_F(GmItemHelpers, AMoveSendsTheMessageOfTheItemsSituation) {
    Carried(10, 5, kBag0, 0);
    EXPECT_EQ(1u, GmItemMove(10, 5, 1, 2));
    EXPECT_EQ((std::vector<uint32_t>{0x78}), SentIds()) << "the whole stack";
    EXPECT_EQ(1u, GmItemMove(10, 3, 1, 2));
    EXPECT_EQ((std::vector<uint32_t>{0x7B}), SentIds()) << "part of it";
    // Where it already lies the item client sends nothing and answers 0.
    EXPECT_EQ(0u, GmItemMove(10, 5, 0, 0));
    EXPECT_EQ(std::vector<uint32_t>{}, SentIds());
}

TEST_F(GmItemHelpers, AnEquippedItemIsUnequippedIntoTheBagSlot) {
    Carried(20, 1, kEquipBag, 0);
    PutItem(21);
    Place(kHeroInv, 21, kHeroEquipBag, 1);
    TakeSent();
    EXPECT_EQ(1u, GmItemMove(20, 1, 1, 4));
    EXPECT_EQ(1u, GmItemMove(21, 1, 1, 4));
    EXPECT_EQ((std::vector<GmSent>{{0x55, {0, kBag1, 4}}, {0x56, {kHero, 1, kBag1, 4}}}), TakeSent());
}

TEST_F(GmItemHelpers, AnInstalledBagMovesOnlyWhenEmpty) {
    PutItem(30, 1, 3);
    InstallBag(kInv, 30, 2, 103);
    Carried(31, 1, 103, 0);
    TakeSent();
    EXPECT_EQ(1u, GmItemMove(30, 1, 0, 3)) << "the answer is the bag's item count";
    EXPECT_EQ(std::vector<uint32_t>{}, SentIds()) << "a bag holding items stays where it is";

    Carried(31, 1, kBag0, 5);  // out of the bag again
    TakeSent();
    GmItemMove(30, 1, 0, 3);
    EXPECT_EQ((std::vector<uint32_t>{0x83}), SentIds());
}

TEST_F(GmItemHelpers, EquippingPicksThePlayersOrTheHerosMessage) {
    GmItemEquipOnAgent(40, kPlayer);
    GmItemEquipOnAgent(41, kHero);
    EXPECT_EQ((std::vector<GmSent>{{0x36, {40}}, {0x37, {kHero, 41}}}), TakeSent());
}

// Every window that wears an item names an agent (the bag's and the
// equipment pane's, the doll's, the weapon bar's), and the game view
// serves only a wearer, one refusal with a line for all of them: the
// controlled character before the server names it (0), an agent the
// character client holds no hero for (a hero the party lists but the
// server never activated), a hero the server sent away.
TEST_F(GmItemHelpers, TheViewWearsAnItemOnlyOnAWearer) {
    static const struct {
        const char* what;
        uint32_t item, agent;
        bool away;  // the hero sent away first
        std::vector<GmSent> sent;
    } kCases[] = {
        {"the controlled character", 40, kPlayer, false, {{0x36, {40}}}},
        {"an active hero", 41, kHero, false, {{0x37, {kHero, 41}}}},
        {"no agent named yet", 42, 0, false, {}},
        {"a hero never activated", 43, 88, false, {}},
        {"a hero sent away", 44, kHero, true, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.away)
            HeroDeactivate(kHero);
        LogWatch log;
        const GmEquipRequest request = {c.item, c.agent};
        GmViewOnItemEquip(&request);
        EXPECT_EQ(c.sent, TakeSent());
        const std::wstring line = L"GmViewOnItemEquip(): item " + std::to_wstring(c.item) + L": agent " +
                                  std::to_wstring(c.agent) + L" is neither the controlled character nor a hero";
        EXPECT_EQ(c.sent.empty() ? 1 : 0, log.Count(line.c_str()));
    }
}

// A worn item comes off whole and off a wearer. Part of a worn stack (a
// stack split as any other), a hero's piece after the server sent the hero
// away (its items stay in the item client), and the player's own piece
// before the controlled character is named are refused with a line,
// nothing sent; the whole stack of a named player comes off.
TEST_F(GmItemHelpers, AWornItemComesOffWholeAndOnlyFromAWearer) {
    Carried(20, 2, kEquipBag, 0);
    Carried(22, 1, kEquipBag, 1);
    PutItem(21);
    Place(kHeroInv, 21, kHeroEquipBag, 1);
    TakeSent();
    LogWatch log;
    EXPECT_EQ(0u, GmItemMove(20, 1, 1, 4));
    EXPECT_EQ(1, log.Count(L"GmItemMove(): item 20 is worn: it comes off whole, not 1 of 2"));
    HeroDeactivate(kHero);
    EXPECT_EQ(0u, GmItemMove(21, 1, 1, 4));
    EXPECT_EQ(1, log.Count(L"GmItemMove(): item 21 is worn in set 2, which no agent of the player's holds"));
    GmItemHelpersSetControlledAgent([] { return 0u; });
    EXPECT_EQ(0u, GmItemMove(22, 1, 1, 4));
    EXPECT_EQ(1, log.Count(L"GmItemMove(): item 22 is worn in set 1, which no agent of the player's holds"));
    EXPECT_EQ(std::vector<GmSent>{}, TakeSent());

    GmItemHelpersSetControlledAgent(Controlled);
    EXPECT_EQ(1u, GmItemMove(20, 2, 1, 4));
    EXPECT_EQ((std::vector<GmSent>{{0x55, {0, kBag1, 4}}}), TakeSent());
}

TEST_F(GmItemHelpers, AgentsAndTheirItemSets) {
    EXPECT_EQ(kPlayer, GmItemsGetAgent(kInv));
    EXPECT_EQ(kHero, GmItemsGetAgent(kHeroInv));
    EXPECT_EQ(0u, GmItemsGetAgent(9));
    EXPECT_EQ(kInv, GmGetAgentItems(kPlayer));
    EXPECT_EQ(kHeroInv, GmGetAgentItems(kHero));
    EXPECT_EQ(0u, GmGetAgentItems(99));
}

TEST(GmItemMask, ArmourAndWeaponBits) {
    static const struct {
        uint32_t mask, armour, weapon;
    } kCases[] = {
        {0x000, 0, 0}, {0x001, 0, 1}, {0x002, 0, 1}, {0x004, 1, 0},
        {0x100, 1, 0}, {0x1FF, 1, 1}, {0x003, 0, 1}, {0x1FC, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(c.armour, GmItemMaskHasArmour(c.mask));
        EXPECT_EQ(c.weapon, GmItemMaskHasWeapon(c.mask));
    }
}

TEST(GmItemMaskDeathTest, ABitAboveTheNineSlots) { EXPECT_DEATH(GmItemMaskHasArmour(0x200), "GmItemHelpers\\.cpp"); }

}  // namespace
