/*
 * Runs a tabbed page control. Each page is a child frame with a non-negative id, and its tab is a
 * button child whose id is the page id's bitwise complement, so the sign of a child id tells tabs
 * from pages. Adding a page creates a hidden page and its tab, and the first page added is
 * selected; selecting shows one page and checks and raises its tab. Layout asks the control's
 * message chain for metrics, puts tabs in rows along the top and gives every page the height left
 * below them; measuring adds the tab rows to the page sizes. The Page record lives in the frame's
 * user data from create to destroy and holds the current id and the last arrangement's tab span,
 * which measuring reads.
 */
#include "CtlPage.h"
#include "CtlDump.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrRect.h"
#include "Mem.h"
#include <cmath>
#include <limits>

namespace {

constexpr const char* kSource = "CtlPage";
// Tabs are buttons that click on press and lay out as children of the control.
constexpr uint32_t kTabStyle = uint32_t(kCtlBtnClickOnPress) | kFrStyleLayoutParent;  // 0x10100
// Capacity of every child array here; Collect asserts when more children of one kind exist.
constexpr uint32_t kMaxTabs = 64;

// Per-control state, allocated on create and freed on destroy.
struct Page {
    HFrame frame;
    int32_t current;  // -1: none
    // The placed tabs of the last arrangement, for the wrapped height.
    float lowestTabY;
    float highestTabY;
    float tallestTab;
    uint32_t placedTabs;
};

// The control's Page, valid only between create and destroy, which the assert checks.
Page* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<Page*>(*m->userData);
}

// Maps a page id to its tab's child id and back, since ~ is its own inverse: page 0 has tab -1,
// page 5 has tab -6.
int32_t TabId(int32_t pageId) { return ~pageId; }

HFrame PageFrame(HFrame control, int32_t pageId) {
    ASSERT_AS(pageId >= 0, kSource);
    return FrGetChild(control, pageId);
}

HFrame TabFrame(HFrame control, int32_t pageId) {
    ASSERT_AS(pageId >= 0, kSource);
    return FrGetChild(control, TabId(pageId));
}

// Children of one kind in creation order.
uint32_t Collect(HFrame control, bool tabs, bool shownOnly, HFrame* out, uint32_t capacity) {
    // One pass over the children in creation order. A child is kept when the sign of its id
    // matches the kind asked for and, with shownOnly, when it is also shown.
    uint32_t count = 0;
    for (HFrame f = FrGetChildByOrder(control, kFrFirstChild, 0); f; f = FrGetChildByOrder(control, kFrNextChild, f)) {
        if ((FrGetChildId(f) < 0) != tabs || (shownOnly && !FrIsShown(f)))
            continue;
        ASSERT_AS(count < capacity, kSource);
        out[count++] = f;
    }
    return count;
}

// Counts all tabs, shown or not.
uint32_t TabCount(HFrame control) {
    HFrame tabs[kMaxTabs];
    return Collect(control, true, false, tabs, kMaxTabs);
}

// The single look applies only with its style and while fewer than two tabs exist, so adding a
// second page turns it off.
bool SingleLook(HFrame control) { return FrTestStyle(control, kCtlPageSingleLook) && TabCount(control) < 2; }

// Asked of the whole chain, so that a window stacked on the control may answer.
CtlPageMetrics AskMetrics(HFrame control, bool single) {
    CtlPageMetrics metrics = {};
    // wparam 1 asks for the single-look metrics; fields that nobody answers stay zero.
    FrSend(control, kCtlPageMetrics, single ? 1 : 0, &metrics);
    return metrics;
}

// Does nothing when id is already current; byUser only decides whether the selection notice goes
// out.
void Select(Page* page, int32_t id, bool byUser) {
    ASSERT_AS(id >= 0, kSource);
    if (id == page->current)
        return;
    HFrame control = page->frame;
    HFrame next = PageFrame(control, id);
    ASSERT_AS(next, kSource);
    // The old page is hidden and its tab unchecked and lowered before the new one is shown, so at
    // most one page is visible and one tab is checked.
    if (page->current >= 0) {
        if (HFrame old = PageFrame(control, page->current))
            FrShow(old, 0);
        if (HFrame tab = TabFrame(control, page->current)) {
            FrSend(tab, kCtlBtnSetChecked, 0);
            FrSetPriority(tab, -1);
        }
    }
    FrShow(next, 1);
    if (HFrame tab = TabFrame(control, id)) {
        FrSend(tab, kCtlBtnSetChecked, 1);
        FrSetPriority(tab, 1);
    }
    // Clearing content and requesting layout make the control place its children again. When its
    // size follows the current page, the size is stale as well.
    FrClearContent(control);
    FrRequestLayout(control);
    if (FrTestStyle(control, kCtlPageCurrentHeight | kCtlPageCurrentWidth))
        FrInvalidateSize(control);
    // Current changes before activation and the notice, so a GetCurrent from then on answers the
    // new id.
    page->current = id;
    FrActivateWindow(next);
    if (byUser)
        FrNotify(control, kCtlPageNotifySelected, id);
}

