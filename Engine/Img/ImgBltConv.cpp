// The copies and the converters between uncompressed formats that do not
// blend. Widening and narrowing of a channel always go through the
// precision tables.
#include "EdError.h"
#include "ImgBltLocal.h"
#include "RtlMath.h"
#include "Str.h"
#include <cstring>

// Shorthand for the shared precision tables.
static const ImgPrecTables& P = ImgPrecTable;

using Img::Load;
using Img::Store;

// Walks the area row by row, left to right, converting each pixel.
template <uint32_t DestinationBytes, uint32_t SourceBytes, class Convert>
static inline void ConvertArea(void* destination, uint32_t destinationPitch, const void* source,
                               uint32_t sourcePitch, const ImgSize* size, Convert convert) {
    // A null size is an assertion. Unlike the blends, the destination is written without being
    // read.
    ASSERT(size);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->height; ++y, d += destinationPitch, s += sourcePitch) {
        for (uint32_t x = 0; x < size->width; ++x)
            Store<DestinationBytes>(d + x * DestinationBytes, convert(Load<SourceBytes>(s + x * SourceBytes)));
    }
}

// One move for the whole area when both sides are packed, else one per row.
static void CopyRows(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                     uint32_t rowBytes, uint32_t rows) {
    // No rows means nothing is moved, whatever the pitches.
    if (!rows)
        return;
    // Packed rows on both sides form one contiguous run, so a single move covers it. The 64-bit
    // product guards the byte count against wrapping past 32 bits.
    if (destinationPitch == rowBytes && sourcePitch == rowBytes) {
        uint64_t total = uint64_t(rowBytes) * rows;
        ASSERT(total <= UINT32_MAX);
        MemMove(destination, source, uint32_t(total));
        return;
    }
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    // With padded rows, only rowBytes are moved per row. The bytes between rows are left as they
    // were.
    for (uint32_t y = 0; y < rows; ++y, d += destinationPitch, s += sourcePitch)
        MemMove(d, s, rowBytes);
}

static void CopyPixels(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                       const ImgSize* size, uint32_t bytesPerPixel) {
    ASSERT(size);
    // The row width in bytes is computed in 32 bits, from the pixel count times the pixel size.
    CopyRows(destination, destinationPitch, source, sourcePitch, size->width * bytesPerPixel, size->height);
}

// A row of blocks holds one block per started group of four columns.
static void CopyBlocks(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                       const ImgSize* size, uint32_t blockBytes) {
    ASSERT(size);
    // Both counts round up to whole blocks: a width of 6 gives 2 blocks across, and a height of 1
    // gives one row of blocks.
    uint32_t blocksAcross = (size->width + 3) / 4;
    uint32_t blockRows = (size->height + 3) / 4;
    if (!size->height)
        return;
    CopyRows(destination, destinationPitch, source, sourcePitch, blocksAcross * blockBytes, blockRows);
}

// Same-format copies of 1-, 2-, 3- and 4-byte pixels. No value is looked at.
IMG_BLT_DEFINE(ImgBltCopy8) {
    CopyPixels(destination, destinationPitch, source, sourcePitch, size, 1);
}

IMG_BLT_DEFINE(ImgBltCopy16) {
    CopyPixels(destination, destinationPitch, source, sourcePitch, size, 2);
}

IMG_BLT_DEFINE(ImgBltCopy24) {
    CopyPixels(destination, destinationPitch, source, sourcePitch, size, 3);
}

IMG_BLT_DEFINE(ImgBltCopy32) {
    CopyPixels(destination, destinationPitch, source, sourcePitch, size, 4);
}

// Same-format copies of block images, with 8-byte and 16-byte blocks.
IMG_BLT_DEFINE(ImgBltCopyBlocks8) {
    CopyBlocks(destination, destinationPitch, source, sourcePitch, size, 8);
}

IMG_BLT_DEFINE(ImgBltCopyBlocks16) {
    CopyBlocks(destination, destinationPitch, source, sourcePitch, size, 16);
}

using Img::Argb;

// A grey pixel of the given alpha and luminance.
static inline uint32_t Grey(uint32_t a, uint32_t l) {
    return Argb(a, l, l, l);
}

// Into "ARGB 8888".

IMG_BLT_DEFINE(ImgBltArgb4444ToArgb8888) {
    // A two-byte load leaves nothing above bit 15, so the alpha nibble needs no mask.
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return Argb(P.from4to8[p >> 12], P.from4to8[(p >> 8) & 15], P.from4to8[(p >> 4) & 15], P.from4to8[p & 15]);
    });
}

