#pragma once
#include "Array.h"
#include "Handle.h"
#include <cstdint>

// What a displayed tile keeps of its level of detail: which quadtree
// squares are drawn (a chunk box) and the leaf lists of those squares,
// whose tails live in one pool of small blocks addressed by 16-bit indices.
// Main thread only.

struct RandomMinStd;

struct TrnChainBlock {
    uint16_t next;  // 0 ends a chain
    uint16_t values[16];
};
static_assert(sizeof(TrnChainBlock) == 34);

struct TrnChainPool {
    // Grows by 64 KB of blocks; block 0 is never handed out.
    Array<TrnChainBlock> blocks{0x10000 / sizeof(TrnChainBlock)};
    uint16_t freeHead = 0;
};

constexpr uint32_t kTrnChainMaxBlocks = 65534;

void TrnChainPoolInit(TrnChainPool* pool);
// Head of a chain with room for count values (count > 0); freed blocks
// are used first.
uint16_t TrnChainAlloc(TrnChainPool* pool, uint32_t count);
void TrnChainFree(TrnChainPool* pool, uint16_t head);  // 0 is ignored

constexpr uint32_t kTrnBoxSquareBytes = 172;
constexpr uint32_t kTrnBoxTriangleBytes = 512;

struct TrnChunkBox {
    uint32_t leafCount;  // 1 for a tile drawn as one square, 1024 at full resolution
    TrnChainPool* pool;
    uint16_t leaves[4];    // the first four leaves of the list
    uint16_t chain;        // the rest, 16 a block
    uint16_t chainFill;
    uint16_t listed;       // leaves of the last built list
    uint16_t stored;
    uint8_t* squares;      // byte 0 is 255; bit n - 1 from byte 1 on: square n present
    uint32_t signature;
    uint8_t* triangles;    // the 512 bytes after the square bits
};

void TrnChunkBoxInit(TrnChunkBox* box, TrnChainPool* pool);
void TrnChunkBoxDestroy(TrnChunkBox* box);
// Every square and triangle split: a tile at full resolution.
void TrnChunkBoxReset(TrnChunkBox* box);
// The tile alone as one square: no square bits, signature 0.
void TrnChunkBoxClear(TrnChunkBox* box);
// Present with its four children present.
bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t square);
bool TrnChunkBoxHasSquare(const TrnChunkBox* box, uint32_t square);
// Makes the four children of a present square (0 to 340) present.
void TrnChunkBoxSplit(TrnChunkBox* box, uint32_t square);
// The deepest present square from square up to the tile (0).
uint32_t TrnChunkBoxFindLeaf(const TrnChunkBox* box, uint32_t square);
// Lists the leaves in the order of the tile's closed path.
void TrnChunkBoxBuildList(TrnChunkBox* box);
uint32_t TrnChunkBoxLeaf(const TrnChunkBox* box, uint32_t index);  // index below listed
// Both take over other's leaf list, other keeping none; Copy also copies
// the leaf count, the bits and the signature. One pool, two boxes.
void TrnChunkBoxCopy(TrnChunkBox* box, TrnChunkBox* other);
void TrnChunkBoxTake(TrnChunkBox* box, TrnChunkBox* other);

// Quad q of 1024 gets 4q, 4q + 1, 4q + 2, 4q + 2, 4q + 1, 4q + 3.
void TrnQuadIndexFill(uint16_t out[6144]);
// Per-tile random choices repeat: the seed is (x << 16) xor y.
void TrnTileSeed(RandomMinStd* generator, uint32_t x, uint32_t y);

// Four module-wide buffers of 16376 bytes (numbers 0 to 3), taken and
// given back around one piece of work.
constexpr uint32_t kTrnScratchSize = 16376;
void* TrnScratchTake(uint32_t number);
void* TrnScratchGet(uint32_t number);
void TrnScratchGive(uint32_t number);

// ---- Chunk records ------------------------------------------------------

