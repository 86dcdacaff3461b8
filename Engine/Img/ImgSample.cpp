/*
 * Reads one texel's alpha directly from a DXT5 block: it finds the 16-byte block and the texel's
 * 3-bit index, then interpolates between the block's two endpoint bytes.
 */
#include "ImgSample.h"
#include "ImgAlpha.h"
#include "ImgMem.h"
#include "RtlMath.h"

// The texture layer samples textures; the tables it relies on are checked
// once before the program's entry.
[[maybe_unused]] static const bool s_checked = (ImgAlphaCheck(), true);

static bool InUnitRange(float x) {
    return x >= 0.0f && x <= 1.0f;  // false for not a number
}

uint32_t ImgSampleAlpha(const void* blocks, ImgFormat format, ImgSize size, float u, float v) {
    if (!blocks || format != IMG_FORMAT_DXT5 || !size.width || !size.height || size.width > kImgMaxSide ||
        size.height > kImgMaxSide || !InUnitRange(u) || !InUnitRange(v))
        return 255;
    // Coordinate 1 maps to the last texel; with width 8, u = 0.5 gives x = 3.
    uint32_t x = MathFloorU(float(size.width - 1) * u);
    uint32_t y = MathFloorU(float(size.height - 1) * v);
    const uint8_t* block = static_cast<const uint8_t*>(blocks) + 16 * ((y / 4) * ((size.width + 3) / 4) + x / 4);
    uint32_t t = (y % 4) * 4 + x % 4;
    // Texels 0 to 7 take their indices from bytes 2 to 4, and the rest from bytes 5 to 7, three
    // bits each. Texel 15 reads bits 21 to 23 of the second group.
    const uint8_t* group = block + (t < 8 ? 2 : 5);
    uint32_t bits = group[0] | group[1] << 8 | group[2] << 16;
    uint32_t i = (bits >> (3 * (t % 8))) & 7;
    uint32_t a0 = block[0], a1 = block[1];
    if (i == 0)
        return a0;
    if (i == 1)
        return a1;
    if (a0 > a1)
        return ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    if (i == 6)
        return 0;
    if (i == 7)
        return 255;
    return ((6 - i) * a0 + (i - 1) * a1 + 3) / 5;
}
