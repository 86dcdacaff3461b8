#pragma once
#include "MapFileWriter.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Test-only writers of the terrain's bit streams and chunks: the stored
// form (height codec, packed header, bit-packed tables, sub-chunks without
// sizes) and the working form (sub-chunks with sizes). Bit streams go most
// significant bit first, byte after byte.

struct TrnTestBits {
    std::string bytes;
    uint32_t used = 0;  // bits in the last byte

    void Put(uint32_t value, uint32_t n) {
        for (uint32_t k = n; k--;) {
            if (used == 0 || used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if (value >> k & 1)
                bytes.back() = char(uint8_t(bytes.back()) | (0x80 >> used));
            ++used;
        }
    }
    void Align() { used = bytes.empty() ? 0 : 8; }
};

// A canonical code over (symbol, length) pairs given in the order the
// table lists them: shorter lengths first, then in the order given.
struct TrnTestCode {
    struct Entry {
        uint32_t symbol;
        uint32_t length;
        uint32_t code;
    };
    std::vector<Entry> entries;
    uint32_t counts[19] = {};

    explicit TrnTestCode(std::vector<std::pair<uint32_t, uint32_t>> symbolLengths) {
        for (uint32_t length = 1; length <= 18; ++length)
            for (auto [s, l] : symbolLengths)
                if (l == length)
                    entries.push_back({s, l, 0}), ++counts[l];
        uint32_t code = 0;
        size_t k = 0;
        for (uint32_t length = 1; length <= 18; ++length) {
            for (uint32_t n = 0; n < counts[length]; ++n)
                entries[k++].code = code++;
            code <<= 1;
        }
    }
    // Table as the stream carries it: count width - 1 in 8 bits, 18 counts,
    // then the symbols in 10 bits.
    void PutTable(TrnTestBits* bits, uint32_t countWidth = 8) const {
        bits->Put(countWidth - 1, 8);
        for (uint32_t length = 1; length <= 18; ++length)
            bits->Put(counts[length], countWidth);
        for (const Entry& e : entries)
            bits->Put(e.symbol, 10);
    }
    void PutSymbol(TrnTestBits* bits, uint32_t symbol) const {
        for (const Entry& e : entries)
            if (e.symbol == symbol) {
                bits->Put(e.code, e.length);
                return;
            }
        ADD_FAILURE() << "symbol " << symbol << " has no code";
    }
};

// One tile of the height codec: 64 blocks of 16 coefficients each, block
// rows top to bottom. Coefficients outside -512..510 go through the escape.
struct TrnTestHeightTile {
    int32_t dcBase = -32768;
    uint32_t dcWidth = 16;
    int32_t escapeBase = -32768;
    uint32_t escapeWidth = 16;
    int32_t blocks[64][16] = {};
};

inline TrnTestCode TrnTestHeightCode() {
    // Every value a test uses gets a code: the common flat symbol short.
    std::vector<std::pair<uint32_t, uint32_t>> lengths = {{512, 1}, {1023, 3}};
    for (uint32_t s = 500; s < 525; ++s)
        if (s != 512)
            lengths.push_back({s, 9});
    return TrnTestCode(lengths);
}

inline void TrnTestPutHeightTile(TrnTestBits* bits, const TrnTestHeightTile& tile) {
    const TrnTestCode code = TrnTestHeightCode();
    bits->Put(uint32_t(tile.dcBase) & 0xffff, 16);
    bits->Put(tile.dcWidth - 1, 4);
    bits->Put(uint32_t(tile.escapeBase) & 0xffff, 16);
    bits->Put(tile.escapeWidth - 1, 4);
    bits->Align();
    code.PutTable(bits);
    auto field = [&](int32_t value, int32_t base, uint32_t width) {
        if (value < base || int64_t(value) - base >= (int64_t(1) << width))
            ADD_FAILURE() << value << " does not fit " << width << " bits over " << base;
        bits->Put(uint32_t(value - base), width);
    };
    for (const auto& block : tile.blocks) {
        field(block[0], tile.dcBase, tile.dcWidth);
        for (uint32_t k = 1; k < 16; ++k) {
            const int32_t s = block[k] + 512;
            if (s >= 500 && s < 525) {
                code.PutSymbol(bits, uint32_t(s));
            } else {
                code.PutSymbol(bits, 1023);
                field(block[k], tile.escapeBase, tile.escapeWidth);
            }
        }
    }
    bits->Align();
}

// A tile whose every sample is the same whole height.
inline TrnTestHeightTile TrnTestFlatTile(int32_t height) {
    TrnTestHeightTile tile;
    for (auto& block : tile.blocks)
        block[0] = height;
    return tile;
}

inline void TrnTestPutSized(std::string* out, uint32_t tag, const std::string& payload) {
    MapPutU8(out, tag);
    MapPutU32(out, uint32_t(payload.size()));
    out->append(payload);
}

inline std::string TrnTestBytesOf(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The working form. Grids are given tile by tile, as the chunk holds them;
// the helpers fill them from a function of (i, j).
struct TrnTestWorking {
    uint32_t signature = 0x87821134;
    uint32_t version = 17;
    uint32_t width = 64;
    uint32_t height = 32;
    float viewDistance = 25000.0f;
    float elevation = 0.5f;
    uint16_t colour = 0x1234;
    float ambient = 0.4f;
    float sunLevel = 0.6f;
    std::vector<float> heights;
    std::vector<uint8_t> surface;
    std::vector<uint8_t> textures = {0};
    std::vector<uint8_t> flags = {0};
    std::vector<uint8_t> blend;
    std::vector<uint8_t> intensity;
    std::vector<std::string> shadows;  // per tile: image, then 128-byte block
    std::vector<std::string> blocks;
    bool shiny = false;
    float shinyValues[4] = {1.5f, -20.0f, 0.25f, 0.75f};  // normal scale, height, scale, strength
    // Sizes written in place of the true ones, where not ~0.
    uint32_t shadowSize = ~0u;

    TrnTestWorking() { Resize(); }
    void Resize() {
        const size_t n = size_t(width) * height;
        heights.assign(n, -100.0f);
        surface.assign(n, 0);
        blend.assign(n / 4, 0);
        intensity.assign(n, 200);
        const uint32_t tiles = (width / 32) * (height / 32);
        shadows.assign(tiles, std::string());
        blocks.assign(tiles, std::string(128, '\0'));
    }
    // Index of sample (i, j) in a tiled grid of this size. The grids hold no
    // apron: a sample past the last column or row fails the test, and the
    // index returned stays inside the grid.
    size_t At(uint32_t i, uint32_t j) const {
        if (i >= width || j >= height) {
            ADD_FAILURE() << "sample (" << i << ", " << j << ") lies outside the " << width << " x " << height
                          << " grid";
            return 0;
        }
        return (size_t(j / 32) * (width / 32) + i / 32) * 1024 + (j % 32) * 32 + i % 32;
    }
    // The sample the terrain reads at (i, j), apron included: its apron
    // column (i == width) and row (j == height) repeat the last ones.
    size_t AtApron(uint32_t i, uint32_t j) const {
        return At(i < width ? i : width - 1, j < height ? j : height - 1);
    }
    std::string Header() const {
        std::string p;
        MapPutU32(&p, width);
        MapPutU32(&p, height);
        MapPutF32(&p, viewDistance);
        MapPutF32(&p, elevation);
        MapPutU16(&p, colour);
        MapPutF32(&p, ambient);
        MapPutF32(&p, sunLevel);
        return p;
    }
    std::string Bytes() const {
        std::string out;
        MapPutU32(&out, signature);
        MapPutU32(&out, version);
        TrnTestPutSized(&out, 0, Header());
        std::string h;
        for (float v : heights)
            MapPutF32(&h, v);
        TrnTestPutSized(&out, 1, h);
        TrnTestPutSized(&out, 2, TrnTestBytesOf(surface));
        TrnTestPutSized(&out, 4, std::string(1, char(textures.size())) + TrnTestBytesOf(textures));
        TrnTestPutSized(&out, 5, std::string(1, char(flags.size())) + TrnTestBytesOf(flags));
        TrnTestPutSized(&out, 3, TrnTestBytesOf(blend));
        TrnTestPutSized(&out, 9, TrnTestBytesOf(intensity));
        std::string s;
        for (size_t t = 0; t < shadows.size(); ++t) {
            MapPutU32(&s, uint32_t(shadows[t].size()));
            s += shadows[t];
            s += blocks[t];
        }
        MapPutU8(&out, 7);
        MapPutU32(&out, shadowSize != ~0u ? shadowSize : uint32_t(s.size()));
        out += s;
        if (shiny) {
            std::string p(1, '\x5a');
            for (float v : shinyValues)
                MapPutF32(&p, v);
            TrnTestPutSized(&out, 3, p);
        }
        TrnTestPutSized(&out, 255, "");
        return out;
    }
};

// A bit-packed table of the stored form: 8-bit count, 3-bit width, values.
inline std::string TrnTestPackedTable(const std::vector<uint8_t>& values, uint32_t w) {
    TrnTestBits bits;
    bits.Put(uint32_t(values.size()), 8);
    if (!values.empty()) {
        bits.Put(w, 3);
        for (uint8_t v : values)
            bits.Put(v, w);
    }
    bits.Align();
    return bits.bytes;
}

// The stored form.
struct TrnTestStored {
    uint32_t signature = 0x87821134;
    uint32_t version = 17;
    uint32_t viewTiles = 8;
    uint32_t check = 2;      // bits 6-7
    uint32_t spacing = 96;   // bits 8-15
    uint32_t tilesDown = 1;  // bits 16-23 hold tilesDown - 1
    uint32_t tilesAcross = 2;
    uint8_t elevation = 127;
    uint16_t colour = 0xBEEF;
    uint8_t ambient = 51;
    uint8_t sunLevel = 102;
    std::vector<TrnTestHeightTile> tiles;
    std::string surface;
    std::string textures = TrnTestPackedTable({0}, 1);
    std::string flags = TrnTestPackedTable({0}, 1);
    std::string blend;
    bool hasShadows = true;
    std::vector<std::string> shadows;  // per tile: u32 n, image, 128-byte block
    bool shiny = false;
    std::string shinyBytes = std::string(17, '\x11');

    uint32_t Width() const { return tilesAcross * 32; }
    uint32_t Height() const { return (tilesDown % 256) * 32; }
    void Resize(int32_t height = -100) {
        const uint32_t n = tilesAcross * (tilesDown % 256);
        tiles.assign(n, TrnTestFlatTile(height));
        surface.assign(size_t(n) * 1024, '\0');
        blend.assign(size_t(n) * 256, '\0');
        shadows.assign(n, std::string(4, '\0') + std::string(128, '\0'));
    }
    TrnTestStored() { Resize(); }
    uint32_t Word() const {
        return viewTiles | check << 6 | spacing << 8 | ((tilesDown - 1) & 0xff) << 16 | ((tilesAcross - 1) & 0xff) << 24;
    }
    std::string Bytes() const {
        std::string out;
        MapPutU32(&out, signature);
        MapPutU8(&out, version);
        MapPutU8(&out, 0);
        MapPutU32(&out, Word());
        MapPutU8(&out, elevation);
        MapPutU16(&out, colour);
        MapPutU8(&out, ambient);
        MapPutU8(&out, sunLevel);
        MapPutU8(&out, 1);
        TrnTestBits bits;
        for (const auto& tile : tiles)
            TrnTestPutHeightTile(&bits, tile);
        out += bits.bytes;
        MapPutU8(&out, 2);
        out += surface;
        MapPutU8(&out, 4);
        out += textures;
        MapPutU8(&out, 5);
        out += flags;
        MapPutU8(&out, 3);
        out += blend;
        MapPutU8(&out, hasShadows ? 7 : 8);
        if (hasShadows)
            for (const auto& s : shadows)
                out += s;
        if (shiny) {
            MapPutU8(&out, 3);
            out += shinyBytes;
        }
        MapPutU8(&out, 255);
        return out;
    }
};
