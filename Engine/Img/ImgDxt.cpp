/*
 * Decodes and encodes 4x4 blocks of the DXT block formats, with texels held as 32-bit ARGB words
 * and blue in the low byte. A block is an optional two-word alpha part, then a colour endpoint
 * word and a word of 2-bit indices; ImgDxtFormatAlphaType and ImgDxtFormatColorKind decide which
 * parts are present and how they read. Decoding builds the palettes, looks up each texel and then
 * undoes premultiplied or intensity colour using the decoded alpha. Encoding codes alpha first,
 * reshapes the colours by the alpha the decoder will see, then fits endpoints in scaled Y, Cb, Cr
 * by a line fit and a short local search.
 */
#include "ImgDxt.h"
#include "EdError.h"
#include <cmath>

static const ImgPrecTables& P = ImgPrecTable;

static inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

static inline uint32_t Channel(uint32_t pixel, uint32_t shift) {
    return (pixel >> shift) & 0xff;
}

ImgDxtAlphaType ImgDxtFormatAlphaType(ImgFormat format) {
    switch (format) {
    case IMG_FORMAT_DXT1: return IMG_DXT_ALPHA_NONE;
    case IMG_FORMAT_DXT2:
    case IMG_FORMAT_DXT3: return IMG_DXT_ALPHA_EXPLICIT;
    case IMG_FORMAT_DXT4:
    case IMG_FORMAT_DXT5:
    case IMG_FORMAT_DXTA:
    case IMG_FORMAT_DXTL:
    case IMG_FORMAT_DXTN: return IMG_DXT_ALPHA_INTERPOLATED;
    default: ASSERT(!"not a block format"); return IMG_DXT_ALPHA_NONE;
    }
}

ImgDxtColorKind ImgDxtFormatColorKind(ImgFormat format) {
    switch (format) {
    case IMG_FORMAT_DXT2:
    case IMG_FORMAT_DXT4: return IMG_DXT_COLOR_PREMULTIPLIED;
    case IMG_FORMAT_DXTA: return IMG_DXT_COLOR_NONE;
    case IMG_FORMAT_DXTL: return IMG_DXT_COLOR_INTENSITY;
    case IMG_FORMAT_DXT1:
    case IMG_FORMAT_DXT3:
    case IMG_FORMAT_DXT5:
    case IMG_FORMAT_DXTN: return IMG_DXT_COLOR_PLAIN;
    default: ASSERT(!"not a block format"); return IMG_DXT_COLOR_PLAIN;
    }
}

static inline uint32_t Widen565(uint32_t c) {
    return Argb(255, P.from5to8[c >> 11], P.from6to8[(c >> 5) & 63], P.from5to8[c & 31]);
}

// The three channels side by side, ten bits each, so that one addition
// forms the sums for all of them; each is then divided on its own.
static inline uint32_t Spread(uint32_t c) {
    // Each sum formed below is at most 3 * 255 + 1 = 766, which is under 1024, so no field carries
    // into the next.
    return Channel(c, 16) << 20 | Channel(c, 8) << 10 | Channel(c, 0);
}

static inline uint32_t Gather(uint32_t sum, uint32_t divisor) {
    return Argb(255, (sum >> 20) / divisor, ((sum >> 10) & 0x3ff) / divisor, (sum & 0x3ff) / divisor);
}

uint32_t ImgDxtColorPalette(uint32_t endpoints, uint32_t colors[4]) {
    uint32_t c0 = endpoints & 0xffff, c1 = endpoints >> 16;
    colors[0] = Widen565(c0);
    colors[1] = Widen565(c1);
    uint32_t s0 = Spread(colors[0]), s1 = Spread(colors[1]);
    const uint32_t ones = 1u << 20 | 1u << 10 | 1u;
    // Four colours when the first endpoint is the larger 16-bit value. Adding ones rounds each
    // channel, as in (2a + b + 1) / 3.
    if (c0 > c1) {
        colors[2] = Gather(2 * s0 + s1 + ones, 3);
        colors[3] = Gather(s0 + 2 * s1 + ones, 3);
        return 1;
    }
    colors[2] = Gather(s0 + s1 + ones, 2);
    // In three-colour mode, index 3 has the average's colour with alpha 0.
    colors[3] = colors[2] & 0x00ffffffu;
    return 0;
}

