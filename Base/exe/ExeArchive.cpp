/*
 * Maintains an open archive's in-memory tables and the operations on them. MFT entries hold each
 * stored stream's offset, size and CRC, and are chained from a head entry through next, one entry
 * per stream. Directory slots map file ids to heads. Each id also has an IdNode that sits in a
 * power-of-two hash bucket and in a doubly linked list of the ids sharing its head, so aliases
 * share content. Write, Delete and Alias change the tables, mark the archive modified and call
 * ArchiveCommitIfIdle, while freed byte ranges go to the block allocator. ArchiveInstallTables
 * adopts tables loaded from disk and reconciles the directory with the MFT.
 */
#include "ExeArchiveLocal.h"
#include "Crc.h"
#include "EdError.h"
#include "Log.h"
#include <cstring>

using namespace ExeArchive;

uint32_t ArchiveGetGeneration(const ExeArchiveObject* a) {
    // The descriptor occupies the first bytes of entry storage and is copied out rather than read
    // in place. The table must not be empty.
    MftDescriptor d;
    memcpy(&d, a->entries.Data(), sizeof(d));
    return d.generation;
}

void ArchiveSetDescriptor(ExeArchiveObject* a, uint32_t generation, uint32_t count) {
    // Rewrites the descriptor with the given generation and entry count; its other fields are
    // zero.
    MftDescriptor d{kMftMagic, generation, 0, count, 0};
    memcpy(a->entries.Data(), &d, sizeof(d));
}

// ---- Directory: hash by id, per-head id lists, slots ----

static IdNode* FindId(const ExeArchiveObject* a, uint32_t id) {
    // No buckets exist until the first id is linked, nor after ArchiveClearTables.
    if (a->buckets.Empty())
        return nullptr;
    // Bucket counts are powers of two, so masking the id picks the bucket.
    for (IdNode* n = a->buckets.data[id & (a->buckets.Count() - 1)]; n; n = n->nextInBucket) {
        if (n->id == id)
            return n;
    }
    return nullptr;
}

static void Rehash(ExeArchiveObject* a) {
    // Buckets follow the slot count, so lookups stay short at any size.
    uint32_t want = 16;
    // want ends as the largest power of two not above the slot count plus 512, and at least 16:
    // 1000 slots give 1512, hence 1024. It then doubles until it exceeds the id count.
    while (want * 2 <= a->slots.Count() + 512)
        want *= 2;
    while (want < a->idCount + 1)
        want *= 2;
    // The old array is detached field by field so that Make allocates fresh storage. Each node is
    // then pushed onto the front of its new bucket.
    Array<IdNode*> old;
    old.data = a->buckets.data, old.capacity = a->buckets.capacity, old.count = a->buckets.count;
    a->buckets.data = nullptr, a->buckets.capacity = 0, a->buckets.count = 0;
    a->buckets.Make(want);
    memset(a->buckets.Data(), 0, want * sizeof(IdNode*));
    for (IdNode* head : old) {
        for (IdNode* n = head; n;) {
            IdNode* next = n->nextInBucket;
            IdNode*& b = a->buckets.data[n->id & (want - 1)];
            n->nextInBucket = b;
            b = n;
            n = next;
        }
    }
}

