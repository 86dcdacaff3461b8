#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// Three small controls of the skill picture's family, created with FrCreate
// and their procedures and driven by their codes. Main event context only.
//
// GmCtlSelectionProc: a highlight frame drawn around its rectangle in one of
// the product's highlight looks, chosen by two flags.
//
// GmCtlSkProgressProc: a skill picture with a bar beside (wide controls) or
// under it (tall ones) that fills while the skill is activated, with glows
// when the activation completes or is interrupted. Style 0x1000 is the bar
// alone. It notifies its parent 6 when the bar is full, and passes a press
// of any child (notification 5) up as 7 with the same values.
//
// GmCtlSkStatProc: one statistic of a skill (adrenaline, energy, cast
// time, recharge, ...) as a small icon and a number, with a tooltip naming
// it. Creation parameter: const GmSkStatRecord* (required).

enum : uint32_t {
    kGmSelectionSetFlagA = 70,  // wparam bool: bit 0x1
    kGmSelectionSetFlagB = 71,  // wparam bool: bit 0x2
};

constexpr uint32_t kGmSkProgressBarOnly = 0x1000;
enum : uint32_t {
    kGmSkProgressCompleted = 70,
    kGmSkProgressCompletedFull = 71,  // and the bar is set full
    kGmSkProgressInterrupted = 72,
    kGmSkProgressGetSkill = 73,       // lparam uint32_t*
    kGmSkProgressSetSkill = 74,       // wparam skill id
    kGmSkProgressStart = 75,          // wparam const float* activation seconds
};
// Child ids of the skill progress control.
enum : int32_t {
    kGmSkProgressImage = 0,
    kGmSkProgressGlowComplete = 1,
    kGmSkProgressGlowInterruptedA = 2,
    kGmSkProgressGlowInterruptedB = 3,
    kGmSkProgressBar = 4,
};

struct GmSkStatRecord {
    uint32_t skill;
    uint32_t kind;  // 0..9
};
constexpr uint32_t kGmSkStatKindCount = 10;

uintptr_t GmCtlSelectionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkProgressProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkStatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The value a statistic shows: text textId with one argument of kind
// argCode (0 none, 1 a number) and value.
struct GmSkStatValue {
    uint32_t textId;
    uint32_t argCode;
    uint32_t value;
};
// Kinds 0..9; kind 5 (activation) is formatted by the skill texts and
// gives {0, 0, 0} here.
GmSkStatValue GmCtlSkStatValue(uint32_t skill, uint32_t kind);
// The icon of the class image list and the tooltip text of a kind.
uint32_t GmCtlSkStatIcon(uint32_t kind);
uint32_t GmCtlSkStatTipText(uint32_t kind);
// The encoded text of the value.
const uint16_t* GmCtlSkStatValueText(uint32_t skill, uint32_t kind);

// The bar's place in a skill progress control of width x height; i is the
// picture's side (min of the two), b the bar's measured height, lowerHalf
// whether the control sits in the lower half of the screen.
struct GmSkProgressLayout {
    float imageX, imageY, imageSide;
    float barX, barY, barWidth, barHeight;
};
GmSkProgressLayout GmCtlSkProgressLayout(float width, float height, float barHeight, uint32_t lowerHalf,
                                         uint32_t barOnly);

// Codes other families send here
inline constexpr FrCode<uint32_t> kGmSelectionSetFlagATyped{70};  // bit 0x1
inline constexpr FrCode<uint32_t> kGmSelectionSetFlagBTyped{71};  // bit 0x2
