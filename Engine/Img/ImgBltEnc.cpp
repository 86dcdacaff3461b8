// The converters that write block formats: the encoders from uncompressed
// pixels, the writers that keep the colour or the alpha of the destination
// blocks, and the blends, which decode the destination block, mix and
// encode again. Whole blocks are always written.
#include "EdError.h"
#include "ImgBltLocal.h"
#include "ImgDxt.h"

static const ImgPrecTables& P = ImgPrecTable;

using Img::Argb;
using Img::Load;

namespace {

// What the encoder and the decoder are told for each block format, and the
// words one of its blocks takes.
struct CBlockKind {
    ImgDxtAlphaType alpha;
    ImgDxtColorKind colour;
    uint32_t words;
};

CBlockKind KindOf(ImgFormat format) {
    CBlockKind kind{ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format), 0};
    kind.words = (kind.alpha != IMG_DXT_ALPHA_NONE ? 2 : 0) + (kind.colour != IMG_DXT_COLOR_NONE ? 2 : 0);
    return kind;
}

inline void ReadBlock(uint32_t* words, const uint8_t* block, uint32_t count) {
    memcpy(words, block, count * 4);
}

inline void WriteBlock(uint8_t* block, const uint32_t* words, uint32_t count) {
    memcpy(block, words, count * 4);
}

uint32_t WidenArgb4444(uint32_t p) {
    return Argb(P.from4to8[(p >> 12) & 15], P.from4to8[(p >> 8) & 15], P.from4to8[(p >> 4) & 15],
                P.from4to8[p & 15]);
}

uint32_t AsIs(uint32_t p) {
    return p;
}

// Red moves into the alpha, where it gets the interpolated part's 8-bit
// endpoints; the colour part keeps green and blue, and its red is never read.
uint32_t PrepareDxtn(uint32_t p) {
    return (p & 0x00ff0000u) << 8 | 0x00800000u | (p & 0x0000ffffu);
}

// Visits every block of the area, top row of blocks first. visit(block,
// x, y) handles the block whose top left pixel is (x, y) and returns the
// words it takes.
template <class Visit>
void WalkBlocks(void* destination, uint32_t destinationPitch, const ImgSize* size, Visit visit) {
    ASSERT(size);
    auto* row = static_cast<uint8_t*>(destination);
    for (uint32_t y = 0; y < size->height; y += 4, row += destinationPitch) {
        uint8_t* block = row;
        for (uint32_t x = 0; x < size->width; x += 4)
            block += 4 * visit(block, x, y);
    }
}

// The source pixels of one block, in scan order; texels outside the image
// repeat the last pixel taken (the first texel is always inside).
template <uint32_t SourceBytes, class Widen>
void Gather(uint32_t texels[16], const uint8_t* source, uint32_t sourcePitch, uint32_t x, uint32_t y,
            const ImgSize* size, Widen widen) {
    uint32_t last = 0;
    for (uint32_t r = 0; r < 4; ++r) {
        const uint8_t* line = source + size_t(y + r) * sourcePitch;
        for (uint32_t c = 0; c < 4; ++c) {
            if (y + r < size->height && x + c < size->width)
                last = widen(Load<SourceBytes>(line + size_t(x + c) * SourceBytes));
            texels[4 * r + c] = last;
        }
    }
}

template <uint32_t SourceBytes, class Widen>
void EncodeArea(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                const ImgSize* size, ImgFormat format, Widen widen) {
    CBlockKind kind = KindOf(format == IMG_FORMAT_DXTN ? IMG_FORMAT_DXT5 : format);
    auto* s = static_cast<const uint8_t*>(source);
    WalkBlocks(destination, destinationPitch, size, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t texels[16], words[4], count;
        Gather<SourceBytes>(texels, s, sourcePitch, x, y, size, widen);
        ImgDxtEncodeBlock(words, &count, texels, kind.alpha, kind.colour);
        WriteBlock(block, words, count);
        return count;
    });
}

// Encodes as "DXT3" or "DXT5" and writes only the alpha part.
void EncodeAlphaPart(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                     const ImgSize* size, ImgFormat format) {
    CBlockKind kind = KindOf(format);
    auto* s = static_cast<const uint8_t*>(source);
    WalkBlocks(destination, destinationPitch, size, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t texels[16], words[4], count;
        Gather<4>(texels, s, sourcePitch, x, y, size, AsIs);
        ImgDxtEncodeBlock(words, &count, texels, kind.alpha, kind.colour);
        ASSERT(count == 4);
        WriteBlock(block, words, 2);
        return 4u;
    });
}

