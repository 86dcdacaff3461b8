#include "CtlButton.h"
#include "VnTestSupport.h"
#include "DlgMsg.h"
#include "LogLines.h"

// The merchant's sell page inside a vendor window: the detail's quantity
// and total, the Sell button, the question before a sale the player may
// regret, the request it sends and its results.

namespace {

constexpr uint32_t kBagId0 = 201;

class VnSell : public VnTest {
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
    void Open() {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        const VnOpenRecord record = {kVnSell, 77, 0, 1};
        FrSend(window, kVnFrameAddPage, &record);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    static void Item(uint32_t id, uint32_t value, uint32_t quantity, uint32_t slot, uint32_t flags = 0) {
        PutValued(id, value, quantity, 1, flags);
        Place(kInv, id, kBagId0, slot);
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Detail() const { return Child(kVnSellChildDetail); }
    HFrame Quantity() const { return FrGetChild(Detail(), kVnSellItemChildQuantity); }
    HFrame SellButton() const { return Child(kVnSellChildSell); }
    HFrame Pane() const { return Child(kVnSellChildInventory); }
    HFrame Row(uint32_t item) const {
        HFrame row = 0;
        FrSend(Pane(), kVnInventoryFindRow, item, &row);
        return row;
    }
    uint32_t DetailItem() const {
        uint32_t item = 0;
        FrSend(Detail(), kVnItemGetItemOut, {}, &item);
        return item;
    }
    uint32_t QuantityValue() const {
        uint32_t v = 0;
        FrSend(Quantity(), kVnQuantityGetValue, {}, &v);
        return v;
    }
    // A row's click as the row tells it (the dialogs the page opens may
    // cover the rows on the screen).
    static void RowClick(HFrame row, FrNotice<> code = kVnItemNotifyClick) { FrNotify(row, code); }
    void PressSell() const { FrSend(SellButton(), kCtlBtnClick); }
    static VnSentTransaction Sold(uint32_t item, uint32_t quantity, uint32_t gold) {
        return {kVnSell, 0, {item}, {quantity}, gold, {}, {}};
    }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }
};

}  // namespace

TEST_F(VnSell, UnitPriceIsTheValueWord) {
    const uint32_t kValues[] = {0, 1, 37, 4194303, 4194304, 0x7FFFFFFF, 0xFFFFFFFF};
    uint32_t id = 50;
    for (uint32_t value : kValues) {
        SCOPED_TRACE(value);
        PutValued(++id, value);
        EXPECT_EQ(value, VnSellUnitPrice(id));
    }
}

// A stack proposes itself whole, between 1 and its size; a single item
// hides the quantity; the total is the quantity at the unit price.
TEST_F(VnSell, TheDetailProposesTheWholeStack) {
    Item(10, 7, 20, 0);
    Item(11, 9, 1, 1);
    Open();
    ASSERT_EQ(10u, DetailItem());
    EXPECT_TRUE(FrIsShown(Detail()));
    EXPECT_TRUE(FrIsShown(Quantity()));
    EXPECT_EQ(20u, QuantityValue());
    PressSell();
    EXPECT_EQ(std::vector<VnSentTransaction>{Sold(10, 20, 140)}, TakeTransactions());
    Done(kVnSell);
    HFrame edit = FrGetChild(Quantity(), kVnQuantityChildEdit);
    Type(edit, L"25");
    EXPECT_EQ(20u, QuantityValue());
    Type(edit, L"0");
    EXPECT_EQ(1u, QuantityValue());
    Type(edit, L"6");
    PressSell();
    EXPECT_EQ(std::vector<VnSentTransaction>{Sold(10, 6, 42)}, TakeTransactions());
    Done(kVnSell);
    MouseClick(Row(11));
    ASSERT_EQ(11u, DetailItem());
    EXPECT_FALSE(FrIsShown(Quantity()));
    EXPECT_EQ(1u, QuantityValue());
    PressSell();
    EXPECT_EQ(std::vector<VnSentTransaction>{Sold(11, 1, 9)}, TakeTransactions());
}

TEST_F(VnSell, AnItemOfNoValueCannotBeSold) {
    Item(10, 0, 3, 0);
    Open();
    ASSERT_EQ(10u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(SellButton()));
    PressSell();
    EXPECT_TRUE(TakeTransactions().empty());
}

// Customised, equipped, in an equipment set or flagged by its class: the
// page asks first, naming the item, and sells on the answer.
TEST_F(VnSell, ItemsThePlayerMayRegretAskFirst) {
    enum Kind { kPlain, kCustomised, kInSet, kFlag10, kFlag20000, kEquipped };
    const struct {
        const char* what;
        Kind kind;
        bool asks;
    } kCases[] = {
        {"plain", kPlain, false},          {"customised", kCustomised, true}, {"in an equipment set", kInSet, true},
        {"class flag 0x10", kFlag10, true}, {"class flag 0x20000", kFlag20000, true}, {"equipped", kEquipped, true},
    };
    uint32_t id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ++id;
        const uint32_t flags = c.kind == kFlag10 ? 0x10 : c.kind == kFlag20000 ? 0x20000 : 0;
        PutValued(id, 5, 1, 1, flags);
        if (c.kind == kEquipped) {
            Place(kInv, id, kEquipBag, 3);
        } else {
            Place(kInv, id, kBagId0, 0);
        }
        if (c.kind == kCustomised) {
            ItemMsgRecord r(ItemMsgFormat::kRecv13D, {id});
            const uint16_t mine[] = {'M', 'i', 'n', 'e', 0};
            r.Text(2, mine);
            ItCliOnMsg13D(r.Data(), nullptr);
        }
        if (c.kind == kInSet)
            ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {kInv, 1, id, 0}).Data(), nullptr);
        Open();
        if (c.kind == kEquipped) {
            // The equipped switch starts off: switching it on selects the item.
            HFrame bags = FrGetChild(Pane(), kVnInventoryChildBags);
            FrSend(FrGetChild(bags, int32_t(kVnBagEquipped)), kCtlBtnClick);
            FrLayoutAll();
        }
        ASSERT_EQ(id, DetailItem());
        PressSell();
        HFrame box = Child(kVnSellChildConfirm);
        EXPECT_EQ(c.asks, box != 0);
        if (box) {
            EXPECT_TRUE(TakeTransactions().empty());
            FrNotify(box, kDlgMsgNotifyButton6);
        }
        EXPECT_EQ(std::vector<VnSentTransaction>{Sold(id, 1, 5)}, TakeTransactions());
        FrDestroy(window);
        ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, id}).Data(), nullptr);
    }
}

