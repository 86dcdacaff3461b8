#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The product spinner: two small arrow buttons, the upper one above the
// lower, beside an amount the parent shows itself. Create it with
// FrCreate(parent, style, id, UiSpinnerProc, 0, name). The parent decides
// what a step does; the spinner only tells it which arrow was pressed.
// Main event context only.

// The range the parent steps in, kept for the parent's own reading
// (kUiSpinnerGetRange).
struct UiSpinnerRange {
    int32_t minimum;
    int32_t maximum;
};
static_assert(sizeof(UiSpinnerRange) == 8);
inline constexpr FrCode<const UiSpinnerRange*> kUiSpinnerSetRange{79};
inline constexpr FrCode<FrNone, UiSpinnerRange*> kUiSpinnerGetRange{80};

// Notifications to the parent.
inline constexpr FrNotice<> kUiSpinnerNotifyDown{6};  // the lower arrow
inline constexpr FrNotice<> kUiSpinnerNotifyUp{7};    // the upper arrow

// The arrows' child ids.
enum : int32_t {
    kUiSpinnerChildDown = 0,
    kUiSpinnerChildUp = 1,
};

uintptr_t UiSpinnerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

