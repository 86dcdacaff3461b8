#include "UiCtlTip.h"
#include "CtlButton.h"
#include "VnTestSupport.h"
#include "ConstChar.h"
#include "FrTip.h"
#include "Str.h"
#include <algorithm>

// The trader's buy page inside a vendor window, with the profession
// buttons of its offer filter: the price list, the quote cycle and its
// requests, and how the page leaves each state.

namespace {

class VnTradeBuy : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> items, prices;

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        GoldCarried(kInv, 500);
    }
    void Open(uint32_t tradeType = 10, uint32_t unit = 1) {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        const VnTradeRecord record = {{kVnTradeBuy, 77, 0, 1}, tradeType, unit};
        FrSend(window, kVnFrameAddPage, &record.head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    // An offered item of a profession.
    static void Offered(uint32_t id, uint32_t profession = 11) {
        PutValued(id, 10);
        ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {id, profession}).Data(), nullptr);
    }
    void PriceList(std::vector<uint32_t> ids, std::vector<uint32_t> costs, uint32_t kind = kVnTradeBuy) {
        items = std::move(ids);
        prices = std::move(costs);
        const VnPriceList list = {kind, uint32_t(items.size()), items.data(), prices.data()};
        FrBroadcast(kChCliEventPriceList.code, uintptr_t(&list), 0);
        FrLayoutAll();
    }
    static void SetGold(uint32_t gold) {
        const uint32_t now = ItCliGetGoldCharacter();
        if (gold > now)
            GoldCarried(kInv, gold - now);
        else if (gold < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - gold}).Data(), nullptr);
    }
    static void Quote(uint32_t item, uint32_t price) {
        const uint32_t event[2] = {item, price};
        FrBroadcast(kChCliEventTradeValue.code, uintptr_t(event), 0);
    }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }

    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Named(const wchar_t* name) const { return FrFindChildByName(page, StrHashNoCaseW(name)); }
    HFrame List() const { return CtlViewGetContent(Child(kVnTradeBuyChildList)); }
    HFrame Row(uint32_t item) const { return CtlFrameListGetItem(List(), int32_t(item)); }
    HFrame BuyButton() const { return Child(kVnTradeBuyChildBuy); }
    HFrame QuoteButton() const { return Child(kVnTradeBuyChildQuote); }
    HFrame Detail() const { return Child(kVnTradeBuyChildDetail); }
    uint32_t State() const {
        uint32_t state = 99;
        FrSend(page, kVnTradeGetState, {}, &state);
        return state;
    }
    uint32_t DetailItem() const {
        uint32_t item = 0;
        FrSend(Detail(), kVnItemGetItemOut, {}, &item);
        return item;
    }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
    static void RowClick(HFrame row) { FrNotify(row, kVnItemNotifyClick); }
    static VnSentQuote Asked(uint32_t item) { return {kVnTradeBuy, 0, {}, {item}}; }
    static VnSentTransaction Bought(uint32_t item, uint32_t price) {
        return {kVnTradeBuy, price, {}, {}, 0, {item}, {}};
    }

    // Item 10 quoted at 300; item 11 offered beside it.
    void Quoted() {
        Offered(10);
        Offered(11);
        Open();
        PriceList({10, 11}, {300, 0});
        Press(QuoteButton());
        Quote(10, 300);
        ASSERT_EQ(uint32_t(kVnTradeQuoted), State());
        TakeQuotes();
    }
};

}  // namespace

// The offer's scroll view carries the frame border, and the quote's
// background is a bordered panel of look A.
TEST_F(VnTradeBuy, TheOfferAndTheQuoteAreBordered) {
    Open();
    EXPECT_TRUE(FrHasHandler(FrGetChild(page, kVnTradeBuyChildList), UiFrameBorderProc));
    EXPECT_TRUE(FrHasHandler(FrGetChild(page, kVnTradeBuyChildBackground), UiFrameBorderProc));
}

TEST_F(VnTradeBuy, ProfessionButtonIconColumns) {
    const uint32_t kColumns[] = {10, 0, 1, 5, 4, 2, 3, 6, 7, 9, 8, 10};
    for (uint32_t p = 0; p <= kVnProfessionNone; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(kColumns[p] * 2, VnProfessionButtonImage(p, false));
        EXPECT_EQ(kColumns[p] * 2 + 1, VnProfessionButtonImage(p, true));
    }
    EXPECT_EQ(VnProfessionButtonImage(0, false), VnProfessionButtonImage(kVnProfessionNone, false));
}