// The "DXT1" writers that keep one side of the destination: each texel in
// the image combines the destination texel's palette colour with the source
// pixel; texels outside repeat the last combined one.
template <bool KeepRgb>
void CombineDxt1(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                 const ImgSize* size) {
    auto* s = static_cast<const uint8_t*>(source);
    WalkBlocks(destination, destinationPitch, size, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t words[2], colours[4], texels[16], count;
        ReadBlock(words, block, 2);
        ImgDxtColorPalette(words[0], colours);
        uint32_t last = 0;
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t k = 4 * r + c;
                if (y + r < size->height && x + c < size->width) {
                    uint32_t d = colours[(words[1] >> 2 * k) & 3];
                    uint32_t p = Load<4>(s + size_t(y + r) * sourcePitch + size_t(x + c) * 4);
                    last = KeepRgb ? (d & 0x00ffffffu) | (p & 0xff000000u) : (p & 0x00ffffffu) | (d & 0xff000000u);
                }
                texels[k] = last;
            }
        }
        ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
        ASSERT(count == 2);
        WriteBlock(block, words, 2);
        return 2u;
    });
}

// Blends from uncompressed pixels: the destination block is decoded, the
// source pixels inside the image are blended over their texels, and the
// texels outside keep their decoded values, so unlike the encoders nothing
// is repeated.
template <uint32_t SourceBytes, bool KeepAlpha, class Widen>
void BlendArea(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
               const ImgSize* size, ImgFormat format, Widen widen) {
    CBlockKind kind = KindOf(format);
    auto* s = static_cast<const uint8_t*>(source);
    WalkBlocks(destination, destinationPitch, size, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t words[4], texels[16], count;
        ReadBlock(words, block, kind.words);
        ImgDxtDecodeBlock(texels, words, kind.alpha, kind.colour);
        for (uint32_t r = 0; r < 4 && y + r < size->height; ++r) {
            const uint8_t* line = s + size_t(y + r) * sourcePitch;
            for (uint32_t c = 0; c < 4 && x + c < size->width; ++c) {
                uint32_t& t = texels[4 * r + c];
                uint32_t out = ImgBlendPixel(t, widen(Load<SourceBytes>(line + size_t(x + c) * SourceBytes)));
                t = KeepAlpha ? (out & 0x00ffffffu) | (t & 0xff000000u) : out;
            }
        }
        ImgDxtEncodeBlock(words, &count, texels, kind.alpha, kind.colour);
        ASSERT(count == kind.words);
        WriteBlock(block, words, count);
        return count;
    });
}

// Blends between block formats.

enum EClass { kMixed, kOpaque, kTransparent };

EClass ClassifyExplicit(const uint32_t* words) {
    if (words[0] == 0xffffffffu && words[1] == 0xffffffffu)
        return kOpaque;
    if (!words[0] && !words[1])
        return kTransparent;
    return kMixed;
}

EClass ClassifyInterpolated(const uint32_t* words) {
    uint32_t e0 = words[0] & 0xff, e1 = (words[0] >> 8) & 0xff;
    uint64_t indices = uint64_t(words[0] >> 16) | uint64_t(words[1]) << 16;
    if ((e0 == 255 && !indices) || (e1 >= e0 && indices == 0xffffffffffffull))
        return kOpaque;
    if ((!e1 && indices == 0x249249249249ull) || (!e0 && !indices))
        return kTransparent;
    return kMixed;
}

EClass ClassifyDxt1(const uint32_t* words) {
    uint32_t c0 = words[0] & 0xffff, c1 = words[0] >> 16;
    if (c0 > c1)
        return kOpaque;
    return words[1] == 0xffffffffu ? kTransparent : kMixed;
}

EClass Classify(ImgFormat format, const uint32_t* words) {
    switch (ImgDxtFormatAlphaType(format)) {
    case IMG_DXT_ALPHA_EXPLICIT:
        return ClassifyExplicit(words);
    case IMG_DXT_ALPHA_INTERPOLATED:
        return ClassifyInterpolated(words);
    default:
        return ClassifyDxt1(words);
    }
}

// The three colour channels of two words with alpha 0, added in one
// addition: a channel that carries out of its byte becomes 255.
uint32_t AddColour(uint32_t a, uint32_t b) {
    ASSERT(!(a >> 24) && !(b >> 24));
    uint32_t sum = a + b;
    uint32_t carries = (sum ^ a ^ b) & 0x01010100u;
    return ((sum - carries) | (carries >> 8) * 0xffu) & 0x00ffffffu;
}

