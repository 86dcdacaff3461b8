#include "UiCtlTip.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "VnTestSupport.h"

// The trader's sell page inside a vendor window: which goods it lists, the
// price checks it sends in batches, the trade unit counts of its rows, and
// the quote cycle around a sale.

namespace {

constexpr uint32_t kBagId0 = 201;
constexpr uint32_t kMaterial = 11, kTradeable = 0x20, kStackable = 0x80000;
constexpr uint32_t kTradeType = 11;

class VnTradeSell : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0, 60);
        prefs[61] = 1;
    }
    void Open(uint32_t unit = 1, uint32_t tradeType = kTradeType) {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        const VnTradeRecord record = {{kVnTradeSell, 77, 0, 1}, tradeType, unit};
        FrSend(window, kVnFrameAddPage, &record.head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    // Goods the trader of type 11 takes, in a slot of bag 0.
    static void Goods(uint32_t id, uint32_t quantity, uint32_t slot) {
        PutValued(id, 5, quantity, kMaterial, kTradeable | kStackable);
        Place(kInv, id, kBagId0, slot);
    }
    static void Quote(uint32_t item, uint32_t price) {
        const uint32_t event[2] = {item, price};
        FrBroadcast(kChCliEventTradeValue.code, uintptr_t(event), 0);
    }
    static void Prices(std::vector<uint32_t> items, std::vector<uint32_t> prices) {
        const VnPriceList list = {kVnTradeSell, uint32_t(items.size()), items.data(), prices.data()};
        FrBroadcast(kChCliEventPriceList.code, uintptr_t(&list), 0);
    }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }
    static void Remove(uint32_t item) {
        ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, item}).Data(), nullptr);
    }

    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Pane() const { return Child(kVnTradeSellChildInventory); }
    HFrame Row(uint32_t item) const {
        HFrame row = 0;
        FrSend(Pane(), kVnInventoryFindRow, item, &row);
        return row;
    }
    HFrame QuoteButton() const { return Child(kVnTradeSellChildQuote); }
    HFrame SellButton() const { return Child(kVnTradeSellChildSell); }
    HFrame Detail() const { return Child(kVnTradeSellChildDetail); }
    uint32_t State() const {
        uint32_t state = 99;
        FrSend(page, kVnTradeGetState, {}, &state);
        return state;
    }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
    static void RowClick(HFrame row) { FrNotify(row, kVnItemNotifyClick); }
    static VnSentQuote Asked(uint32_t item) { return {kVnTradeSell, 0, {item}, {}}; }
    // A label's encoded text without its closing 0.
    static Words Shown(HFrame label) {
        Words words = LabelWords(label);
        if (!words.empty() && !words.back())
            words.pop_back();
        return words;
    }
    static uint32_t Colour(HFrame label) {
        uint32_t colour = 0;
        FrSend(label, kCtlTextGetColour, {}, &colour);
        return colour;
    }
};

}  // namespace

// The quote stands on a bordered panel of look A.
TEST_F(VnTradeSell, TheQuotesBackgroundIsBordered) {
    Open();
    EXPECT_TRUE(FrHasHandler(Child(kVnTradeSellChildBackground), UiFrameBorderProc));
}

// Each class and flag of the trade types; items of other classes or
// flags are hidden.
TEST_F(VnTradeSell, TradeFilterByTradeType) {
    const struct {
        const char* what;
        uint32_t tradeType, type, flags;
        std::vector<uint32_t> modifiers;
        uint32_t hidden;
    } kCases[] = {
        {"type 11 material, tradeable", 11, 11, 0x20, {}, 0},
        {"type 11 without 0x20", 11, 11, 0, {}, 1},
        {"type 11 with 0x100", 11, 11, 0x120, {}, 1},
        {"type 11 of class 10", 11, 10, 0x20, {}, 1},
        {"type 258 material", 258, 11, 0, {}, 0},
        {"type 258 with 0x20", 258, 11, 0x20, {}, 1},
        {"type 258 with 0x20000", 258, 11, 0x20000, {}, 1},
        {"type 14", 14, 14, 0x100, {}, 0},
        {"type 31", 31, 31, 0, {}, 0},
        {"type 31 of class 14", 31, 14, 0, {}, 1},
        {"type 10 with kind 5", 10, 10, 0, {590u << 20 | 5}, 0},
        {"type 10 with kind 1", 10, 10, 0, {590u << 20 | 1}, 1},
        {"type 10 with kind 14", 10, 10, 0, {590u << 20 | 14}, 1},
        {"type 10 without a kind", 10, 10, 0, {}, 1},
        {"type 257 kit without a target", 257, 8, 0, {}, 1},
        {"type 257 kit of target 0", 257, 8, 0, {603u << 20 | 0u << 8}, 0},
        {"type 257 kit of target 0, bit 23", 257, 8, 0x800000, {603u << 20 | 0u << 8}, 1},
        {"type 257 of class 9", 257, 9, 0, {603u << 20 | 0u << 8}, 1},
        {"another trade type", 12, 11, 0x20, {}, 1},
    };
    uint32_t id = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ++id;
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, c.type, 0, 0, 0, 0, c.flags, 0}).Data(),
                      nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, 1});
        r.Text(4, TextEncodeString(5)).Group(5, 1, c.modifiers);
        ItCliOnMsg164(r.Data(), nullptr);
        EXPECT_EQ(c.hidden, VnTradeFilter(id, c.tradeType));
    }
}

