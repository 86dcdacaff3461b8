#pragma once
#include <cstdint>
#include "FrApi.h"

// The slider: an integer value in a range picked by dragging a thumb along
// a track, by pressing beside the thumb (which steps towards the press and
// repeats while the button is held) or with the arrow keys. Horizontal, or
// vertical with kCtlSliderVertical. The thumb is one model that moves by a
// translation when the value changes, without a repaint.
// Create it with FrCreate(parent, style, id, CtlSliderProc, (uintptr_t)&range, name),
// range a CtlSliderRange or a null pointer (an empty range until code 70).

constexpr uint32_t kCtlSliderVertical = 0x2000;

struct CtlSliderRange {
    int32_t minimum;
    int32_t maximum;
};

enum : uint32_t {
    kCtlSliderSetRange = 70,   // wparam const CtlSliderRange*
    kCtlSliderSetValue = 71,   // wparam the value, minimum to maximum
    kCtlSliderGetValue = 72,   // wparam int32_t*
    kCtlSliderMetrics = 73,    // wparam CtlSliderMetrics*: a window may restyle the slider
};

struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

// Notifications to the parent.
enum : uint32_t {
    kCtlSliderNotifyPressed = 6,   // wparam 0
    kCtlSliderNotifyChanged = 7,   // wparam the new value (the user changed it)
    kCtlSliderNotifyReleased = 8,  // wparam the value
};

uintptr_t CtlSliderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
