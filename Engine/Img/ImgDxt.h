#pragma once
#include <cstdint>
#include "ImgFmt.h"

// One 4 x 4 block at a time. Texels are "ARGB 8888" words, texel k at row
// k / 4, column k % 4. A block is a run of little-endian 32-bit words: the
// alpha part (2 words) when there is one, then the colour part (2 words:
// color0 in bits 0-15 and color1 in bits 16-31 of word 0, both "RGB 565";
// sixteen 2-bit indices in word 1, texel k at bit 2k).
//
// Explicit alpha part: texel k's nibble at bit 4 (k % 8) of word k / 8.
// Interpolated alpha part: byte 0 alpha0, byte 1 alpha1, then sixteen 3-bit
// indices as a 48-bit little-endian number, texel k at bit 3k.

enum ImgDxtAlphaType : uint32_t {
    IMG_DXT_ALPHA_NONE = 1,
    IMG_DXT_ALPHA_EXPLICIT = 2,
    IMG_DXT_ALPHA_INTERPOLATED = 3,
};

enum ImgDxtColorKind : uint32_t {
    IMG_DXT_COLOR_PLAIN = 0,
    IMG_DXT_COLOR_PREMULTIPLIED = 1,
    IMG_DXT_COLOR_INTENSITY = 2,  // colour scaled by the alpha part's value
    IMG_DXT_COLOR_NONE = 3,
};

// What each block format is made of. "DXTN" is the plain kind: its callers
// move red into alpha (and set red to 128) before encoding.
ImgDxtAlphaType ImgDxtFormatAlphaType(ImgFormat format);
ImgDxtColorKind ImgDxtFormatColorKind(ImgFormat format);

// The palettes. Colours: c0 and c1 widened; when c0 > c1 the thirds
// (2 c0 + c1 + 1) / 3 and (c0 + 2 c1 + 1) / 3, else colours 2 and 3 both the
// average (c0 + c1 + 1) / 2, colour 3 then with alpha 0 (the others 255).
// Returns 1 in four-colour mode.
uint32_t ImgDxtColorPalette(uint32_t endpoints, uint32_t colors[4]);
// Values: e0 and e1, then sevenths when e0 > e1, else fifths with 0 and 255.
void ImgDxtAlphaPalette(uint32_t endpoints, uint8_t values[8]);

// Replace each texel's alpha byte by what the part decodes to (nibbles
// times 17); the colour bytes stay.
void ImgDxtDecodeAlpha4(uint32_t texels[16], const uint32_t part[2]);
void ImgDxtDecodeAlpha8(uint32_t texels[16], const uint32_t part[2]);

// Decodes one block of the given kind. With an alpha part the colours carry
// its alpha; premultiplied colours are divided by it, intensity colours
// multiplied by it (alpha then 255); colour kind none leaves the colour
// bytes 0.
void ImgDxtDecodeBlock(uint32_t texels[16], const uint32_t* words, ImgDxtAlphaType alphaType,
                       ImgDxtColorKind colorKind);

// Encodes sixteen texels (changed in place) into *count words, 2 or 4.
void ImgDxtEncodeBlock(uint32_t* words, uint32_t* count, uint32_t texels[16], ImgDxtAlphaType alphaType,
                       ImgDxtColorKind colorKind);
// The colour part: texels at or above threshold << 24 are fitted (threshold
// 128 for one-bit alpha, 0 otherwise); when some fall below it the block is
// in three-colour mode with index 3 at exactly those texels.
void ImgDxtEncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t texels[16], uint32_t threshold);
void ImgDxtEncodeAlpha4(uint32_t part[2], const uint32_t texels[16]);
void ImgDxtEncodeAlpha8(uint32_t part[2], const uint32_t texels[16]);

// The colour part that shows one colour (alpha ignored) on every texel,
// all sixteen indices alike. Three-colour mode is for "DXT1" only, where
// its average may land nearer than any third.
void ImgDxtSolidBlock(uint32_t part[2], uint32_t color, bool threeColor);
// Both endpoints the value (below 256), every index 0.
void ImgDxtSolidAlpha(uint32_t part[2], uint32_t value);
