#include "GrImage.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MapData.h"
#include "Random.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexBlend.h"
#include <cstring>

// Which surfaces a tile shows, and how: near tiles as up to three atlas
// layers whose alpha patterns cover their corners, far chunks as one DXT1
// texture composed from the surfaces' pattern sheets.

// ---- Corner groups ------------------------------------------------------

void TrnTexGroupCorners(const uint8_t* keys, uint32_t count, const uint8_t corners[4], uint8_t order,
                        TrnCornerGroups* out) {
    ASSERT(keys && corners && out);
    uint32_t seen = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        seen |= 1u << ((order >> (2 * k)) & 3);
        ASSERT(corners[k] < count);
    }
    ASSERT(seen == 15);  // the order is a permutation of the corners
    const uint32_t first = order & 3;
    out->base = corners[first];
    out->count = 0;
    const uint32_t baseKey = keys[corners[first]];
    uint32_t previous = baseKey;
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t corner = (order >> (2 * k)) & 3;
        const uint32_t key = keys[corners[corner]];
        if (key == baseKey)
            continue;
        if (key != previous) {
            out->surface[out->count] = corners[corner];
            out->mask[out->count] = 0;
            ++out->count;
        }
        out->mask[out->count - 1] |= 1u << corner;
        previous = key;
    }
}

static const uint8_t* SurfaceKeys(const TrnTerrain* terrain, uint32_t* count) {
    const Array<uint8_t>& table = terrain->map.surfaceTextures;
    *count = table.Count();
    ASSERT(*count);
    return table.Data();
}

static void GroupsOfTile(const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, TrnCornerGroups* out) {
    uint32_t count = 0;
    const uint8_t* keys = SurfaceKeys(terrain, &count);
    TrnTexGroupCorners(keys, count, corners, order, out);
}

uint32_t TrnTexTileVariant(const TrnTerrain* terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    const TrnBlendBits& b = terrain->map.blend;
    if (!b.bytes || x >= b.width || y >= b.height)
        return 0;
    return (b.bytes[size_t(y) * (b.width / 4) + x / 4] >> (2 * (x % 4))) & 3;
}

static void CornersOf(const TrnTerrain* terrain, uint32_t x, uint32_t y, uint8_t corners[4]) {
    const TrnTileGrid<uint8_t>* s = &terrain->map.surface;
    corners[0] = TrnTileGridAt(s, x, y);
    corners[1] = TrnTileGridAt(s, x + 1, y);
    corners[2] = TrnTileGridAt(s, x, y + 1);
    corners[3] = TrnTileGridAt(s, x + 1, y + 1);
}

// Layer keys come from the map file: a tile may carry more surfaces than
// it can draw. The first layers are kept and the chunk says so once.
static void WarnDropped(TrnTerrain* terrain, const char* caller) {
    TrnTexWork& work = terrain->tex.work;
    if (work.blendWarned)
        return;
    work.blendWarned = true;
    LogPrintfA(2, "%s(): a tile of chunk (%d, %d) has more surface layers than it can draw; the rest are dropped",
               caller, work.prepared[0], work.prepared[1]);
}

// ---- High detail --------------------------------------------------------

namespace {
// Per corner mask: the first and second pattern (0xFF none), 0x80 for a
// pattern turned by half a turn.
constexpr uint8_t R = 0x80, kNone = 0xFF;
const uint8_t kMaskPatterns[16][2] = {
    {kNone, kNone},  // a further group always has a corner
    {3 | R, kNone}, {1, kNone},     {0 | R, kNone}, {1 | R, kNone}, {2, kNone},     {1 | R, 1}, {2, 1},
    {3, kNone},     {3 | R, 3},     {2 | R, kNone}, {0 | R, 3},     {0, kNone},     {0, 3 | R}, {0, 1},
    {2 | R, 2},
};
}  // namespace

