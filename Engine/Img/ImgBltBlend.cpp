// The blending converters whose destination is uncompressed. The source
// alpha is quantised to 16 levels and every channel mixes through
// ImgBlendTable; the destination keeps the larger alpha. Destinations are
// widened to "ARGB 8888", blended and narrowed once, after the blend.
#include "EdError.h"
#include "ImgBltLocal.h"

// Shorthand for the shared precision tables, which do every widening and narrowing of a channel in
// this file.
static const ImgPrecTables& P = ImgPrecTable;

using Img::Argb;
using Img::Load;
using Img::Store;

// Built by the compiler: ready before any static initialiser that blends,
// and readable from any thread without a lock.
static constexpr ImgBlendTables BuildBlendTable() {
    // Value-initialised, so any entry the loops did not write would read as zero, and the
    // constexpr evaluation has no uninitialised reads.
    ImgBlendTables t{};
    for (uint32_t v = 0; v < 256; ++v) {
        // Levels 0 to 7 round v x L / 15. Adding 8 rather than 7.5 keeps the arithmetic in
        // integers: for v 255 at level 7 this gives 1793 / 15 = 119.
        for (uint32_t level = 0; level < 8; ++level)
            t.entry[level][v] = uint8_t((v * level + 8) / 15);
        // Levels 8 to 15 are taken as the remainder of the mirrored level, which is what makes
        // [L][v] + [15 - L][v] equal v exactly. Entry [8][255] is 255 - 119 = 136, and [15][v] is
        // v - [0][v] = v - 8 / 15 = v.
        for (uint32_t level = 8; level < 16; ++level)
            t.entry[level][v] = uint8_t(v - t.entry[15 - level][v]);
    }
    return t;
}

constexpr ImgBlendTables ImgBlendTable = BuildBlendTable();

// These checks pin both halves of the table at compile time: the mirrored pair at levels 7 and 8,
// and the two ends at levels 0 and 15.
static_assert(ImgBlendTable.entry[8][255] == 136 && ImgBlendTable.entry[7][255] == 119);
static_assert(ImgBlendTable.entry[15][200] == 200 && ImgBlendTable.entry[0][200] == 0);

// Alpha is not mixed: the destination keeps the larger of the two. A source alpha of 128 gives
// level (128 x 15 + 128) / 255 = 8, so each colour channel is [8][source] + [7][destination].
uint32_t ImgBlendPixel(uint32_t destination, uint32_t source) {
    uint32_t sa = source >> 24, da = destination >> 24;
    return Img::BlendColour(destination, source, ImgBlendLevel(sa)) | (sa > da ? sa : da) << 24;
}

// Walks the area, handing each destination pixel and its source pixel to
// blend and storing what it returns.
template <uint32_t DestinationBytes, uint32_t SourceBytes, class Blend>
static inline void BlendArea(void* destination, uint32_t destinationPitch, const void* source,
                             uint32_t sourcePitch, const ImgSize* size, Blend blend) {
    // A null size is an assertion. A zero width or height walks nothing.
    ASSERT(size);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    // Rows advance by their own pitches, so padded rows and areas inside larger images both work.
    // The destination is read and then written in place.
    for (uint32_t y = 0; y < size->height; ++y, d += destinationPitch, s += sourcePitch) {
        for (uint32_t x = 0; x < size->width; ++x) {
            // Each pixel is loaded before its blend and stored after it. Load and Store move
            // DestinationBytes and SourceBytes bytes at a time.
            uint8_t* out = d + x * DestinationBytes;
            Store<DestinationBytes>(out, blend(Load<DestinationBytes>(out), Load<SourceBytes>(s + x * SourceBytes)));
        }
    }
}

// Nibbles from the top are alpha, red, green, blue, and each is widened through from4to8.
static inline uint32_t Widen4444(uint32_t p) {
    return Argb(P.from4to8[(p >> 12) & 15], P.from4to8[(p >> 8) & 15], P.from4to8[(p >> 4) & 15],
                P.from4to8[p & 15]);
}

// The inverse order to Widen4444: each 8-bit channel is narrowed through from8to4 back to its
// nibble.
static inline uint32_t Narrow4444(uint32_t p) {
    return uint32_t(P.from8to4[p >> 24]) << 12 | uint32_t(P.from8to4[(p >> 16) & 0xff]) << 8 |
           uint32_t(P.from8to4[(p >> 8) & 0xff]) << 4 | P.from8to4[p & 0xff];
}

// The 565 fields are red at bit 11, green at bit 5 with six bits, and blue. The result is opaque
// because the format has no alpha.
static inline uint32_t Widen565(uint32_t p) {
    return Argb(255, P.from5to8[(p >> 11) & 31], P.from6to8[(p >> 5) & 63], P.from5to8[p & 31]);
}

