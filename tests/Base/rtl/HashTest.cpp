/*
 * Exercises an intrusive hash table whose entries carry a HashLink at the offset given to Init,
 * with the hash passed in on each Insert and Find. Keys walks the table's own order, Find matches
 * by stored hash plus a key predicate, and ChainLength counts one bucket's chain. The tests pin
 * the byte and u32 hash values, bucket doubling on a long chain, order kept across resizes, and
 * misuse that asserts.
 */
#include "Hash.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {
struct Entry {
    uint32_t key;
    HashLink link;
};

// Gathers keys in the table's walk order, which the tests show is insertion order, not bucket
// order.
std::vector<uint32_t> Keys(const Hash<Entry>& table) {
    std::vector<uint32_t> keys;
    for (Entry* e = table.First(); e; e = table.Next(e))
        keys.push_back(e->key);
    return keys;
}

Entry* Find(const Hash<Entry>& table, uint32_t hash, uint32_t key) {
    return table.Find(hash, [key](const Entry* e) { return e->key == key; });
}

// Counts the entries in the bucket that the given hash selects.
uint32_t ChainLength(const HashTable& table, uint32_t hash) {
    uint32_t n = 0;
    for (void* e = HashBucketFirst(&table, hash); e; e = HashBucketNext(&table, hash, e))
        ++n;
    return n;
}
}  // namespace

// The expected values come from MakeHashByteCases.py, which works them out
// from the byte hash's rule and its table.
#include "HashByteCases.inc"

// The expected pairs come from the included case tables; SCOPED_TRACE names the failing size or
// key.
TEST(Hash, ByteHashValues) {
    for (const auto& c : kHashByteCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.hash, HashBytes(c.bytes, c.size));
    }
    for (const auto& c : kHashU32Cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.hash, HashU32(c.key));
    }
}

// The key is used as its own hash, so 0, 8, 16 and 24 all fall in bucket 0 of the default 8. The
// fifth, 32, doubles the table to 16, which splits the chain into 0 16 32 and 8 24.
TEST(Hash, FifthInChainDoublesBuckets) {
    Entry e[5]{};
    Hash<Entry> table;
    table.Init(HASH_OFFSET(Entry, link));
    EXPECT_EQ(8u, HashBucketCount(&table));
    for (uint32_t i = 0; i < 4; ++i) {
        e[i].key = i * 8;  // all land in bucket 0 of 8
        table.Insert(&e[i], e[i].key);
    }
    EXPECT_EQ(8u, HashBucketCount(&table));
    e[4].key = 32;
    table.Insert(&e[4], 32);
    EXPECT_EQ(16u, HashBucketCount(&table));
    EXPECT_EQ(3u, ChainLength(table, 0));   // 0 16 32
    EXPECT_EQ(2u, ChainLength(table, 8));   // 8 24
    EXPECT_EQ((std::vector<uint32_t>{0, 8, 16, 24, 32}), Keys(table));
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(&e[i], Find(table, e[i].key, e[i].key));
    EXPECT_EQ(nullptr, Find(table, 40, 40));
    table.Clear();
}

// Given 8 twice, the table keeps 8 buckets, so all five colliding keys remain in bucket 0.
TEST(Hash, AtMaximumChainsGrow) {
    Entry e[5]{};
    Hash<Entry> table;
    table.Init(HASH_OFFSET(Entry, link), 8, 8);
    for (uint32_t i = 0; i < 5; ++i) {
        e[i].key = i * 8;
        table.Insert(&e[i], e[i].key);
    }
    EXPECT_EQ(8u, HashBucketCount(&table));
    EXPECT_EQ(5u, ChainLength(table, 0));
    table.Clear();
}

TEST(Hash, OrderSurvivesResizeAndReinsert) {
    std::vector<Entry> e(300);
    Hash<Entry> table;
    table.Init(HASH_OFFSET(Entry, link));
    std::vector<uint32_t> expect;
    for (uint32_t i = 0; i < 300; ++i) {
        // Multiplying by 2654435761 wraps modulo 2^32 and spreads the keys. The 300 entries grow
        // the table past 8 buckets, yet the walk still matches insertion order.
        e[i].key = i * 2654435761u;
        table.Insert(&e[i], HashU32(e[i].key));
        expect.push_back(e[i].key);
    }
    EXPECT_GT(HashBucketCount(&table), 8u);
    EXPECT_EQ(expect, Keys(table));
    // Matching needs the stored hash and the key: a wrong hash finds nothing.
    EXPECT_EQ(&e[7], Find(table, HashU32(e[7].key), e[7].key));
    // Flipping bit 10 of the hash changes what is compared, so the same key is not found.
    EXPECT_EQ(nullptr, Find(table, HashU32(e[7].key) ^ 1024, e[7].key));
    // Removing and re-inserting puts an element last.
    table.Remove(&e[3]);
    EXPECT_FALSE(HashContains(&table, &e[3]));
    EXPECT_EQ(nullptr, Find(table, HashU32(e[3].key), e[3].key));
    table.Insert(&e[3], HashU32(e[3].key));
    expect.erase(expect.begin() + 3);
    expect.push_back(e[3].key);
    EXPECT_EQ(expect, Keys(table));
    EXPECT_EQ(300u, table.Count());
    // Setting the current count changes nothing.
    uint32_t buckets = HashBucketCount(&table);
    HashSetBucketCount(&table, buckets);
    EXPECT_EQ(expect, Keys(table));
    // Shrinking to 2 buckets keeps the walk order and leaves every entry findable.
    HashSetBucketCount(&table, 2);
    EXPECT_EQ(expect, Keys(table));
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(&e[i], Find(table, HashU32(e[i].key), e[i].key));
    table.Clear();
    EXPECT_EQ(nullptr, table.First());
}

// Each of these asserts and exits with code 1: a bucket count of 12, an initial count of 1,
// removing an entry never inserted, and a second Init.
TEST(HashDeathTest, Misuse) {
    auto twelve = [] {
        Hash<Entry> t;
        t.Init(HASH_OFFSET(Entry, link));
        HashSetBucketCount(&t, 12);
    };
    EXPECT_EXIT(twelve(), testing::ExitedWithCode(1), "Hash.h");
    auto one = [] {
        Hash<Entry> t;
        t.Init(HASH_OFFSET(Entry, link), 1);
    };
    EXPECT_EXIT(one(), testing::ExitedWithCode(1), "Hash.h");
    auto removeForeign = [] {
        Hash<Entry> t;
        t.Init(HASH_OFFSET(Entry, link));
        Entry e{};
        t.Remove(&e);
    };
    EXPECT_EXIT(removeForeign(), testing::ExitedWithCode(1), "Hash.h");
    auto initTwice = [] {
        Hash<Entry> t;
        t.Init(HASH_OFFSET(Entry, link));
        t.Init(HASH_OFFSET(Entry, link));
    };
    EXPECT_EXIT(initTwice(), testing::ExitedWithCode(1), "Hash.h");
}
