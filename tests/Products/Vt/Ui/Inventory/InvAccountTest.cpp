/*
 * Tests the account storage window and its helpers by driving the item client the way the server
 * would, then reading back window state, the messages collected in s_sent and the log lines. The
 * InvStorage fixture adds storage bags and opens the window with an InvAccountParam. It moves the
 * carried and stored gold totals only through SetGold, which keeps its own copy of both totals.
 * The tests then click buttons, send dialog notifications or drag with the mouse, and check which
 * tabs are enabled, which buttons are enabled and which 0x82 record goes out. The free functions
 * GoldTaker, MaterialRows and PlaceRecorder supply a drop target, a swapped material table and a
 * recorder of place highlights.
 */
#include "FrCodes.h"
#include "InvAccount.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "InvTestSupport.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "GmGold.h"
#include "GmGoldSplit.h"

// The account storage: usable pages and their tabs, the gold buttons and
// amounts, the material page and the auxiliary pane.

namespace {

using namespace InvTest;

// No case yields more than 14 usable pages, which is the count the later tab loops walk. The extra
// page adds one, as in the rows {0x1,0,0,2} and {0x1,0,1,3}.
TEST(InvAccountPages, UsablePagesAndTabLooks) {
    static const struct {
        uint32_t bits, bought, extra, usable;
    } kUsable[] = {{0, 0, 0, 1}, {0x1, 0, 0, 2}, {0x1, 0, 1, 3}, {0xF, 0, 0, 4}, {0x7, 20, 1, 14}, {0x3, 2, 0, 5}};
    for (const auto& c : kUsable) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << c.bought << " " << c.extra);
        EXPECT_EQ(c.usable, InvAccountUsablePages(c.bits, c.bought, c.extra));
    }
    // Tooltip and icon depend only on the column InvAccountTabColumn picks, but dimming needs the
    // page itself. For example, page 2 with usable 3 and extra 1 is the extra page, with icon 16
    // and not dimmed. Page 3 after it takes the plain locked look, icon 2. The material page 14 is
    // never dimmed, even beyond the usable pages.
    static const struct {
        const char* name;
        uint32_t page, usable, extra, tooltip, icon;
        bool dimmed;
    } kTabs[] = {
        {"usable page", 1, 2, 0, 47761, 1, false},
        {"first locked page", 2, 2, 0, 47762, 2, true},
        {"material page beyond the usable", 14, 2, 0, 18435, 17, false},
        {"the extra page", 2, 3, 1, 100279, 16, false},
        {"locked page after the extra one", 3, 3, 1, 47762, 2, true},
        {"usable page before the extra one", 1, 3, 1, 47761, 1, false},
        {"last locked page after the extra one", 13, 3, 1, 100285, 12, true},
        {"material page with the extra one", 14, 3, 1, 18435, 17, false},
    };
    for (const auto& c : kTabs) {
        SCOPED_TRACE(c.name);
        const uint32_t column = InvAccountTabColumn(c.page, c.usable, c.extra);
        EXPECT_EQ(c.tooltip, InvAccountTabTooltip(column));
        EXPECT_EQ(c.icon, InvAccountTabIcon(column));
        EXPECT_EQ(c.dimmed, InvAccountTabDimmed(c.page, c.usable, c.extra));
    }
}

