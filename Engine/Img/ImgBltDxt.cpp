// The converters that read block formats: the decoders into "ARGB 8888",
// the direct decoders into a few uncompressed formats, and the writers that
// move "DXTA" alpha into "DXT3" and "DXT5" blocks. Each direct decoder gives
// what decoding into "ARGB 8888" and converting would.
#include "EdError.h"
#include "ImgBltLocal.h"
#include "ImgDxt.h"

using Img::Store;

// Shorthand for the shared precision tables used by the direct decoders.
static const ImgPrecTables& P = ImgPrecTable;

namespace {

// The blocks of each format decoded into sixteen "ARGB 8888" texels.
template <ImgFormat Format>
struct CDecode;

template <ImgFormat Format>
struct CDecodeShared {
    // "DXT1" and "DXTA" blocks are 8 bytes. Every other block format here has 16-byte blocks.
    static constexpr uint32_t kBlockBytes = Format == IMG_FORMAT_DXT1 || Format == IMG_FORMAT_DXTA ? 8 : 16;
    static void Block(const uint8_t* block, uint32_t texels[16]) {
        uint32_t words[4];
        // Block bytes are copied into aligned words before decoding, so the source needs no
        // alignment.
        memcpy(words, block, kBlockBytes);
        // One decoder serves every colour block format. The alpha type and colour kind come from
        // the format.
        ImgDxtDecodeBlock(texels, words, ImgDxtFormatAlphaType(Format), ImgDxtFormatColorKind(Format));
    }
};

// These formats take the shared decoder unchanged.
template <>
struct CDecode<IMG_FORMAT_DXT1> : CDecodeShared<IMG_FORMAT_DXT1> {};
template <>
struct CDecode<IMG_FORMAT_DXT2> : CDecodeShared<IMG_FORMAT_DXT2> {};
template <>
struct CDecode<IMG_FORMAT_DXT3> : CDecodeShared<IMG_FORMAT_DXT3> {};
template <>
struct CDecode<IMG_FORMAT_DXT4> : CDecodeShared<IMG_FORMAT_DXT4> {};
template <>
struct CDecode<IMG_FORMAT_DXT5> : CDecodeShared<IMG_FORMAT_DXT5> {};
template <>
struct CDecode<IMG_FORMAT_DXTL> : CDecodeShared<IMG_FORMAT_DXTL> {};

// The alpha alone, on white.
template <>
struct CDecode<IMG_FORMAT_DXTA> {
    static constexpr uint32_t kBlockBytes = 8;
    static void Block(const uint8_t* block, uint32_t texels[16]) {
        uint32_t words[2];
        memcpy(words, block, 8);
        // Colour is preset to white with zero alpha before the block's alpha is decoded into the
        // texels.
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = 0x00ffffffu;
        ImgDxtDecodeAlpha8(texels, words);
    }
};

// Red comes from the interpolated part; the colour part's red is never read.
template <>
struct CDecode<IMG_FORMAT_DXTN> {
    static constexpr uint32_t kBlockBytes = 16;
    static void Block(const uint8_t* block, uint32_t texels[16]) {
        uint32_t words[4];
        memcpy(words, block, 16);
        // Decoded as an interpolated-alpha block with plain colour.
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = 0xff000000u | (texels[k] >> 24) << 16 | (texels[k] & 0xffff);
    }
};

}  // namespace

// Rows of blocks top to bottom; texels outside the area are skipped, though
// every block is read whole. The block's sixteen values come converted.
template <ImgFormat Format, uint32_t DestinationBytes, class Fill>
static void WalkBlocks(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                       const ImgSize* size, Fill fill) {
    ASSERT(size);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    uint32_t values[16];
    // The destination steps four pixel rows per block row. The source steps one pitch, which for
    // block formats spans a row of blocks.
    for (uint32_t y = 0; y < size->height; y += 4, d += 4 * destinationPitch, s += sourcePitch) {
        // The four row pointers carry across the blocks of a row, so each block continues where
        // the last one stopped writing.
        uint8_t* rows[4] = {d, d + destinationPitch, d + 2 * destinationPitch, d + 3 * destinationPitch};
        const uint8_t* block = s;
        for (uint32_t x = 0; x < size->width; x += 4, block += CDecode<Format>::kBlockBytes) {
            fill(block, values);
            // The last block row and column may be partial. With a width of 6, the second block
            // writes only its first two columns of each row.
            for (uint32_t r = 0; r < 4 && y + r < size->height; ++r) {
                for (uint32_t c = 0; c < 4 && x + c < size->width; ++c) {
                    Store<DestinationBytes>(rows[r], values[4 * r + c]);
                    rows[r] += DestinationBytes;
                }
            }
        }
    }
}

