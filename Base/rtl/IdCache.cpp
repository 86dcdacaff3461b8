/*
 * Keeps a set of nonzero ids in a power-of-two array of slots, probed linearly from id & mask,
 * where 0 marks an empty slot. An add that would pass two thirds first grows the table: it gathers
 * the held ids, resets to a larger size and reinserts them, so a probe always meets either the id
 * or an empty slot. Reset needs a count of 0, so every path that resizes zeroes the count first
 * and then recounts it from the inserts.
 */
#include "IdCache.h"
#include "Array.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>

uint32_t IdCacheSlotCount(const IdCache* cache) {
    return cache->slots ? cache->mask + 1 : 0;
}

void IdCacheReset(IdCache* cache, uint32_t n) {
    ASSERT(cache && cache->count == 0);
    // The limit keeps 2n four-byte slots within 32 bits: at most 2^29 slots, which is 2^31 bytes.
    ASSERT(n <= 0x10000000u);
    MemFree(cache->slots);
    cache->slots = nullptr;
    // The mask is all ones while no slots exist; Add sees a slot count of 0 and grows before any
    // probe uses the mask.
    cache->mask = 0xffffffffu;
    if (!n)
        return;
    uint32_t slots = 1;
    while (slots < 2 * n)
        slots *= 2;
    cache->slots = static_cast<uint32_t*>(MemAlloc(slots * 4, kMemZero, "IdCache", 0));
    cache->mask = slots - 1;
}

static uint32_t Insert(IdCache* cache, uint32_t id) {
    uint32_t start = id & cache->mask;
    uint32_t i = start;
    do {
        uint32_t held = cache->slots[i];
        if (held == id)
            return 0;
        if (!held) {
            cache->slots[i] = id;
            return 1;
        }
        i = (i + 1) & cache->mask;
    } while (i != start);
    AssertFail("", __FILE__, __LINE__);  // full: the load limit was not kept
}

// Appends the held ids in slot order.
static void Gather(const IdCache* cache, Array<uint32_t>* into) {
    uint32_t slots = IdCacheSlotCount(cache);
    for (uint32_t i = 0; i < slots; ++i)
        if (cache->slots[i])
            into->Add(cache->slots[i]);
}

uint32_t IdCacheAdd(IdCache* cache, uint32_t id) {
    ASSERT(cache && id);
    uint32_t slots = IdCacheSlotCount(cache);
    // Without slots (after a reset for no ids) or past two thirds, the
    // cache grows first instead of writing beyond its slots.
    if (!slots || uint64_t(cache->count + 1) * 3 > uint64_t(slots) * 2) {
        Array<uint32_t> held(64);
        Gather(cache, &held);
        // Growing from 8 slots that hold 5 ids: 6 × 3 > 16, so want = 8 and Reset makes 16 slots.
        // With no slots, want = 1 and Reset makes 2.
        uint32_t want = held.count + 1 > slots ? held.count + 1 : slots;
        cache->count = 0;
        IdCacheReset(cache, want);
        for (uint32_t h : held)
            cache->count += Insert(cache, h);
    }
    return Insert(cache, id);
}

void IdCacheAddMany(IdCache* cache, uint32_t n, const uint32_t* ids) {
    ASSERT(cache && (ids || !n));
    // The fast path runs only when all the new ids fit under two thirds, so no IdCacheAdd call
    // regrows. Otherwise one rebuild is sized for the held ids plus the new ones, and Insert
    // counts any duplicate only once.
    if (uint64_t(n + uint64_t(cache->count)) * 3 < uint64_t(IdCacheSlotCount(cache)) * 2) {
        for (uint32_t i = 0; i < n; ++i)
            cache->count += IdCacheAdd(cache, ids[i]);
        return;
    }
    Array<uint32_t> all(64);
    Gather(cache, &all);
    all.AddRange(ids, n);
    IdCacheRebuild(cache, all.count, all.data);
}

void IdCacheRebuild(IdCache* cache, uint32_t n, const uint32_t* ids) {
    ASSERT(cache && (ids || !n));
    cache->count = 0;
    IdCacheReset(cache, n);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT(ids[i]);
        cache->count += Insert(cache, ids[i]);
    }
}

uint32_t IdCacheContains(const IdCache* cache, uint32_t id) {
    ASSERT(cache);
    if (!cache->count || !cache->slots)
        return 0;
    uint32_t start = id & cache->mask;
    uint32_t i = start;
    do {
        uint32_t held = cache->slots[i];
        if (held == id)
            return 1;
        if (!held)
            return 0;
        i = (i + 1) & cache->mask;
    } while (i != start);
    return 0;
}

void IdCacheClear(IdCache* cache) {
    ASSERT(cache);
    if (cache->slots)
        memset(cache->slots, 0, size_t(cache->mask + 1) * 4);
    cache->count = 0;
}

void IdCacheDestroy(IdCache* cache) {
    MemFree(cache->slots);
    *cache = IdCache{};
}
