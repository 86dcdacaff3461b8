// The 2:1 filters of the block formats: the source blocks that cover a
// destination block are decoded, box-filtered two by two (or in pairs) into
// its sixteen texels, and those are encoded again. The blocks are decoded
// here by the filters' own rules: premultiplied colours are divided back
// with the remainder dropped, and "DXTL" keeps its palette colours plain
// with the fourth channel from its interpolated part.
#include <cstring>
#include "EdError.h"
#include "ImgDxt.h"
#include "ImgMipLocal.h"

namespace {

using namespace Img;

// The texel channels each format averages, by the rules of the
// uncompressed filters on 8-bit channels.
struct COneBit {  // "DXT1": a texel is opaque when its alpha is not 0
    // Channels are a shift and a mask within a decoded texel, which Decode fills with alpha in the
    // top byte and colour in the three below.
    static constexpr ERule kRule = kOneBitAlpha;
    static constexpr CChannel kColors[] = {{16, 0xff}, {8, 0xff}, {0, 0xff}};
    static constexpr CChannel kAlpha = {24, 0xff};
};
// Used for "DXT2" to "DXT5", every format that CBlock's Filter choice does not pick out.
struct CWeighted {
    static constexpr ERule kRule = kAlphaWeighted;
    static constexpr CChannel kColors[] = {{16, 0xff}, {8, 0xff}, {0, 0xff}};
    static constexpr CChannel kAlpha = {24, 0xff};
};
// The alpha decode fills the top byte and the colour bytes are cleared, so shift 24 is the one
// channel that is averaged.
struct CAlphaOnly {  // "DXTA": colour stays 0
    static constexpr ERule kRule = kPlain;
    static constexpr CChannel kColors[] = {{24, 0xff}};
    static constexpr CChannel kAlpha = {0, 0};
};
struct CFourPlain {  // "DXTL": its fourth channel is no opacity
    static constexpr ERule kRule = kPlain;
    static constexpr CChannel kColors[] = {{24, 0xff}, {16, 0xff}, {8, 0xff}, {0, 0xff}};
    static constexpr CChannel kAlpha = {0, 0};
};

template <ImgFormat Format>
struct CBlock {
    static constexpr bool kOneBit = Format == IMG_FORMAT_DXT1;
    static constexpr bool kNoColor = Format == IMG_FORMAT_DXTA;
    static constexpr bool kPremultiplied = Format == IMG_FORMAT_DXT2 || Format == IMG_FORMAT_DXT4;
    // "DXT1" and "DXTA" blocks are 8 bytes; the other formats put an 8-byte alpha part ahead of an
    // 8-byte colour part.
    static constexpr uint32_t kBytes = kOneBit || kNoColor ? 8 : 16;
    // "DXT4", "DXT5", "DXTA" and "DXTL" all decode and encode interpolated alpha; only "DXT2" and
    // "DXT3" use explicit alpha.
    static constexpr ImgDxtAlphaType kAlphaType = kOneBit                                              ? IMG_DXT_ALPHA_NONE
                                                  : Format == IMG_FORMAT_DXT2 || Format == IMG_FORMAT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT
                                                                                                       : IMG_DXT_ALPHA_INTERPOLATED;
    // What the encoder is asked for; "DXTL" is encoded plainly.
    static constexpr ImgDxtColorKind kColorKind = kNoColor         ? IMG_DXT_COLOR_NONE
                                                  : kPremultiplied ? IMG_DXT_COLOR_PREMULTIPLIED
                                                                   : IMG_DXT_COLOR_PLAIN;
    using Filter = std::conditional_t<
        kOneBit, COneBit,
        std::conditional_t<kNoColor, CAlphaOnly, std::conditional_t<Format == IMG_FORMAT_DXTL, CFourPlain, CWeighted>>>;

