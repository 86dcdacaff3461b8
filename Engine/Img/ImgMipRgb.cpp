// The 2:1 box filters of the uncompressed formats. Channels are averaged at
// their stored width; where the pixels averaged differ in alpha, colour is
// weighted by it, so transparent pixels lend no colour to their neighbours.
#include "EdError.h"
#include "ImgBltLocal.h"
#include "ImgMipLocal.h"

using Img::Load;
using Img::Store;

namespace {

using namespace Img;

// A format's layout: its pixel bytes, its colour (or luminance) channels,
// its alpha channel and how they are averaged. Bits outside the channels
// are written as 0.
struct CArgb8888 {
    // kBytes is how many bytes Load<B> and Store<B> move per pixel, so it also sets the default
    // pitches of the reductions.
    static constexpr uint32_t kBytes = 4;
    static constexpr ERule kRule = kAlphaWeighted;
    // Each channel is {shift, mask}, and the mask is the channel's largest value. Four 8-bit
    // values sum to at most 1020, and alpha-weighted sums to at most 4 * 255 * 255, so both fit in
    // the 32-bit sums of Average.
    static constexpr CChannel kColors[] = {{16, 0xff}, {8, 0xff}, {0, 0xff}};
    // With unequal alphas, a pair of alpha 255 and red 200 with alpha 0 and red 0 gives total 255,
    // red 200 * 255 / 255 = 200 and alpha 255 / 2 = 127.
    static constexpr CChannel kAlpha = {24, 0xff};
};
struct CArgb4444 {
    static constexpr uint32_t kBytes = 2;
    static constexpr ERule kRule = kAlphaWeighted;
    static constexpr CChannel kColors[] = {{8, 15}, {4, 15}, {0, 15}};
    static constexpr CChannel kAlpha = {12, 15};
};
struct CArgb1555 {
    static constexpr uint32_t kBytes = 2;
    // Of four pixels with one opaque pixel of red 31, the result has red 31 / 1 = 31 but alpha 0.
    // Two opaque reds of 31 and 30 give (61) / 2 = 30 with alpha 1.
    static constexpr ERule kRule = kOneBitAlpha;
    static constexpr CChannel kColors[] = {{10, 31}, {5, 31}, {0, 31}};
    static constexpr CChannel kAlpha = {15, 1};
};
struct CRgb888 {
    static constexpr uint32_t kBytes = 3;
    static constexpr ERule kRule = kPlain;
    static constexpr CChannel kColors[] = {{16, 0xff}, {8, 0xff}, {0, 0xff}};
    // A mask of 0 makes Get return 0 for alpha, so every pixel counts as agreeing and the plain
    // rule never writes an alpha bit.
    static constexpr CChannel kAlpha = {0, 0};
};
struct CRgb565 {
    static constexpr uint32_t kBytes = 2;
    static constexpr ERule kRule = kPlain;
    // Green keeps its 6 bits here: four greens of 63, 63, 62, 62 give (250 + 2) >> 2 = 63.
    static constexpr CChannel kColors[] = {{11, 31}, {5, 63}, {0, 31}};
    static constexpr CChannel kAlpha = {0, 0};
};
struct CRgb555 {
    static constexpr uint32_t kBytes = 2;
    static constexpr ERule kRule = kPlain;
    static constexpr CChannel kColors[] = {{10, 31}, {5, 31}, {0, 31}};
    static constexpr CChannel kAlpha = {0, 0};
};
struct CAl88 {
    static constexpr uint32_t kBytes = 2;
    static constexpr ERule kRule = kAlphaWeighted;
    // Luminance is the low byte and alpha the high one.
    static constexpr CChannel kColors[] = {{0, 0xff}};
    static constexpr CChannel kAlpha = {8, 0xff};
};
struct CAl44 {
    static constexpr uint32_t kBytes = 1;
    static constexpr ERule kRule = kAlphaWeighted;
    static constexpr CChannel kColors[] = {{0, 15}};
    static constexpr CChannel kAlpha = {4, 15};
};
struct CByte {
    // A single 8-bit channel averaged with rounding, for example 10, 11, 11, 11 gives (43 + 2) >>
    // 2 = 11.
    static constexpr uint32_t kBytes = 1;
    static constexpr ERule kRule = kPlain;
    static constexpr CChannel kColors[] = {{0, 0xff}};
    static constexpr CChannel kAlpha = {0, 0};
};

// Each destination pixel comes from one 2x2 block, so the source must hold 2 * destinationHeight
// rows of 2 * destinationWidth pixels. A pitch of 0 means tightly packed rows: at destinationWidth
// 4 in ARGB 8888, 16 destination bytes and 32 source bytes per row.
template <class F>
void ReduceBoth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                uint32_t sourcePitch) {
    constexpr uint32_t B = F::kBytes;
    ASSERT(destination && size && source);
    if (!destinationPitch)
        destinationPitch = size->destinationWidth * B;
    if (!sourcePitch)
        sourcePitch = 2 * size->destinationWidth * B;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; ++y) {
        const uint8_t* top = in;
        const uint8_t* bottom = in + sourcePitch;
        for (uint32_t x = 0; x < size->destinationWidth; ++x) {
            // The order is top-left, top-right, bottom-left, bottom-right. Where the alphas agree,
            // the alpha written is the one of the top-left pixel.
            const uint32_t p[4] = {Load<B>(top + 2 * x * B), Load<B>(top + (2 * x + 1) * B),
                                   Load<B>(bottom + 2 * x * B), Load<B>(bottom + (2 * x + 1) * B)};
            Store<B>(out + x * B, Average<F>(p));
        }
        // The source moves down two rows for each destination row, since the bottom row of a block
        // is read through sourcePitch.
        out += destinationPitch;
        in += 2 * sourcePitch;
    }
}

