#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// Truevision TGA files (version 2.0, with or without the footer): colour
// mapped, true colour or grey, raw or run-length coded. Each file reads
// into the format whose memory layout equals its pixels, so nothing is
// converted on the way.

// 1 when the bytes are a TGA file we can read; one level. 0 for anything
// else; a size no image may have is logged.
int ImgTgaProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);

// Fills level 0 of an image allocated for the probed format and size, and
// the palette when one is given. Only probed bytes may come here. Pixels
// that run-length data ends short of are left 0.
void ImgTgaRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);

// Replaces the output with a TGA file, run-length coded when that is
// smaller, with the footer. 0 (output untouched) unless one level of
// "ARGB 8888", "ARGB 1555", "RGB 888", "RGB 555", "L 8", "A 8" or "P 8".
int ImgTgaWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
