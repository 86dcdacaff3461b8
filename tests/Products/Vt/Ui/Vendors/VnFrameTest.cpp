/*
 * Tests of the vendor window and its shared tables. The window adds one page per service record it
 * is sent, in arrival order. Each page sits as a child of the pages control under ids 0, 1 and so
 * on, with its tab at the bitwise complement of that id. Tab changes are broadcast to every page,
 * and a page's close notification or exit button destroys the window. Standalone tests cover the
 * page table per kind, the error text per kind and code, price rounding and the default services.
 */
#include "CtlButton.h"
#include "CtlPage.h"
#include "VnTestSupport.h"
#include "LogLines.h"
#include "ChCliCommand.h"
#include "PrApi.h"
#include "PrLocal.h"
#include <cmath>

// The vendor window: one tab per service record, the pages' contract
// (tab changes, closing) and the error texts of failed requests.

namespace {

// Every code 70 a page heard, by page frame.
std::vector<HFrame> s_tabChanges;
// Records only tab-change messages and passes every message on to FrDefProc, so the page handles
// it normally.
uintptr_t TabRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kVnPageTabChanged.code)
        s_tabChanges.push_back(m->frame);
    return FrDefProc(m, w, l);
}

// A service record whose kind's own words are all zero: no items, no
// texts.
struct BareRecord {
    // The open record comes first, so Add can hand the window a pointer to head; the words that
    // follow are left zero.
    VnOpenRecord head;
    uintptr_t words[8];
};
BareRecord Bare(uint32_t kind, uint32_t fresh = 0) { return {{kind, 77, 0, fresh}, {}}; }

class VnFrame : public VnTest {
protected:
    HFrame parent = 0;
    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        s_tabChanges.clear();
    }
    void TearDown() override { VnTest::TearDown(); }
    HFrame Window() {
        HFrame window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {10, 10}, {480, 380});
        return window;
    }
    static HFrame Pages(HFrame window) { return FrGetChild(window, kVnFrameChildPages); }
    static HFrame Page(HFrame window, int32_t id) { return FrGetChild(Pages(window), id); }
    // Tabs are keyed by the bitwise complement of the page id, so page 0's tab is child -1.
    static HFrame Tab(HFrame window, int32_t id) { return FrGetChild(Pages(window), ~id); }
    // A page's record starts with the open record.
    template <class R>
    static void Add(HFrame window, const R* record) {
        // A bare open record is sent as it is; any longer record sends its head member.
        if constexpr (std::is_same_v<R, VnOpenRecord>)
            FrSend(window, kVnFrameAddPage, record);
        else
            FrSend(window, kVnFrameAddPage, &record->head);
    }
};

}  // namespace

TEST_F(VnFrame, PageTableHasAProcedureAndATabTextPerKind) {
    const struct {
        uint32_t kind;
        FrProc proc;
        uint32_t text;
    } kRows[] = {
        {0, VnAcctNameSetProc, 0xE58D},     {1, VnBuyProc, 0x3C4},
        {2, VnCollectProc, 0x3C8},          {3, VnCraftProc, 0x3CC},
        {4, VnCustomizeProc, 0x3D1},        {5, VnGuildAddServiceProc, 0x3D4},
        {6, VnGuildAdjustFactionProc, 0x3F0}, {7, nullptr, 0x187CA},
        {8, VnGuildRegisterProc, 0x3FF},    {9, VnGuildTabardProc, 0x40C},
        {10, VnLearnSkillProc, 0x40E},      {11, VnSellProc, 0x415},
        {12, VnTradeBuyProc, 0x419},        {13, VnTradeSellProc, 0x420},
        {14, VnUnlockHeroProc, 0x8D6E},     {15, VnUnlockItemProc, 0x42F},
        {16, VnUnlockSkillProc, 0x435},
    };
    // The table must cover exactly kVnPageKinds kinds, so a new kind cannot slip in untested.
    ASSERT_EQ(std::size(kRows), kVnPageKinds);
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(r.proc, VnPageProcOf(r.kind));
        EXPECT_EQ(r.text, VnPageTabText(r.kind));
        EXPECT_EQ(r.proc != nullptr, VnPageKindHasPage(r.kind));
    }
    // Kinds past the table, up to the largest value, have no page.
    EXPECT_FALSE(VnPageKindHasPage(17));
    EXPECT_FALSE(VnPageKindHasPage(0xFFFFFFFFu));
}

TEST_F(VnFrame, TwoServicesGiveTwoTabsInTheirOrder) {
    HFrame window = Window();
    const VnBuyRecord buy = {{kVnBuy, 77, 0, 1}, 1.0f, 0, nullptr};
    const BareRecord craft = Bare(kVnCraft);
    Add(window, &buy);
    Add(window, &craft);
    ASSERT_TRUE(Page(window, 0));
    ASSERT_TRUE(Page(window, 1));
    EXPECT_FALSE(Page(window, 2));
    EXPECT_TRUE(FrHasHandler(Page(window, 0), VnBuyProc));
    EXPECT_TRUE(FrHasHandler(Page(window, 1), VnCraftProc));
    EXPECT_TRUE(Tab(window, 0));
    EXPECT_TRUE(Tab(window, 1));
    FrDestroy(window);
}

