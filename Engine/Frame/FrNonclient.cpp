#include "FrNonclient.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "TextApi.h"
#include <cmath>
#include <iterator>

// A window's nonclient parts at work: the close button, the title that
// moves the window and the borders that resize it, for the one frame the
// mouse routing tracks; and every frame's two nonclient texts.

static_assert(sizeof(wchar_t) == sizeof(uint16_t));

namespace {

// Standard cursor index of each part code.
constexpr uint8_t kPartCursor[] = {0, 0, 0, 0, 5, 4, 5, 4, 3, 2, 3, 2, 0};
static_assert(std::size(kPartCursor) == kFrNcPartCount);

// The mouse must travel further than this from the press before a move or
// resize starts (squared layout units).
constexpr float kThresholdSquared = 16.0f;
constexpr float kSmallestSide = 10.0f;

// Main event context only.
FrFrame* s_tracked;
uint32_t s_pressed;
uint32_t s_hover;
float s_pressX;  // mouse fractions at the press
float s_pressY;
bool s_started;
Vec2 s_keptPosition;  // from the parent's client top-left, y down
Vec2 s_keptSize;
uint32_t s_cursor;  // the shape last handed to the cursor module

bool IsBorder(uint32_t part) { return part >= kFrNcTopLeft && part <= kFrNcLeft; }

void SetCursor(uint32_t part) {
    uint32_t shape = part < kFrNcPartCount ? kPartCursor[part] : 0;
    if (shape == s_cursor)
        return;
    s_cursor = shape;
    FrCursorSetNoOwnerShape(shape);
}

uint32_t Bit(uint32_t part) { return part < 32 ? 1u << part : 0; }

void SetStates(uint32_t pressed, uint32_t hover, uint32_t modifiers, uint32_t press = 0, uint32_t buttons = 0) {
    if (pressed == s_pressed && hover == s_hover && !press)
        return;
    uint32_t changed = 0;
    if (pressed != s_pressed)
        changed |= Bit(pressed) | Bit(s_pressed);
    if (hover != s_hover)
        changed |= Bit(hover) | Bit(s_hover);
    s_pressed = pressed;
    s_hover = hover;
    if (!s_tracked)
        return;
    FrNcStateMsg msg = {modifiers, changed, pressed, hover, press, buttons};
    FrSendToFrame(s_tracked, kFrCodeNcState.code, uintptr_t(&msg), 0);
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The displacement from the press in layout units, x right and y up; false
// while it is within the threshold and nothing has started yet.
bool Displacement(const FrMouseEvent& event, Vec2* d) {
    Vec2 screen = FrScreenSize();
    d->x = (Clamp01(event.x) - s_pressX) * screen.x;
    d->y = (Clamp01(event.y) - s_pressY) * screen.y;
    return s_started || d->x * d->x + d->y * d->y > kThresholdSquared;
}

// True when the drag has started (now or earlier). The frame may go away
// while it hears of the start.
bool Start(uint32_t flag, uint32_t code) {
    if (s_started)
        return true;
    s_started = true;
    HFrame handle = s_tracked->chain.handle;
    FrStateUpdate(s_tracked, flag, 0, 0);
    FrSendToFrame(s_tracked, code, 0, 0);
    return FrIsValid(handle) && s_tracked;
}

void MoveWindow(const FrMouseEvent& event) {
    Vec2 d;
    if (!Displacement(event, &d) || !Start(kFrStateNcDrag1, kFrCodeNcMoveStart.code))
        return;
    FrSetPositionFromTop(s_tracked->chain.handle, {s_keptPosition.x + d.x, s_keptPosition.y - d.y});
}

void ResizeWindow(const FrMouseEvent& event) {
    Vec2 d;
    if (!Displacement(event, &d) || !Start(kFrStateNcDrag2, kFrCodeNcSizeStart.code))
        return;
    const uint32_t p = s_pressed;
    HFrame handle = s_tracked->chain.handle;
    bool left = p == kFrNcTopLeft || p == kFrNcBottomLeft || p == kFrNcLeft;
    bool right = p == kFrNcTopRight || p == kFrNcBottomRight || p == kFrNcRight;
    bool top = p == kFrNcTopLeft || p == kFrNcTopRight || p == kFrNcTop;
    bool bottom = p == kFrNcBottomRight || p == kFrNcBottomLeft || p == kFrNcBottom;
    Vec2 size = s_keptSize;
    if (left)
        size.x = s_keptSize.x - d.x;
    if (right)
        size.x = s_keptSize.x + d.x;
    if (top)
        size.y = s_keptSize.y + d.y;
    if (bottom)
        size.y = s_keptSize.y - d.y;
    // A kept 0 asks the layout for the frame's own size: it passes as it is.
    Vec2 least, most;
    FrGetMinSize(&least, handle);
    FrGetMaxSize(&most, handle);
    float* sides[2] = {&size.x, &size.y};
    const float lows[2] = {least.x, least.y}, highs[2] = {most.x, most.y};
    for (int axis = 0; axis < 2; ++axis) {
        float& v = *sides[axis];
        if (v == 0.0f && (axis ? s_keptSize.y : s_keptSize.x) == 0.0f)
            continue;
        if (v < kSmallestSide)
            v = kSmallestSide;
        if (lows[axis] > 0 && v < lows[axis])
            v = lows[axis];
        if (highs[axis] > 0 && v > highs[axis])
            v = highs[axis];
    }
    // The edges opposite the dragged ones stay where they are.
    Vec2 position = s_keptPosition;
    if (left)
        position.x = s_keptPosition.x - (size.x - s_keptSize.x);
    if (top)
        position.y = s_keptPosition.y - (size.y - s_keptSize.y);
    FrSetPositionFromTop(handle, position);
    FrSetSize(handle, size);
}

// The caption table: one record per frame that has either text, sorted
// by frame. Each text holds its source words with their terminator, then
// the display text with its terminator once decoding has answered.
struct Caption {
    HFrame frame;
    Array<uint16_t> texts[2];
};
Array<Caption*> s_captions(7);

// The decode context names the frame and the text: the records move as
// the table grows.
void* Context(HFrame frame, uint32_t slot) { return reinterpret_cast<void*>(uintptr_t(frame) * 2 + slot); }

// The index of the frame's record, or of where it would go.
uint32_t Find(HFrame frame, bool* found) {
    uint32_t lo = 0, hi = s_captions.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (s_captions[mid]->frame < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < s_captions.Count() && s_captions[lo]->frame == frame;
    return lo;
}

Caption* Record(HFrame frame) {
    bool found;
    uint32_t at = Find(frame, &found);
    return found ? s_captions[at] : nullptr;
}

uint32_t SourceLength(const Array<uint16_t>& text) {
    uint32_t n = 0;
    while (n < text.Count() && text[n])
        ++n;
    return n;
}

void Receive(void* context, const wchar_t* decoded);

void Decode(HFrame frame, uint32_t slot, Array<uint16_t>* text) {
    // Cut back to the source: a display text only follows once it arrives.
    uint32_t length = SourceLength(*text) + 1;
    text->SetCount(length);
    // The answer may come within the call and grow the record's array:
    // the text system reads a copy.
    Array<uint16_t> source(64);
    source.AddRange(text->Data(), length);
    TextCancelDecode(Receive, Context(frame, slot));
    TextDecodeString(source.Data(), Receive, Context(frame, slot));
}

void Receive(void* context, const wchar_t* decoded) {
    uintptr_t word = reinterpret_cast<uintptr_t>(context);
    HFrame frame = HFrame(word / 2);
    uint32_t slot = uint32_t(word & 1);
    Caption* caption = Record(frame);
    // A frame cancels its decodes before its record goes.
    ASSERT(caption);
    ASSERT(decoded);
    Array<uint16_t>& text = caption->texts[slot];
    text.SetCount(SourceLength(text) + 1);
    for (const wchar_t* p = decoded; *p; ++p)
        text.Add(uint16_t(*p));
    text.Add(0);
    FrContentRepaintAll(FrGetRecord(frame));
}

void SetText(HFrame handle, uint32_t slot, const uint16_t* source) {
    FrGetRecord(handle);
    ASSERT(source);
    bool found;
    uint32_t at = Find(handle, &found);
    if (!found) {
        auto* caption = new Caption{handle, {Array<uint16_t>(64), Array<uint16_t>(64)}};
        s_captions.Insert(at, caption);
    }
    Array<uint16_t>& text = s_captions[at]->texts[slot];
    text.SetCount(0);
    for (const uint16_t* p = source; *p; ++p)
        text.Add(*p);
    text.Add(0);
    Decode(handle, slot, &text);
}

const wchar_t* GetText(HFrame handle, uint32_t slot) {
    FrGetRecord(handle);
    Caption* caption = Record(handle);
    if (!caption)
        return L"";
    const Array<uint16_t>& text = caption->texts[slot];
    uint32_t source = SourceLength(text);
    if (text.Count() <= source + 1)
        return L"";
    return reinterpret_cast<const wchar_t*>(text.Data() + source + 1);
}

}  // namespace

void FrNonclientOnFrameCreate(FrFrame*) {}

void FrNonclientOnFrameDestroy(FrFrame* frame) {
    ASSERT(frame != s_tracked);
    HFrame handle = frame->chain.handle;
    bool found;
    uint32_t at = Find(handle, &found);
    if (!found)
        return;
    TextCancelDecode(Receive, Context(handle, 0));
    TextCancelDecode(Receive, Context(handle, 1));
    Caption* caption = s_captions[at];
    s_captions.RemoveAt(at);
    for (auto& text : caption->texts)
        text.Free();
    delete caption;
    if (!s_captions.Count())
        s_captions.Free();
}

void FrNonclientSetTracked(FrFrame* frame) {
    if (frame == s_tracked)
        return;
    // The frame that loses the mouse hears its parts go back to rest.
    SetStates(0, 0, 0);
    s_tracked = frame;
    s_started = false;
}

void FrNonclientOnPress(const FrMouseEvent* event, int32_t part) {
    ASSERT(event);
    if (!s_tracked)
        return;
    uint32_t p = uint32_t(part);
    if (event->buttons != 1u) {
        // Another button alone on a part: the window hears where it fell.
        if (p > kFrNcClient && event->button < 32 && event->buttons == 1u << event->button)
            SetStates(s_pressed, s_hover, event->modifiers, p, event->buttons);
        return;
    }
    s_pressX = Clamp01(event->x);
    s_pressY = Clamp01(event->y);
    s_started = false;
    HFrame handle = s_tracked->chain.handle;
    if (IsBorder(p) || p == kFrNcTitle)
        s_keptPosition = FrGetPositionFromTop(handle);
    if (IsBorder(p)) {
        const FrRect& r = s_tracked->rect.frame;
        s_keptSize = {r.x1 - r.x0, r.y1 - r.y0};
        FrPlacement placement;
        FrGetPlacement(handle, &placement);
        if ((p == kFrNcTop || p == kFrNcBottom) && placement.e1 == placement.e3)
            s_keptSize.x = 0;
        if ((p == kFrNcRight || p == kFrNcLeft) && placement.e2 == placement.e4)
            s_keptSize.y = 0;
    }
    SetCursor(p);
    SetStates(p, p, event->modifiers, p, event->buttons);
}

void FrNonclientOnMove(const FrMouseEvent* event, int32_t part) {
    ASSERT(event);
    if (!s_tracked)
        return;
    FrMouseEvent clamped = *event;
    clamped.x = Clamp01(event->x);
    clamped.y = Clamp01(event->y);
    uint32_t p = uint32_t(part);
    if (IsBorder(s_pressed)) {
        ResizeWindow(clamped);
        SetStates(s_pressed, s_pressed, event->modifiers);
    } else if (s_pressed == kFrNcClose) {
        SetStates(kFrNcClose, p, event->modifiers);
    } else if (s_pressed == kFrNcTitle) {
        MoveWindow(clamped);
        SetStates(kFrNcTitle, kFrNcTitle, event->modifiers);
    } else {
        SetCursor(p);
        SetStates(s_pressed, p, event->modifiers);
    }
}

void FrNonclientOnRelease(const FrMouseEvent* event, int32_t part) {
    ASSERT(event);
    if (!s_tracked)
        return;
    uint32_t p = uint32_t(part);
    HFrame handle = s_tracked->chain.handle;
    bool started = s_started;
    s_started = false;
    if (IsBorder(s_pressed) && started) {
        FrStateUpdate(s_tracked, 0, kFrStateNcDrag2, 0);
        FrSendToFrame(s_tracked, kFrCodeNcSizeEnd.code, 0, 0);
    } else if (s_pressed == kFrNcClose && p == kFrNcClose) {
        s_pressed = 0;
        FrDestroy(handle);
        return;
    } else if (s_pressed == kFrNcTitle && started) {
        FrStateUpdate(s_tracked, 0, kFrStateNcDrag1, 0);
        FrSendToFrame(s_tracked, kFrCodeNcMoveEnd.code, 0, 0);
    }
    // The window may have gone while it heard of the end.
    if (!FrIsValid(handle) || !s_tracked)
        return;
    SetCursor(p);
    SetStates(0, p, event->modifiers);
}

void FrNonclientGetState(const FrFrame* frame, uint32_t words[2]) {
    ASSERT(words);
    bool tracked = frame && frame == s_tracked;
    words[0] = tracked ? s_pressed : 0;
    words[1] = tracked ? s_hover : 0;
}

void FrNonclientDecodeAll() {
    // Decoding may answer within the call: walk a copy of the keys.
    Array<HFrame> frames(16);
    for (Caption* caption : s_captions)
        frames.Add(caption->frame);
    for (HFrame frame : frames)
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (Caption* caption = Record(frame); caption && caption->texts[slot].Count())
                Decode(frame, slot, &caption->texts[slot]);
}

void FrSetCaption(HFrame frame, const uint16_t* text) { SetText(frame, 0, text); }

void FrSetCaptionShortcut(HFrame frame, const uint16_t* text) { SetText(frame, 1, text); }

const wchar_t* FrGetCaption(HFrame frame) { return GetText(frame, 0); }

const wchar_t* FrGetCaptionShortcut(HFrame frame) { return GetText(frame, 1); }
