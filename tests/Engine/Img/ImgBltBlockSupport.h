#pragma once
#include "ImgBlt.h"
#include "ImgDxt.h"
#include <cstring>
#include <vector>

// Blits between images given as 32-bit words (pixels or block words).
namespace ImgBltBlockTest {

inline uint32_t Blit(std::vector<uint32_t>* destination, ImgFormat destinationFormat,
                     const std::vector<uint32_t>& source, ImgFormat sourceFormat, ImgSize size, uint32_t flags) {
    uint8_t* d[1] = {reinterpret_cast<uint8_t*>(destination->data())};
    const uint8_t* s[1] = {reinterpret_cast<const uint8_t*>(source.data())};
    uint32_t kind = 0;
    ImgBltImage(d, nullptr, destinationFormat, nullptr, s, nullptr, sourceFormat, nullptr, size, 1, flags, &kind);
    return kind;
}

// An interpolated part from two values and the sixteen 3-bit indices.
inline void AlphaPart(uint32_t* part, uint32_t e0, uint32_t e1, uint64_t indices) {
    part[0] = e0 | e1 << 8 | uint32_t(indices & 0xffff) << 16;
    part[1] = uint32_t(indices >> 16);
}

// Every one of the sixteen 3-bit indices the same.
inline uint64_t AllIndices(uint32_t index) {
    uint64_t v = 0;
    for (uint32_t k = 0; k < 16; ++k)
        v |= uint64_t(index) << 3 * k;
    return v;
}

inline std::vector<uint32_t> Encode(uint32_t texels[16], ImgFormat format) {
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, texels, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
    return std::vector<uint32_t>(words, words + count);
}

inline void Decode(uint32_t texels[16], const uint32_t* words, ImgFormat format) {
    ImgDxtDecodeBlock(texels, words, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
}

}  // namespace ImgBltBlockTest
