#pragma once
#include "Fuzz.h"
#include <cstdint>
#include <vector>

// A small random generator of the fuzzer's own: runs repeat from their seed.
struct FuzzRandom {
    uint64_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// What the mutator draws from beside the input itself.
struct FuzzMutateContext {
    FuzzRandom* random;
    const std::vector<FuzzBytes>* corpus;  // splices take a second entry here
    const std::vector<FuzzBytes>* dictionary;  // the format's words and those found by comparisons
    uint32_t maxSize;
};

// Changes the input in place by a stack of one to sixteen mutations: bit and
// byte flips, interesting values, small sums, inserts and deletes, copies
// within the input, splices with another corpus entry, dictionary words and
// the wanted sides of the last run's comparisons.
void FuzzMutate(FuzzBytes* input, const FuzzMutateContext& context);
