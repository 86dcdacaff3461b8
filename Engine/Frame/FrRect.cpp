/*
 * Places and measures frames and runs the layout pass. Placement setters, bound changes and
 * scrolling only store values and append the frame to the queue with FrRectQueue; FrLayoutAll
 * later drains that queue, computing each frame's outer rect in NewRect and storing its frame,
 * client and clip rects in ApplyRect. A change of a frame's client or clip rect queues its
 * children in turn, and a frame whose parent is not yet laid out waits for that. Any message sent
 * to a frame procedure may destroy a frame, so the handle is saved first and checked after each
 * send.
 */
#include "FrRect.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include <cmath>

// Placement, measuring and the layout pass. A frame's rects are screen
// layout units; its placement is relative to its parent's client rect.

namespace {

// New frames and every change of a placement append the frame here; the
// layout pass empties it once per draw.
List s_queue{LIST_OFFSET(FrFrame, rect.queueLink)};

// Two rects or sizes closer than this on every edge are the same: layout
// arithmetic in floats must not make a frame hear of changes that are none.
constexpr float kTolerance = 0.1f;

// The frame owning the parent's relations part, or null for the root, which has no parent link.
FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

Vec2 SizeOf(const FrRect& r) { return {r.x1 - r.x0, r.y1 - r.y0}; }

// Compares with the 0.1 tolerance: 10.0 and 10.05 count as equal, while 10.0 and 10.2 do not.
bool Near(float a, float b) { return std::fabs(a - b) < kTolerance; }

bool SameRect(const FrRect& a, const FrRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

bool SameSize(const FrRect& a, const FrRect& b) {
    return Near(a.x1 - a.x0, b.x1 - b.x0) && Near(a.y1 - a.y0, b.y1 - b.y0);
}

FrRect ScreenRect() {
    Vec2 screen = FrScreenSize();
    return {0, 0, screen.x, screen.y};
}

// Whole layout units for the form's integer arithmetic; placements come
// from stored preferences too, so a wild value is held in range.
int32_t Units(float v) {
    // Written as a negated comparison so that NaN fails it too and becomes -2000000; an infinite
    // value is clamped to the nearer bound.
    if (!(v > -2000000.0f))
        v = -2000000.0f;
    if (v > 2000000.0f)
        v = 2000000.0f;
    return MathRoundI(v);
}

// The parent's client size; the screen's for the root.
Vec2 ParentClientSize(const FrFrame* frame) {
    const FrFrame* parent = Parent(frame);
    return parent ? SizeOf(parent->rect.client) : FrScreenSize();
}

// Turns a placement's two edge values into low and high coordinates along one axis. For a size of
// 100, both anchors with a=10, b=20 give 10..80. The low anchor alone with a=10, b=30 gives
// 10..30. The high anchor alone with a=30, b=10 gives 70..90. No anchor, with a=10, b=20, gives
// 40..70 around the centre.
void ResolveAxis(bool low, bool high, float a, float b, float size, float* lo, float* hi) {
    if (low && high) {
        *lo = a;
        *hi = std::fmax(a, size - b);
    } else if (low) {
        *lo = a;
        *hi = b;
    } else if (high) {
        *lo = size - a;
        *hi = size - b;
    } else {
        *lo = size / 2 - a;
        *hi = size / 2 + b;
    }
    // Reversed edges are swapped, so callers always get lo <= hi and a size of at least zero.
    if (*lo > *hi) {
        float t = *lo;
        *lo = *hi;
        *hi = t;
    }
}

// The placement against a parent client size, relative to the client rect.
FrRect Resolve(const FrPlacement& p, Vec2 size) {
    FrRect r;
    ResolveAxis(p.flags & kFrAnchorLeft, p.flags & kFrAnchorRight, p.e1, p.e3, size.x, &r.x0, &r.x1);
    // On the y axis the bottom anchor is the low edge, with e2 and e4 as its values.
    ResolveAxis(p.flags & kFrAnchorBottom, p.flags & kFrAnchorTop, p.e2, p.e4, size.y, &r.y0, &r.y1);
    return r;
}

// Each axis takes the frame's own nonzero minimum. The form is asked only when either one is zero,
// and then it supplies just the zero axis.
Vec2 MinSize(const FrFrame* frame) {
    const uint16_t* own = frame->rect.minSize;
    if (own[0] && own[1])
        return {float(own[0]), float(own[1])};
    uint32_t w, h;
    FrFormGetMinSize(frame, &w, &h);
    return {float(own[0] ? own[0] : w), float(own[1] ? own[1] : h)};
}

void Insets(FrFrame* frame, float insets[4]) {
    // Zeroed first so that a frame procedure that ignores the insets code reports no insets. The
    // four values are the x0, y0, x1 and y1 edges.
    insets[0] = insets[1] = insets[2] = insets[3] = 0;
    FrSendToFrame(frame, kFrCodeInsets.code, 0, uintptr_t(insets));
}

// Walks the direct children only; each child queues its own children when its own client or clip
// rect later changes.
void QueueChildren(FrFrame* frame) {
    List* children = &frame->relations.children;
    for (void* e = ListFirst(children); e; e = ListNext(children, e)) {
        auto* relations = static_cast<FrRelations*>(e);
        if (relations->parent)  // a walk's placeholder has none
            FrRectQueue(FrFrameOfRelations(relations), false);
    }
}

// The preferred outer size for the available size (0 = no limit). 0 x 0
// when a procedure destroys the frame meanwhile.
Vec2 Measure(FrFrame* frame, Vec2 available) {
    // An available size of 0 becomes 100000 (no limit); otherwise it is raised to the minimum
    // size. Insets are taken off before asking and added back afterwards. Example: available width
    // 200, minimum 50 and insets of 5 on each side ask for 190. If the frame answers 0, a form
    // default of 300 is cut to 190, and 200 is returned.
    HFrame handle = frame->chain.handle;
    Vec2 minimum = MinSize(frame);
    Vec2 a = {available.x > 0 ? std::fmax(available.x, minimum.x) : 100000.0f,
              available.y > 0 ? std::fmax(available.y, minimum.y) : 100000.0f};
    float in[4];
    Insets(frame, in);
    if (!FrIsValid(handle))
        return {0, 0};
    a.x = std::fmax(0.0f, a.x - in[0] - in[2]);
    a.y = std::fmax(0.0f, a.y - in[1] - in[3]);
    Vec2 result = {0, 0};
    FrMeasureRecord record = {a.x, a.y, &result};
    FrSendToFrame(frame, kFrCodeMeasure.code, uintptr_t(&record), 0);
    if (!FrIsValid(handle))
        return {0, 0};
    // Each axis the procedure left at 0 falls back to the form's default size, capped at the
    // available size.
    if (result.x == 0 || result.y == 0) {
        uint32_t w, h;
        FrFormGetDefSize(frame, &w, &h);
        if (result.x == 0)
            result.x = std::fmin(float(w), a.x);
        if (result.y == 0)
            result.y = std::fmin(float(h), a.y);
    }
    // An axis still at 0 takes the size its docked children need.
    if (result.x == 0 || result.y == 0) {
        Vec2 docked = FrDockMeasureAll(frame, a);
        if (result.x == 0)
            result.x = docked.x;
        if (result.y == 0)
            result.y = docked.y;
    }
    return {result.x + in[0] + in[2], result.y + in[1] + in[3]};
}

// False when a procedure destroyed the frame meanwhile.
bool NewRect(FrFrame* frame, FrRect* out) {
    // The root always covers the screen, and a fill-parent frame takes its parent's client rect
    // unchanged. Any other frame resolves its placement, then fills a zero width or height from
    // the form and, failing that, from Measure.
    FrFrame* parent = Parent(frame);
    Vec2 screen = FrScreenSize();
    if (!parent) {
        *out = {0, 0, screen.x, screen.y};
        return true;
    }
    if (frame->style & kFrStyleFillParent) {
        *out = parent->rect.client;
        return true;
    }
    HFrame handle = frame->chain.handle;
    const FrRect& pc = parent->rect.client;
    Vec2 ps = SizeOf(pc);
    const FrPlacement& placement = frame->rect.placement;
    FrRect p = Resolve(placement, ps);
    float w = p.x1 - p.x0, h = p.y1 - p.y0;
    int32_t parentUnits[2] = {Units(ps.x), Units(ps.y)};
    if (w == 0 || h == 0) {
        int32_t formSize[2];
        FrFormGetSize(frame, parentUnits, formSize);
        if (w == 0)
            w = float(formSize[0]);
        if (h == 0)
            h = float(formSize[1]);
    }
    if (w == 0 || h == 0) {
        // An axis already known is passed as the available size, so the measure fits it; an
        // unknown axis offers the screen size.
        Vec2 measured = Measure(frame, {w != 0 ? w : screen.x, h != 0 ? h : screen.y});
        if (!FrIsValid(handle))
            return false;
        if (w == 0)
            w = measured.x;
        if (h == 0)
            h = measured.y;
    }
    // The minimum size bounds the result whatever the placement, form or measure gave.
    Vec2 minimum = MinSize(frame);
    w = std::fmax(w, minimum.x);
    h = std::fmax(h, minimum.y);

    float x = 0, y = 0;
    // Without form anchoring, the resolved low corner is the position. With form anchoring and no
    // form control, the frame stays at the client rect's bottom-left corner (0, 0).
    if (!(placement.flags & kFrAnchorForm)) {
        x = p.x0;
        y = p.y0;
        // Hanging from an anchored top edge.
        if ((placement.flags & kFrAnchorTop) && p.y1 == p.y0)
            y = p.y0 - h;
    } else if (frame->form.control >= 0) {
        // The form is given the client's left edge and the distance from the screen top down to
        // the client's top, both in whole units.
        int32_t offset[2] = {Units(pc.x0), Units(screen.y - pc.y1)};
        int32_t own[2] = {Units(w), Units(h)};
        int32_t position[2];
        FrFormGetPosition(frame, offset, parentUnits, own, position);
        // The form measures down from the parent's top edge to the frame's top.
        x = float(position[0]);
        // Example: for a client height of 400, a form position of 50 and h = 100, y = 250, so the
        // frame's top edge sits at 350, 50 below the client top.
        y = ps.y - float(position[1]) - h;
    }
    // Modal windows are centred on the screen and ignore the parent's client origin and scroll.
    // Every other frame moves by both.
    if ((frame->style & kFrStyleModal) && (frame->style & kFrStyleWindow)) {
        x = (screen.x - w) / 2;
        y = (screen.y - h) / 2;
    } else {
        x += pc.x0 + float(parent->rect.scroll[0]);
        y += pc.y0 + float(parent->rect.scroll[1]);
    }
    *out = {x, y, x + w, y + h};
    return true;
}

// Shifts the span into 0..size first, then clamps it. With size 100, a span of -20..80 becomes
// 0..100 and 90..130 becomes 60..100. A span of -10..150, wider than the screen, is shifted to
// 0..160 and clamped to 0..100.
void KeepOnScreen(float* lo, float* hi, float size) {
    float shift = 0;
    if (*lo < 0)
        shift = -*lo;
    else if (*hi > size)
        shift = size - *hi;
    *lo = std::fmax(*lo + shift, 0.0f);
    *hi = std::fmin(*hi + shift, size);
    if (*hi < *lo)
        *hi = *lo;
}

// An empty overlap collapses to zero width or height at the larger low edge, never to a reversed
// rect.
FrRect Intersect(const FrRect& a, const FrRect& b) {
    FrRect r = {std::fmax(a.x0, b.x0), std::fmax(a.y0, b.y0), std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1)};
    if (r.x1 < r.x0)
        r.x1 = r.x0;
    if (r.y1 < r.y0)
        r.y1 = r.y0;
    return r;
}

// False when a procedure destroyed the frame meanwhile.
bool ApplyRect(FrFrame* frame, FrRect r) {
    // Stores the frame, client and clip rects, then tells the frame what changed. It repaints on a
    // size change and otherwise only moves the content, queues the children when the client or
    // clip rect moves, and sends the laid-out and moved codes.
    ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
    HFrame handle = frame->chain.handle;
    FrRectPart& part = frame->rect;
    FrRect screen = ScreenRect();
    if (frame->style & kFrStyleWindow) {
        KeepOnScreen(&r.x0, &r.x1, screen.x1);
        KeepOnScreen(&r.y0, &r.y1, screen.y1);
    }
    bool rectChanged = !SameRect(r, part.frame);
    bool sizeChanged = false;
    if (rectChanged) {
        // The size is compared only when the rect changed; a pure move keeps sizeChanged false.
        sizeChanged = !SameSize(r, part.frame);
        part.frame = r;
    }

    FrRect given = FrRectParentClip(frame);
    // Visible when the overlap has an area: a frame of width 0 shows nothing.
    bool visible = std::fmin(r.x1, given.x1) > std::fmax(r.x0, given.x0) &&
                   std::fmin(r.y1, given.y1) > std::fmax(r.y0, given.y0);
    // The empty-rect state is updated only when visibility really changes, so a frame that stays
    // visible sees no state change.
    if (visible != !FrStateTest(frame, kFrStateEmptyRect))
        FrStateUpdate(frame, visible ? 0u : uint32_t(kFrStateEmptyRect), visible ? uint32_t(kFrStateEmptyRect) : 0u, 0);

    float in[4];
    Insets(frame, in);
    if (!FrIsValid(handle))
        return false;
    // The fmin keeps x0 <= x1 when the insets exceed the rect. Example: a rect 0..10 with insets
    // of 8 and 8 gives a client of 2..2.
    FrRect client = {std::fmin(r.x0 + in[0], r.x1 - in[2]), std::fmin(r.y0 + in[1], r.y1 - in[3]), r.x1 - in[2],
                     r.y1 - in[3]};
    bool clientChanged = !SameRect(client, part.client);
    bool clientSizeChanged = false;
    if (clientChanged) {
        clientSizeChanged = !SameSize(client, part.client);
        part.client = client;
    }

    FrFrame* parent = Parent(frame);
    FrRect clip;
    // Order matters: a viewport or scrolled frame clips to its own client rect inside the parent's
    // clip, even when it is also a window or an overlay. Other windows and overlays clip to the
    // screen, and all the rest inherit the parent's clip.
    if (!parent)
        clip = screen;
    else if ((frame->style & kFrStyleViewport) || FrStateTest(frame, kFrStateScrolled))
        clip = Intersect(parent->rect.clip, part.client);
    else if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
        clip = screen;
    else
        clip = parent->rect.clip;
    // Intersecting a rect with itself collapses any inverted edge that the parent's clip or a
    // client rect could bring.
    clip = Intersect(clip, clip);  // normalised
    bool clipChanged = !SameRect(clip, part.clip);
    if (clipChanged)
        part.clip = clip;

    if (rectChanged) {
        if (sizeChanged)
            FrContentRepaintAll(frame);
        else
            FrContentAttachTransforms(frame);
    }
    if (clientSizeChanged)
        FrContentRepaintAll(frame);
    else if (clientChanged || clipChanged)
        FrContentAttachTransforms(frame);
    if (clientChanged || clipChanged)
        QueueChildren(frame);

    // The forced flag is cleared before the send, so a forced request made from inside the
    // laid-out call stays set for the next pass. The record gives the client size and the frame
    // rect relative to the client's origin.
    if (clientSizeChanged || FrStateTest(frame, kFrStateLayoutForced)) {
        FrStateUpdate(frame, 0, kFrStateLayoutForced, 0);
        const FrRect& c = part.client;
        FrLaidOutRecord record = {c.x1 - c.x0, c.y1 - c.y0,
                                  {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0}};
        FrSendToFrame(frame, kFrCodeLaidOut.code, uintptr_t(&record), 0);
        if (!FrIsValid(handle))
            return false;
    }
    // The moved code is sent only when the rect changed, or on the frame's first layout, before
    // the laid-out state is set. The root is never sent one.
    if (!rectChanged && FrStateTest(frame, kFrStateLaidOut))
        return true;
    if (parent) {
        const FrRect& pc = parent->rect.client;
        // The record gives the position relative to the parent's client origin, the frame's size
        // and the parent's client size.
        FrMovedRecord record = {part.frame.x0 - pc.x0, part.frame.y0 - pc.y0, part.frame.x1 - part.frame.x0,
                                part.frame.y1 - part.frame.y0, pc.x1 - pc.x0, pc.y1 - pc.y0};
        FrSendToFrame(frame, kFrCodeMoved.code, uintptr_t(&record), 0);
        if (!FrIsValid(handle))
            return false;
    }
    return true;
}

// Each axis fixed by the placement (a resolved size) or by the form.
bool SizeFixed(const FrFrame* frame) {
    // A frame with both axes fixed keeps its size when its content changes, so InvalidateSize need
    // not queue it. The root always counts as fixed.
    if (!Parent(frame))
        return true;
    Vec2 ps = ParentClientSize(frame);
    FrRect p = Resolve(frame->rect.placement, ps);
    int32_t parentUnits[2] = {Units(ps.x), Units(ps.y)};
    int32_t form[2];
    FrFormGetSize(frame, parentUnits, form);
    return (p.x1 != p.x0 || form[0]) && (p.y1 != p.y0 || form[1]);
}

// Walks up through every measure-parent frame first, then queues a layout-parent's parent as
// forced. It notifies the frame and queues the frame itself only when its size can depend on
// measuring.
void InvalidateSize(FrFrame* frame) {
    HFrame handle = frame->chain.handle;
    if (FrFrame* parent = Parent(frame)) {
        if (frame->style & kFrStyleMeasureParent) {
            InvalidateSize(parent);
            if (!FrIsValid(handle))
                return;
        }
        if (frame->style & kFrStyleLayoutParent)
            FrRectQueue(parent, true);
    }
    FrNotify(frame, kFrNotifyMeasure.code, 0, 0);
    if (FrIsValid(handle) && !SizeFixed(frame))
        FrRectQueue(frame, false);
}

// Creating or destroying a frame of style 0x200 re-measures its parent; of
// style 0x100 lays the parent out again.
void TellParent(FrFrame* frame) {
    FrFrame* parent = Parent(frame);
    // Nothing is done for a parent that is being destroyed.
    if (!parent || FrStateTest(parent, kFrStateDestroying))
        return;
    HFrame handle = parent->chain.handle;
    if (frame->style & kFrStyleMeasureParent) {
        InvalidateSize(parent);
        if (!FrIsValid(handle))
            return;
    }
    if (frame->style & kFrStyleLayoutParent)
        FrRectQueue(parent, true);
}

void Relayout(FrFrame* frame) {
    // With every rect zeroed, the next ApplyRect sees the rects as changed, so each frame is sent
    // the moved code again. Clearing the laid-out state makes each child wait until its parent,
    // queued before it, has been laid out.
    frame->rect.frame = frame->rect.client = frame->rect.clip = FrRect{};
    if (FrStateTest(frame, kFrStateLaidOut))
        FrStateUpdate(frame, 0, kFrStateLaidOut, 0);
    FrRectQueue(frame, false);
    List* children = &frame->relations.children;
    for (void* e = ListFirst(children); e; e = ListNext(children, e)) {
        auto* relations = static_cast<FrRelations*>(e);
        if (relations->parent)
            Relayout(FrFrameOfRelations(relations));
    }
}

// Inverts ResolveAxis: from a position and size it gives the edge values that resolve back to
// them. For a size of 100, x = 10 and w = 30: both anchors give 10 and 60, the low anchor 10 and
// 40, the high anchor 90 and 60, and no anchor 40 and -10. Each of these resolves to 10..40.
void AnchorAxis(bool low, bool high, float x, float w, float size, float* e1, float* e3) {
    if (low && high) {
        *e1 = x;
        *e3 = size - x - w;
    } else if (low) {
        *e1 = x;
        *e3 = x + w;
    } else if (high) {
        *e1 = size - x;
        *e3 = size - x - w;
    } else {
        *e1 = size / 2 - x;
        *e3 = x + w - size / 2;
    }
}

void SizeAxis(bool low, bool high, float w, float* e1, float* e3) {
    // A negative size becomes 1; a size of 0 stays, leaving NewRect to fill that axis.
    if (w < 0)
        w = 1.0f;
    // With both anchors the size follows the parent's client size, so nothing changes.
    if (low && high)
        return;
    if (low) {
        *e3 = *e1 + w;
    } else if (high) {
        *e1 = *e3 + w;
    } else {
        // The centre's offset from the parent's middle is kept. Example: e1 = 40 and e3 = -10 give
        // 10..40 in 100, with a centre offset of -25. A width of 20 then gives e1 = 35 and e3 =
        // -15, which is 15..35, still centred at 25.
        float centre = (*e3 - *e1) / 2;
        *e1 = w / 2 - centre;
        *e3 = centre + w / 2;
    }
}

void SetSize(HFrame handle, const float* width, const float* height) {
    FrFrame* frame = FrGetRecord(handle);
    FrPlacement& p = frame->rect.placement;
    if (width)
        SizeAxis(p.flags & kFrAnchorLeft, p.flags & kFrAnchorRight, *width, &p.e1, &p.e3);
    if (height)
        SizeAxis(p.flags & kFrAnchorBottom, p.flags & kFrAnchorTop, *height, &p.e2, &p.e4);
    FrRectQueue(frame, false);
}

// The size the current placement gives in the parent's client rect.
Vec2 PlacementSize(const FrFrame* frame) {
    return SizeOf(Resolve(frame->rect.placement, ParentClientSize(frame)));
}

// Rounds with the current rounding mode and clamps to the int16_t range; NaN fails the first test
// and gives -32768.
int16_t Round16(float v) {
    float r = std::nearbyint(v);
    if (!(r >= -32768.0f))
        return -32768;
    if (r > 32767.0f)
        return 32767;
    return int16_t(r);
}

}  // namespace