// Kinds come from the server: one without a page adds nothing, and the
// next good one still takes the next id.
TEST_F(VnFrame, KindsWithoutAPageAddNoTab) {
    HFrame window = Window();
    // Kind 7 is in the table but has no procedure, while 17 and 0xFFFFFFFF fall outside it; each
    // case logs once and creates no page 0.
    for (uint32_t kind : {7u, 17u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        LogLines log;
        const VnOpenRecord bad = {kind, 77, 0, 0};
        Add(window, &bad);
        EXPECT_EQ(1, log.Count(L"VnFrameProc(): vendor kind", 2));
        EXPECT_FALSE(Page(window, 0));
    }
    const BareRecord good = Bare(kVnLearnSkill);
    Add(window, &good);
    EXPECT_TRUE(FrHasHandler(Page(window, 0), VnLearnSkillProc));
    FrDestroy(window);
}

TEST_F(VnFrame, TabChangeReachesEveryPageHiddenOnesToo) {
    HFrame window = Window();
    const uint32_t kinds[] = {kVnCollect, kVnCraft, kVnLearnSkill};
    for (uint32_t kind : kinds) {
        const BareRecord record = Bare(kind);
        Add(window, &record);
    }
    for (int32_t id = 0; id < 3; ++id)
        FrAddHandler(Page(window, id), TabRecorder, 0);
    FrLayoutAll();
    // The page control tells the window that the user picked tab 2.
    FrNotify(Pages(window), kCtlPageNotifySelected, 2);
    EXPECT_EQ((std::vector<HFrame>{Page(window, 0), Page(window, 1), Page(window, 2)}), s_tabChanges);
    EXPECT_TRUE(FrIsValid(window));
    FrDestroy(window);
}

TEST_F(VnFrame, APageAskingToCloseClosesTheWholeWindow) {
    HFrame window = Window();
    const BareRecord a = Bare(kVnCollect), b = Bare(kVnCraft);
    Add(window, &a);
    Add(window, &b);
    // Other notifications of a page leave the window open.
    FrNotifyParent(Page(window, 1), 9, 0, 0);
    ASSERT_TRUE(FrIsValid(window));
    FrNotify(Page(window, 1), kVnPageNotifyClose);
    EXPECT_FALSE(FrIsValid(window));
}

TEST_F(VnFrame, ExitButtonOfAPageClosesTheWindow) {
    HFrame window = Window();
    const VnBuyRecord buy = {{kVnBuy, 77, 0, 1}, 1.0f, 0, nullptr};
    Add(window, &buy);
    HFrame exit = FrGetChild(Page(window, 0), kVnBuyChildExit);
    ASSERT_TRUE(exit);
    FrSend(exit, kCtlBtnClick);
    EXPECT_FALSE(FrIsValid(window));
}

TEST(VnErrorText, ByKindAndCode) {
    const struct {
        uint32_t kind, code, text;
    } kCases[] = {
        {8, 2, 1033},   {0, 2, 58770},  {1, 2, 1084},   {1, 13, 1084},  {1, 1, 58771}, {11, 3, 1083},
        {1, 4, 1084},   {1, 5, 1085},   {1, 6, 1086},   {1, 7, 1088},   {1, 8, 1089},  {1, 9, 1087},
        {1, 10, 1055},  {1, 11, 1064},  {1, 12, 1035},  {1, 14, 1034},  {1, 15, 1091}, {1, 16, 1084},
        {1, 17, 1090},  {1, 18, 1092},  {1, 19, 1093},  {1, 20, 1084},  {1, 0, 1084},  {99, 2, 1084},
        {1, 0xFFFFFFFF, 1084},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.code);
        EXPECT_EQ(c.text, VnErrorTextId(c.kind, c.code));
    }
}

TEST(VnPrice, RoundsInDoublePrecisionAndClamps) {
    const struct {
        double price;
        uint32_t rounded;
    } kCases[] = {
        {74.0, 74}, {3.0, 3}, {2.4, 2}, {2.6, 3}, {0.0, 0}, {-5.0, 0}, {4194303.0, 4194303},
        {4194304.0, 4194304}, {4294967294.6, 0xFFFFFFFFu}, {1e30, 0xFFFFFFFFu}, {std::nan(""), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(c.rounded, VnRoundPrice(c.price));
    }
}

// Without a stand-in the pages send through the character client and keep
// the switches in the player's preferences.
TEST(VnServicesReal, AreTheClientsOwn) {
    // Passing null restores the default services, after which each entry points at the character
    // client's or the preference store's own function.
    VnSetServices(nullptr);
    EXPECT_EQ(&ChCliVendorTransact, VnGetServices()->transact);
    EXPECT_EQ(&PrGetFlag, VnGetServices()->flagPref);
    EXPECT_EQ(&PrSetFlag, VnGetServices()->setFlagPref);
}

TEST_F(VnFrame, TheWindowMeasuresAsItsPages) {
    HFrame window = Window();
    const VnBuyRecord buy = {{kVnBuy, 77, 0, 1}, 1.0f, 0, nullptr};
    Add(window, &buy);
    Vec2 whole{}, pages{};
    // Both sizes are measured with no space offered, so the window's own size has to come from its
    // pages.
    FrMeasure(&whole, window, {0, 0});
    FrMeasure(&pages, Pages(window), {0, 0});
    EXPECT_GT(pages.x, 0.0f);
    EXPECT_GT(pages.y, 0.0f);
    EXPECT_EQ(pages.x, whole.x);
    EXPECT_EQ(pages.y, whole.y);
    FrDestroy(window);
}
