#pragma once
#include <cstdint>
#include "FrApi.h"

// The product's button: push buttons, check boxes and radio buttons with
// the product's look over the control library's button, which still does
// the clicking, checking and notifying (CtlButton.h). Create one with
// FrCreate(parent, style, id, UiCtlButtonProc, caption, name) and the
// library's style bits, or add it on top of a library button. Main event
// context only.

// Style bits of the look (beside the library's).
enum : uint32_t {
    kUiBtnBackground = 0x20000,  // a push button with its background drawn
    // Either of these two selects the alternative push-button look.
    kUiBtnAltLookDefault = 0x4000,
    kUiBtnAltLookPlain = 0x400000,
};

// Flags of the procedure's chain entry (FrSetHandlerFlags).
enum : uint32_t {
    kUiBtnCheckLook = 0x1,   // the background of the check-box look
    kUiBtnMinWidth100 = 0x2,
    kUiBtnMinWidth120 = 0x4,
};

uintptr_t UiCtlButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