// Creates the page frame hidden plus its tab, installs the metrics' handlers on both and keeps
// each handler's index in that child's user data.
HFrame AddPage(Page* page, const CtlPageNew* added) {
    ASSERT_AS(added && added->id >= 0, kSource);
    HFrame control = page->frame;
    HFrame frame =
        FrCreate(control, added->style | kFrStyleMeasureParent, added->id, added->proc, added->param, nullptr);
    FrShow(frame, 0);
    // The tab text pointer goes to the button as its create parameter.
    HFrame tab = FrCreate(control, kTabStyle, TabId(added->id), CtlBtnProc, uintptr_t(added->tabText), nullptr);
    FrSetPriority(tab, -1);
    // Empty entries too: their indexes let a later answer replace exactly them.
    CtlPageMetrics metrics = AskMetrics(control, SingleLook(control));
    FrSetUserData(tab, FrAddHandler(tab, metrics.tabProc, 0));
    FrSetUserData(frame, FrAddHandler(frame, metrics.pageProc, 0));
    // The first page added is selected at once; in the single look its lone tab is hidden.
    if (page->current < 0) {
        Select(page, added->id, false);
        if (FrTestStyle(control, kCtlPageSingleLook))
            FrShow(tab, 0);
    } else if (FrTestStyle(control, kCtlPageSingleLook)) {
        // Reached when a page is added to a single-look control that already has one. The new tab
        // makes two, so the metrics were asked for the tabbed look; the earlier children get those
        // handlers at their stored indexes, and their tabs are shown.
        HFrame children[2 * kMaxTabs];
        uint32_t count = Collect(control, false, false, children, kMaxTabs);
        count += Collect(control, true, false, children + count, kMaxTabs);
        for (uint32_t i = 0; i < count; ++i) {
            HFrame f = children[i];
            if (f == frame || f == tab)
                continue;
            bool isTab = FrGetChildId(f) < 0;
            FrSetHandler(f, uint32_t(FrGetUserData(f)), isTab ? metrics.tabProc : metrics.pageProc, 0);
            if (isTab)
                FrShow(f, 1);
        }
    }
    FrClearContent(control);
    FrRequestLayout(control);
    return frame;
}

// The common width cap that fits the shown tabs into the available width:
// the widest tab below the cap becomes the cap until they fit, or, once the
// widest is narrower than an even share, every tab gets the even share.
float TabCap(const HFrame* tabs, uint32_t count, float available, float gap) {
    // With available 100, gap 0 and tabs 50, 40, 20: the first pass sums 110, so the cap becomes
    // 50. The second pass still sums 110, and the widest below 50 is 40, so the cap becomes 40.
    // The third pass sums 40+40+20 = 100 and returns 40.
    float cap = std::numeric_limits<float>::infinity();
    for (;;) {
        float sum = 0;
        float widest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            Vec2 size;
            FrMeasure(&size, tabs[i], {0, 0});
            float width = std::min(size.x, cap);
            sum += width + gap;
            if (width < cap && width > widest)
                widest = width;
        }
        if (sum <= available || !count)
            return cap;
        float share = available / float(count);
        // No tab below the cap means the cap cannot drop further (no width
        // left at all): the even share ends the search instead of looping.
        if (widest < share || !(widest < cap))
            return share;
        cap = widest;
    }
}

// Further tab rows of the last arrangement, on whole numbers.
uint32_t ExtraRows(const Page* page) {
    // Extra rows come from the spread between the highest and lowest tab rows, cut to whole
    // numbers. Rows at y 180 and 160 with a row height of 20 give a span of 20 and one extra row.
    // No placed tabs, or a row height below 1, give none.
    if (!page->placedTabs)
        return 0;
    int32_t tallest = int32_t(page->tallestTab);
    if (tallest <= 0)
        return 0;
    int32_t span = int32_t(page->highestTabY) - int32_t(page->lowestTabY);
    return span > 0 ? uint32_t(span / tallest) : 0;
}

