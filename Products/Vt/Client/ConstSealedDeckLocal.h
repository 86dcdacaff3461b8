#pragma once
#include <cstdint>

// The skill lists of one profession, shared by the generator and its tests.
struct CSealedDeckLists {
    const uint32_t* main;
    uint32_t mainCount;
    const uint32_t* elite;
    uint32_t eliteCount;
    const uint32_t* forced[2];  // one skill of each is always in the deck
    uint32_t forcedCount[2];    // 0 for no list
    const uint32_t* always;     // 3422 stands for none
    uint32_t alwaysCount;
};

// Profession 1..10 (asserted).
const CSealedDeckLists* ConstSealedDeckLists(uint32_t profession);

// The order in which the professions are dealt, and so the order of their
// seeds and of their parts in a deck of all professions.
constexpr uint32_t kSealedDeckOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