template <ImgFormat Format, uint32_t DestinationBytes, class Convert>
static void DecodeArea(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                       const ImgSize* size, Convert convert) {
    // In "DXT1", the texels are chosen by index from a four-colour palette. Converting the palette
    // first runs the conversion 4 times per block instead of 16.
    if constexpr (Format == IMG_FORMAT_DXT1) {
        // The four palette colours are converted once per block.
        WalkBlocks<Format, DestinationBytes>(destination, destinationPitch, source, sourcePitch, size,
                                             [convert](const uint8_t* block, uint32_t values[16]) {
                                                 uint32_t words[2], colors[4];
                                                 memcpy(words, block, 8);
                                                 ImgDxtColorPalette(words[0], colors);
                                                 for (uint32_t i = 0; i < 4; ++i)
                                                     colors[i] = convert(colors[i]);
                                                 for (uint32_t k = 0; k < 16; ++k)
                                                     values[k] = colors[(words[1] >> (2 * k)) & 3];
                                             });
    } else {
        WalkBlocks<Format, DestinationBytes>(destination, destinationPitch, source, sourcePitch, size,
                                             [convert](const uint8_t* block, uint32_t values[16]) {
                                                 // The whole block is decoded first, then each of its
                                                 // 16 texels is converted.
                                                 CDecode<Format>::Block(block, values);
                                                 for (uint32_t k = 0; k < 16; ++k)
                                                     values[k] = convert(values[k]);
                                             });
    }
}

// The identity conversion, for decoders whose output already is "ARGB 8888".
static inline uint32_t Same(uint32_t texel) {
    return texel;
}

// The same narrowing as the plain 4444 converter, so decoding directly matches decoding and then
// converting.
static inline uint32_t ToArgb4444(uint32_t p) {
    return uint32_t(P.from8to4[p >> 24]) << 12 | uint32_t(P.from8to4[(p >> 16) & 0xff]) << 8 |
           uint32_t(P.from8to4[(p >> 8) & 0xff]) << 4 | P.from8to4[p & 0xff];
}

// Matches the plain 1555 converter: alpha 128 and above sets bit 15.
static inline uint32_t ToArgb1555(uint32_t p) {
    return (p >> 24 >= 128 ? 0x8000u : 0u) | uint32_t(P.from8to5[(p >> 16) & 0xff]) << 10 |
           uint32_t(P.from8to5[(p >> 8) & 0xff]) << 5 | P.from8to5[p & 0xff];
}

// Defines one converter from a block format, a destination pixel size in bytes and a per-texel
// conversion.
#define IMG_BLT_DECODE(name, format, bytes, convert)                                                           \
    IMG_BLT_DEFINE(name) {                                                                                     \
        DecodeArea<format, bytes>(destination, destinationPitch, source, sourcePitch, size, convert);          \
    }

// The decoders into "ARGB 8888", each passing texels through unchanged.
IMG_BLT_DECODE(ImgBltDxt1ToArgb8888, IMG_FORMAT_DXT1, 4, Same)
IMG_BLT_DECODE(ImgBltDxt2ToArgb8888, IMG_FORMAT_DXT2, 4, Same)
IMG_BLT_DECODE(ImgBltDxt3ToArgb8888, IMG_FORMAT_DXT3, 4, Same)
IMG_BLT_DECODE(ImgBltDxt4ToArgb8888, IMG_FORMAT_DXT4, 4, Same)
IMG_BLT_DECODE(ImgBltDxt5ToArgb8888, IMG_FORMAT_DXT5, 4, Same)
IMG_BLT_DECODE(ImgBltDxtaToArgb8888, IMG_FORMAT_DXTA, 4, Same)
IMG_BLT_DECODE(ImgBltDxtlToArgb8888, IMG_FORMAT_DXTL, 4, Same)
IMG_BLT_DECODE(ImgBltDxtnToArgb8888, IMG_FORMAT_DXTN, 4, Same)