enum : uint32_t {  // chunk state bits kept by the records themselves
    kTrnChunkPyramidDue = 0x0200,
    kTrnChunkFree = 0x0100,  // on the free list: no setter takes it
    kTrnChunkNew = 0x0800,   // never triangulated
    kTrnChunkFresh = 0x1000,  // vertices built again since the last selection
    kTrnChunkDecimateDue = 0x0002,  // on a decimate list
    kTrnChunkFinalizeDue = 0x0004,  // triangulated, index list not yet written
    kTrnChunkCommitDue = 0x0008,
    kTrnChunkModelNear = 0x0400,  // the model holds the near mesh
    kTrnChunkNearRing = 0x4000,  // ring 0: drawn at full resolution
    kTrnChunkNear = 0x2000,
    kTrnChunkNearGeometry = 0x8000,
    kTrnChunkNearMaterial = 0x10000,
    kTrnChunkNearWanted = 0x0001,  // ring 0, near mesh not built yet
    kTrnChunkLoaded = 0x0010,      // placed and linked: may be drawn
    kTrnChunkBuilt = 0x0020,       // build stage 0 done, stage 1 to come
    kTrnChunkLighting = 0x0040,
};

constexpr uint32_t kTrnChunkBufferSize = 1023;  // extreme-sample tree, then the error pyramid

// Triangle numbers (of the neighbour's bintree) that a chunk's splits force
// on one neighbour; the storage stays with the record.
struct TrnSideList {
    uint16_t* ids;
    uint32_t count;
    uint32_t capacity;
};

struct TrnChunk {
    uint32_t tileX, tileY;
    float originX, originY;  // left and top edges
    TrnChunk* neighbours[4];  // west, east, north, south
    float metric;
    float corners[4];  // NW, NE, SW, SE heights
    uint8_t* buffer;
    uint16_t* tree;     // 341 entries at the buffer's start
    uint8_t* pyramid;   // 341 bytes, 682 bytes in
    float heightMax, heightMin;  // of the chunk's 33 x 33 samples
    uint32_t indexCount;
    uint16_t* indices;  // pending index list, heap
    uint32_t indexEnd;  // highest index + 1
    uint32_t spare;
    TrnChunkBox box;
    TrnChunkBox previous;
    TrnChunkBox* drawn;
    uint32_t state;
    int32_t ring;
    int32_t texturedRing;
    uint32_t triangles;
    TrnSideList sides[4];  // west, east, north, south: triangles the neighbour must split
    uint8_t sidesIn;
    uint8_t sidesHandled;
    HHandle geometry, pendingGeometry, material, pendingMaterial, model, lightTexture, overlay;
    TrnChunk* link;  // free list
};

struct TrnChunkTable {
    TrnChainPool pool;
    TrnChunk** tiles = nullptr;
    uint32_t tilesX = 0;
    uint32_t tilesY = 0;
    TrnChunk* freeList = nullptr;
};

void TrnChunkTableInit(TrnChunkTable* table, uint32_t tilesX, uint32_t tilesY);
void TrnChunkTableDestroy(TrnChunkTable* table);
uint32_t TrnChunkTableIndex(const TrnChunkTable* table, uint32_t x, uint32_t y);
// The tile's record, made (or taken from the free list) and reset when
// there is none.
TrnChunk* TrnChunkGet(TrnChunkTable* table, uint32_t x, uint32_t y);
// The tile must have a record; it waits on the free list for reuse.
void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y);
void TrnChunkSetPosition(TrnChunk* chunk, uint32_t x, uint32_t y, const float terrainRect[4]);
void TrnChunkSetValues(TrnChunk* chunk, const float corners[4]);
// Each keeps a handle of its own on the new object (null allowed) and
// closes the one it held.
void TrnChunkSetGeometry(TrnChunk* chunk, HHandle geometry);
void TrnChunkSetMaterial(TrnChunk* chunk, HHandle material);
void TrnChunkSetTexture(TrnChunk* chunk, HHandle texture);

// Tile pointers of a rectangle (exclusive ends), row by row.
struct TrnChunkTableIter {
    TrnChunkTable* table;
    uint32_t x0, x1, y1;
    uint32_t x, y;
};
void TrnChunkTableIterInit(TrnChunkTableIter* it, TrnChunkTable* table, uint32_t x0, uint32_t y0, uint32_t x1,
                           uint32_t y1);
// False past the rectangle's end; slot receives the tile's pointer slot.
bool TrnChunkTableIterNext(TrnChunkTableIter* it, TrnChunk*** slot);

// Per-chunk parts of the level of detail made and not yet released.
uint32_t TrnChunkLodPartCount();