void ImgDxtAlphaPalette(uint32_t endpoints, uint8_t values[8]) {
    uint32_t e0 = endpoints & 0xff, e1 = (endpoints >> 8) & 0xff;
    values[0] = uint8_t(e0);
    values[1] = uint8_t(e1);
    // When e0 is above e1 there are six interpolated values in rounded sevenths: 255 and 0 give
    // 219 at index 2. Otherwise there are four values in fifths, with index 6 fixed at 0 and index
    // 7 at 255.
    if (e0 > e1) {
        for (uint32_t k = 2; k < 8; ++k)
            values[k] = uint8_t(((8 - k) * e0 + (k - 1) * e1 + 3) / 7);
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            values[k] = uint8_t(((6 - k) * e0 + (k - 1) * e1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

void ImgDxtDecodeAlpha4(uint32_t texels[16], const uint32_t part[2]) {
    ASSERT(texels && part);
    for (uint32_t k = 0; k < 16; ++k) {
        // Texel k's nibble is in word k / 8 at bit 4 * (k % 8). Only the alpha byte changes.
        uint32_t nibble = (part[k / 8] >> (4 * (k % 8))) & 15;
        texels[k] = (texels[k] & 0x00ffffffu) | P.from4to8[nibble] << 24;
    }
}

// The 48 index bits of an interpolated part, texel k at bit 3k.
static inline uint64_t AlphaIndexBits(const uint32_t part[2]) {
    // The low 16 bits of part[0] hold the two endpoints, so the index bits begin at its top half.
    return uint64_t(part[0] >> 16) | uint64_t(part[1]) << 16;
}

void ImgDxtDecodeAlpha8(uint32_t texels[16], const uint32_t part[2]) {
    ASSERT(texels && part);
    uint8_t values[8];
    ImgDxtAlphaPalette(part[0], values);
    uint64_t bits = AlphaIndexBits(part);
    for (uint32_t k = 0; k < 16; ++k, bits >>= 3)
        texels[k] = (texels[k] & 0x00ffffffu) | uint32_t(values[bits & 7]) << 24;
}

static inline uint32_t Unpremultiply(uint32_t texel) {
    // Each channel becomes c * 255 / a, rounded and held at 255: 64 at alpha 128 gives 128. Alpha
    // 0 leaves the texel as it is.
    uint32_t a = texel >> 24;
    if (!a)
        return texel;
    auto divide = [a](uint32_t c) {
        uint32_t v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return Argb(a, divide(Channel(texel, 16)), divide(Channel(texel, 8)), divide(Channel(texel, 0)));
}

static inline uint32_t Intensify(uint32_t texel) {
    uint32_t a = texel >> 24;
    // Multiplies the colour by alpha, rounded, and makes the texel opaque: 255 at alpha 128 gives
    // 128.
    auto scale = [a](uint32_t c) { return (c * a + 128) / 255; };
    return Argb(255, scale(Channel(texel, 16)), scale(Channel(texel, 8)), scale(Channel(texel, 0)));
}

void ImgDxtDecodeBlock(uint32_t texels[16], const uint32_t* words, ImgDxtAlphaType alphaType,
                       ImgDxtColorKind colorKind) {
    ASSERT(texels && words);
    ASSERT(alphaType >= IMG_DXT_ALPHA_NONE && alphaType <= IMG_DXT_ALPHA_INTERPOLATED);
    ASSERT(colorKind <= IMG_DXT_COLOR_NONE);
    const uint32_t* colorPart = alphaType == IMG_DXT_ALPHA_NONE ? words : words + 2;
    // Colourless formats zero the colour and keep only the decoded alpha.
    if (colorKind == IMG_DXT_COLOR_NONE) {
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = 0;
    } else {
        uint32_t colors[4];
        if (!ImgDxtColorPalette(colorPart[0], colors) && alphaType != IMG_DXT_ALPHA_NONE)
            colors[3] = colors[2];  // the average again: the alpha part holds the alpha
        uint32_t indices = colorPart[1];
        for (uint32_t k = 0; k < 16; ++k, indices >>= 2)
            texels[k] = colors[indices & 3];
    }
    // Alpha is decoded before the colour adjustments below, because both of them read it.
    if (alphaType == IMG_DXT_ALPHA_EXPLICIT)
        ImgDxtDecodeAlpha4(texels, words);
    else if (alphaType == IMG_DXT_ALPHA_INTERPOLATED)
        ImgDxtDecodeAlpha8(texels, words);
    if (colorKind == IMG_DXT_COLOR_PREMULTIPLIED) {
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = Unpremultiply(texels[k]);
    } else if (colorKind == IMG_DXT_COLOR_INTENSITY) {
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = Intensify(texels[k]);
    }
}

// Encoding.

void ImgDxtEncodeAlpha4(uint32_t part[2], const uint32_t texels[16]) {
    ASSERT(part && texels);
    // Each 4-bit value is alpha * 15 / 255, rounded: 128 gives 8.
    part[0] = part[1] = 0;
    for (uint32_t k = 0; k < 16; ++k)
        part[k / 8] |= ((texels[k] >> 24) * 15 + 128) / 255 << (4 * (k % 8));
}

void ImgDxtEncodeAlpha8(uint32_t part[2], const uint32_t texels[16]) {
    ASSERT(part && texels);
    // lo and hi are the least and greatest alpha other than 0 and 255. If there is none, lo stays
    // 255 and hi stays 0.
    uint32_t least = 255, most = 0, lo = 255, hi = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t a = texels[k] >> 24;
        least = a < least ? a : least;
        most = a > most ? a : most;
        if (a > 0 && a < lo)
            lo = a;
        if (a < 255 && a > hi)
            hi = a;
    }
    uint32_t alpha0, alpha1;
    uint64_t bits = 0;
    // The eight-value mode steps from least to most in sevenths, and the six-value mode from lo to
    // hi in fifths. The first is taken when its step is no coarser: (most - least) / 7 <= (hi -
    // lo) / 5.
    if (hi > lo && 5 * (most - least) <= 7 * (hi - lo)) {
        // Eight values between the extremes.
        static const uint8_t kRow[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        alpha0 = most;
        alpha1 = least;
        uint32_t r = most - least;
        for (uint32_t k = 0; k < 16; ++k) {
            // p is the nearest seventh above least, and kRow gives the palette index of that
            // value. For example, alpha 30 in 0..70 gives p = 3 and index 5, which decodes to 30.
            uint32_t p = ((texels[k] >> 24) - least + r / 14) * 7 / r;
            ASSERT(p < 8);
            bits |= uint64_t(kRow[p]) << (3 * k);
        }
    } else {
        // Six values between the inner extremes, with 0 and 255 exact.
        static const uint8_t kRow[6] = {0, 2, 3, 4, 5, 1};
        // alpha0 not above alpha1 selects six values. The cap at 254 and the floor of alpha0 + 1
        // keep r nonzero, even when every alpha is 0 or 255.
        alpha0 = lo < 254 ? lo : 254;
        alpha1 = hi > alpha0 + 1 ? hi : alpha0 + 1;
        uint32_t r = alpha1 - alpha0;
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t a = texels[k] >> 24;
            uint32_t index;
            if (a == 0) {
                index = 6;
            } else if (a == 255) {
                index = 7;
            } else {
                uint32_t p = (a - alpha0 + r / 10) * 5 / r;
                ASSERT(a >= alpha0 && p < 6);
                index = kRow[p];
            }
            bits |= uint64_t(index) << (3 * k);
        }
    }
    // Packed the way AlphaIndexBits and ImgDxtAlphaPalette read it back.
    part[0] = alpha0 | alpha1 << 8 | uint32_t(bits & 0xffff) << 16;
    part[1] = uint32_t(bits >> 16);
}

namespace Img {

// Luma and the two colour differences with the BT.709 weights, each 8-bit
// channel scaled by 65,793 so that 255 reaches 2^24 - 1.
struct CYcc {
    uint32_t y, cb, cr;
};

struct CLine {
    double slope, intercept;
};

}  // namespace Img

using Img::CLine;
using Img::CYcc;

static inline CYcc ImgDxtToYCbCr(uint32_t texel) {
    uint32_t r = Channel(texel, 16), g = Channel(texel, 8), b = Channel(texel, 0);
    // The luma weights sum to 65,793, and 0x7fff80 is 32,896 * 255. So Cb and Cr also land in 0 to
    // 2^24 - 1; Cb is 0 for r = g = 255, b = 0.
    return {13992 * r + 47053 * g + 4748 * b, 32897 * b - 7540 * r - 25356 * g + 0x7fff80u,
            32897 * r - 29881 * g - 3015 * b + 0x7fff80u};
}

static inline uint32_t Clamp8(int64_t v) {
    return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v);
}

static inline uint32_t ImgDxtFromYCbCr(const CYcc& c) {
    // Box corners and fitted points need not be real colours, so the inverse works in signed 64
    // bits and clamps each channel.
    int64_t y = c.y, cb = c.cb, cr = c.cr;
    // Arithmetic shifts: the top 32 bits of each signed 64-bit sum.
    int64_t r = (65536 * (y - 0xc98e60) + 103197 * cr) >> 32;
    int64_t g = (65536 * (y + 0x53e840) - 12272 * cb - 30688 * cr) >> 32;
    int64_t b = (65536 * (y - 0xed8650) + 121613 * cb) >> 32;
    return Argb(255, Clamp8(r), Clamp8(g), Clamp8(b));
}

static inline uint32_t Distance(const CYcc& a, const CYcc& b) {
    auto diff = [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; };
    // Luma counts double. A distance stays under 2^26, so sixteen of them fit a 32-bit error.
    return diff(a.y, b.y) * 2 + diff(a.cb, b.cb) + diff(a.cr, b.cr);
}

static inline uint32_t Component(const CYcc& c, uint32_t i) {
    return i == 0 ? c.y : i == 1 ? c.cb : c.cr;
}

static inline void SetComponent(CYcc* c, uint32_t i, uint32_t v) {
    (i == 0 ? c->y : i == 1 ? c->cb : c->cr) = v;
}

// Least squares of one component against the principal one over the used
// texels, in double so that no sum can lose bits.
static CLine ImgDxtFitLine(const CYcc* used, uint32_t n, uint32_t principal, uint32_t other) {
    // Callers pass n of at least 1.
    double sumX = 0, sumY = 0;
    for (uint32_t k = 0; k < n; ++k) {
        sumX += Component(used[k], principal);
        sumY += Component(used[k], other);
    }
    double meanX = sumX / n;
    double numerator = 0, denominator = 0;
    for (uint32_t k = 0; k < n; ++k) {
        double dx = Component(used[k], principal) - meanX;
        numerator += dx * Component(used[k], other);
        denominator += dx * dx;
    }
    // When the principal values barely vary, or the slope is steeper than 100, the line is flat at
    // the mean of the other component.
    if (denominator < 1)
        return {0, sumY / n};
    double slope = numerator / denominator;
    if (std::fabs(slope) > 100)
        return {0, sumY / n};
    return {slope, (sumY - slope * sumX) / n};
}

static inline uint32_t ClampWord(double v) {
    return v <= 0 ? 0u : v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

// Truncates, while To565Up rounds up: red 128 gives 15 here and 16 there, so the two ends of a fit
// enclose their points.
static inline uint32_t To565Down(uint32_t c) {
    return Channel(c, 16) * 31 / 255 << 11 | Channel(c, 8) * 63 / 255 << 5 | Channel(c, 0) * 31 / 255;
}

static inline uint32_t To565Up(uint32_t c) {
    return (Channel(c, 16) * 31 + 254) / 255 << 11 | (Channel(c, 8) * 63 + 254) / 255 << 5 |
           (Channel(c, 0) * 31 + 254) / 255;
}

// Endpoints in the order the mode needs: color0 above color1 for four
// colours, not above for three.
static inline void OrderForMode(uint32_t e[2], bool fourColor) {
    // Equal endpoints are left as they are.
    if ((e[0] < e[1]) == fourColor) {
        uint32_t t = e[0];
        e[0] = e[1];
        e[1] = t;
    }
}

static void ImgDxtInitEndpoints(uint32_t e[2], const CYcc* used, uint32_t n, const CYcc& least, const CYcc& most) {
    // The principal component is the one with the widest range, luma doubled as in Distance; a tie
    // goes to the earlier component.
    uint32_t principal = 0, widest = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t range = Component(most, i) - Component(least, i);
        if (i == 0)
            range *= 2;
        if (range > widest || i == 0) {
            widest = range;
            principal = i;
        }
    }
    // The ends start at the box's low and high corners. The other two components are then moved
    // onto their fitted lines at the two principal extremes.
    CYcc ends[2] = {least, most};
    double x0 = Component(least, principal), x1 = Component(most, principal);
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == principal)
            continue;
        CLine line = ImgDxtFitLine(used, n, principal, i);
        SetComponent(&ends[0], i, ClampWord(line.slope * x0 + line.intercept));
        SetComponent(&ends[1], i, ClampWord(line.slope * x1 + line.intercept));
    }
    e[0] = To565Down(ImgDxtFromYCbCr(ends[0]));
    e[1] = To565Up(ImgDxtFromYCbCr(ends[1]));
    // Equal endpoints have no four-colour order, so they are split by one blue unit. When blue is
    // already 31 the unit comes off e[0], so no carry or borrow reaches green.
    if (e[0] == e[1]) {
        if ((e[1] & 31) == 31)
            e[0] -= 1;
        else
            e[1] += 1;
    }
    // Four colours only when all sixteen texels are used; otherwise index 3 is kept for the
    // skipped ones.
    OrderForMode(e, n == 16);
}

// A candidate's palette and its colours in Y, Cb, Cr.
static void ImgDxtPalette(const uint32_t candidate[2], bool fourColor, uint32_t colors[4], CYcc palette[4]) {
    ImgDxtColorPalette(candidate[0] | candidate[1] << 16, colors);
    if (fourColor && candidate[0] == candidate[1]) {
        // Equal endpoints read as three colours; the fit still uses thirds,
        // which then equal the endpoint.
        uint32_t s0 = Spread(colors[0]), s1 = Spread(colors[1]);
        const uint32_t ones = 1u << 20 | 1u << 10 | 1u;
        colors[2] = Gather(2 * s0 + s1 + ones, 3);
        colors[3] = Gather(s0 + 2 * s1 + ones, 3);
    }
    for (uint32_t i = 0; i < 4; ++i)
        palette[i] = ImgDxtToYCbCr(colors[i]);
}

// Each used texel takes the nearest of the first colorsUsed palette
// colours (the lowest index on a tie) in *word, where unused texels keep
// index 3. Answers the summed distance; sums gets the signed blue, green
// and red differences of texel and palette colour.
static uint32_t ImgDxtFitIndices(const CYcc* used, const uint32_t* usedIndex, uint32_t n, const uint32_t texels[16],
                                 const uint32_t colors[4], const CYcc palette[4], uint32_t colorsUsed,
                                 uint32_t* word, int32_t sums[3]) {
    // Starting from all ones gives the skipped texels index 3, the transparent entry of the
    // three-colour palette.
    uint32_t error = 0;
    *word = 0xffffffffu;
    sums[0] = sums[1] = sums[2] = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t pick = 0, nearest = Distance(used[k], palette[0]);
        for (uint32_t i = 1; i < colorsUsed; ++i) {
            uint32_t d = Distance(used[k], palette[i]);
            if (d < nearest) {
                nearest = d;
                pick = i;
            }
        }
        error += nearest;
        // Maps the compact list back to the texel's place in the block.
        uint32_t k16 = usedIndex[k];
        *word = (*word & ~(3u << (2 * k16))) | pick << (2 * k16);
        uint32_t t = texels[k16];
        for (uint32_t c = 0; c < 3; ++c)
            sums[c] += int32_t(Channel(t, 8 * c)) - int32_t(Channel(colors[pick], 8 * c));
    }
    return error;
}

