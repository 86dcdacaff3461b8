#pragma once
#include "Handle.h"
#include <cstdint>

// Each chunk's light map: a grey level per texel of how lit the ground is,
// from the intensity grid and the chunk's shadow bits, at a resolution set
// by the chunk's textured ring (8, 4, 2 or 1 texels per cell side). Main
// thread only.

struct TrnTerrain;

// Stage 2 of the current texture task: a row pass while the task's step
// word is below 0x10000 (ring 0 makes two, other rings one), else the
// compression into the DXT5 light image. 1 when it ran (budget lowered),
// 0 when the budget was short.
uint32_t TrnLightMapStep(TrnTerrain* terrain, int32_t* budget);

// A new handle on the light-map texture of the chunk holding sample (x, y),
// or null when it has none. ring (may be null) receives the chunk's
// textured ring, 0 when the tile has no chunk record. The sample must lie
// inside the terrain, which must be a client map's.
HHandle TrnGetLightMap(const TrnTerrain* terrain, uint32_t x, uint32_t y, int32_t* ring);
