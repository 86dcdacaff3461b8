#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// The flattened composite image of a Photoshop document: 8 bits per
// channel, grey ("L 8"), indexed ("P 8") or RGB ("RGB 888", or
// "ARGB 8888" with a fourth channel for alpha), raw or PackBits. Image
// resources and layers are skipped on reading and written empty.

// 1 when the bytes are a readable file; the outputs then hold its format,
// size and a level count of 1. Every section and PackBits row is vetted
// here; a grey file of several channels gives its first one.
int ImgPsdProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);
// Fills level 0 (and the palette of an indexed file when one is given).
// Only bytes the probe accepted may come here.
void ImgPsdRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);
// The output becomes exactly the file, raw. 0 for a level count other than
// 1, a format other than "ARGB 8888", "RGB 888", "L 8" and "P 8" or a file
// above 4 GiB.
int ImgPsdWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
