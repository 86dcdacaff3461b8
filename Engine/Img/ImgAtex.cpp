#include "ImgAtex.h"
#include "ImgAtexLocal.h"
#include "CmpIo.h"
#include "EdError.h"
#include "ImgBytes.h"
#include "ImgDxt.h"
#include "Mem.h"
#include <cstring>

using Img::kAtexHeaderBytes;
using Img::kAtexChunkHeaderBytes;
static constexpr uint32_t kMethodFlagLimit = 32;

// The block format named in the header, or IMG_FORMAT_COUNT.
static ImgFormat FormatOf(uint32_t code) {
    for (uint32_t i = 0; i < 8; ++i) {
        if (code == FourCc(Img::kAtexFormatNames[i]))
            return IMG_FORMAT_DXT1 + i;
    }
    return IMG_FORMAT_COUNT;
}

int ImgAtexProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    auto* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < kAtexHeaderBytes + kAtexChunkHeaderBytes)
        return 0;
    uint32_t magic = LoadU32(p);
    if (magic != FourCc("ATEX") && magic != FourCc("ATTX"))
        return 0;
    ImgFormat found = FormatOf(LoadU32(p + 4));
    if (found == IMG_FORMAT_COUNT)
        return 0;
    ImgSize header = {LoadU16(p + 8), LoadU16(p + 10)};
    if (!ImgCalcSizeIsAcceptable(found, header, "ImgAtexProbe()"))
        return 0;
    uint32_t count = 0;
    for (uint32_t offset = kAtexHeaderBytes; offset != bytes; ++count) {
        if (count >= 32 || (!(header.width >> count) && !(header.height >> count)))
            break;  // the chain is complete
        if (bytes - offset < kAtexChunkHeaderBytes)
            return 0;
        uint32_t chunk = LoadU32(p + offset);
        if (chunk <= kAtexChunkHeaderBytes || chunk > bytes - offset || LoadU32(p + offset + 4) >= kMethodFlagLimit)
            return 0;
        offset += chunk;
    }
    *format = found;
    *size = header;
    *levels = count;
    return 1;
}

namespace Img {

// The state of one level while its chunk is decoded.
struct CAtexLevel {
    uint32_t* words;  // the level's blocks
    uint32_t blocks;
    CAtexLayout layout;
    CMarks first, color;
    CmpBitReader reader;
};

}  // namespace Img

// The next block at or after `from` not marked in the set, or `blocks`.
static uint32_t NextUnmarked(const Img::CMarks& marks, uint32_t from, uint32_t blocks) {
    while (from < blocks && marks.Test(from))
        ++from;
    return from;
}

// Bits 1: one block; 01: eighteen; 00 and four bits k: 17 - k.
static uint32_t ReadRunLength(CmpBitReader* r) {
    if (CmpBitReaderRead(r, 1))
        return 1;
    if (CmpBitReaderRead(r, 1))
        return 18;
    return 17 - CmpBitReaderRead(r, 4);
}

// Runs over the blocks not yet marked in the set, until they are all
// covered. `apply` gets the block and the value code (0 untouched, 1 the
// method's block for one-bit codes; 2 the all-zero part, 3 the header's
// for two-bit codes) and marks what it supplies. A run that would reach
// past the last unmarked block is cut there.
template <class Apply>
static void ReadRuns(Img::CAtexLevel* level, const Img::CMarks& set, bool twoBitValues, Apply apply) {
    uint32_t next = NextUnmarked(set, 0, level->blocks);
    while (next < level->blocks) {
        uint32_t run = ReadRunLength(&level->reader);
        uint32_t value = CmpBitReaderRead(&level->reader, 1);
        if (twoBitValues && value)
            value = 2 + CmpBitReaderRead(&level->reader, 1);
        for (uint32_t i = 0; i < run && next < level->blocks; ++i) {
            if (value)
                apply(next, value);
            next = NextUnmarked(set, next + 1, level->blocks);
        }
    }
}

using Img::AtexOnBorder;
using Img::kAtexMirrorSide;

