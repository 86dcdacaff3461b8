#include "FrMouse.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

constexpr float kOutside = std::numeric_limits<float>::infinity();

// One press a frame holds until its button goes up.
struct Press {
    uint32_t button;
    FrFrame* frame;
    ListLink frameLink;
    ListLink allLink;
};

struct Drag {
    FrFrame* source;  // null: no drag
    uint32_t button;
    uint32_t flags;   // bit 0: sticky
    uint32_t type;
    const void* data;
    void* copy;       // the heap copy the drag owns, or null
};

// Main event context only.
FrFrame* s_hover;
FrFrame* s_tracked;
FrFrame* s_dropTarget;
FrFrame* s_popup;
Drag s_drag;
uint32_t s_answer = 0xffffffffu;
List s_presses(int32_t(offsetof(Press, allLink)));
FrMouseEvent s_last = {5, 0, kOutside, kOutside, 0, 0};
bool s_refresh;
uint32_t s_drawOrderSeen;
// Counts changes of each exclusive state, so that a handler's own change
// while it hears of losing the state wins.
uint32_t s_hoverChanges;
uint32_t s_dropChanges;

// The event system numbers the buttons 0 left, 1 middle, 2 right; every
// caller above the framework reads 1 as right and 2 as middle.
uint32_t SwapButton(uint32_t button) { return button == 1 ? 2 : button == 2 ? 1 : button; }
uint32_t SwapMask(uint32_t mask) { return (mask & ~6u) | (mask & 2u) << 1 | (mask & 4u) >> 1; }

FrMouseEvent FromEvent(const EvtInfo* info, const void* payload, bool wheel) {
    ASSERT(info->size >= sizeof(EvtMouseInfo));
    EvtMouseInfo raw;
    memcpy(&raw, payload, sizeof raw);
    return {wheel ? raw.button : SwapButton(raw.button), raw.doubleClick, raw.x, raw.y, SwapMask(raw.buttons),
            raw.modifiers};
}

FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

// Neither the frame nor an ancestor up to its window or overlay is
// disabled. A frame on its way out takes nothing new either: its roles
// have been given up already.
bool Enabled(const FrFrame* frame) {
    if (FrStateTest(frame, kFrStateDestroying))
        return false;
    for (; frame; frame = Parent(frame)) {
        if (FrStateTest(frame, kFrStateDisabled))
            return false;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
    }
    return true;
}

Vec2 ScreenPoint(const FrMouseEvent& event) {
    Vec2 screen = FrScreenSize();
    return {event.x * screen.x, event.y * screen.y};
}

Vec2 FramePoint(const FrFrame* frame, const FrMouseEvent& event) {
    Vec2 p = ScreenPoint(event);
    const FrRect& c = frame->rect.client;
    float x0 = std::min(c.x0, c.x1), y0 = std::min(c.y0, c.y1);
    p = {p.x - x0, p.y - y0};
    if (frame->style & kFrStyleViewport) {
        float w = std::fabs(c.x1 - c.x0), h = std::fabs(c.y1 - c.y0);
        p.x = w > 0 ? p.x / w * 2 - 1 : 0;
        p.y = h > 0 ? p.y / h * 2 - 1 : 0;
    }
    return p;
}

bool Outside(const FrMouseEvent& event) { return std::isinf(event.x) || std::isinf(event.y); }

// The top-most frame whose flags hold the mask and that the point hits,
// walking the drawing order down; nothing below a modal frame that was
// not hit. part gets the hit part (1 client, else nonclient).
FrFrame* HitTest(uint32_t mask, const FrMouseEvent& event, int32_t* part) {
    ASSERT(part);
    *part = 0;
    if (Outside(event))
        return nullptr;
    Vec2 p = ScreenPoint(event);
    // The frames' answers to the hit codes may change the drawing order:
    // walk a copy of handles.
    uint32_t count = 0;
    FrFrame* const* list = FrCacheGetDrawList(&count);
    Array<HFrame> frames(64);
    for (uint32_t i = 0; i < count; ++i)
        frames.Add(list[i]->chain.handle);
    for (uint32_t i = frames.Count(); i-- > 0;) {
        if (!FrIsValid(frames[i]))
            continue;
        FrFrame* frame = FrGetRecord(frames[i]);
        int32_t hit = 0;
        if ((frame->mouse.flags & mask) == mask)
            hit = FrHitTest(frames[i], p);
        if (hit && FrIsValid(frames[i])) {
            *part = hit;
            return frame;
        }
        if (FrIsValid(frames[i]) && (frame->style & kFrStyleModal))
            return nullptr;
    }
    return nullptr;
}

