#pragma once
#include <cstdint>

// Blending the surfaces of the terrain's tiles: the layers of a near tile
// in the high-detail atlas, and the far chunk's DXT1 texture composed on
// the processor from the surfaces' pattern sheets. Main thread only.

struct TrnTerrain;
struct TrnNearVertex;

// ---- Block codec --------------------------------------------------------
// Works on 5/6/5-bit channels without widening them to 8 bits, and always
// reads a block's four-colour palette. Blocks are 8 bytes (DXT1) or 16
// (DXT3: 8 bytes of 4-bit alpha, then the colour block). The codec's
// scratch is static: one caller at a time.

struct DxtEncoderTables {
    uint16_t mult[440];
    uint16_t bias[440];
    uint16_t base[440];
};
// Built at static initialisation; a second call builds the same tables.
void DxtEncoderInitTables();
const DxtEncoderTables* DxtEncoderGetTables();

// Bottom, middle and top DXT3 blocks to one DXT1 block; the bottom's
// alpha is never read.
void DxtComposeLayers(const uint8_t* const sources[3], uint8_t out[8]);
// The first DXT3 block's colours with each further block laid over them
// by its alpha (blocks whose alpha is all 0 are skipped), encoded.
void DxtBlendLayers(const uint8_t* const* first, const uint8_t* const* end, uint8_t out[8]);
// The DXT1 blocks source, source + 1, source + stride and source + stride
// + 1 (stride in blocks) halved into one block.
void DxtDownsample2x2(const uint8_t* source, uint32_t stride, uint8_t out[8]);
// The same over any four blocks (NW, NE, SW, SE of the square).
void DxtDownsampleBlocks(const uint8_t* const blocks[4], uint8_t out[8]);

// ---- Corner groups ------------------------------------------------------

// The corners of a tile walked in corner order, split where the layer key
// changes. The first group is the base layer; the further groups each
// carry their corners' mask (bit c for corner c) and the surface of their
// first corner. Up to three further groups.
struct TrnCornerGroups {
    uint32_t base;      // surface index
    uint32_t count;     // further groups
    uint32_t surface[3];
    uint32_t mask[3];
};
// keys: layer key per surface index (count entries); every corner's
// surface must have one. order: field k (bits 2k, 2k + 1) the corner of
// rank k, a permutation of 0 to 3.
void TrnTexGroupCorners(const uint8_t* keys, uint32_t count, const uint8_t corners[4], uint8_t order,
                        TrnCornerGroups* out);

// ---- High detail --------------------------------------------------------

struct TrnTexAtlas;
// Fills the atlas's device texture, just made: the blank slot and every
// slot's image, at the slot of its record's origin.
void TrnTexBlendHiFillAtlas(TrnTexAtlas* atlas);
// The three layer entries of a tile (see kTrnNoLayer). Draws one number
// from the texture state's generator whatever the variant (0: the draw's
// low two bits choose). More than two entries beyond the base keep the
// first two, logged once per chunk.
void TrnTexBlendHiLayers(TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                         uint32_t entries[3]);
// The entries' atlas coordinates written into the tile's four vertices
// (NW, NE, SW, SE).
void TrnTexBlendHiSelectLayers(TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                               TrnNearVertex* vertices);
// Every cell of chunk (cx, cy): the corner orders prepared, the generator
// seeded for the chunk, and each cell's four vertices (cells row by row)
// given their layer coordinates.
void TrnTexBlendHiWriteChunk(TrnTerrain* terrain, uint32_t cx, uint32_t cy, TrnNearVertex* vertices);

// ---- Low detail ---------------------------------------------------------
// Stages 3 (composing) and 4 (downsampling) of the current texture task;
// the chunk's textured ring is its texture level. Each returns 1 when it
// ran (budget lowered by its cost), 0 when the budget was short.
uint32_t TrnTexBlendLoStep(TrnTerrain* terrain, int32_t* budget);
uint32_t TrnTexBlendLoBuildMips(TrnTerrain* terrain, int32_t* budget);

// The tile variant of sample (x, y) from the blend-bit map (0 outside it).
uint32_t TrnTexTileVariant(const TrnTerrain* terrain, uint32_t x, uint32_t y);