void FrRectOnFrameCreate(FrFrame* frame) {
    ListLinkConstruct(&frame->rect.queueLink, LIST_OFFSET(FrFrame, rect.queueLink));
    // New frames are form-anchored with zero edges, so by default the form and measuring decide
    // their rect.
    frame->rect.placement = {kFrAnchorForm, 0, 0, 0, 0};
    // Every new frame is laid out at the next draw.
    FrRectQueue(frame, false);
}

void FrRectOnSetUp(FrFrame* frame) { TellParent(frame); }

void FrRectOnFrameDestroy(FrFrame* frame) {
    // Unlinked before the parent is told, so the layout pass never reaches a destroyed frame.
    ListUnlink(&frame->rect.queueLink);
    TellParent(frame);
}

void FrRectQueue(FrFrame* frame, bool forced) {
    if (forced && !FrStateTest(frame, kFrStateLayoutForced))
        FrStateUpdate(frame, kFrStateLayoutForced, 0, 0);
    ListInsert(&s_queue, frame, kListBefore, nullptr);
}

// Snaps the parent's clip outward to whole multiples of the UI scale, with 0.01 of slack against
// float error. With a scale of 2, 5..9 becomes 4..10 while 8.01 stays at 8. A window, an overlay
// or the root is given the whole screen.
FrRect FrRectParentClip(const FrFrame* frame) {
    const FrFrame* parent = Parent(frame);
    if (!parent || (frame->style & (kFrStyleWindow | kFrStyleOverlay)))
        return ScreenRect();
    float s = FrGetUiScale();
    const FrRect& c = parent->rect.clip;
    return {std::floor(c.x0 / s + 0.01f) * s, std::floor(c.y0 / s + 0.01f) * s, std::ceil(c.x1 / s - 0.01f) * s,
            std::ceil(c.y1 / s - 0.01f) * s};
}

