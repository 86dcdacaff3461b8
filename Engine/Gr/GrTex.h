#pragma once
#include <cstdint>
#include "Handle.h"

// Texture handles ('grtx') name views onto texture data, an id object of
// type 10 that the back ends read by id.

// The id of the handle's texture data.
uint32_t GrTextureGetDataId(HHandle texture);
// Finishes loading the texture's data and runs its queued work now.
void GrTextureMakeReady(HHandle texture);