IMG_BLT_DEFINE(ImgBltArgb1555ToArgb8888) {
    // Bit 15 becomes alpha 0 or 255. The three 5-bit fields are widened through from5to8.
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return Argb(p & 0x8000 ? 255 : 0, P.from5to8[(p >> 10) & 31], P.from5to8[(p >> 5) & 31], P.from5to8[p & 31]);
    });
}

IMG_BLT_DEFINE(ImgBltRgb888ToArgb8888) {
    // The three loaded bytes become the colour. Alpha is forced opaque.
    ConvertArea<4, 3>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return p | 0xff000000u; });
}

IMG_BLT_DEFINE(ImgBltRgb565ToArgb8888) {
    // Red needs no mask for the same reason as the 4444 alpha. Green is widened from six bits.
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return Argb(255, P.from5to8[p >> 11], P.from6to8[(p >> 5) & 63], P.from5to8[p & 31]);
    });
}

IMG_BLT_DEFINE(ImgBltRgb555ToArgb8888) {
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return Argb(255, P.from5to8[(p >> 10) & 31], P.from5to8[(p >> 5) & 31], P.from5to8[p & 31]);
    });
}

IMG_BLT_DEFINE(ImgBltAl88ToArgb8888) {
    // The high byte is alpha and the low byte is grey.
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return Grey(p >> 8, p & 0xff); });
}

IMG_BLT_DEFINE(ImgBltAl44ToArgb8888) {
    // The high nibble is alpha and the low nibble is grey, each widened through from4to8.
    ConvertArea<4, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return Grey(P.from4to8[p >> 4], P.from4to8[p & 15]); });
}

IMG_BLT_DEFINE(ImgBltAl8ToArgb8888) {
    // One byte serves as both alpha and grey, so 0 becomes transparent black and 255 opaque white.
    ConvertArea<4, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return Grey(p, p); });
}

IMG_BLT_DEFINE(ImgBltL8ToArgb8888) {
    // Opaque grey.
    ConvertArea<4, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return Grey(255, p); });
}

IMG_BLT_DEFINE(ImgBltA8ToArgb8888) {
    // White under the byte's alpha.
    ConvertArea<4, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return p << 24 | 0x00ffffffu; });
}

// Values outside 0 to 1 (and NaN) are clamped: nothing makes them, and the
// floor routine would take them for a bug.
IMG_BLT_DEFINE(ImgBltR32fToArgb8888) {
    ConvertArea<4, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        float value;
        // The four loaded bytes are reinterpreted as a float by copying, which avoids aliasing
        // through a pointer cast.
        memcpy(&value, &p, 4);
        // The negated comparison is also true for NaN, so NaN lands on 0 along with negatives.
        if (!(value >= 0.0f))
            value = 0.0f;
        else if (value > 1.0f)
            value = 1.0f;
        // The product is floored, not rounded: 0.5 gives 127.5, then 127. Only 1.0 reaches 255.
        return Grey(255, MathFloorU(value * 255.0f));
    });
}

IMG_BLT_DEFINE(ImgBltP8ToArgb8888) {
    // A null source palette is an assertion. Indices are read through a local copy of its 256
    // entries.
    ASSERT(sourcePalette);
    uint32_t colours[256];
    memcpy(colours, sourcePalette, sizeof(colours));
    ConvertArea<4, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [&colours](uint32_t p) { return colours[p]; });
}

// Signed bytes biased by 128 both ways.
IMG_BLT_DEFINE(ImgBltVu88ToArgb8888) {
    ConvertArea<4, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        // The low byte goes to red and the high byte to green, each flipped by 128. A stored -128
        // (0x80) gives 0, and 0 gives 128. Blue and alpha are 255.
        return Argb(255, ((p & 0xff) + 128) & 0xff, ((p >> 8) + 128) & 0xff, 255);
    });
}

IMG_BLT_DEFINE(ImgBltXrgb8888ToArgb8888) {
    // The unused top byte is replaced by opaque alpha.
    ConvertArea<4, 4>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return p | 0xff000000u; });
}

// Out of "ARGB 8888".

uint8_t ImgPixelToL8(uint32_t pixel) {
    uint32_t r = (pixel >> 16) & 0xff;
    uint32_t g = (pixel >> 8) & 0xff;
    uint32_t b = pixel & 0xff;
    // The weights sum to 65793, so grey v maps to v for every byte, because v x 257 stays below
    // 65536. Pure red 255 gives 56.
    return uint8_t((14443 * r + 46649 * g + 4701 * b) >> 16);
}

uint16_t ImgPixelToAl88(uint32_t pixel) {
    // The luminance sits in the low byte and the source alpha in the high byte, both at full
    // precision.
    return uint16_t(ImgPixelToL8(pixel) | (pixel >> 24) << 8);
}

