#pragma once
#include <cstdint>

// The steps of dye mixing, shared by the item tables and their tests.

// A tint entry {e0..e4} into the five tint parameters.
void ConstItemColorTintOf(const uint8_t entry[5], float out[5]);
// The entry that stands for count (1 to 4) entries mixed together.
void ConstItemColorMix(const uint8_t (*entries)[5], uint32_t count, uint8_t out[5]);
