#pragma once
#include "Array.h"
#include <cstdint>

// Sealed-deck play: a character may use only the skills of a deck that is
// generated from a seed. Client and servers generate the same deck from the
// same seed and skill lists, so the generator is a shared rule. Professions
// are 1..10; 11 stands for all of them, 0 for none (the common skills only).

// Counts of normal and elite skills of profession 1..10 (asserted) for a
// deck size parameter k.
uint32_t ConstSealedDeckNormalCount(uint32_t k, uint32_t profession);
uint32_t ConstSealedDeckEliteCount(uint32_t k, uint32_t profession);

// Appends the deck of seed and k for profession 0..11 (asserted) to out;
// seed 0 appends nothing.
void ConstSealedDeckGenerate(Array<uint32_t>* out, uint32_t seed, uint32_t k, uint32_t profession,
                             bool noElites);

// Nonzero when skill belongs to the profession's part of the deck built
// with k = 20: among the elites, or else among the normal skills (the
// always-allowed ones included). Seed 0 allows every skill. A profession
// above 10 is refused (0).
uint32_t ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);

uint32_t ConstSealedDeckIsSealedMap(uint32_t map);
uint32_t ConstSealedDeckIsMapSetB(uint32_t map);