// A new button speaks of no profession and has no tooltip; the profession
// brings its name as the tooltip.
TEST_F(VnTradeBuy, ProfessionButtonTakesItsProfessionAndName) {
    HFrame button = FrCreate(parent, 0, 3, VnProfessionButtonProc, 0, nullptr);
    uint32_t profession = 0;
    FrSend(button, kVnProfessionGet, {}, &profession);
    EXPECT_EQ(kVnProfessionNone, profession);
    EXPECT_FALSE(FrHasTip(button));
    FrSend(button, kVnProfessionSet, 9);
    FrSend(button, kVnProfessionGet, {}, &profession);
    EXPECT_EQ(9u, profession);
    EXPECT_TRUE(FrHasTip(button));
    // A toggle: a click checks it and tells the parent.
    TakeHeard();
    Press(button);
    uint32_t checked = 0;
    FrSend(button, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    const std::vector<Heard> heardNow = TakeHeard();
    EXPECT_NE(heardNow.end(), std::find(heardNow.begin(), heardNow.end(), Heard{3, kCtlBtnNotifyChecked.code, {0}}));
    FrDestroy(button);
}

// Ask, get the quote, buy at it, hear the result.
TEST_F(VnTradeBuy, QuoteThenBuyAtTheQuotedPrice) {
    Offered(10);
    Offered(11);
    Open(10, 5);
    EXPECT_FALSE(FrIsEnabled(QuoteButton()));
    PriceList({10, 11}, {300, 0});
    // The list selects its first row.
    EXPECT_TRUE(FrIsEnabled(QuoteButton()));
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    Press(QuoteButton());
    EXPECT_EQ(std::vector<VnSentQuote>{Asked(10)}, TakeQuotes());
    EXPECT_FALSE(FrIsEnabled(QuoteButton()));
    EXPECT_EQ(uint32_t(kVnTradeBuyQuoting), State());
    Quote(11, 50);  // not the one asked about
    EXPECT_EQ(uint32_t(kVnTradeBuyQuoting), State());
    EXPECT_FALSE(FrIsShown(Detail()));
    Quote(10, 300);
    EXPECT_EQ(uint32_t(kVnTradeQuoted), State());
    EXPECT_TRUE(FrIsShown(Detail()));
    EXPECT_FALSE(FrIsShown(QuoteButton()));
    EXPECT_FALSE(FrIsShown(Child(kVnTradeBuyChildHelpQuote)));
    EXPECT_EQ(10u, DetailItem());
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    Quote(10, 1);  // a second answer changes nothing
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    // The gold follows the quoted price both ways.
    SetGold(299);
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    SetGold(300);
    EXPECT_TRUE(FrIsEnabled(BuyButton()));
    Press(BuyButton());
    EXPECT_EQ(std::vector<VnSentTransaction>{Bought(10, 300)}, TakeTransactions());
    EXPECT_EQ(uint32_t(kVnTradeBuyPending), State());
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    Done(kVnBuy);  // another kind's result
    EXPECT_EQ(uint32_t(kVnTradeBuyPending), State());
    Done(kVnTradeBuy);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_TRUE(Played(144759));
    EXPECT_FALSE(FrIsShown(Detail()));
    EXPECT_TRUE(FrIsEnabled(QuoteButton()));
    // Neither the purchase nor its result gives a quote back.
    EXPECT_TRUE(TakeCancels().empty());
}

// The list clears the old selection first, which gives the quote back and
// hides it, then selects the new row, which may ask again.
TEST_F(VnTradeBuy, SelectingAnotherRowGivesTheQuoteBack) {
    Quoted();
    RowClick(Row(11));
    EXPECT_EQ(std::vector<uint32_t>{kVnTradeBuy}, TakeCancels());
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_FALSE(FrIsShown(Detail()));
    EXPECT_EQ(0u, DetailItem());
    EXPECT_FALSE(FrIsEnabled(BuyButton()));
    EXPECT_TRUE(FrIsEnabled(QuoteButton()));
    Press(QuoteButton());
    EXPECT_EQ(std::vector<VnSentQuote>{Asked(11)}, TakeQuotes());
}

// Not offered any more: the row goes before the error text shows.
TEST_F(VnTradeBuy, NotOfferedRemovesTheItem) {
    Offered(10);
    Offered(11);
    Open();
    PriceList({10, 11}, {300, 40});
    Press(QuoteButton());
    Failed(kVnTradeBuy, 10);
    EXPECT_FALSE(Row(10));
    EXPECT_TRUE(Row(11));
    HFrame error = Child(kVnTradeBuyChildError);
    ASSERT_TRUE(error);
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_EQ(std::vector<uint32_t>{kVnTradeBuy}, TakeCancels());
    // The next failure replaces the dialog; one of another kind or while
    // nothing is asked is not this page's.
    Failed(kVnTradeBuy, 3);
    EXPECT_EQ(error, Child(kVnTradeBuyChildError));
    Failed(kVnTradeSell, 3);
    EXPECT_EQ(error, Child(kVnTradeBuyChildError));
}

// What a tab change (code 70) and a failure do in each state: the pending
// purchase waits for its result, every other state goes idle, an open
// quote is given back.
TEST_F(VnTradeBuy, TabChangeAndFailureByState) {
    const struct {
        const char* what;
        uint32_t state;
        uint32_t afterTab;
        uint32_t cancels;
        bool failureShown;
    } kCases[] = {
        {"idle", kVnTradeIdle, kVnTradeIdle, 0, false},
        {"quote asked", kVnTradeBuyQuoting, kVnTradeIdle, 1, false},
        {"quote shown", kVnTradeQuoted, kVnTradeIdle, 1, false},
        {"purchase sent", kVnTradeBuyPending, kVnTradeBuyPending, 0, true},
    };
    Offered(10);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Open();
        PriceList({10}, {300});
        if (c.state != kVnTradeIdle)
            Press(QuoteButton());
        if (c.state == kVnTradeQuoted || c.state == kVnTradeBuyPending)
            Quote(10, 300);
        if (c.state == kVnTradeBuyPending)
            Press(BuyButton());
        ASSERT_EQ(c.state, State());
        TakeCancels();
        FrSend(page, kVnPageTabChanged);
        EXPECT_EQ(c.afterTab, State());
        EXPECT_EQ(c.cancels, TakeCancels().size());
        Failed(kVnTradeBuy, 5);
        EXPECT_EQ(c.failureShown, Child(kVnTradeBuyChildError) != 0);
        EXPECT_EQ(uint32_t(kVnTradeIdle), State());
        FrDestroy(window);
        TakeTransactions();
        TakeQuotes();
    }
}

