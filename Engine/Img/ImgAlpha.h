#pragma once
#include <cstdint>
#include "ImgBlt.h"

// The 8-bit alpha of each explicit-alpha nibble k, 17 k, already in the
// alpha field of an "ARGB 8888" texel.
extern const uint32_t ImgAlpha4Table[16];

// Compares the constant alpha tables with their formulas: ImgBlendTable
// ((L v + 8) / 15 for levels 0 to 7, v minus the mirrored level's entry
// above) and ImgAlpha4Table. A mismatch is an assertion. Runs once during
// static initialisation; callable again.
void ImgAlphaCheck();
// The same checks on any copy of the tables.
void ImgAlphaCheckBlend(const ImgBlendTables& table);
void ImgAlphaCheck4(const uint32_t table[16]);
