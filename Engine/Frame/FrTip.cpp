#include "FrTip.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>

// A frame's tip record: one heap block, the copied user data behind it.
struct FrTip {
    uint32_t style;
    FrProc proc;        // null: no tip
    const void* data;   // the caller's pointer or the copy's
    uint32_t length;    // of the copy, 0 = not copied
    uint32_t anchor;
    uint32_t align;
    Vec2 offset;
    // The copy follows.
    uint8_t* Copy() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

// The frame whose tip part is the shown one, or null. Main event context only.
FrFrame* s_shown;

FrFrame* TipFrame() {
    if (!FrGetRoot())
        return nullptr;
    HFrame tip = FrGetChild(0, -1);
    return tip ? FrGetRecord(tip) : nullptr;
}

void Hide() {
    if (FrFrame* tip = TipFrame())
        FrDestroy(tip->chain.handle);
}

// The anchor point on the owner, then the tip's corner moved onto it.
void Place(HFrame tip, const FrRect& owner, const FrTip& t) {
    Vec2 size;
    FrGetMeasuredSize(&size, tip);
    float x = t.anchor & kFrTipLeft ? owner.x0 : t.anchor & kFrTipRight ? owner.x1 : (owner.x0 + owner.x1) * 0.5f;
    float y = t.anchor & kFrTipBottom ? owner.y0 : t.anchor & kFrTipTop ? owner.y1 : (owner.y0 + owner.y1) * 0.5f;
    if (!(t.align & kFrTipLeft))
        x -= t.align & kFrTipRight ? size.x : size.x * 0.5f;
    if (!(t.align & kFrTipBottom))
        y -= t.align & kFrTipTop ? size.y : size.y * 0.5f;
    const FrRect& root = FrGetRoot()->rect.client;
    FrSetPosition(tip, {x + t.offset.x - root.x0, y + t.offset.y - root.y0});
}

void ShowShown() {
    FrFrame* owner = s_shown;
    if (!owner || !owner->tip || !owner->tip->proc)
        return;
    const FrTip& t = *owner->tip;
    HFrame tip = FrCreate(0, t.style | kFrStyleWindow, -1, t.proc, uintptr_t(t.data), nullptr);
    ASSERT(tip);
    if (!tip || !FrIsValid(tip))
        return;
    FrMouseSetFlags(tip, 0, ~0u);
    // The tip's own procedure may have gone with the owner meanwhile.
    if (s_shown != owner)
        return;
    Place(tip, owner->rect.frame, *owner->tip);
}

// A record with room for length bytes of copy; a new one has the default
// placement.
FrTip* Record(FrFrame* frame, uint32_t length) {
    FrTip* old = frame->tip;
    if (old && old->length >= length)
        return old;
    auto* tip = static_cast<FrTip*>(MEM_ALLOC(sizeof(FrTip) + length, kMemZero));
    if (old) {
        *tip = *old;
        MemFree(old);
    } else {
        tip->anchor = kFrTipDefaultAnchor;
        tip->align = kFrTipDefaultAlign;
    }
    frame->tip = tip;
    return tip;
}

void Reshow(FrFrame* frame) {
    if (s_shown != frame)
        return;
    Hide();
    ShowShown();
}

}  // namespace

void FrSetTip(HFrame handle, uint32_t style, FrProc proc, const void* data, uint32_t length) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(proc);
    ASSERT(data || !length);
    if (!proc || (!data && length))
        return;
    // The shown tip frame may hold a pointer into the record: it goes first.
    bool shown = s_shown == frame;
    if (shown)
        Hide();
    FrTip* tip = Record(frame, length);
    tip->style = style;
    tip->proc = proc;
    tip->length = length;
    if (length) {
        memcpy(tip->Copy(), data, length);
        tip->data = tip->Copy();
    } else {
        tip->data = data;
    }
    if (shown)
        ShowShown();
}

void FrSetTipPlacement(HFrame handle, uint32_t anchor, uint32_t align, Vec2 offset) {
    FrFrame* frame = FrGetRecord(handle);
    FrTip* tip = Record(frame, 0);
    tip->anchor = anchor;
    tip->align = align;
    tip->offset = offset;
    Reshow(frame);
}

void FrClearTip(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    if (FrTip* tip = frame->tip) {
        tip->style = 0;
        tip->proc = nullptr;
        tip->data = nullptr;
        tip->length = 0;
    }
    if (s_shown == frame)
        Hide();
}

int FrHasTip(HFrame handle) {
    const FrFrame* frame = FrGetRecord(handle);
    return frame->tip && frame->tip->proc ? 1 : 0;
}

void FrShowTip(HFrame handle) { FrTipOnMouseOver(handle ? FrGetRecord(handle) : nullptr); }

void FrHideTip() { Hide(); }

void FrTipOnMouseOver(FrFrame* frame) {
    if (frame == s_shown)
        return;
    FrFrame* tip = TipFrame();
    if (tip && frame && FrIsDescendant(tip->chain.handle, frame->chain.handle))
        return;
    Hide();
    s_shown = frame;
    if (!frame)
        return;
    ASSERT(FrIsValid(frame->chain.handle));
    ShowShown();
}

void FrTipOnFrameDestroy(FrFrame* frame) {
    if (s_shown == frame) {
        Hide();
        s_shown = nullptr;
    }
    if (frame->tip)
        MemFree(frame->tip);
    frame->tip = nullptr;
}

// The tip frame is made under the root with child id -1.
int FrIsTipFrame(HFrame frame) { return frame && FrGetRoot() && FrGetChild(0, -1) == frame ? 1 : 0; }
