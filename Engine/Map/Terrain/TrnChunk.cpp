/*
 * Keeps the terrain window's per-chunk records and the storage they share. A chain pool hands out
 * 16-value blocks linked by index, with block 0 ending every chain. Each TrnChunkBox marks its
 * present quadtree squares in a bitmap and lists its leaves, four inline and the rest in a pool
 * chain. The chunk table maps tile coordinates to records: TrnChunkGet creates one on first use,
 * and released records are recycled through a free list that keeps their buffers. Four numbered
 * scratch buffers, a quad index pattern and a per-tile random seed are also kept here.
 */
#include "TrnChunk.h"
#include "EdError.h"
#include "Mem.h"
#include "Random.h"
#include "Space.h"
#include "Str.h"
#include "TrnTable.h"

// ---- Chain pool ---------------------------------------------------------

void TrnChainPoolInit(TrnChainPool* pool) {
    ASSERT(pool);
    pool->blocks.Clear();
    pool->blocks.Add({});  // block 0: the end of every chain
    pool->freeHead = 0;
}

// Takes ceil(count / 16) blocks, from the free list first and then by growing the pool. Each block
// is linked in front of the previous one, so the head is the block taken last; count 20 takes two
// blocks.
uint16_t TrnChainAlloc(TrnChainPool* pool, uint32_t count) {
    ASSERT(pool && count && !pool->blocks.Empty());
    uint16_t head = 0;
    for (uint32_t k = 0; k < (count + 15) / 16; ++k) {
        uint16_t block = pool->freeHead;
        if (block) {
            pool->freeHead = pool->blocks[block].next;
        } else {
            ASSERT(pool->blocks.Count() <= kTrnChainMaxBlocks);
            block = uint16_t(pool->blocks.Count());
            pool->blocks.Add({});
        }
        pool->blocks[block].next = head;
        head = block;
    }
    return head;
}

// Returns every block of the chain to the free list in one walk; head 0 is the empty chain and
// changes nothing.
void TrnChainFree(TrnChainPool* pool, uint16_t head) {
    ASSERT(pool);
    while (head) {
        ASSERT(head < pool->blocks.Count());
        const uint16_t next = pool->blocks[head].next;
        pool->blocks[head].next = pool->freeHead;
        pool->freeHead = head;
        head = next;
    }
}

// ---- Boxes --------------------------------------------------------------

static void SetSquare(TrnChunkBox* box, uint32_t square) {
    // Square s above 0 is bit (s - 1) % 8 of byte 1 + (s - 1) / 8, so square 9 is bit 0 of byte 2;
    // the root, square 0, has no bit and always counts as present.
    box->squares[1 + (square - 1) / 8] |= uint8_t(1u << ((square - 1) % 8));
}

bool TrnChunkBoxHasSquare(const TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square < kTrnQuadNodes);
    if (square == 0)
        return true;
    return box->squares[1 + (square - 1) / 8] >> ((square - 1) % 8) & 1;
}

// Only the root remains; byte 0 holds no square bit and is set to 255.
static void ClearSquares(TrnChunkBox* box) {
    MemZero(box->squares, kTrnBoxSquareBytes);
    box->squares[0] = 255;
}

// One allocation holds the square bitmap followed by the triangle bytes; triangles points into it
// and is freed with it.
void TrnChunkBoxInit(TrnChunkBox* box, TrnChainPool* pool) {
    ASSERT(box && pool);
    *box = {};
    box->pool = pool;
    box->squares = static_cast<uint8_t*>(MEM_ALLOC(kTrnBoxSquareBytes + kTrnBoxTriangleBytes, kMemZero));
    box->triangles = box->squares + kTrnBoxSquareBytes;
    ClearSquares(box);
    box->leafCount = 1;
}

// Frees the box's chain into its pool, so the pool must still exist here.
void TrnChunkBoxDestroy(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    TrnChainFree(box->pool, box->chain);
    MemFree(box->squares);
    *box = {};
}

// Marks every square and triangle present, which is the fully split tree of 1024 leaves; the
// signature becomes all ones.
void TrnChunkBoxReset(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    for (uint32_t k = 0; k < kTrnBoxSquareBytes + kTrnBoxTriangleBytes; ++k)
        box->squares[k] = 0xff;
    box->leafCount = 1024;
    box->signature = 0xffffffff;
}