// The code goes to the frame's handlers as a FrMouseMsg. Code 34 makes a
// press record and tells the parent (notification 5); code 44 needs the
// frame to hold the button.
void Deliver(uint32_t code, FrFrame* frame, const FrMouseEvent& event, bool over) {
    uint32_t bit = event.button < 32 ? 1u << event.button : 0;
    if (code == kFrCodeMouseDown.code) {
        auto* press = static_cast<Press*>(MEM_ALLOC(sizeof(Press), kMemZero));
        press->button = event.button;
        press->frame = frame;
        ListLinkConstruct(&press->frameLink, int32_t(offsetof(Press, frameLink)));
        ListLinkConstruct(&press->allLink, int32_t(offsetof(Press, allLink)));
        ListInsert(&frame->mouse.presses, press, kListBefore, nullptr);
        ListInsert(&s_presses, press, kListBefore, nullptr);
        frame->mouse.pressed |= bit;
    } else if (code == kFrCodeMouseUp.code) {
        ASSERT(frame->mouse.pressed & bit);
        frame->mouse.pressed &= ~bit;
    }
    FrMouseMsg msg = {event.button, event.doubleClick ? 1u : 0u, event.x, event.y, over ? 1u : 0u,
                      frame->mouse.pressed, event.modifiers};
    if (code != kFrCodeMouseCaptured.code) {
        Vec2 p = FramePoint(frame, event);
        msg.x = p.x;
        msg.y = p.y;
    }
    HFrame handle = frame->chain.handle;
    FrSendToFrame(frame, code, uintptr_t(&msg), 0);
    if (code == kFrCodeMouseDown.code && FrIsValid(handle))
        FrNotify(frame, kFrNotifyPressed.code, uintptr_t(&msg), 0);
}

void FreePress(Press* press) {
    ListUnlink(&press->frameLink);
    ListUnlink(&press->allLink);
    MemFree(press);
}

// Every press whose button the event holds hears the code; the handlers
// may end presses or frames meanwhile, so each is looked up again.
void SendToPressing(uint32_t code, const FrMouseEvent& event, FrFrame* under) {
    struct Target {
        HFrame frame;
        Press* press;
    };
    Array<Target> targets(16);
    for (auto* p = ListFirstAs<Press>(&s_presses); p; p = ListNextAs(&s_presses, p))
        if (p->button < 32 && (event.buttons & 1u << p->button))
            targets.Add({p->frame->chain.handle, p});
    HFrame underHandle = under ? under->chain.handle : 0;
    for (const Target& t : targets) {
        if (!FrIsValid(t.frame) || !ListIsLinked(&s_presses, t.press))
            continue;
        Deliver(code, FrGetRecord(t.frame), event, t.frame == underHandle);
    }
}

void SetTracked(FrFrame* frame) {
    if (s_tracked == frame)
        return;
    s_tracked = frame;
    FrNonclientSetTracked(frame);
}

// The hover frame (state 0x40, code 35) and the drop target (state 0x80,
// code 39) are held by one frame at a time.
void SetExclusive(FrFrame** slot, uint32_t* changes, uint32_t state, uint32_t code, FrFrame* frame) {
    FrFrame* old = *slot;
    if (old == frame)
        return;
    uint32_t mine = ++*changes;
    HFrame handle = frame ? frame->chain.handle : 0;
    if (old) {
        *slot = nullptr;
        FrStateUpdate(old, 0, state, 0);
        FrSendToFrame(old, code, 0, 0);
        if (*changes != mine || (frame && !FrIsValid(handle)))
            return;
    }
    *slot = frame;
    if (frame) {
        FrStateUpdate(frame, state, 0, 0);
        FrSendToFrame(frame, code, 1, 0);
    }
}

void SetHover(FrFrame* frame) {
    FrFrame* old = s_hover;
    if (old == frame)
        return;
    HFrame oldHandle = old ? old->chain.handle : 0;
    uint32_t before = s_hoverChanges;
    SetExclusive(&s_hover, &s_hoverChanges, kFrStateMouseOver, kFrCodeMouseOver.code, frame);
    // A handler that moved the hover itself has told everyone already.
    if (s_hoverChanges != before + 1)
        return;
    HFrame now = s_hover ? s_hover->chain.handle : 0;
    FrBroadcastFramework(kFrCodeHoverChanged, now, oldHandle && FrIsValid(oldHandle) ? oldHandle : 0);
    FrCursorSetOwner(s_hover);
}

