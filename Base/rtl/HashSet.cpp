/*
 * Implements an open-addressing set of 32-bit keys with linear probing. A zero slot means empty,
 * so key 0 is held in the separate hasZero flag. The slot count is a power of two, and it doubles
 * before an insert would fill more than half the slots. Every probe therefore meets an empty slot,
 * and since no removal exists, probe chains stay unbroken.
 */
#include "HashSet.h"
#include "EdError.h"
#include "Hash.h"
#include "Mem.h"
#include "Str.h"

static uint32_t SlotOf(const HashSetU32* set, uint32_t key) {
    return HashU32(key) & set->mask;
}

// Reinserts the nonzero keys of the old array into a fresh zero-filled one of slotCount slots,
// then frees the old array.
static void Rebuild(HashSetU32* set, uint32_t slotCount) {
    uint32_t* old = set->slots;
    uint32_t oldCount = old ? set->mask + 1 : 0;
    set->slots = static_cast<uint32_t*>(MEM_ALLOC(slotCount * sizeof(uint32_t), kMemZero));
    set->mask = slotCount - 1;
    for (uint32_t i = 0; i < oldCount; ++i) {
        if (!old[i])
            continue;
        uint32_t slot = SlotOf(set, old[i]);
        while (set->slots[slot])
            slot = (slot + 1) & set->mask;
        set->slots[slot] = old[i];
    }
    MemFree(old);
}

HashSetU32::~HashSetU32() {
    MemFree(slots);
}

void HashSetU32Create(HashSetU32* set, uint32_t sizeHint) {
    ASSERT(set && !set->slots);
    uint32_t slotCount = 16;
    // The slot count is at least twice the hint, capped at 2^30. For example, a hint of 20 goes
    // from 16 to 32 to 64.
    while (slotCount < 2 * sizeHint && slotCount < 0x40000000u)
        slotCount *= 2;
    Rebuild(set, slotCount);
    set->count = 0;
    set->hasZero = false;
}

uint32_t HashSetU32Insert(HashSetU32* set, uint32_t key) {
    ASSERT(set);
    if (!key) {
        bool added = !set->hasZero;
        set->hasZero = true;
        return added;
    }
    if (!set->slots)
        Rebuild(set, 16);
    else if (2 * (set->count + 1) > set->mask + 1)
        Rebuild(set, 2 * (set->mask + 1));
    uint32_t slot = SlotOf(set, key);
    while (set->slots[slot]) {
        if (set->slots[slot] == key)
            return 0;
        slot = (slot + 1) & set->mask;
    }
    set->slots[slot] = key;
    ++set->count;
    return 1;
}

uint32_t HashSetU32Contains(const HashSetU32* set, uint32_t key) {
    ASSERT(set);
    if (!key)
        return set->hasZero;
    if (!set->slots)
        return 0;
    for (uint32_t slot = SlotOf(set, key); set->slots[slot]; slot = (slot + 1) & set->mask) {
        if (set->slots[slot] == key)
            return 1;
    }
    return 0;
}

uint32_t HashSetU32Count(const HashSetU32* set) {
    ASSERT(set);
    return set->count + (set->hasZero ? 1 : 0);
}

// Keeps the slot array and its size; only the keys are zeroed.
void HashSetU32Clear(HashSetU32* set) {
    ASSERT(set);
    if (set->count)
        MemZero(set->slots, (set->mask + 1) * sizeof(uint32_t));
    set->count = 0;
    set->hasZero = false;
}
