#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgBlt.h"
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

// Encodes the image by the name's extension (the text after the last dot
// of its file name, or the whole name when that has none): "atex", "attx",
// "dds", "tga", "bmp", "rle", "pcx", "dcx", "psd", "raw" or "jpg", in any
// case. The output is emptied
// and ends as long as the file. 0 for another extension or a format or
// level count the encoder refuses. A level count of 0, or above the
// size's chain, means the whole chain.
int GrImageWrite(const wchar_t* name, ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out);

// Converts levels 0 to levels - 1 of one image into another of the same
// level-0 size: every level of the size's chain, or at most `levels` when
// that is not 0. Palettes as ImgBltImage wants them ("P 8" only).
void GrImageBlt(ImgBuffer destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                ImgBuffer source, const uint32_t* sourcePalette, ImgFormat sourceFormat, ImgSize size,
                uint32_t levels, uint32_t flags);

// Copies a rectangle of the source to `point` of the destination on every
// level both chains have (at most `levels` when that is not 0), the
// smaller levels as ImgBltImageRect makes them. Sizes are powers of two;
// into a block format the point, the rectangle and both sizes must lie on
// whole 4 x 4 blocks (an assertion otherwise).
void GrImageBltRect(ImgBuffer destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                    ImgPoint point, ImgSize destinationSize, ImgBuffer source, const uint32_t* sourcePalette,
                    ImgFormat sourceFormat, ImgRect rect, ImgSize sourceSize, uint32_t levels, uint32_t flags);

// Resamples one level into another of any size and format through
// "ARGB 8888" (ImgResample with the filter's sharpness; 1.0 for mip
// levels). No side may be 0.
void GrImageScale(void* destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                  ImgSize destinationSize, const void* source, const uint32_t* sourcePalette,
                  ImgFormat sourceFormat, ImgSize sourceSize, float filter);

// Replaces a "P 8" image by its first `levels` levels converted with the
// palette into a new image of the target format (every level allocated).
void Depalettize(ImgBuffer* image, const uint32_t* palette, ImgFormat target, ImgSize size, uint32_t levels);

// Fills levels first to count - 1 (count 0, or above the size's chain: the
// whole chain), each resampled from the level above with the filter's
// sharpness; formats other than "ARGB 8888" go through a temporary of
// that format. first is at least 1.
void GrImageBuildMips(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t first,
                      uint32_t count, float filter);

// GrImageRead of a whole file (a disk path or an archive id name). A file
// that cannot be opened is no data: the outs cleared and 0.
int GrImageReadFile(const wchar_t* name, ImgBuffer* image, uint32_t** palette, ImgFormat* format, ImgSize* size,
                    uint32_t* levels);

// A DDS cube map with all six faces: 1 and the faces (freed with
// ImgFree, one block), their format, size and stored level count. Anything else,
// a plain or volume DDS file included, is 0 with the outs cleared as by
// GrImageRead. Each out may be null.
int GrImageReadDdsCube(const void* data, uint32_t bytes, ImgCubeBuffer* image, ImgFormat* format, ImgSize* size,
                       uint32_t* levels);

// GrImageWrite into the array, of at most `levels` levels (0: all).
int GrImageWriteMemory(Array<uint8_t>* out, const wchar_t* name, ImgBuffer image, const uint32_t* palette,
                       ImgFormat format, ImgSize size, uint32_t levels);
// GrImageWrite into a file (a disk path or an archive id name): 1 when it
// was encoded and written, 0 otherwise.
int GrImageWriteFile(const wchar_t* name, ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size,
                     uint32_t levels);

struct DnBloatState;
// One step of the bloat of a texture file (DnBloat) when the bytes begin
// with "ATEX", else 0. A stepwise caller passes the same bytes each call.
int GrImageBloatAtex(uint32_t bytes, const void* data, Array<uint8_t>* out, DnBloatState** state);
