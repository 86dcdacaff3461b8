#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The product spinner: two small arrow buttons, the upper one above the
// lower, beside an amount the parent shows itself. Create it with
// FrCreate(parent, style, id, UiSpinnerProc, 0, name). The parent decides
// what a step does; the spinner only tells it which arrow was pressed.
// Main event context only.

// wparam const UiSpinnerRange*: the range the parent steps in, kept for
// the parent's own reading (kUiSpinnerGetRange).
struct UiSpinnerRange {
    int32_t minimum;
    int32_t maximum;
};
enum : uint32_t {
    kUiSpinnerSetRange = 79,
    kUiSpinnerGetRange = 80,  // lparam UiSpinnerRange*
};

// Notifications to the parent.
enum : uint32_t {
    kUiSpinnerNotifyDown = 6,  // the lower arrow
    kUiSpinnerNotifyUp = 7,    // the upper arrow
};

// The arrows' child ids.
enum : int32_t {
    kUiSpinnerChildDown = 0,
    kUiSpinnerChildUp = 1,
};

uintptr_t UiSpinnerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Codes other families send here
inline constexpr FrCode<const UiSpinnerRange*> kUiSpinnerSetRangeTyped{79};