// The candidate after move step from the best endpoints: one unit of one
// channel (step / 2: blue, green, red) of one endpoint (step % 2), towards
// where the texels lie.
static void ImgDxtNudge(const uint32_t best[2], const int32_t bestSums[3], uint32_t step, bool fourColor,
                        uint32_t candidate[2]) {
    // Units and masks of blue, green and red in a 565 endpoint. Masking keeps a change inside that
    // channel's bits.
    static const uint32_t kUnit[3] = {1, 0x20, 0x800}, kMask[3] = {0x1f, 0x7e0, 0xf800};
    uint32_t channel = step / 2, which = step % 2;
    candidate[0] = best[0];
    candidate[1] = best[1];
    uint32_t e = candidate[which];
    // Moves towards where the texels lie: up for a positive sum, down otherwise. The move always
    // starts from the best endpoints, not from the last candidate.
    uint32_t field = bestSums[channel] > 0 ? (e & kMask[channel]) + kUnit[channel]
                                           : (e & kMask[channel]) - kUnit[channel];
    candidate[which] = (e & ~kMask[channel]) | (field & kMask[channel]);
    OrderForMode(candidate, fourColor);
}

void ImgDxtEncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t texels[16], uint32_t threshold) {
    ASSERT(endpoints && indices && texels && threshold < 256);
    CYcc used[16];
    uint32_t usedIndex[16];
    uint32_t n = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        // Comparing whole words compares alpha. With threshold 128, alpha 127 gives at most
        // 0x7fffffff, so the texel is skipped; threshold 0 keeps every texel.
        if (texels[k] >= threshold << 24) {
            usedIndex[n] = k;
            used[n++] = ImgDxtToYCbCr(texels[k]);
        }
    }
    // No texel is used. Endpoints d - 1 and d (0 and 1 for black) are in three-colour order and
    // every index is 3, so the block decodes transparent.
    if (n == 0) {
        uint32_t t = texels[0];
        uint32_t d = uint32_t(P.from8to5[Channel(t, 16)]) << 11 | uint32_t(P.from8to6[Channel(t, 8)]) << 5 |
                     P.from8to5[Channel(t, 0)];
        endpoints[0] = d ? d - 1 : 0;
        endpoints[1] = d ? d : 1;
        *indices = 0xffffffffu;
        return;
    }
    const bool fourColor = n == 16;
    // least and most bound each component on its own, so they are corners of a box rather than
    // texels.
    CYcc least = used[0], most = used[0];
    for (uint32_t k = 1; k < n; ++k) {
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t v = Component(used[k], i);
            if (v < Component(least, i))
                SetComponent(&least, i, v);
            if (v > Component(most, i))
                SetComponent(&most, i, v);
        }
    }

    uint32_t candidate[2];
    ImgDxtInitEndpoints(candidate, used, n, least, most);
    uint32_t best[2] = {candidate[0], candidate[1]};
    // The first candidate always improves on this, because errors stay under 2^30.
    uint32_t bestError = 0xffffffffu, bestIndices = 0;
    int32_t bestSums[3] = {};  // blue, green, red: texel minus palette
    const uint32_t colorsUsed = fourColor ? 4 : 3;
    for (uint32_t step = 0;;) {
        ASSERT(candidate[0] == candidate[1] || (candidate[0] > candidate[1]) == fourColor);
        uint32_t colors[4];
        CYcc palette[4];
        ImgDxtPalette(candidate, fourColor, colors, palette);
        uint32_t word;
        int32_t sums[3];
        const uint32_t error = ImgDxtFitIndices(used, usedIndex, n, texels, colors, palette, colorsUsed, &word, sums);

        if (error < bestError) {
            bestError = error;
            best[0] = candidate[0];
            best[1] = candidate[1];
            bestIndices = word;
            for (uint32_t c = 0; c < 3; ++c)
                bestSums[c] = sums[c];
            // Stops once the average distance is under 2^19, a thirty-second of full scale.
            if (error < n << 19)
                break;
            if (step)
                --step;
        }

        // An improving move is tried again; the search ends after the six
        // moves.
        if (step / 2 == 3)
            break;
        // Trace: step 0 moves endpoint 0's blue. If that improves, step drops back and the same
        // move repeats from the new best; if not, step 1 moves endpoint 1's blue. Step 6 ends the
        // search, and every improvement lowers the error, so the loop ends.
        ImgDxtNudge(best, bestSums, step, fourColor, candidate);
        ++step;
    }
    endpoints[0] = best[0];
    endpoints[1] = best[1];
    *indices = bestIndices;
}