void FrSetPlacement(HFrame handle, const FrPlacement* placement) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(placement);
    frame->rect.placement = *placement;
    FrRectQueue(frame, false);
}

void FrGetPlacement(HFrame handle, FrPlacement* placement) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(placement);
    *placement = frame->rect.placement;
}

// The position is relative to the parent client's low corner. It is turned into edge values for
// the given anchors against the current parent client size, so later resizes of the parent move
// the frame by those anchors. The root is left unchanged.
void FrSetRectAnchored(HFrame handle, Vec2 position, Vec2 size, uint32_t anchors) {
    FrFrame* frame = FrGetRecord(handle);
    if (!Parent(frame))
        return;
    Vec2 ps = ParentClientSize(frame);
    FrPlacement p = {anchors, 0, 0, 0, 0};
    AnchorAxis(anchors & kFrAnchorLeft, anchors & kFrAnchorRight, position.x, size.x, ps.x, &p.e1, &p.e3);
    AnchorAxis(anchors & kFrAnchorBottom, anchors & kFrAnchorTop, position.y, size.y, ps.y, &p.e2, &p.e4);
    frame->rect.placement = p;
    FrRectQueue(frame, false);
}

void FrSetRect(HFrame frame, Vec2 position, Vec2 size) {
    FrSetRectAnchored(frame, position, size, kFrAnchorLeft | kFrAnchorBottom);
}

