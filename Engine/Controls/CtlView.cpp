/*
 * Implements a scrolling view in which a clip child holds one content child, with an optional
 * header and up to two scroll bars docked around it. Each layout measures the content, makes or
 * destroys each bar depending on overflow, docks bars, header and clip, sets the bars' page and
 * range, places the content and sets the clip's scroll offset from the bar positions. Bar
 * notifications and the position codes move the content again. Codes the view does not know go on
 * to the content, and the content's notifications go on to the view's parent unchanged. A resize
 * notification carries old and new bar states whenever the content size changes.
 */
#include "CtlView.h"
#include "CtlDump.h"
#include "CtlScroll.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Mem.h"
#include <cmath>
#include <new>

namespace {

constexpr const char* kSource = "CtlView";
// The clip, header and bars are children of the view, while the content is child 0 of the clip, so
// kClipId and kContentId being both 0 do not collide.
constexpr int32_t kClipId = 0, kHeaderId = 1, kHScrollId = 2, kVScrollId = 3, kContentId = 0;
constexpr uint32_t kChildStyle = kFrStyleLayoutParent | kFrStyleMeasureParent;  // 0x300
// Content must exceed the room by more than this to need a bar, e.g. 200.05 in a room of 200 needs
// none and 200.2 does.
constexpr float kFitTolerance = 0.1f;
// Space cut from the room beside each docked bar.
constexpr float kBarGap = 4;

// Per-view state, placement-constructed at create. step drives line and wheel scrolling, and a
// page step keeps one step of overlap; barsShown is applied to every bar at each layout.
struct View {
    uint32_t step = 32;
    HFrame frame = 0;
    uint32_t barsShown = 1;
    // The content size of the last layout. Laying out can lay the view out
    // again from inside (new bars, the content's own size): the change is
    // told once, by whichever pass sees it first.
    Vec2 contentSize = {0, 0};
};

View* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<View*>(*m->userData);
}

// 0 when there is no clip or no content yet.
HFrame Content(HFrame view) {
    HFrame clip = FrGetChild(view, kClipId);
    return clip ? FrGetChild(clip, kContentId) : 0;
}

// A missing bar reports all zeros.
void StateOf(HFrame bar, CtlViewScrollState* state) {
    *state = {0, 0, 0, 0};
    if (!bar)
        return;
    const FrCodePair range = FrAsk(bar, kCtlScrollGetRange);
    state->page = FrAsk(bar, kCtlScrollGetPage);
    state->min = uint32_t(range.first);
    state->max = uint32_t(range.second);
    state->position = uint32_t(FrAsk(bar, kCtlScrollGetPos));
}

int32_t PosOf(HFrame bar) { return bar ? FrAsk(bar, kCtlScrollGetPos) : 0; }

// The clip frame's offset shows the content from the bars' positions.
void MoveContent(HFrame view) {
    HFrame clip = FrGetChild(view, kClipId);
    if (!clip)
        return;
    float x = -float(PosOf(FrGetChild(view, kHScrollId)));
    float y = float(PosOf(FrGetChild(view, kVScrollId)));
    FrSetScrollOffset(clip, {x, y});
}

// Only the clip's child notifications are intercepted; everything else gets default handling.
uintptr_t ClipProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        // The content's own notifications go on to the view's parent as
        // they came: the view does not know their types.
        const FrNotifyRecord* r = FrWParam(kFrCodeChildNotify, w);
        if (r->code > kFrNotifyPressed.code)
            return FrNotifyParent(m->frame, r->code, r->wparam, r->lparam);
    }
    return FrDefProc(m, w, l);
}

// Every child gets the layout-parent and measure-parent styles on top of its own; a null
// description asserts.
void MakeChild(HFrame parent, int32_t id, const CtlViewChild* child) {
    ASSERT_AS(child, kSource);
    FrCreate(parent, child->style | kChildStyle, id, child->proc, child->param, nullptr);
}

