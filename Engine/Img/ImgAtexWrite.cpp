#include "ImgAtex.h"
#include "CmpIo.h"
#include "EdError.h"
#include "ImgAtexLocal.h"
#include "ImgBytes.h"
#include "ImgDxt.h"
#include "Mem.h"
#include <algorithm>
#include <cstring>

using Img::kAtexChunkHeaderBytes;
using Img::kAtexHeaderBytes;

namespace Img {

// One level while its chunk is coded.
struct CAtexCoder {
    const uint32_t* words;  // the level's blocks
    uint32_t blocks;
    CAtexLayout layout;
    CMarks first, color;
    uint32_t* colors;  // scratch, one word per block of level 0
    CmpBitWriter writer;
};

}  // namespace Img

using Img::CAtexCoder;
using Img::CMarks;

// Bits of a run's length code: 1 for one block, 01 for eighteen, 00 and
// four bits for two to seventeen.
static uint32_t RunLengthBits(uint32_t length) {
    return length == 1 ? 1 : length == 18 ? 2 : 6;
}

static void WriteRunLength(CmpBitWriter* w, uint32_t length) {
    if (length == 1) {
        CmpBitWriterWrite(w, 1, 1);
    } else if (length == 18) {
        CmpBitWriterWrite(w, 1, 2);
    } else {
        CmpBitWriterWrite(w, 0, 2);
        CmpBitWriterWrite(w, 17 - length, 4);
    }
}

// Walks the blocks not marked in the set, classifies each (0 untouched,
// else the value the method codes) and hands on runs of equal values of
// at most eighteen blocks, in block order.
template <class Classify, class Run>
static void WalkRuns(const CAtexCoder& c, const CMarks& set, Classify classify, Run run) {
    uint32_t value = 0, length = 0;
    for (uint32_t b = 0; b < c.blocks; ++b) {
        if (set.Test(b))
            continue;
        uint32_t v = classify(b);
        if (length && (v != value || length == 18)) {
            run(value, length);
            length = 0;
        }
        value = v;
        ++length;
    }
    if (length)
        run(value, length);
}

// A method over one mark set. Value 0 leaves a block alone; one-bit
// methods code 1 for their block, two-bit methods 1 (coded 10) for the
// all-zero part and 2 (coded 11) for the header's. Counts the cost in bits
// (header included) and the blocks it would mark; when the cost is below
// the 64 bits of raw words that each marked block saves, writes the header
// and the runs, marks the blocks in every set of `marks` and returns true.
template <class Classify>
static bool RunMethod(CAtexCoder* c, const CMarks& set, bool twoBitValues, uint32_t headerBits,
                      uint32_t header, Classify classify, CMarks* const* marks, uint32_t markCount) {
    uint64_t cost = headerBits, marked = 0;
    WalkRuns(*c, set, classify, [&](uint32_t value, uint32_t length) {
        cost += RunLengthBits(length) + 1 + (twoBitValues && value ? 1 : 0);
        if (value)
            marked += length;
    });
    if (cost >= 64 * marked)
        return false;
    if (headerBits)
        CmpBitWriterWrite(&c->writer, header, headerBits);
    WalkRuns(*c, set, classify, [&](uint32_t value, uint32_t length) {
        WriteRunLength(&c->writer, length);
        if (!twoBitValues)
            CmpBitWriterWrite(&c->writer, value, 1);
        else if (!value)
            CmpBitWriterWrite(&c->writer, 0, 1);
        else
            CmpBitWriterWrite(&c->writer, value + 1, 2);  // 1 -> 10, 2 -> 11
    });
    // Marked only now: the walks above must see the same unmarked blocks.
    for (uint32_t b = 0; b < c->blocks; ++b) {
        if (!set.Test(b) && classify(b)) {
            for (uint32_t m = 0; m < markCount; ++m)
                marks[m]->Set(b);
        }
    }
    return true;
}