void TrnTexBlendHiLayers(TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                         uint32_t entries[3]) {
    ASSERT(terrain && corners && entries && variant <= 3);
    TrnCornerGroups groups;
    GroupsOfTile(terrain, corners, order, &groups);
    // The draw is made for every tile, so that later tiles' choices do not
    // depend on which variants are stored.
    const uint32_t draw = RandomNextParkMiller(&terrain->tex.work.random);
    const uint32_t v = variant ? variant : draw & 3;
    entries[0] = groups.base | v << 16;
    entries[1] = entries[2] = kTrnNoLayer;
    uint32_t used = 0;
    bool dropped = false;
    for (uint32_t g = 0; g < groups.count; ++g) {
        ASSERT(groups.mask[g] && groups.mask[g] < 15);
        for (uint8_t p : kMaskPatterns[groups.mask[g]]) {
            if (p == kNone)
                continue;
            if (used == 2) {
                dropped = true;
                continue;
            }
            const uint32_t word = (p & 3) | (p & R ? 0x8000u : 0);
            entries[1 + used++] = groups.surface[g] | word << 16;
        }
    }
    if (dropped)
        WarnDropped(terrain, "TrnTexBlendHiSelectLayers");
}

void TrnTexBlendHiFillAtlas(TrnTexAtlas* atlas) {
    ASSERT(atlas && atlas->texture && atlas->columns && atlas->rows);
    // Slot 0: alpha 0 and mid grey (0x8410) at every level, so that an
    // absent layer adds nothing however it is filtered.
    static const uint8_t kBlank[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    constexpr uint32_t kLevels = 9;
    ImgBuffer blank = GrImageAlloc(IMG_FORMAT_DXT3, {kTrnTexFileSide, kTrnTexFileSide}, kLevels, nullptr);
    for (uint32_t level = 0; level < kLevels; ++level) {
        const uint32_t side = kTrnTexFileSide >> level;
        const uint32_t blocks = side >= 4 ? side / 4 : 1;
        for (uint32_t b = 0; b < blocks * blocks; ++b)
            memcpy(blank[level] + 16 * b, kBlank, 16);
    }
    HHandle temporary = GrTextureCreate(blank, IMG_FORMAT_DXT3, {kTrnTexFileSide, kTrnTexFileSide}, kLevels, 2);
    GrTextureBltFull(atlas->texture, {0, 0}, temporary, 0);
    HandleClose(temporary);
    GrImageFree(blank);
    for (TrnTexAtlasSlot& slot : atlas->slots) {
        if (!slot.image)
            continue;
        // A record named twice in the list draws from the slot of its
        // last position, which its origin holds.
        const uint32_t column = uint32_t(slot.record->origin[0] * float(atlas->columns) + 0.5f);
        const uint32_t row = uint32_t(slot.record->origin[1] * float(atlas->rows) + 0.5f);
        ASSERT(column < atlas->columns && row < atlas->rows);
        // Copied, not handed over: the slot keeps the image for the next
        // atlas, which a later list (keeping its records) makes again.
        temporary = GrTextureCreate(slot.image, IMG_FORMAT_DXT3, {kTrnTexFileSide, kTrnTexFileSide}, kLevels, 2);
        GrTextureBltFull(atlas->texture, {kTrnTexFileSide * column, kTrnTexFileSide * row}, temporary, 0);
        HandleClose(temporary);
    }
}

void TrnTexBlendHiSelectLayers(TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                               TrnNearVertex* vertices) {
    ASSERT(vertices);
    uint32_t entries[3];
    TrnTexBlendHiLayers(terrain, corners, order, variant, entries);
    float uv[4][3][2];
    TrnTexLayerCoords(&terrain->tex.list, entries, uv);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t layer = 0; layer < 3; ++layer) {
            vertices[k].layers[layer][0] = uv[k][layer][0];
            vertices[k].layers[layer][1] = uv[k][layer][1];
        }
}

