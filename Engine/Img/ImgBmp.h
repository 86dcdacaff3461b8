#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// Windows bitmap files: uncompressed, bit-field and RLE8 files of 8, 16,
// 24 and 32 bits, stored bottom-up. An "rle" file is a bitmap whose 8-bit
// palette image is run-length coded when that is smaller.

// 1 when the bytes are a bitmap we can read; one level. 0 for anything
// else; a size no image may have, and a top-down file, are logged.
int ImgBmpProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);

// Fills level 0 of an image allocated for the probed format and size, and
// the palette when one is given. Only probed bytes may come here.
void ImgBmpRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);

// Replace the output with a bitmap file. 0 (output untouched) unless one
// level of "XRGB 8888", "RGB 888", "RGB 565", "RGB 555" or "P 8".
int ImgBmpWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
int ImgRleWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
