#pragma once
#include "Fuzz.h"
#include <windows.h>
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

// The corpus's entries live on the process heap, apart from the guard-page
// heap that the targets' blocks come from: a corpus of many large inputs
// would otherwise take the guard heap's address space.
template <typename T>
struct FuzzCorpusAllocator {
    using value_type = T;
    FuzzCorpusAllocator() = default;
    template <typename U>
    FuzzCorpusAllocator(const FuzzCorpusAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = HeapAlloc(GetProcessHeap(), 0, n * sizeof(T));
        if (!p)
            FuzzReportFinding("memory", "the corpus outgrew the process heap");
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { HeapFree(GetProcessHeap(), 0, p); }
    template <typename U>
    bool operator==(const FuzzCorpusAllocator<U>&) const { return true; }
};
using FuzzCorpusEntry = std::vector<uint8_t, FuzzCorpusAllocator<uint8_t>>;
using FuzzCorpus = std::vector<FuzzCorpusEntry, FuzzCorpusAllocator<FuzzCorpusEntry>>;

// What the mutator draws from beside the input itself.
struct FuzzMutateContext {
    FuzzRandom* random;
    const FuzzCorpus* corpus;  // splices take a second entry here
    const std::vector<FuzzBytes>* dictionary;  // the format's words and those found by comparisons
    uint32_t maxSize;
};

// Changes the input in place by a stack of one to sixteen mutations: bit and
// byte flips, interesting values, small sums, inserts and deletes, copies
// within the input, splices with another corpus entry, dictionary words and
// the wanted sides of the last run's comparisons.
void FuzzMutate(FuzzBytes* input, const FuzzMutateContext& context);
