/*
 * Hands out block-aligned ranges of the archive file and takes them back. Free ranges live in two
 * B-trees kept in step: one is ordered by size for best-fit search, and one by offset for merging
 * neighbours. usedEnd marks the end of the used space and grows when no free range fits. Frees are
 * deferred: ExeArchiveAllocFree queues a range, ExeArchiveAllocBeginCommit moves the queue to
 * releasing, and only ExeArchiveAllocEndCommit returns those ranges to the trees, so blocks freed
 * during a commit are not reused before it ends.
 */
#include "ExeArchiveAlloc.h"
#include "EdError.h"

using namespace ExeArchive;

// Ties are broken by offset so equal-sized ranges stay distinct keys. A key with offset 0
// therefore finds the smallest fitting range, lowest offset first.
static int CompareBySize(const void* key, const void* item, void*) {
    const FreeRange* a = static_cast<const FreeRange*>(key);
    const FreeRange* b = static_cast<const FreeRange*>(item);
    if (a->size != b->size)
        return a->size < b->size ? -1 : 1;
    return a->offset < b->offset ? -1 : a->offset > b->offset ? 1 : 0;
}

static int CompareByOffset(const void* key, const void* item, void*) {
    const FreeRange* a = static_cast<const FreeRange*>(key);
    const FreeRange* b = static_cast<const FreeRange*>(item);
    if (a->offset != b->offset)
        return a->offset < b->offset ? -1 : 1;
    return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

static uint32_t RoundUp(const ArchiveBlockAllocator* alloc, uint32_t size) {
    // blockSize is a power of two, so with 4096 a size of 5000 rounds to 8192.
    uint64_t rounded = (uint64_t(size) + alloc->blockSize - 1) & ~uint64_t(alloc->blockSize - 1);
    ASSERT(rounded <= 0xffffffffu);
    return uint32_t(rounded);
}

void ExeArchiveAllocInit(ArchiveBlockAllocator* alloc, uint32_t blockSize) {
    ASSERT(blockSize && !(blockSize & (blockSize - 1)));
    alloc->blockSize = blockSize;
    alloc->usedEnd = 0;
    // The trees are set up only while compare is still null; later inits just clear them.
    if (!alloc->bySize.compare) {
        BTreeInit(&alloc->bySize, CompareBySize, sizeof(FreeRange));
        BTreeInit(&alloc->byOffset, CompareByOffset, sizeof(FreeRange));
    }
    BTreeClear(&alloc->bySize);
    BTreeClear(&alloc->byOffset);
    alloc->pending.Clear();
    alloc->releasing.Clear();
}

void ExeArchiveAllocDestroy(ArchiveBlockAllocator* alloc) {
    BTreeDestroy(&alloc->bySize);
    BTreeDestroy(&alloc->byOffset);
    alloc->pending.Free();
    alloc->releasing.Free();
}

static void InsertFree(ArchiveBlockAllocator* alloc, const FreeRange& r) {
    BTreeInsert(&alloc->bySize, &r);
    BTreeInsert(&alloc->byOffset, &r);
}

static void RemoveFree(ArchiveBlockAllocator* alloc, FreeRange r) {
    bool a = BTreeRemove(&alloc->bySize, &r);
    bool b = BTreeRemove(&alloc->byOffset, &r);
    ASSERT(a && b);
}

uint64_t ExeArchiveAllocTake(ArchiveBlockAllocator* alloc, uint32_t size) {
    ASSERT(size);
    uint32_t rounded = RoundUp(alloc, size);
    FreeRange key{0, rounded};
    // Best fit: with a free range of 16384 bytes at 8192 and blocks of 4096, taking 5000 answers
    // 8192 and leaves 8192 bytes free at 16384.
    const FreeRange* found = static_cast<const FreeRange*>(BTreeFindAtLeast(&alloc->bySize, &key, nullptr));
    // When no free range fits, the range comes from the used end.
    if (!found) {
        uint64_t offset = alloc->usedEnd;
        alloc->usedEnd += rounded;
        return offset;
    }
    FreeRange r = *found;
    RemoveFree(alloc, r);
    if (r.size > rounded)
        InsertFree(alloc, FreeRange{r.offset + rounded, r.size - rounded});
    return r.offset;
}

void ExeArchiveAllocFree(ArchiveBlockAllocator* alloc, uint64_t offset, uint32_t size) {
    ASSERT(size && offset % alloc->blockSize == 0);
    // The range is only queued and stays in use until a commit's end releases it.
    alloc->pending.Add(FreeRange{offset, RoundUp(alloc, size)});
}

void ExeArchiveAllocBeginCommit(ArchiveBlockAllocator* alloc) {
    // Appends, so ranges already releasing stay there.
    alloc->releasing.AddRange(alloc->pending.Data(), alloc->pending.Count());
    alloc->pending.Clear();
}

static void Release(ArchiveBlockAllocator* alloc, FreeRange r) {
    uint64_t end = r.offset + r.size;
    ASSERT(end <= alloc->usedEnd);
    // A range inside the used space merges with neighbours that touch it, as long as the merged
    // size stays within 0xffff0000 so it still fits a 32-bit size.
    if (end < alloc->usedEnd) {
        FreeRange key{r.offset, 0};
        // A key with size 0 sorts before any range at this offset, so FindBelow gives the nearest
        // range starting lower and FindAtLeast the nearest starting at or above it.
        const FreeRange* before = static_cast<const FreeRange*>(BTreeFindBelow(&alloc->byOffset, &key, nullptr));
        if (before) {
            ASSERT(before->offset + before->size <= r.offset);  // a double free overlaps
            if (before->offset + before->size == r.offset && uint64_t(before->size) + r.size <= 0xffff0000u) {
                FreeRange b = *before;
                RemoveFree(alloc, b);
                r.offset = b.offset;
                r.size += b.size;
            }
        }
        const FreeRange* after = static_cast<const FreeRange*>(BTreeFindAtLeast(&alloc->byOffset, &key, nullptr));
        if (after) {
            ASSERT(after->offset >= end);
            if (after->offset == end && uint64_t(after->size) + r.size <= 0xffff0000u) {
                FreeRange a = *after;
                RemoveFree(alloc, a);
                r.size += a.size;
            }
        }
        InsertFree(alloc, r);
        return;
    }
    // A range reaching usedEnd is not kept as free; the used end falls back to the range's start.
    alloc->usedEnd = r.offset;
    BTreeIter iter;
    const FreeRange* highest = static_cast<const FreeRange*>(BTreeIterFirst(&iter, &alloc->byOffset));
    FreeRange h = highest ? *highest : FreeRange{};
    BTreeIterClose(&iter);
    if (highest) {
        ASSERT(h.offset + h.size <= alloc->usedEnd);
        if (h.offset + h.size == alloc->usedEnd) {
            RemoveFree(alloc, h);
            alloc->usedEnd = h.offset;
        }
    }
}

void ExeArchiveAllocEndCommit(ArchiveBlockAllocator* alloc) {
    for (const FreeRange& r : alloc->releasing)
        Release(alloc, r);
    alloc->releasing.Clear();
}

void ExeArchiveAllocRebuild(ArchiveBlockAllocator* alloc, uint32_t blockSize, const Extent* extents,
                            uint32_t count) {
    ExeArchiveAllocInit(alloc, blockSize);
    uint64_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Extents must be sorted and must not overlap.
        ASSERT(extents[i].offset >= end);
        // A gap can exceed 4 GB only in a file of that size; split it.
        while (extents[i].offset > end) {
            uint64_t gap = extents[i].offset - end;
            // A 5 GB gap goes in as pieces of 2 GB, 2 GB and 1 GB.
            uint32_t piece = gap > 0x80000000u ? 0x80000000u : uint32_t(gap);
            alloc->pending.Add(FreeRange{end, piece});
            end += piece;
        }
        end = extents[i].offset + RoundUp(alloc, extents[i].size);
    }
    alloc->usedEnd = end;
    // Committing at once puts the gaps straight into the trees, merged with their neighbours.
    ExeArchiveAllocBeginCommit(alloc);
    ExeArchiveAllocEndCommit(alloc);
}

uint32_t ExeArchiveAllocFreeRangeCount(const ArchiveBlockAllocator* alloc) {
    uint32_t n = 0;
    BTreeIter iter;
    // Counts by walking the whole offset tree.
    for (void* r = BTreeIterFirst(&iter, const_cast<BTree*>(&alloc->byOffset)); r; r = BTreeIterNext(&iter))
        ++n;
    return n;
}