void FrSetPosition(HFrame handle, Vec2 position) {
    FrFrame* frame = FrGetRecord(handle);
    if (!Parent(frame))
        return;
    // The size comes from the current placement and not from the laid-out rect, so a size still to
    // be resolved stays as it was.
    Vec2 size = PlacementSize(frame);
    frame->rect.placement = {kFrAnchorLeft | kFrAnchorBottom, position.x, position.y, position.x + size.x,
                             position.y + size.y};
    FrRectQueue(frame, false);
}

void FrSetPositionFromTop(HFrame handle, Vec2 position) {
    FrFrame* frame = FrGetRecord(handle);
    if (!Parent(frame))
        return;
    Vec2 size = PlacementSize(frame);
    // Top-anchored edges measure down from the client top: e2 reaches the bottom edge and e4 the
    // top. Example: in a client 400 high, y = 50 with h = 100 resolves to 250..350.
    frame->rect.placement = {kFrAnchorLeft | kFrAnchorTop, position.x, position.y + size.y, position.x + size.x,
                             position.y};
    FrRectQueue(frame, false);
}

Vec2 FrGetPositionFromTop(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    const FrFrame* parent = Parent(frame);
    if (!parent)
        return {0, 0};
    // The inverse of FrSetPositionFromTop, read from the laid-out rect: the distance from the
    // client top down to the frame's top.
    return {frame->rect.frame.x0 - parent->rect.client.x0, parent->rect.client.y1 - frame->rect.frame.y1};
}