// Bars on both vertical sides or both horizontal sides assert. The clip starts unscrolled with all
// its mouse flags cleared; the content is made only when the create data names one.
void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    bool bothV = (m->style & kCtlViewVScrollLeft) && (m->style & kCtlViewVScrollRight);
    bool bothH = (m->style & kCtlViewHScrollBottom) && (m->style & kCtlViewHScrollTop);
    ASSERT_AS(!bothV && !bothH, kSource);
    View* view = new (MEM_ALLOC(sizeof(View), 0)) View;
    view->frame = m->frame;
    *m->userData = reinterpret_cast<uintptr_t>(view);
    HFrame clip = FrCreate(m->frame, kChildStyle, kClipId, ClipProc, 0, nullptr);
    FrSetScrollOffset(clip, {0, 0});
    FrMouseSetFlags(clip, 0, 0xffffffffu);
    auto* content = FrCreateData<const CtlViewChild*>(w);
    if (content)
        MakeChild(clip, kContentId, content);
}

void Destroy(const FrMessage* m) {
    View* view = Object(m);
    view->~View();
    MemFree(view);
    *m->userData = 0;
}

Vec2 SizeOf(const FrRect& r) { return {r.x1 - r.x0, r.y1 - r.y0}; }

// Makes or drops one bar; a bar docks into r and leaves a gap beside it.
HFrame PlaceBar(const FrMessage* m, View* view, int32_t id, bool wanted, uint32_t style, uint32_t dock,
                uint32_t gapEdge, FrProc barProc, FrRect* r) {
    // A bar exists only while wanted: an unwanted bar is destroyed, a wanted one is created at
    // first need with CtlScrollProc and, when one was supplied, the extra handler. Its visibility
    // follows barsShown at every layout, and it is docked into r either way.
    HFrame bar = FrGetChild(m->frame, id);
    if (!wanted) {
        if (bar)
            FrDestroy(bar);
        return 0;
    }
    if (!bar) {
        bar = FrCreate(m->frame, style, id, CtlScrollProc, 0, nullptr);
        if (barProc)
            FrAddHandler(bar, barProc, 0);
    }
    FrShow(bar, view->barsShown ? 1 : 0);
    FrDock(bar, dock, r, nullptr);
    FrRectInset(gapEdge, r, kBarGap);
    return bar;
}

void SetBar(HFrame bar, float page, float extent) {
    if (!bar)
        return;
    FrSend(bar, kCtlScrollSetPage, uint32_t(MathRoundI(page)));
    const CtlScrollRange range = {0, int32_t(std::ceil(extent))};
    FrSend(bar, kCtlScrollSetRange, &range);
}