void TrnTexBlendHiWriteChunk(TrnTerrain* terrain, uint32_t cx, uint32_t cy, TrnNearVertex* vertices) {
    ASSERT(terrain && vertices);
    TrnPrepareTiles(terrain, cx, cy);
    TrnTexWork& work = terrain->tex.work;
    TrnTileSeed(&work.random, cx, cy);
    work.blendWarned = false;
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            const uint32_t x = 32 * cx + c, y = 32 * cy + r;
            uint8_t corners[4];
            CornersOf(terrain, x, y, corners);
            TrnTexBlendHiSelectLayers(terrain, corners, work.order[32 * r + c], TrnTexTileVariant(terrain, x, y),
                                      vertices + 4 * (32 * r + c));
        }
}

// ---- Low detail ---------------------------------------------------------

namespace {

constexpr uint32_t kStepCap = 1000;
constexpr int32_t kMipCost = 265;
constexpr uint32_t kStageCompose = 3;
constexpr uint32_t kStageMips = 4;
constexpr uint32_t kStageFinish = 5;
constexpr uint32_t kBlocksPerRow[4] = {2048, 512, 128, 32};  // of one row of tiles
constexpr uint32_t kRowsPerStep[4] = {1, 4, 16, 32};
constexpr uint32_t kCostFactor[4] = {700, 748, 983, 1147};
// The base layer's image by variant: the sheets have no plain image, so
// patterns that cover most of the tile stand in (the base's alpha is
// never read).
constexpr uint32_t kBaseImages[4] = {12, 2, 5, 8};

// An absent layer: alpha 0, so fully transparent.
const uint8_t kClearBlock[16] = {};

TrnChunk* TaskChunk(TrnTerrain* terrain, const ITerrain::TextureTask* task) {
    ASSERT(task->cx < terrain->tilesX && task->cy < terrain->tilesY);
    TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, task->cx, task->cy)];
    ASSERT(chunk && chunk->texturedRing >= 0 && chunk->texturedRing <= 3);
    return chunk;
}

uint32_t Log2(uint32_t side) {
    uint32_t n = 0;
    while ((1u << n) < side)
        ++n;
    return n;
}

void Reseed(TrnTexWork* work, const ITerrain::TextureTask* task) {
    RandomSetSeed(&work->random, task->cy ^ (task->cx << 16));
}

// Image number image of the surface's sheet at level d, or null when the
// map names a surface the texture list does not have.
const uint8_t* SheetImage(TrnTerrain* terrain, uint32_t surface, uint32_t d, uint32_t image) {
    const TrnTexList& list = terrain->tex.list;
    if (surface >= list.records.Count() || !list.records[surface]->sheet) {
        WarnDropped(terrain, "TrnTexBlendLoStep");
        return nullptr;
    }
    const uint32_t side = 8 >> d;
    return list.records[surface]->sheet[d] + image * side * side * 16;
}

void ComposeTile(TrnTerrain* terrain, uint32_t x, uint32_t y, uint8_t order, uint32_t d, uint8_t* out,
                 uint32_t rowBlocks) {
    ASSERT(d < 4);
    uint8_t corners[4];
    CornersOf(terrain, x, y, corners);
    TrnCornerGroups groups;
    GroupsOfTile(terrain, corners, order, &groups);
    const uint32_t draw = RandomNextParkMiller(&terrain->tex.work.random);
    const uint32_t stored = TrnTexTileVariant(terrain, x, y);
    const uint32_t variant = stored ? stored : draw & 3;
    const uint8_t* sources[3] = {SheetImage(terrain, groups.base, d, kBaseImages[variant]), nullptr, nullptr};
    uint32_t count = groups.count;
    if (count > 2) {
        WarnDropped(terrain, "TrnTexBlendLoStep");
        count = 2;
    }
    for (uint32_t g = 0; g < count; ++g) {
        ASSERT(groups.mask[g] && groups.mask[g] < 15);
        sources[1 + g] = SheetImage(terrain, groups.surface[g], d, groups.mask[g]);
    }
    const uint8_t* blocks[3];
    for (uint32_t k = 0; k < 3; ++k)
        blocks[k] = sources[k] ? sources[k] : kClearBlock;
    const uint32_t side = 8 >> d;
    for (uint32_t by = 0; by < side; ++by)
        for (uint32_t bx = 0; bx < side; ++bx) {
            DxtComposeLayers(blocks, out + 8 * (by * rowBlocks + bx));
            for (uint32_t k = 0; k < 3; ++k)
                if (sources[k])
                    blocks[k] += 16;
        }
}

}  // namespace