void SetDropTarget(FrFrame* frame) {
    SetExclusive(&s_dropTarget, &s_dropChanges, kFrStateDropTarget, kFrCodeDropTarget.code, frame);
}

FrDragMsg DragMsg(const FrFrame* frame, const FrMouseEvent& event, const Drag& drag, uintptr_t answer) {
    Vec2 p = FramePoint(frame, event);
    return {p.x, p.y, drag.type, drag.data, answer, event.modifiers, event.doubleClick ? 1u : 0u};
}

// The drop target hears code 40 with the answer word preset 0.
void AskDropTarget(const FrMouseEvent& event) {
    s_answer = 0;
    if (!s_dropTarget)
        return;
    FrDragMsg msg = DragMsg(s_dropTarget, event, s_drag, uintptr_t(&s_answer));
    FrSendToFrame(s_dropTarget, kFrCodeDragOver.code, uintptr_t(&msg), 0);
}

void DragUpdate(const FrMouseEvent& event) {
    int32_t part;
    FrFrame* under = HitTest(kFrMouseDropTarget, event, &part);
    FrTipOnMouseOver(under);
    if (under && !Enabled(under))
        under = nullptr;
    SetDropTarget(under);
    if (!s_drag.source)
        return;
    AskDropTarget(event);
    if (FrFrame* source = s_drag.source) {
        FrDragMsg msg = DragMsg(source, event, s_drag, s_answer);
        FrSendToFrame(source, kFrCodeDragUpdate.code, uintptr_t(&msg), 0);
    }
}

// The source hears how the drag ended; the drag's data lives to here.
void EndDrag(const FrMouseEvent& event, uint32_t answer) {
    Drag drag = s_drag;
    s_drag = Drag{};
    s_answer = answer;
    LogPrintfA(0, "Frame: drag ends, kind %u, answer %u", drag.type, answer);
    FrDragMsg msg = DragMsg(drag.source, event, drag, answer);
    FrSendToFrame(drag.source, kFrCodeDragEnd.code, uintptr_t(&msg), 0);
    if (drag.copy)
        MemFree(drag.copy);
    // A handler may have begun the next drag: its target stays.
    if (!s_drag.source)
        SetDropTarget(nullptr);
    FrCursorOnDragEnd();
    FrCursorSetOwner(s_hover);
    s_refresh = true;
}

// A press or release during a drag: a plain drag goes on while its button
// is held, a sticky one while it is up. Otherwise the target may take the
// drop. True when the drag ended.
bool DragEnds(const FrMouseEvent& event) {
    bool up = s_drag.button >= 32 || !(event.buttons & 1u << s_drag.button);
    if ((s_drag.flags & 1) == (up ? 1u : 0u))
        return false;
    if (FrFrame* target = s_dropTarget) {
        HFrame handle = target->chain.handle;
        AskDropTarget(event);
        if (s_answer && FrIsValid(handle) && s_dropTarget == target) {
            FrDragMsg msg = DragMsg(target, event, s_drag, s_answer);
            FrSendToFrame(target, kFrCodeDrop.code, uintptr_t(&msg), 0);
        }
    }
    if (s_drag.source)
        EndDrag(event, s_answer);
    return true;
}

// The moves' steps, also run at the next draw on the last event when the
// refresh flag is set.
void Moved(const FrMouseEvent& event) {
    s_refresh = false;
    if (s_drag.source) {
        DragUpdate(event);
        return;
    }
    int32_t part;
    FrFrame* found = HitTest(kFrMouseHover, event, &part);
    FrTipOnMouseOver(found);
    if (found && !Enabled(found))
        found = nullptr;
    if (event.buttons) {
        SendToPressing(kFrCodeMouseMove.code, event, found);
    } else {
        SetTracked(found);
        SetHover(part == 1 ? found : nullptr);
        if (s_hover)
            Deliver(kFrCodeMouseMove.code, s_hover, event, true);
    }
    if (s_tracked)
        FrNonclientOnMove(&event, s_tracked == found ? part : 0);
}