// Reverses the four fields of `bits` bits in each of the rows of `rowBits`
// bits in a word.
static uint32_t ReverseFields(uint32_t word, uint32_t bits, uint32_t rowBits) {
    uint32_t out = 0, mask = (1u << bits) - 1;
    for (uint32_t row = 0; row < 32 / rowBits; ++row) {
        for (uint32_t f = 0; f < 4; ++f) {
            uint32_t v = (word >> (row * rowBits + f * bits)) & mask;
            out |= v << (row * rowBits + (3 - f) * bits);
        }
    }
    return out;
}

// Rebuilds each border block from the interior block three columns or rows
// in, mirrored across the border it lies on.
static void RebuildMirrored(uint32_t* words) {
    for (uint32_t y = 0; y < kAtexMirrorSide; ++y) {
        for (uint32_t x = 0; x < kAtexMirrorSide; ++x) {
            bool acrossColumns = AtexOnBorder(x), acrossRows = AtexOnBorder(y);
            if (!acrossColumns && !acrossRows)
                continue;
            uint32_t sx = acrossColumns ? x ^ 3 : x, sy = acrossRows ? y ^ 3 : y;
            const uint32_t* s = words + 4 * (sy * kAtexMirrorSide + sx);
            uint32_t* d = words + 4 * (y * kAtexMirrorSide + x);
            // Explicit alpha: two rows of four nibbles per word; indices: four
            // rows of four 2-bit fields in one word.
            uint32_t alpha[2] = {s[0], s[1]}, indices = s[3];
            if (acrossColumns) {
                alpha[0] = ReverseFields(alpha[0], 4, 16);
                alpha[1] = ReverseFields(alpha[1], 4, 16);
                indices = ReverseFields(indices, 2, 8);
            }
            if (acrossRows) {
                uint32_t rows[4] = {alpha[0] & 0xffff, alpha[0] >> 16, alpha[1] & 0xffff, alpha[1] >> 16};
                alpha[0] = rows[3] | rows[2] << 16;
                alpha[1] = rows[1] | rows[0] << 16;
                indices = (indices >> 24) | ((indices >> 8) & 0xff00) | ((indices << 8) & 0xff0000) | indices << 24;
            }
            d[0] = alpha[0];
            d[1] = alpha[1];
            d[2] = s[2];
            d[3] = indices;
        }
    }
}

