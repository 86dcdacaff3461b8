/*
 * Converts colours between RGB and HSL, all components 0 to 1, and averages 8-bit RGB pixels. The
 * RGB-to-HSL path works out the hue from whichever channel is largest. The HSL-to-RGB path gets
 * each channel from Channel, with the hue moved a third forward for red and a third back for blue.
 */
#include "Color.h"
#include "EdError.h"

// The hue sectors use the single-precision values of the decimals
// 0.333333 and 0.666666, not exact thirds: stored colours were made with
// these, and exact thirds would move some hues by one step.
static constexpr float kThird = 0.333333f;
static constexpr float kTwoThirds = 0.666666f;
static constexpr float kSixth = 1.0f / 6.0f;

// Summing 255 minus each value makes the truncating division round the mean up: channel values 0
// and 1 sum to 509, 509 / 2 = 254, and the output is 1. The sum stays within 32 bits for up to
// about 16.8 million pixels.
void ColorAverageRgb(uint32_t count, const uint8_t* pixels, uint8_t out[3]) {
    ASSERT(count >= 1);
    ASSERT(pixels && out);
    uint32_t sum[3] = {};
    for (uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += 255u - pixels[3 * i + c];
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(255u - sum[c] / count);
}

void ColorRgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness) {
    ASSERT(hue && saturation && lightness);
    float max = r > g ? r : g;
    max = b > max ? b : max;
    float min = r < g ? r : g;
    min = b < min ? b : min;
    float l = (max + min) * 0.5f;
    float d = max - min;
    *lightness = l;
    if (d == 0) {
        *hue = 0;
        *saturation = 0;
        return;
    }
    *saturation = l >= 0.5f ? d / (2.0f - max - min) : d / (max + min);
    // Example: r = 1, g = 0.5, b = 0 gives d = 1, dg = 0.5833 and db = 0.6667, so h = 0.0833, one
    // twelfth of the circle.
    float dr = (d * 0.5f + (max - r) * kSixth) / d;
    float dg = (d * 0.5f + (max - g) * kSixth) / d;
    float db = (d * 0.5f + (max - b) * kSixth) / d;
    float h;
    if (r == max)
        h = db - dg;
    else if (g == max)
        h = kThird + dr - db;
    else
        h = kTwoThirds + dg - dr;
    // A red maximum with blue above green gives a negative hue, which wraps to just below 1.
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    *hue = h;
}

// A piecewise-linear channel: it rises from p to q over the first sixth, stays at q up to one
// half, falls back to p at two thirds, and is then clamped to 0 to 1.
static float Channel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    float v;
    if (6 * t < 1)
        v = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        v = q;
    else if (3 * t < 2)
        v = p + (q - p) * (kTwoThirds - t) * 6;
    else
        v = p;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void ColorHslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b) {
    ASSERT(r && g && b);
    if (saturation == 0) {
        *r = *g = *b = lightness;
        return;
    }
    // q is the largest channel and p the smallest, with p + q = 2 * lightness; for lightness 0.5,
    // saturation 1 and hue 0 this gives r = 1 and g = 0.
    float q = lightness < 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    float p = 2 * lightness - q;
    *r = Channel(p, q, hue + kThird);
    *g = Channel(p, q, hue);
    *b = Channel(p, q, hue - kThird);
}