// Four storage bags (7 to 10), the material bag 5 and the auxiliary bag 6.
class InvStorage : public InvFixture {
protected:
    // Storage bag i gets id kStorageId + i. The material and auxiliary ids belong to the last two
    // tests.
    enum : uint32_t { kStorageId = 80, kMaterialId = 75, kAuxId = 76 };
    // The fixture's copy of the server totals. SetGold sends only the difference from these, so
    // gold set any other way would make later deltas wrong.
    uint32_t carried = 0, stored = 0;
    // Adds count bags at consecutive indices from kInvStorageBagFirst, each with 20 slots.
    void AddStorage(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            AddBag(kKindStorage, kInvStorageBagFirst + i, kStorageId + i, 20);
    }
    // The server's totals move by its add and take messages.
    void SetGold(uint32_t c, uint32_t s) {
        using namespace ItemMsgFormat;
        // Example: carried going from 50 to 30 sends message 152 with 20. Equal totals send
        // nothing.
        if (c > carried)
            ItCliOnMsg143(ItemMsgRecord(kRecv143, {kInv, c - carried}).Data(), nullptr);
        else if (c < carried)
            ItCliOnMsg152(ItemMsgRecord(kRecv152, {kInv, carried - c}).Data(), nullptr);
        if (s > stored)
            ItCliOnMsg144(ItemMsgRecord(kRecv144, {kInv, s - stored}).Data(), nullptr);
        else if (s < stored)
            ItCliOnMsg153(ItemMsgRecord(kRecv153, {kInv, stored - s}).Data(), nullptr);
        // Recorded only after the messages, so the next call's delta starts from these totals.
        carried = c;
        stored = s;
    }
    // The first field of the param is always 0 here. Only the material page and extra page vary.
    HFrame Storage(uint32_t materialPage, uint32_t extraPage) {
        const InvAccountParam param = {0, materialPage, extraPage};
        return Put(InvAccountProc, uintptr_t(&param), {100, 100, 600, 700}, 18, 0x20);
    }
    static HFrame Pages(HFrame w) { return FrGetChild(w, kInvAccountChildPages); }
    static bool TabEnabled(HFrame w, uint32_t page) {
        uint32_t enabled = 0;
        FrSend(Pages(w), kCtlPageIsTabEnabled, page, &enabled);
        return enabled != 0;
    }
    // A page's tab is the pages control's child with id ~page, so page 0 is child -1.
    static float TabAlpha(HFrame w, uint32_t page) { return FrGetAlpha(FrGetChild(Pages(w), ~int32_t(page))); }
};

// Access bits 0x1 give 2 usable pages, or 3 with the extra page, as in the first test's table.
// Tabs below that count are enabled at alpha 1.0; the rest are disabled at 0.5.
TEST_F(InvStorage, PagesBeyondTheAllowanceAreLockedAndDimmed) {
    AddStorage(4);
    s_accessBits = 0x1;
    for (uint32_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        HFrame w = Storage(0, extra);
        const uint32_t usable = extra ? 3 : 2;
        for (uint32_t page = 0; page < 14; ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(page < usable, TabEnabled(w, page));
            EXPECT_FLOAT_EQ(page < usable ? 1.0f : 0.5f, TabAlpha(w, page));
        }
        FrDestroy(w);
    }
}

// Traced from the rows: deposit needs carried gold and stored below 1000000. Withdraw needs stored
// gold and carried below 100000. So {99999, 50} enables both, while {100000, 50} disables
// withdraw.
TEST_F(InvStorage, GoldButtonsFollowBothTotals) {
    AddStorage(1);
    HFrame w = Storage(0, 0);
    static const struct {
        uint32_t carried, stored;
        bool deposit, withdraw;
    } kCases[] = {{0, 0, false, false},        {50, 0, true, false},       {0, 50, false, true},
                  {100000, 50, true, false},   {99999, 50, true, true},    {50, 1000000, false, true},
                  {50, 999999, true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.carried << " " << c.stored);
        SetGold(c.carried, c.stored);
        EXPECT_EQ(c.deposit, FrIsEnabled(FrGetChild(w, kInvAccountChildDeposit)) != 0);
        EXPECT_EQ(c.withdraw, FrIsEnabled(FrGetChild(w, kInvAccountChildWithdraw)) != 0);
    }
}

