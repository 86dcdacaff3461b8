#pragma once
#include "Array.h"
#include <cstdint>

// A small two-dimensional array of words: a chain of rows of equal length.
// The first row is embedded in its owner; the further rows are heap records.
// The agents keep two bits per pair of indices in it: value (i, j) lies in
// row i / 16, word j, bits 2 (i mod 16) and 2 (i mod 16) + 1.
struct BitArray2d {
    Array<uint32_t> words{64};
    BitArray2d* next = nullptr;

    BitArray2d() = default;
    ~BitArray2d();  // frees the rows after this one
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
};

// Every row of the chain gets n + 1 words (added words zero); rows that
// already have as many or more keep theirs.
void BitArray2dResize(BitArray2d* first, uint32_t n);
// The chain holds at least k rows after the first; a missing row gets as
// many words as the first row has, all zero.
void BitArray2dEnsureRows(BitArray2d* first, uint32_t k);
// The words of the row k steps after the first, which must exist.
uint32_t* BitArray2dRow(BitArray2d* first, uint32_t k);
