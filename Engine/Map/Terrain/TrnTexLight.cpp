#include "GrImage.h"
#include "MapData.h"
#include "Mem.h"
#include "TrnLocal.h"
#include "TrnTexLight.h"

// The light map is made in row passes of 8-bit texels, then compressed
// level by level: each level's texels are the encoder's own 2 x 2 means of
// the level above, never a decode of the compressed blocks.

namespace {

struct RingRow {
    uint32_t passes;
    int32_t rowCost;
    int32_t compressionCost;
};
const RingRow kRings[4] = {{2, 1500, 1000}, {1, 1300, 601}, {1, 210, 151}, {1, 125, 38}};
constexpr int32_t kCostCap = 1000;
constexpr uint32_t kCompressionNext = 0x10000;
constexpr uint32_t kStageBlend = 3;
constexpr uint32_t kStageFinish = 5;
constexpr uint32_t kHalfBytes = 128 * 128;

// Bit (X, Y) of the chunk's shadow image, X and Y counted from the 8-bit
// border's outer edge; a set bit is in shadow.
uint32_t ShadowBit(const uint8_t* shadow, int32_t X, int32_t Y) {
    return (shadow[uint32_t(Y) * kTrnShadowStride + uint32_t(X) / 8] >> (7 - uint32_t(X) % 8)) & 1;
}

// Set bits of the w x w square at (X, Y).
uint32_t ShadowCount(const uint8_t* shadow, int32_t X, int32_t Y, int32_t w) {
    uint32_t k = 0;
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i)
            k += ShadowBit(shadow, X + i, Y + j);
    return k;
}

// Shadow darkening of texel (i, j) of a cell whose bits start at (X, Y):
// the texel's value times (full - k) / full.
uint32_t Darken(uint32_t ring, const uint8_t* shadow, int32_t X, int32_t Y, int32_t i, int32_t j, uint32_t value) {
    static const uint32_t kWeights[3] = {1, 2, 1};
    switch (ring) {
    case 3:
        return value * (64 - ShadowCount(shadow, X, Y, 8)) / 64;
    case 2:
        return value * (16 - ShadowCount(shadow, X + 4 * i, Y + 4 * j, 4)) / 16;
    case 1: {
        // 2 x 2 blocks of bits, the texel's and its eight neighbours'.
        uint32_t k = 0;
        for (int32_t dj = -1; dj <= 1; ++dj)
            for (int32_t di = -1; di <= 1; ++di)
                k += kWeights[di + 1] * kWeights[dj + 1] *
                     ShadowCount(shadow, X + 2 * (i + di), Y + 2 * (j + dj), 2);
        return value * (64 - k) / 64;
    }
    default: {
        uint32_t k = 0;
        for (int32_t dj = -1; dj <= 1; ++dj)
            for (int32_t di = -1; di <= 1; ++di)
                k += kWeights[di + 1] * kWeights[dj + 1] * ShadowBit(shadow, X + i + di, Y + j + dj);
        return value * (16 - k) / 16;
    }
    }
}

void RowPass(TrnTerrain* terrain, const ITerrain::TextureTask* task, uint32_t ring, uint32_t pass) {
    TrnTexWork& work = terrain->tex.work;
    if (!work.lightTexels)
        work.lightTexels = static_cast<uint8_t*>(MEM_ALLOC(0x10000, 0));
    const uint32_t n = 8 >> ring;
    const uint32_t stride = 32 * n;
    const uint32_t rows = 32 / kRings[ring].passes;
    const uint8_t* full = terrain->map.shadows.entries[task->cy * terrain->tilesX + task->cx].block;
    const TrnTileGrid<uint8_t>* grid = &terrain->map.intensity;
    for (uint32_t r = pass * rows; r < (pass + 1) * rows; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            uint8_t* out = work.lightTexels + r * n * stride + c * n;
            if (full && (full[4 * r + c / 8] >> (7 - c % 8)) & 1) {
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t i = 0; i < n; ++i)
                        out[j * stride + i] = 0;
                continue;
            }
            const uint32_t x = 32 * task->cx + c, y = 32 * task->cy + r;
            const int32_t nw = TrnTileGridAt(grid, x, y), ne = TrnTileGridAt(grid, x + 1, y);
            const int32_t sw = TrnTileGridAt(grid, x, y + 1), se = TrnTileGridAt(grid, x + 1, y + 1);
            const int32_t s = int32_t(n);
            for (int32_t j = 0; j < s; ++j)
                for (int32_t i = 0; i < s; ++i) {
                    // Planar over the mesh's two triangles (NW, NE, SW)
                    // and (NE, SE, SW), in units of 1/n; halves round up.
                    const int32_t q = i + j <= s ? s * nw + i * (ne - nw) + j * (sw - nw)
                                                 : s * se + (s - i) * (sw - se) + (s - j) * (ne - se);
                    const uint32_t value = uint32_t((q + s / 2) / s);
                    out[j * stride + i] = uint8_t(Darken(ring, terrain->tex.shadow, int32_t(8 + 8 * c),
                                                         int32_t(8 + 8 * r), i, j, value));
                }
        }
}