uint32_t TrnTexBlendLoStep(TrnTerrain* terrain, int32_t* budget) {
    ASSERT(terrain && budget);
    ITerrain::TextureTask* task = terrain->update.textureTask;
    ASSERT(task && task->stage == kStageCompose);
    TrnChunk* chunk = TaskChunk(terrain, task);
    const uint32_t level = uint32_t(chunk->texturedRing);
    const uint32_t rowsDone = task->word & 0xFFFF, mip = task->word >> 16;
    const uint32_t d = level + mip;
    ASSERT(d < 4 && rowsDone < 32);
    uint32_t cost = kBlocksPerRow[d] * kRowsPerStep[d] * kCostFactor[d] / 1024;
    cost = cost < kStepCap ? cost : kStepCap;
    if (*budget < int32_t(cost))
        return 0;
    *budget -= int32_t(cost);
    TrnPrepareTiles(terrain, task->cx, task->cy);
    TrnTexWork& work = terrain->tex.work;
    const uint32_t side = 1024 >> level;
    if (task->word == 0) {
        Reseed(&work, task);
        work.blendWarned = false;
        ASSERT(!work.colourImage);
        work.colourImage = GrImageAlloc(IMG_FORMAT_DXT1, {side, side}, 0, nullptr);
    }
    ASSERT(work.colourImage);
    uint8_t* levelBlocks = work.colourImage[mip];
    const uint32_t tileBlocks = 8 >> d;
    const uint32_t rowBlocks = 32 * tileBlocks;
    for (uint32_t r = rowsDone; r < rowsDone + kRowsPerStep[d]; ++r) {
        uint8_t* out = levelBlocks + 8 * (r * kBlocksPerRow[d]);
        for (uint32_t c = 0; c < 32; ++c)
            ComposeTile(terrain, 32 * task->cx + c, 32 * task->cy + r, work.order[32 * r + c], d,
                        out + 8 * (c * tileBlocks), rowBlocks);
    }
    const uint32_t rows = rowsDone + kRowsPerStep[d];
    if (rows < 32) {
        task->word = mip << 16 | rows;
        return 1;
    }
    Reseed(&work, task);
    if (d == 3) {
        task->stage = kStageMips;
        task->word = 0;
    } else {
        task->word = (mip + 1) << 16;
    }
    return 1;
}

uint32_t TrnTexBlendLoBuildMips(TrnTerrain* terrain, int32_t* budget) {
    ASSERT(terrain && budget);
    ITerrain::TextureTask* task = terrain->update.textureTask;
    ASSERT(task && task->stage == kStageMips);
    TrnChunk* chunk = TaskChunk(terrain, task);
    if (*budget < kMipCost)
        return 0;
    *budget -= kMipCost;
    TrnTexWork& work = terrain->tex.work;
    ASSERT(work.colourImage);
    const uint32_t level = uint32_t(chunk->texturedRing);
    const uint32_t last = Log2(1024 >> level);
    // The first downsampled level is 64 texels square whatever the
    // chunk's level: the sheets stop at 16 x 16 texels per tile.
    uint32_t blocks = 16;
    for (uint32_t m = 4 - level; m <= last; ++m, blocks = blocks > 1 ? blocks / 2 : 1) {
        const uint8_t* above = work.colourImage[m - 1];
        uint8_t* out = work.colourImage[m];
        if ((1024u >> level >> (m - 1)) <= 4) {
            // The level above is one block of 4, 2 or 1 texels square:
            // its texels repeat across the block, so the block halves
            // itself.
            const uint8_t* const same[4] = {above, above, above, above};
            DxtDownsampleBlocks(same, out);
            continue;
        }
        const uint32_t stride = 2 * blocks;
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                DxtDownsample2x2(above + 8 * (2 * by * stride + 2 * bx), stride, out + 8 * (by * blocks + bx));
    }
    task->stage = kStageFinish;
    return 1;
}
