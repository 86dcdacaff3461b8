/*
 * Tests of the customiser's vendor page. SetUp gives the inventory one installed bag, id 201, and
 * sets preference 61. Each test then places items, optionally marks them customised and sets the
 * carried gold, and only after that calls Open. Open adds a single page of kind kVnCustomize, with
 * the price in its open record, and lays it out. The query helpers send messages to the page's
 * inventory pane and detail and read the answer into an out value. Tests that change the gold or
 * press the button after Open check that the page follows those events live.
 */
#include "CtlButton.h"
#include "VnTestSupport.h"

// The customiser's page: which items it lists, the customised ones greyed,
// the price against the carried gold, and the request.

namespace {

constexpr uint32_t kBagId0 = 201;
// Item puts this flag on every item unless told otherwise; an item lacking it counts as "of
// another class" and is not listed.
constexpr uint32_t kCustomizable = 0x2000000;

class VnCustomize : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0);
        prefs[61] = 1;
    }
    // The open record carries the kind, 77, the price and 1, in that order; the page is taken as
    // child 0 of the window's pages control, so each test opens one page only.
    void Open(uint32_t price) {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        const VnOpenRecord record = {kVnCustomize, 77, price, 1};
        FrSend(window, kVnFrameAddPage, &record);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    static void Item(uint32_t id, uint32_t quantity, uint32_t slot, uint32_t flags = kCustomizable) {
        PutValued(id, 5, quantity, 1, flags);
        Place(kInv, id, kBagId0, slot);
    }
    // Sends a 13D record naming the item, with the text "Mine" in field 2; afterwards the item
    // shows the customised mark and the button stays off for it.
    static void Customise(uint32_t id) {
        ItemMsgRecord r(ItemMsgFormat::kRecv13D, {id});
        const uint16_t mine[] = {'M', 'i', 'n', 'e', 0};
        r.Text(2, mine);
        ItCliOnMsg13D(r.Data(), nullptr);
    }
    // Brings the carried gold to exactly gold by adding or removing only the difference; for
    // example 499 to 500 adds 1, and an equal value sends nothing.
    static void SetGold(uint32_t gold) {
        const uint32_t now = ItCliGetGoldCharacter();
        if (gold > now)
            GoldCarried(kInv, gold - now);
        else if (gold < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - gold}).Data(), nullptr);
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Pane() const { return Child(kVnCustomizeChildInventory); }
    HFrame Button() const { return Child(kVnCustomizeChildCustomize); }
    HFrame Row(uint32_t item) const {
        HFrame row = 0;
        // Row stays 0 when the pane has no row for the item, so callers ASSERT on it before using
        // the mark child.
        FrSend(Pane(), kVnInventoryFindRow, item, &row);
        return row;
    }
    bool Listed(uint32_t item) const {
        uint32_t shown = 0;
        FrSend(Pane(), kVnInventoryIsShown, item, &shown);
        return shown != 0;
    }
    // 0 means the detail holds no item, as after the bag is switched off.
    uint32_t DetailItem() const {
        uint32_t item = 0;
        FrSend(Child(kVnCustomizeChildDetail), kVnItemGetItemOut, {}, &item);
        return item;
    }
    static void RowClick(HFrame row) { FrNotify(row, kVnItemNotifyClick); }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }
    static void Failed(uint32_t kind, uint32_t code) {
        // The event pointer refers to a local array, so it is valid only during the broadcast.
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
};

}  // namespace

TEST_F(VnCustomize, ListsTheItemsThatCanBeOrAreCustomised) {
    const struct {
        const char* what;
        uint32_t quantity, flags;
        bool customised, listed;
    } kCases[] = {
        {"a single item", 1, kCustomizable, false, true},
        {"a stack of 3", 3, kCustomizable, false, false},
        {"of another class", 1, 0, false, false},
        {"never customisable (0x80)", 1, kCustomizable | 0x80, false, false},
        {"customised", 1, kCustomizable, true, true},
    };
    uint32_t id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ++id;
        // The slot is id - 11, so the five cases fill slots 0 to 4 of bag 201 without clashing.
        Item(id, c.quantity, id - 11, c.flags);
        if (c.customised)
            Customise(id);
        // The filter returns 0 for an item that is kept and 1 for one left out, the opposite of
        // listed.
        EXPECT_EQ(c.listed ? 0u : 1u, VnCustomizeFilter(id, 0));
    }
    // The page opens only after all five items exist, so its pane can be checked against the
    // filter case by case.
    Open(100);
    id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.listed, Listed(++id));
    }
}

