/*
 * Tests the page control through its messages and simulated clicks. Each test builds a control in
 * the fixture's parent and stacks Metrics on it, so the control's metrics query gets whatever
 * s_metrics holds. It then adds pages whose tabs measure by s_tabWidth and checks placement,
 * selection, notifications and measurement. SetUp resets the shared tables and metrics before
 * every test. It also wraps the hook in behaviour slot 0, so page notifications are unwrapped into
 * pageNotes besides being recorded. Tabs are reached as the control's children under the
 * complemented page id, and pages under the id itself.
 */
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlTestSupport.h"
#include "FrCodes.h"
#include <map>
#include <vector>

namespace {

using namespace CtlTest;

// The tabs measure as wide as the test says, by page id, with no insets of
// the button's added.
std::map<int32_t, float> s_tabWidth;
// Fields in order: page proc, tab proc, left inset, tab gap, page gap, row height and least tab
// width. SetUp restores no page proc, TabSize as the tab proc, a gap of 1 and rows 20 high. Tests
// change single fields before building a control.
CtlPageMetrics s_metrics;
std::vector<uintptr_t> s_metricsAsked;  // the single-page flag of every code 78

// The tab's child id is complemented back to its page id, e.g. ~3 gives 3. The map's operator[]
// yields 0 for a page whose width was never set. Insets answer 0, so the measured width is the
// placed width unless the row forces it narrower.
uintptr_t TabSize(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {s_tabWidth[~FrGetChildId(m->frame)], 20};
        return 0;
    }
    if (m->code == kFrCodeInsets.code)
        return 0;
    return FrDefProc(m, w, l);
}
// Behaves like TabSize but has its own address, so the single-look test can tell a replaced
// handler entry from the first.
uintptr_t OtherTabProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TabSize(m, w, l); }
// PageProcA and PageProcB do nothing of their own; only their distinct addresses matter, for the
// same check on page entries.
uintptr_t PageProcA(const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); }
uintptr_t PageProcB(const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); }

// Stacked on the control: answers code 78 as a window's skin would.
uintptr_t Metrics(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlPageMetrics.code) {
        // Kept in order, so a test can see which flag accompanied the first page and which
        // accompanied the second.
        s_metricsAsked.push_back(w);
        *reinterpret_cast<CtlPageMetrics*>(l) = s_metrics;
        return 0;
    }
    return FrDefProc(m, w, l);
}

class CtlPage : public CtlControls {
protected:
    std::vector<CtlPageNote> pageNotes;