enum EColour {
    kMix,     // the table's mix of both colours
    kAdd,     // the source colour as stored plus the destination's share
    kKeep,    // the destination's colour
    kCutOut,  // the source colour, the destination where the source texel is transparent
};
enum EAlpha { kLarger, kDestinationAlpha };
enum EOpaque {
    kCopyBlock,          // the source block as it stands
    kCopyColourPart,     // the source's colour part, the destination's alpha part
    kCopyAlphaPart,      // the source's alpha part, the destination's colour part
    kColourPartAsDxt1,   // the source's colour part is the "DXT1" block
    kColourPartOnOpaque, // as above when the destination is in four-colour mode
    kPerTexel,           // no shortcut: every texel by the rule
};

struct CBlockBlend {
    ImgFormat source;
    ImgFormat destination;
    EOpaque opaque;
    EColour colour;
    EAlpha alpha;
};

void BlendBlocks(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                 const ImgSize* size, const CBlockBlend& rule) {
    ASSERT(size);
    CBlockKind sk = KindOf(rule.source), dk = KindOf(rule.destination);
    auto* sourceRow = static_cast<const uint8_t*>(source);
    auto* destinationRow = static_cast<uint8_t*>(destination);
    for (uint32_t y = 0; y < size->height; y += 4, sourceRow += sourcePitch, destinationRow += destinationPitch) {
        const uint8_t* sb = sourceRow;
        uint8_t* db = destinationRow;
        for (uint32_t x = 0; x < size->width; x += 4, sb += 4 * sk.words, db += 4 * dk.words) {
            uint32_t s[4], d[4];
            ReadBlock(s, sb, sk.words);
            EClass type = Classify(rule.source, s);
            if (type == kTransparent)
                continue;
            const uint32_t* sourceColour = sk.words == 4 ? s + 2 : s;
            if (type == kOpaque) {
                switch (rule.opaque) {
                case kCopyBlock:
                    WriteBlock(db, s, sk.words);
                    continue;
                case kCopyColourPart:
                    WriteBlock(db + 8, sourceColour, 2);
                    continue;
                case kCopyAlphaPart:
                    WriteBlock(db, s, 2);
                    continue;
                case kColourPartAsDxt1:
                    WriteBlock(db, sourceColour, 2);
                    continue;
                case kColourPartOnOpaque:
                    ReadBlock(d, db, 2);
                    if ((d[0] & 0xffff) > d[0] >> 16) {
                        WriteBlock(db, sourceColour, 2);
                        continue;
                    }
                    break;
                case kPerTexel:
                    break;
                }
            }
            ReadBlock(d, db, dk.words);
            uint32_t st[16], dt[16], words[4], count;
            // The source's colours as stored, the destination's as shown.
            ImgDxtDecodeBlock(st, s, sk.alpha, IMG_DXT_COLOR_PLAIN);
            ImgDxtDecodeBlock(dt, d, dk.alpha, dk.colour);
            for (uint32_t k = 0; k < 16; ++k) {
                uint32_t sa = st[k] >> 24, da = dt[k] >> 24, level = ImgBlendLevel(sa);
                uint32_t colour;
                switch (rule.colour) {
                case kMix:
                    colour = Img::BlendColour(dt[k], st[k], level);
                    break;
                case kAdd:
                    colour = AddColour(st[k] & 0x00ffffffu, Img::BlendColour(dt[k], 0, level));
                    break;
                case kKeep:
                    colour = dt[k] & 0x00ffffffu;
                    break;
                default:
                    if (!sa)
                        continue;  // the destination texel shows through, alpha included
                    colour = st[k] & 0x00ffffffu;
                    break;
                }
                uint32_t alpha = rule.alpha == kDestinationAlpha ? da : sa > da ? sa : da;
                dt[k] = colour | alpha << 24;
            }
            ImgDxtEncodeBlock(words, &count, dt, dk.alpha, dk.colour);
            ASSERT(count == dk.words);
            WriteBlock(db, words, count);
        }
    }
}

}  // namespace

// Encoders.

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT1, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt2) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT2, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt3) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT3, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt4) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT4, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt5) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT5, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxta) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXTA, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxtl) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXTL, AsIs);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxtn) {
    EncodeArea<4>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXTN, PrepareDxtn);
}