void ButtonDown(const FrMouseEvent& event) {
    if (s_drag.source && DragEnds(event))
        return;
    int32_t part;
    FrFrame* found = HitTest(event.button < 32 ? 1u << event.button : 0, event, &part);
    HFrame handle = found ? found->chain.handle : 0;
    if (found) {
        FrActivateWindow(handle);
        if (!FrIsValid(handle))
            found = nullptr;
    }
    if (s_popup && s_popup != found) {
        HFrame popup = s_popup->chain.handle;
        bool inside = found && (FrIsDescendant(popup, handle) || found == Parent(s_popup));
        if (!inside) {
            FrDestroy(popup);
            if (found && !FrIsValid(handle))
                found = nullptr;
        }
    }
    if (event.button < 32 && event.buttons == 1u << event.button) {
        if (found && !Enabled(found))
            found = nullptr;
        SetTracked(found);
        SetHover(part == 1 ? found : nullptr);
    }
    if (s_hover)
        Deliver(kFrCodeMouseDown.code, s_hover, event, true);
    if (s_tracked)
        FrNonclientOnPress(&event, s_tracked == found ? part : 0);
}

void ButtonUp(const FrMouseEvent& event) {
    s_answer = 0;
    if (s_drag.source)
        DragEnds(event);
    int32_t part;
    FrFrame* found = HitTest(event.button < 32 ? 1u << event.button : 0, event, &part);
    // A release on a close button destroys the window it found.
    HFrame foundHandle = found ? found->chain.handle : 0;
    if (s_tracked)
        FrNonclientOnRelease(&event, s_tracked == found ? part : 0);
    HFrame under = foundHandle && FrIsValid(foundHandle) ? foundHandle : 0;
    // Taken out of the list first: a handler may press again meanwhile.
    Array<HFrame> frames(16);
    for (auto* p = ListFirstAs<Press>(&s_presses); p;) {
        auto* next = ListNextAs(&s_presses, p);
        if (p->button == event.button) {
            frames.Add(p->frame->chain.handle);
            FreePress(p);
        }
        p = next;
    }
    for (HFrame frame : frames)
        if (FrIsValid(frame))
            Deliver(kFrCodeMouseUp.code, FrGetRecord(frame), event, frame == under);
}

// A frame that cannot take the mouse any more gives up its presses, and
// every role it has.
void Release(FrFrame* frame) {
    HFrame handle = frame->chain.handle;
    while (auto* p = ListFirstAs<Press>(&frame->mouse.presses)) {
        FrMouseEvent event = s_last;
        event.button = p->button;
        FreePress(p);
        Deliver(kFrCodeMouseUp.code, frame, event, false);
        if (!FrIsValid(handle))
            return;
    }
    if (s_drag.source == frame)
        EndDrag(s_last, 0);
    if (s_dropTarget == frame)
        SetDropTarget(nullptr);
    if (s_hover == frame)
        SetHover(nullptr);
    if (s_tracked == frame)
        SetTracked(nullptr);
}

// The popup is the innermost open frame of style 0x8.
void PopupGone(FrFrame* frame) {
    if (s_popup != frame)
        return;
    FrFrame* up = Parent(frame);
    while (up && !(up->style & kFrStylePopupMenu))
        up = Parent(up);
    s_popup = up;
}

}  // namespace

void FrMouseOnFrameCreate(FrFrame* frame) {
    // A new root is a framework starting afresh: it knows nothing of the
    // mouse until the next event.
    if (!FrGetRoot()) {
        ASSERT(ListEmpty(&s_presses) && !s_drag.source);
        s_last = {5, 0, kOutside, kOutside, 0, 0};
        s_answer = 0xffffffffu;
    }
    frame->mouse.pressed = 0;
    frame->mouse.flags = kFrMouseAtCreation;
    ListInit(&frame->mouse.presses, int32_t(offsetof(Press, frameLink)));
    s_refresh = true;
}

void FrMouseOnSetUp(FrFrame* frame) {
    if (!(frame->style & kFrStylePopupMenu))
        return;
    FrFrame* old = s_popup;
    s_popup = frame;
    if (old && !FrIsDescendant(old->chain.handle, frame->chain.handle))
        FrDestroy(old->chain.handle);
    // Destroying the older popup hands the role to its popup ancestor.
    s_popup = frame;
}

void FrMouseOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed) {
    if (changed & kFrStateNotDrawable)
        s_refresh = true;
    if (changed & state & (kFrStateDisabled | kFrStateDestroying))
        Release(frame);
}

void FrMouseDropCaptures(FrFrame* frame) {
    // The frame's handlers are gone: whatever it took up since it began to
    // go is dropped without a word.
    while (auto* p = ListFirstAs<Press>(&frame->mouse.presses))
        FreePress(p);
    frame->mouse.pressed = 0;
    Release(frame);
    PopupGone(frame);
}

