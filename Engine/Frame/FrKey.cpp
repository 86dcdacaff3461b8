#include "FrLocal.h"
#include "EdError.h"

// Keyboard's share of a frame's life: key registrations, the modal scope
// of a modal frame (style 0x10) and the focus's reaction to visibility come
// with keyboard routing. Until then the focus is only the frame that holds
// state 0x20, moved by FrKeySetFocus.

namespace {

FrFrame* s_focus;

bool CanTakeFocus(const FrFrame* frame) {
    if (FrStateTest(frame, kFrStateDisabled | kFrStateDestroying))
        return false;
    for (; frame; frame = frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr)
        if (FrStateTest(frame, kFrStateNotDrawable))
            return false;
    return true;
}

}  // namespace

void FrKeyOnFrameCreate(FrFrame*) {}

void FrKeyOnSetUp(FrFrame*) {}

void FrKeyOnStateChange(FrFrame*, uint32_t, uint32_t) {}

void FrKeyDropRegistrations(FrFrame*) {}

void FrKeyOnFrameDestroy(FrFrame* frame) {
    if (s_focus == frame)
        s_focus = nullptr;
}

bool FrKeySetFocus(FrFrame* frame) {
    ASSERT(frame);
    if (frame == s_focus)
        return true;
    if (!CanTakeFocus(frame))
        return false;
    // The old focus hears of its loss before the new one of its gain.
    if (FrFrame* old = s_focus) {
        s_focus = nullptr;
        FrStateUpdate(old, 0, kFrStateFocus, 0);
    }
    s_focus = frame;
    FrStateUpdate(frame, kFrStateFocus, 0, 0);
    return true;
}

// Keys and the input method reach the focus frame once keyboard routing exists.
void FrKeyOnEvent(const EvtInfo*, const void*) {}