// Rewrites texels in place for intensity and premultiplied kinds. words gets the alpha part first
// when there is one, then the endpoint word and the index word; *count ends as the number of words
// written.
void ImgDxtEncodeBlock(uint32_t* words, uint32_t* count, uint32_t texels[16], ImgDxtAlphaType alphaType,
                       ImgDxtColorKind colorKind) {
    ASSERT(words && count && texels);
    ASSERT(alphaType >= IMG_DXT_ALPHA_NONE && alphaType <= IMG_DXT_ALPHA_INTERPOLATED);
    ASSERT(colorKind <= IMG_DXT_COLOR_NONE);
    *count = 0;
    // The largest channel becomes alpha, and the colour is divided by it below. (100, 50, 0)
    // stores alpha 100 and colour (255, 128, 0), which Intensify turns back into (100, 50, 0) if
    // alpha 100 survives encoding.
    if (colorKind == IMG_DXT_COLOR_INTENSITY) {
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t r = Channel(texels[k], 16), g = Channel(texels[k], 8), b = Channel(texels[k], 0);
            uint32_t m = r > g ? r : g;
            m = m > b ? m : b;
            texels[k] = (texels[k] & 0x00ffffffu) | m << 24;
        }
    }
    if (alphaType == IMG_DXT_ALPHA_EXPLICIT) {
        ImgDxtEncodeAlpha4(words, texels);
        *count = 2;
    } else if (alphaType == IMG_DXT_ALPHA_INTERPOLATED) {
        ImgDxtEncodeAlpha8(words, texels);
        *count = 2;
    }
    if (colorKind == IMG_DXT_COLOR_NONE)
        return;
    if (colorKind != IMG_DXT_COLOR_PLAIN) {
        // Shape the colours by the alpha the block will decode to.
        if (alphaType == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeAlpha4(texels, words);
        else if (alphaType == IMG_DXT_ALPHA_INTERPOLATED)
            ImgDxtDecodeAlpha8(texels, words);
        // Premultiplied colour is scaled by alpha for Unpremultiply to divide out. Intensity
        // colour is divided by alpha, and alpha 0 gives a zero texel.
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t t = texels[k], a = t >> 24;
            if (colorKind == IMG_DXT_COLOR_PREMULTIPLIED) {
                auto scale = [a](uint32_t c) { return (c * a + 128) / 255; };
                texels[k] = Argb(a, scale(Channel(t, 16)), scale(Channel(t, 8)), scale(Channel(t, 0)));
            } else if (!a) {
                texels[k] = 0;
            } else {
                auto divide = [a](uint32_t c) {
                    uint32_t v = (c * 255 + a / 2) / a;
                    return v > 255 ? 255u : v;
                };
                texels[k] = Argb(a, divide(Channel(t, 16)), divide(Channel(t, 8)), divide(Channel(t, 0)));
            }
        }
    }
    uint32_t endpoints[2];
    // Without an alpha part, texels under alpha 128 are left out and coded transparent; with one,
    // every texel is fitted.
    ImgDxtEncodeColor(endpoints, words + *count + 1, texels, alphaType == IMG_DXT_ALPHA_NONE ? 128 : 0);
    words[*count] = endpoints[0] | endpoints[1] << 16;
    *count += 2;
}