// Lays out on each laid-out notice: tabs first, then every page in the area below them. y grows
// upward here: the first tab row sits at the client height minus one row, and wrapped rows go down
// from it.
void Arrange(Page* page, const FrLaidOutRecord* record) {
    HFrame control = page->frame;
    float w = record->clientWidth;
    float h = record->clientHeight;
    HFrame pages[kMaxTabs];
    uint32_t pageCount = Collect(control, false, false, pages, kMaxTabs);
    bool single = SingleLook(control);
    CtlPageMetrics metrics = AskMetrics(control, single);
    float contentHeight = h;
    page->placedTabs = 0;
    bool wrap = FrTestStyle(control, kCtlPageWrapTabs) != 0;
    uint32_t rowsBefore = ExtraRows(page);
    // In the single look no tabs are placed, and pages fill the whole client height.
    if (!single) {
        HFrame tabs[kMaxTabs];
        uint32_t count = Collect(control, true, true, tabs, kMaxTabs);
        float cap = std::numeric_limits<float>::infinity();
        // Without wrapping, every tab shares one width cap so the row fits the width after the
        // left inset; with wrapping the cap stays infinite. The minimum tab width still wins over
        // the cap.
        if (!wrap)
            cap = TabCap(tabs, count, std::max(0.0f, w - metrics.leftInset), metrics.tabGap);
        float x = metrics.leftInset;
        float y = h - metrics.rowHeight;
        float low = y, high = y;
        for (uint32_t i = 0; i < count; ++i) {
            Vec2 size;
            FrMeasure(&size, tabs[i], {0, 0});
            float width = std::max(std::min(size.x, cap), metrics.minTabWidth);
            // A tab wider than the whole row stays on its own row rather
            // than leaving an empty one above it.
            if (wrap && x > metrics.leftInset && x + width + metrics.tabGap > w) {
                x = metrics.leftInset;
                y -= metrics.rowHeight;
            }
            // Each tab gets one row height, and x moves on by its width plus the gap.
            FrSetRect(tabs[i], {x, y}, {width, metrics.rowHeight});
            x += width + metrics.tabGap;
            low = std::min(low, y);
            high = std::max(high, y);
        }
        // With no shown tabs, placedTabs stays 0, so ExtraRows answers 0.
        if (count) {
            page->lowestTabY = low;
            page->highestTabY = high;
            page->tallestTab = metrics.rowHeight;
            page->placedTabs = count;
        }
        // Pages end one page gap below the last row's bottom; even without shown tabs, y still
        // leaves one row free.
        contentHeight = std::max(0.0f, y - metrics.pageGap);
    }
    for (uint32_t i = 0; i < pageCount; ++i)
        FrSetRect(pages[i], {0, 0}, {w, contentHeight});
    // The wrapped height follows the rows; ask again only when they changed,
    // so that a layout does not keep asking for itself.
    if (wrap && ExtraRows(page) != rowsBefore)
        FrInvalidateSize(control);
}

// The size is the largest page in each direction, or the current page's size on an axis whose
// current-height or current-width style is set (zero with no current page), plus the tab rows.
void Measure(Page* page, const FrMeasureRecord* record) {
    HFrame control = page->frame;
    HFrame pages[kMaxTabs];
    uint32_t count = Collect(control, false, false, pages, kMaxTabs);
    Vec2 out = {0, 0};
    Vec2 current = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        Vec2 size;
        FrMeasure(&size, pages[i], {record->availableWidth, record->availableHeight});
        out.x = std::max(out.x, size.x);
        out.y = std::max(out.y, size.y);
        if (FrGetChildId(pages[i]) == page->current)
            current = size;
    }
    if (FrTestStyle(control, kCtlPageCurrentHeight))
        out.y = current.y;
    if (FrTestStyle(control, kCtlPageCurrentWidth))
        out.x = current.x;
    bool single = SingleLook(control);
    CtlPageMetrics metrics = AskMetrics(control, single);
    // Wrapped rows come from the last arrangement's span, not from measuring the tabs here.
    if (FrTestStyle(control, kCtlPageWrapTabs)) {
        HFrame tabs[kMaxTabs];
        if (Collect(control, true, true, tabs, kMaxTabs))
            out.y += float(ExtraRows(page)) * metrics.rowHeight;
    }
    // One row for the first tab row whenever the single look is off.
    if (!single)
        out.y += metrics.rowHeight;
    *record->size = out;
}

