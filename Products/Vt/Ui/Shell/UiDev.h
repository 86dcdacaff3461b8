#pragma once
#include "FrApi.h"
#include <cstdint>

// The developers' dialogs, opened by developer commands of the game view.
// Their captions and labels are literal texts, not text ids. Main event
// context only.

// Tunes the 3-D sound distance model live and shows one slider per sound
// category. Its settings live for the whole process, so a second opening
// shows what the last one left. One instance at a time (asserted).
uintptr_t DlgDevSoundProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The sound dialog's children: label, slider and value text per row.
enum : int32_t {
    kDlgDevSoundFallOff = 0,
    kDlgDevSoundMinDist = 3,
    kDlgDevSoundMaxDist = 6,
    kDlgDevSoundDefDist = 9,
    kDlgDevSoundDefMinText = 12,
    kDlgDevSoundDefMaxText = 13,
    kDlgDevSoundFirstCategory = 14,  // category k: label 14 + 3k, slider 15 + 3k, value 16 + 3k
};
constexpr uint32_t kDlgDevSoundCategoryCount = 23;

// What a settings change applies: fall-off, minimum and maximum distance
// factors, default distance. The sound layer's listener parameters unless
// a caller (a test) puts another receiver in place; null restores them.
using DlgDevSoundApplyProc = void (*)(float falloff, float minFactor, float maxFactor, float defaultRange);
void DlgDevSoundSetApply(DlgDevSoundApplyProc apply);

// Lists every text style (text 41 in the style's font, then its
// description) and the markup colour names in their colours. Child 0 is
// the list; item 2s is style s's sample and 2s + 1 its description, the
// colour names follow from kDlgDevTextFirstColour on.
uintptr_t DlgDevTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
constexpr int32_t kDlgDevTextFirstColour = 30;
constexpr uint32_t kDlgDevTextColourCount = 15;
