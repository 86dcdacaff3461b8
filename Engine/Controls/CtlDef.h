#pragma once
#include <cstdint>
#include "FrApi.h"

// What every focusable control and every dialog-like container share.
// A control names CtlDefControlProc as its base procedure on code 4 and
// gets focus on click, Tab and Shift+Tab; a frame with CtlDefDialogProc in
// its chain is a dialog: it keeps the keyboard focus on one of its tab
// stops and passes enable changes down to its children.

enum : uint32_t {
    kCtlStyleTabStop = 0x1000,  // a control the Tab keys stop at
    kCtlStyleNoEnable = 0x20,   // a dialog's child (and subtree) that keeps its own enabled state
    kCtlKeyTab = 22,
};

uintptr_t CtlDefControlProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlDefDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Flags of CtlDefFindTabStop.
enum : uint32_t {
    kCtlTabBackward = 0x1,
    kCtlTabSkipStart = 0x2,  // do not look inside the start frame
};
// Moves the focus to the next tab stop from start in the walk's direction,
// wrapping inside the nearest dialog. The frame that took the focus, 0
// when the walk came round without finding one.
HFrame CtlDefFindTabStop(HFrame start, uint32_t flags);