// Links an id to a head; the slot is the caller's.
static IdNode* LinkId(ExeArchiveObject* a, uint32_t id, uint32_t head, uint32_t slot) {
    // Ids are nonzero, heads are file entries, and each id may be linked only once.
    ASSERT(id && head >= kFirstFileEntry && !FindId(a, id));
    // Growing once ids would outnumber buckets keeps the mean chain length at most one.
    if (a->idCount + 1 > a->buckets.Count())
        Rehash(a);
    IdNode* n = static_cast<IdNode*>(PoolAlloc(&a->nodePool, sizeof(IdNode), __FILE__));
    *n = IdNode{id, slot, head, nullptr, nullptr, nullptr};
    IdNode*& b = a->buckets.data[id & (a->buckets.Count() - 1)];
    n->nextInBucket = b;
    b = n;
    // headIds is indexed by head entry, and new positions are zeroed so they read as heads with no
    // ids.
    if (head >= a->headIds.Count()) {
        uint32_t old = a->headIds.Count();
        a->headIds.Grow(head + 1 - old);
        memset(a->headIds.Data() + old, 0, (head + 1 - old) * sizeof(IdNode*));
    }
    // New ids go to the front of the head's list; prevSameHead lets RemoveId unlink a node in
    // constant time.
    IdNode*& first = a->headIds.data[head];
    n->nextSameHead = first;
    if (first)
        first->prevSameHead = n;
    first = n;
    ++a->idCount;
    return n;
}

static void AddId(ExeArchiveObject* a, uint32_t id, uint32_t head) {
    uint32_t slot;
    // Freed slots are reused before the slot array grows.
    if (!a->freeSlots.Empty()) {
        slot = a->freeSlots.Pop();
    } else {
        slot = a->slots.Count();
        a->slots.Grow(1);
    }
    a->slots[slot] = DirectoryRecord{id, head};
    LinkId(a, id, head, slot);
}

// Answers the head when no id names it any more (the caller frees the chain), else 0.
static uint32_t RemoveId(ExeArchiveObject* a, uint32_t id) {
    IdNode* n = FindId(a, id);
    ASSERT(n);
    // Walking the bucket through pointers to links lets the node be spliced out without a previous
    // pointer.
    IdNode** link = &a->buckets.data[id & (a->buckets.Count() - 1)];
    while (*link != n)
        link = &(*link)->nextInBucket;
    *link = n->nextInBucket;
    // A node with no predecessor is first in its list, so headIds is updated instead.
    if (n->prevSameHead)
        n->prevSameHead->nextSameHead = n->nextSameHead;
    else
        a->headIds[n->head] = n->nextSameHead;
    if (n->nextSameHead)
        n->nextSameHead->prevSameHead = n->prevSameHead;
    a->slots[n->slot] = DirectoryRecord{0, 0};
    // A trailing slot shortens the array; any other slot goes on the free list.
    if (n->slot == a->slots.Count() - 1)
        a->slots.SetCount(n->slot);
    else
        a->freeSlots.Add(n->slot);
    uint32_t head = n->head;
    PoolFree(&a->nodePool, n);
    --a->idCount;
    // A nonzero answer means the head's id list is now empty.
    return a->headIds[head] ? 0 : head;
}

void ArchiveRemoveHeadIds(ExeArchiveObject* a, uint32_t head) {
    // Each RemoveId takes out the current first id. The chain stays allocated, since the head
    // returned by RemoveId is dropped here.
    while (head < a->headIds.Count() && a->headIds[head])
        RemoveId(a, a->headIds[head]->id);
}

// ---- MFT entries ----

static uint32_t NewEntry(ExeArchiveObject* a, uint32_t head, uint8_t stream) {
    uint32_t index;
    // Free indices are reused first, and the entry is reset to zero before its fields are set.
    if (!a->freeEntries.Empty()) {
        index = a->freeEntries.Pop();
    } else {
        index = a->entries.Count();
        a->entries.Grow(1);
    }
    MftEntry& e = a->entries[index];
    e = MftEntry{};
    e.stream = stream;
    // A head of 0 starts a new chain. Otherwise the new entry is spliced in right after the head,
    // so chain 5 -> 9 becomes 5 -> 12 -> 9 for new entry 12. A stream may appear only once per
    // chain.
    if (!head) {
        e.flags = kEntryInUse | kEntryHead;
    } else {
        for (uint32_t i = head; i; i = a->entries[i].next)
            ASSERT(a->entries[i].stream != stream);
        e.flags = kEntryInUse;
        e.next = a->entries[head].next;
        a->entries[head].next = index;
    }
    return index;
}