// Only horizontal neighbours are paired, so the row count stays the same and the source moves one
// row per destination row, while a row is twice as wide.
template <class F>
void ReduceWidth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                 uint32_t sourcePitch) {
    constexpr uint32_t B = F::kBytes;
    ASSERT(destination && size && source);
    if (!destinationPitch)
        destinationPitch = size->destinationWidth * B;
    if (!sourcePitch)
        sourcePitch = 2 * size->destinationWidth * B;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; ++y) {
        for (uint32_t x = 0; x < size->destinationWidth; ++x) {
            // In the one-bit alpha rule, the left pixel is kept whole if opaque, else the right
            // one is kept as it is.
            const uint32_t p[2] = {Load<B>(in + 2 * x * B), Load<B>(in + (2 * x + 1) * B)};
            Store<B>(out + x * B, Average<F>(p));
        }
        out += destinationPitch;
        in += sourcePitch;
    }
}

// Only vertical neighbours are paired: the width is unchanged, so a packed source row has the
// destination's width, and the source moves two rows per destination row.
template <class F>
void ReduceHeight(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                  uint32_t sourcePitch) {
    constexpr uint32_t B = F::kBytes;
    ASSERT(destination && size && source);
    if (!destinationPitch)
        destinationPitch = size->destinationWidth * B;
    if (!sourcePitch)
        sourcePitch = size->destinationWidth * B;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; ++y) {
        for (uint32_t x = 0; x < size->destinationWidth; ++x) {
            // The upper pixel comes first, so under the one-bit alpha rule it is the one kept when
            // opaque.
            const uint32_t p[2] = {Load<B>(in + x * B), Load<B>(in + sourcePitch + x * B)};
            Store<B>(out + x * B, Average<F>(p));
        }
        out += destinationPitch;
        in += 2 * sourcePitch;
    }
}
}  // namespace

// One table per layout, in the field order of ImgMipProcs: both, width, height.
template <class F>
static constexpr ImgMipProcs kProcs = {ReduceBoth<F>, ReduceWidth<F>, ReduceHeight<F>};

const ImgMipProcs kImgMipArgb8888 = kProcs<CArgb8888>;  // also "XRGB 8888": the X byte weighs as alpha
const ImgMipProcs kImgMipArgb4444 = kProcs<CArgb4444>;
const ImgMipProcs kImgMipArgb1555 = kProcs<CArgb1555>;
const ImgMipProcs kImgMipRgb888 = kProcs<CRgb888>;
const ImgMipProcs kImgMipRgb565 = kProcs<CRgb565>;
const ImgMipProcs kImgMipRgb555 = kProcs<CRgb555>;
const ImgMipProcs kImgMipAl88 = kProcs<CAl88>;
const ImgMipProcs kImgMipAl44 = kProcs<CAl44>;
const ImgMipProcs kImgMipByte = kProcs<CByte>;  // "AL 8", "L 8", "A 8"
