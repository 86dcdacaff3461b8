#include "ImgScale.h"
#include "EdError.h"
#include "RtlMath.h"
#include <emmintrin.h>

static bool IsPowerOfTwo(uint32_t n) {
    return n && !(n & (n - 1));
}

static float Clamp255(float v) {
    return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
}

void ImgScaleHalf(uint32_t* destination, const uint32_t* source, ImgSize sourceSize, float a) {
    ASSERT(destination && source);
    uint32_t width = sourceSize.width;
    uint32_t height = sourceSize.height;
    ASSERT(width >= 2 && height >= 2 && IsPowerOfTwo(width) && IsPowerOfTwo(height));
    const float outer = -a / 8.0f;
    const float inner = 0.5f + a / 8.0f;
    const float taps[4] = {outer, inner, inner, outer};

    uint32_t* out = destination;
    for (uint32_t y = 0; y < height / 2; ++y) {
        const uint32_t* rows[4];
        for (uint32_t j = 0; j < 4; ++j)
            rows[j] = source + ((2 * y + j - 1) & (height - 1)) * width;
        for (uint32_t x = 0; x < width / 2; ++x) {
            uint32_t columns[4];
            for (uint32_t i = 0; i < 4; ++i)
                columns[i] = (2 * x + i - 1) & (width - 1);
            float alpha = 0.0f;
            float plain[3] = {0.0f, 0.0f, 0.0f};     // blue, green, red
            float weighted[3] = {0.0f, 0.0f, 0.0f};  // by alpha
            for (uint32_t j = 0; j < 4; ++j) {
                for (uint32_t i = 0; i < 4; ++i) {
                    float w = taps[j] * taps[i];
                    uint32_t p = rows[j][columns[i]];
                    uint32_t pa = p >> 24;
                    alpha += w * float(pa);
                    for (uint32_t k = 0; k < 3; ++k) {
                        uint32_t c = (p >> (8 * k)) & 0xff;
                        plain[k] += w * float(c);
                        weighted[k] += w * float(pa * c);
                    }
                }
            }
            float clampedAlpha = Clamp255(alpha);
            uint32_t resultAlpha = MathRoundU(clampedAlpha);
            bool straight = resultAlpha == 0 || resultAlpha == 255;
            uint32_t pixel = resultAlpha << 24;
            for (uint32_t k = 0; k < 3; ++k) {
                float c = straight ? plain[k] : weighted[k] / clampedAlpha;
                pixel |= MathRoundU(Clamp255(c)) << (8 * k);
            }
            *out++ = pixel;
        }
    }
}

// The weights of the samples at offsets -1, 0, +1 and +2 from a position
// t (0 <= t < 1) past a sample; they sum to 1.
static void CubicWeights(float weights[4], float t, float a) {
    float t2 = t * t;
    weights[0] = a * t2 * (2.0f - t) - a * t;
    weights[1] = ((2.0f - a) * t + (a - 3.0f)) * t2 + 1.0f;
    weights[2] = (((a - 2.0f) * t + (3.0f - 2.0f * a)) * t + a) * t;
    weights[3] = a * t2 * t - a * t2;
}

// Wraps a sample index that may lie one or two past either edge.
static uint32_t Wrap(int32_t index, uint32_t size) {
    int32_t n = int32_t(size);
    index %= n;
    return uint32_t(index < 0 ? index + n : index);
}

// MathRoundU of four values from 0 to 255 at once (x + 3 x 2^22 leaves x
// rounded in the low bits), packed into the bytes of one pixel in lane
// order.
static inline uint32_t RoundByBias(__m128 values) {
    __m128i bits = _mm_and_si128(_mm_castps_si128(_mm_add_ps(values, _mm_set1_ps(12582912.0f))),
                                 _mm_set1_epi32(0x3FFFFF));
    bits = _mm_packs_epi32(bits, bits);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(bits, bits)));
}

