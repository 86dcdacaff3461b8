#pragma once
#include <cstdint>
#include "ImgFmt.h"

// Halves an "ARGB 8888" image (sides powers of two, at least 2) with a 4 x 4
// cubic filter: each side weighs its four samples -a/8, 1/2 + a/8,
// 1/2 + a/8, -a/8, so a = 0 is the 2 x 2 box. The image is a tile: rows and
// columns wrap. Colour is weighted by alpha where the result is translucent.
// destination holds (width / 2) x (height / 2) pixels; no allocation.
void ImgScaleHalf(uint32_t* destination, const uint32_t* source, ImgSize sourceSize, float a);

// Scales an "ARGB 8888" image to any size with Keys' cubic kernel of
// parameter -a (a = 0.5 is Catmull-Rom), the image wrapping as a tile.
// Exact halvings of power-of-two sides go to ImgScaleHalf. Colour is
// weighted by alpha where the result is translucent. The images must not
// overlap; no allocation.
void ImgResample(uint32_t* destination, ImgSize destinationSize, const uint32_t* source, ImgSize sourceSize,
                 float a);