void TrnChunkBoxSplit(TrnChunkBox* box, uint32_t square) {
    // Squares 0 to 340 can split, since their children 4s + 1 to 4s + 4 reach at most 1364. One
    // leaf becomes four, so the leaf count rises by 3. The signature gains a term mixing the
    // square and the new count: splitting square 0 from one leaf adds 4.
    ASSERT(box && square <= 340 && TrnChunkBoxHasSquare(box, square));
    for (uint32_t k = 1; k <= 4; ++k)
        SetSquare(box, 4 * square + k);
    const uint32_t before = box->leafCount;
    box->leafCount += 3;
    box->signature += (square ^ (before + 3)) | (square << 16);
}

uint32_t TrnChunkBoxFindLeaf(const TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square < kTrnQuadNodes);
    // Climbs to the parent, (s - 1) / 4, until a present square is found, ending at the root at
    // worst.
    while (square && !TrnChunkBoxHasSquare(box, square))
        square = (square - 1) / 4;
    return square;
}

// Back to the single root leaf; the leaf list and its chain are left as they were.
void TrnChunkBoxClear(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    ClearSquares(box);
    box->leafCount = 1;
    box->signature = 0;
}

static bool IsSplit(const TrnChunkBox* box, uint32_t square) {
    // Split means all four children are present; squares past 340 have no children.
    if (square > 340)
        return false;
    for (uint32_t k = 1; k <= 4; ++k)
        if (!TrnChunkBoxHasSquare(box, 4 * square + k))
            return false;
    return true;
}

// Walks the tree depth first and stores its leaves in walk order: the first four go in leaves, the
// rest in a new pool chain taken after the old chain is freed.
void TrnChunkBoxBuildList(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    const TrnTable* tables = TrnTableGet();
    // At most 3 pending children per level on the stack, 1024 leaves.
    auto* stack = static_cast<uint16_t*>(SpaceAlloc(64 * sizeof(uint16_t), false));
    auto* list = static_cast<uint16_t*>(SpaceAlloc(1024 * sizeof(uint16_t), false));
    uint32_t depth = 0;
    uint32_t count = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t square = stack[--depth];
        if (!IsSplit(box, square)) {
            ASSERT(count < 1024);
            list[count++] = uint16_t(square);
            continue;
        }
        // Children in the order the level's path walks them, pushed last
        // first.
        uint32_t order[4];
        // The first child comes from the table's state for this square; the others follow the
        // table's next links.
        order[0] = 4 * square + 1 + tables->quad[square].state;
        for (uint32_t k = 1; k < 4; ++k)
            order[k] = tables->quad[order[k - 1]].next;
        for (uint32_t k = 4; k--;)
            stack[depth++] = uint16_t(order[k]);
    }
    TrnChainFree(box->pool, box->chain);
    box->chain = count > 4 ? TrnChainAlloc(box->pool, count - 4) : 0;
    for (uint32_t k = 0; k < count && k < 4; ++k)
        box->leaves[k] = list[k];
    uint16_t block = box->chain;
    // Value k goes to slot (k - 4) % 16 of block (k - 4) / 16 along the chain, stepping to the
    // next block every 16 values.
    for (uint32_t k = 4; k < count; ++k) {
        if (k > 4 && (k - 4) % 16 == 0)
            block = box->pool->blocks[block].next;
        box->pool->blocks[block].values[(k - 4) % 16] = list[k];
    }
    // How full the last block is: 25 leaves put 21 values in two blocks, so chainFill is 5. It is
    // 0 when there is no chain or the values fill their blocks exactly.
    box->chainFill = uint16_t(count > 4 ? (count - 4) % 16 : 0);
    box->listed = uint16_t(count);
    box->stored = uint16_t(count);
    SpaceFree(list);
    SpaceFree(stack);
}

// Walks (index - 4) / 16 links from the head: index 40 takes two hops and reads slot 4.
uint32_t TrnChunkBoxLeaf(const TrnChunkBox* box, uint32_t index) {
    ASSERT(box && index < box->listed);
    if (index < 4)
        return box->leaves[index];
    uint16_t block = box->chain;
    for (uint32_t k = 0; k < (index - 4) / 16; ++k)
        block = box->pool->blocks[block].next;
    return box->pool->blocks[block].values[(index - 4) % 16];
}