// The 0x82 record carries both totals after the move. Depositing the only gold gives carried 0 and
// stored 1.
TEST_F(InvStorage, OneMovableGoldSkipsTheAmountDialog) {
    AddStorage(1);
    HFrame w = Storage(0, 0);
    SetGold(1, 0);
    FrSend(FrGetChild(w, kInvAccountChildDeposit), kCtlBtnClick);
    EXPECT_FALSE(FrGetChild(w, kInvAccountChildDepositAmount));
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{0x82, 0, 1}), s_sent[0]);

    // More asks for the amount, and takes no more than may move.
    s_sent.clear();
    SetGold(50, 0);
    FrSend(FrGetChild(w, kInvAccountChildDeposit), kCtlBtnClick);
    HFrame amount = FrGetChild(w, kInvAccountChildDepositAmount);
    ASSERT_TRUE(amount);
    EXPECT_TRUE(s_sent.empty());
    LogLines log;
    // 60 exceeds the 50 carried, so the choice is refused with a log line and nothing is sent.
    FrNotifyParent(amount, kGmGoldSplitNotifyChosen.code, 60, 0);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(1, log.Count(L"InvAccountProc(): deposit of 60 gold refused, at most 50 may move", 2));
    // Accepted: carried 50 - 20 = 30, stored 0 + 20 = 20.
    FrNotifyParent(amount, kGmGoldSplitNotifyChosen.code, 20, 0);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{0x82, 30, 20}), s_sent[0]);
}

// The amount dialogs are the gold dialogs: their edit reaches at most what
// may move in their direction, and the amount confirmed moves.
TEST_F(InvStorage, TheAmountDialogsMoveWhatThePlayerConfirms) {
    // The most is the smaller of the gold on hand and the room on the other side. Deposit:
    // min(500, 1000000 - 999990) = 10. Withdraw: min(500, 100000 - 99990) = 10.
    AddStorage(1);
    static const struct {
        const char* name;
        int32_t button, dialog;
        uint32_t carried, stored, most;
        std::vector<uint32_t> sent;
    } kCases[] = {
        {"deposit", kInvAccountChildDeposit, kInvAccountChildDepositAmount, 50, 0, 50, {0x82, 0, 50}},
        {"deposit up to the storage's limit", kInvAccountChildDeposit, kInvAccountChildDepositAmount, 500, 999990,
         10, {0x82, 490, 1000000}},
        {"withdraw up to the character's limit", kInvAccountChildWithdraw, kInvAccountChildWithdrawAmount, 99990,
         500, 10, {0x82, 100000, 490}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame w = Storage(0, 0);
        SetGold(c.carried, c.stored);
        s_sent.clear();
        FrSend(FrGetChild(w, c.button), kCtlBtnClick);
        HFrame dialog = FrGetChild(w, c.dialog);
        ASSERT_TRUE(dialog);
        uint32_t most = 0;
        FrSend(FrGetChild(dialog, kGmGoldSplitChildEdit), kGmGoldEditGetMax, {}, &most);
        EXPECT_EQ(c.most, most);
        EXPECT_TRUE(s_sent.empty()) << "nothing moves before the player confirms";
        // Max fills the edit with that most, and OK sends it and closes the dialog.
        FrSend(FrGetChild(dialog, kGmGoldSplitChildMax), kCtlBtnClick);
        FrSend(FrGetChild(dialog, kGmGoldSplitChildOk), kCtlBtnClick);
        EXPECT_FALSE(FrGetChild(w, c.dialog));
        ASSERT_EQ(1u, s_sent.size());
        EXPECT_EQ(c.sent, s_sent[0]);
        FrDestroy(w);
    }
}

// Frames that take the storage's gold when it is dropped on them.
uintptr_t GoldTaker(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Every drag-over returns 0, but only a storage-gold drag gets the answer 5. Without that
    // answer the drop is not taken.
    if (m->code == kFrCodeDragOver.code) {
        const auto* drag = FrWParam(kFrCodeDragOver, w);
        if (FrDragIs(kInvDragStorageGold, drag))
            FrDragAnswer(drag, 5);
        return 0;
    }
    // Marks the frame as a drop target as soon as it is created.
    if (m->code == kFrCodeCreate.code)
        FrMouseSetFlags(m->frame, kFrMouseDropTarget, 0);
    return FrDefProc(m, w, l);
}

// The gold display shows the storage's gold; dragging it out onto a frame
// that takes it asks how much to withdraw, dropping it elsewhere does not.
TEST_F(InvStorage, TheStorageGoldDragsOutIntoTheWithdrawDialog) {
    AddStorage(1);
    SetGold(50, 12345);
    HFrame w = Storage(0, 0);
    HFrame gold = FrGetChild(w, kInvAccountChildGold);
    ASSERT_TRUE(gold);
    HFrame icon = FrGetChild(gold, kGmGoldChildPlatIcon);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(FrIsShown(icon)) << "12 platinum";
    EXPECT_TRUE(FrTestStyle(icon, kGmGoldEditWithdraw)) << "its icons carry the storage's gold";
    Put(GoldTaker, 0, {700, 100, 800, 200}, 30);
    // The taker covers x 700 to 800 and y 100 to 200. The point (750, 150) lies inside it and
    // (900, 500) outside.
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        Vec2 size{}, low{};
        FrGetPlacementInfo(icon, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, icon, {0, 0}, 0);
        // Grabs the icon at its centre, found from its lower corner in screen terms plus half its
        // size.
        const Vec2 from = {low.x + size.x / 2, low.y + size.y / 2};
        const Vec2 to = taken ? OnScreen({750, 150}) : OnScreen({900, 500});
        Down(CtlTest::kLeft, from, CtlTest::kLeftBit);
        Move(to, CtlTest::kLeftBit);
        ASSERT_TRUE(FrIsDragging());
        Up(CtlTest::kLeft, to, 0);
        EXPECT_FALSE(FrIsDragging());
        EXPECT_EQ(taken, FrGetChild(w, kInvAccountChildWithdrawAmount) != 0);
    }
}