// A customised item is listed greyed with its mark, and cannot be
// customised again.
TEST_F(VnCustomize, ACustomisedItemIsGreyAndDisabled) {
    SetGold(1000);
    Item(10, 1, 0);
    Customise(10);
    Item(11, 1, 1);
    Open(100);
    HFrame mark = FrGetChild(Row(10), kVnCustomizeItemChildCustomized);
    ASSERT_TRUE(mark);
    EXPECT_TRUE(FrIsShown(mark));
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(11), kVnCustomizeItemChildCustomized)));
    RowClick(Row(10));
    ASSERT_EQ(10u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(Button()));
    RowClick(Row(11));
    ASSERT_EQ(11u, DetailItem());
    EXPECT_TRUE(FrIsEnabled(Button()));
}

// The price against the gold, both ways; a new selection after an empty
// one enables the button for a customisable item.
TEST_F(VnCustomize, ThePriceAgainstTheGold) {
    SetGold(499);
    Item(10, 1, 0);
    Item(11, 1, 1);
    Open(500);
    // The first row is selected on open; with gold 499 against price 500 the button is off, and
    // 500 exactly is enough.
    ASSERT_EQ(10u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(Button()));
    SetGold(500);
    EXPECT_TRUE(FrIsEnabled(Button()));
    SetGold(499);
    EXPECT_FALSE(FrIsEnabled(Button()));
    SetGold(600);
    RowClick(Row(11));
    EXPECT_TRUE(FrIsEnabled(Button()));
    // The bag switched off leaves nothing selected; on again selects the
    // first row, whose button comes back.
    HFrame bags = FrGetChild(Pane(), kVnInventoryChildBags);
    // The bags control's child 0 toggles bag 201; clicking it twice switches it off and on again.
    FrSend(FrGetChild(bags, 0), kCtlBtnClick);
    EXPECT_EQ(0u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(Button()));
    FrSend(FrGetChild(bags, 0), kCtlBtnClick);
    EXPECT_NE(0u, DetailItem());
    EXPECT_TRUE(FrIsEnabled(Button()));
}

// The equipped items show from the start.
TEST_F(VnCustomize, EquippedItemsAppear) {
    PutValued(20, 5, 1, 1, kCustomizable);
    Place(kInv, 20, kEquipBag, 3);
    Open(100);
    HFrame list = CtlViewGetContent(FrGetChild(Pane(), kVnInventoryChildList));
    // The equipped items form their own nested list, found under the list id derived from
    // kVnBagEquipped.
    HFrame equipped = CtlFrameListGetItem(list, VnInventoryListId(kVnBagEquipped));
    HFrame row = CtlFrameListGetItem(equipped, 20);
    ASSERT_TRUE(row);
    EXPECT_TRUE(FrIsShown(row));
    EXPECT_TRUE(FrIsShown(equipped));
    EXPECT_EQ(20u, DetailItem());
}

// The request names the item and pays the price; the button stays off
// until the result, then follows the item.
TEST_F(VnCustomize, CustomiseSendsTheItemAndThePrice) {
    SetGold(1000);
    Item(10, 1, 0);
    Open(300);
    FrSend(Button(), kCtlBtnClick);
    // The request carries the price and lists item 10 as the one handed over, with nothing asked
    // back.
    const VnSentTransaction sent = {kVnCustomize, 300, {10}, {}, 0, {}, {}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sent}, TakeTransactions());
    EXPECT_FALSE(FrIsEnabled(Button()));
    // A gold change while the request waits leaves the button off.
    SetGold(900);
    EXPECT_FALSE(FrIsEnabled(Button()));
    Failed(kVnCustomize, 5);
    EXPECT_TRUE(Child(kVnCustomizeChildError));
    EXPECT_TRUE(FrIsEnabled(Button()));
    FrSend(Button(), kCtlBtnClick);
    // The item is customised before the result arrives, so once Done comes the button follows an
    // item that can no longer be customised and stays off.
    Customise(10);
    Done(kVnCustomize);
    EXPECT_TRUE(Played(144762));
    EXPECT_FALSE(FrIsEnabled(Button()));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(10), kVnCustomizeItemChildCustomized)));
}
