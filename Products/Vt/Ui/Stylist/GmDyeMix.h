#pragma once
#include <cstdint>

// The dye window's mix: the colour codes of up to four dyes folded into one
// word, the warning that keeps it from being applied, and the colour of its
// glow. A dye's colour word holds one code per 4-bit group, the lowest
// group first.

struct GmDyeSlots {
    uint32_t dye[4];     // dye item per slot, 0 for an empty slot
    uint32_t colors[4];  // the dye's colour word per slot
};

// The codes of the filled slots in slot order, each dye's from its lowest
// group upward, shifted in one group at a time; only the last four stay,
// the last one in the lowest group.
uint32_t GmDyeMixWord(const GmDyeSlots& slots);

enum : uint32_t {
    kGmDyeWarnNoTarget = 56451,
    kGmDyeWarnEmpty = 56450,
    kGmDyeWarnMixedKinds = 56400,  // a one-colour dye beside a several-colour one
    kGmDyeWarnOneColour = 56453,   // every code of the mix alike
    kGmDyeWarnSameColours = 56452, // the target already has these colours
};

// The first warning that holds, or 0 when the mix may be applied.
// targetFlags are the target's class flags, targetColors its current
// colour word.
uint32_t GmDyeWarning(const GmDyeSlots& slots, uint32_t mix, uint32_t target, uint32_t targetFlags,
                      uint32_t targetColors);

// The glow: bytes {blue, green, red, alpha}; grey for an empty mix.
void GmDyeMixColour(uint32_t mix, uint8_t out[4]);
