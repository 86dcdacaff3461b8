#include "IdCache.h"
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

TEST(IdCache, ResetSizes) {
    static const struct { uint32_t ids, slots; } kCases[] = {{3, 8}, {4, 8}, {5, 16}, {0, 0}, {1, 2}, {8, 16}, {9, 32}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ids);
        IdCache cache;
        IdCacheReset(&cache, c.ids);
        EXPECT_EQ(c.slots, IdCacheSlotCount(&cache));
        EXPECT_EQ(c.slots ? c.slots - 1 : 0xffffffffu, cache.mask);
        for (uint32_t i = 0; i < c.slots; ++i)
            EXPECT_EQ(0u, cache.slots[i]);
        IdCacheDestroy(&cache);
    }
}

TEST(IdCache, AddCountsOnceAndProbesPastTheEnd) {
    IdCache cache;
    IdCacheReset(&cache, 4);  // 8 slots
    EXPECT_EQ(0u, IdCacheContains(&cache, 7));  // empty: at once
    EXPECT_EQ(1u, IdCacheAdd(&cache, 7));
    cache.count += 1;         // the caller counts
    EXPECT_EQ(0u, IdCacheAdd(&cache, 7));
    EXPECT_EQ(1u, IdCacheAdd(&cache, 15));  // home slot 7 taken: wraps to slot 0
    cache.count += 1;
    EXPECT_EQ(15u, cache.slots[0]);
    EXPECT_EQ(1u, IdCacheContains(&cache, 15));
    EXPECT_EQ(1u, IdCacheContains(&cache, 7));
    EXPECT_EQ(0u, IdCacheContains(&cache, 23));  // stops at the empty slot 1
    IdCacheClear(&cache);
    EXPECT_EQ(8u, IdCacheSlotCount(&cache));
    EXPECT_EQ(0u, IdCacheContains(&cache, 7));
    IdCacheDestroy(&cache);
}

TEST(IdCache, AddManyRebuildsWhenTooFull) {
    IdCache cache;
    IdCacheReset(&cache, 4);  // 8 slots, no ids
    const uint32_t six[] = {1, 2, 3, 4, 5, 6};
    IdCacheAddMany(&cache, 6, six);  // 18 is not below 16: rebuilt
    EXPECT_EQ(16u, IdCacheSlotCount(&cache));
    EXPECT_EQ(6u, cache.count);
    const uint32_t two[] = {6, 7};   // 3 x 8 = 24 is below 32: added in place
    IdCacheAddMany(&cache, 2, two);
    EXPECT_EQ(16u, IdCacheSlotCount(&cache));
    EXPECT_EQ(7u, cache.count);
    const uint32_t more[] = {7, 8, 9, 10, 11};  // duplicates dropped by the rebuild
    IdCacheAddMany(&cache, 5, more);
    EXPECT_EQ(32u, IdCacheSlotCount(&cache));
    EXPECT_EQ(11u, cache.count);
    for (uint32_t id = 1; id <= 11; ++id)
        EXPECT_EQ(1u, IdCacheContains(&cache, id));
    EXPECT_EQ(0u, IdCacheContains(&cache, 12));
    IdCacheDestroy(&cache);
}

// A cache reset for no ids has no slots; adding must grow it, not write
// beyond it. Single adds that the caller counts keep growing it too.
TEST(IdCache, AddToCacheWithoutSlotsGrows) {
    IdCache cache;
    IdCacheReset(&cache, 0);
    EXPECT_EQ(0u, IdCacheSlotCount(&cache));
    std::set<uint32_t> reference;
    std::mt19937 rng(2);
    for (int i = 0; i < 3000; ++i) {
        uint32_t id = rng() % 5000 + 1;
        uint32_t added = IdCacheAdd(&cache, id);
        EXPECT_EQ(reference.insert(id).second ? 1u : 0u, added);
        cache.count += added;
        ASSERT_LE(uint64_t(cache.count) * 3, uint64_t(IdCacheSlotCount(&cache)) * 2);
    }
    EXPECT_EQ(reference.size(), cache.count);
    for (uint32_t id = 1; id <= 5000; ++id)
        ASSERT_EQ(reference.count(id), IdCacheContains(&cache, id));
    IdCache fresh;  // never reset at all
    EXPECT_EQ(1u, IdCacheAdd(&fresh, 9));
    fresh.count++;
    EXPECT_EQ(1u, IdCacheContains(&fresh, 9));
    IdCacheDestroy(&fresh);
    IdCacheDestroy(&cache);
}

TEST(IdCacheDeathTest, FullTableAsserts) {
    // The owner lets its count fall behind, so the load limit cannot help:
    // a table with no empty slot left asserts rather than loop.
    auto full = [] {
        IdCache cache;
        IdCacheReset(&cache, 1);  // 2 slots
        IdCacheAdd(&cache, 1);
        IdCacheAdd(&cache, 2);
        IdCacheAdd(&cache, 3);
    };
    EXPECT_EXIT(full(), testing::ExitedWithCode(1), "/IdCache\\.cpp\\(\\d+\\)");
}
