#include "InvTestSupport.h"
#include "UiCtlTip.h"
#include "UiTestNames.h"
#include "GmAgentDoll.h"
#include "ChCli.h"
#include "GuCli.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "Templates.h"
#include "UiDrop.h"
#include <map>
#include <vector>

// The equipment pane over doubles of the characters: what a hero's pane
// hides and locks, which drops ask for an equip, what a visibility pick
// sends, and how the guild's status decides the cape.

namespace {

using namespace InvTest;

constexpr uint32_t kPlayer = 5, kHero = 7, kOwnSet = 900, kHeroSet = 901;
constexpr uint32_t kSword = 30, kHelm = 31, kHeroShield = 32, kLoose = 33;

uint32_t s_visibility = 0xFF;
uint32_t s_guildStatus = 20;
std::vector<std::pair<uint32_t, uint32_t>> s_visibilitySent;
// Control codes 78 and 80 as each slot received them, by slot frame.
std::map<HFrame, std::vector<std::pair<uint32_t, uint32_t>>> s_slotCodes;

uintptr_t SlotRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kInvSlotSetBackground.code || m->code == kInvSlotSetOptions.code)
        s_slotCodes[m->frame].push_back({m->code, uint32_t(w)});
    return FrDefProc(m, w, l);
}

// The images a toggle's menu was given (code 75).
std::vector<uint32_t> s_menuImages;
uintptr_t MenuRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiDropMenuSetImage.code)
        s_menuImages.push_back(uint32_t(w));
    return FrDefProc(m, w, l);
}

GmAgentDollServices NoDolls() {
    GmAgentDollServices d = *GmAgentDollGetServices();
    d.controlledAgent = [] { return kPlayer; };
    d.agentItems = [](uint32_t) { return 0u; };
    d.equipped = [](uint32_t, uint32_t, uint32_t* shown) { return *shown = 0, 0u; };
    d.playerAppearance = [] { return 0u; };
    d.agentLook = [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 0u; };
    d.heroModels = [](uint32_t, uint32_t*, uint32_t*) { return 0u; };
    d.petModels = [](uint32_t, uint32_t*) { return 0u; };
    d.createComposite = [](uint32_t, uint32_t) -> HHandle { return nullptr; };
    d.agentComposite = [](uint32_t) -> HHandle { return nullptr; };
    d.ownCape = []() -> const CompositeCapeRecord* { return nullptr; };
    d.visibility = [] { return s_visibility; };
    d.mapKind = [] { return 0u; };
    d.mapFlags = [] { return 0u; };
    d.itemSlotMask = [](uint32_t) { return 0u; };
    d.goldWithdrawable = [] { return 0u; };
    d.agentName = [](uint32_t) { return UiTestEncodedName(L"Lanna"); };  // encoded, as the client libraries' names
    return d;
}

// The player's sword (in effect) and helm; the hero's shield.
uint32_t Equipped(uint32_t set, uint32_t slot, uint32_t* shown) {
    *shown = 1;
    if (set == kOwnSet)
        return slot == 0 ? kSword : slot == 4 ? kHelm : 0;
    if (set == kHeroSet)
        return slot == 1 ? kHeroShield : 0;
    return 0;
}

class InvEquipment : public InvFixture {
protected:
    HFrame pane = 0;
    GmAgentDollServices dolls = NoDolls();

    void SetUp() override {
        InvFixture::SetUp();
        s_visibility = 0xFF;
        s_guildStatus = 20;
        s_visibilitySent.clear();
        s_slotCodes.clear();
        GmAgentDollSetServices(&dolls);
        TemplatesTestSetPvpCharacter(0);
        InvServices& s = InvGetServices();
        s.controlledAgent = [] { return kPlayer; };
        s.agentItems = [](uint32_t agent) { return agent == kPlayer ? kOwnSet : agent == kHero ? kHeroSet : 0u; };
        s.equippedItem = Equipped;
        s.isHero = [](uint32_t agent) { return agent == kHero ? 1u : 0u; };
        s.ownGuild = [] { return 4u; };
        s.guildStatus = [] { return s_guildStatus; };
        s.visibilityFlags = [] { return s_visibility; };
        s.setVisibility = [](uint32_t value, uint32_t mask) { s_visibilitySent.push_back({value, mask}); };
        s.isPvpCharacter = [] { return 0u; };
        s.missionMap = [] { return 0u; };
    }
    void TearDown() override {
        InvFixture::TearDown();
        GmAgentDollSetServices(nullptr);
        TemplatesTestSetPvpCharacter(-1);
    }
    void Make(uint32_t agent) {
        pane = Put(InvEquipmentProc, 0, {50, 50, 450, 450}, kInvChildEquipment);
        for (int32_t id = kInvEquipChildFirstSlot; id <= kInvEquipChildCape; ++id)
            if (HFrame slot = FrGetChild(pane, id))
                FrAddHandler(slot, SlotRecorder, 0);
        FrSend(pane, kInvEquipShowAgent, agent);
    }
    HFrame Slot(uint32_t index) const { return FrGetChild(pane, kInvEquipChildFirstSlot + int32_t(index)); }
    // The last value the slot received with the code.
    static uint32_t Last(HFrame slot, FrCode<uint32_t> code) {
        uint32_t value = ~0u;
        for (const auto& [c, v] : s_slotCodes[slot])
            if (c == code.code)
                value = v;
        return value;
    }
    void Pick(int32_t toggle, uint32_t option) {
        FrNotify(FrGetChild(FrGetChild(pane, toggle), 0), kUiDropMenuNotifyChosen, option);
    }
};