// The value of a tested block that occurs most often, the one that first
// reached that count on a tie; 0 when no block has a non-zero value.
template <uint32_t Values, class Value>
static uint32_t MostFrequent(const CAtexCoder& c, const CMarks& set, Value value) {
    uint32_t counts[Values] = {};
    uint32_t best = 0, bestCount = 0;
    for (uint32_t b = 0; b < c.blocks; ++b) {
        if (set.Test(b))
            continue;
        uint32_t v;
        if (!value(b, &v) || !v)
            continue;
        if (++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    }
    return best;
}

// The alpha of a "DXT2" or "DXT3" block whose sixteen nibbles are equal.
static bool ConstantAlpha4(const uint32_t* part, uint32_t* value) {
    uint32_t v = part[0] & 15;
    if (part[0] != v * 0x11111111u || part[1] != part[0])
        return false;
    *value = v;
    return true;
}

// The value of an interpolated first part whose sixteen indices are equal.
static bool ConstantAlpha8(const uint32_t* part, uint32_t* value) {
    uint64_t indices = uint64_t(part[0] >> 16) | uint64_t(part[1]) << 16;
    uint64_t index = indices & 7;
    if (indices != index * 0x249249249249ull)
        return false;
    uint8_t values[8];
    ImgDxtAlphaPalette(part[0] & 0xffff, values);
    *value = values[index];
    return true;
}

// The first parts that hold one alpha throughout: runs of those at 0 and of
// those at the most frequent other value, which the header carries in
// HeaderBits.
template <uint32_t HeaderBits>
static bool CodeConstantAlpha(CAtexCoder* c, bool (*constant)(const uint32_t* part, uint32_t* value)) {
    const Img::CAtexLayout& l = c->layout;
    auto value = [&](uint32_t b, uint32_t* v) { return constant(c->words + b * l.blockWords, v); };
    uint32_t v = MostFrequent<1u << HeaderBits>(*c, c->first, value);
    CMarks* marks[1] = {&c->first};
    auto classify = [&](uint32_t b) {
        uint32_t a;
        if (!value(b, &a))
            return 0u;
        return a == 0 ? 1u : a == v ? 2u : 0u;
    };
    return RunMethod(c, c->first, true, HeaderBits, v, classify, marks, 1);
}

// The colour of a colour part whose sixteen indices are equal, when that
// colour is opaque (index 3 of a three-colour block is not).
static bool SolidColor(const uint32_t* part, uint32_t* color) {
    uint32_t index = part[1] & 3;
    if (part[1] != index * 0x55555555u)
        return false;
    uint32_t colors[4];
    ImgDxtColorPalette(part[0], colors);
    if ((colors[index] >> 24) != 0xff)
        return false;
    *color = colors[index];
    return true;
}

// The colour that the solid block of a colour shows, followed until it
// shows itself: that block is what a reader makes of the header.
static uint32_t StableColor(uint32_t color, bool threeColor) {
    // Every colour settles within two steps (checked over all 2^24 in
    // both modes); the bound only guards the loop.
    for (int step = 0; step < 32; ++step) {
        uint32_t part[2], colors[4];
        ImgDxtSolidBlock(part, color, threeColor);
        ImgDxtColorPalette(part[0], colors);
        uint32_t shown = colors[part[1] & 3];
        if (shown == color)
            break;
        color = shown;
    }
    return color;
}

// The colour method: the most frequent solid colour (the smallest on a
// tie) stands for every block of that colour.
static bool CodeColor(CAtexCoder* c, ImgFormat format) {
    const Img::CAtexLayout& l = c->layout;
    uint32_t n = 0;
    for (uint32_t b = 0; b < c->blocks; ++b) {
        uint32_t color;
        if (!c->color.Test(b) && SolidColor(c->words + b * l.blockWords + l.colorAt, &color))
            c->colors[n++] = color & 0xffffff;  // all opaque: the low 24 bits decide
    }
    if (!n)
        return false;
    std::sort(c->colors, c->colors + n);
    uint32_t chosen = c->colors[0], bestCount = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i;
        while (j < n && c->colors[j] == c->colors[i])
            ++j;
        if (j - i > bestCount) {
            bestCount = j - i;
            chosen = c->colors[i];
        }
        i = j;
    }
    chosen |= 0xff000000u;
    uint32_t header = StableColor(chosen, format == IMG_FORMAT_DXT1) & 0xffffff;
    CMarks* marks[1] = {&c->color};
    return RunMethod(
        c, c->color, false, 24, header,
        [&](uint32_t b) {
            uint32_t color;
            return uint32_t(SolidColor(c->words + b * l.blockWords + l.colorAt, &color) && color == chosen);
        },
        marks, 1);
}

static uint32_t CodeLevel(CAtexCoder* c, ImgFormat format, ImgSize size, bool attx, uint32_t levelIndex) {
    const Img::CAtexLayout& l = c->layout;
    const uint32_t* words = c->words;
    uint32_t methods = 0;

    // The mirror costs nothing: the reader rebuilds the borders from inside.
    if (attx && levelIndex == 0 && size.width == 256 && size.height == 256 &&
        (format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT3)) {
        methods |= IMG_ATEX_CHUNK_MIRROR;
        for (uint32_t b = 0; b < c->blocks; ++b) {
            if (Img::AtexOnBorder(b % Img::kAtexMirrorSide) || Img::AtexOnBorder(b / Img::kAtexMirrorSide)) {
                c->first.Set(b);
                c->color.Set(b);
            }
        }
    }
    if (l.color && !l.first) {
        CMarks* marks[2] = {&c->first, &c->color};
        auto transparent = [&](uint32_t b) {
            const uint32_t* part = words + b * l.blockWords + l.colorAt;
            return uint32_t(part[1] == 0xffffffffu && (part[0] >> 16) >= (part[0] & 0xffff));
        };
        if (RunMethod(c, c->color, false, 0, 0, transparent, marks, 2))
            methods |= IMG_ATEX_CHUNK_TRANSPARENT;
    }
    if (format == IMG_FORMAT_DXT2 || format == IMG_FORMAT_DXT3) {
        if (CodeConstantAlpha<4>(c, ConstantAlpha4))
            methods |= IMG_ATEX_CHUNK_ALPHA4;
    }
    if (format == IMG_FORMAT_DXT4 || format == IMG_FORMAT_DXT5 || format == IMG_FORMAT_DXTA ||
        format == IMG_FORMAT_DXTL) {
        if (CodeConstantAlpha<8>(c, ConstantAlpha8))
            methods |= IMG_ATEX_CHUNK_ALPHA8;
    }
    if (l.color && CodeColor(c, format))
        methods |= IMG_ATEX_CHUNK_COLOR;
    CmpBitWriterFlush(&c->writer);
    return methods;
}

