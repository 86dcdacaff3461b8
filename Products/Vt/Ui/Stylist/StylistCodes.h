#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the stylist family's windows (the colour
// picker and its swatches, the dye window, the hair stylist's pickers and
// preview), declared once with what they carry; senders and receivers both
// go through these declarations (FrPayload.h).

struct ColorPickValues;
struct ColorSwatchImages;

// ---- Colour picker (GmCtlColorPick) and its swatches -------------------
inline constexpr FrCode<FrNone, int32_t*> kColorPickGetSelection{70};
inline constexpr FrCode<uint32_t> kColorPickPress{71};  // the swatch index, below the count
inline constexpr FrCode<const ColorPickValues*> kColorPickSetValues{72};
inline constexpr FrCode<const ColorSwatchImages*> kColorSwatchSetImages{81};  // to a swatch
// The swatch's own code: its blank flag.
inline constexpr FrCode<FrNone, uint32_t*> kColorSwatchGetBlank{0x7FFF0020};
inline constexpr FrNotice<uint32_t> kColorPickNotifyPicked{6};  // the selection

// ---- Dye window: slots and preview -------------------------------------
inline constexpr FrCode<> kGmDyeSlotEmpty{77};  // the slot lets its dye go without telling the window
inline constexpr FrCode<uint32_t> kGmDyePreviewSetMix{84};  // the mix word
// To the window: a slot's new item, the preview's new target.
inline constexpr FrNotice<uint32_t> kGmDyeNotifySlot{6};
inline constexpr FrNotice<uint32_t> kGmDyeNotifyTarget{8};

// ---- Hair stylist: appearance pickers and the large preview ------------
inline constexpr FrCode<uint32_t> kGmPickerSetBase{84};
inline constexpr FrCode<uint32_t> kGmPickerSelect{85};
inline constexpr FrCode<uint32_t> kGmPickerSetHighest{86};  // -1: no items
inline constexpr FrCode<uint32_t> kGmPickerSetKind{87};
inline constexpr FrCode<> kGmPickerRebuild{88};
inline constexpr FrCode<FrNone, uint32_t*> kGmPickerGetSelected{89};
inline constexpr FrNotice<uint32_t> kGmPickerNotifyChosen{8};  // the index
inline constexpr FrCode<uint32_t> kGmPreviewSetSelected{84};
inline constexpr FrCode<uint32_t> kGmHairPreviewFace{85};
inline constexpr FrCode<uint32_t> kGmHairPreviewSexFlip{86};
inline constexpr FrCode<uint32_t> kGmHairPreviewHairColour{87};
inline constexpr FrCode<uint32_t> kGmHairPreviewHairStyle{88};
inline constexpr FrCode<uint32_t> kGmHairPreviewSize{89};
inline constexpr FrCode<uint32_t> kGmHairPreviewSkin{90};
inline constexpr FrCode<uint32_t> kGmHairPreviewHelm{91};
