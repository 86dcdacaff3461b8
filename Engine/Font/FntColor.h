#pragma once
#include <cstdint>

// Glyph colour tables: per (pixel format, text colour, tone thresholds) a
// table of 17 rows of 256 packed pixels. Row 0 maps a coverage value to
// the text colour shaped by the tones; row k (1 to 16) maps it to that
// colour over a black shadow as strong as the alpha ramp at coverage
// 16 * (k - 1), so row 1 equals row 0. Tables are process-wide and used on
// the device thread only.

constexpr uint32_t kFntColorRows = 17;

// Packs an ARGB 8888 word into the pixel format (in the low bits).
using FntColorPacker = uint32_t (*)(uint32_t format, uint32_t argb);

// Used by the tables built after the call.
void FntColorSetPacker(FntColorPacker packer);

// The table's row 0; rows 1 to 16 follow it, 256 entries each. The table
// stays until an ageing pass frees it: callers use it at once. t0 <= t1
// and 1 <= u0 <= u1 are the font's to keep.
const uint32_t* FntColorGetTable(uint32_t format, uint32_t argb, const uint8_t t[2], const uint8_t u[2]);

// Once per frame (0) the tables age and those not looked up for more than
// 6000 passes go; with 1 (a font or the last device goes) every table goes.
void FntColorAgeTables(uint32_t freeAll);

// For diagnostics and tests: tables alive.
uint32_t FntColorTableCount();