// Runs on every laid-out message; old bar states are read before any bar changes so the resize
// notification can carry both.
void Layout(const FrMessage* m, View* view, const FrLaidOutRecord* record) {
    HFrame content = Content(m->frame);
    if (!content)
        return;
    FrRect r = {0, 0, record->clientWidth, record->clientHeight};
    bool h = (m->style & (kCtlViewHScrollBottom | kCtlViewHScrollTop)) != 0;
    bool v = (m->style & (kCtlViewVScrollLeft | kCtlViewVScrollRight)) != 0;
    bool keep = (m->style & kCtlViewKeepBars) != 0;
    HFrame header = FrGetChild(m->frame, kHeaderId);
    bool headerShown = header && FrIsShown(header);

    // First pass: the header is measured out of a copy of the room, and the content is measured
    // with 0, meaning unlimited, on each axis that may scroll.
    FrRect room = r;
    if (headerShown) {
        Vec2 total = {0, 0};
        FrDockMeasure(header, 0x130, &room, &total, nullptr);
    }
    Vec2 a = SizeOf(room);
    Vec2 available = {h ? 0 : a.x, v ? 0 : a.y};
    Vec2 size;
    FrMeasure(&size, content, available);
    CtlViewChange change = {};
    StateOf(FrGetChild(m->frame, kHScrollId), &change.oldH);
    StateOf(FrGetChild(m->frame, kVScrollId), &change.oldV);

    // The bar handler comes from asking the view itself, so a handler added to the view can supply
    // it.
    const FrProc proc = FrAsk(m->frame, kCtlViewAskBarProc);

    bool left = (m->style & kCtlViewVScrollLeft) != 0;
    // The vertical bar is cut from r first, then the horizontal one, and the header is docked into
    // what both leave; the keep-bars style keeps a bar even when everything fits.
    HFrame vbar = PlaceBar(m, view, kVScrollId, v && (keep || a.y + kFitTolerance < size.y), 0x100,
                           left ? 0xC4 : 0xC8, left ? kFrDockLeft : kFrDockRight, proc, &r);
    bool bottom = (m->style & kCtlViewHScrollBottom) != 0;
    HFrame hbar = PlaceBar(m, view, kHScrollId, h && (keep || a.x + kFitTolerance < size.x),
                           kCtlScrollHorizontal | 0x100, bottom ? 0x121 : 0x130, bottom ? kFrDockBottom : kFrDockTop,
                           proc, &r);
    if (headerShown)
        FrDock(header, 0x130, &r, nullptr);

    // The room left for the content; the scrolled axes are unlimited when measuring.
    Vec2 left2 = SizeOf(r);
    // If the bars took room, the content is measured once more against the smaller room; which
    // bars exist is not decided again.
    if (left2.x != a.x || left2.y != a.y) {
        a = left2;
        available = {hbar ? 0 : a.x, vbar ? 0 : a.y};
        FrMeasure(&size, content, available);
    }
    SetBar(vbar, a.y, size.y);
    SetBar(hbar, a.x, size.x);
    FrDock(FrGetChild(m->frame, kClipId), 0x60, &r, nullptr);

    // With align-right, narrower content is offset to the right edge. Vertically a room of 300 and
    // content of 100 give y 200, or 0 with align-bottom.
    float x = ((m->style & kCtlViewAlignRight) && size.x < a.x) ? a.x - size.x : 0;
    float y = ((m->style & kCtlViewAlignBottom) && size.y < a.y) ? 0 : a.y - size.y;
    FrSetRect(content, {x, y}, size);
    MoveContent(m->frame);

    // The view takes wheel input only while a shown bar exists.
    bool takesWheel = (vbar && FrIsShown(vbar)) || (hbar && FrIsShown(hbar));
    if (takesWheel)
        FrMouseSetFlags(m->frame, kFrMouseWheel, 0);
    else
        FrMouseSetFlags(m->frame, 0, kFrMouseWheel);

    Vec2 oldSize = view->contentSize;
    if (size.x != oldSize.x || size.y != oldSize.y) {
        view->contentSize = size;
        change.oldWidth = oldSize.x;
        change.oldHeight = oldSize.y;
        change.newWidth = size.x;
        change.newHeight = size.y;
        StateOf(hbar, &change.newH);
        StateOf(vbar, &change.newV);
        FrNotify(m->frame, kCtlViewNotifyResized, &change);
    }
}

// The view asks for its content's own size, capped by any positive available size; with no content
// it is 0 by 0.
void Measure(const FrMessage* m, const FrMeasureRecord* record) {
    HFrame content = Content(m->frame);
    if (!content) {
        *record->size = {0, 0};
        return;
    }
    Vec2 size;
    FrMeasure(&size, content, {record->availableWidth, record->availableHeight});
    if (record->availableWidth > 0)
        size.x = std::fmin(size.x, record->availableWidth);
    if (record->availableHeight > 0)
        size.y = std::fmin(size.y, record->availableHeight);
    *record->size = size;
}

// No bar or an unchanged position does nothing; otherwise the bar moves and the clip offset
// follows at once.
void SetPos(HFrame view, int32_t id, int32_t position) {
    HFrame bar = FrGetChild(view, id);
    if (!bar || PosOf(bar) == position)
        return;
    FrSend(bar, kCtlScrollSetPos, position);
    MoveContent(view);
}