int ImgAtexWrite(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t levels, const char* magic,
                 Array<uint8_t>* out) {
    ASSERT(image && magic && out);
    if (!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_BLOCK) || size.width >= 65536 || size.height >= 65536 ||
        !levels)
        return 0;
    ASSERT(size.width && size.height);
    uint32_t chain = ImgCalcLevelCount(size);
    levels = std::min(levels, chain);

    // Written straight into the output, sized once for the worst case: no
    // chunk is larger than its level's raw bytes.
    uint64_t total = kAtexHeaderBytes;
    for (uint32_t n = 0; n < levels; ++n)
        total += ImgCalcLevelBytes(format, size, n) + kAtexChunkHeaderBytes;
    ASSERT(total < 0x80000000u);
    out->SetCount(0);
    uint8_t* start = out->Grow(uint32_t(total));
    memcpy(start, magic, 4);
    StoreU32(start + 4, FourCc(Img::kAtexFormatNames[format - IMG_FORMAT_DXT1]));
    StoreU16(start + 8, size.width);
    StoreU16(start + 10, size.height);
    uint8_t* p = start + kAtexHeaderBytes;

    CAtexCoder c;
    c.layout = Img::AtexLayoutOf(format);
    // One block: both mark sets and the colours of level 0's blocks.
    uint32_t blocks0 = ((size.width + 3) / 4) * ((size.height + 3) / 4);
    uint32_t setWords = (blocks0 + 31) / 32;
    auto* scratch = static_cast<uint32_t*>(MEM_ALLOC((2 * setWords + blocks0) * 4, 0));
    c.first.bits = scratch;
    c.color.bits = scratch + setWords;
    c.colors = scratch + 2 * setWords;
    bool attx = memcmp(magic, "ATTX", 4) == 0;

    ImgSize levelSize = size;
    for (uint32_t n = 0; n < levels; ++n) {
        ASSERT(image[n]);
        uint32_t levelBytes = uint32_t(ImgCalcLevelBytes(format, size, n));
        c.words = reinterpret_cast<const uint32_t*>(image[n]);
        c.blocks = ((levelSize.width + 3) / 4) * ((levelSize.height + 3) / 4);
        memset(scratch, 0, setWords * 2 * 4);
        uint8_t* data = p + kAtexChunkHeaderBytes;
        CmpBitWriterInit(&c.writer, data, levelBytes);
        uint32_t methods = CodeLevel(&c, format, levelSize, attx, n);
        ASSERT(c.writer.words * 4 <= levelBytes);
        uint8_t* raw = data + c.writer.words * 4;
        auto put = [&](uint32_t word) {
            ASSERT(raw + 4 <= data + levelBytes);
            StoreU32(raw, word);
            raw += 4;
        };
        const Img::CAtexLayout& l = c.layout;
        if (l.first) {
            for (uint32_t b = 0; b < c.blocks; ++b) {
                if (!c.first.Test(b)) {
                    put(c.words[b * l.blockWords]);
                    put(c.words[b * l.blockWords + 1]);
                }
            }
        }
        if (l.color) {
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint32_t b = 0; b < c.blocks; ++b) {
                    if (!c.color.Test(b))
                        put(c.words[b * l.blockWords + l.colorAt + half]);
                }
            }
        }
        uint32_t chunk = uint32_t(raw - p);
        StoreU32(p, chunk);
        StoreU32(p + 4, methods);
        p += chunk;
        levelSize.width = levelSize.width > 1 ? levelSize.width / 2 : 1;
        levelSize.height = levelSize.height > 1 ? levelSize.height / 2 : 1;
    }
    MemFree(scratch);
    out->SetCount(uint32_t(p - start));
    return 1;
}

int ImgAtexWriteAtex(ImgBuffer image, const uint32_t*, ImgFormat format, ImgSize size, uint32_t levels,
                     Array<uint8_t>* out) {
    return ImgAtexWrite(image, format, size, levels, "ATEX", out);
}

int ImgAtexWriteAttx(ImgBuffer image, const uint32_t*, ImgFormat format, ImgSize size, uint32_t levels,
                     Array<uint8_t>* out) {
    return ImgAtexWrite(image, format, size, levels, "ATTX", out);
}
