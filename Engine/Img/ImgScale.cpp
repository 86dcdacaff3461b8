#include "ImgScale.h"
#include "EdError.h"
#include "RtlMath.h"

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

    uint32_t* out = destination;
    for (uint32_t i = 0; i < outHeight; ++i) {
        float sy = (float(i) + 0.5f) * stepY - 0.5f;
        int32_t y0 = MathFloorI(sy);
        float rowWeights[4];
        CubicWeights(rowWeights, sy - float(y0), a);
        const uint32_t* rows[4];
        for (int32_t k = 0; k < 4; ++k)
            rows[k] = source + Wrap(y0 - 1 + k, height) * width;
        for (uint32_t j = 0; j < outWidth; ++j) {
            float sx = (float(j) + 0.5f) * stepX - 0.5f;
            int32_t x0 = MathFloorI(sx);
            float columnWeights[4];
            CubicWeights(columnWeights, sx - float(x0), a);
            uint32_t columns[4];
            for (int32_t k = 0; k < 4; ++k)
                columns[k] = Wrap(x0 - 1 + k, width);
            float alpha = 0.0f;
            float plain[3] = {0.0f, 0.0f, 0.0f};     // blue, green, red
            float weighted[3] = {0.0f, 0.0f, 0.0f};  // by alpha
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 4; ++c) {
                    float w = rowWeights[r] * columnWeights[c];
                    uint32_t p = rows[r][columns[c]];
                    uint32_t pa = p >> 24;
                    alpha += w * float(pa);
                    for (uint32_t k = 0; k < 3; ++k) {
                        uint32_t ch = (p >> (8 * k)) & 0xff;
                        plain[k] += w * float(ch);
                        weighted[k] += w * float(pa * ch);
                    }
                }
            }
            float clampedAlpha = Clamp255(alpha);
            uint32_t resultAlpha = MathRoundU(clampedAlpha);
            bool straight = resultAlpha == 0 || resultAlpha == 255;
            uint32_t pixel = resultAlpha << 24;
            for (uint32_t k = 0; k < 3; ++k) {
                float ch = straight ? plain[k] : weighted[k] / clampedAlpha;
                pixel |= MathRoundU(Clamp255(ch)) << (8 * k);
            }
            *out++ = pixel;
        }
    }
}
