#include "GmItemHelpers.h"
#include "ChCliHero.h"
#include "GmItemsTestSupport.h"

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
