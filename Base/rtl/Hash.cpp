/*
 * Implements the byte hash and the intrusive hash table declared in Hash.h. Each element is linked
 * twice through its embedded HashLink: once into the table-wide list in insertion order, and once
 * into the bucket chain picked by the low bits of its stored hash. Resizing rebuilds every chain
 * from the all list. Because of this, elements never have to be hashed again, and iteration order
 * survives growth. HashInit must run before HashInsert, which asserts a nonzero mask.
 */
#include "Hash.h"
#include "EdError.h"

uint32_t HashBytes(const void* key, uint32_t size) {
    ASSERT_AS(key || !size, "Hash.h");
    const uint8_t* bytes = static_cast<const uint8_t*>(key);
    uint32_t h = 0x325d1eae;  // 844963502, the seed of the string hashes too
    for (uint32_t i = 0; i < size; ++i)
        h += kHashByteWords[h >> 24] ^ kHashByteWords[bytes[i]] ^ (h >> 6);
    return h;
}

static char* Bytes(const void* p) { return static_cast<char*>(const_cast<void*>(p)); }

HashLink* HashLinkOf(const HashTable* table, const void* element) {
    return reinterpret_cast<HashLink*>(Bytes(element) + table->offset);
}

// Only an initialised table is cleared; its elements are unlinked but never freed.
HashTable::~HashTable() {
    if (offset != kListOffsetUnset)
        HashClear(this);
}

static List* BucketOf(const HashTable* table, uint32_t keyHash) {
    return &table->buckets.data[keyHash & table->mask];
}

void HashInit(HashTable* table, int32_t hashOffset, uint32_t initialBuckets, uint32_t maxBuckets) {
    ASSERT_AS(table && hashOffset != kListOffsetUnset, "Hash.h");
    ASSERT_AS(table->mask == 0 && table->buckets.count == 0 && ListEmpty(&table->all), "Hash.h");
    ASSERT_AS(maxBuckets >= 2 && (maxBuckets & (maxBuckets - 1)) == 0, "Hash.h");
    table->offset = hashOffset;
    table->maxBuckets = maxBuckets;
    table->count = 0;
    // The list offset points at the all link inside each element, so ListFirst and ListNext return
    // elements directly.
    ListInit(&table->all, hashOffset + LIST_OFFSET(HashLink, all));
    HashSetBucketCount(table, initialBuckets);
}

void HashSetBucketCount(HashTable* table, uint32_t n) {
    ASSERT_AS(table && table->offset != kListOffsetUnset, "Hash.h");
    ASSERT_AS(n >= 2 && (n & (n - 1)) == 0, "Hash.h");
    if (n == table->buckets.count)
        return;
    // Chains are unlinked before the array is resized, because their links point into heads that
    // may move.
    for (List& bucket : table->buckets)
        ListUnlinkAll(&bucket);
    // The heads hold pointers to themselves: after the array moves they are
    // built afresh.
    table->buckets.SetCapacity(n, n);
    int32_t bucketOffset = table->offset + LIST_OFFSET(HashLink, bucket);
    for (List& bucket : table->buckets) {
        ListConstruct(&bucket);
        ListInit(&bucket, bucketOffset);
    }
    table->mask = n - 1;
    // Walks the all list and relinks each element by its stored hash, so the keys are not hashed
    // again.
    for (void* e = ListFirst(&table->all); e; e = ListNext(&table->all, e))
        ListInsert(BucketOf(table, HashLinkOf(table, e)->hash), e, kListBefore, nullptr);
}

void HashInsert(HashTable* table, void* element, uint32_t keyHash) {
    ASSERT_AS(table && element && table->offset != kListOffsetUnset && table->mask, "Hash.h");
    HashLink* link = HashLinkOf(table, element);
    link->hash = keyHash;
    uint32_t buckets = table->mask + 1;
    // Growth is allowed only while doubling stays within maxBuckets. With the default maximum of
    // 1024, a table of 512 buckets may still double, but at 1024 buckets its chains grow without
    // limit.
    if (uint64_t(buckets) * 2 <= table->maxBuckets) {
        uint32_t chain = 0;
        List* bucket = BucketOf(table, keyHash);
        for (void* e = ListFirst(bucket); e; e = ListNext(bucket, e))
            ++chain;
        // The chain is counted before the new element joins it, so inserting a fifth element into
        // a bucket doubles the table first.
        if (chain + 1 > 4)
            HashSetBucketCount(table, buckets * 2);
    }
    // An element still in the table would be moved, not counted twice.
    if (!ListLinkIsLinked(&link->all))
        ++table->count;
    ListInsert(&table->all, element, kListBefore, nullptr);
    ListInsert(BucketOf(table, keyHash), element, kListBefore, nullptr);
}

bool HashContains(const HashTable* table, const void* element) {
    return ListLinkIsLinked(&HashLinkOf(table, element)->all);
}

// The element must be in the table; it is unlinked but not freed.
void HashRemove(HashTable* table, void* element) {
    ASSERT_AS(table && element && table->offset != kListOffsetUnset, "Hash.h");
    HashLink* link = HashLinkOf(table, element);
    ASSERT_AS(ListLinkIsLinked(&link->all), "Hash.h");
    ListUnlink(&link->all);
    ListUnlink(&link->bucket);
    --table->count;
}

void HashClear(HashTable* table) {
    ASSERT_AS(table, "Hash.h");
    if (table->offset == kListOffsetUnset)
        return;
    // Only the links are reset: the bucket array keeps its size, and the elements are not freed.
    ListUnlinkAll(&table->all);
    for (List& bucket : table->buckets)
        ListUnlinkAll(&bucket);
    table->count = 0;
}

void* HashFirst(const HashTable* table) {
    return ListFirst(&table->all);
}

void* HashNext(const HashTable* table, const void* element) {
    return ListNext(&table->all, element);
}

uint32_t HashBucketCount(const HashTable* table) {
    return table->buckets.count;
}

void* HashBucketFirst(const HashTable* table, uint32_t keyHash) {
    // An unsized table has no buckets, so lookups before HashInit return null rather than indexing
    // an empty array.
    if (!table->buckets.count)
        return nullptr;
    return ListFirst(BucketOf(table, keyHash));
}

void* HashBucketNext(const HashTable* table, uint32_t keyHash, const void* element) {
    return ListNext(BucketOf(table, keyHash), element);
}