void ArchiveFreeChain(ExeArchiveObject* a, uint32_t head) {
    ASSERT(head >= kFirstFileEntry && head < a->entries.Count() && (a->entries[head].flags & kEntryHead));
    for (uint32_t i = head; i;) {
        MftEntry& e = a->entries[i];
        // next is read before the entry is zeroed, because zeroing clears it.
        uint32_t next = e.next;
        // The bytes go to the allocator's pending list and are not reused before a commit releases
        // them.
        if (e.size)
            ExeArchiveAllocFree(&a->alloc, e.offset, e.size);
        e = MftEntry{};
        if (i == a->entries.Count() - 1)
            a->entries.SetCount(i);
        else
            a->freeEntries.Add(i);
        i = next;
    }
    // Only a table's last entry shrinks it, and a free entry is never freed
    // again, so no index on the stack ever lies past the end.
}

void ArchiveStoreBytes(ExeArchiveObject* a, uint32_t index, uint32_t size, uint32_t trailerLength, uint32_t crc) {
    ASSERT(index < a->entries.Count() && trailerLength <= size);
    MftEntry& e = a->entries[index];
    // The old bytes are freed and new ones taken, so a rewrite never lands on blocks the committed
    // table points at. A size of 0 stores offset 0 and takes nothing.
    if (e.size)
        ExeArchiveAllocFree(&a->alloc, e.offset, e.size);
    e.offset = size ? ExeArchiveAllocTake(&a->alloc, size) : 0;
    ASSERT(index != kEntryHeader || e.offset == 0);
    e.size = size;
    e.trailerLength = uint16_t(trailerLength);
    // The header entry always keeps offset 0 and CRC 0.
    e.crc = index == kEntryHeader ? 0 : crc;
}

static uint32_t FindStream(const ExeArchiveObject* a, uint32_t head, uint8_t stream) {
    // Answers 0 when the stream is absent. This works because 0 never heads a file chain and a
    // next of 0 ends every chain.
    for (uint32_t i = head; i; i = a->entries[i].next) {
        if (a->entries[i].stream == stream)
            return i;
    }
    return 0;
}

// ---- Tables as a whole ----

void ArchiveClearTables(ExeArchiveObject* a, uint32_t blockSize) {
    // The pool releases all nodes at once, and the freed buckets make FindId answer null until ids
    // are linked again.
    a->entries.Clear();
    a->freeEntries.Clear();
    a->slots.Clear();
    a->freeSlots.Clear();
    a->buckets.Free();
    a->headIds.Clear();
    a->idCount = 0;
    PoolFreeAll(&a->nodePool);
    ExeArchiveAllocInit(&a->alloc, blockSize);
}

template <class T>
static void TakeArray(Array<T>* to, Array<T>* from) {
    // Frees the destination, moves the source's storage over and leaves the source empty.
    to->Free();
    to->data = from->data, to->capacity = from->capacity, to->count = from->count;
    from->data = nullptr, from->capacity = 0, from->count = 0;
}

