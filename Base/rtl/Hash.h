#pragma once
#include <array>
#include <cstdint>
#include "Array.h"
#include "List.h"
#include "Mem.h"
#include <new>

// The intrusive hash table of the client. Every element embeds a HashLink
// holding its key hash, its place in the list of all elements (insertion
// order) and its place in its bucket. Buckets are List heads, always a power
// of two in number; a bucket that would hold more than four elements doubles
// the table, up to the maximum bucket count. Callers compute key hashes:
// StrHashA/StrHashW/StrHashNoCaseW for text, HashBytes for anything else.
// No locking: owners that share a table lock around it.

struct HashLink {
    uint32_t hash;
    ListLink all;
    ListLink bucket;
};

struct HashTable {
    List all;                  // over HashLink::all, insertion order
    int32_t offset = kListOffsetUnset;  // of the HashLink inside each element
    Array<List> buckets{16};   // heads over HashLink::bucket
    uint32_t mask = 0;         // bucket count - 1; 0 before the first sizing
    uint32_t maxBuckets = 1024;
    uint32_t count = 0;

    HashTable() = default;
    ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
};

// The byte hash for integer and record keys (bytes in memory order).
// The byte hash's mixing table, shared with the compressor's match finder.
// Its first four words are fixed; the others only have to be well mixed
// (they serve only to pick buckets), so they are a murmur finaliser over a
// Weyl sequence, built by the compiler.
inline constexpr std::array<uint32_t, 256> kHashByteWords = [] {
    std::array<uint32_t, 256> m{0x2eb3c21d, 0xa6f1d482, 0xbe24628f, 0x35699e30};
    for (uint32_t i = 4; i < 256; ++i) {
        uint32_t x = i * 0x9e3779b9u + 0x325d1eaeu;
        x ^= x >> 16;
        x *= 0x85ebca6bu;
        x ^= x >> 13;
        x *= 0xc2b2ae35u;
        x ^= x >> 16;
        m[i] = x;
    }
    return m;
}();

uint32_t HashBytes(const void* key, uint32_t size);
inline uint32_t HashU32(uint32_t key) { return HashBytes(&key, 4); }

constexpr uint32_t kHashDefaultBuckets = 8;
constexpr uint32_t kHashDefaultMaxBuckets = 1024;

// The table must be empty and unsized.
void HashInit(HashTable* table, int32_t hashOffset, uint32_t initialBuckets = kHashDefaultBuckets,
              uint32_t maxBuckets = kHashDefaultMaxBuckets);
// n a power of two, at least 2.
void HashSetBucketCount(HashTable* table, uint32_t n);
void HashInsert(HashTable* table, void* element, uint32_t keyHash);
void HashRemove(HashTable* table, void* element);
bool HashContains(const HashTable* table, const void* element);
void HashClear(HashTable* table);
void* HashFirst(const HashTable* table);
void* HashNext(const HashTable* table, const void* element);
uint32_t HashBucketCount(const HashTable* table);
HashLink* HashLinkOf(const HashTable* table, const void* element);
// The chain that holds keyHash; walk it with HashBucketNext.
void* HashBucketFirst(const HashTable* table, uint32_t keyHash);
void* HashBucketNext(const HashTable* table, uint32_t keyHash, const void* element);

// An element matches when its stored hash equals keyHash and matches(element)
// says its key equals the key.
template <class Match>
void* HashFind(const HashTable* table, uint32_t keyHash, Match&& matches) {
    for (void* e = HashBucketFirst(table, keyHash); e; e = HashBucketNext(table, keyHash, e)) {
        if (HashLinkOf(table, e)->hash == keyHash && matches(e))
            return e;
    }
    return nullptr;
}

// Typed view for callers with one element type.
template <class T>
struct Hash : HashTable {
    void Init(int32_t hashOffset, uint32_t initialBuckets = kHashDefaultBuckets,
              uint32_t maxBucketCount = kHashDefaultMaxBuckets) {
        HashInit(this, hashOffset, initialBuckets, maxBucketCount);
    }
    void Insert(T* element, uint32_t keyHash) { HashInsert(this, element, keyHash); }
    void Remove(T* element) { HashRemove(this, element); }
    template <class Match>
    T* Find(uint32_t keyHash, Match&& matches) const {
        return static_cast<T*>(HashFind(this, keyHash, [&](void* e) { return matches(static_cast<T*>(e)); }));
    }
    T* First() const { return static_cast<T*>(HashFirst(this)); }
    T* Next(const T* element) const { return static_cast<T*>(HashNext(this, element)); }
    void Clear() { HashClear(this); }
    uint32_t Count() const { return count; }
};

#define HASH_OFFSET(Type, member) int32_t(offsetof(Type, member))

// Tables of records keyed by a u32 code hashed with HashU32, the record
// holding the code in a field `code`. The element of that code, or null.
template <class T>
T* HashFindCode(const Hash<T>* table, uint32_t code) {
    if (!HashBucketCount(table))
        return nullptr;
    return table->Find(HashU32(code), [code](const T* e) { return e->code == code; });
}

// The element of that code, made zero-filled when absent (the table sized
// on first use, its link at linkOffset).
template <class T>
T* HashFindOrAddCode(Hash<T>* table, uint32_t code, int32_t linkOffset) {
    if (!HashBucketCount(table))
        table->Init(linkOffset, 8, 1024);
    T* e = HashFindCode(table, code);
    if (!e) {
        e = new (MEM_ALLOC(sizeof(T), kMemZero)) T;
        e->code = code;
        table->Insert(e, HashU32(code));
    }
    return e;
}
