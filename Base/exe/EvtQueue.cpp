#include "EvtLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>

static uint32_t Align4(uint32_t n) { return (n + 3) & ~3u; }

uint8_t* EvtQueueBlockData(EvtQueueBlock* block) { return reinterpret_cast<uint8_t*>(block + 1); }

void EvtQueueInit(EvtQueue* queue, uint32_t flags) {
    queue->flags = flags;
    OsLockInit(&queue->lock);
}

static void FreeBlocks(List* list) {
    while (auto* block = ListFirstAs<EvtQueueBlock>(list)) {
        ListUnlink(&block->link);
        MemFree(block);
    }
}

void EvtQueueFree(EvtQueue* queue) {
    FreeBlocks(&queue->blocks);
    FreeBlocks(&queue->spares);
    OsLockDelete(&queue->lock);
}

static bool Fits(const EvtQueueBlock* block, uint32_t bytes) {
    return block->write <= block->capacity && bytes <= block->capacity - block->write;
}

// A block with room for bytes at the end of the queue, with the lock held:
// the last block when the record fits behind it, else the first spare that
// is large enough, else a new one. Records never span blocks.
static EvtQueueBlock* BlockFor(EvtQueue* queue, uint32_t bytes) {
    auto* last = ListLastAs<EvtQueueBlock>(&queue->blocks);
    if (last && Fits(last, bytes))
        return last;
    EvtQueueBlock* block = nullptr;
    for (auto* spare = ListFirstAs<EvtQueueBlock>(&queue->spares); spare;
         spare = ListNextAs(&queue->spares, spare)) {
        if (spare->capacity >= bytes) {
            block = spare;
            break;
        }
    }
    if (!block) {
        uint32_t capacity = bytes > kEvtQueueBlockBytes ? (bytes + 1023) & ~1023u : kEvtQueueBlockBytes;
        block = static_cast<EvtQueueBlock*>(MemAlloc(sizeof(EvtQueueBlock) + capacity, 0, "EvtQueue", __LINE__));
        ListLinkConstruct(&block->link, LIST_OFFSET(EvtQueueBlock, link));
        block->capacity = capacity;
    }
    block->read = 0;
    block->write = 0;
    ListInsert(&queue->blocks, block, kListBefore, nullptr);
    return block;
}

uint32_t EvtQueuePush(EvtQueue* queue, uint32_t kind, uint32_t size, const void* payload, uint32_t extraSize,
                      const void* extra, bool external) {
    ASSERT(payload || !size);
    ASSERT(extra || !extraSize);
    ASSERT(kind < kEvtExternalBit);
    // The record's size word is 16 bits: a larger record would wrap it and
    // the reader would walk into the middle of the payload.
    ASSERT(size <= 0xFFFF && extraSize <= 0xFFFF - size);
    uint32_t total = size + extraSize;
    uint16_t header[2] = {uint16_t(kind | (external ? kEvtExternalBit : 0)), uint16_t(total)};

    OsLockEnter(&queue->lock);
    if (queue->flags & kEvtQueueClosed) {
        OsLockLeave(&queue->lock);
        return 0;
    }
    if (kind == kEvtShutdown)
        queue->flags |= kEvtQueueClosed;
    EvtQueueBlock* block = BlockFor(queue, 4 + total);
    uint8_t* at = EvtQueueBlockData(block) + block->write;
    memcpy(at, header, 4);
    if (size)
        memcpy(at + 4, payload, size);
    if (extraSize)
        memcpy(at + 4 + size, extra, extraSize);
    block->write = Align4(block->write + 4 + total);
    OsLockLeave(&queue->lock);
    return 1;
}

uint32_t EvtQueuePushDefault(EvtQueue* queue, uint32_t kind, uint32_t size, const void* payload) {
    return EvtQueuePush(queue, kind, size, payload, 0, nullptr, (queue->flags & kEvtQueueExternal) != 0);
}

