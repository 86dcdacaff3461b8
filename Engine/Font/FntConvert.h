#pragma once
#include <cstdint>
#include "Hash.h"

// Converters from 8-bit glyph coverage to packed pixels through a colour
// table (FntColorGetTable), one per (bytes per pixel, effect). The effect
// picks a table row per pixel from its neighbours: 0x01 bold, 0x04
// inverted, 0x08 halo, 0x10 drop shadow (up-left), 0x20 raised shadow
// (down-right), 0x40 wide halo. Other bits of the layout flags are masked
// off; combinations have no converter and are drawn plain, with a log line.

struct FntSize {
    uint32_t width;
    uint32_t height;
};

struct FntPoint {
    uint32_t x;
    uint32_t y;
};

// The table entry (row * 256 + coverage) that a converter writes for the
// pixel at (x, y) of a tightly packed coverage image.
using FntEntryPicker = uint32_t (*)(const uint8_t* source, FntSize size, uint32_t x, uint32_t y);

// A converter, registered by its constructor under (bytes per pixel,
// effect): define one as a static object, it is never freed. A later
// registration of a taken key sits behind the first, which stays the one
// found.
class FontConverter {
public:
    FontConverter(uint32_t bytesPerPixel, uint32_t effect, FntEntryPicker pick);
    FontConverter(const FontConverter&) = delete;
    FontConverter& operator=(const FontConverter&) = delete;

    // pitch in pixels; the source rows are tightly packed.
    void Convert(void* destination, uint32_t pitch, const uint8_t* source, FntSize size,
                 const uint32_t* table) const;

    HashLink link{};
    const uint32_t bytesPerPixel;
    const uint32_t effect;
    const FntEntryPicker pick;
};

// destination and source hold one pointer per level, largest first; level
// L writes at (x >> L, y >> L) with the pitch (in pixels) shifted likewise
// and reads a tightly packed source of the size shifted likewise (never
// below 1). bytesPerPixel 1, 2 or 4; table is a colour table's row 0.
void FontConvert(void* const* destination, FntPoint position, uint32_t pitch, const uint8_t* const* source,
                 FntSize size, uint32_t levels, uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel);