constexpr int32_t kOwnChildren[] = {kInvEquipChildSets, kInvEquipChildGold, kInvEquipChildCape,
                                    kInvEquipChildVisCape, kInvEquipChildVisHelm, kInvEquipChildVisCostume1,
                                    kInvEquipChildVisCostume2, kInvEquipChildFirstSlot + 7,
                                    kInvEquipChildFirstSlot + 8};

}  // namespace

// The character's gold sits on the frame border, above the slots.
TEST_F(InvEquipment, GoldStandsOnTheFrameBorder) {
    Make(kPlayer);
    HFrame gold = FrGetChild(pane, kInvEquipChildGold);
    ASSERT_TRUE(gold);
    EXPECT_TRUE(FrHasHandler(gold, UiFrameBorderProc));
    float insets[4] = {};
    FrGetInsets(insets, gold);
    EXPECT_EQ((std::vector<float>{6, 4, 6, 4}), std::vector<float>(insets, insets + 4));
}

// The player's pane shows everything; a hero's hides the costume slots,
// the cape, the gold, the sets button and the toggles, and locks its armour.
TEST_F(InvEquipment, HeroPaneHidesOwnPartsAndLocksArmour) {
    Make(kPlayer);
    for (int32_t id : kOwnChildren) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FrIsShown(FrGetChild(pane, id)));
    }
    EXPECT_EQ(uint32_t(kInvSlotMarkB), Last(Slot(0), kInvSlotSetOptions));
    EXPECT_EQ(16u, Last(Slot(0), kInvSlotSetBackground)) << "the sword";
    EXPECT_EQ(0u, Last(Slot(2), kInvSlotSetOptions)) << "the player's armour is free";
    EXPECT_EQ(1u, Last(Slot(2), kInvSlotSetBackground)) << "the chest placeholder";

    FrSend(pane, kInvEquipShowAgent, kHero);
    for (int32_t id : kOwnChildren) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(FrIsShown(FrGetChild(pane, id)));
    }
    EXPECT_TRUE(FrIsShown(Slot(0)));
    EXPECT_TRUE(FrIsShown(FrGetChild(pane, kInvEquipChildDoll)));
    EXPECT_EQ(kHero, GmAgentDollGetAgent(FrGetChild(pane, kInvEquipChildDoll)));
    EXPECT_EQ(uint32_t(kInvSlotMarkB), Last(Slot(1), kInvSlotSetOptions)) << "weapons stay free";
    EXPECT_EQ(16u, Last(Slot(1), kInvSlotSetBackground)) << "the hero's shield";
    for (uint32_t i = 2; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uint32_t(kInvSlotLocked), Last(Slot(i), kInvSlotSetOptions));
    }
    EXPECT_EQ(0u, Last(Slot(4), kInvSlotSetBackground)) << "the player's helm is gone: the helm placeholder";
}

// An item that is not in effect is drawn dimmed.
TEST_F(InvEquipment, ItemOutOfEffectIsDimmed) {
    InvGetServices().equippedItem = [](uint32_t set, uint32_t slot, uint32_t* shown) {
        *shown = 0;
        return set == kOwnSet && slot == 3 ? kHelm : 0u;
    };
    Make(kPlayer);
    EXPECT_EQ(uint32_t(kInvSlotDimmed), Last(Slot(3), kInvSlotSetOptions));
}

// A drop asks for an equip on the shown agent, unless the slot holds that
// item already; the pane answers whose equipment it shows.
TEST_F(InvEquipment, DropsAskForAnEquipUnlessTheItemIsThere) {
    Make(kPlayer);
    FrNotify(Slot(0), kInvSlotNotifyEquip, kSword);
    EXPECT_TRUE(s_heard.empty());
    FrNotify(Slot(0), kInvSlotNotifyEquip, kLoose);
    EXPECT_EQ((std::vector<Heard>{{0x1000019D, {kLoose, kPlayer}}}), s_heard);

    FrSend(pane, kInvEquipShowAgent, kHero);
    s_heard.clear();
    FrNotify(Slot(1), kInvSlotNotifyEquip, kHeroShield);
    FrNotify(Slot(1), kInvSlotNotifyEquip, kSword);
    EXPECT_EQ((std::vector<Heard>{{0x1000019D, {kSword, kHero}}}), s_heard);
    uint32_t asked = kPlayer;
    FrBroadcast(kInvEvtEquipAgent.code, uintptr_t(&asked), 0);
    EXPECT_EQ(kHero, asked);
}

