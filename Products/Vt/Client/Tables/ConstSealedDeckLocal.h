#pragma once
#include "ConstSealedDeck.h"
#include <cstdint>

// Profession 1..10 with a row (asserted).
const CSealedDeckLists* ConstSealedDeckLists(uint32_t profession);

// The order in which the professions are dealt, and so the order of their
// seeds and of their parts in a deck of all professions.
constexpr uint32_t kSealedDeckOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