// Moves the leaf list from other to box after freeing box's own chain. Other's chain is zeroed, so
// its blocks are freed only once; other's tree bits stay.
void TrnChunkBoxTake(TrnChunkBox* box, TrnChunkBox* other) {
    ASSERT(box && other && box != other && box->pool == other->pool);
    TrnChainFree(box->pool, box->chain);
    for (uint32_t k = 0; k < 4; ++k)
        box->leaves[k] = other->leaves[k];
    box->chain = other->chain;
    box->chainFill = other->chainFill;
    box->listed = other->listed;
    box->stored = other->stored;
    other->chain = 0;
    other->chainFill = 0;
}

bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square < kTrnQuadNodes);
    return IsSplit(box, square);
}

// Take, plus the tree bits, leaf count and signature; other gives up its chain as in Take.
void TrnChunkBoxCopy(TrnChunkBox* box, TrnChunkBox* other) {
    TrnChunkBoxTake(box, other);
    box->leafCount = other->leafCount;
    MemCopy(box->squares, other->squares, kTrnBoxSquareBytes + kTrnBoxTriangleBytes);
    box->signature = other->signature;
}

// ---- Shared tables and buffers ------------------------------------------

void TrnQuadIndexFill(uint16_t out[6144]) {
    // Two triangles per quad of four vertices, (0, 1, 2) and (2, 1, 3), for 1024 quads; the top
    // index, 4095, fits 16 bits.
    ASSERT(out);
    for (uint32_t q = 0; q < 1024; ++q) {
        uint16_t* p = out + 6 * q;
        p[0] = uint16_t(4 * q);
        p[1] = uint16_t(4 * q + 1);
        p[2] = uint16_t(4 * q + 2);
        p[3] = uint16_t(4 * q + 2);
        p[4] = uint16_t(4 * q + 1);
        p[5] = uint16_t(4 * q + 3);
    }
}

void TrnTileSeed(RandomMinStd* generator, uint32_t x, uint32_t y) {
    ASSERT(generator);
    // Seeds from the tile coordinates, so one tile always gets the same sequence.
    RandomSetSeed(generator, (x << 16) ^ y);
}

// Four numbered scratch buffers, each taken, read through TrnScratchGet and given back; taking a
// number twice before giving it back is asserted against.
static void* s_scratch[4];

void* TrnScratchTake(uint32_t number) {
    ASSERT(number < 4 && !s_scratch[number]);
    s_scratch[number] = SpaceAlloc(kTrnScratchSize, false);
    return s_scratch[number];
}

void* TrnScratchGet(uint32_t number) {
    ASSERT(number < 4 && s_scratch[number]);
    return s_scratch[number];
}

void TrnScratchGive(uint32_t number) {
    ASSERT(number < 4 && s_scratch[number]);
    SpaceFree(s_scratch[number]);
    s_scratch[number] = nullptr;
}

// ---- Chunk records ------------------------------------------------------

static uint32_t s_lodParts;

// Four per chunk record in existence, whether in use or on the free list; DestroyChunk takes the
// four back.
uint32_t TrnChunkLodPartCount() {
    return s_lodParts;
}

void TrnChunkTableInit(TrnChunkTable* table, uint32_t tilesX, uint32_t tilesY) {
    ASSERT(table);
    TrnChainPoolInit(&table->pool);
    table->tilesX = tilesX;
    table->tilesY = tilesY;
    // Tile slots start null; TrnChunkGet makes records on demand.
    table->tiles = static_cast<TrnChunk**>(MEM_ALLOC(tilesX * tilesY * uint32_t(sizeof(TrnChunk*)), kMemZero));
    table->freeList = nullptr;
}

uint32_t TrnChunkTableIndex(const TrnChunkTable* table, uint32_t x, uint32_t y) {
    ASSERT(table && x < table->tilesX && y < table->tilesY);
    return x + y * table->tilesX;
}

