#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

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

struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

inline constexpr FrCode<const CtlSliderRange*> kCtlSliderSetRange{70};
inline constexpr FrCode<int32_t> kCtlSliderSetValue{71};  // minimum to maximum
inline constexpr FrCode<int32_t*> kCtlSliderGetValue{72};
inline constexpr FrCode<CtlSliderMetrics*> kCtlSliderMetrics{73};  // a window may restyle the slider

// Notifications to the parent.
inline constexpr FrNotice<> kCtlSliderNotifyPressed{6};
inline constexpr FrNotice<int32_t> kCtlSliderNotifyChanged{7};   // the new value (the user changed it)
inline constexpr FrNotice<int32_t> kCtlSliderNotifyReleased{8};  // the value

uintptr_t CtlSliderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
