#pragma once
#include "ImgMip.h"
#include <cstdint>

// The reductions of one filter class, each with the contract of the
// ImgMipFilter operation of the same name. They keep no state.
using ImgMipProc = void(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                        uint32_t sourcePitch);
struct ImgMipProcs {
    ImgMipProc* both;
    ImgMipProc* width;
    ImgMipProc* height;
};

extern const ImgMipProcs kImgMipArgb8888, kImgMipArgb4444, kImgMipArgb1555, kImgMipRgb888, kImgMipRgb565,
    kImgMipRgb555, kImgMipAl88, kImgMipAl44, kImgMipByte;
extern const ImgMipProcs kImgMipDxt1, kImgMipDxt2, kImgMipDxt3, kImgMipDxt4, kImgMipDxt5, kImgMipDxta,
    kImgMipDxtl;

namespace Img {

struct CChannel {
    uint32_t shift;
    uint32_t mask;
};

enum ERule { kPlain, kAlphaWeighted, kOneBitAlpha };

// A filter's channels: colour (or luminance) channels are averaged, by the
// rule, against the alpha channel. Bits outside the channels come out 0.
inline uint32_t Get(uint32_t pixel, CChannel c) {
    return (pixel >> c.shift) & c.mask;
}

// The average of N pixels (4 or 2): halves round up where the alphas agree;
// a weighted average drops its remainder.
template <class F, uint32_t N>
uint32_t Average(const uint32_t (&p)[N]) {
    static_assert(N == 2 || N == 4);
    constexpr uint32_t shift = N == 4 ? 2 : 1;
    constexpr uint32_t half = N / 2;
    uint32_t alphas[N];
    bool same = true;
    for (uint32_t i = 0; i < N; ++i) {
        alphas[i] = Get(p[i], F::kAlpha);
        same = same && alphas[i] == alphas[0];
    }
    uint32_t out = 0;
    if (F::kRule == kPlain || same) {
        for (const CChannel& c : F::kColors) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < N; ++i)
                sum += Get(p[i], c);
            out |= ((sum + half) >> shift) << c.shift;
        }
        if (F::kRule != kPlain)
            out |= alphas[0] << F::kAlpha.shift;
        return out;
    }
    if (F::kRule == kAlphaWeighted) {
        uint32_t total = 0;
        for (uint32_t i = 0; i < N; ++i)
            total += alphas[i];
        for (const CChannel& c : F::kColors) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < N; ++i)
                sum += Get(p[i], c) * alphas[i];
            out |= (sum / total) << c.shift;
        }
        return out | (total / N) << F::kAlpha.shift;
    }
    // One-bit alpha: only the opaque pixels count. A pair keeps its opaque
    // pixel as it is; of four, one opaque pixel alone does not make the
    // result opaque.
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < N; ++i)
        opaque += alphas[i] != 0;
    if (N == 2)
        return alphas[0] ? p[0] : p[1];
    for (const CChannel& c : F::kColors) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < N; ++i)
            sum += alphas[i] ? Get(p[i], c) : 0;
        out |= (sum / opaque) << c.shift;
    }
    return out | (opaque >= 2 ? F::kAlpha.mask : 0) << F::kAlpha.shift;
}

}  // namespace Img