static void ResetChunk(TrnChunk* chunk, TrnChainPool* pool) {
    // Brings a new or recycled record to its first state. The buffer is allocated once and kept
    // while the record lives, with the tree at offset 0 and the pyramid from offset 682.
    ASSERT(chunk->buffer || !chunk->pyramid);
    if (!chunk->buffer) {
        chunk->buffer = static_cast<uint8_t*>(MEM_ALLOC(kTrnChunkBufferSize, kMemZero));
        chunk->tree = reinterpret_cast<uint16_t*>(chunk->buffer);
        chunk->pyramid = chunk->buffer + 682;
    }
    chunk->tileX = chunk->tileY = 0;
    chunk->originX = chunk->originY = 0;
    for (auto& n : chunk->neighbours)
        n = nullptr;
    chunk->metric = 0;
    for (float& c : chunk->corners)
        c = 0;
    chunk->indexCount = 0;
    chunk->indices = nullptr;
    chunk->indexEnd = 0;
    chunk->spare = 0;
    // Both boxes go back to a single root leaf in place, keeping their bitmaps. Their chains were
    // freed on release or never existed, so only the field is reset.
    for (TrnChunkBox* box : {&chunk->box, &chunk->previous}) {
        box->pool = pool;
        box->leafCount = 1;
        box->signature = 0;
        box->chain = 0;
        box->chainFill = box->listed = box->stored = 0;
        MemZero(box->squares, kTrnBoxSquareBytes);
        box->squares[0] = 255;
    }
    chunk->drawn = &chunk->box;
    chunk->state = kTrnChunkNew | kTrnChunkPyramidDue;
    chunk->ring = -1;
    chunk->texturedRing = -1;
    chunk->triangles = 0;
    for (TrnSideList& side : chunk->sides)
        side.count = 0;
    chunk->sidesIn = chunk->sidesHandled = 0;
    chunk->geometry = chunk->pendingGeometry = chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = chunk->lightTexture = chunk->overlay = nullptr;
}

static void ReleaseChunk(TrnChunk* chunk) {
    // Closes every handle and frees the index list and both boxes' chains, then marks the record
    // Free. The buffer and box bitmaps stay for reuse.
    for (HHandle* h : {&chunk->geometry, &chunk->pendingGeometry, &chunk->material, &chunk->pendingMaterial,
                       &chunk->model, &chunk->lightTexture, &chunk->overlay}) {
        HandleCloseIfSet(*h);
        *h = nullptr;
    }
    MemFree(chunk->indices);
    chunk->indices = nullptr;
    chunk->indexCount = 0;
    TrnChainFree(chunk->box.pool, chunk->box.chain);
    TrnChainFree(chunk->previous.pool, chunk->previous.chain);
    chunk->box.chain = chunk->previous.chain = 0;
    chunk->state |= kTrnChunkFree;
}

static void DestroyChunk(TrnChunk* chunk) {
    // Ends a record for good, releasing it first unless it is already Free.
    if (!(chunk->state & kTrnChunkFree))
        ReleaseChunk(chunk);
    ASSERT(chunk->buffer);
    MemFree(chunk->buffer);
    // The level of detail's four per-chunk parts end with the record.
    ASSERT(s_lodParts >= 4);
    s_lodParts -= 4;
    TrnChunkBoxDestroy(&chunk->box);
    TrnChunkBoxDestroy(&chunk->previous);
    for (TrnSideList& side : chunk->sides)
        MemFree(side.ids);
    delete chunk;
}

TrnChunk* TrnChunkGet(TrnChunkTable* table, uint32_t x, uint32_t y) {
    // Returns the slot's record if there is one. Otherwise it reuses the free list's head, or
    // makes a new record with both boxes on the table's pool, then resets it and stores it in the
    // slot.
    TrnChunk*& slot = table->tiles[TrnChunkTableIndex(table, x, y)];
    if (slot)
        return slot;
    TrnChunk* chunk = table->freeList;
    if (chunk) {
        ASSERT(chunk->state & kTrnChunkFree);
        table->freeList = chunk->link;
    } else {
        chunk = new TrnChunk{};
        TrnChunkBoxInit(&chunk->box, &table->pool);
        TrnChunkBoxInit(&chunk->previous, &table->pool);
        s_lodParts += 4;
    }
    chunk->link = nullptr;
    ResetChunk(chunk, &table->pool);
    slot = chunk;
    return chunk;
}

void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y) {
    // Releases the record and puts it at the head of the free list; the slot must hold one.
    TrnChunk*& slot = table->tiles[TrnChunkTableIndex(table, x, y)];
    ASSERT(slot);
    ReleaseChunk(slot);
    slot->link = table->freeList;
    table->freeList = slot;
    slot = nullptr;
}