uint32_t EvtQueuePostRecord(EvtQueue* queue, uint32_t target, uint32_t code, uint32_t count,
                            const void* const* pieces, const uint32_t* sizes) {
    ASSERT(!count || (pieces && sizes));
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(pieces[i] || !sizes[i]);
        // The u16 size word holds total + 12: a larger post would wrap it.
        ASSERT(sizes[i] <= 0xFFFF - 12 && total <= 0xFFFF - 12 - sizes[i]);
        total += sizes[i];
    }
    OsLockEnter(&queue->lock);
    if (queue->flags & kEvtQueueClosed) {
        OsLockLeave(&queue->lock);
        return 0;
    }
    // The whole record is reserved at once: its size is known before the
    // first piece is copied, so no piece ever has to move to a new block.
    EvtQueueBlock* block = BlockFor(queue, 16 + total);
    uint8_t* at = EvtQueueBlockData(block) + block->write;
    uint16_t kindWord = uint16_t(kEvtPosted | ((queue->flags & kEvtQueueExternal) ? kEvtExternalBit : 0));
    uint16_t sizeWord = uint16_t(total + 12);
    memcpy(at, &kindWord, 2);
    memcpy(at + 2, &sizeWord, 2);
    EvtPostHeader head = {code, target, total};
    memcpy(at + 4, &head, 12);
    uint32_t offset = 16;
    for (uint32_t i = 0; i < count; ++i) {
        if (sizes[i])
            memcpy(at + offset, pieces[i], sizes[i]);
        offset += sizes[i];
    }
    block->write = Align4(block->write + 16 + total);
    OsLockLeave(&queue->lock);
    return 1;
}

static uint32_t UnreadBytes(const List* list) {
    uint32_t bytes = 0;
    for (auto* block = ListFirstAs<EvtQueueBlock>(list); block; block = ListNextAs(list, block))
        bytes += block->write - block->read;
    return bytes;
}

bool EvtQueueIsEmpty(EvtQueue* queue) { return EvtQueueBytes(queue) == 0; }

uint32_t EvtQueueBytes(EvtQueue* queue) {
    OsLockEnter(&queue->lock);
    uint32_t bytes = UnreadBytes(&queue->blocks);
    OsLockLeave(&queue->lock);
    return bytes;
}

void EvtQueueSetExternal(EvtQueue* queue, bool external) {
    OsLockEnter(&queue->lock);
    queue->flags = external ? (queue->flags | kEvtQueueExternal) : (queue->flags & ~kEvtQueueExternal);
    OsLockLeave(&queue->lock);
}

void EvtQueueReaderAttach(EvtQueueReader* reader, EvtQueue* queue) {
    reader->queue = queue;
    OsLockEnter(&queue->lock);
    // A busy queue keeps its spares; one that had nothing to read since the
    // last turn gives them back to the heap.
    if (!ListEmpty(&queue->blocks) && !ListEmpty(&queue->spares))
        FreeBlocks(&queue->spares);
    ListMoveRange(&reader->blocks, &queue->blocks, nullptr, nullptr, kListBefore, nullptr);
    OsLockLeave(&queue->lock);
}

bool EvtQueueReaderNext(EvtQueueReader* reader, const void** payload, uint32_t* kind, uint32_t* size,
                        bool* external) {
    for (;;) {
        auto* block = ListFirstAs<EvtQueueBlock>(&reader->blocks);
        if (!block)
            return false;
        if (block->read >= block->write) {
            EvtQueue* queue = reader->queue;
            OsLockEnter(&queue->lock);
            ListInsert(&queue->spares, block, kListBefore, nullptr);
            OsLockLeave(&queue->lock);
            continue;
        }
        uint8_t* at = EvtQueueBlockData(block) + block->read;
        uint16_t header[2];
        memcpy(header, at, 4);
        ASSERT(block->write - block->read >= 4u + header[1]);
        *kind = header[0] & ~kEvtExternalBit;
        *external = (header[0] & kEvtExternalBit) != 0;
        *size = header[1];
        *payload = at + 4;
        block->read = Align4(block->read + 4 + header[1]);
        return true;
    }
}

void EvtQueueReaderStepBack(EvtQueueReader* reader, uint32_t kind, uint32_t size, bool external) {
    auto* block = ListFirstAs<EvtQueueBlock>(&reader->blocks);
    ASSERT(block && block->read >= Align4(4 + size));
    block->read -= Align4(4 + size);
    uint16_t header[2];
    memcpy(header, EvtQueueBlockData(block) + block->read, 4);
    ASSERT(header[0] == uint16_t(kind | (external ? kEvtExternalBit : 0)) && header[1] == size);
}

void EvtQueueReaderClose(EvtQueueReader* reader) {
    EvtQueue* queue = reader->queue;
    OsLockEnter(&queue->lock);
    auto* first = ListFirstAs<EvtQueueBlock>(&reader->blocks);
    if (first && first->read >= first->write && !ListNext(&reader->blocks, first))
        ListInsert(&queue->spares, first, kListBefore, nullptr);
    // Unread blocks go back ahead of anything pushed meanwhile, so the events
    // keep their order.
    ListMoveRange(&queue->blocks, &reader->blocks, nullptr, nullptr, kListAfter, nullptr);
    OsLockLeave(&queue->lock);
}
