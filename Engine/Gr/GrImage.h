#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// The graphics layer's front end to the image library: image buffers and
// reading image files recognised by their content.

// ImgAlloc and ImgFree: 0 levels means the whole chain; a palette format
// with a palette out-pointer gets its palette there.
ImgBuffer GrImageAlloc(ImgFormat format, ImgSize size, uint32_t levels, uint32_t** palette);
void GrImageFree(ImgBuffer image);
// The levels of a full chain of the size (no zero side).
uint32_t GrImageLevelCount(ImgSize size);

// Identifies the bytes by content (texture files first), allocates every
// level of the size they hold and reads the stored levels into it. Each
// out may be null; asking for the palette without the image is a bug. A
// palette image read without its palette comes back converted, to
// "ARGB 8888" when an entry is translucent, else to "RGB 888". 0, with
// the outs cleared (no image, format IMG_FORMAT_COUNT, size {0, 0},
// 0 levels), for no bytes or bytes that no reader accepts. The caller
// frees the image with GrImageFree.
int GrImageRead(uint32_t bytes, const void* data, ImgBuffer* image, uint32_t** palette, ImgFormat* format,
                ImgSize* size, uint32_t* levels);

// Encodes the image by the name's extension (the text after its last dot,
// or the whole name): "dds", "tga", "bmp" or "rle". The output is emptied
// and ends as long as the file. 0 for another extension or a format or
// level count the encoder refuses. A level count of 0, or above the
// size's chain, means the whole chain.
int GrImageWrite(const wchar_t* name, ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out);
