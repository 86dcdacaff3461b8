#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// ZSoft Paintbrush files, version 5 with 8 bits per plane and run-length
// rows: "P 8" (one plane, palette block at the end), "L 8" (one plane,
// palette info 2) and "RGB 888" (red, green and blue planes). DCX holds
// up to 1,024 PCX pages; here page k is mip level k of one image.

// 1 when the bytes are a readable PCX file; the outputs then hold its
// format, size and a level count of 1.
int ImgPcxProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);
// Decodes level 0 (and the palette of a "P 8" file when one is given).
// Only bytes the probe accepted may come here.
void ImgPcxRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);
// The output becomes exactly the file. 0, with the output untouched, for
// a level count other than 1, another format or a file above 4 GiB.
int ImgPcxWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);

// 1 when the bytes are a DCX file whose pages are the halving levels of
// one image in one format; the outputs give page 0's format and size and
// the page count.
int ImgDcxProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);
// Page k into level k; every page writes the palette, the last one stays.
void ImgDcxRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);
// The output becomes exactly the file. 0 for no levels, more than 1,024
// or a level the PCX writer refuses.
int ImgDcxWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