// Bit 15 is ignored and alpha comes out 255. The 1555 blend masks this alpha itself when the
// pixel's alpha bit is clear.
static inline uint32_t Widen555(uint32_t p) {
    return Argb(255, P.from5to8[(p >> 10) & 31], P.from5to8[(p >> 5) & 31], P.from5to8[p & 31]);
}

// Writes only the three colour fields. Bit 15 is left clear for the caller to set.
static inline uint32_t Narrow555(uint32_t p) {
    return uint32_t(P.from8to5[(p >> 16) & 0xff]) << 10 | uint32_t(P.from8to5[(p >> 8) & 0xff]) << 5 |
           P.from8to5[p & 0xff];
}

// A grey "ARGB 8888" pixel. ImgPixelToL8 maps it back to the same value, since the luminance
// weights sum to 65793.
static inline uint32_t Grey(uint32_t alpha, uint32_t value) {
    return Argb(alpha, value, value, value);
}

// The top byte of an "XRGB 8888" pixel blends as its alpha.
IMG_BLT_DEFINE(ImgBltBlendArgb8888) {
    BlendArea<4, 4>(destination, destinationPitch, source, sourcePitch, size, ImgBlendPixel);
}

// Same arithmetic as ImgBltBlendArgb8888. The destination's unused byte ends as the larger of it
// and the source alpha.
IMG_BLT_DEFINE(ImgBltBlendArgb8888ToXrgb8888) {
    BlendArea<4, 4>(destination, destinationPitch, source, sourcePitch, size, ImgBlendPixel);
}

// Widened, both sides' levels are their alpha nibbles.
IMG_BLT_DEFINE(ImgBltBlendArgb4444) {
    // Both pixels go through "ARGB 8888", so the blend level comes from the widened source nibble.
    // The result is narrowed once, at the end.
    BlendArea<2, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        return Narrow4444(ImgBlendPixel(Widen4444(d), Widen4444(s)));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToArgb4444) {
    BlendArea<2, 4>(destination, destinationPitch, source, sourcePitch, size,
                    [](uint32_t d, uint32_t s) { return Narrow4444(ImgBlendPixel(Widen4444(d), s)); });
}

// One bit of alpha does not mix: a set bit replaces, a clear one leaves.
IMG_BLT_DEFINE(ImgBltBlendArgb1555) {
    // The source pixel is taken whole, its alpha bit included, so a replaced pixel stays opaque.
    BlendArea<2, 2>(destination, destinationPitch, source, sourcePitch, size,
                    [](uint32_t d, uint32_t s) { return s & 0x8000 ? s : d; });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToArgb1555) {
    BlendArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        // The widened destination gets alpha 255 when its bit is set and 0 when clear. The
        // larger-alpha rule then keeps it opaque under any source.
        uint32_t wide = Widen555(d) & (d & 0x8000 ? 0xffffffffu : 0x00ffffffu);
        uint32_t out = ImgBlendPixel(wide, s);
        // The mixed alpha goes back to one bit at the same threshold as the plain converter: 128
        // and above set it.
        return Narrow555(out) | (out >> 24 >= 128 ? 0x8000u : 0u);
    });
}

// Only the colour is mixed. The three-byte destination has no alpha to keep, and the source alpha
// only chooses the level.
IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb888) {
    BlendArea<3, 4>(destination, destinationPitch, source, sourcePitch, size,
                    [](uint32_t d, uint32_t s) { return Img::BlendColour(d, s, ImgBlendLevel(s >> 24)); });
}

// The destination is widened to "ARGB 8888", mixed, and narrowed through the same ToRgb565 rule as
// the plain converter.
IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb565) {
    BlendArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        return Img::ToRgb565(Img::BlendColour(Widen565(d), s, ImgBlendLevel(s >> 24)));
    });
}

// Same shape as the 565 blend. Narrow555 leaves bit 15 clear.
IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb555) {
    BlendArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        return Narrow555(Img::BlendColour(Widen555(d), s, ImgBlendLevel(s >> 24)));
    });
}

IMG_BLT_DEFINE(ImgBltBlendAl88) {
    BlendArea<2, 2>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        // Alpha is the high byte and luminance the low byte. The level comes from the source alpha
        // alone.
        uint32_t sa = s >> 8, da = d >> 8, level = ImgBlendLevel(sa);
        // Table entries never decrease as v grows, so the sum is at most [L][255] + [15 - L][255]
        // = 255 and cannot spill into the alpha byte.
        uint32_t l = ImgBlendTable.entry[level][s & 0xff] + ImgBlendTable.entry[15 - level][d & 0xff];
        return l | (sa > da ? sa : da) << 8;
    });
}

