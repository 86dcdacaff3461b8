/*
 * Checks the block pool's chunk growth, reuse order and reset, and the ring of members that share
 * one owner.
 */
#include "Pool.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

TEST(Pool, ChunksGrowAndHandOutHighestBlockFirst) {
    Pool pool;
    std::vector<uint32_t> chunkBlocks;
    std::set<void*> handed;
    char* previous = nullptr;
    // 2500 blocks need eleven chunks: the doubling chunks from 4 to 512 hold 1020 blocks, and
    // three more of 512 bring the total to 2556.
    for (int i = 0; i < 2500; ++i) {
        bool refill = pool.freeBlocks == nullptr;
        char* block = static_cast<char*>(PoolAlloc(&pool, 64, "PoolTest"));
        if (refill)
            chunkBlocks.push_back(pool.blocksPerChunk);
        else
            EXPECT_EQ(previous - 64, block);  // within a chunk, downwards
        EXPECT_TRUE(handed.insert(block).second);
        previous = block;
    }
    EXPECT_EQ((std::vector<uint32_t>{4, 8, 16, 32, 64, 128, 256, 512, 512, 512, 512}), chunkBlocks);
    // A freed block is the next one handed out.
    void* some = *handed.begin();
    PoolFree(&pool, some);
    EXPECT_EQ(some, PoolAlloc(&pool, 64, "PoolTest"));
    PoolFreeAll(&pool);
    EXPECT_EQ(0u, pool.blocksPerChunk);
    EXPECT_EQ(nullptr, pool.freeBlocks);
}

TEST(Pool, ChunkBounds) {
    // The first chunk's block count and its cap depend on block size: 8-byte blocks start at 32
    // and reach 4096, while 300 and 40000 bytes start at 1 and stop at 512.
    static const struct { uint32_t size, first, largest; } kCases[] = {
        {8, 32, 4096}, {300, 1, 512}, {40000, 1, 512},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        Pool pool;
        PoolAlloc(&pool, c.size, "PoolTest");
        EXPECT_EQ(c.first, pool.blocksPerChunk);
        // Twenty refills are more than the doublings needed: 1 reaches 512 in nine, and 32 reaches
        // 4096 in seven.
        for (int i = 0; i < 20; ++i) {
            pool.freeBlocks = nullptr;  // force a refill; the chunks stay listed
            PoolAlloc(&pool, c.size, "PoolTest");
        }
        EXPECT_EQ(c.largest, pool.blocksPerChunk);
        PoolFreeAll(&pool);
    }
}

TEST(Ring, SetOwnerAndDissolve) {
    RingMember m[4];
    for (auto& r : m)
        RingInit(&r);
    // Joining m1 after m0 and m2 after m1 forms the ring m0, m1, m2, so setting the owner through
    // m2 reaches all three.
    RingJoin(&m[1], &m[0]);
    RingJoin(&m[2], &m[1]);
    int owner;
    RingSetOwner(&m[2], &owner);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&owner, m[i].owner);
    EXPECT_EQ(nullptr, m[3].owner);
    EXPECT_EQ(&m[1], m[0].next);
    EXPECT_EQ(&m[2], m[1].next);
    EXPECT_EQ(&m[0], m[2].next);
    // Dissolving through m1 undoes the whole ring, leaving each member alone with no owner.
    RingDissolve(&m[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(&m[i], m[i].next);
        EXPECT_EQ(&m[i], m[i].prev);
        EXPECT_EQ(nullptr, m[i].owner);
    }
}