void ArchiveInstallTables(ExeArchiveObject* a, LoadedTables* t) {
    ArchiveClearTables(a, a->header.blockSize);
    TakeArray(&a->entries, &t->entries);
    TakeArray(&a->slots, &t->directory);
    ExeArchiveAllocRebuild(&a->alloc, a->header.blockSize, t->extents.Data(), t->extents.Count());
    uint32_t n = a->entries.Count();
    // Lowest indices come back first.
    for (uint32_t i = n; i-- > kFirstFileEntry;) {
        if (!(a->entries[i].flags & kEntryInUse))
            a->freeEntries.Add(i);
    }
    // Reconcile: a directory head that is no MFT head loses its ids; an MFT
    // head that no id names is freed. Ids are linked in slot order.
    a->buckets.Free();
    // Each usable slot whose head is an in-use head entry inside the table is linked under its own
    // slot index. Any other slot is zeroed and later goes on the free list.
    for (uint32_t s = 0; s < a->slots.Count(); ++s) {
        DirectoryRecord& r = a->slots[s];
        if (!ExeArchiveDirectoryRecordUsable(r)) {
            r = DirectoryRecord{0, 0};
            continue;
        }
        if (r.head < kFirstFileEntry || r.head >= n || (a->entries[r.head].flags & (kEntryInUse | kEntryHead)) !=
                                                           (kEntryInUse | kEntryHead)) {
            LogPrintfA(2, "Entry %u exists in directory but not mft", r.head);
            r = DirectoryRecord{0, 0};
            continue;
        }
        // Each directory id must be unique, since LinkId asserts the id is not yet linked.
        LinkId(a, r.fileId, r.head, s);
    }
    // Empty slots at the end are trimmed, and the rest go on the free list highest first, like the
    // free entries.
    while (!a->slots.Empty() && !a->slots.Last().fileId)
        a->slots.SetCount(a->slots.Count() - 1);
    for (uint32_t s = a->slots.Count(); s-- > 0;) {
        if (!a->slots[s].fileId)
            a->freeSlots.Add(s);
    }
    // Count() is read on each pass because ArchiveFreeChain may shorten the table.
    for (uint32_t i = kFirstFileEntry; i < a->entries.Count(); ++i) {
        const MftEntry& e = a->entries[i];
        if ((e.flags & kEntryHead) && (i >= a->headIds.Count() || !a->headIds[i])) {
            LogPrintfA(2, "Entry %u exists in mft but not directory", i);
            ArchiveFreeChain(a, i);
        }
    }
}

// ---- Operations ----

uint32_t ExeArchiveFind(ExeArchiveObject* a, uint32_t id, uint8_t stream) {
    IdNode* n = FindId(a, id);
    return n ? FindStream(a, n->head, stream) : 0;
}

uint32_t ExeArchiveGetInfo(ExeArchiveObject* a, uint32_t id, uint8_t stream, uint32_t* size,
                           uint32_t* trailerLength) {
    // An absent stream reports size and trailer length 0 along with index 0.
    uint32_t index = ExeArchiveFind(a, id, stream);
    *size = index ? a->entries[index].size : 0;
    *trailerLength = index ? a->entries[index].trailerLength : 0;
    return index;
}

bool ExeArchiveRead(ExeArchiveObject* a, uint32_t entry, void* destination, uint32_t* crc) {
    // Only queues the read through the file layer. The CRC comes back so the caller can check the
    // bytes once the read completes.
    ASSERT(entry >= kFirstFileEntry && entry < a->entries.Count() && (a->entries[entry].flags & kEntryInUse));
    const MftEntry& e = a->entries[entry];
    *crc = e.crc;
    return a->callbacks.read(a->callbacks.owner, e.offset, e.size, destination);
}

uint32_t ExeArchiveWrite(ExeArchiveObject* a, uint32_t id, uint8_t stream, const void* bytes, uint32_t size,
                         uint32_t trailerLength) {
    ASSERT(a->writable && id && trailerLength <= size && trailerLength <= 0xffff && (bytes || !size));
    // The first change since a commit began goes through ArchiveMarkModified.
    if (!a->modified)
        ArchiveMarkModified(a);
    IdNode* n = FindId(a, id);
    uint32_t head = n ? n->head : 0;
    // An unknown id gets a new head entry for this stream and a directory slot. A known id reuses
    // its stream's entry or adds one to its chain, which every alias of the id shares.
    if (!head) {
        head = NewEntry(a, 0, stream);
        AddId(a, id, head);
    }
    uint32_t index = FindStream(a, head, stream);
    if (!index)
        index = NewEntry(a, head, stream);
    // The CRC covers all size bytes, the trailer included.
    ArchiveStoreBytes(a, index, size, trailerLength, CrcCompute(0, bytes, size));
    // The bytes go to the offset just taken, never to the stream's previous blocks.
    if (size)
        ArchiveWrite(a, a->entries[index].offset, bytes, size);
    ArchiveCommitIfIdle(a);
    return index;
}

