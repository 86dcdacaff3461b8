#pragma once
#include <cstdint>

// A pool of fixed-size blocks for frequent small records. Chunks double from
// max(256 / size, 1) blocks up to max(32768 / size, 512); blocks go back to
// the pool's free chain and chunks to the heap only in PoolFreeAll. The
// owner passes the same block size on every call. No locking.
struct Pool {
    void* freeBlocks = nullptr;   // first word of each free block links the next
    void* chunks = nullptr;       // first word of each chunk links the previous
    uint32_t blocksPerChunk = 0;  // of the last chunk made
};

// size >= the size of a pointer; sourceFile names the owner in heap reports.
void* PoolAlloc(Pool* pool, uint32_t blockSize, const char* sourceFile);
void PoolFree(Pool* pool, void* block);
void PoolFreeAll(Pool* pool);

// Members of one ring are linked in a circle and record the same owner.
struct RingMember {
    RingMember* prev;
    RingMember* next;
    void* owner;
};

// A ring of its own, without owner.
void RingInit(RingMember* member);
// Takes member out of its ring and links it into other's ring, after other,
// with other's owner.
void RingJoin(RingMember* member, RingMember* other);
void RingSetOwner(RingMember* member, void* owner);
// Every member of the ring becomes a ring of its own with no owner.
void RingDissolve(RingMember* member);
