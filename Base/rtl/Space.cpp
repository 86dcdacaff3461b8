#include "Space.h"
#include "EdError.h"
#include "Hash.h"
#include "Mem.h"
#include "OsLock.h"
#include "PriQ.h"
#include <cstring>

namespace Space {
struct CBlock {
    void* bytes;
    uint32_t size;
    PriQLink queue;  // owner null while the block is in use
    HashLink hash;   // by the address of the bytes
};

// The free queue keys blocks by the negated size: sizes stay at or below
// 64 KB, so the queue's signed difference is a plain comparison and the
// largest free block is on top.
struct CPool {
    PriQ freeBlocks;
    Hash<CBlock> table;
    OsLock lock;

    CPool() {
        PriQInit(&freeBlocks, PRIQ_OFFSET(CBlock, queue));
        table.Init(HASH_OFFSET(CBlock, hash), 8, 1024);
        OsLockInit(&lock);
    }
    ~CPool();
};
}  // namespace Space

using namespace Space;

static uint32_t AddressHash(const void* bytes) {
    return HashU32(uint32_t(reinterpret_cast<uintptr_t>(bytes)));
}

static CBlock* FindBlock(CPool* pool, const void* bytes) {
    return pool->table.Find(AddressHash(bytes), [bytes](const CBlock* b) { return b->bytes == bytes; });
}

// At exit every block must be back in the pool: one still in use would be
// freed under its user.
CPool::~CPool() {
    while (CBlock* block = table.First()) {
        ASSERT(block->queue.owner == &freeBlocks);
        table.Remove(block);
        MemFree(block->bytes);
        MemFree(block);
    }
    freeBlocks.items.Free();
    OsLockDelete(&lock);
}

static CPool s_pool;

static CBlock* NewBlock(CPool* pool, uint32_t size) {
    CBlock* block = static_cast<CBlock*>(MemAlloc(sizeof(CBlock), kMemZero, "Space", 0));
    block->bytes = MemAlloc(size, 0, "Space", 0);
    block->size = size;
    pool->table.Insert(block, AddressHash(block->bytes));
    return block;
}

void* SpaceAlloc(uint32_t size, bool zero) {
    ASSERT(size);
    CPool* pool = &s_pool;
    OsLockEnter(&pool->lock);
    CBlock* block;
    if (PriQCount(&pool->freeBlocks) && size <= kSpacePoolLimit) {
        block = static_cast<CBlock*>(PriQPop(&pool->freeBlocks));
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
    CPool* pool = &s_pool;
    OsLockEnter(&pool->lock);
    CBlock* block = FindBlock(pool, bytes);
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
    CBlock* block = FindBlock(&s_pool, bytes);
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