void FrSetSize(HFrame frame, Vec2 size) { SetSize(frame, &size.x, &size.y); }

void FrSetWidth(HFrame frame, float width) { SetSize(frame, &width, nullptr); }

void FrSetHeight(HFrame frame, float height) { SetSize(frame, nullptr, &height); }

// A changed bound lays the frame out again.
static void SetSizeBound(FrFrame* frame, uint16_t* own, uint16_t width, uint16_t height) {
    // Setting the same bound again queues nothing.
    if (own[0] == width && own[1] == height)
        return;
    own[0] = width;
    own[1] = height;
    FrRectQueue(frame, false);
}

void FrSetMinSize(HFrame handle, uint16_t width, uint16_t height) {
    FrFrame* frame = FrGetRecord(handle);
    SetSizeBound(frame, frame->rect.minSize, width, height);
}

void FrSetDefaultSize(HFrame handle, Vec2 size) {
    FrFrame* frame = FrGetRecord(handle);
    // Sizes come from our own windows, never from outside.
    ASSERT(size.x >= 0 && size.y >= 0 && size.x < 65535.5f && size.y < 65535.5f);
    // lround rounds halves away from zero. A width that rounds to 0 keeps the current minimum
    // width, while the height is always replaced.
    uint16_t width = uint16_t(std::lround(size.x));
    if (!width)
        width = frame->rect.minSize[0];
    SetSizeBound(frame, frame->rect.minSize, width, uint16_t(std::lround(size.y)));
}

