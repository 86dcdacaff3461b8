#pragma once
#include "Array.h"
#include <cstdint>

// A small 2-D word array: a chain of rows of equal word count. The first
// row is embedded in its owner; the further rows are heap records that
// BitArray2dDestroy frees. The agents keep 2-bit values per pair of
// indices in it: (i, j) lies in row i / 16, word j, bits 2 (i mod 16) and
// 2 (i mod 16) + 1.
struct BitArray2d {
    Array<uint32_t> words{64};
    BitArray2d* next = nullptr;

    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    ~BitArray2d();
};

// Gives every row of the chain n + 1 words; added words are zero, and rows
// that hold n + 1 words or more already are left as they are.
void BitArray2dResize(BitArray2d* first, uint32_t n);
// Makes sure k rows follow the first; a missing row gets as many words as
// the first row has, all zero.
void BitArray2dEnsureRows(BitArray2d* first, uint32_t k);
// The words of the row k steps after the first, which must exist.
uint32_t* BitArray2dRow(BitArray2d* first, uint32_t k);
// Frees the rows after the first and empties the first.
void BitArray2dDestroy(BitArray2d* first);
