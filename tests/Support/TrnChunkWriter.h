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
