#pragma once
#include "FrApi.h"
#include "FrRect.h"
#include "GmCtlSkImage.h"
#include <cstdint>

// The overlays of the skill image, one child frame and procedure each. The
// skill image makes, shows, hides and destroys them; none takes mouse
// input or talks to anything but its parent. Most draw one image of an
// image list of their own on content layer 0. Main event context only.

uintptr_t GmCtlSkEffectMarkAProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectAdrenalineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectDurationProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectUnusableProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectCoverProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectKeyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation parameter: the icon's content file id (not 0).
uintptr_t GmCtlSkEffectLoadingProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectHoverProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectActiveProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectMarkBProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectIdleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectRechargeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectRequirementProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectDropTargetProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The capture flash: brightens, spins and shrinks over 3 seconds, then
// destroys its own frame.
uintptr_t GmCtlSkCaptureProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The overlays' codes are in HudCodes.h.

// The adrenaline sweep's countdown: blinking starts when at most 4 seconds
// remain, toggling an eighth of the remaining time apart (between 1/16 and
// 1/3 of a second), and stays on once the countdown has run out.
struct GmSkAdrenalineBlink {
    float countdown;   // +infinity: none
    float nextToggle;
    uint32_t blink;
};
void GmCtlSkAdrenalineSetCountdown(GmSkAdrenalineBlink* b, float seconds);
// true when the look changed.
bool GmCtlSkAdrenalineStep(GmSkAdrenalineBlink* b, float seconds);

// The two quads of the sweep over rect for a fill of 0..1 and the image's
// texture part {u, v, du, dv}: A, the first texel row stretched over the
// empty band above the fill, and B, the filled part below it.
struct GmSkQuad {
    FrRect rect;
    Vec2 origin;
    Vec2 size;
};
void GmCtlSkAdrenalineQuads(const FrRect& rect, float fill, uint32_t blink, Vec2 origin, Vec2 size, GmSkQuad out[2]);

// The key label's image for a key code, -1 for none.
int32_t GmCtlSkKeyImage(uint32_t code);
// Where a recharge clock starts: total - remaining, or 0 when remaining
// is not below total.
float GmCtlSkRechargeElapsed(float remaining, float total);
// The capture flash's brightness (0..1) after t seconds.
float GmCtlSkCaptureBrightness(float t);

// The progress of the duration bar for {remaining, total} at a maximum:
// the value and the rate (units a second, negative while draining).
struct GmSkDurationBar {
    uint32_t value;
    float rate;
};
GmSkDurationBar GmCtlSkDurationBar(float remaining, float total, uint32_t maximum);