// With no storage bags and material page 1, all 14 regular tabs stay locked but the material tab
// opens. Deposit follows the 50 carried, and withdraw stays off with nothing stored.
TEST_F(InvStorage, NoStorageBagsFromTheServerIsLoggedNotAsserted) {
    SetGold(50, 0);
    LogLines log;
    HFrame w = Storage(1, 0);
    EXPECT_EQ(1, log.Count(L"InvAccountProc(): the storage has no bags; only locked pages are shown", 2));
    for (uint32_t page = 0; page < 14; ++page)
        EXPECT_FALSE(TabEnabled(w, page)) << page;
    EXPECT_TRUE(TabEnabled(w, uint32_t(kInvAccountMaterialPage)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(w, kInvAccountChildDeposit)));
    EXPECT_FALSE(FrIsEnabled(FrGetChild(w, kInvAccountChildWithdraw)));
}

// The material table for the tests: material 3 has place 4, material 5
// none; the rest keep place = row.
std::vector<ConstItem::CItemType> MaterialRows() {
    // Row i starts as {100 + i, 0, i}, its last field being its place. Rows 3 to 5 then override
    // that.
    std::vector<ConstItem::CItemType> rows(41);
    for (uint32_t i = 0; i < rows.size(); ++i)
        rows[i] = {100 + i, 0, i};
    rows[3] = {103, 1, 4};
    rows[4] = {104, 2, 3};
    rows[5] = {105, 2, 0};
    return rows;
}

std::vector<std::pair<HFrame, uintptr_t>> s_placeCodes;
// Collects code 71 messages with their wParam. The test reads 1 as the place lighting up and 0 as
// it going dark.
uintptr_t PlaceRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == 71)
        s_placeCodes.push_back({m->frame, w});
    return FrDefProc(m, w, l);
}

