#include "FrCodes.h"
#include "GmGoldSplit.h"
#include "GmItemHelpers.h"
#include "GmItemSplit.h"
#include "GmItemsTestSupport.h"
#include "GmTrade.h"
#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "InvSlot.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "UiSpinner.h"

// The item windows' requests as the game view answers them: equipping,
// moving (after the split dialog for a stack), the gold amount to put
// down, and the trade window of its registry.

namespace {

constexpr uint32_t kPlayer = 50;
uint32_t s_dropped = 0;
std::vector<std::pair<uint32_t, uint32_t>> s_droppedItems;  // {item, count}

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnNpcEvent(m->frame, m->code, w))
        return 0;
    if (m->code == kFrCodeChildNotify.code)
        GmViewOnChildNotify(m->frame, reinterpret_cast<const FrNotifyRecord*>(w));
    return FrDefProc(m, w, l);
}

class GmViewItems : public GmItemsTest {
protected:
    HFrame view = 0;
    GmViewInputServices input{};
    void SetUp() override {
        GmItemsTest::SetUp();
        GmItemHelpersSetControlledAgent([] { return kPlayer; });
        input = *GmViewGetInputServices();
        input.goldCarried = [] { return 5000u; };
        input.dropGold = [](uint32_t amount) { s_dropped = amount; };
        input.dropItems = [](uint32_t item, uint32_t count) { s_droppedItems.push_back({item, count}); };
        s_droppedItems.clear();
        GmViewSetInputServices(&input);
        s_dropped = 0;
        OwnInventory();
        GoldCarried(kInv, 5000);
        view = FrCreate(0, kFrStyleFillParent, 6, ViewProc, 0, nullptr);
        GmViewRegisterNpcEvents(view);
        TakeSent();
    }
    void TearDown() override {
        GmViewSetServices(nullptr);
        GmViewSetInputServices(nullptr);
        GmItemHelpersSetControlledAgent(nullptr);
        GmItemsTest::TearDown();
    }
    static void Move(uint32_t item, uint32_t bag, uint32_t slot, uint32_t split) {
        const uint32_t record[4] = {item, bag, slot, split};
        FrBroadcast(kInvEvtMoveItem.code, uintptr_t(record), 0);
    }
};

TEST_F(GmViewItems, EquipAndMoveRequestsReachTheItemHelpers) {
    const uint32_t equip[2] = {40, kPlayer};
    FrBroadcast(kGmEvtItemEquip.code, uintptr_t(equip), 0);
    EXPECT_EQ((std::vector<GmSent>{{0x36, {40}}}), TakeSent());
    Carried(10, 5, kBag0, 0);
    Carried(11, 1, kBag0, 1);
    Move(10, 1, 3, 0);
    Move(11, 1, 4, 1);  // a single item needs no question
    EXPECT_EQ((std::vector<uint32_t>{0x78, 0x78}), SentIds());
    EXPECT_EQ(0u, FrGetChild(view, kGmViewChildSplitMove));
}

// With the split flag a stack is moved only after the player chose how
// many, to the bag and slot the request named.
TEST_F(GmViewItems, ASplitMoveAsksHowMany) {
    Carried(10, 5, kBag0, 0);
    Move(10, 1, 3, 1);
    HFrame dialog = FrGetChild(view, kGmViewChildSplitMove);
    ASSERT_NE(0u, dialog);
    EXPECT_EQ(std::vector<uint32_t>{}, SentIds());
    FrNotifyParent(FrGetChild(dialog, kGmItemSplitChildSpinner), kUiSpinnerNotifyUp.code, 0, 0);
    Click(FrGetChild(dialog, kGmItemSplitChildOk));
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ((std::vector<uint32_t>{0x7B}), SentIds());

    // Cancelled, nothing moves.
    Move(10, 1, 3, 1);
    Click(FrGetChild(FrGetChild(view, kGmViewChildSplitMove), kGmItemSplitChildCancel));
    EXPECT_EQ(std::vector<uint32_t>{}, SentIds());
}

// Gold dropped on the world: the amount dialog asks, its answer is put
// down.
TEST_F(GmViewItems, GoldDroppedOnTheWorldAsksTheAmount) {
    GmViewServices services = *GmViewGetServices();
    services.missionMap = [] { return 1u; };
    services.cinematicRunning = [] { return 0u; };
    GmViewSetServices(&services);
    FrDragMsg drag = {0, 0, 3, nullptr, 5, 0, 0};
    GmViewDrop(view, &drag);
    HFrame dialog = FrGetChild(view, kGmViewChildGoldAmount);
    ASSERT_NE(0u, dialog);
    HFrame edit = FrGetChild(dialog, kGmGoldSplitChildEdit);
    Type(FrGetChild(edit, 1), L"2");
    Click(FrGetChild(dialog, kGmGoldSplitChildOk));
    EXPECT_EQ(2000u, s_dropped);
}

// A stack dropped on the world asks how many first (the amount dialog,
// style 48, with the item), and puts down the count chosen; a cancel puts
// down nothing.
TEST_F(GmViewItems, AStackDroppedOnTheWorldAsksHowMany) {
    Carried(10, 5, kBag0, 0);
    // An item drag carries the item id itself.
    FrDragMsg drag = {0, 0, kInvDragItem.type, reinterpret_cast<const void*>(uintptr_t(10)), 5, 0, 0};
    GmViewDrop(view, &drag);
    HFrame dialog = FrGetChild(view, kGmViewChildStackDrop);
    ASSERT_NE(0u, dialog);
    EXPECT_EQ(48u, FrGetRecord(dialog)->style & 48u);
    FrNotifyParent(FrGetChild(dialog, kGmItemSplitChildSpinner), kUiSpinnerNotifyUp.code, 0, 0);
    const GmItemSplitState state = FrAsk(dialog, kGmItemSplitGetState);
    EXPECT_EQ(5u, state.largest);
    ASSERT_GE(state.quantity, 1u);
    Click(FrGetChild(dialog, kGmItemSplitChildOk));
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{10, state.quantity}}), s_droppedItems);

    s_droppedItems.clear();
    GmViewDrop(view, &drag);
    Click(FrGetChild(FrGetChild(view, kGmViewChildStackDrop), kGmItemSplitChildCancel));
    EXPECT_TRUE(s_droppedItems.empty());
}

TEST(GmViewRegistryRows, TheTradeRowOpensTheTradeWindow) { EXPECT_EQ(&GmTradeProc, GmViewGetRow(53)->proc); }

}  // namespace
