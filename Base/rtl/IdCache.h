#pragma once
#include <cstdint>

// An open-addressing set of nonzero 32-bit ids that tells quickly whether an
// id was seen before. The load stays below two thirds. The owner counts the
// ids that IdCacheAdd reports added (count); IdCacheAddMany and
// IdCacheRebuild keep the count themselves. No locking.
struct IdCache {
    uint32_t count = 0;       // ids held
    uint32_t mask = 0;        // slot count - 1 (all ones without slots)
    uint32_t* slots = nullptr;  // 0 = empty
};

// 1 when added, 0 when already present. A cache without slots, or one that
// would pass its load limit, is first rebuilt larger.
uint32_t IdCacheAdd(IdCache* cache, uint32_t id);
void IdCacheAddMany(IdCache* cache, uint32_t n, const uint32_t* ids);
uint32_t IdCacheContains(const IdCache* cache, uint32_t id);
// For a cache holding no ids: slot count = the smallest power of two not
// below 2n (none for n = 0), all zero.
void IdCacheReset(IdCache* cache, uint32_t n);
void IdCacheRebuild(IdCache* cache, uint32_t n, const uint32_t* ids);
// Empties the cache; the slot count stays.
void IdCacheClear(IdCache* cache);
void IdCacheDestroy(IdCache* cache);
uint32_t IdCacheSlotCount(const IdCache* cache);
