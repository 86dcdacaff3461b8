#pragma once
// Texture files ("ATEX", "ATTX") built bit by bit for the readers' tests:
// a header, then chunks of method bits and raw words as the caller lays
// them out, so that a test states every bit the reader meets.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A bit stream filled from the most significant bit of 32-bit words.
struct AtexBits {
    std::vector<uint32_t> words;
    uint32_t used = 32;  // bits taken in the last word

    void Put(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) {
            if (used == 32) {
                words.push_back(0);
                used = 0;
            }
            words.back() |= ((value >> i) & 1) << (31 - used);
            ++used;
        }
    }

    // A run's length code: 1 for one block, 01 for eighteen, 00 and
    // 17 - length in four bits for two to seventeen.
    void PutRun(uint32_t length) {
        if (length == 1) {
            Put(1, 1);
        } else if (length == 18) {
            Put(1, 2);
        } else {
            Put(0, 2);
            Put(17 - length, 4);
        }
    }
};

inline void AtexPutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// The 12-byte header: magic and format as four characters each.
inline std::vector<uint8_t> AtexHeader(const char* magic, const char* format, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out(12);
    memcpy(&out[0], magic, 4);
    memcpy(&out[4], format, 4);
    out[8] = uint8_t(width);
    out[9] = uint8_t(width >> 8);
    out[10] = uint8_t(height);
    out[11] = uint8_t(height >> 8);
    return out;
}

// One level's chunk: size, flags, the bit stream's words, the raw words.
inline void AtexAddChunk(std::vector<uint8_t>* file, uint32_t flags, const AtexBits& bits,
                         const std::vector<uint32_t>& raw) {
    AtexPutU32(file, uint32_t(8 + 4 * (bits.words.size() + raw.size())));
    AtexPutU32(file, flags);
    for (uint32_t w : bits.words)
        AtexPutU32(file, w);
    for (uint32_t w : raw)
        AtexPutU32(file, w);
}
