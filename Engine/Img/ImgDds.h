#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// DirectDraw Surface files: "DDS ", a 124-byte header (a 120-byte one is
// also read) and the level data, level 0 first. The block formats travel
// under their FourCC, "DXTA", "DXTL" and "DXTN" being this library's own.

enum : uint32_t {
    IMG_DDS_KIND_2D = 0,
    IMG_DDS_KIND_VOLUME = 1,
    IMG_DDS_KIND_CUBE = 2,  // six faces, each a whole level chain, in file order
};

// 1 when the bytes are a DDS file of a format and size we can hold; the
// level count is the number of whole levels the data holds, at most the
// size's chain. A cube map must hold six whole chains of its stated
// count. 0 for anything else; a size no image may have is logged.
int ImgDdsProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels,
                uint32_t* kind);

// Fill the first `levels` levels of an image (or of each of six faces)
// allocated for the probed format and size; only probed bytes may come
// here. A cube map read with the 2-D reader gives its first face. The
// palette must be null.
void ImgDdsRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette);
void ImgDdsReadCube(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                    ImgCubeBuffer faces);

// Replaces the output with a DDS file of the first `levels` levels. 0 (and
// the output untouched) for a palette format.
int ImgDdsWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
