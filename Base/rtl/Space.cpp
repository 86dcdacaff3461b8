#include "Space.h"
#include "EdError.h"
#include "Hash.h"
#include "Mem.h"
#include "OsLock.h"
#include "PriQ.h"
#include <cstring>

struct SpaceBlock {
    void* bytes;
    uint32_t size;
    PriQLink queue;  // owner null while the block is in use
    HashLink hash;   // by the address of the bytes
};

// The free queue keys blocks by the negated size: sizes stay at or below
// 64 KB, so the queue's signed difference is a plain comparison and the
// largest free block is on top.
struct SpacePool {
    PriQ freeBlocks;
    Hash<SpaceBlock> table;
    OsLock lock;

    SpacePool() {
        PriQInit(&freeBlocks, PRIQ_OFFSET(SpaceBlock, queue));
        table.Init(HASH_OFFSET(SpaceBlock, hash), 8, 1024);
        OsLockInit(&lock);
    }
    ~SpacePool();
};

static uint32_t AddressHash(const void* bytes) {
    return HashU32(uint32_t(reinterpret_cast<uintptr_t>(bytes)));
}

static SpaceBlock* FindBlock(SpacePool* pool, const void* bytes) {
    return pool->table.Find(AddressHash(bytes), [bytes](const SpaceBlock* b) { return b->bytes == bytes; });
}

// At exit every block must be back in the pool: one still in use would be
// freed under its user.
SpacePool::~SpacePool() {
    while (SpaceBlock* block = table.First()) {
        ASSERT(block->queue.owner == &freeBlocks);
        table.Remove(block);
        MemFree(block->bytes);
        MemFree(block);
    }
    freeBlocks.items.Free();
    OsLockDelete(&lock);
}

static SpacePool s_pool;

static SpaceBlock* NewBlock(SpacePool* pool, uint32_t size) {
    SpaceBlock* block = static_cast<SpaceBlock*>(MemAlloc(sizeof(SpaceBlock), kMemZero, "Space", 0));
    block->bytes = MemAlloc(size, 0, "Space", 0);
    block->size = size;
    pool->table.Insert(block, AddressHash(block->bytes));
    return block;
}

void* SpaceAlloc(uint32_t size, bool zero) {
    ASSERT(size);
    SpacePool* pool = &s_pool;
    OsLockEnter(&pool->lock);
    SpaceBlock* block;
    if (PriQCount(&pool->freeBlocks) && size <= kSpacePoolLimit) {
        block = static_cast<SpaceBlock*>(PriQPop(&pool->freeBlocks));
        if (block->size < size) {
            // The old contents are not kept, so a block that cannot grow
            // where it lies is replaced rather than copied.
            pool->table.Remove(block);
            if (!MemRealloc(block->bytes, size, kMemInPlace, "Space", 0)) {
                MemFree(block->bytes);
                block->bytes = MemAlloc(size, 0, "Space", 0);
            }
            block->size = size;
            pool->table.Insert(block, AddressHash(block->bytes));
        }
    } else {
        block = NewBlock(pool, size);
    }
    void* bytes = block->bytes;
    OsLockLeave(&pool->lock);
    if (zero)
        memset(bytes, 0, size);
    return bytes;
}

void SpaceFree(void* bytes) {
    if (!bytes)
        return;
    SpacePool* pool = &s_pool;
    OsLockEnter(&pool->lock);
    SpaceBlock* block = FindBlock(pool, bytes);
    ASSERT(block && !block->queue.owner);
    if (block->size <= kSpacePoolLimit) {
        block->queue.key = int32_t(0u - block->size);
        block->queue.sequence = 0;
        PriQPush(&pool->freeBlocks, block);
        OsLockLeave(&pool->lock);
        return;
    }
    pool->table.Remove(block);
    OsLockLeave(&pool->lock);
    MemFree(block->bytes);
    MemFree(block);
}

uint32_t SpaceBlockSize(const void* bytes) {
    OsLockEnter(&s_pool.lock);
    SpaceBlock* block = FindBlock(&s_pool, bytes);
    ASSERT(block);
    uint32_t size = block->size;
    OsLockLeave(&s_pool.lock);
    return size;
}

uint32_t SpaceFreeCount() {
    OsLockEnter(&s_pool.lock);
    uint32_t n = PriQCount(&s_pool.freeBlocks);
    OsLockLeave(&s_pool.lock);
    return n;
}