TEST_F(VnSell, SelectingAnotherItemRemovesTheQuestion) {
    Item(10, 5, 1, 0, 0x10);
    Item(11, 5, 1, 1);
    Open();
    PressSell();
    ASSERT_TRUE(Child(kVnSellChildConfirm));
    RowClick(Row(11));
    EXPECT_FALSE(Child(kVnSellChildConfirm));
    EXPECT_TRUE(TakeTransactions().empty());
}

// A result of kind 11 while a sale waits ends the wait: the error as child
// 5, or the sound. Meanwhile no click, double click or new selection
// brings the button back; after the result it follows the selection.
TEST_F(VnSell, OneSaleAtATime) {
    Item(10, 5, 1, 0);
    Item(11, 0, 1, 1);
    Item(12, 8, 1, 2);
    Open();
    PressSell();
    ASSERT_EQ(1u, TakeTransactions().size());
    EXPECT_FALSE(FrIsEnabled(SellButton()));
    RowClick(Row(12));
    EXPECT_FALSE(FrIsEnabled(SellButton()));
    RowClick(Row(12), kVnItemNotifyDoubleClick);
    EXPECT_TRUE(TakeTransactions().empty());
    Failed(kVnBuy, 4);  // another page's result
    EXPECT_FALSE(Child(kVnSellChildError));
    Failed(kVnSell, 3);
    EXPECT_TRUE(Child(kVnSellChildError));
    EXPECT_TRUE(FrIsEnabled(SellButton()));
    // The sold stack leaves while the next sale waits: the pane moves the
    // selection, the button stays off until the result.
    PressSell();
    ASSERT_EQ(std::vector<VnSentTransaction>{Sold(12, 1, 8)}, TakeTransactions());
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 12}).Data(), nullptr);
    EXPECT_EQ(11u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(SellButton()));
    Done(kVnSell);
    EXPECT_TRUE(Played(144761));
    EXPECT_FALSE(FrIsEnabled(SellButton()));  // item 11 is worth nothing
    RowClick(Row(10));
    EXPECT_TRUE(FrIsEnabled(SellButton()));
    RowClick(Row(10), kVnItemNotifyDoubleClick);
    EXPECT_EQ(std::vector<VnSentTransaction>{Sold(10, 1, 5)}, TakeTransactions());
}