// Line steps animate by step and page steps by page minus step, e.g. page 300 and step 32 animate
// by 268. A go-to sets the position directly and moves the content.
uintptr_t BarNotified(const FrMessage* m, View* view, const FrNotifyRecord* r) {
    int32_t step = int32_t(view->step);
    int32_t page = int32_t(FrAsk(r->frame, kCtlScrollGetPage));
    switch (r->code) {
    case kCtlScrollLineForward.code:
        FrSend(r->frame, kCtlScrollAnimate, step);
        break;
    case kCtlScrollLineBack.code:
        FrSend(r->frame, kCtlScrollAnimate, -step);
        break;
    case kCtlScrollPageForward.code:
        FrSend(r->frame, kCtlScrollAnimate, page - step);
        break;
    case kCtlScrollPageBack.code:
        FrSend(r->frame, kCtlScrollAnimate, -(page - step));
        break;
    case kCtlScrollGoTo.code:
        FrSend(r->frame, kCtlScrollSetPos, FrWParam(kCtlScrollGoTo, r));
        MoveContent(m->frame);
        break;
    default:
        break;
    }
    return 0;
}

template <class T>
T* Out(T* out) {
    ASSERT_AS(out, kSource);
    return out;
}

// The horizontal span widens to whole units with floor and ceil. The vertical span is mirrored
// against the range maximum: max 1000 with rect y 10.5 to 40.2 gives the span 959 to 990.
void EnsureVisible(HFrame view, const FrRect* rect) {
    ASSERT_AS(rect && rect->x0 <= rect->x1 && rect->y0 <= rect->y1, kSource);
    if (HFrame hbar = FrGetChild(view, kHScrollId)) {
        CtlScrollSpan span = {int32_t(std::floor(rect->x0)), int32_t(std::ceil(rect->x1))};
        FrSend(hbar, kCtlScrollEnsure, &span);
    }
    if (HFrame vbar = FrGetChild(view, kVScrollId)) {
        const FrCodePair range = FrAsk(vbar, kCtlScrollGetRange);
        // Rows counted from the content's top; the span widens to whole rows.
        const int32_t max = int32_t(range.second);
        CtlScrollSpan span = {max - int32_t(std::ceil(rect->y1)), max - int32_t(std::floor(rect->y0))};
        FrSend(vbar, kCtlScrollEnsure, &span);
    }
}

// Codes from kCtlViewShowHeader up belong to the view; lower control codes are forwarded to the
// content.
bool IsViewCode(uint32_t code) { return code >= kCtlViewShowHeader.code; }

}  // namespace