// Notices from pages are passed on, wrapped with the page id. From tabs only a click matters, and
// it selects the tab's page as a user selection.
void ChildNotify(Page* page, const FrNotifyRecord* record) {
    // The framework's own notices (created, destroyed, ...) are not the page's.
    if (record->code <= kFrNotifyPressed.code)
        return;
    if (record->childId >= 0) {
        CtlPageNote note = {record->childId, record->code, record->wparam};
        FrNotify(page->frame, kCtlPageNotifyPage, &note);
    } else if (record->code == kCtlBtnNotifyClicked.code) {
        Select(page, ~record->childId, true);
    }
}

// The answer word of a code that answers through lparam.
template <class W, class T>
T* Out(FrCode<W, T*> code, uintptr_t l) {
    ASSERT_AS(l, kSource);
    return FrLParam(code, l);
}

}  // namespace

// Message procedure of the control; every message except the metrics query also reaches FrDefProc
// after being handled.
uintptr_t CtlPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes the default control procedure the base before the frame is created.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kSource);
        // The user data slot must be empty here; current starts at -1, with no page selected.
        auto* page = static_cast<Page*>(MEM_ALLOC(sizeof(Page), 0));
        *page = {m->frame, -1, 0, 0, 0, 0};
        *m->userData = reinterpret_cast<uintptr_t>(page);
        break;
    }
    case kFrCodeDestroy.code:
        MemFree(Object(m));
        *m->userData = 0;
        break;
    case kFrCodeChildNotify.code:
        ChildNotify(Object(m), FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeLaidOut.code:
        Arrange(Object(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        Measure(Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kCtlPageAdd.code: {
        HFrame frame = AddPage(Object(m), FrWParam(kCtlPageAdd, w));
        if (l)
            *FrLParam(kCtlPageAdd, l) = frame;
        break;
    }
    // Both codes take a page id in wparam and reach the same tab; only the code decides whether it
    // is enabled.
    case kCtlPageDisableTab.code:
    case kCtlPageEnableTab.code:
        if (HFrame tab = TabFrame(m->frame, FrWParam(kCtlPageEnableTab, w)))
            FrEnable(tab, m->code == kCtlPageEnableTab.code);
        break;
    case kCtlPageGetCurrent.code:
        *Out(kCtlPageGetCurrent, l) = Object(m)->current;
        break;
    case kCtlPageGetFrame.code:
        *Out(kCtlPageGetFrame, l) = PageFrame(m->frame, FrWParam(kCtlPageGetFrame, w));
        break;
    // Turns a tab's child id back into its page id; wparam must be negative.
    case kCtlPageGetTabPage.code:
        ASSERT_AS(FrWParam(kCtlPageGetTabPage, w) < 0, kSource);
        *Out(kCtlPageGetTabPage, l) = ~FrWParam(kCtlPageGetTabPage, w);
        break;
    case kCtlPageIsTabEnabled.code: {
        uint32_t* out = Out(kCtlPageIsTabEnabled, l);
        HFrame tab = TabFrame(m->frame, FrWParam(kCtlPageIsTabEnabled, w));
        ASSERT_AS(tab, kSource);
        *out = FrIsEnabled(tab) ? 1 : 0;
        break;
    }
    case kCtlPageSelect.code:
        Select(Object(m), FrWParam(kCtlPageSelect, w), false);
        break;
    // The control's own default metrics; returning here keeps FrDefProc from seeing the query.
    case kCtlPageMetrics.code:
        *Out(kCtlPageMetrics, l) = {nullptr, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Packs the arguments for kCtlPageAdd; the result is 0 when nothing writes the frame back.
HFrame CtlPageAddPage(HFrame control, const uint16_t* tabText, uint32_t style, int32_t id, FrProc proc,
                      uintptr_t param) {
    CtlPageNew added = {tabText, style, id, proc, param};
    HFrame frame = 0;
    FrSend(control, kCtlPageAdd, &added, &frame);
    return frame;
}

// Registers the procedure with the dump under the name "CtlPage" during static initialisation.
static const bool s_pageDescribed = FrDumpDescribe(CtlPageProc, "CtlPage", false, nullptr);