    // The hook already in slot 0 is captured by value and called first, so its recording still
    // happens. Only notifications of the page-notify code are then copied out of the wrapping
    // record.
    void SetUp() override {
        CtlControls::SetUp();
        s_tabWidth.clear();
        s_metricsAsked.clear();
        s_metrics = {nullptr, TabSize, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
        auto record = s_behaviour[0].hook;
        s_behaviour[0].hook = [this, record](const FrMessage* m, uintptr_t w, uintptr_t l) {
            record(m, w, l);
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            if (m->code == kFrCodeChildNotify.code && r->code == kCtlPageNotifyPage.code)
                pageNotes.push_back(*FrWParam(kCtlPageNotifyPage, r));
        };
    }
    // The tab row (the control's top 20 units) lies across the screen's
    // middle row y = 480, so a click there hits it whichever way y runs.
    HFrame Pages(uint32_t style, float width, bool skin = true) {
        HFrame f = FrCreate(parent, style, 2, CtlPageProc, 0, nullptr);
        FrSetRect(f, {100, 310}, {width, 100});
        // Without Metrics the control answers its metrics query itself, which
        // DefaultMetricsAreTheControlsOwnAnswer relies on.
        if (skin)
            FrAddHandler(f, Metrics, 0);
        return f;
    }
    HFrame Add(HFrame control, int32_t id, float tabWidth = 50, Vec2 pageSize = {0, 0}) {
        // Set before the page is added, so any measure of the new tab finds its width.
        s_tabWidth[id] = tabWidth;
        HFrame page = CtlPageAddPage(control, nullptr, 0, id, X, 0);
        // The page's size goes into the fixture's s_measure table under its frame. The layout pass
        // then makes Placed read current rects.
        s_measure[page] = pageSize;
        FrLayoutAll();
        return page;
    }
    // Page id 3's tab is child ~3, i.e. -4, so tab ids never clash with non-negative page ids.
    static HFrame Tab(HFrame control, int32_t id) { return FrGetChild(control, ~id); }
    static int32_t Current(HFrame control) { return FrAsk(control, kCtlPageGetCurrent); }
    static uint32_t Checked(HFrame tab) {
        // Starts at 9, so a send that writes nothing reads as neither checked (1) nor unchecked
        // (0).
        uint32_t checked = 9;
        FrSend(tab, kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    // A click at x units from the control's left edge, in the tab row.
    void ClickTabRow(float x) { Click({100 + x, 480}); }
};

using CtlPageDeathTest = CtlPage;

TEST_F(CtlPage, FirstPageIsCurrentQuietlyAndAClickedTabSelectsItsPage) {
    HFrame c = Pages(0, 300);
    HFrame p0 = Add(c, 0, 50);
    EXPECT_EQ(0, Current(c));
    EXPECT_TRUE(NotesWith(kCtlPageNotifySelected.code).empty());
    HFrame p1 = Add(c, 1, 50);
    EXPECT_EQ(0, Current(c));
    EXPECT_TRUE(FrIsShown(p0));
    EXPECT_FALSE(FrIsShown(p1));
    // The first page became current without a selected notification, and its tab shows checked.
    EXPECT_EQ(1u, Checked(Tab(c, 0)));
    EXPECT_EQ(0u, Checked(Tab(c, 1)));

    ClickTabRow(60);  // the second tab: x 51 to 101
    auto selected = NotesWith(kCtlPageNotifySelected.code);
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(c, selected[0].frame);
    EXPECT_EQ(1u, selected[0].wparam);
    EXPECT_EQ(1, Current(c));
    EXPECT_FALSE(FrIsShown(p0));
    EXPECT_TRUE(FrIsShown(p1));
    EXPECT_EQ(0u, Checked(Tab(c, 0)));
    EXPECT_EQ(1u, Checked(Tab(c, 1)));
    // The selected tab gets priority 1 and the others -1.
    EXPECT_EQ(-1, FrGetPriority(Tab(c, 0)));
    EXPECT_EQ(1, FrGetPriority(Tab(c, 1)));

    // Selecting by code tells nobody, nor does the current page's tab.
    FrSend(c, kCtlPageSelect, 0);
    EXPECT_EQ(0, Current(c));
    // x 10 is tab 0, which is already current again after the coded select. The count stays at the
    // one note from the first click.
    ClickTabRow(10);
    EXPECT_EQ(1u, NotesWith(kCtlPageNotifySelected.code).size());
}

TEST_F(CtlPage, SinglePageLookHidesTheLoneTabUntilASecondPage) {
    HFrame c = Pages(kCtlPageSingleLook, 300);
    HFrame p0 = Add(c, 0, 50);
    EXPECT_FALSE(FrIsShown(Tab(c, 0)));
    // A lone page under the single look hides its tab, so the page fills all 300 x 100 with no row
    // taken off.
    ExpectRect({0, 0, 300, 100}, Placed(p0));
    HFrame p1 = Add(c, 1, 50);
    EXPECT_TRUE(FrIsShown(Tab(c, 0)));
    EXPECT_TRUE(FrIsShown(Tab(c, 1)));
    // The tab row is the top band, y 80 to 100 of a 100-high control. The second tab starts one
    // unit past the first's end.
    ExpectRect({0, 80, 50, 100}, Placed(Tab(c, 0)));
    ExpectRect({51, 80, 101, 100}, Placed(Tab(c, 1)));
    ExpectRect({0, 0, 300, 80}, Placed(p0));
    ExpectRect({0, 0, 300, 80}, Placed(p1));
}

TEST_F(CtlPage, TabsNarrowToFitTheRow) {
    struct Case {
        const char* name;
        float controlWidth;
        float leftInset;
        std::vector<float> measured;
        std::vector<float> placed;
    };
    const float sixth = 400.0f / 6;
    // Six of 100 in 400 each get 400 / 6. In 300 the three tabs are capped at 100 each, which only
    // the 300-wide one exceeds. With an inset of 300 nothing is left, and both end up 0 wide.
    const Case cases[] = {
        {"six of 100 share 400", 400, 0, {100, 100, 100, 100, 100, 100}, {sixth, sixth, sixth, sixth, sixth, sixth}},
        {"the wide one gives way", 300, 0, {300, 50, 50}, {100, 50, 50}},
        {"they fit as they are", 300, 0, {100, 50, 50}, {100, 50, 50}},
        // No width left at all: the search must end with nothing to share.
        {"no room", 300, 300, {100, 100}, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s_metrics.leftInset = k.leftInset;
        HFrame c = Pages(0, k.controlWidth);
        for (size_t i = 0; i < k.measured.size(); ++i)
            Add(c, int32_t(i), k.measured[i]);
        // Tabs start at the left inset, each one past the previous tab's end (the gap of 1), even
        // when they are squeezed.
        float x = k.leftInset;
        for (size_t i = 0; i < k.placed.size(); ++i) {
            SCOPED_TRACE(i);
            FrRect r = Placed(Tab(c, int32_t(i)));
            EXPECT_FLOAT_EQ(x, r.x0);
            EXPECT_FLOAT_EQ(k.placed[i], r.x1 - r.x0);
            EXPECT_FLOAT_EQ(80, r.y0);
            EXPECT_FLOAT_EQ(20, r.y1 - r.y0);
            x += k.placed[i] + 1;
        }
        // Each case's control is destroyed, so the next one is laid out alone in the parent.
        FrDestroy(c);
    }
}

TEST_F(CtlPage, WrappedTabsStartLowerRowsAndAddToTheHeight) {
    s_metrics.minTabWidth = 30;
    s_metrics.pageGap = 2;
    HFrame c = Pages(kCtlPageWrapTabs, 230);
    HFrame page = Add(c, 0, 100, {50, 30});
    for (int32_t id = 1; id < 5; ++id)
        Add(c, id, id == 4 ? 10 : 100);
    // Rows from the top band down: 0 and 1, then 2 and 3, then 4 (at its
    // least width 30, which would end at 202 + 30 + 1 > 230).
    const FrRect want[] = {{0, 80, 100, 100}, {101, 80, 201, 100}, {0, 60, 100, 80}, {101, 60, 201, 80}, {0, 40, 30, 60}};
    for (int32_t id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        ExpectRect(want[id], Placed(Tab(c, id)));
    }
    // Three tab rows reach down to y 40. The page keeps 0 to 40 less the page gap of 2, hence 38.
    ExpectRect({0, 0, 230, 38}, Placed(page));
    // The tallest page (30), two further rows and the first one.
    Vec2 size;
    FrMeasure(&size, c, {230, 500});
    EXPECT_FLOAT_EQ(50, size.x);
    EXPECT_FLOAT_EQ(30 + 2 * 20 + 20, size.y);
}

TEST_F(CtlPage, MeasureTakesTheLargestPageOrTheCurrentOne) {
    struct Case {
        uint32_t style;
        Vec2 want;
    };
    const Case cases[] = {
        {0, {90, 60 + 20}},
        {kCtlPageCurrentHeight, {90, 30 + 20}},
        {kCtlPageCurrentWidth, {40, 60 + 20}},
        {kCtlPageSingleLook, {90, 60 + 20}},
    };
    // The base height is the tallest page (60) plus one row (20). The current-height style uses
    // page 0's 30 instead, and current-width uses page 0's 40. Two pages under the single look
    // still show the row.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style);
        HFrame c = Pages(k.style, 300);
        Add(c, 0, 50, {40, 30});
        Add(c, 1, 50, {90, 60});  // hidden, and counted all the same
        Vec2 size;
        FrMeasure(&size, c, {300, 500});
        EXPECT_FLOAT_EQ(k.want.x, size.x);
        EXPECT_FLOAT_EQ(k.want.y, size.y);
        FrDestroy(c);
    }
    // One page under the single-page look has no tab row to add.
    HFrame c = Pages(kCtlPageSingleLook, 300);
    Add(c, 0, 50, {40, 30});
    Vec2 size;
    FrMeasure(&size, c, {300, 500});
    EXPECT_FLOAT_EQ(30, size.y);
}

TEST_F(CtlPage, DisabledTabIgnoresClicksAndReportsZero) {
    HFrame c = Pages(0, 300);
    Add(c, 0, 50);
    Add(c, 1, 50);
    FrSend(c, kCtlPageDisableTab, 1);
    // The answer is 1 for an enabled tab and 0 for a disabled one.
    EXPECT_EQ(0u, FrAsk(c, kCtlPageIsTabEnabled, 1));
    EXPECT_EQ(1u, FrAsk(c, kCtlPageIsTabEnabled, 0));
    // x 60 lands on the disabled second tab, so nothing is selected and no note is sent.
    ClickTabRow(60);
    EXPECT_TRUE(NotesWith(kCtlPageNotifySelected.code).empty());
    EXPECT_EQ(0, Current(c));
    FrSend(c, kCtlPageEnableTab, 1);
    EXPECT_EQ(1u, FrAsk(c, kCtlPageIsTabEnabled, 1));
    ClickTabRow(60);
    EXPECT_EQ(1, Current(c));
    // A page without a tab: nothing happens.
    FrSend(c, kCtlPageDisableTab, 7);
    FrSend(c, kCtlPageEnableTab, 7);
}

TEST_F(CtlPage, ChildIdsOfPagesAndTabs) {
    HFrame c = Pages(0, 300);
    HFrame p3 = Add(c, 3, 50);
    EXPECT_EQ(p3, FrGetChild(c, 3));
    EXPECT_EQ(~3, FrGetChildId(Tab(c, 3)));
    EXPECT_EQ(p3, FrAsk(c, kCtlPageGetFrame, 3));
    EXPECT_EQ(0u, FrAsk(c, kCtlPageGetFrame, 4));
    // The reverse lookup: a tab's child id ~3 gives back page id 3.
    EXPECT_EQ(3, FrAsk(c, kCtlPageGetTabPage, ~3));
    // The page's frame measures its parent (the layout follows its size).
    EXPECT_TRUE(FrTestStyle(p3, kFrStyleMeasureParent));
    EXPECT_TRUE(FrTestStyle(Tab(c, 3), uint32_t(kCtlBtnClickOnPress) | kFrStyleLayoutParent));
}

TEST_F(CtlPage, PageNotificationsAreWrapped) {
    HFrame c = Pages(0, 300);
    HFrame p2 = Add(c, 2, 50);
    // Code 9 from page 2 reaches the parent only inside the control's page notification. It
    // carries the page id, the inner code and the inner wparam.
    FrNotifyParent(p2, 9, 42, 0);
    ASSERT_EQ(1u, pageNotes.size());
    EXPECT_EQ(2, pageNotes[0].pageId);
    EXPECT_EQ(9u, pageNotes[0].code);
    EXPECT_EQ(42u, pageNotes[0].wparam);
    EXPECT_EQ("7", NoteCodes());
}

TEST_F(CtlPage, SelectingActivatesThePagesWindow) {
    HFrame mine = Make(0, {0, 0, 600, 400}, kFrStyleWindow, W, 5);
    HFrame other = Make(0, {600, 0, 1200, 400}, kFrStyleWindow, W, 6);
    HFrame c = FrCreate(mine, 0, 2, CtlPageProc, 0, nullptr);
    FrAddHandler(c, Metrics, 0);
    Add(c, 0, 50);
    Add(c, 1, 50);
    // The other window is made active first, so activating the page's window is an observable
    // change. The call log is cleared so only calls caused by the select are searched.
    FrActivateWindow(other);
    s_calls.clear();
    FrSend(c, kCtlPageSelect, 1);
    bool activated = false;
    for (const Call& call : CallsWith(kFrCodeActivate.code))
        if (call.frame == mine && call.wparam == 1)
            activated = true;
    EXPECT_TRUE(activated);
}

TEST_F(CtlPage, HandlerEntriesAreKeptAndReplacedUnderTheSingleLook) {
    s_metrics = {PageProcA, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
    HFrame c = Pages(kCtlPageSingleLook, 300);
    HFrame p0 = Add(c, 0, 50);
    HFrame t0 = Tab(c, 0);
    ASSERT_FALSE(s_metricsAsked.empty());
    // The first query, made while one page existed under the single look, passed 1 as its flag.
    EXPECT_EQ(1u, s_metricsAsked[0]);
    // The empty tab entry is there, on top of the button, and its index kept.
    uint32_t tabIndex = uint32_t(FrGetUserData(t0));
    uint32_t pageIndex = uint32_t(FrGetUserData(p0));
    EXPECT_EQ(FrGetRecord(t0)->chain.handlers.Count() - 1, tabIndex);
    EXPECT_EQ(FrGetRecord(p0)->chain.handlers.Count() - 1, pageIndex);
    EXPECT_EQ(nullptr, FrGetRecord(t0)->chain.handlers[tabIndex].proc);
    EXPECT_TRUE(FrHasHandler(p0, PageProcA));

    // New metrics for the second page. The control rewrites the entries at the stored indices, so
    // page 0 and tab 0 change procs in place, and the new page and tab get the new ones.
    s_metrics = {PageProcB, OtherTabProc, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
    s_metricsAsked.clear();
    s_tabWidth[1] = 50;
    HFrame p1 = CtlPageAddPage(c, nullptr, 0, 1, X, 0);
    ASSERT_FALSE(s_metricsAsked.empty());
    EXPECT_EQ(0u, s_metricsAsked[0]);
    EXPECT_EQ(OtherTabProc, FrGetRecord(t0)->chain.handlers[tabIndex].proc);
    EXPECT_EQ(PageProcB, FrGetRecord(p0)->chain.handlers[pageIndex].proc);
    EXPECT_FALSE(FrHasHandler(p0, PageProcA));
    EXPECT_TRUE(FrHasHandler(p1, PageProcB));
    EXPECT_TRUE(FrHasHandler(Tab(c, 1), OtherTabProc));
}

TEST_F(CtlPage, DefaultMetricsAreTheControlsOwnAnswer) {
    HFrame c = Pages(0, 300, false);
    CtlPageMetrics m;
    // 0xcc bytes make any field the control leaves unwritten differ from the expected defaults.
    memset(&m, 0xcc, sizeof m);
    FrSend(c, kCtlPageMetrics, 0, &m);
    EXPECT_EQ(nullptr, m.pageProc);
    EXPECT_EQ(nullptr, m.tabProc);
    EXPECT_FLOAT_EQ(0.0f, m.leftInset);
    EXPECT_FLOAT_EQ(1.0f, m.tabGap);
    EXPECT_FLOAT_EQ(0.0f, m.pageGap);
    EXPECT_FLOAT_EQ(20.0f, m.rowHeight);
    EXPECT_FLOAT_EQ(0.0f, m.minTabWidth);
    // The defaults in use: a 20-high row at the top, tabs 1 apart.
    HFrame p0 = CtlPageAddPage(c, nullptr, 0, 0, X, 0);
    CtlPageAddPage(c, nullptr, 0, 1, X, 0);
    FrLayoutAll();
    FrRect t0 = Placed(Tab(c, 0)), t1 = Placed(Tab(c, 1));
    EXPECT_FLOAT_EQ(80, t0.y0);
    // Adjacent tabs are separated by the default gap of 1.
    EXPECT_FLOAT_EQ(t0.x1 + 1, t1.x0);
    ExpectRect({0, 0, 300, 80}, Placed(p0));
}

TEST_F(CtlPageDeathTest, MisuseAsserts) {
    HFrame c = Pages(0, 300);
    Add(c, 0, 50);
    // Each misuse exits with code 1 and a message matching "CtlPage". The cases are a negative
    // page id, a tab lookup given a page id, a null out-pointer, page 5 with only page 0 added,
    // and adding page -2.
    EXPECT_EXIT(FrAsk(c, kCtlPageGetFrame, -1), testing::ExitedWithCode(1), "CtlPage");
    EXPECT_EXIT(FrAsk(c, kCtlPageGetTabPage, 0), testing::ExitedWithCode(1), "CtlPage");
    EXPECT_EXIT(FrSend(c, kCtlPageGetCurrent, {}, nullptr), testing::ExitedWithCode(1), "CtlPage");
    EXPECT_EXIT(FrAsk(c, kCtlPageIsTabEnabled, 5), testing::ExitedWithCode(1), "CtlPage");
    EXPECT_EXIT(CtlPageAddPage(c, nullptr, 0, -2, X, 0), testing::ExitedWithCode(1), "CtlPage");
}

}  // namespace
