/*
 * Drives the floating texts that rise above an agent and fade. All floating labels, the 3-D ones
 * included, share one doubly linked list used only for sideways stacking. A new label is shifted
 * left or right, alternating sides, until it overlaps none already in the list. A floating text
 * builds a text child on creation, then places and stacks itself. It then steps on each draw-start
 * broadcast: it rises along its speed row, sets its alpha and destroys its frame at the end of its
 * travel.
 */
#include "AtLocal.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include <cmath>

// ---- The floating-label list ------------------------------------------------

namespace {

CAtFloatBase* s_first = nullptr;
CAtFloatBase* s_last = nullptr;
uint32_t s_count = 0;
// Flips at every stacking, so that labels made one after the other go to
// opposite sides.
bool s_side = false;

// Speed rows: travel, rise speed, fade-in end, fade-out start.
struct SpeedRow {
    float travel;
    float rise;
    float fadeIn;
    float fadeOut;
};
// Row 0 is taken when the record asks for speed: it rises 40 per unit of dt against 25, so the
// 50-unit travel lasts 1.25 against 2. The fade-in and fade-out bounds are fractions of the
// travel.
constexpr SpeedRow kSpeed[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};
constexpr float kStartOffset = -15.0f;

constexpr uint32_t kTextStyle = 0x184280;
constexpr int32_t kTextChild = 2;

}  // namespace

void CAtFloatBase::EnterFloatList() {
    // The label must not be in the list yet; LeaveFloatList, by contrast, accepts a label that is
    // not in it.
    ASSERT(!inFloatList);
    floatPrev = s_last;
    floatNext = nullptr;
    (s_last ? s_last->floatNext : s_first) = this;
    s_last = this;
    inFloatList = true;
    ++s_count;
}

void CAtFloatBase::LeaveFloatList() {
    if (!inFloatList)
        return;
    (floatPrev ? floatPrev->floatNext : s_first) = floatNext;
    (floatNext ? floatNext->floatPrev : s_last) = floatPrev;
    floatPrev = floatNext = nullptr;
    inFloatList = false;
    --s_count;
}

CAtFloatBase::~CAtFloatBase() { LeaveFloatList(); }

CAtFloatBase* AtFloatFirst() { return s_first; }
uint32_t AtFloatCount() { return s_count; }

void AtFloatResetSide() { s_side = false; }

static bool Overlap(const FrRect& a, const FrRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

void AtFloatStack(CAtLabel* label, float margin) {
    s_side = !s_side;
    float direction = s_side ? -1.0f : 1.0f;
    bool moved = false;
    for (CAtFloatBase* other = s_first; other;) {
        if (other == label || !Overlap(label->rect, other->rect)) {
            other = other->floatNext;
            continue;
        }
        // Moves by the distance from the label's right edge to the other's left edge. A label at
        // 100..160 against 140..200 moves by -20 to 80..140, or rightwards by +20 to 120..180.
        // That still overlaps, so it moves again by +40 to 160..220.
        float step = direction * (label->rect.x1 - other->rect.x0);
        label->offset.x += step;
        label->position.x += step;
        label->rect.x0 += step;
        label->rect.x1 += step;
        moved = true;
        // The check starts again from the first label, because the shifted rectangle may now meet
        // one already passed.
        other = s_first;
    }
    if (moved)
        label->offset.x += direction * margin;
}

// ---- Floating text ------------------------------------------------------------------

void CAtFloat::Setup(const void* data) {
    ASSERT(data);
    auto* record = static_cast<const AtFloatRecord*>(data);
    agent = record->agent;
    kind = record->kind;
    colour = record->colour;
    speedRow = record->speed ? 0 : 1;
    // Offsets start at -15, and the travel is measured from there.
    offset.y = kStartOffset;
    scale = 1.0f;
    HFrame text = FrCreate(frame, kTextStyle, kTextChild, CtlTextProc, 0, nullptr);
    FrSend(text, kCtlTextSetColour, &colour);
    if (record->text)
        CtlTextSetText(text, record->text);
    FrSend(text, kCtlTextSetEffects, 16);
    FrSetFont(text, record->font);
    flags |= kAtAboveHead;
    // The label is placed before stacking so that the rectangle compared against the others is
    // current.
    if (Place())
        AtLabelMoveFrame(this);
    AtFloatStack(this, 4);
    // The label stays hidden until a Step places it on screen and AtLabelProject shows it.
    AtLabelSetHidden(this, true);
    FrRegisterBroadcast(frame, kFrEvtDrawStart);
    EnterFloatList();
    FrEnable(frame, 0);
}

void CAtFloat::Step(float dt) {
    const SpeedRow& row = kSpeed[speedRow];
    offset.y += row.rise * dt;
    // Past the travel the frame is destroyed, and this object is not touched again because the
    // destroy message deletes it. With a start of -15 and a travel of 50, that happens once
    // offset.y passes 35.
    if (offset.y - kStartOffset > row.travel) {
        FrDestroy(frame);
        return;
    }
    float p = (offset.y - kStartOffset) / row.travel;
    float alpha = 255;
    // Alpha ramps from 0 to 255 up to fadeIn and back down after fadeOut; on row 1, p 0.1 and p
    // 0.9 both give 102.
    if (p < row.fadeIn)
        alpha = roundf(p * 255 / row.fadeIn);
    else if (p > row.fadeOut)
        alpha = roundf((1 - p) * 255 / (1 - row.fadeOut));
    colour = (colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    if (HFrame text = FrGetChild(frame, kTextChild))
        FrSend(text, kCtlTextSetTint, &colour);
    if (Place())
        AtLabelMoveFrame(this);
}

void CAtFloat::Measure(Vec2* size, Vec2 available) {
    *size = {};
    if (HFrame text = FrGetChild(frame, kTextChild))
        FrMeasure(size, text, available);
}

// The frame procedure of floating texts, and below the 3-D labels' own.
uintptr_t AtFloatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    switch (message->code) {
    case kFrCodeCreate.code: {
        // The label is attached before Setup, because Setup reads frame to create the text child.
        auto* label = new CAtFloat;
        AtAttach(frame, label);
        label->Setup(FrCreateData<const void*>(wparam));
        return 0;
    }
    case kFrCodeDestroy.code:
        if (CAtLabel* label = AtGetLabel(frame)) {
            // The user word is cleared before the delete, so no later message finds the object.
            FrSetUserData(frame, 0);
            delete label;
        }
        return 0;
    case kFrCodeMeasure.code:
        if (CAtLabel* label = AtGetLabel(frame)) {
            auto* measure = FrWParam(kFrCodeMeasure, wparam);
            label->Measure(measure->size, {measure->availableWidth, measure->availableHeight});
        }
        return 0;
    case kFrEvtDrawStart.code:
        if (CAtLabel* label = AtGetLabel(frame))
            label->Step(FrWParam(kFrEvtDrawStart, wparam)->smoothed);
        return 0;
    default:
        return AtBaseProc(message, wparam, lparam);
    }
}
