#pragma once
// Blocks and images made the same way by the tests and by the native
// programs that run Debian's reference coders on them at build time.
// Integer arithmetic only, so both compilers make identical bytes.
#include <cmath>
#include <cstdint>

constexpr uint32_t kDxtSampleBlocks = 512;   // random blocks per format
constexpr uint32_t kDxtSampleImages = 4;     // images for the quality check
constexpr uint32_t kDxtSampleSide = 64;      // their side in pixels

// How far below libsquish's own encoder our blocks may land, in dB: our
// encoder is a line fit with six nudges, squish's a cluster fit that also
// matches single colours exactly from tables. Measured: 1.5 to 1.8 dB on
// gradients, noise and ramps, 7.2 to 8.6 dB on flat areas with hard edges,
// where each flat block lands one 565 step off.
constexpr double kDxtSamplePsnrMargin[kDxtSampleImages] = {2.0, 2.0, 9.0, 2.0};

// The file in which the image tests leave their encoded sample images for
// the native check: per image and format {image, format, block count},
// then every block as four words (a "DXT1" block padded with two zero
// words), then the sixteen texels each block decoded to.
constexpr const char* kDxtSampleEncodedFile = "ImgDxtEncoded.bin";

inline uint32_t DxtSampleNext(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

// Block i of a format with blocks of `words` words: random words, so that
// both colour modes and both alpha modes occur.
inline void DxtSampleBlock(uint32_t format, uint32_t i, uint32_t words, uint32_t* out) {
    uint32_t state = format * 7919u + i * 104729u + 1;
    for (uint32_t w = 0; w < words; ++w)
        out[w] = DxtSampleNext(&state) ^ DxtSampleNext(&state) >> 16;
}

// "ARGB 8888" images: 0 smooth gradients, 1 gradients under noise, 2 hard
// edged shapes, 3 colour and alpha ramps (the only one with alpha).
inline void DxtSampleImage(uint32_t which, uint32_t* argb) {
    const uint32_t n = kDxtSampleSide;
    uint32_t state = 77 + which;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            uint32_t r, g, b, a = 255;
            switch (which) {
            case 0:
                r = x * 4, g = y * 4, b = (x + y) * 2;
                break;
            case 1: {
                uint32_t noise = DxtSampleNext(&state) >> 24;
                r = (x * 3 + noise / 4) & 255, g = (y * 3 + noise / 8) & 255, b = (128 + noise / 2) & 255;
                break;
            }
            case 2: {
                int32_t dx = int32_t(x) - 24, dy = int32_t(y) - 30;
                bool disc = dx * dx + dy * dy < 300;
                bool bar = x > 40 && x < 52;
                r = disc ? 230 : bar ? 20 : 90;
                g = disc ? 40 : bar ? 200 : 110;
                b = disc ? 60 : bar ? 50 : 140;
                break;
            }
            default:
                r = 255 - x * 2, g = 64 + y * 2, b = (x * y) & 255;
                a = (x * 4 + y) & 255;
                break;
            }
            argb[y * n + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
}

// Peak signal to noise over the colour channels, and alpha when asked.
inline double DxtSamplePsnr(const uint32_t* a, const uint32_t* b, uint32_t count, bool alpha) {
    double sum = 0;
    uint32_t channels = alpha ? 4 : 3;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            double d = double((a[i] >> (8 * c)) & 255) - double((b[i] >> (8 * c)) & 255);
            sum += d * d;
        }
    }
    double mse = sum / (double(count) * channels);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}
