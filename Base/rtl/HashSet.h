#pragma once
#include <cstdint>

// A set of u32 keys in one open-addressed table (linear probing), for
// visited marks that are filled and cleared many times: clearing keeps the
// storage. The table doubles when it is more than half full. No locking.
struct HashSetU32 {
    uint32_t* slots = nullptr;  // 0 marks a free slot; key 0 is held apart
    uint32_t mask = 0;          // slot count - 1
    uint32_t count = 0;         // keys in the slots
    bool hasZero = false;

    HashSetU32() = default;
    ~HashSetU32();
    HashSetU32(const HashSetU32&) = delete;
    HashSetU32& operator=(const HashSetU32&) = delete;
};

// Room for about sizeHint keys before the first growth.
void HashSetU32Create(HashSetU32* set, uint32_t sizeHint);
// 1 when the key was not in the set before.
uint32_t HashSetU32Insert(HashSetU32* set, uint32_t key);
uint32_t HashSetU32Contains(const HashSetU32* set, uint32_t key);
uint32_t HashSetU32Count(const HashSetU32* set);
void HashSetU32Clear(HashSetU32* set);