void FrSetMaxSize(HFrame handle, uint16_t width, uint16_t height) {
    FrFrame* frame = FrGetRecord(handle);
    SetSizeBound(frame, frame->rect.maxSize, width, height);
}

void FrGetMinSize(Vec2* size, HFrame frame) {
    ASSERT(size);
    *size = MinSize(FrGetRecord(frame));
}

void FrGetMaxSize(Vec2* size, HFrame frame) {
    ASSERT(size);
    const uint16_t* own = FrGetRecord(frame)->rect.maxSize;
    *size = {float(own[0]), float(own[1])};
}

void FrSetScrollOffset(HFrame handle, Vec2 offset) {
    FrFrame* frame = FrGetRecord(handle);
    // The offset is rounded and clamped to int16_t before it is compared with the stored one.
    int16_t x = Round16(offset.x), y = Round16(offset.y);
    int16_t* scroll = frame->rect.scroll;
    bool changed = scroll[0] != x || scroll[1] != y;
    scroll[0] = x;
    scroll[1] = y;
    // The first scroll queues the frame so that ApplyRect clips it to its own client rect.
    if (!FrStateTest(frame, kFrStateScrolled)) {
        // From now on the frame clips its children to its client rect.
        FrStateUpdate(frame, kFrStateScrolled, 0, 0);
        FrRectQueue(frame, false);
    }
    // Children are queued only on a real change, since NewRect adds the parent's scroll to each
    // child's position.
    if (changed)
        QueueChildren(frame);
}

