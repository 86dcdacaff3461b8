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
    box->squares[1 + (square - 1) / 8] |= uint8_t(1u << ((square - 1) % 8));
}

bool TrnChunkBoxHasSquare(const TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square < kTrnQuadNodes);
    if (square == 0)
        return true;
    return box->squares[1 + (square - 1) / 8] >> ((square - 1) % 8) & 1;
}

static void ClearSquares(TrnChunkBox* box) {
    MemZero(box->squares, kTrnBoxSquareBytes);
    box->squares[0] = 255;
}

void TrnChunkBoxInit(TrnChunkBox* box, TrnChainPool* pool) {
    ASSERT(box && pool);
    *box = {};
    box->pool = pool;
    box->squares = static_cast<uint8_t*>(MEM_ALLOC(kTrnBoxSquareBytes + kTrnBoxTriangleBytes, kMemZero));
    box->triangles = box->squares + kTrnBoxSquareBytes;
    ClearSquares(box);
    box->leafCount = 1;
}

void TrnChunkBoxDestroy(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    TrnChainFree(box->pool, box->chain);
    MemFree(box->squares);
    *box = {};
}

void TrnChunkBoxReset(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    for (uint32_t k = 0; k < kTrnBoxSquareBytes + kTrnBoxTriangleBytes; ++k)
        box->squares[k] = 0xff;
    box->leafCount = 1024;
    box->signature = 0xffffffff;
}

void TrnChunkBoxSplit(TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square <= 340 && TrnChunkBoxHasSquare(box, square));
    for (uint32_t k = 1; k <= 4; ++k)
        SetSquare(box, 4 * square + k);
    const uint32_t before = box->leafCount;
    box->leafCount += 3;
    box->signature += (square ^ (before + 3)) | (square << 16);
}

uint32_t TrnChunkBoxFindLeaf(const TrnChunkBox* box, uint32_t square) {
    ASSERT(box && square < kTrnQuadNodes);
    while (square && !TrnChunkBoxHasSquare(box, square))
        square = (square - 1) / 4;
    return square;
}

static bool IsSplit(const TrnChunkBox* box, uint32_t square) {
    if (square > 340)
        return false;
    for (uint32_t k = 1; k <= 4; ++k)
        if (!TrnChunkBoxHasSquare(box, 4 * square + k))
            return false;
    return true;
}

void TrnChunkBoxBuildList(TrnChunkBox* box) {
    ASSERT(box && box->squares);
    const TrnTables* tables = TrnTableGet();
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
    for (uint32_t k = 4; k < count; ++k) {
        if (k > 4 && (k - 4) % 16 == 0)
            block = box->pool->blocks[block].next;
        box->pool->blocks[block].values[(k - 4) % 16] = list[k];
    }
    box->chainFill = uint16_t(count > 4 ? (count - 4) % 16 : 0);
    box->listed = uint16_t(count);
    box->stored = uint16_t(count);
    SpaceFree(list);
    SpaceFree(stack);
}

uint32_t TrnChunkBoxLeaf(const TrnChunkBox* box, uint32_t index) {
    ASSERT(box && index < box->listed);
    if (index < 4)
        return box->leaves[index];
    uint16_t block = box->chain;
    for (uint32_t k = 0; k < (index - 4) / 16; ++k)
        block = box->pool->blocks[block].next;
    return box->pool->blocks[block].values[(index - 4) % 16];
}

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

void TrnChunkBoxCopy(TrnChunkBox* box, TrnChunkBox* other) {
    TrnChunkBoxTake(box, other);
    box->leafCount = other->leafCount;
    MemCopy(box->squares, other->squares, kTrnBoxSquareBytes + kTrnBoxTriangleBytes);
    box->signature = other->signature;
}

// ---- Shared tables and buffers ------------------------------------------

void TrnQuadIndexFill(uint16_t out[6144]) {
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
    RandomSetSeed(generator, (x << 16) ^ y);
}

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
