#pragma once
#include <cstdint>
#include "Array.h"
#include "List.h"

// A binary min-heap of elements that embed their own PriQLink, ordered by a
// signed 32-bit key compared by wrap-around difference (so due times in
// milliseconds compare correctly across the wrap), equal keys by the
// sequence the owner stores in the link. The queue writes the owner and the
// position into the link on every move, so an element can be removed or
// re-keyed in place. No locking.

struct PriQ;

struct PriQLink {
    void* unused;       // not touched by the queue
    PriQ* owner;        // null while not queued
    uint32_t position;  // index in the heap while queued
    int32_t key;
    uint32_t sequence;  // set by the owner: the queue never assigns it
};

struct PriQ {
    int32_t offset = kListOffsetUnset;  // of the PriQLink inside each element
    Array<void*> items{64};             // items[0] comes first
};

// a comes before b.
bool PriQBefore(const PriQLink* a, const PriQLink* b);

void PriQInit(PriQ* queue, int32_t linkOffset);
PriQLink* PriQLinkOf(const PriQ* queue, const void* element);
// The element must not be queued.
void PriQPush(PriQ* queue, void* element);
void* PriQFirst(const PriQ* queue);
// Removes and returns the element at position.
void* PriQRemoveAt(PriQ* queue, uint32_t position);
void* PriQPop(PriQ* queue);
// Removes an element queued here, by the position in its link.
void PriQRemove(PriQ* queue, void* element);
inline uint32_t PriQCount(const PriQ* queue) { return queue->items.count; }

#define PRIQ_OFFSET(Type, member) int32_t(offsetof(Type, member))