// An equip or unequip of an item refreshes the slots that held or hold it.
TEST_F(InvEquipment, EquipEventsRefreshTheItemsSlots) {
    Make(kPlayer);
    static uint32_t s_chest = 0;
    s_chest = 0;
    InvGetServices().equippedItem = [](uint32_t set, uint32_t slot, uint32_t* shown) {
        *shown = 1;
        return set == kOwnSet && slot == 2 ? s_chest : 0u;
    };
    s_chest = kLoose;
    const uint32_t other[4] = {kInv, 99, 2, 1};
    FrBroadcast(kItCliEventEquipped.code, uintptr_t(other), 0);
    EXPECT_EQ(1u, Last(Slot(2), kInvSlotSetBackground)) << "another item: nothing to refresh";
    const uint32_t equipped[4] = {kInv, kLoose, 2, 1};
    FrBroadcast(kItCliEventEquipped.code, uintptr_t(equipped), 0);
    EXPECT_EQ(16u, Last(Slot(2), kInvSlotSetBackground));
    s_chest = 0;
    FrBroadcast(kItCliEventUnequipped.code, uintptr_t(equipped), 0);
    EXPECT_EQ(1u, Last(Slot(2), kInvSlotSetBackground));
}

// Each kind's current option from the word, and what a pick sends: nothing
// for the current option, else the kind's bits with its mask.
TEST_F(InvEquipment, VisibilityPicksSendTheKindsBits) {
    static const struct {
        uint32_t kind, flags, option;
    } kCurrent[] = {
        {0, 0xFF, 0}, {0, 0x01, 2}, {0, 0x02, 5}, {0, 0xFC, 6}, {1, 0x04, 2}, {1, 0x08, 4},
        {1, 0xF3, 3}, {2, 0x30, 1}, {2, 0x20, 4}, {3, 0x40, 2}, {3, 0x3F, 3},
    };
    for (const auto& c : kCurrent) {
        SCOPED_TRACE(c.kind * 1000 + c.flags);
        EXPECT_EQ(c.option, InvVisibilityCurrentOption(c.kind, c.flags));
    }
    Make(kPlayer);
    Pick(kInvEquipChildVisHelm, 0);
    EXPECT_TRUE(s_visibilitySent.empty()) << "all bits: the current option";
    Pick(kInvEquipChildVisHelm, 4);
    Pick(kInvEquipChildVisCostume2, 3);
    Pick(kInvEquipChildVisCape, 2);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x08, 0x0C}, {0x00, 0xC0}, {0x01, 0x03}}),
              s_visibilitySent);
}

// Below status 20 the cape is locked (image 17) and its toggle hidden, also
// after the inventory shows the player; from 20 on image 18 and the toggle.
TEST_F(InvEquipment, GuildStatusDecidesTheCape) {
    s_guildStatus = 19;
    Make(kPlayer);
    HFrame cape = FrGetChild(pane, kInvEquipChildCape);
    EXPECT_FALSE(FrIsShown(FrGetChild(pane, kInvEquipChildVisCape)));
    FrBroadcast(kGuCliEventOwnGuild.code, 0, 0);
    EXPECT_EQ(17u, Last(cape, kInvSlotSetBackground));
    EXPECT_FALSE(FrIsShown(FrGetChild(pane, kInvEquipChildVisCape)));
    EXPECT_TRUE(FrIsShown(FrGetChild(pane, kInvEquipChildVisHelm)));

    s_guildStatus = 20;
    const uint32_t otherGuild[2] = {3, 20};
    FrBroadcast(kGuCliEventStage.code, uintptr_t(otherGuild), 0);
    EXPECT_EQ(17u, Last(cape, kInvSlotSetBackground)) << "another guild's status";
    const uint32_t ownGuild[2] = {4, 20};
    FrBroadcast(kGuCliEventStage.code, uintptr_t(ownGuild), 0);
    EXPECT_EQ(18u, Last(cape, kInvSlotSetBackground));
    EXPECT_TRUE(FrIsShown(FrGetChild(pane, kInvEquipChildVisCape)));
}

// A change of the word shows on the toggles whose bits changed.
TEST_F(InvEquipment, TogglesFollowTheServersWord) {
    Make(kPlayer);
    s_menuImages.clear();
    FrAddHandler(FrGetChild(FrGetChild(pane, kInvEquipChildVisHelm), 0), MenuRecorder, 0);
    const uint32_t costume[2] = {0x30, 0xDF};
    FrBroadcast(kChCliEventFeatureFlags.code, uintptr_t(costume), 0);
    EXPECT_TRUE(s_menuImages.empty()) << "not the helm's bits";
    const uint32_t helm[2] = {0x0C, 0xF8};
    FrBroadcast(kChCliEventFeatureFlags.code, uintptr_t(helm), 0);
    EXPECT_EQ(std::vector<uint32_t>{4}, s_menuImages) << "0x08 of 0x0C: option 4";
}
