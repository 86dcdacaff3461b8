#pragma once
#include <cstdint>
#include "ImgFmt.h"

// What the texture file's reader and writer share: how a block of each
// format splits into parts, the mark sets and the mirrored borders.

namespace Img {

// What a block of the format holds and which methods apply to it.
struct CAtexLayout {
    uint32_t blockWords;  // 2 or 4
    bool first;           // the first part: alpha, or the first half of "DXTA", "DXTL", "DXTN"
    bool color;           // the colour part
    uint32_t colorAt;     // word of the colour part within a block
};

// One bit per block of a level, in block order.
struct CMarks {
    uint32_t* bits;
    bool Test(uint32_t block) const { return (bits[block / 32] >> (block % 32)) & 1; }
    void Set(uint32_t block) { bits[block / 32] |= 1u << (block % 32); }
};

inline CAtexLayout AtexLayoutOf(ImgFormat format) {
    uint32_t flags = ImgFormatFlags(format);
    CAtexLayout l;
    l.first = (flags & (IMG_FORMAT_FLAG_ALPHA_FULL | IMG_FORMAT_FLAG_NORMAL)) || format == IMG_FORMAT_DXTL;
    l.color = (flags & (IMG_FORMAT_FLAG_COLOR | IMG_FORMAT_FLAG_NORMAL)) != 0;
    l.blockWords = (l.first ? 2 : 0) + (l.color ? 2 : 0);
    l.colorAt = l.first ? 2 : 0;
    return l;
}

// A border block lies in the outer two block columns or rows of a 128 x 128
// quadrant of a 64 x 64-block level.
inline bool AtexOnBorder(uint32_t i) {
    uint32_t m = i % 32;
    return m <= 1 || m >= 30;
}

constexpr uint32_t kAtexMirrorSide = 64;  // blocks
constexpr uint32_t kAtexHeaderBytes = 12;
constexpr uint32_t kAtexChunkHeaderBytes = 8;

// The header's four characters of the block formats, "DXT1" to "DXTN" in
// format order.
constexpr const char* kAtexFormatNames[8] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};

}  // namespace Img