IMG_BLT_DECODE(ImgBltDxt1ToRgb565, IMG_FORMAT_DXT1, 2, Img::ToRgb565)
IMG_BLT_DECODE(ImgBltDxt1ToL8, IMG_FORMAT_DXT1, 1, ImgPixelToL8)
IMG_BLT_DECODE(ImgBltDxt1ToA8, IMG_FORMAT_DXT1, 1, [](uint32_t p) { return p >> 24; })
IMG_BLT_DECODE(ImgBltDxt1ToArgb1555, IMG_FORMAT_DXT1, 2, ToArgb1555)
IMG_BLT_DECODE(ImgBltDxt2ToArgb4444, IMG_FORMAT_DXT2, 2, ToArgb4444)
IMG_BLT_DECODE(ImgBltDxt3ToArgb4444, IMG_FORMAT_DXT3, 2, ToArgb4444)
IMG_BLT_DECODE(ImgBltDxt4ToArgb4444, IMG_FORMAT_DXT4, 2, ToArgb4444)
IMG_BLT_DECODE(ImgBltDxt5ToArgb4444, IMG_FORMAT_DXT5, 2, ToArgb4444)
IMG_BLT_DECODE(ImgBltDxtlToRgb565, IMG_FORMAT_DXTL, 2, Img::ToRgb565)
IMG_BLT_DECODE(ImgBltDxtaToArgb4444, IMG_FORMAT_DXTA, 2, ToArgb4444)

// The writers into 16-byte blocks: one "DXTA" block in, one block out.
template <class Write>
static void WriteBlocks(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                        const ImgSize* size, Write write) {
    ASSERT(size);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    // Block counts round up as in CopyBlocks. Pitches are per row of blocks, 16 bytes per block
    // written and 8 bytes per block read.
    uint32_t across = (size->width + 3) / 4, rows = (size->height + 3) / 4;
    for (uint32_t y = 0; y < rows; ++y, d += destinationPitch, s += sourcePitch) {
        for (uint32_t x = 0; x < across; ++x)
            write(d + 16 * x, s + 8 * x);
    }
}

IMG_BLT_DEFINE(ImgBltDxtaToDxt5PreserveRgb) {
    // The "DXTA" block becomes the alpha half of the "DXT5" block. The colour half is not touched.
    WriteBlocks(destination, destinationPitch, source, sourcePitch, size,
                [](uint8_t* out, const uint8_t* in) { memcpy(out, in, 8); });
}

// Not the narrowing rule: (a x 15 + 128) / 255, as the explicit alpha
// encoder has it.
IMG_BLT_DEFINE(ImgBltDxtaToDxt3PreserveRgb) {
    WriteBlocks(destination, destinationPitch, source, sourcePitch, size, [](uint8_t* out, const uint8_t* in) {
        // The texels start zeroed, and the decoded 8-bit alpha is then re-encoded as explicit
        // 4-bit alpha.
        uint32_t part[2], texels[16] = {};
        memcpy(part, in, 8);
        ImgDxtDecodeAlpha8(texels, part);
        ImgDxtEncodeAlpha4(part, texels);
        memcpy(out, part, 8);
    });
}

// White in four-colour mode under the "DXTA" alpha.
IMG_BLT_DEFINE(ImgBltDxtaToDxt5) {
    WriteBlocks(destination, destinationPitch, source, sourcePitch, size, [](uint8_t* out, const uint8_t* in) {
        // The second word is zero, so every texel takes index 0, the first endpoint.
        static const uint32_t kWhite[2] = {0xfffeffffu, 0};
        memcpy(out, in, 8);
        memcpy(out + 8, kWhite, 8);
    });
}
