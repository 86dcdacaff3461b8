#pragma once
#include <cstdint>

// Colour conversions of the colour pickers and tinting. Channels are
// single-precision floats in [0, 1].

// Per byte position (count x 3 bytes in), the mean rounded up: 255 minus
// the integer mean of 255 - value. count must be at least 1.
void ColorAverageRgb(uint32_t count, const uint8_t* pixels, uint8_t out[3]);
void ColorRgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness);
void ColorHslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b);
