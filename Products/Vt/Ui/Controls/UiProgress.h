#pragma once
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include "Handle.h"
#include <cstdint>

// The product's looks of the engine progress bar (CtlProgress.h). Each skin
// is a frame procedure created in place of CtlProgressProc, which it names
// as its base: the engine keeps the value and the maximum and asks for the
// drawing with its draw request (code 78); the skin builds the bar's models
// itself and puts them into content layers. Create a bar with
// FrCreate(parent, style, id, UiProgressColourProc, 0, name) (or another of
// the four procedures). Main event context only.

using HGrModel = HHandle;
using HGrMaterial = HHandle;

// One bar texture: the image, the part of it that is the bar (texture
// coordinates), its size in texels and the columns where the fill's edge
// starts and ends. The bar's texture is laid 1 : 1 so that the edge's first
// column sits at the fill position.
struct UiProgressBarRow {
    HGrMaterial image;
    float u0, v0, u1, v1;
    uint32_t width;
    uint32_t height;
    int32_t edgeStart;
    int32_t edgeEnd;
};

// The fade curve every skin uses: 1 when x <= 0, else with b = 1 - a / x
// the smooth step 3b² - 2b³ clamped to 0..1. a is the time left of a fade
// of x seconds.
float UiProgressSmoothStep(float a, float x);

// The fill position of a row's bar over a rect: the column the edge starts
// at, round(x0 + fraction × (x1 - x0 - edge width)).
float UiProgressFillEdge(const FrRect& rect, const UiProgressBarRow& row, uint32_t value, uint32_t maximum);

// A model (the caller closes it) of the row's texture over the rect, its
// edge at the fill position, the first and last columns stretched to the
// ends; identity transform, render layer 6. A maximum of 0 fills nothing.
HGrModel UiProgressBarModel(const FrRect& rect, const UiProgressBarRow& row, uint32_t value, uint32_t maximum);
// The stand-in of a bar without a texture: magenta up to the fill position,
// dark purple after it.
HGrModel UiProgressSplitModel(const FrRect& rect, uint32_t value, uint32_t maximum);

// Direction pips about the bar's centre while the layer is painted: |count|
// pips of the given height, left-pointing to the left for a negative count,
// right-pointing to the right for a positive one, with a clearance of gap
// + 2 pip widths (3 without a gap) in the middle. Each model goes into the
// layer and is appended to out (the caller closes them). A count of 0 is a
// caller's error.
void UiProgressPips(HFrame frame, uint32_t layer, const FrRect& rect, int32_t count, float height, float gap,
                    Array<HGrModel>* out);

// The skins' own codes (above the engine control's).
enum : uint32_t {
    // Coloured bar: 80 and 81 start flash 0 and 1; 82 sets the colour (wparam
    // 0 to 3, 4 = none).
    kUiProgressColourFlash0 = 80,
    kUiProgressColourFlash1 = 81,
    kUiProgressColourSet = 82,
    // Tinted bar: wparam 0xAARRGGBB colours faded to; 82 the pip count
    // (wparam int32_t).
    kUiProgressTintFrame = 80,
    kUiProgressTintFill = 81,
    kUiProgressTintPips = 82,
    // Pulse bar: 80 pulses; 81 the colour (wparam 0xAARRGGBB; alpha unused).
    kUiProgressPulse = 80,
    kUiProgressPulseColour = 81,
    // Meter: 80 and 83 highlight bits 0 and 1 (wparam flag); 81 the cap value
    // (wparam int32_t, -1 none); 82 the pip count; 84 the kind 0 to 9; 85 the
    // team tint 0 to 7, 8 = none.
    kUiProgressMeterHighlight0 = 80,
    kUiProgressMeterCap = 81,
    kUiProgressMeterPips = 82,
    kUiProgressMeterHighlight1 = 83,
    kUiProgressMeterKind = 84,
    kUiProgressMeterTint = 85,
};

// Colours of the coloured bar, and its "none" (the stand-in).
constexpr uint32_t kUiProgressColourCount = 4;
constexpr uint32_t kUiProgressColourNone = 4;

// Meter kinds and tints.
constexpr uint32_t kUiProgressMeterKindCount = 10;
constexpr uint32_t kUiProgressMeterTintNone = 8;

// Meter styles: a wide frame (insets left as they are), text on any bar,
// and a dimmed meter that never fades between kinds.
enum : uint32_t {
    kUiProgressMeterWideFrame = 0x10000,
    kUiProgressMeterAnyText = 0x8000,
    kUiProgressMeterDimmed = 0x20000,
};

uintptr_t UiProgressColourProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiProgressTintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiProgressPulseProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiProgressMeterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The meter's bar row for a kind and a tint: 0 to 17, 18 when it has none.
// Row 7 is the cap's.
uint32_t UiProgressMeterRow(uint32_t kind, uint32_t tint);

// Codes other families send here
inline constexpr FrCode<uint32_t> kUiProgressColourSetTyped{82};  // the colour set
inline constexpr FrCode<uint32_t> kUiProgressMeterKindTyped{84};  // the kind, below kUiProgressMeterKindCount