// A page closed with a quote open gives it back.
TEST_F(VnTradeBuy, ClosingWithAnOpenQuoteGivesItBack) {
    Quoted();
    FrDestroy(window);
    EXPECT_EQ(std::vector<uint32_t>{kVnTradeBuy}, TakeCancels());
}

// With the profession filter the player's profession is checked and shown;
// the no-profession button shows the goods of professions 0 and 11.
TEST_F(VnTradeBuy, ProfessionFilter) {
    playerProfession = 9;
    Offered(20, 9);
    Offered(21, 0);
    Offered(22, 11);
    Offered(23, 3);
    Offered(24, 9);
    Open(kVnTradeTypeProfessions);
    for (int32_t id = kVnTradeBuyChildProfFirst; id <= kVnTradeBuyChildProfLast; ++id)
        ASSERT_TRUE(Child(id)) << id;
    PriceList({20, 21, 22, 23, 24}, {1, 2, 3, 4, 5});
    HFrame nine = Named(L"profBtn9");
    ASSERT_TRUE(nine);
    uint32_t checked = 0;
    FrSend(nine, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    auto shown = [this] {
        std::vector<uint32_t> out;
        for (uint32_t item : items)
            if (FrIsShown(Row(item)))
                out.push_back(item);
        return out;
    };
    EXPECT_EQ((std::vector<uint32_t>{20, 24}), shown());
    Press(Named(L"profBtn10"));
    FrSend(nine, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(0u, checked);
    EXPECT_EQ((std::vector<uint32_t>{21, 22}), shown());
    Press(Named(L"profBtn2"));  // profession 3
    EXPECT_EQ(std::vector<uint32_t>{23}, shown());
}

TEST_F(VnTradeBuy, NoProfessionButtonsForOtherTradeTypes) {
    Open(10);
    for (int32_t id = kVnTradeBuyChildProfFirst; id <= kVnTradeBuyChildProfLast; ++id)
        EXPECT_FALSE(Child(id)) << id;
}

// An unknown price shows its label in place of an amount; a new price list
// replaces the offer.
TEST_F(VnTradeBuy, UnknownPriceShowsItsLabel) {
    Offered(10);
    Offered(11);
    Open();
    PriceList({10, 11}, {300, 0});
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(10), kVnItemChildGold)));
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(10), kVnTradeItemChildGoldUnknown)));
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(11), kVnItemChildGold)));
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(11), kVnTradeItemChildGoldUnknown)));
    PriceList({11}, {0});
    EXPECT_FALSE(Row(10));
    EXPECT_TRUE(Row(11));
    // A price list for the other trader page is not this page's.
    PriceList({10}, {5}, kVnTradeSell);
    EXPECT_FALSE(Row(10));
}

// A price list whose lists are missing is refused whole.
TEST_F(VnTradeBuy, APriceListWithoutItsListsIsRefused) {
    Offered(10);
    Open();
    PriceList({10}, {300});
    const VnPriceList broken = {kVnTradeBuy, 3, nullptr, nullptr};
    FrBroadcast(kChCliEventPriceList.code, uintptr_t(&broken), 0);
    EXPECT_TRUE(Row(10));
}

// While a purchase waits, selecting another row asks nothing yet; the
// result's return to idle offers the quote for the new row. "Not offered"
// after a purchase keeps the offer: only a quote request names an item.
TEST_F(VnTradeBuy, APendingPurchaseHoldsTheQuoteButton) {
    Quoted();
    Press(BuyButton());
    TakeTransactions();
    RowClick(Row(11));
    EXPECT_EQ(uint32_t(kVnTradeBuyPending), State());
    EXPECT_FALSE(FrIsEnabled(QuoteButton()));
    Failed(kVnTradeBuy, 10);
    EXPECT_TRUE(Row(10));
    EXPECT_TRUE(Child(kVnTradeBuyChildError));
    EXPECT_EQ(uint32_t(kVnTradeIdle), State());
    EXPECT_TRUE(FrIsEnabled(QuoteButton()));
    Press(QuoteButton());
    EXPECT_EQ(std::vector<VnSentQuote>{Asked(11)}, TakeQuotes());
}
