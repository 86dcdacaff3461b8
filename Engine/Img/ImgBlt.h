#pragma once
#include <cstdint>
#include "Hash.h"
#include "ImgFmt.h"
#include "ImgPal.h"

// Every conversion between pixel formats goes through ImgBltImage. The work
// is done by converters registered under (destination, source, flags) at
// static initialisation; a pair without its own converter goes in two steps
// through "ARGB 8888". The registry is read-only afterwards, so any thread
// may convert, each on its own images.

enum : uint32_t {
    IMG_BLT_BLEND = 1,           // the source over the destination by source alpha
    IMG_BLT_PRESERVE_ALPHA = 2,  // write only the destination's colour
    IMG_BLT_PRESERVE_RGB = 4,    // write only the destination's alpha
};

// Destination first: the converter from "DXT1" into "ARGB 8888" is
// (IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT1, 0).
struct ImgBlitterKey {
    ImgFormat destination;
    ImgFormat source;
    uint32_t flags;
};

// What the registry holds of a converter: its key and the table's header.
struct ImgBlitterEntry {
    ImgBlitterKey key;
    HashLink link;
};

// A registered converter: a statically allocated object that enters the
// registry when constructed and leaves it at process exit.
class ImgBlitter : public ImgBlitterEntry {
public:
    // Converts the whole area. Pixel addresses are the first byte of the
    // area; pitches are the bytes from one row of pixels (of 4 x 4 blocks for
    // block formats) to the next; palettes are 256 "ARGB 8888" entries or
    // null; the lookup is the destination palette's, or null.
    virtual void Blt(void* destination, const uint32_t* destinationPalette, const ImgPaletteLookup* lookup,
                     uint32_t destinationPitch, const void* source, const uint32_t* sourcePalette,
                     uint32_t sourcePitch, const ImgSize* size) const = 0;

    ImgBlitter(const ImgBlitter&) = delete;
    ImgBlitter& operator=(const ImgBlitter&) = delete;

protected:
    ImgBlitter(ImgFormat destination, ImgFormat source, uint32_t flags);
    ~ImgBlitter();
};

// ((source << 3) | destination) << 3 | flags: the fields overlap, so keys
// with equal hashes are told apart by the key itself.
uint32_t ImgBltKeyHash(ImgFormat destination, ImgFormat source, uint32_t flags);

// Every converter in registration order, for diagnostics.
const Hash<ImgBlitterEntry>* ImgBltRegistry();

// The converter of exactly this key, or null.
const ImgBlitter* ImgBltLookup(ImgFormat destination, ImgFormat source, uint32_t flags);

// The direct converter (second null), or the two of the route through
// "ARGB 8888": source into it without flags, then out of it with the
// caller's flags. The direct key is tried only when the formats differ, the
// palettes are the same or the flags blend, so a "P 8" image is never copied
// byte for byte under another palette. No route is an assertion.
void ImgBltFind(ImgFormat destination, ImgFormat source, uint32_t flags, int samePalette,
                const ImgBlitter** first, const ImgBlitter** second);

// One row pitch per level of an image whose level 0 is width pixels wide.
void ImgBltLevelPitches(ImgFormat format, uint32_t width, uint32_t levels, uint32_t* pitches);

// Converts levels 0 to levels - 1 (at most 12) of an image of level-0 size
// `size` from one level table into another. Palettes are required for
// "P 8" and ignored for every other format; null pitch tables are computed.
// kind, when not null, receives 1 after a direct conversion and 2 after one
// through "ARGB 8888".
void ImgBltImage(uint8_t* const* destinationLevels, const uint32_t* destinationPalette,
                 ImgFormat destinationFormat, const uint32_t* destinationPitches,
                 const uint8_t* const* sourceLevels, const uint32_t* sourcePalette, ImgFormat sourceFormat,
                 const uint32_t* sourcePitches, ImgSize size, uint32_t levels, uint32_t flags, uint32_t* kind);

// The converters' luminance of an "ARGB 8888" pixel,
// (14443 R + 46649 G + 4701 B) / 65536: white 255, red 56, green 181,
// blue 18. Not the plain average of ImgFormatConvertPixel.
uint8_t ImgPixelToL8(uint32_t pixel);
uint16_t ImgPixelToAl88(uint32_t pixel);  // luminance | alpha << 8
uint8_t ImgPixelToAl44(uint32_t pixel);   // 4-bit luminance | 4-bit alpha << 4

// Blending mixes through one table instead of multiplying: entry [L][v] is
// v scaled to level L of 15, and [L][v] + [15 - L][v] = v exactly, so a
// colour blended over itself comes back unchanged at any level.
struct ImgBlendTables {
    uint8_t entry[16][256];
};
extern const ImgBlendTables ImgBlendTable;

// The level (0 to 15) of an 8-bit source alpha: 0 to 8 give 0, 247 to 255
// give 15.
inline uint32_t ImgBlendLevel(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}

// One "ARGB 8888" pixel over another: each colour channel
// [L][source] + [15 - L][destination], the larger of the two alphas.
uint32_t ImgBlendPixel(uint32_t destination, uint32_t source);

// Positions in pixels of level 0; rectangles end before x1 and y1.
struct ImgPoint {
    uint32_t x;
    uint32_t y;
};

struct ImgRect {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

// Converts a rectangle of the source into the destination at `point`, on
// levels 0 to levels - 1 (at most 12), clipped to the destination. Level 0
// is converted exactly. Each smaller level is converted from the source as
// long as the halved rectangles still line up on whole blocks in the same
// way, the partial blocks along its edges being rebuilt from the
// destination's level above with the format's mip filter; from the first
// level that no longer lines up, the rectangle is rebuilt from the level
// above on every remaining level. Sizes are level 0's (powers of two,
// multiples of the block); the rectangles' edges must be multiples of their
// format's block and the clipped rectangle must hold at least one block.
// Palettes, pitches, flags and kind as for ImgBltImage. A "P 8" destination
// whose smaller levels need rebuilding is an assertion (no mip filter).
void ImgBltImageRect(uint8_t* const* destinationLevels, const uint32_t* destinationPalette,
                     ImgFormat destinationFormat, ImgPoint point, ImgSize destinationSize,
                     const uint32_t* destinationPitches, const uint8_t* const* sourceLevels,
                     const uint32_t* sourcePalette, ImgFormat sourceFormat, ImgRect rect, ImgSize sourceSize,
                     const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* kind);

// Rebuilds a rectangle, in blocks of level `level` (at least 1), from the
// level above with the format's mip filter. Size is level 0's (powers of
// two); pitches one per level.
void ImgBltRegenerateRect(uint8_t* const* levels, ImgFormat format, ImgSize size, const uint32_t* pitches,
                          ImgSize block, uint32_t bytesPerBlock, ImgRect rect, uint32_t level);

// Whether a source start at sn / sd of a source block and a destination
// start at dn / dd of a destination block (block sides 2^ls and 2^ld, the
// denominators powers of two) fall on the same place: in pixels, and, when
// either block is wider than a pixel, within the smaller block.
bool ImgBltRectLinesUp(uint32_t sn, uint32_t sd, uint32_t ls, uint32_t dn, uint32_t dd, uint32_t ld);
