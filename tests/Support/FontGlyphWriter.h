#pragma once
#include "FntRle.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Writes run-length glyph records, the format of the fonts' glyph files:
// nibbles, low one first; vertical offset, width - 1 and height - 1 as small
// values; then mode 1, where every pixel is a grey level and the levels 0
// and 15 carry a run length.
//
// A glyph file is drawn for its font's cell: rows below the line height are
// cut when a text is drawn. FontGlyphBlockForCell redraws the built-in
// block (made for a cell of its own line height) for a cell of another
// line height, so that content made for tests reads the same at every font
// size.

struct FontGlyph {
    uint32_t top = 0;  // vertical offset in the cell
    uint32_t width = 1, height = 1;
    std::vector<uint8_t> coverage;  // width x height, rows top to bottom
};

struct FontGlyphNibbles {
    std::vector<uint8_t> values;
    void Small(uint32_t v) {
        if (v < 8) {
            values.push_back(uint8_t(v));
        } else {
            values.push_back(uint8_t(8 | (v & 7)));
            values.push_back(uint8_t(v >> 3));  // below 16 for every cell a font has
        }
    }
    void Run(uint32_t length) {
        uint32_t n = length - 1;
        for (; n >= 15; n -= 15)
            values.push_back(15);
        values.push_back(uint8_t(n));
    }
    std::string Bytes() const {
        std::string out;
        for (size_t i = 0; i < values.size(); i += 2)
            out += char(values[i] | (i + 1 < values.size() ? values[i + 1] : 0) << 4);
        return out;
    }
};

// The grey level nearest to a coverage (the lower one on a tie).
inline uint32_t FontGlyphLevel(uint8_t coverage) {
    uint32_t best = 0;
    for (uint32_t g = 1; g < 16; ++g)
        if (std::abs(int(FntRleGreyLevels[g]) - int(coverage)) < std::abs(int(FntRleGreyLevels[best]) - int(coverage)))
            best = g;
    return best;
}

inline std::string FontGlyphEncode(const FontGlyph& g) {
    FontGlyphNibbles n;
    n.Small(g.top);
    n.Small(g.width - 1);
    n.Small(g.height - 1);
    n.values.push_back(1);
    for (size_t i = 0; i < g.coverage.size();) {
        const uint32_t level = FontGlyphLevel(g.coverage[i]);
        n.values.push_back(uint8_t(level));
        size_t length = 1;
        if (level == 0 || level == 15)
            while (i + length < g.coverage.size() && FontGlyphLevel(g.coverage[i + length]) == level)
                ++length;
        if (level == 0 || level == 15)
            n.Run(uint32_t(length));
        i += length;
    }
    return n.Bytes();
}

// One record read back; false for a broken one.
inline bool FontGlyphDecode(const uint8_t* record, const uint8_t* limit, FontGlyph* g) {
    FntRle r;
    if (!FntRleOpen(&r, record, limit))
        return false;
    g->top = r.top;
    g->width = r.width;
    g->height = r.height;
    g->coverage.assign(size_t(r.width) * r.height, 0);
    for (uint8_t& c : g->coverage)
        if (!FntRleNextPixel(&r, &c))
            return false;
    return !r.bad;
}

// The glyph redrawn at lineHeight / sourceLineHeight of its size: every
// pixel of the new cell averages the source pixels it covers (4 x 4 samples),
// and rows without ink above and below are dropped.
inline FontGlyph FontGlyphScale(const FontGlyph& source, uint32_t sourceLineHeight, uint32_t lineHeight) {
    const double f = double(lineHeight) / double(sourceLineHeight);
    const uint32_t width = std::max(1u, uint32_t(std::ceil(source.width * f)));
    std::vector<uint8_t> cell(size_t(width) * lineHeight, 0);
    constexpr int kSamples = 4;
    for (uint32_t y = 0; y < lineHeight; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const int64_t u = int64_t(std::floor((x + (sx + 0.5) / kSamples) / f));
                    const int64_t v = int64_t(std::floor((y + (sy + 0.5) / kSamples) / f)) - source.top;
                    if (u >= 0 && u < int64_t(source.width) && v >= 0 && v < int64_t(source.height))
                        sum += source.coverage[size_t(v) * source.width + size_t(u)];
                }
            cell[size_t(y) * width + x] = uint8_t(sum / (kSamples * kSamples));
        }
    auto inked = [&](uint32_t y) {
        for (uint32_t x = 0; x < width; ++x)
            if (FontGlyphLevel(cell[size_t(y) * width + x]))
                return true;
        return false;
    };
    uint32_t first = 0, end = lineHeight;
    while (first < end && !inked(first))
        ++first;
    while (end > first && !inked(end - 1))
        --end;
    FontGlyph out;
    out.width = width;
    if (first == end) {  // no ink left: one blank pixel
        out.coverage.assign(1, 0);
        out.width = 1;
        return out;
    }
    out.top = first;
    out.height = end - first;
    out.coverage.assign(cell.begin() + size_t(first) * width, cell.begin() + size_t(end) * width);
    return out;
}

// The built-in block's records for its first count codes, redrawn for a
// cell of the given line height. Empty when the block is broken.
inline std::string FontGlyphBlockForCell(uint32_t lineHeight, uint32_t count) {
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    const uint8_t* p = builtin.data;
    const uint8_t* end = builtin.data + builtin.bytes;
    std::string block;
    for (uint32_t i = 0; i < count && p < end; ++i) {
        const uint32_t length = FntRleRecordLength(p, end);
        FontGlyph glyph;
        if (!length || !FontGlyphDecode(p, end, &glyph))
            return {};
        block += FontGlyphEncode(FontGlyphScale(glyph, builtin.lineHeight, lineHeight));
        p += length;
    }
    return block;
}