void TrnChunkTableDestroy(TrnChunkTable* table) {
    // Records in slots and on the free list are destroyed before the pool's blocks are freed,
    // since freeing their chains writes into the pool.
    ASSERT(table);
    for (uint32_t k = 0; k < table->tilesX * table->tilesY; ++k)
        if (table->tiles[k])
            DestroyChunk(table->tiles[k]);
    while (TrnChunk* chunk = table->freeList) {
        table->freeList = chunk->link;
        DestroyChunk(chunk);
    }
    MemFree(table->tiles);
    table->tiles = nullptr;
    table->pool.blocks.Free();
}

void TrnChunkSetPosition(TrnChunk* chunk, uint32_t x, uint32_t y, const float terrainRect[4]) {
    ASSERT(chunk && terrainRect && !(chunk->state & kTrnChunkFree));
    chunk->tileX = x;
    chunk->tileY = y;
    // Each tile spans 3072 units (32 samples 96 apart), counted right from the left edge x0 and
    // down from the top edge y1: tile (2, 1) starts at x0 + 6144, y1 - 3072.
    chunk->originX = terrainRect[0] + 3072.0f * float(x);
    chunk->originY = terrainRect[3] - 3072.0f * float(y);
}

void TrnChunkSetValues(TrnChunk* chunk, const float corners[4]) {
    ASSERT(chunk && corners && !(chunk->state & kTrnChunkFree));
    for (uint32_t k = 0; k < 4; ++k)
        chunk->corners[k] = corners[k];
}

static void Replace(HHandle* slot, HHandle object) {
    // The new handle is duplicated before the old is closed, so passing the handle already held
    // keeps it alive; null empties the slot.
    HHandle kept = object ? HandleDuplicate(object) : nullptr;
    HandleCloseIfSet(*slot);
    *slot = kept;
}

void TrnChunkSetGeometry(TrnChunk* chunk, HHandle geometry) {
    ASSERT(chunk && !(chunk->state & kTrnChunkFree));
    // Geometry waits in the pending slot, and the NearGeometry flag records whether the chunk was
    // near when it was set.
    Replace(&chunk->pendingGeometry, geometry);
    if (chunk->state & kTrnChunkNear)
        chunk->state |= kTrnChunkNearGeometry;
    else
        chunk->state &= ~kTrnChunkNearGeometry;
}

void TrnChunkSetMaterial(TrnChunk* chunk, HHandle material) {
    ASSERT(chunk && !(chunk->state & kTrnChunkFree));
    // As with geometry: the material is pending, and NearMaterial records whether the chunk was
    // near.
    Replace(&chunk->pendingMaterial, material);
    if (chunk->state & kTrnChunkNear)
        chunk->state |= kTrnChunkNearMaterial;
    else
        chunk->state &= ~kTrnChunkNearMaterial;
}

void TrnChunkSetTexture(TrnChunk* chunk, HHandle texture) {
    ASSERT(chunk && !(chunk->state & kTrnChunkFree));
    // The light texture is replaced directly, with no pending slot.
    Replace(&chunk->lightTexture, texture);
}

void TrnChunkTableIterInit(TrnChunkTableIter* it, TrnChunkTable* table, uint32_t x0, uint32_t y0, uint32_t x1,
                           uint32_t y1) {
    // Visits tiles x0 <= x < x1, y0 <= y < y1 row by row; an empty range of columns starts
    // finished.
    ASSERT(it && table && x0 <= x1 && y0 <= y1 && x1 <= table->tilesX && y1 <= table->tilesY);
    *it = {table, x0, x1, y1, x0, y0};
    if (x0 == x1)
        it->y = y1;  // nothing to visit
}

bool TrnChunkTableIterNext(TrnChunkTableIter* it, TrnChunk*** slot) {
    ASSERT(it && slot);
    // Hands out each slot's address, so the caller can read or replace the record, moving across
    // and then down; false once past the last row.
    if (it->y >= it->y1)
        return false;
    *slot = &it->table->tiles[it->x + it->y * it->table->tilesX];
    if (++it->x == it->x1) {
        it->x = it->x0;
        ++it->y;
    }
    return true;
}