void FrMouseOnFrameDestroy(FrFrame* frame) {
    ASSERT(ListEmpty(&frame->mouse.presses));
    ASSERT(s_hover != frame && s_tracked != frame && s_dropTarget != frame && s_popup != frame);
    ASSERT(s_drag.source != frame);
}

void FrMouseRefresh() {
    uint32_t order = FrCacheInvalidations();
    if (order != s_drawOrderSeen) {
        s_drawOrderSeen = order;
        s_refresh = true;
    }
    if (s_refresh)
        Moved(s_last);
}

bool FrMouseOnEscape() {
    if (s_drag.source) {
        FrDragCancel();
        return true;
    }
    if (s_popup) {
        FrDestroy(s_popup->chain.handle);
        return true;
    }
    return false;
}

void FrMouseOnEvent(const EvtInfo* info, const void* payload) {
    if (info->kind == kEvtMouseLeave) {
        s_last.x = s_last.y = kOutside;
        SetHover(nullptr);
        return;
    }
    FrMouseEvent event = FromEvent(info, payload, info->kind == kEvtMouseWheel);
    switch (info->kind) {
    case kEvtMouseLockedMove: {
        ASSERT(event.buttons);
        float scale = FrGetUiScale();
        event.x *= scale;
        event.y *= scale;
        SendToPressing(kFrCodeMouseCaptured.code, event, s_hover);
        break;
    }
    case kEvtMouseDown:
    case kEvtMouseUp:
        if (event.button >= 3) {
            FrKeyOnMouseButton(event.button, info->kind == kEvtMouseDown, event.modifiers);
            break;
        }
        if (info->kind == kEvtMouseDown)
            ButtonDown(event);
        else
            ButtonUp(event);
        break;
    case kEvtMouseMove:
        FrCursorOnMouseMove(event.x, event.y);
        Moved(event);
        s_last = event;
        break;
    case kEvtMouseWheel: {
        int32_t part;
        FrFrame* found = HitTest(kFrMouseWheel, event, &part);
        if (found && Enabled(found))
            Deliver(kFrCodeMouseWheel.code, found, event, true);
        break;
    }
    default:
        ASSERT(false);
    }
}

void FrMouseSetFlags(HFrame frame, uint32_t set, uint32_t clear) {
    FrFrame* record = FrGetRecord(frame);
    record->mouse.flags = set | (record->mouse.flags & ~clear);
}

uint32_t FrMouseGetFlags(HFrame frame) { return FrGetRecord(frame)->mouse.flags; }

HFrame FrGetHoverFrame() { return s_hover ? s_hover->chain.handle : 0; }

void FrNotifyParentClick(HFrame frame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    if (mouse->button != 0 || !mouse->over)
        return;
    FrNotify(frame, (mouse->doubleClick & 1) ? kFrNotifyDoubleClicked : kFrNotifyClicked);
}

void FrNotifyParentOnPress(HFrame frame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    if (mouse->button != 0 || !mouse->over)
        return;
    FrNotify(frame, kFrNotifyPressedLeft);
}

void FrNotifyParentClose(HFrame frame) { FrNotify(frame, kFrNotifyCloseAsked); }

FrFrame* FrMouseTracked() { return s_tracked; }

HFrame FrGetPopup() { return s_popup ? s_popup->chain.handle : 0; }

int FrIsDragging() { return s_drag.source ? 1 : 0; }

void FrDragBegin(HFrame source, uint32_t button, uint32_t flags, uint32_t type, const void* data, uint32_t size) {
    ASSERT(source);
    FrFrame* record = FrGetRecord(source);
    FrDragCancel();
    Drag drag = {record, button, flags, type, data, nullptr};
    if (size) {
        ASSERT(data);
        drag.copy = MEM_ALLOC(size, 0);
        memcpy(drag.copy, data, size);
        drag.data = drag.copy;
    }
    s_drag = drag;
    s_answer = 0xffffffffu;
    // Each drag is said aloud as it begins and as it ends (with the answer
    // it ended on): one who drives the client from outside, as its
    // end-to-end tests do, waits on these words rather than on a picture.
    LogPrintfA(0, "Frame: drag begins, kind %u", type);
    SetHover(record);
    if (s_drag.source)
        Moved(s_last);
}

void FrDragCancel() {
    if (s_drag.source)
        EndDrag(s_last, 0);
}

void FrMouseCaptureCursor(uint32_t button) {
    ASSERT(button == 1 || button == 2);
    EvtLockMouse(SwapButton(button));
}