IMG_BLT_DEFINE(ImgBltArgb4444ToDxt5) {
    EncodeArea<2>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT5, WidenArgb4444);
}

// Writers of part of a block.

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt3PreserveRgb) {
    EncodeAlphaPart(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT3);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt5PreserveRgb) {
    EncodeAlphaPart(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT5);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1PreserveRgb) {
    CombineDxt1<true>(destination, destinationPitch, source, sourcePitch, size);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1PreserveAlpha) {
    CombineDxt1<false>(destination, destinationPitch, source, sourcePitch, size);
}

// Blends from uncompressed sources.

#define IMG_BLT_BLEND_INTO(name, format, keepAlpha)                                                          \
    IMG_BLT_DEFINE(name) {                                                                                  \
        BlendArea<4, keepAlpha>(destination, destinationPitch, source, sourcePitch, size, format, AsIs);     \
    }

IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt1, IMG_FORMAT_DXT1, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt2, IMG_FORMAT_DXT2, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt3, IMG_FORMAT_DXT3, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt4, IMG_FORMAT_DXT4, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt5, IMG_FORMAT_DXT5, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxta, IMG_FORMAT_DXTA, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxtl, IMG_FORMAT_DXTL, false)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt1PreserveAlpha, IMG_FORMAT_DXT1, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt2PreserveAlpha, IMG_FORMAT_DXT2, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt3PreserveAlpha, IMG_FORMAT_DXT3, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt4PreserveAlpha, IMG_FORMAT_DXT4, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxt5PreserveAlpha, IMG_FORMAT_DXT5, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxtaPreserveAlpha, IMG_FORMAT_DXTA, true)
IMG_BLT_BLEND_INTO(ImgBltBlendArgb8888ToDxtlPreserveAlpha, IMG_FORMAT_DXTL, true)

#undef IMG_BLT_BLEND_INTO

IMG_BLT_DEFINE(ImgBltBlendArgb4444ToDxt5) {
    BlendArea<2, false>(destination, destinationPitch, source, sourcePitch, size, IMG_FORMAT_DXT5, WidenArgb4444);
}

// Blends between block formats: fully opaque source blocks are copied (or
// the named part of them), fully transparent ones skipped, and only mixed
// blocks are decoded and encoded again.

#define IMG_BLT_BLEND_BLOCKS(name, from, into, opaque, colour, alpha)                                       \
    IMG_BLT_DEFINE(name) {                                                                                  \
        static constexpr CBlockBlend kRule = {from, into, opaque, colour, alpha};                           \
        BlendBlocks(destination, destinationPitch, source, sourcePitch, size, kRule);                        \
    }

constexpr ImgFormat kDxt1 = IMG_FORMAT_DXT1, kDxt2 = IMG_FORMAT_DXT2, kDxt3 = IMG_FORMAT_DXT3,
                    kDxt4 = IMG_FORMAT_DXT4, kDxt5 = IMG_FORMAT_DXT5;

IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt1, kDxt1, kDxt1, kCopyBlock, kCutOut, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt1PreserveAlpha, kDxt1, kDxt1, kPerTexel, kCutOut, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt2, kDxt2, kDxt2, kCopyBlock, kAdd, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt4, kDxt4, kDxt4, kCopyBlock, kAdd, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt2PreserveAlpha, kDxt2, kDxt2, kCopyColourPart, kAdd, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt4PreserveAlpha, kDxt4, kDxt4, kCopyColourPart, kAdd, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt3, kDxt3, kDxt3, kCopyBlock, kMix, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt5, kDxt5, kDxt5, kCopyBlock, kMix, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt3PreserveAlpha, kDxt3, kDxt3, kCopyColourPart, kMix, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt5PreserveAlpha, kDxt5, kDxt5, kCopyColourPart, kMix, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt5PreserveRgb, kDxt5, kDxt5, kCopyAlphaPart, kKeep, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt3, kDxt2, kDxt3, kCopyBlock, kAdd, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt3PreserveAlpha, kDxt2, kDxt3, kCopyColourPart, kAdd, kDestinationAlpha)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt1, kDxt2, kDxt1, kColourPartAsDxt1, kAdd, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt3ToDxt1, kDxt3, kDxt1, kColourPartAsDxt1, kMix, kLarger)
IMG_BLT_BLEND_BLOCKS(ImgBltBlendDxt5ToDxt1PreserveAlpha, kDxt5, kDxt1, kColourPartOnOpaque, kMix, kDestinationAlpha)

#undef IMG_BLT_BLEND_BLOCKS
