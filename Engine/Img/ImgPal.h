#pragma once
#include <cstdint>

// A palette is 256 "ARGB 8888" entries.

// The palette index for each "RGB 565" colour (red in bits 11-15), and at
// kImgPalTransparent the index for transparent pixels (the entry of lowest
// alpha). Colours are matched against the entries near them on a grid, not
// by a full nearest-colour search.
constexpr uint32_t kImgPalTransparent = 65536;
struct ImgPaletteLookup {
    uint8_t index[65537];
};

// Built on the heap; the caller releases it with ImgPalFreeLookup (not null).
ImgPaletteLookup* ImgPalBuildLookup(const uint32_t* palette);
void ImgPalFreeLookup(ImgPaletteLookup* lookup);
// 1 when any entry has an alpha other than 255.
int ImgPalHasAlpha(const uint32_t* palette);
