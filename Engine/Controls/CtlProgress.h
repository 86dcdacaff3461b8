#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The progress bar: a value between 0 and a maximum shown as a filled box,
// horizontal or (when its rect is taller than wide) vertical, with the
// value as a percentage, the value over the maximum, or a caption on it. It
// can run its value towards 0 or the maximum at a rate in units per second
// and tells its parent (notification 6) when it gets there. It draws
// through two requests to its own handler chain (codes 77 and 78) so that a
// window can restyle the bar and its text.
// Create it with FrCreate(parent, style, id, CtlProgressProc, 0, name).

enum : uint32_t {
    kCtlProgressPercent = 0x2000,  // "37%"
    kCtlProgressRatio = 0x4000,    // "37 / 100"
};

struct CtlProgressDraw;
inline constexpr FrCode<FrNone, uint32_t*> kCtlProgressGetValue{70};
inline constexpr FrCode<FrNone, uint32_t*> kCtlProgressGetMaximum{71};
inline constexpr FrCode<uint32_t> kCtlProgressSetValue{72};
inline constexpr FrCode<const float*> kCtlProgressSetRate{73};
inline constexpr FrCode<uint32_t> kCtlProgressSetMaximum{74};
inline constexpr FrCode<uint32_t> kCtlProgressSetPercent{75};
inline constexpr FrCode<EncodedText> kCtlProgressSetCaption{76};  // or null
inline constexpr FrCode<const FrTextRequest*> kCtlProgressTextRequest{77};
inline constexpr FrCode<const CtlProgressDraw*> kCtlProgressDrawRequest{78};
inline constexpr FrCode<uint32_t> kCtlProgressDropParts{79};  // bits: 0 or 1 the bar, 2 the text

// The animation reached 0 or the maximum.
inline constexpr FrNotice<> kCtlProgressNotifyStopped{6};

// The draw request a bar sends itself at each paint.
struct CtlProgressDraw {
    uint32_t layers;
    FrRect own;
    FrRect clip;
    uint32_t value;
    uint32_t maximum;
    const wchar_t* text;  // null when shorter than 2 characters
};

uintptr_t CtlProgressProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