static void Changed(ExeArchiveObject* a) {
    if (!a->modified)
        ArchiveMarkModified(a);
    ArchiveCommitIfIdle(a);
}

bool ExeArchiveDelete(ExeArchiveObject* a, uint32_t id) {
    ASSERT(a->writable);
    if (!FindId(a, id))
        return false;
    // The chain is freed only when the deleted id was the last one naming its head.
    if (uint32_t head = RemoveId(a, id))
        ArchiveFreeChain(a, head);
    Changed(a);
    return true;
}

bool ExeArchiveAlias(ExeArchiveObject* a, uint32_t newId, uint32_t existingId) {
    ASSERT(a->writable && newId);
    IdNode* existing = FindId(a, existingId);
    if (!existing)
        return false;
    // Aliasing an id to itself, or to the head it already names, changes nothing and marks nothing
    // modified.
    if (newId == existingId)
        return true;
    uint32_t head = existing->head;
    if (IdNode* old = FindId(a, newId)) {
        if (old->head == head)
            return true;
        // newId's previous content is dropped, and freed when no other id named it.
        if (uint32_t lost = RemoveId(a, newId))
            ArchiveFreeChain(a, lost);
    }
    AddId(a, newId, head);
    Changed(a);
    return true;
}

bool ExeArchiveGetIdRange(ExeArchiveObject* a, uint32_t id, uint32_t* lowest, uint32_t* highest) {
    IdNode* n = FindId(a, id);
    // Fails for an absent id, or for one whose head is not a head entry inside the table.
    if (!n || n->head >= a->entries.Count() || !(a->entries[n->head].flags & kEntryHead))
        return false;
    *lowest = *highest = id;
    // Scans every id sharing the head, so ids 7, 3 and 12 give a range of 3 to 12.
    for (IdNode* m = a->headIds[n->head]; m; m = m->nextSameHead) {
        if (m->id < *lowest)
            *lowest = m->id;
        if (m->id > *highest)
            *highest = m->id;
    }
    return true;
}

void ExeArchiveEnumerate(ExeArchiveObject* a, Array<ExeArchiveStreamRecord>* records) {
    // Appends to records without clearing them: one record per stream of each head that has ids,
    // each carrying that head's id range.
    for (uint32_t head = kFirstFileEntry; head < a->headIds.Count(); ++head) {
        IdNode* first = a->headIds[head];
        if (!first)
            continue;
        uint32_t lowest = first->id, highest = first->id;
        for (IdNode* m = first; m; m = m->nextSameHead) {
            lowest = m->id < lowest ? m->id : lowest;
            highest = m->id > highest ? m->id : highest;
        }
        for (uint32_t i = head; i; i = a->entries[i].next) {
            const MftEntry& e = a->entries[i];
            records->Add(ExeArchiveStreamRecord{e.offset, e.size + e.trailerLength, e.stream, 0, 0, lowest, highest});
        }
    }
}

void ExeArchiveGetState(ExeArchiveObject* a, ExeArchiveState* s) {
    // Copies a snapshot of the state and changes nothing.
    s->generation = ArchiveGetGeneration(a);
    s->commitState = a->state;
    s->modified = a->modified;
    s->autoCommit = a->autoCommit;
    s->failed = a->failed;
    s->headerFlags = a->header.flags;
    s->blockSize = a->header.blockSize;
    s->usedEnd = a->alloc.usedEnd;
    s->mftOffset = a->header.mftOffset;
    s->mftSize = a->header.mftSize;
    s->entryCount = a->entries.Count();
    s->slotCount = a->slots.Count();
    s->freeRanges = ExeArchiveAllocFreeRangeCount(&a->alloc);
    s->commits = a->commits;
}
