/*
 * Keeps a binary min-heap of element pointers in items. Each element embeds a PriQLink at the
 * offset given to PriQInit. Place writes an element into a slot and records the owner and position
 * in its link, so PriQRemove finds an element's slot without searching. A push appends a slot and
 * sifts up. A removal moves the last element into the hole and sifts it up or down. PriQInit must
 * run once before any other call.
 */
#include "PriQ.h"
#include "EdError.h"

bool PriQBefore(const PriQLink* a, const PriQLink* b) {
    // Example: key 5 against key -16 (0xFFFFFFF0) gives difference 21, so -16 comes first, as a
    // due time just before the wrap should. This holds only while the keys lie within 2^31 of each
    // other.
    int32_t difference = int32_t(uint32_t(a->key) - uint32_t(b->key));
    if (difference)
        return difference < 0;
    // Ties on key fall back to a plain unsigned sequence comparison, with no wrap-around.
    return a->sequence < b->sequence;
}

PriQLink* PriQLinkOf(const PriQ* queue, const void* element) {
    // The const_cast lets read-only callers such as PriQFirst's users get a writable link.
    return reinterpret_cast<PriQLink*>(static_cast<char*>(const_cast<void*>(element)) + queue->offset);
}

void PriQInit(PriQ* queue, int32_t linkOffset) {
    // The offset must still be unset, so a queue is initialised once.
    ASSERT_AS(queue && queue->offset == kListOffsetUnset && linkOffset != kListOffsetUnset, "PriQ.h");
    queue->offset = linkOffset;
}

static void Place(PriQ* queue, void* element, uint32_t position) {
    queue->items.data[position] = element;
    PriQLink* link = PriQLinkOf(queue, element);
    link->owner = queue;
    link->position = position;
}

// Returns whether the element moved.
static bool SiftUp(PriQ* queue, void* element, uint32_t i) {
    uint32_t start = i;
    const PriQLink* link = PriQLinkOf(queue, element);
    // Parents move down into the hole until the element's place is found; the element itself is
    // written only once, at the end. Example: i=5 has parent 2.
    while (i > 0) {
        uint32_t parent = (i - 1) / 2;
        void* above = queue->items.data[parent];
        // The comparison is strict, so the element does not rise above a parent that ties with it.
        if (!PriQBefore(link, PriQLinkOf(queue, above)))
            break;
        Place(queue, above, i);
        i = parent;
    }
    Place(queue, element, i);
    return i != start;
}

static void SiftDown(PriQ* queue, void* element, uint32_t i) {
    uint32_t n = queue->items.count;
    const PriQLink* link = PriQLinkOf(queue, element);
    // The children of i are 2i+1 and 2i+2; for example i=1 has children 3 and 4. The earlier of
    // the two is picked.
    for (uint32_t c = 2 * i + 1; c < n; c = 2 * i + 1) {
        if (c + 1 < n && PriQBefore(PriQLinkOf(queue, queue->items.data[c + 1]),
                                    PriQLinkOf(queue, queue->items.data[c])))
            ++c;
        void* child = queue->items.data[c];
        // On a tie the child moves up and the element keeps sinking.
        if (PriQBefore(link, PriQLinkOf(queue, child)))
            break;
        Place(queue, child, i);
        i = c;
    }
    Place(queue, element, i);
}

void PriQPush(PriQ* queue, void* element) {
    ASSERT_AS(queue && element && queue->offset != kListOffsetUnset, "PriQ.h");
    ASSERT_AS(!PriQLinkOf(queue, element)->owner, "PriQ.h");
    queue->items.Grow(1);
    // The new last slot is filled by SiftUp's final Place.
    SiftUp(queue, element, queue->items.count - 1);
}

void* PriQFirst(const PriQ* queue) {
    ASSERT_AS(queue && queue->offset != kListOffsetUnset, "PriQ.h");
    return queue->items.count ? queue->items.data[0] : nullptr;
}

void* PriQRemoveAt(PriQ* queue, uint32_t position) {
    ASSERT_AS(queue && queue->offset != kListOffsetUnset, "PriQ.h");
    void* removed = queue->items[position];
    // If the removed element was the last one, position equals the new count and nothing refills
    // the hole. For example, with 5 elements, removing position 4 leaves 4 and stops here.
    void* last = queue->items.Pop();
    // The last element came from another subtree, so it may belong above or below the hole.
    // SiftDown runs only if it did not rise.
    if (position < queue->items.count && !SiftUp(queue, last, position))
        SiftDown(queue, last, position);
    // Clearing owner lets the element be pushed again, since PriQPush asserts owner is null.
    // position is left stale.
    PriQLinkOf(queue, removed)->owner = nullptr;
    return removed;
}

void* PriQPop(PriQ* queue) {
    // Unlike PriQFirst, which returns null on an empty queue, popping an empty queue asserts.
    ASSERT_AS(queue && queue->items.count, "PriQ.h");
    return PriQRemoveAt(queue, 0);
}

void PriQRemove(PriQ* queue, void* element) {
    ASSERT_AS(queue && element && queue->offset != kListOffsetUnset, "PriQ.h");
    PriQLink* link = PriQLinkOf(queue, element);
    // Checks that the link agrees with the heap before trusting its position.
    ASSERT_AS(link->owner == queue && link->position < queue->items.count &&
              queue->items.data[link->position] == element, "PriQ.h");
    PriQRemoveAt(queue, link->position);
}
