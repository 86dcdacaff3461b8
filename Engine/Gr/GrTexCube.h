#pragma once
#include <cstdint>
#include "GrTex.h"

// Cube textures: six square faces of one size, format and level count,
// opened from DDS cube maps or made from images, read-only once made. They
// share views and handles ('grtx') with the 2-D textures; the editing calls
// refuse them.
using HGrTextureCube = HHandle;

// flags: not 0x1, 0x4 or 0x40. Shares the data of an earlier open of the
// same name and mip mode (0x20 or not), the name compared without case.
HGrTextureCube GrTextureCubeOpen(const wchar_t* name, uint32_t flags);
// faces: six images of the format (at most 22, not "P 8"), sides powers of
// two from 4 up. flags: not 0x40; with 0x1 the six images are the
// texture's to free.
HGrTextureCube GrTextureCubeCreate(const ImgBuffer faces[6], uint32_t format, ImgSize size, uint32_t levels,
                                   uint32_t flags);

// Back-end slot 33: one face level into the back end's bits.
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch, uint32_t level);

// Once a frame after the 2-D texture work: the pending cube files load.
void GrTexCubePollFileLoads();

// For diagnostics and tests: live cube texture data objects.
uint32_t GrTexCubeLiveCount();
