#pragma once
#include <cstdint>
#include "Array.h"
#include "BTree.h"
#include "ExeArchiveFormat.h"

// The archive's block allocator: whole blocks, best fit, and no reuse of a
// freed range until a commit that began after the free has completed, so
// the blocks that the last complete table on disk refers to are never
// overwritten. No locking: the file layer's lock covers the archive.
namespace ExeArchive {

struct FreeRange {
    uint64_t offset;
    uint32_t size;      // a multiple of the block size
};

struct ArchiveBlockAllocator {
    uint32_t blockSize = kCreateBlockSize;
    uint64_t usedEnd = 0;           // end of the last block in use
    BTree bySize;                   // FreeRange by (size, offset)
    BTree byOffset;                 // FreeRange by (offset, size)
    Array<FreeRange> pending;       // P: freed since the last commit began
    Array<FreeRange> releasing;     // R: freed before the commit in progress began
};

}  // namespace ExeArchive

void ExeArchiveAllocInit(ExeArchive::ArchiveBlockAllocator* alloc, uint32_t blockSize);
void ExeArchiveAllocDestroy(ExeArchive::ArchiveBlockAllocator* alloc);
// Clears everything, then makes the gaps between the extents (sorted by
// offset, as a table check gives them) free at once.
void ExeArchiveAllocRebuild(ExeArchive::ArchiveBlockAllocator* alloc, uint32_t blockSize,
                            const ExeArchive::Extent* extents, uint32_t count);
// size > 0; answers the offset of size bytes rounded up to whole blocks.
uint64_t ExeArchiveAllocTake(ExeArchive::ArchiveBlockAllocator* alloc, uint32_t size);
// Queues the range on P; it becomes free only through a whole commit.
void ExeArchiveAllocFree(ExeArchive::ArchiveBlockAllocator* alloc, uint64_t offset, uint32_t size);
// A commit begins: P goes onto the end of R.
void ExeArchiveAllocBeginCommit(ExeArchive::ArchiveBlockAllocator* alloc);
// The commit completed: R becomes free space (or lowers the used end).
void ExeArchiveAllocEndCommit(ExeArchive::ArchiveBlockAllocator* alloc);
uint32_t ExeArchiveAllocFreeRangeCount(const ExeArchive::ArchiveBlockAllocator* alloc);