uint8_t ImgPixelToAl44(uint32_t pixel) {
    // Both the alpha and the luminance are narrowed through from8to4. Alpha goes in the high
    // nibble.
    return uint8_t(P.from8to4[pixel >> 24] << 4 | P.from8to4[ImgPixelToL8(pixel)]);
}

// The word as it stands: the unused byte keeps the source's alpha.
IMG_BLT_DEFINE(ImgBltArgb8888ToXrgb8888) {
    CopyPixels(destination, destinationPitch, source, sourcePitch, size, 4);
}

// The same nibble layout as the 4444 widening, each channel narrowed through from8to4.
IMG_BLT_DEFINE(ImgBltArgb8888ToArgb4444) {
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return uint32_t(P.from8to4[p >> 24]) << 12 | uint32_t(P.from8to4[(p >> 16) & 0xff]) << 8 |
               uint32_t(P.from8to4[(p >> 8) & 0xff]) << 4 | P.from8to4[p & 0xff];
    });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToArgb1555) {
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        // Alpha 128 and above sets bit 15. Colour fields are narrowed through from8to5.
        return (p >> 24 >= 128 ? 0x8000u : 0u) | uint32_t(P.from8to5[(p >> 16) & 0xff]) << 10 |
               uint32_t(P.from8to5[(p >> 8) & 0xff]) << 5 | P.from8to5[p & 0xff];
    });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb888) {
    // The pixel word passes unchanged. Pixels are three bytes apart, so only the colour bytes are
    // kept.
    ConvertArea<3, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) { return p; });
}

using Img::ToRgb565;

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb565) {
    // The shared 565 rule, also used by the blends and by the "P 8" lookup key.
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, ToRgb565);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb555) {
    // Bit 15 stays clear, and the source alpha is dropped.
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        return uint32_t(P.from8to5[(p >> 16) & 0xff]) << 10 | uint32_t(P.from8to5[(p >> 8) & 0xff]) << 5 |
               P.from8to5[p & 0xff];
    });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToAl88) {
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return uint32_t(ImgPixelToAl88(p)); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToAl44) {
    ConvertArea<1, 4>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return uint32_t(ImgPixelToAl44(p)); });
}

// Also serves "AL 8", whose one byte then takes the luminance and the
// source's alpha is dropped.
IMG_BLT_DEFINE(ImgBltArgb8888ToL8) {
    ConvertArea<1, 4>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return uint32_t(ImgPixelToL8(p)); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToA8) {
    // Alpha alone, which drops the colour.
    ConvertArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) { return p >> 24; });
}

// Translucent pixels (alpha below 128) take the palette's transparent entry
// whatever their colour.
IMG_BLT_DEFINE(ImgBltArgb8888ToP8) {
    ASSERT(lookup);
    ConvertArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, [lookup](uint32_t p) {
        // The lookup is indexed by the 565 colour of opaque pixels, or by the transparent slot.
        // Each index is a byte.
        return uint32_t(lookup->index[p >> 24 >= 128 ? ToRgb565(p) : kImgPalTransparent]);
    });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToVu88) {
    ConvertArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        // The inverse of the "VU 8 8" widening: red to the low byte, green to the high byte, each
        // offset by 128. The blue and alpha channels are dropped.
        return (((p >> 16) + 128) & 0xff) | (((p >> 8) + 128) & 0xff) << 8;
    });
}

// Direct pairs.

IMG_BLT_DEFINE(ImgBltP8ToRgb888) {
    ASSERT(sourcePalette);
    uint32_t colours[256];
    // Palette alpha is cleared once, up front, so each looked-up colour is already three bytes of
    // colour.
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = sourcePalette[i] & 0x00ffffffu;
    ConvertArea<3, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [&colours](uint32_t p) { return colours[p]; });
}

IMG_BLT_DEFINE(ImgBltA8ToArgb4444) {
    // White colour nibbles under the narrowed alpha, in a single step instead of two.
    ConvertArea<2, 1>(destination, destinationPitch, source, sourcePitch, size,
                      [](uint32_t p) { return uint32_t(P.from8to4[p]) << 12 | 0x0fffu; });
}

IMG_BLT_DEFINE(ImgBltL8ToRgb565) {
    ConvertArea<2, 1>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t p) {
        // The grey byte is narrowed into all three fields: five bits for red and blue, six for
        // green.
        return uint32_t(P.from8to5[p]) << 11 | uint32_t(P.from8to6[p]) << 5 | P.from8to5[p];
    });
}