// The price checks go out once the page stands, 16 at a time from the
// end of the queue; goods of other kinds are not checked.
TEST_F(VnTradeSell, OpeningPriceChecksTheGoodsInBatches) {
    std::vector<uint32_t> goods;
    for (uint32_t i = 0; i < 40; ++i) {
        goods.push_back(100 + i);
        Goods(100 + i, 1, i);
    }
    PutValued(500, 5, 1, 1, 0);  // not goods of this trader
    Place(kInv, 500, kBagId0, 45);
    Open();
    auto part = [&goods](size_t from, size_t to) { return std::vector<uint32_t>(goods.begin() + from, goods.begin() + to); };
    const std::vector<VnSentQuote> expected = {
        {kVnTradeSell, 1, part(24, 40), {}}, {kVnTradeSell, 1, part(8, 24), {}}, {kVnTradeSell, 1, part(0, 8), {}}};
    EXPECT_EQ(expected, TakeQuotes());
    // A newcomer is checked at once, alone.
    Goods(200, 3, 50);
    EXPECT_EQ((std::vector<VnSentQuote>{{kVnTradeSell, 1, {200}, {}}}), TakeQuotes());
}

// A row shows how many trade units its stack holds, in the warning colour
// when not even one; the unknown-price label stays until the answer.
TEST_F(VnTradeSell, RowsCountTradeUnits) {
    Goods(10, 25, 0);
    Goods(11, 7, 1);
    Open(10);
    HFrame text10 = FrGetChild(Row(10), kVnTradeItemChildQuantity);
    HFrame text11 = FrGetChild(Row(11), kVnTradeItemChildQuantity);
    EXPECT_TRUE(FrIsShown(text10));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(1044, 1, 2, 0)), Shown(text10));
    EXPECT_EQ(0xFFFFEAB8u, Colour(text10));
    EXPECT_TRUE(FrIsShown(text11));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(1044, 1, 0, 0)), Shown(text11));
    EXPECT_EQ(0xFFFC423Bu, Colour(text11));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(10), kVnTradeItemChildGoldUnknown)));
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(10), kVnItemChildGold)));
    Prices({10}, {80});
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(10), kVnTradeItemChildGoldUnknown)));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(10), kVnItemChildGold)));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(11), kVnTradeItemChildGoldUnknown)));
    // Short of a unit: no quote may be asked for it.
    RowClick(Row(11));
    EXPECT_FALSE(FrIsEnabled(QuoteButton()));
    RowClick(Row(10));
    EXPECT_TRUE(FrIsEnabled(QuoteButton()));
}

// A unit of 1 and a single item: no count at all.
TEST_F(VnTradeSell, ASingleItemShowsNoCount) {
    Goods(10, 1, 0);
    Goods(11, 3, 1);
    Open(1);
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(10), kVnTradeItemChildQuantity)));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(11), kVnTradeItemChildQuantity)));
}

