/*
 * Hands out fixed-size blocks from heap chunks. Refill allocates a chunk, links it into
 * pool->chunks through its first word, and threads every block in it onto the free chain.
 * PoolAlloc pops the head of that chain and PoolFree pushes onto it. PoolFreeAll returns every
 * chunk to the heap and resets the pool. The Ring functions keep circular doubly linked lists
 * whose members share one owner pointer.
 */
#include "Pool.h"
#include "EdError.h"
#include "Mem.h"

// The chunk header keeps the blocks 8-aligned on both word sizes.
static constexpr uint32_t kChunkHeader = sizeof(void*) == 4 ? 8 : 16;

static void Refill(Pool* pool, uint32_t blockSize, const char* sourceFile) {
    // Example: for 24-byte blocks, low is 10 and high is 1365. Starting from 0, chunks hold 10,
    // 20, 40 and so on, up to 1365 blocks. For 100-byte blocks, 32768/100 is 327, so high is
    // raised to 512.
    uint32_t low = 256 / blockSize;
    low = low ? low : 1;
    uint32_t high = 32768 / blockSize;
    high = high > 512 ? high : 512;
    uint32_t blocks = pool->blocksPerChunk * 2;
    blocks = blocks < low ? low : blocks > high ? high : blocks;
    pool->blocksPerChunk = blocks;
    // Computed in 64 bits so that blocks times blockSize cannot wrap before the check against
    // MemAlloc's size limit.
    uint64_t bytes = kChunkHeader + uint64_t(blocks) * blockSize;
    ASSERT(bytes < 0x7fffffffu);
    char* chunk = static_cast<char*>(MemAlloc(uint32_t(bytes), 0, sourceFile, 0));
    *reinterpret_cast<void**>(chunk) = pool->chunks;
    pool->chunks = chunk;
    // The first block links the old chain and the last becomes the head, so
    // the highest block is handed out first.
    char* block = chunk + kChunkHeader;
    void* next = pool->freeBlocks;
    for (uint32_t i = 0; i < blocks; ++i, block += blockSize) {
        *reinterpret_cast<void**>(block) = next;
        next = block;
    }
    pool->freeBlocks = next;
}

void* PoolAlloc(Pool* pool, uint32_t blockSize, const char* sourceFile) {
    // A free block's first word holds the chain link, so a block must be at least as big as a
    // pointer.
    ASSERT(pool && blockSize >= sizeof(void*));
    if (!pool->freeBlocks)
        Refill(pool, blockSize, sourceFile);
    void* block = pool->freeBlocks;
    pool->freeBlocks = *static_cast<void**>(block);
    return block;
}

void PoolFree(Pool* pool, void* block) {
    ASSERT(pool && block);
    *static_cast<void**>(block) = pool->freeBlocks;
    pool->freeBlocks = block;
}

void PoolFreeAll(Pool* pool) {
    ASSERT(pool);
    // Blocks still handed out become invalid.
    while (void* chunk = pool->chunks) {
        pool->chunks = *static_cast<void**>(chunk);
        MemFree(chunk);
    }
    // The free chain pointed into the freed chunks. blocksPerChunk restarts, so the next chunk is
    // again the small one.
    pool->freeBlocks = nullptr;
    pool->blocksPerChunk = 0;
}

void RingInit(RingMember* member) {
    // A lone member links to itself in both directions.
    member->prev = member->next = member;
    member->owner = nullptr;
}

void RingJoin(RingMember* member, RingMember* other) {
    ASSERT(member && other && member != other);
    // Unlinks from the current ring first. For a lone member this rewrites its own self-links
    // unchanged.
    member->prev->next = member->next;
    member->next->prev = member->prev;
    member->prev = other;
    member->next = other->next;
    other->next->prev = member;
    other->next = member;
    // Only the joining member takes other's owner; the members of its old ring keep theirs.
    member->owner = other->owner;
}

void RingSetOwner(RingMember* member, void* owner) {
    // The do-while visits a lone member too, and each member exactly once.
    RingMember* m = member;
    do {
        m->owner = owner;
        m = m->next;
    } while (m != member);
}

void RingDissolve(RingMember* member) {
    RingMember* m = member;
    do {
        // next is saved because RingInit overwrites it.
        RingMember* next = m->next;
        RingInit(m);
        m = next;
    } while (m != member);
}
