#include "CtlLocal.h"
#include "FrLocal.h"

// The state calls as the frame record holds them. Each is one call of the
// framework's own API once that offers it.

namespace {

// Without a box procedure of the framework's the base only passes on.
uintptr_t BoxBase(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    return FrDefProc(message, wparam, lparam);
}

}  // namespace

FrProc CtlBoxBaseProc() { return BoxBase; }

int CtlEnableFrame(HFrame handle, int enable) {
    FrFrame* frame = FrGetRecord(handle);
    const bool enabled = !FrStateTest(frame, kFrStateDisabled);
    if (enabled == (enable != 0))
        return enabled ? 1 : 0;
    FrStateUpdate(frame, 0, 0, kFrStateDisabled);
    return int(FrSendToFrame(frame, 12, uintptr_t(enable), 0));
}

int CtlIsEnabledInTree(HFrame handle) {
    for (FrFrame* frame = FrGetRecord(handle); frame;) {
        if (FrStateTest(frame, kFrStateDisabled))
            return 0;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
        HFrame parent = FrGetParent(frame->chain.handle);
        frame = parent ? FrGetRecord(parent) : nullptr;
    }
    return 1;
}

int CtlIsShown(HFrame handle) { return FrStateTest(FrGetRecord(handle), kFrStateHidden) ? 0 : 1; }

uint32_t CtlTestStyle(HFrame handle, uint32_t mask) { return FrGetRecord(handle)->style & mask; }
