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