    static void Decode(const uint8_t* block, uint32_t texels[16]) {
        uint32_t words[4];
        // An 8-byte format fills only words[0] and words[1].
        memcpy(words, block, kBytes);
        if (kNoColor) {
            for (uint32_t k = 0; k < 16; ++k)
                texels[k] = 0;
            ImgDxtDecodeAlpha8(texels, words);
            return;
        }
        // "DXT1" is only a colour part; the other formats hold it in their second 8 bytes.
        const uint32_t* colorPart = kOneBit ? words : words + 2;
        uint32_t colors[4];
        // Without an alpha part, entry 3 of the three-colour mode is the
        // transparent mid colour; with one, an ordinary colour.
        if (!ImgDxtColorPalette(colorPart[0], colors) && !kOneBit)
            colors[3] = colors[2];
        // Texel k's palette index is bits 2k and 2k + 1 of the second colour word, so texel 5
        // takes bits 10 and 11.
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = colors[(colorPart[1] >> (2 * k)) & 3];
        if (kAlphaType == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeAlpha4(texels, words);
        else if (kAlphaType == IMG_DXT_ALPHA_INTERPOLATED)
            ImgDxtDecodeAlpha8(texels, words);
        if (kPremultiplied) {
            for (uint32_t k = 0; k < 16; ++k) {
                uint32_t t = texels[k], a = t >> 24;
                // Alpha 0 skips the division by 0 and leaves the texel as decoded. With alpha 128
                // a colour byte of 64 gives 64 * 255 / 128 = 127, the half dropped; a byte above
                // its alpha would exceed 255 and is clamped.
                if (!a)
                    continue;
                uint32_t out = t & 0xff000000u;
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    uint32_t c = ((t >> shift) & 0xff) * 255 / a;
                    out |= (c > 255 ? 255 : c) << shift;
                }
                texels[k] = out;
            }
        }
    }

    static void Encode(uint8_t* block, uint32_t texels[16]) {
        uint32_t words[4];
        uint32_t count;
        ImgDxtEncodeBlock(words, &count, texels, kAlphaType, kColorKind);
        // The encoder's word count must equal this format's block size: 2 words for 8-byte
        // formats, 4 for 16-byte ones.
        ASSERT(count * 4 == kBytes);
        memcpy(block, words, kBytes);
    }
};

// A level narrower than 4 still takes one whole block: widths 1, 2 and 4 give 1 block, 8 gives 2.
inline uint32_t BlocksAcross(uint32_t width) {
    return width >= 4 ? width / 4 : 1;
}

// A pitch of 0 stands for rows of whole blocks packed side by side.
template <class B>
void DefaultPitches(const ImgMipSize* size, uint32_t* destinationPitch, uint32_t* sourcePitch) {
    // Pitches are per row of blocks, covering 4 pixel rows. A "DXT5" destination 8 pixels wide
    // gets 2 blocks of 16 bytes, a pitch of 32.
    if (!*destinationPitch)
        *destinationPitch = BlocksAcross(size->destinationWidth) * B::kBytes;
    if (!*sourcePitch)
        *sourcePitch = BlocksAcross(size->sourceWidth) * B::kBytes;
}

// A source block's texels reduced into its part of the destination block.
template <class F>
void ReduceSquares(uint32_t out[16], const uint32_t in[16], uint32_t bx, uint32_t by) {
    // The source block's texels are row-major and fall into four 2 x 2 squares, each giving one
    // texel of quadrant (bx, by): for bx 1 and by 0, square (1, 0) averages in[2], in[3], in[6]
    // and in[7] into out[3].
    for (uint32_t j = 0; j < 2; ++j) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t* t = in + 8 * j + 2 * i;
            const uint32_t p[4] = {t[0], t[1], t[4], t[5]};
            out[4 * (2 * by + j) + 2 * bx + i] = Average<F>(p);
        }
    }
}

// Each destination block covers 8 x 8 source pixels, a 2 x 2 group of source blocks, and each of
// those gives one quadrant through ReduceSquares.
template <ImgFormat Format>
void ReduceBoth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                uint32_t sourcePitch) {
    using B = CBlock<Format>;
    ASSERT(destination && size && source);
    DefaultPitches<B>(size, &destinationPitch, &sourcePitch);
    uint8_t* outRow = static_cast<uint8_t*>(destination);
    const uint8_t* inRow = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; y += 4) {
        uint8_t* out = outRow;
        // in[0] walks the upper row of source blocks and in[1] the lower; each advances one block
        // per block decoded.
        const uint8_t* in[2] = {inRow, inRow + sourcePitch};
        for (uint32_t x = 0; x < size->destinationWidth; x += 4) {
            uint32_t texels[16];
            uint32_t decoded[16];
            // Part (0, 0) always lies inside the level, so decoded is filled before any repeat: a
            // 2 x 2 destination decodes its one source block once, and the other three quadrants
            // reuse it.
            for (uint32_t by = 0; by < 2; ++by) {
                for (uint32_t bx = 0; bx < 2; ++bx) {
                    // Parts that start outside the level repeat the block
                    // read last: nothing past the level is read.
                    if (x + 2 * bx < size->destinationWidth && y + 2 * by < size->destinationHeight) {
                        B::Decode(in[by], decoded);
                        in[by] += B::kBytes;
                    }
                    ReduceSquares<typename B::Filter>(texels, decoded, bx, by);
                }
            }
            B::Encode(out, texels);
            out += B::kBytes;
        }
        outRow += destinationPitch;
        // Two rows of source blocks are used for each row of destination blocks.
        inRow += 2 * sourcePitch;
    }
}

