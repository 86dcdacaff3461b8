#include "UiCtlTip.h"
#include "CtlButton.h"
#include "VnTestSupport.h"
#include "LogLines.h"
#include <cmath>

// The merchant's buy page inside a vendor window: prices from the item's
// value and the merchant's factor, the quantity bounded by the gold and
// the stack limits, the Buy button, the request it sends and its results.

namespace {

constexpr uint32_t kStackable = 0x80000;

class VnBuy : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> stock;
    VnBuyRecord record{};

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        OwnInventory();
    }
    HFrame Open(std::vector<uint32_t> items, float factor = 1.0f) {
        stock = std::move(items);
        record = {{kVnBuy, 77, 0, 1}, factor, uint32_t(stock.size()), stock.data()};
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        FrSend(window, kVnFrameAddPage, &record.head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        TakeHeard();
        return page;
    }
    static void SetGold(uint32_t gold) {
        const uint32_t now = ItCliGetGoldCharacter();
        if (gold > now)
            GoldCarried(kInv, gold - now);
        else if (gold < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - gold}).Data(), nullptr);
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame List() const { return CtlViewGetContent(Child(kVnBuyChildList)); }
    HFrame Row(uint32_t item) const { return CtlFrameListGetItem(List(), int32_t(item)); }
    HFrame Detail() const { return Child(kVnBuyChildDetail); }
    HFrame Quantity() const { return FrGetChild(Detail(), kVnBuyItemChildQuantity); }
    HFrame BuyButton() const { return Child(kVnBuyChildBuy); }
    uint32_t DetailItem() const {
        uint32_t item = 0;
        FrSend(Detail(), kVnItemGetItemOut, {}, &item);
        return item;
    }
    // The most the quantity edit allows: a quiet value far above it.
    uint32_t Maximum() const {
        uint32_t before = 0, most = 0;
        FrSend(Quantity(), kVnQuantityGetValue, {}, &before);
        FrSend(Quantity(), kVnQuantitySetValue, 0xFFFFFFFFu);
        FrSend(Quantity(), kVnQuantityGetValue, {}, &most);
        FrSend(Quantity(), kVnQuantitySetValue, before);
        return most;
    }
    uint32_t QuantityValue() const {
        uint32_t v = 0;
        FrSend(Quantity(), kVnQuantityGetValue, {}, &v);
        return v;
    }
    void PressBuy() const { FrSend(BuyButton(), kCtlBtnClick); }
    static VnSentTransaction Bought(uint32_t item, uint32_t quantity, uint32_t gold) {
        return {kVnBuy, gold, {}, {}, 0, {item}, {quantity}};
    }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }
};

}  // namespace

// The stock's scroll view carries the product's frame border.
TEST_F(VnBuy, TheStocksViewIsBordered) {
    Open({});
    EXPECT_TRUE(FrHasHandler(Child(kVnBuyChildList), UiFrameBorderProc));
}

TEST_F(VnBuy, UnitPriceIsTwiceTheValueAtTheFactorRoundedAndClamped) {
    const struct {
        uint32_t value;
        float factor;
        uint32_t unit;
    } kCases[] = {
        {37, 1.0f, 74},
        {3, 0.5f, 3},
        {0, 2.0f, 0},
        // Past the range the rounding routine takes, from the server's words.
        {3000000, 1.0f, 6000000},
        {0x7FFFFFFF, 1.0f, 0xFFFFFFFEu},
        {0x80000000, 1.0f, 0xFFFFFFFFu},
        {0xFFFFFFFF, 1.0f, 0xFFFFFFFFu},
        {0x7FFFFFFF, 0.5f, 0x7FFFFFFFu},
        {1000, 3.0e38f, 0xFFFFFFFFu},
        {1000, -1.0f, 0},
        {1000, std::nanf(""), 0},
    };
    uint32_t id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " x " << c.factor);
        PutValued(++id, c.value);
        EXPECT_EQ(c.unit, VnBuyUnitPrice(id, c.factor));
    }
}

// The detail shows the first item at once; its quantity is bounded by the
// carried gold over the unit price, and by 250 for stacks or 10 else.
TEST_F(VnBuy, DetailMaximumFollowsGoldAndStacking) {
    const struct {
        const char* what;
        uint32_t gold, value, flags;
        uint32_t maximum;
        bool editShown, buyEnabled;
    } kCases[] = {
        {"gold 100, unit 30", 100, 15, 0, 3, true, true},
        {"free, stackable", 100, 0, kStackable, 250, true, true},
        {"free, single", 100, 0, 0, 10, true, true},
        {"cheap, single", 5000, 1, 0, 10, true, true},
        {"cheap, stackable", 100000, 1, kStackable, 250, true, true},
        {"unit 1000 with 50 gold", 50, 500, 0, 1, false, false},
        {"unit 1000 with 1000 gold", 1000, 500, 0, 1, false, true},
        {"beyond any gold", 100000, 0x7FFFFFFF, kStackable, 1, false, false},
    };
    uint32_t id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetGold(c.gold);
        PutValued(++id, c.value, 1, 1, c.flags);
        Open({id});
        ASSERT_EQ(id, DetailItem());
        EXPECT_TRUE(FrIsShown(Detail()));
        EXPECT_EQ(c.maximum, Maximum());
        EXPECT_EQ(1u, QuantityValue());
        EXPECT_EQ(c.editShown, FrIsShown(Quantity()) != 0);
        EXPECT_EQ(c.buyEnabled, FrIsEnabled(BuyButton()) != 0);
        FrDestroy(window);
    }
}