TEST_F(InvStorage, AMaterialDraggedOverThePageHighlightsItsPlace) {
    ConstTableSwap<ConstItem::CItemType> table(ConstItemTypeTable(), MaterialRows());
    s_placeCodes.clear();
    AddBag(kKindMaterial, kInvMaterialBag, kMaterialId, 41);
    AddBag(kKindCarried, 0, 60, 10);
    // Item 30 carries modifier 592 with value 3, which the test treats as its material. Item 31
    // has none.
    Item(30, 11, 0, 3, {Modifier(592, 3)});
    Item(31, 11);
    HFrame page = Put(InvElementBagProc, kInvMaterialBag, {300, 100, 508, 400}, 4, kInvBagNoPanel);
    // A place's child id is place + 1.
    EXPECT_TRUE(FrGetChild(page, 4 + 1)) << "material 3 at place 4";
    EXPECT_FALSE(FrGetChild(page, 3 + 1)) << "material 4 has none";
    // Child 5 is place 4, which belongs to material 3.
    FrAddHandler(FrGetChild(page, 5), PlaceRecorder, 0);
    HFrame slot = Put(InvSlotProc, 0, {100, 350, 139, 398}, 2);

    // An item without a material is refused and lights nothing.
    FrSend(slot, kInvSlotSetItem, 31);
    const Vec2 from = OnScreen({120, 374}), over = OnScreen({400, 250});
    Down(CtlTest::kLeft, from, CtlTest::kLeftBit);
    // A short first move starts the drag before the pointer reaches the page.
    Move({from.x + 10, from.y}, CtlTest::kLeftBit);
    Move(over, CtlTest::kLeftBit);
    uint32_t lit = 0;
    FrSend(page, kInvElementGetHighlight, {}, &lit);
    EXPECT_EQ(kInvNoMaterial, lit);
    Up(CtlTest::kLeft, over, 0);
    // A refused item neither asks for a move nor lights any place.
    EXPECT_TRUE(s_heard.empty());
    EXPECT_TRUE(s_placeCodes.empty());

    FrSend(slot, kInvSlotSetItem, 30);
    Down(CtlTest::kLeft, from, CtlTest::kLeftBit);
    Move({from.x + 10, from.y}, CtlTest::kLeftBit);
    Move(over, CtlTest::kLeftBit);
    FrSend(page, kInvElementGetHighlight, {}, &lit);
    EXPECT_EQ(3u, lit);
    HFrame place = FrGetChild(page, 5);
    EXPECT_EQ((std::vector<std::pair<HFrame, uintptr_t>>{{place, 1}}), s_placeCodes);
    Up(CtlTest::kLeft, over, 0);
    // The move names the material bag, with the same 3 the highlight reported.
    EXPECT_EQ((std::vector<Heard>{{kInvEvtMoveItem.code, {30, kInvMaterialBag, 3, 0}}}), s_heard);
    FrSend(page, kInvElementGetHighlight, {}, &lit);
    EXPECT_EQ(kInvNoMaterial, lit);
    EXPECT_EQ((std::vector<std::pair<HFrame, uintptr_t>>{{place, 1}, {place, 0}}), s_placeCodes);
}

// The pane's slots show the items at their aux bag slots, and Accept names that bag. The pane
// closes only once no item remains in the auxiliary bag.
TEST_F(InvStorage, TheAuxiliaryPaneGoesWithItsLastItem) {
    AddBag(kKindAuxiliary, kInvAuxiliaryBag, kAuxId, 4);
    Item(50, 11);
    Item(51, 11);
    Place(50, kAuxId, 0);
    Place(51, kAuxId, 2);
    HFrame pane = Put(InvAuxProc, 0, {100, 100, 300, 300}, 20);
    EXPECT_EQ(50u, ItemShown(FrGetChild(pane, kInvAuxFirstSlot + 0)));
    EXPECT_EQ(51u, ItemShown(FrGetChild(pane, kInvAuxFirstSlot + 2)));
    FrSend(FrGetChild(pane, kInvAuxChildAccept), kCtlBtnClick);
    ASSERT_EQ(1u, s_sent.size());
    ASSERT_LE(2u, s_sent[0].size());
    // The low 16 bits of the second word carry the auxiliary bag id.
    EXPECT_EQ(0x79u, s_sent[0][0]);
    EXPECT_EQ(uint32_t(kAuxId), s_sent[0][1] & 0xFFFF);

    const uint32_t first[4] = {kInv, 50, kInvAuxiliaryBag, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(first), 0);
    ASSERT_TRUE(FrIsValid(pane));
    EXPECT_EQ(0u, ItemShown(FrGetChild(pane, kInvAuxFirstSlot + 0)));
    // Item 51 is reported gone from bag 0, not the auxiliary bag, so it still counts and the pane
    // stays.
    const uint32_t elsewhere[4] = {kInv, 51, 0, 2};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(elsewhere), 0);
    ASSERT_TRUE(FrIsValid(pane));
    // Now the auxiliary bag's last item leaves, and the pane is destroyed.
    const uint32_t last[4] = {kInv, 51, kInvAuxiliaryBag, 2};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(last), 0);
    EXPECT_FALSE(FrIsValid(pane));
}

}  // namespace