// The source is one pixel high, so there is one row of blocks; each destination block takes two
// source blocks side by side, and each is halved across into two of its columns.
template <ImgFormat Format>
void ReduceWidth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                 uint32_t sourcePitch) {
    using B = CBlock<Format>;
    using F = typename B::Filter;
    ASSERT(destination && size && source);
    DefaultPitches<B>(size, &destinationPitch, &sourcePitch);
    uint8_t* outRow = static_cast<uint8_t*>(destination);
    const uint8_t* inRow = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; y += 4) {
        uint8_t* out = outRow;
        const uint8_t* in = inRow;
        for (uint32_t x = 0; x < size->destinationWidth; x += 4) {
            uint32_t texels[16];
            uint32_t decoded[16];
            for (uint32_t bx = 0; bx < 2; ++bx) {
                if (x + 2 * bx < size->destinationWidth) {
                    B::Decode(in, decoded);
                    in += B::kBytes;
                }
                // All four texel rows are averaged, though rows 1 to 3 lie outside a level one
                // pixel high.
                for (uint32_t j = 0; j < 4; ++j) {
                    for (uint32_t i = 0; i < 2; ++i) {
                        // Texels 4j + 2i and 4j + 2i + 1 are horizontal neighbours in row j: j 1
                        // and i 1 pair decoded[6] and decoded[7].
                        const uint32_t p[2] = {decoded[4 * j + 2 * i], decoded[4 * j + 2 * i + 1]};
                        texels[4 * j + 2 * bx + i] = Average<F>(p);
                    }
                }
            }
            B::Encode(out, texels);
            out += B::kBytes;
        }
        outRow += destinationPitch;
        // The height does not change here, so source and destination rows of blocks match one to
        // one.
        inRow += sourcePitch;
    }
}

// Mirrors ReduceWidth for a source one pixel wide: each destination block takes two source blocks,
// in[0] above in[1], and each is halved down into two of its rows.
template <ImgFormat Format>
void ReduceHeight(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                  uint32_t sourcePitch) {
    using B = CBlock<Format>;
    using F = typename B::Filter;
    ASSERT(destination && size && source);
    DefaultPitches<B>(size, &destinationPitch, &sourcePitch);
    uint8_t* outRow = static_cast<uint8_t*>(destination);
    const uint8_t* inRow = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < size->destinationHeight; y += 4) {
        uint8_t* out = outRow;
        const uint8_t* in[2] = {inRow, inRow + sourcePitch};
        for (uint32_t x = 0; x < size->destinationWidth; x += 4) {
            uint32_t texels[16];
            uint32_t decoded[16];
            for (uint32_t by = 0; by < 2; ++by) {
                // A lower block outside the level repeats the upper one, as in ReduceBoth.
                if (y + 2 * by < size->destinationHeight) {
                    B::Decode(in[by], decoded);
                    in[by] += B::kBytes;
                }
                for (uint32_t j = 0; j < 2; ++j) {
                    for (uint32_t i = 0; i < 4; ++i) {
                        // Texels 8j + i and 8j + 4 + i are vertical neighbours in column i: j 1
                        // and i 0 pair decoded[8] and decoded[12] into row 2by + 1.
                        const uint32_t p[2] = {decoded[8 * j + i], decoded[8 * j + 4 + i]};
                        texels[4 * (2 * by + j) + i] = Average<F>(p);
                    }
                }
            }
            B::Encode(out, texels);
            out += B::kBytes;
        }
        outRow += destinationPitch;
        inRow += 2 * sourcePitch;
    }
}

}  // namespace

// Each instantiation gathers the three reductions of one block format.
template <ImgFormat Format>
static constexpr ImgMipProcs kProcs = {ReduceBoth<Format>, ReduceWidth<Format>, ReduceHeight<Format>};

// These are the tables that the registry table in ImgMip.cpp binds to "DXT1" through "DXTL".
const ImgMipProcs kImgMipDxt1 = kProcs<IMG_FORMAT_DXT1>;
const ImgMipProcs kImgMipDxt2 = kProcs<IMG_FORMAT_DXT2>;
const ImgMipProcs kImgMipDxt3 = kProcs<IMG_FORMAT_DXT3>;
const ImgMipProcs kImgMipDxt4 = kProcs<IMG_FORMAT_DXT4>;
const ImgMipProcs kImgMipDxt5 = kProcs<IMG_FORMAT_DXT5>;
const ImgMipProcs kImgMipDxta = kProcs<IMG_FORMAT_DXTA>;
const ImgMipProcs kImgMipDxtl = kProcs<IMG_FORMAT_DXTL>;