void ImgResample(uint32_t* destination, ImgSize destinationSize, const uint32_t* source, ImgSize sourceSize,
                 float a) {
    ASSERT(destination && source);
    ASSERT(destinationSize.width && destinationSize.height && sourceSize.width && sourceSize.height);
    const uint32_t width = sourceSize.width, height = sourceSize.height;
    const uint32_t outWidth = destinationSize.width, outHeight = destinationSize.height;
    if (IsPowerOfTwo(outWidth) && IsPowerOfTwo(outHeight) && width == 2 * outWidth && height == 2 * outHeight) {
        ImgScaleHalf(destination, source, sourceSize, a);
        return;
    }
    // Positions stay well inside the exact integers of a float.
    ASSERT(width <= 65536 && height <= 65536 && outWidth <= 65536 && outHeight <= 65536);
    const float stepY = float(height) * (1.0f / float(outHeight));
    const float stepX = float(width) * (1.0f / float(outWidth));

    // The taps of every output column are the same for every row: worked
    // out once per block of columns (on the stack: no allocation). The sums
    // below run in the same order, tap by tap, as four channels side by
    // side, so that every channel gets the roundings it would alone.
    struct ColumnTaps {
        float weights[4];
        uint32_t columns[4];
    };
    constexpr uint32_t kBlock = 256;
    ColumnTaps block[kBlock];
    const __m128i zero = _mm_setzero_si128();
    const __m128 zeroFloat = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    for (uint32_t first = 0; first < outWidth; first += kBlock) {
        const uint32_t count = outWidth - first < kBlock ? outWidth - first : kBlock;
        for (uint32_t j = 0; j < count; ++j) {
            float sx = (float(first + j) + 0.5f) * stepX - 0.5f;
            int32_t x0 = MathFloorI(sx);
            CubicWeights(block[j].weights, sx - float(x0), a);
            for (int32_t k = 0; k < 4; ++k)
                block[j].columns[k] = Wrap(x0 - 1 + k, width);
        }
        for (uint32_t i = 0; i < outHeight; ++i) {
            float sy = (float(i) + 0.5f) * stepY - 0.5f;
            int32_t y0 = MathFloorI(sy);
            float rowWeights[4];
            CubicWeights(rowWeights, sy - float(y0), a);
            const uint32_t* rows[4];
            for (int32_t k = 0; k < 4; ++k)
                rows[k] = source + Wrap(y0 - 1 + k, height) * width;
            uint32_t* out = destination + size_t(i) * outWidth + first;
            for (uint32_t j = 0; j < count; ++j) {
                const ColumnTaps& taps = block[j];
                const __m128 columnWeights = _mm_loadu_ps(taps.weights);
                __m128 plain = _mm_setzero_ps();     // blue, green, red, alpha
                __m128 weighted = _mm_setzero_ps();  // blue, green, red by alpha
                auto tap = [&](uint32_t pixel, __m128 w) {
                    __m128i p16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(pixel)), zero);
                    // Channel times alpha: at most 255 * 255, which fits 16 bits.
                    __m128i times16 = _mm_mullo_epi16(p16, _mm_shufflelo_epi16(p16, 0xFF));
                    __m128 p = _mm_cvtepi32_ps(_mm_unpacklo_epi16(p16, zero));
                    __m128 times = _mm_cvtepi32_ps(_mm_unpacklo_epi16(times16, zero));
                    plain = _mm_add_ps(plain, _mm_mul_ps(w, p));
                    weighted = _mm_add_ps(weighted, _mm_mul_ps(w, times));
                };
                for (uint32_t r = 0; r < 4; ++r) {
                    const __m128 w4 = _mm_mul_ps(_mm_set1_ps(rowWeights[r]), columnWeights);
                    const uint32_t* row = rows[r];
                    tap(row[taps.columns[0]], _mm_shuffle_ps(w4, w4, 0x00));
                    tap(row[taps.columns[1]], _mm_shuffle_ps(w4, w4, 0x55));
                    tap(row[taps.columns[2]], _mm_shuffle_ps(w4, w4, 0xAA));
                    tap(row[taps.columns[3]], _mm_shuffle_ps(w4, w4, 0xFF));
                }
                // Clamping to 0..255 and rounding by the bias of MathRoundU,
                // lane by lane (max turns -0 into +0, which rounds alike).
                const __m128 clampedAll = _mm_min_ps(_mm_max_ps(plain, zeroFloat), top);
                const float clampedAlpha = _mm_cvtss_f32(_mm_shuffle_ps(clampedAll, clampedAll, 0xFF));
                const uint32_t resultAlpha = RoundByBias(_mm_set1_ps(clampedAlpha)) & 0xFF;
                const bool straight = resultAlpha == 0 || resultAlpha == 255;
                __m128 channels = straight ? plain : _mm_div_ps(weighted, _mm_set1_ps(clampedAlpha));
                channels = _mm_min_ps(_mm_max_ps(channels, zeroFloat), top);
                uint32_t pixel = (RoundByBias(channels) & 0x00FFFFFF) | resultAlpha << 24;
                *out++ = pixel;
            }
        }
    }
}