TEST_F(VnBuy, BuySendsTheItemWithItsQuantityAndTotal) {
    SetGold(100);
    PutValued(31, 15);
    Open({31});
    Type(FrGetChild(Quantity(), kVnQuantityChildEdit), L"3");
    PressBuy();
    EXPECT_EQ(std::vector<VnSentTransaction>{Bought(31, 3, 90)}, TakeTransactions());
    // One request at a time.
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    PressBuy();
    EXPECT_TRUE(TakeTransactions().empty());
}

// Gold arriving re-computes the maximum and keeps the quantity; the button
// follows the gold.
TEST_F(VnBuy, GoldChangesRepriceWithoutResettingTheQuantity) {
    SetGold(130);
    PutValued(32, 30);  // unit 60
    Open({32});
    EXPECT_EQ(2u, Maximum());
    Type(FrGetChild(Quantity(), kVnQuantityChildEdit), L"2");
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    SetGold(250);
    EXPECT_EQ(4u, Maximum());
    EXPECT_EQ(2u, QuantityValue());
    SetGold(50);
    EXPECT_EQ(1u, Maximum());
    EXPECT_EQ(1u, QuantityValue());
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    EXPECT_FALSE(FrIsShown(Quantity()));
    SetGold(70);
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    PressBuy();
    EXPECT_EQ(std::vector<VnSentTransaction>{Bought(32, 1, 60)}, TakeTransactions());
}

TEST_F(VnBuy, RowsPriceAtThePageFactorAndDoubleClickBuysTheRowsItem) {
    SetGold(1000);
    PutValued(41, 10);
    PutValued(42, 20);
    Open({41, 42}, 0.5f);
    ASSERT_TRUE(Row(41));
    ASSERT_TRUE(Row(42));
    EXPECT_EQ(41u, DetailItem());
    MouseClick(Row(42));
    EXPECT_EQ(42u, DetailItem());
    EXPECT_TRUE(TakeTransactions().empty());
    MouseClick(Row(42), 1);
    EXPECT_EQ(std::vector<VnSentTransaction>{Bought(42, 1, 20)}, TakeTransactions());
}

TEST_F(VnBuy, ClearedSelectionHidesTheDetailAndDisablesBuy) {
    SetGold(1000);
    PutValued(43, 10);
    Open({43});
    ASSERT_TRUE(FrIsEnabled(BuyButton()));
    FrSend(List(), kVnItemDeselected);  // the list's clear code
    EXPECT_FALSE(FrIsShown(Detail()));
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    EXPECT_EQ(0u, DetailItem());
}

// A result of the page's kind while it waits clears the wait: a failure
// shows its text as child 7, a success plays the page's sound. Results of
// other kinds, and results while nothing waits, change nothing.
TEST_F(VnBuy, ResultsOfItsOwnKindEndTheWait) {
    SetGold(1000);
    PutValued(44, 10);
    Open({44});
    PressBuy();
    ASSERT_EQ(1u, TakeTransactions().size());
    Failed(kVnSell, 3);
    Done(kVnSell);
    EXPECT_FALSE(Child(kVnBuyChildError));
    EXPECT_FALSE(Played(144759));
    EXPECT_FALSE(FrIsEnabled(BuyButton()));  // still waiting
    Failed(kVnBuy, 3);
    ASSERT_TRUE(Child(kVnBuyChildError));
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    Failed(kVnBuy, 5);  // nothing waits
    Done(kVnBuy);
    EXPECT_FALSE(Played(144759));
    PressBuy();
    Done(kVnBuy);
    EXPECT_TRUE(Played(144759));
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    // A second failure replaces the first dialog.
    HFrame first = Child(kVnBuyChildError);
    PressBuy();
    Failed(kVnBuy, 2);
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_TRUE(Child(kVnBuyChildError));
    EXPECT_EQ(2u, TakeTransactions().size());
}

// While a purchase waits, neither the gold nor a double click brings the
// button back; the result sets it from the detail as it is then.
TEST_F(VnBuy, NothingEnablesBuyWhileAPurchaseWaits) {
    SetGold(1000);
    PutValued(45, 10);
    PutValued(46, 600);
    Open({45, 46});
    PressBuy();
    TakeTransactions();
    SetGold(2000);
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    MouseClick(Row(45));
    MouseClick(Row(45), 1);
    EXPECT_TRUE(TakeTransactions().empty());
    // The player picks an item the gold does not pay meanwhile.
    SetGold(1000);
    MouseClick(Row(46));
    ASSERT_EQ(46u, DetailItem());
    Done(kVnBuy);
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    // With the selection gone, a result leaves the button off.
    MouseClick(Row(45));
    PressBuy();
    FrSend(List(), kVnItemDeselected);
    Failed(kVnBuy, 1);
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
}

// The stock comes from the server: ids the item client does not hold, 0
// and repeats get no row.
TEST_F(VnBuy, UnknownAndRepeatedItemsGetNoRow) {
    PutValued(47, 10);
    PutValued(48, 10);
    {
        LogLines log;
        Open({47, 0, 999, 48, 47});
        EXPECT_TRUE(Row(47));
        EXPECT_TRUE(Row(48));
        EXPECT_FALSE(Row(999));
        EXPECT_EQ(3, log.Count(L"VnBuyProc(): offered item", 2));
        FrDestroy(window);
    }
    LogLines missing;
    record = {{kVnBuy, 77, 0, 0}, 1.0f, 4, nullptr};
    window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
    FrSend(window, kVnFrameAddPage, &record.head);
    EXPECT_EQ(1, missing.Count(L"VnBuyProc(): 4 items offered without their ids", 2));
}
