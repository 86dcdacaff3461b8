#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// The program's own texture files, "ATEX" and "ATTX": a 12-byte header
// (magic, block format as four characters, u16 width and height) and one
// chunk per stored level, level 0 first. A chunk is {u32 size with this
// 8-byte header, u32 method flags}, then the methods' bit stream (most
// significant bit first in little-endian words) and the raw block words.
// The methods stand for common blocks with short run codes; everything
// else is stored raw, part by part.

enum : uint32_t {
    IMG_ATEX_CHUNK_TRANSPARENT = 0x01,  // "DXT1": fully transparent blocks
    IMG_ATEX_CHUNK_ALPHA4 = 0x02,       // "DXT2", "DXT3": one explicit alpha
    IMG_ATEX_CHUNK_ALPHA8 = 0x04,       // "DXT4", "DXT5", "DXTA", "DXTL": one interpolated value
    IMG_ATEX_CHUNK_COLOR = 0x08,        // formats with a colour part: one colour
    IMG_ATEX_CHUNK_MIRROR = 0x10,       // 256 x 256 "DXT2", "DXT3": borders mirrored from inside
};

// 1 when the bytes are a texture file whose chain and size are sound; the
// outputs then hold the format, the header's size and the number of level
// chunks (at most the size's chain; chunks after the 1 x 1 level are
// ignored). 0 for anything else, with a log line when the header names a
// size no image may have.
int ImgAtexProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);

// Fills the first `levels` levels of an image allocated for the probed
// format and size. Only bytes that the probe accepted may come here; the
// palette must be null.
void ImgAtexRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                 ImgBuffer image, uint32_t* palette);

// Replaces the output's contents with the file of the first `levels`
// levels (cut to the size's chain), magic "ATEX" or "ATTX". Each level
// takes the methods that pay for themselves, in the order transparent,
// alpha, colour (after the mirror, which "ATTX" uses for a 256 x 256
// "DXT2" or "DXT3" level 0); what they do not stand for is stored raw.
// The choices are fixed, so a level written again comes out byte for byte
// the same. 0, with the output unchanged, for a format without blocks, a
// side of 65,536 or more or no levels.
int ImgAtexWrite(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t levels, const char* magic,
                 Array<uint8_t>* out);
// The writers of the graphics layer's table; the palette is not used.
int ImgAtexWriteAtex(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                     Array<uint8_t>* out);
int ImgAtexWriteAttx(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                     Array<uint8_t>* out);
