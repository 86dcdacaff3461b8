#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// The key-binding tab of the options window. The key map has one entry per
// keyboard key 0 to 116 (an "action" here: what the player presses) holding
// the code 128 to 297 that the key stands for (a "key" here: what the list
// on the left offers); an entry equal to its own index leaves the key
// unbound. The player picks a key in the list, sees the actions bound to
// it, picks an action by pressing it in the capture box, and binds or
// unbinds. Every change is stored in the preferences at once, which also
// hands the map to the frame framework. Main event context only.

enum : int32_t {
    kUiOptionsKeysHeader = 0,
    kUiOptionsKeysListLabel = 1,
    kUiOptionsKeysList = 2,        // a view whose content is the frame list of keys
    kUiOptionsKeysKeyName = 3,
    kUiOptionsKeysBoundLabel = 4,
    kUiOptionsKeysBound = 5,       // the actions bound to the selected key
    kUiOptionsKeysActionLabel = 6,
    kUiOptionsKeysBinding = 7,     // the picked action's binding
    kUiOptionsKeysCapture = 8,
    kUiOptionsKeysBind = 9,
    kUiOptionsKeysUnbind = 10,
    kUiOptionsKeysDefaults = 11,
    kUiOptionsKeysRevert = 12,
};

// The capture box tells its parent which action was pressed (wparam the
// action, or -1 when the box was cleared).
inline constexpr FrNotice<int32_t> kUiOptionsKeysNotifyPicked{12};

// The tab's content; only one may exist at a time.
uintptr_t UiOptionsKeysProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Put on top of a product edit box: nothing can be typed into it, and a
// pressed key shows its name and is reported instead of acting.
uintptr_t UiOptionsKeyCaptureProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