void FrRequestLayout(HFrame frame) { FrRectQueue(FrGetRecord(frame), true); }

void FrInvalidateSize(HFrame frame) { InvalidateSize(FrGetRecord(frame)); }

void FrMeasure(Vec2* size, HFrame frame, Vec2 available) {
    ASSERT(size);
    *size = Measure(FrGetRecord(frame), available);
}

void FrGetMeasuredSize(Vec2* size, HFrame frame) { FrMeasure(size, frame, {0, 0}); }

void FrGetPlacementInfo(HFrame handle, Vec2* position, Vec2* size, Vec2* parentSize, uint32_t* anchors) {
    // The root is accepted here; its position is (0, 0) and its parent size is the screen size.
    FrFrame* frame = FrGetRecordOrRoot(handle);
    const FrFrame* parent = Parent(frame);
    const FrRect& r = frame->rect.frame;
    if (position)
        *position = parent ? Vec2{r.x0 - parent->rect.client.x0, r.y0 - parent->rect.client.y0} : Vec2{0, 0};
    if (size)
        *size = SizeOf(r);
    if (parentSize)
        *parentSize = ParentClientSize(frame);
    if (anchors)
        *anchors = frame->rect.placement.flags;
}

void FrGetInsets(float insets[4], HFrame frame) {
    ASSERT(insets);
    Insets(FrGetRecord(frame), insets);
}