void Compress(TrnTerrain* terrain, uint32_t ring) {
    TrnTexWork& work = terrain->tex.work;
    ASSERT(!work.lightImage && work.lightTexels);
    const uint32_t side = 256 >> ring;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT5, {side, side}, 0, nullptr);
    const uint32_t colour = uint32_t(terrain->tex.lightColour) * 0x10001u;
    uint8_t* half = static_cast<uint8_t*>(MEM_ALLOC(kHalfBytes, 0));
    uint8_t* source = work.lightTexels;
    uint8_t* next = half;
    for (uint32_t level = 0; image[level]; ++level) {
        const uint32_t s = side >> level;
        if (s >= 4) {
            for (uint32_t by = 0; by < s / 4; ++by)
                for (uint32_t bx = 0; bx < s / 4; ++bx)
                    TrnLightBlockEncode(source + 4 * by * s + 4 * bx, s, colour, image[level] + 16 * (by * (s / 4) + bx),
                                        next + 2 * by * (s / 2) + 2 * bx, s / 2);
        } else {
            // Levels of 2 and 1 texels fill their one block by repeating
            // their texels; the half of that repeat is the next level.
            uint8_t block[16], quarter[4];
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    block[4 * y + x] = source[(y % s) * s + x % s];
            TrnLightBlockEncode(block, 4, colour, image[level], quarter, 2);
            next[0] = quarter[0];
        }
        uint8_t* t = source;
        source = next;
        next = t;
    }
    MemFree(half);
    work.lightImage = image;
}

}  // namespace

uint32_t TrnLightMapStep(TrnTerrain* terrain, int32_t* budget) {
    ASSERT(terrain && budget);
    ITerrain::TextureTask* task = terrain->update.textureTask;
    ASSERT(task && task->word <= 0x1FFFF);
    ASSERT(task->cx < terrain->tilesX && task->cy < terrain->tilesY);
    const TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, task->cx, task->cy)];
    ASSERT(chunk && chunk->texturedRing >= 0 && chunk->texturedRing <= 3);
    const uint32_t ring = uint32_t(chunk->texturedRing);
    const RingRow& row = kRings[ring];
    if (task->word < kCompressionNext) {
        const int32_t cost = row.rowCost < kCostCap ? row.rowCost : kCostCap;
        if (*budget < cost)
            return 0;
        *budget -= cost;
        ASSERT(task->word < row.passes);
        RowPass(terrain, task, ring, task->word);
        ++task->word;
        if (task->word == row.passes)
            task->word = kCompressionNext;
        return 1;
    }
    if (*budget < row.compressionCost)
        return 0;
    *budget -= row.compressionCost;
    Compress(terrain, ring);
    task->stage = (chunk->state & kTrnChunkNear) ? kStageFinish : kStageBlend;
    task->word = 0;
    return 1;
}

HHandle TrnGetLightMap(const TrnTerrain* terrain, uint32_t x, uint32_t y, int32_t* ring) {
    ASSERT(terrain && terrain->context != kMapContextServer);
    ASSERT(x < terrain->width && y < terrain->height);
    const TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, x / 32, y / 32)];
    if (ring)
        *ring = chunk ? chunk->texturedRing : 0;
    return chunk && chunk->lightTexture ? HandleDuplicate(chunk->lightTexture) : nullptr;
}