uintptr_t CtlViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    // The wheel prefers the vertical bar; a delta at or below 0 animates by plus one step, above 0
    // by minus one step.
    case kFrCodeMouseWheel.code: {
        View* view = Object(m);
        HFrame bar = FrGetChild(m->frame, kVScrollId);
        if (!bar)
            bar = FrGetChild(m->frame, kHScrollId);
        if (bar) {
            int32_t delta = int32_t(FrWParam(kFrCodeMouseWheel, w)->button);
            int32_t step = int32_t(view->step);
            FrSend(bar, kCtlScrollAnimate, delta <= 0 ? step : -step);
        }
        break;
    }
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        // The content's notifications pass on as they came (see ClipProc).
        if (r->childId == kClipId && r->code > kFrNotifyPressed.code)
            return FrNotifyParent(m->frame, r->code, r->wparam, r->lparam);
        // Only bars that are the view's own children are handled, and BarNotified's result is not
        // used.
        if ((r->childId == kHScrollId || r->childId == kVScrollId) && FrGetParent(r->frame) == m->frame)
            BarNotified(m, Object(m), r);
        break;
    }
    case kFrCodeLaidOut.code:
        Layout(m, Object(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        Measure(m, FrWParam(kFrCodeMeasure, w));
        break;
    case kCtlViewGetHeader.code:
        *Out(FrLParam(kCtlViewGetHeader, l)) = FrGetChild(m->frame, kHeaderId);
        break;
    case kCtlViewGetHScroll.code:
        StateOf(FrGetChild(m->frame, kHScrollId), Out(FrLParam(kCtlViewGetHScroll, l)));
        break;
    // Handled so it is never forwarded; the view sets no answer itself.
    case kCtlViewAskBarProc.code:
        break;
    case kCtlViewGetContent.code:
        *Out(FrLParam(kCtlViewGetContent, l)) = Content(m->frame);
        break;
    case kCtlViewGetVScroll.code:
        StateOf(FrGetChild(m->frame, kVScrollId), Out(FrLParam(kCtlViewGetVScroll, l)));
        break;
    // Stored, then laid out again, since barsShown takes effect only when bars are placed.
    case kCtlViewShowBars.code:
        Object(m)->barsShown = FrWParam(kCtlViewShowBars, w);
        FrRequestLayout(m->frame);
        break;
    case kCtlViewEnsureVisible.code:
        EnsureVisible(m->frame, FrWParam(kCtlViewEnsureVisible, w));
        break;
    // Any old header is destroyed first, so at most one header exists.
    case kCtlViewSetHeader.code: {
        if (HFrame old = FrGetChild(m->frame, kHeaderId))
            FrDestroy(old);
        MakeChild(m->frame, kHeaderId, FrWParam(kCtlViewSetHeader, w));
        break;
    }
    case kCtlViewSetHScrollPos.code:
        SetPos(m->frame, kHScrollId, FrWParam(kCtlViewSetHScrollPos, w));
        break;
    case kCtlViewSetStep.code:
        Object(m)->step = FrWParam(kCtlViewSetStep, w);
        break;
    // Destroys every child of the clip before creating the new content; a missing clip asserts.
    case kCtlViewSetContent.code: {
        HFrame clip = FrGetChild(m->frame, kClipId);
        ASSERT_AS(clip, kSource);
        FrDestroyChildren(clip);
        MakeChild(clip, kContentId, FrWParam(kCtlViewSetContent, w));
        break;
    }
    case kCtlViewSetVScrollPos.code:
        SetPos(m->frame, kVScrollId, FrWParam(kCtlViewSetVScrollPos, w));
        break;
    case kCtlViewShowHeader.code: {
        HFrame header = FrGetChild(m->frame, kHeaderId);
        ASSERT_AS(header, kSource);
        FrShow(header, FrWParam(kCtlViewShowHeader, w));
        FrRequestLayout(m->frame);
        break;
    }
    default:
        // The content's own codes reach it through the view as they came:
        // only the content knows their types.
        if (m->code >= kFrFirstControlCode && !IsViewCode(m->code)) {
            HFrame content = Content(m->frame);
            if (content) {
                // Returns the content's answer, though FrDefProc still runs for the view.
                uintptr_t answer = FrSendMessage(content, m->code, w, l);
                FrDefProc(m, w, l);
                return answer;
            }
        }
        break;
    }
    return FrDefProc(m, w, l);
}

HFrame CtlViewGetHeader(HFrame view) { return FrAsk(view, kCtlViewGetHeader); }

HFrame CtlViewGetContent(HFrame view) { return FrAsk(view, kCtlViewGetContent); }

// Asserts the output first; a missing bar fills it with zeros.
void CtlViewGetHScroll(HFrame view, CtlViewScrollState* state) {
    ASSERT_AS(state, kSource);
    FrSend(view, kCtlViewGetHScroll, {}, state);
}

void CtlViewGetVScroll(HFrame view, CtlViewScrollState* state) {
    ASSERT_AS(state, kSource);
    FrSend(view, kCtlViewGetVScroll, {}, state);
}

void CtlViewShowScrollBars(HFrame view, int show) { FrSend(view, kCtlViewShowBars, show); }
void CtlViewEnsureVisible(HFrame view, const FrRect* rect) {
    FrSend(view, kCtlViewEnsureVisible, rect);
}
void CtlViewSetHeader(HFrame view, const CtlViewChild* header) {
    FrSend(view, kCtlViewSetHeader, header);
}
void CtlViewSetContent(HFrame view, const CtlViewChild* content) {
    FrSend(view, kCtlViewSetContent, content);
}
void CtlViewSetHScrollPos(HFrame view, int32_t position) {
    FrSend(view, kCtlViewSetHScrollPos, position);
}
void CtlViewSetScrollPos(HFrame view, int32_t position) {
    FrSend(view, kCtlViewSetVScrollPos, position);
}
void CtlViewSetScrollStep(HFrame view, uint32_t step) { FrSend(view, kCtlViewSetStep, step); }
void CtlViewShowHeader(HFrame view, int show) { FrSend(view, kCtlViewShowHeader, show); }

// Registers the procedure with the dump without a describer.
static const bool s_viewDescribed = FrDumpDescribe(CtlViewProc, "CtlView", false, nullptr);
