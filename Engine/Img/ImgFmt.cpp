/*
 * Answers every format query from one constant table indexed by format code, and converts single
 * pixels between RGB and luminance formats. The channel widths in each row, packed blue first from
 * bit 0, drive both the mask builder and the converter. A pixel is unpacked into four 8-bit values
 * {B, G, R, A}, luminance is copied or averaged when the families differ, and each value is then
 * narrowed to the destination's widths.
 */
#include "ImgFmt.h"
#include "EdError.h"
#include <iterator>

namespace Img {

// One format's row. Its position in kFormats is its format code, which the static assertion below
// ties to the enum's count.
struct CFormatRow {
    uint8_t bitsPerPixel;
    uint8_t alphaBits;
    uint8_t luminanceBits;  // descriptive only
    ImgChannelBits channels;
    uint32_t flags;
    const wchar_t* name;
};

}  // namespace Img

static constexpr Img::CFormatRow kFormats[] = {
    {32, 8, 0, {8, 8, 8, 8}, 0x0b2, L"ARGB 8888"},
    {32, 8, 0, {8, 8, 8, 0}, 0x012, L"XRGB 8888"},
    {16, 4, 0, {4, 4, 4, 4}, 0x0b2, L"ARGB 4444"},
    {16, 1, 0, {5, 5, 5, 1}, 0x072, L"ARGB 1555"},
    {24, 0, 0, {8, 8, 8, 0}, 0x012, L"RGB 888"},
    {16, 0, 0, {5, 6, 5, 0}, 0x012, L"RGB 565"},
    {16, 0, 0, {5, 5, 5, 0}, 0x012, L"RGB 555"},
    {32, 0, 0, {0, 0, 32, 0}, 0x100, L"R 32F"},
    {16, 8, 8, {0, 0, 8, 8}, 0x1a4, L"AL 88"},
    {8, 4, 4, {0, 0, 4, 4}, 0x1a4, L"AL 44"},
    {8, 8, 8, {0, 0, 8, 0}, 0x1a4, L"AL 8"},
    {8, 0, 8, {0, 0, 8, 0}, 0x104, L"L 8"},
    {8, 8, 0, {0, 0, 0, 8}, 0x0a2, L"A 8"},
    {8, 1, 0, {0, 0, 0, 0}, 0x078, L"P 8"},
    {16, 0, 0, {0, 0, 0, 0}, 0x400, L"VU 88"},
    {4, 1, 0, {0, 0, 0, 0}, 0x071, L"DXT1"},
    {8, 4, 0, {0, 0, 0, 0}, 0x0b1, L"DXT2"},
    {8, 4, 0, {0, 0, 0, 0}, 0x0b1, L"DXT3"},
    {8, 4, 0, {0, 0, 0, 0}, 0x0b1, L"DXT4"},
    {8, 4, 0, {0, 0, 0, 0}, 0x0b1, L"DXT5"},
    {4, 4, 0, {0, 0, 0, 0}, 0x0a1, L"DXTA"},
    {8, 0, 0, {0, 0, 0, 0}, 0x011, L"DXTL"},
    {8, 0, 0, {0, 0, 0, 0}, 0x201, L"DXTN"},
};
static_assert(std::size(kFormats) == IMG_FORMAT_COUNT);

// Every query goes through here, so a code of IMG_FORMAT_COUNT or more trips the assertion before
// it can index past the table.
static const Img::CFormatRow& Row(ImgFormat format) {
    ASSERT(format < IMG_FORMAT_COUNT);
    return kFormats[format];
}

uint32_t ImgFormatFlags(ImgFormat format) {
    return Row(format).flags;
}

uint32_t ImgFormatBitsPerPixel(ImgFormat format) {
    return Row(format).bitsPerPixel;
}

uint32_t ImgFormatAlphaBits(ImgFormat format) {
    return Row(format).alphaBits;
}

ImgSize ImgFormatBlockSize(ImgFormat format) {
    return (Row(format).flags & IMG_FORMAT_FLAG_BLOCK) ? ImgSize{4, 4} : ImgSize{1, 1};
}

const wchar_t* ImgFormatName(ImgFormat format) {
    return Row(format).name;
}

ImgChannelBits ImgFormatChannelBits(ImgFormat format) {
    return Row(format).channels;
}

