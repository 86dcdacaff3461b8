#pragma once
#include "Array.h"
#include "ConstTable.h"
#include <cstdint>

// Sealed-deck play: a character may use only the skills of a deck that is
// generated from a seed. Client and servers generate the same deck from the
// same seed and skill lists, so the generator is a shared rule. Professions
// are 1..10; 11 stands for all of them, 0 for none (the common skills only).

// The skill lists of one profession.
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

// The lists by profession - 1, shared with the servers. A deck of all
// professions deals those that have rows.
ConstTable<CSealedDeckLists>& ConstSealedDeckTable();

// Counts of normal and elite skills of profession 1..10 (asserted) for a
// deck size parameter k.
uint32_t ConstSealedDeckNormalCount(uint32_t k, uint32_t profession);
uint32_t ConstSealedDeckEliteCount(uint32_t k, uint32_t profession);

// Appends the deck of seed and k for profession 0, 11 or one with lists
// (asserted) to out; seed 0 appends nothing.
void ConstSealedDeckGenerate(Array<uint32_t>* out, uint32_t seed, uint32_t k, uint32_t profession,
                             bool noElites);

// Nonzero when skill belongs to the profession's part of the deck built
// with k = 20: among the elites, or else among the normal skills (the
// always-allowed ones included). Seed 0 allows every skill. A profession
// without lists is refused (0).
uint32_t ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);

uint32_t ConstSealedDeckIsSealedMap(uint32_t map);
uint32_t ConstSealedDeckIsMapSetB(uint32_t map);
