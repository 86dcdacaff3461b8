#include "HashSet.h"
#include <gtest/gtest.h>
#include <random>
#include <set>

// Keys against a reference set, through growth from a small hint, with key
// 0 and clearing that keeps the storage.
TEST(HashSetU32, AgreesWithAReferenceSetThroughGrowthAndClear) {
    HashSetU32 set;
    HashSetU32Create(&set, 4);
    std::set<uint32_t> reference;
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 3000; ++i) {
            // A small range, so that keys repeat; 0 comes up too.
            uint32_t key = random() % 4000;
            EXPECT_EQ(reference.insert(key).second ? 1u : 0u, HashSetU32Insert(&set, key));
        }
        EXPECT_EQ(reference.size(), HashSetU32Count(&set));
        for (uint32_t key = 0; key < 4100; ++key)
            ASSERT_EQ(reference.count(key), HashSetU32Contains(&set, key)) << key;
        uint32_t* storage = set.slots;
        HashSetU32Clear(&set);
        reference.clear();
        EXPECT_EQ(0u, HashSetU32Count(&set));
        EXPECT_EQ(0u, HashSetU32Contains(&set, 0));
        EXPECT_EQ(0u, HashSetU32Contains(&set, 17));
        EXPECT_EQ(storage, set.slots);
    }
    // Keys that share their low bits probe past each other.
    for (uint32_t i = 1; i <= 64; ++i)
        EXPECT_EQ(1u, HashSetU32Insert(&set, i << 20));
    for (uint32_t i = 1; i <= 64; ++i)
        EXPECT_EQ(1u, HashSetU32Contains(&set, i << 20));
    EXPECT_EQ(0u, HashSetU32Contains(&set, 65u << 20));
}
