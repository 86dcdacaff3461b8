#pragma once
#include <cstdint>
#include "Hash.h"
#include "ImgFmt.h"

// Mirrors images in place, left to right (flip X), top to bottom (flip Y)
// or both (a half turn), over all their mip levels. Block levels are
// flipped without decoding: whole blocks move and the index fields inside
// them are permuted. The work is done by flippers registered at static
// initialisation, one per (size class, direction); the registry is
// read-only afterwards, so any thread may flip its own images.

// Size class: bits per pixel (8, 16, 24, 32) of a format without blocks;
// for block formats the block kind: 0 "DXT1", 1 "DXT2" and "DXT3",
// 2 "DXT4", "DXT5" and "DXTL", 3 "DXTA". "DXTN" has none.
struct ImgFlipKey {
    uint32_t sizeClass;
    uint32_t flipX;
    uint32_t flipY;
};

struct ImgFlipperEntry {
    ImgFlipKey key;
    HashLink link;
};

class ImgFlipper : public ImgFlipperEntry {
public:
    // Flips one level in place; the pitch is the bytes from one row of
    // pixels (of 4 x 4 blocks) to the next.
    virtual void Flip(uint8_t* pixels, const ImgSize* size, uint32_t pitch) const = 0;

    ImgFlipper(const ImgFlipper&) = delete;
    ImgFlipper& operator=(const ImgFlipper&) = delete;

protected:
    ImgFlipper(uint32_t sizeClass, uint32_t flipX, uint32_t flipY);
    ~ImgFlipper();
};

// (flip X + flip Y) ^ (size class << 2) ^ (the highest set bit of a size
// class of 8 or more).
uint32_t ImgFlipKeyHash(const ImgFlipKey& key);

// Every flipper in registration order.
const Hash<ImgFlipperEntry>* ImgFlipRegistry();

// The flipper of exactly this key, or null.
const ImgFlipper* ImgFlipLookup(uint32_t sizeClass, uint32_t flipX, uint32_t flipY);

// Flips levels 0 to levels - 1 of an image in place: levels is its table of
// level addresses (an ImgBuffer is one), width and height level 0's, flip X
// and flip Y 0 or 1. Block levels whose sides fit the flip whole go block by
// block and exactly; levels inside one block have their valid texels moved
// and exactly so; the rest of a block chain goes through "ARGB 8888" and is
// encoded again. A "DXTN" image, which cannot be flipped, is left as it is
// with a log line.
void ImgFlipImage(uint8_t* const* levels, ImgFormat format, uint32_t width, uint32_t height, uint32_t levelCount,
                  uint32_t flipX, uint32_t flipY);
