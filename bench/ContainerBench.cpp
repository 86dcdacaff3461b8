/*
 * Times the client's Hash, PriQ, IdMgr, Pool and Space beside std::unordered_map,
 * std::priority_queue and malloc/free, each pair driven over the same keys or allocation pattern.
 * The objects live in vectors owned by each benchmark, and the client containers reach them
 * through an embedded link field whose offset is given at setup. Benchmarks that fill a container
 * empty or destroy it before their objects go out of scope.
 */
#include "Bench.h"
#include "Hash.h"
#include "IdMgr.h"
#include "Pool.h"
#include "PriQ.h"
#include "Space.h"
#include <cstdlib>
#include <queue>
#include <unordered_map>
#include <vector>

// The client's containers beside the standard library and the C heap, each
// pair over the same keys and the same pattern of operations.

namespace {
// The hash finds its link through HASH_OFFSET(Entry, link), and key is compared on lookup.
struct Entry {
    uint32_t key;
    HashLink link;
};
// The only member is the queue link, whose key field is the timer's priority.
struct Timer {
    PriQLink link;
};
}  // namespace

BENCH(HashFind) {
    const uint32_t kCount = 4096;
    std::vector<Entry> entries(kCount);
    Hash<Entry> table;
    table.Init(HASH_OFFSET(Entry, link), 8, 4096);
    std::unordered_map<uint32_t, Entry*> map;
    for (uint32_t i = 0; i < kCount; ++i) {
        // Multiplying by an odd constant is a bijection modulo 2^32, so the 4096 keys are
        // distinct; the lookups rebuild the same keys from i % kCount, so every find hits.
        entries[i].key = i * 2654435761u;
        table.Insert(&entries[i], HashU32(entries[i].key));
        map[entries[i].key] = &entries[i];
    }
    BenchRun("Hash find (4096 integer keys)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t key = uint32_t(i % kCount) * 2654435761u;
            // The predicate compares full keys, since two keys can share a hash.
            BenchKeep(table.Find(HashU32(key), [key](const Entry* e) { return e->key == key; }));
        }
    });
    BenchRun("std::unordered_map find (4096 integer keys)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            BenchKeep(map.find(uint32_t(i % kCount) * 2654435761u)->second);
    });
    table.Clear();
}

BENCH(PriQPushPop) {
    const uint32_t kDepth = 1024;
    std::vector<Timer> timers(kDepth);
    PriQ queue;
    PriQInit(&queue, PRIQ_OFFSET(Timer, link));
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (Timer& t : timers) {
        // Keys are the top 24 bits, so they start between 0 and 2^24 - 1 and are never negative.
        t.link.key = int32_t(next() >> 8);
        PriQPush(&queue, &t);
    }
    BenchRun("PriQ pop + push (1024 queued)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            Timer* t = static_cast<Timer*>(PriQPop(&queue));
            // The increment is 0 to 4095, so a popped timer always returns with a key no earlier
            // than before, like a rescheduled timer.
            t->link.key += int32_t(next() >> 20);
            PriQPush(&queue, t);
        }
    });
    using Item = std::pair<int32_t, Timer*>;
    // std::greater puts the smallest pair on top, matching a pop-the-earliest queue.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> reference;
    for (Timer& t : timers)
        reference.push({int32_t(next() >> 8), &t});
    BenchRun("std::priority_queue pop + push (1024 queued)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            Item top = reference.top();
            reference.pop();
            top.first += int32_t(next() >> 20);
            reference.push(top);
        }
    });
    // Drained so the queue holds no links into timers when the vector is destroyed.
    while (PriQCount(&queue))
        PriQPop(&queue);
}

BENCH(IdMgrGet) {
    IdMgr ids;
    IdMgrMake(&ids);
    int objects[1024];
    for (int& o : objects)
        IdMgrAdd(&ids, &o);
    BenchRun("IdMgr get (1024 ids)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            BenchKeep(IdMgrGet(&ids, uint32_t(i % 1024) + 1));
    });
    IdMgrDestroy(&ids);
}

BENCH(PoolAllocFree) {
    Pool pool;
    void* held[64];
    BenchRun("PoolAlloc + PoolFree (48 bytes, 64 live)", 0, [&](uint64_t n) {
        // Each outer pass makes 64 allocations then 64 frees, so n advances in steps of 64.
        for (uint64_t i = 0; i < n; i += 64) {
            for (void*& p : held)
                p = PoolAlloc(&pool, 48, "Bench");
            for (void* p : held)
                PoolFree(&pool, p);
        }
    });
    BenchRun("malloc + free (48 bytes, 64 live)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; i += 64) {
            for (void*& p : held)
                p = malloc(48);
            for (void* p : held)
                free(p);
        }
    });
    PoolFreeAll(&pool);
}

BENCH(SpaceAllocFree) {
    // Cycled by i % 6, giving mixed sizes from 32 bytes to 64 KB.
    static const uint32_t kSizes[] = {256, 4096, 1000, 65536, 12000, 32};
    BenchRun("SpaceAlloc + SpaceFree (32 B to 64 KB)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            void* p = SpaceAlloc(kSizes[i % 6], false);
            BenchKeep(p);
            SpaceFree(p);
        }
    });
    BenchRun("malloc + free (32 B to 64 KB)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            void* p = malloc(kSizes[i % 6]);
            BenchKeep(p);
            free(p);
        }
    });
}