// Ask, get the quote, sell the whole item at it.
TEST_F(VnTradeSell, QuoteThenSellAtTheQuotedPrice) {
    Goods(10, 25, 0);
    Goods(11, 30, 1);
    Open(10);
    TakeQuotes();
    ASSERT_TRUE(FrIsEnabled(QuoteButton()));
    Press(QuoteButton());
    EXPECT_EQ(std::vector<VnSentQuote>{Asked(10)}, TakeQuotes());
    EXPECT_EQ(uint32_t(kVnTradeSellQuoting), State());
    Quote(11, 90);  // not the one asked about
    EXPECT_EQ(uint32_t(kVnTradeSellQuoting), State());
    Quote(10, 120);
    EXPECT_EQ(uint32_t(kVnTradeQuoted), State());
    EXPECT_TRUE(FrIsShown(Detail()));
    EXPECT_FALSE(FrIsShown(QuoteButton()));
    EXPECT_TRUE(FrIsEnabled(SellButton()));
    Quote(10, 1);  // in another state: ignored
    Press(SellButton());
    const VnSentTransaction sold = {kVnTradeSell, 0, {10}, {}, 120, {}, {}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sold}, TakeTransactions());
    EXPECT_EQ(uint32_t(kVnTradeSellPending), State());
    EXPECT_FALSE(FrIsEnabled(SellButton()));
    Done(kVnTradeSell);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_TRUE(Played(144759));
    EXPECT_TRUE(TakeCancels().empty());
}

// What a tab change (code 70) and a failure do in each state: the sale
// waits for its result, every other state goes idle, an open quote is
// given back.
TEST_F(VnTradeSell, TabChangeAndFailureByState) {
    const struct {
        const char* what;
        uint32_t state;
        uint32_t afterTab;
        uint32_t cancels;
        bool failureShown;
    } kCases[] = {
        {"idle", kVnTradeIdle, kVnTradeIdle, 0, false},
        {"quote asked", kVnTradeSellQuoting, kVnTradeIdle, 1, false},
        {"quote shown", kVnTradeQuoted, kVnTradeIdle, 1, false},
        {"sale sent", kVnTradeSellPending, kVnTradeSellPending, 0, true},
    };
    Goods(10, 5, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Open();
        if (c.state != kVnTradeIdle)
            Press(QuoteButton());
        if (c.state == kVnTradeQuoted || c.state == kVnTradeSellPending)
            Quote(10, 30);
        if (c.state == kVnTradeSellPending)
            Press(SellButton());
        ASSERT_EQ(c.state, State());
        TakeCancels();
        FrSend(page, kVnPageTabChanged);
        EXPECT_EQ(c.afterTab, State());
        EXPECT_EQ(c.cancels, TakeCancels().size());
        Failed(kVnTradeSell, 5);
        EXPECT_EQ(c.failureShown, Child(kVnTradeSellChildError) != 0);
        EXPECT_EQ(uint32_t(kVnTradeIdle), State());
        FrDestroy(window);
        TakeTransactions();
        TakeQuotes();
    }
}

// The sold stack leaving the bags, or falling below the unit, ends the
// sale with its sound; the quoted item leaving gives the quote back.
TEST_F(VnTradeSell, TheItemLeavingEndsTheCycle) {
    Goods(10, 25, 0);
    Goods(11, 20, 1);
    Open(10);
    TakeQuotes();
    Press(QuoteButton());
    Quote(10, 120);
    Press(SellButton());
    TakeTransactions();
    TakeQuotes();
    Remove(10);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_TRUE(Played(144759));
    SndTestClearPlays();
    // The pane selected item 11: quoted, then it leaves.
    Press(QuoteButton());
    EXPECT_EQ(std::vector<VnSentQuote>{Asked(11)}, TakeQuotes());
    Quote(11, 80);
    TakeCancels();
    Remove(11);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_EQ(std::vector<uint32_t>{kVnTradeSell}, TakeCancels());
    EXPECT_FALSE(Played(144759));
}

// Closing with a quote open gives it back.
TEST_F(VnTradeSell, ClosingWithAnOpenQuoteGivesItBack) {
    Goods(10, 5, 0);
    Open();
    Press(QuoteButton());
    FrDestroy(window);
    EXPECT_EQ(std::vector<uint32_t>{kVnTradeSell}, TakeCancels());
}

// A sold part of the stack: what is left falls below the unit, which ends
// the sale as its result would; a stack still holding a unit waits on.
TEST_F(VnTradeSell, FallingShortEndsTheSale) {
    Goods(10, 25, 0);
    Open(10);
    Press(QuoteButton());
    Quote(10, 120);
    Press(SellButton());
    ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {10, 15}).Data(), nullptr);
    EXPECT_EQ(uint32_t(kVnTradeSellPending), State());
    ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {10, 5}).Data(), nullptr);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_TRUE(Played(144759));
    EXPECT_TRUE(TakeCancels().empty());
}
