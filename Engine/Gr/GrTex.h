#pragma once
#include <cstdint>
#include "Handle.h"
#include "ImgMem.h"

// Texture handles ('grtx') name views onto texture data, an id object of
// type 10 that the back ends read by id. Many handles may share a view and
// many views one data object; a write through a view whose data is shared
// first gives the view a copy of its own.
using HGrTexture = HHandle;

// The id of the handle's texture data.
uint32_t GrTextureGetDataId(HHandle texture);
// Finishes loading the texture's data and runs its queued work now.
void GrTextureMakeReady(HHandle texture);
// A second handle: on a new view of the same data when the data is
// writable (its first write then copies), else on the same view.
HGrTexture GrTextureClone(HGrTexture texture);

// Back-end slots 30 and 34 to 37, by texture-data id.
void DdiTextureDropImage(uint32_t id);
void DdiTextureGetInfo(uint32_t id, ImgSize* size, uint32_t* levels, uint32_t* flags);
// Alternative n of the data's format (0: the format itself): 1 with the
// format and its bits per pixel, 0 with format 23 and bits 0 past the end.
uint32_t DdiTextureGetFormat(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits);
uint32_t DdiTextureGetKind(uint32_t id);
uint32_t DdiTextureExists(uint32_t id);

// The n-th alternative of an image format, or 23 (none).
uint32_t GrTexFormatAlternative(uint32_t format, uint32_t n);