// The high nibble is alpha and the low nibble luminance, each widened to 8 bits and laid out as
// grey.
static inline uint32_t WidenAl44(uint32_t p) {
    return Grey(P.from4to8[(p >> 4) & 15], P.from4to8[p & 15]);
}

IMG_BLT_DEFINE(ImgBltBlendAl44) {
    BlendArea<1, 1>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        // Both sides are widened, blended as grey pixels, and narrowed by the converters'
        // luminance and from8to4.
        return uint32_t(ImgPixelToAl44(ImgBlendPixel(WidenAl44(d), WidenAl44(s))));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl88) {
    BlendArea<2, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        // The destination is widened as grey, so a grey source blended onto it keeps its luminance
        // exactly in ImgPixelToAl88.
        return uint32_t(ImgPixelToAl88(ImgBlendPixel(Grey(d >> 8, d & 0xff), s)));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl44) {
    BlendArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        return uint32_t(ImgPixelToAl44(ImgBlendPixel(WidenAl44(d), s)));
    });
}

// The byte is both the level's alpha and the value.
IMG_BLT_DEFINE(ImgBltBlendAl8) {
    BlendArea<1, 1>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        // The level and the mixed value both come from the source byte. By the same bound as the
        // "AL 8 8" blend, the sum stays within 0 to 255.
        uint32_t level = ImgBlendLevel(s);
        return uint32_t(ImgBlendTable.entry[level][s] + ImgBlendTable.entry[15 - level][d]);
    });
}

// The destination byte is taken as a grey colour. The source colour is mixed onto it by its alpha
// level, and the luminance of the result is stored. No alpha is kept.
static inline uint32_t BlendOntoGrey(uint32_t d, uint32_t s) {
    return ImgPixelToL8(Img::BlendColour(Grey(0, d), s, ImgBlendLevel(s >> 24)));
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl8) {
    BlendArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, BlendOntoGrey);
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToL8) {
    BlendArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, BlendOntoGrey);
}

// Alpha alone, so blending keeps the larger of the two values.
IMG_BLT_DEFINE(ImgBltBlendA8) {
    BlendArea<1, 1>(destination, destinationPitch, source, sourcePitch, size,
                    [](uint32_t d, uint32_t s) { return s > d ? s : d; });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToA8) {
    BlendArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t d, uint32_t s) {
        uint32_t sa = s >> 24;
        return sa > d ? sa : d;
    });
}

// The index of a colour by the rule of every converter into "P 8".
static inline uint32_t IndexOf(const ImgPaletteLookup* lookup, uint32_t colour) {
    // Mostly opaque colours (alpha 128 and above) are looked up by their 565 value. Any other
    // colour takes the palette's transparent entry.
    return lookup->index[colour >> 24 >= 128 ? Img::ToRgb565(colour) : kImgPalTransparent];
}

// Indices do not mix: the source entry wins when it is mostly opaque, and
// the winner is re-indexed through the destination palette either way.
IMG_BLT_DEFINE(ImgBltBlendP8) {
    // Both palettes and the destination lookup are required. Null is an assertion rather than a
    // fallback.
    ASSERT(destinationPalette && sourcePalette && lookup);
    // Pixels are indexed through local copies of the 256 entries. A byte index can never reach
    // past them.
    uint32_t sourceColours[256], destinationColours[256];
    memcpy(sourceColours, sourcePalette, sizeof(sourceColours));
    memcpy(destinationColours, destinationPalette, sizeof(destinationColours));
    BlendArea<1, 1>(destination, destinationPitch, source, sourcePitch, size, [&](uint32_t d, uint32_t s) {
        // The source alpha decides the winner alone. A destination colour, re-indexed, may itself
        // land on the transparent entry if its alpha is below 128.
        uint32_t c = sourceColours[s] >> 24 >= 128 ? sourceColours[s] : destinationColours[d];
        return IndexOf(lookup, c);
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToP8) {
    // The destination index is widened through its palette, blended with the full "ARGB 8888"
    // rule, then indexed as in every conversion into "P 8".
    ASSERT(destinationPalette && lookup);
    uint32_t colours[256];
    memcpy(colours, destinationPalette, sizeof(colours));
    BlendArea<1, 4>(destination, destinationPitch, source, sourcePitch, size, [&](uint32_t d, uint32_t s) {
        return IndexOf(lookup, ImgBlendPixel(colours[d], s));
    });
}
