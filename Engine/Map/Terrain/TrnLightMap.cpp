/*
 * Finds the chunk over a sample, 32 samples per chunk side, reports its textured ring (0 without a
 * chunk) and returns a duplicated light texture handle or null.
 */
#include "TrnLocal.h"
#include "TrnQuery.h"

HHandle TrnGetLightMap(TrnTerrain* terrain, const uint32_t sample[2], int32_t* ring) {
    ASSERT(terrain && sample && terrain->context == 0 && sample[0] < terrain->width && sample[1] < terrain->height);
    const TrnChunk* chunk =
        terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, sample[0] / 32, sample[1] / 32)];
    if (ring)
        *ring = chunk ? chunk->texturedRing : 0;
    return chunk && chunk->lightTexture ? HandleDuplicate(chunk->lightTexture) : nullptr;
}