ImgChannelMasks ImgFormatMasks(ImgFormat format) {
    const Img::CFormatRow& row = Row(format);
    if (format == IMG_FORMAT_AL_8)
        return {0, 0, 0xff, 0xff};
    if (format == IMG_FORMAT_VU_88)
        return {0, 0xff00, 0xff, 0};
    if (format == IMG_FORMAT_R_32F)
        return {0, 0, 0, 0};
    const uint8_t widths[4] = {row.channels.blue, row.channels.green, row.channels.red, row.channels.alpha};
    uint32_t masks[4];
    uint32_t shift = 0;
    // Each mask sits just above the previous ones, so "RGB 565" gives blue 0x1f, green 0x7e0, red
    // 0xf800 and alpha 0; the 64-bit shift keeps a 32-bit width from overflowing.
    for (int k = 0; k < 4; ++k) {
        masks[k] = uint32_t(((uint64_t(1) << widths[k]) - 1) << shift);
        shift += widths[k];
    }
    return {masks[0], masks[1], masks[2], masks[3]};
}

ImgFormat ImgFormatFromMasks(const ImgChannelMasks& masks, uint32_t luminance) {
    uint32_t family = luminance ? IMG_FORMAT_FLAG_LUMINANCE : IMG_FORMAT_FLAG_RGB;
    // Masks carry no pixel size, so "XRGB 8888" and "RGB 888" share {0xff, 0xff00, 0xff0000, 0},
    // and scanning in code order returns "XRGB 8888" for both. Block formats have neither family
    // flag and are never candidates.
    for (ImgFormat format = 0; format < IMG_FORMAT_COUNT; ++format) {
        if (!(kFormats[format].flags & family))
            continue;
        ImgChannelMasks m = ImgFormatMasks(format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return format;
    }
    return IMG_FORMAT_COUNT;
}

// A missing channel reads as 255 and a 1-bit field as 0 or 255; 4, 5 or 6 bits go through the
// widening table, so a 5-bit 31 becomes 255.
static uint32_t WidenChannel(uint32_t field, uint32_t width) {
    switch (width) {
    case 0: return 255;
    case 1: return field ? 255 : 0;
    case 8: return field;
    default: return ImgPrecRow(width, 8)[field];
    }
}

// A channel the destination lacks is dropped, a 1-bit channel keeps only the top bit (128 and
// above give 1), and 4, 5 or 6 bits go through the rounding table.
static uint32_t NarrowChannel(uint32_t value, uint32_t width) {
    switch (width) {
    case 0: return 0;
    case 1: return value >> 7;
    case 8: return value;
    default: return ImgPrecRow(8, width)[value];
    }
}

uint32_t ImgFormatConvertPixel(ImgFormat destination, ImgFormat source, uint32_t pixel) {
    const uint32_t kFamilies = IMG_FORMAT_FLAG_RGB | IMG_FORMAT_FLAG_LUMINANCE;
    const Img::CFormatRow& from = Row(source);
    const Img::CFormatRow& to = Row(destination);
    ASSERT((from.flags & kFamilies) && (to.flags & kFamilies));

    // {B, G, R, A} at 8 bits each.
    const uint8_t fromWidths[4] = {from.channels.blue, from.channels.green, from.channels.red, from.channels.alpha};
    uint32_t c[4];
    uint32_t shift = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t width = fromWidths[k];
        uint32_t field = (pixel >> shift) & ((1u << width) - 1);
        c[k] = WidenChannel(field, width);
        shift += width;
    }
    // "AL 8" has red bits only, so alpha has just read as 255; its one byte is also the alpha, so
    // it is copied there.
    if (source == IMG_FORMAT_AL_8)
        c[3] = c[2];

    bool fromLuminance = from.flags & IMG_FORMAT_FLAG_LUMINANCE;
    bool toLuminance = to.flags & IMG_FORMAT_FLAG_LUMINANCE;
    // Luminance lives in the red slot and is spread to blue and green; the other way, pure red 255
    // becomes (0 + 0 + 255) / 3 = 85.
    if (fromLuminance && !toLuminance) {
        c[0] = c[1] = c[2];
    } else if (toLuminance && !fromLuminance) {
        c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3;
    }

    // Example: "RGB 565" 0xF800 unpacks to {0, 0, 255, 255}, which packs into "ARGB 8888" as
    // 0xFFFF0000 and into "XRGB 8888", whose alpha has no bits, as 0x00FF0000.
    const uint8_t toWidths[4] = {to.channels.blue, to.channels.green, to.channels.red, to.channels.alpha};
    uint32_t result = 0;
    shift = 0;
    for (int k = 0; k < 4; ++k) {
        result |= NarrowChannel(c[k], toWidths[k]) << shift;
        shift += toWidths[k];
    }
    return result;
}