// Solid blocks.

void ImgDxtSolidBlock(uint32_t part[2], uint32_t color, bool threeColor) {
    ASSERT(part);
    // Per channel (blue, green, red from bit 0): the representable value q
    // at or below v, and where v lies towards q + 1, in twelfths.
    static const uint32_t kBits[3] = {5, 6, 5}, kShift[3] = {0, 5, 11};
    // e0 gathers each channel's nearer representable value and e1 the other, so each weight, a
    // distance from e0 in twelfths, is at most 6. weights sums them over the channels that differ.
    uint32_t e0 = 0, e1 = 0, weights = 0, differing = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        uint32_t v = Channel(color, 8 * c);
        uint32_t q, lo, step;
        if (kBits[c] == 5) {
            q = (v - v / 32) / 8;
            lo = P.from5to8[q];
            step = 8 + (q + 1) / 4 - q / 4;
        } else {
            q = (v - v / 64) / 4;
            lo = P.from6to8[q];
            step = 4 + (q + 1) / 16 - q / 16;
        }
        uint32_t f = (12 * v - 12 * lo) / step;
        ASSERT(f < 12);
        uint32_t f0, f1;
        // Within a twelfth or so of either value the channel is taken as exact; otherwise the
        // endpoints straddle it.
        if (f <= 1) {
            f0 = f1 = q;
        } else if (f >= 10) {
            f0 = f1 = q + 1;
        } else if (f <= 5) {
            f0 = q;
            f1 = q + 1;
            weights += f;
            ++differing;
        } else {
            f0 = q + 1;
            f1 = q;
            weights += 12 - f;
            ++differing;
        }
        e0 |= f0 << kShift[c];
        e1 |= f1 << kShift[c];
    }
    uint32_t w = differing ? (weights + differing / 2) / differing : 0;
    // Three colours serve when the mean weight is about half, so index 2 is the midpoint, or when
    // no channel differs.
    bool useThree = threeColor && (w == 5 || w == 6 || !differing);
    // Four-colour mode needs distinct endpoints. e1 gains a blue unit and w = 0 stays on e0, or,
    // when e1 is 0xffff, e0 loses one and w = 12 points to e1.
    if (!differing && !useThree) {
        if (e1 == 0xffff) {
            e0 -= 1;
            w = 12;
        } else {
            e1 += 1;
            w = 0;
        }
    }
    // The swap reverses the weight. For example, 0xfffe and 0xffff swap, and w = 0 then picks
    // 0xffff.
    if (useThree ? e0 > e1 : e0 < e1) {
        uint32_t t = e0;
        e0 = e1;
        e1 = t;
        w = 12 - w;
    }
    // Four-colour weights go to the nearest entry: e0, one third (index 2), two thirds (index 3)
    // or e1.
    uint32_t index = useThree ? 2 : w <= 1 ? 0 : w <= 5 ? 2 : w <= 9 ? 3 : 1;
    part[0] = e0 | e1 << 16;
    // Multiplying by 0x55555555 repeats the index in all sixteen slots: index 2 gives 0xaaaaaaaa.
    part[1] = index * 0x55555555u;
}

void ImgDxtSolidAlpha(uint32_t part[2], uint32_t value) {
    ASSERT(part && value < 256);
    // Equal endpoints select the six-value palette, whose index 0 is the value, and all-zero index
    // bits give that value to every texel.
    part[0] = value | value << 8;
    part[1] = 0;
}
