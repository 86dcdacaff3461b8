#pragma once
#include <cstdint>

// Glyph colour tables. Once per frame (0) the tables age and the old ones
// go; with 1 (a font or the last device goes) every table goes.
void FntColorAgeTables(uint32_t freeAll);