void FrGetClipRect(FrRect* rect, HFrame frame) {
    ASSERT(rect);
    *rect = FrGetRecord(frame)->rect.clip;
}

int32_t FrHitTest(HFrame handle, Vec2 p) {
    FrFrame* frame = FrGetRecord(handle);
    FrRect given = FrRectParentClip(frame);
    // A point outside the snapped parent clip is a miss, and the frame is not asked.
    if (p.x < given.x0 || p.x >= given.x1 || p.y < given.y0 || p.y >= given.y1)
        return 0;
    const FrRect& r = frame->rect.frame;
    // The first guess is 1 inside the frame rect, upper edges excluded. The frame may rewrite it
    // through the record, and the client test is sent only while the answer is still 1.
    int32_t result = p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1 ? 1 : 0;
    FrHitRecord outer = {p.x - r.x0, p.y - r.y0, r.x1 - r.x0, r.y1 - r.y0, &result};
    FrSendToFrame(frame, kFrCodeHitFrame.code, uintptr_t(&outer), 0);
    if (result == 1 && FrIsValid(handle)) {
        const FrRect& c = frame->rect.client;
        FrHitRecord inner = {p.x - c.x0, p.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &result};
        FrSendToFrame(frame, kFrCodeHitClient.code, uintptr_t(&inner), 0);
    }
    return result;
}

void FrLayoutAll() {
    // Runs until the queue is empty, so frames queued during the pass, such as the children of a
    // frame whose client rect moved, are laid out in the same pass.
    while (FrFrame* frame = ListFirstAs<FrFrame>(&s_queue)) {
        ListUnlink(&frame->rect.queueLink);
        // Queued again when the parent's client rect changes.
        FrFrame* parent = Parent(frame);
        if (parent && !FrStateTest(parent, kFrStateLaidOut))
            continue;
        HFrame handle = frame->chain.handle;
        FrRect rect;
        if (!NewRect(frame, &rect) || !ApplyRect(frame, rect))
            continue;
        // Docked children are arranged in the new client size before the frame is marked laid out.
        FrDockArrangeAll(frame, SizeOf(frame->rect.client));
        if (FrIsValid(handle))
            FrStateUpdate(frame, kFrStateLaidOut, 0, 0);
    }
}

void FrRelayoutAll() {
    if (FrFrame* root = FrGetRoot())
        Relayout(root);
}

void FrGetChildRect(HFrame frame, const FrMeasureRecord* measure) {
    ASSERT(measure && measure->size);
    // Only the first child is measured, with the record's available size; no child, or one being
    // destroyed, answers 0 x 0.
    HFrame child = FrGetChild(frame, 0);
    if (!child || FrIsDestroying(child)) {
        *measure->size = {0, 0};
        return;
    }
    FrMeasure(measure->size, child, {measure->availableWidth, measure->availableHeight});
}

// A fixed 64 x 64 answer, whatever size is available.
void FrMeasure64(const FrMeasureRecord* measure) {
    ASSERT(measure && measure->size);
    *measure->size = {64, 64};
}