static void ReadLevel(Img::CAtexLevel* level, ImgFormat format, ImgSize levelSize, const uint8_t* chunkData,
                      uint32_t chunkDataBytes, uint32_t methods) {
    const Img::CAtexLayout& l = level->layout;
    uint32_t* words = level->words;
    bool mirror = (methods & IMG_ATEX_CHUNK_MIRROR) &&
                  (format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT3) && levelSize.width == 256 &&
                  levelSize.height == 256;
    if (mirror) {
        for (uint32_t b = 0; b < level->blocks; ++b) {
            if (AtexOnBorder(b % kAtexMirrorSide) || AtexOnBorder(b / kAtexMirrorSide)) {
                level->first.Set(b);
                level->color.Set(b);
            }
        }
    }

    CmpBitReaderInit(&level->reader, chunkData, chunkDataBytes);
    CmpBitReader* r = &level->reader;
    if ((methods & IMG_ATEX_CHUNK_TRANSPARENT) && l.color && !l.first) {
        ReadRuns(level, level->color, false, [&](uint32_t b, uint32_t) {
            words[b * l.blockWords + l.colorAt] = 0xfffffffeu;  // color0 0xfffe, color1 0xffff
            words[b * l.blockWords + l.colorAt + 1] = 0xffffffffu;
            level->first.Set(b);
            level->color.Set(b);
        });
    }
    if ((methods & IMG_ATEX_CHUNK_ALPHA4) && (format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT3)) {
        uint32_t v = CmpBitReaderRead(r, 4);
        ReadRuns(level, level->first, true, [&](uint32_t b, uint32_t value) {
            uint32_t fill = value == 3 ? v * 0x11111111u : 0;
            words[b * l.blockWords] = words[b * l.blockWords + 1] = fill;
            level->first.Set(b);
        });
    }
    if ((methods & IMG_ATEX_CHUNK_ALPHA8) && (format == IMG_FORMAT_DXT4 || format == IMG_FORMAT_DXT5 ||
                                              format == IMG_FORMAT_DXTA || format == IMG_FORMAT_DXTL)) {
        uint32_t v = CmpBitReaderRead(r, 8);
        ReadRuns(level, level->first, true, [&](uint32_t b, uint32_t value) {
            words[b * l.blockWords] = value == 3 ? v * 257 : 0;
            words[b * l.blockWords + 1] = 0;
            level->first.Set(b);
        });
    }
    if ((methods & IMG_ATEX_CHUNK_COLOR) && l.color) {
        uint32_t rgb = CmpBitReaderRead(r, 24);
        uint32_t part[2];
        ImgDxtSolidBlock(part, 0xff000000u | rgb, format == IMG_FORMAT_DXT1);
        ReadRuns(level, level->color, false, [&](uint32_t b, uint32_t) {
            words[b * l.blockWords + l.colorAt] = part[0];
            words[b * l.blockWords + l.colorAt + 1] = part[1];
            level->color.Set(b);
        });
    }

    // The raw words start at the word after the last one the bits touched
    // (the reader holds up to two words ahead), right at the chunk data
    // when no method read anything. They are planar: the first parts, then
    // word 0 of the colour parts, then word 1. Words past the chunk read 0.
    uint32_t raw = uint32_t(r->next - chunkData) / 4 - r->count / 32;
    uint32_t rawWords = chunkDataBytes / 4;
    auto take = [&]() { return raw < rawWords ? LoadU32(chunkData + 4 * raw++) : (++raw, 0u); };
    if (l.first) {
        for (uint32_t b = 0; b < level->blocks; ++b) {
            if (!level->first.Test(b)) {
                words[b * l.blockWords] = take();
                words[b * l.blockWords + 1] = take();
            }
        }
    }
    if (l.color) {
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t b = 0; b < level->blocks; ++b) {
                if (!level->color.Test(b))
                    words[b * l.blockWords + l.colorAt + half] = take();
            }
        }
    }
    if (mirror)
        RebuildMirrored(words);
}

void ImgAtexRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                 ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && !palette);
    ASSERT(format >= IMG_FORMAT_DXT1 && format <= IMG_FORMAT_DXTN);
    ASSERT(size.width && size.height);
    auto* p = static_cast<const uint8_t*>(data);
    Img::CAtexLevel level;
    level.layout = Img::AtexLayoutOf(format);
    // One block holds both sets, sized for level 0 and reused below it.
    uint32_t blocks0 = ((size.width + 3) / 4) * ((size.height + 3) / 4);
    uint32_t setWords = (blocks0 + 31) / 32;
    auto* marks = static_cast<uint32_t*>(MEM_ALLOC(setWords * 2 * 4, 0));
    level.first.bits = marks;
    level.color.bits = marks + setWords;

    uint32_t offset = kAtexHeaderBytes;
    ImgSize levelSize = size;
    for (uint32_t n = 0; n < levels; ++n) {
        ASSERT(image[n]);
        ASSERT(offset <= bytes && bytes - offset >= kAtexChunkHeaderBytes);
        uint32_t chunk = LoadU32(p + offset);
        ASSERT(chunk > kAtexChunkHeaderBytes && chunk <= bytes - offset);
        uint32_t methods = LoadU32(p + offset + 4);
        level.words = reinterpret_cast<uint32_t*>(image[n]);
        level.blocks = ((levelSize.width + 3) / 4) * ((levelSize.height + 3) / 4);
        memset(marks, 0, setWords * 2 * 4);
        ReadLevel(&level, format, levelSize, p + offset + kAtexChunkHeaderBytes, chunk - kAtexChunkHeaderBytes,
                  methods);
        offset += chunk;
        levelSize.width = levelSize.width > 1 ? levelSize.width / 2 : 1;
        levelSize.height = levelSize.height > 1 ? levelSize.height / 2 : 1;
    }
    MemFree(marks);
}
