/*
 * Keeps a chain of rows of 32-bit words. The first row lives inside its owner; later rows are
 * allocated with MemAlloc and built in place. Rows only grow, and any added words start at zero.
 * BitArray2dDestroy frees the chain, and the destructor also runs it.
 */
#include "BitArray2d.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>
#include <new>

BitArray2d::~BitArray2d() { BitArray2dDestroy(this); }

static void GrowRow(BitArray2d* row, uint32_t wordCount) {
    uint32_t old = row->words.Count();
    if (old >= wordCount)
        return;
    uint32_t* added = row->words.Grow(wordCount - old);
    memset(added, 0, (wordCount - old) * sizeof(uint32_t));
}

void BitArray2dResize(BitArray2d* first, uint32_t n) {
    ASSERT(first && n < 0xffffffffu);
    for (BitArray2d* row = first; row; row = row->next)
        GrowRow(row, n + 1);
}

void BitArray2dEnsureRows(BitArray2d* first, uint32_t k) {
    ASSERT(first);
    BitArray2d* row = first;
    for (uint32_t i = 0; i < k; ++i) {
        if (!row->next) {
            void* block = MemAlloc(sizeof(BitArray2d), 0, "BitArray2d", __LINE__);
            BitArray2d* added = new (block) BitArray2d;
            // The new row takes the first row's word count, so every row stays as wide as the
            // first row.
            GrowRow(added, first->words.Count());
            row->next = added;
        }
        row = row->next;
    }
}

uint32_t* BitArray2dRow(BitArray2d* first, uint32_t k) {
    ASSERT(first);
    BitArray2d* row = first;
    for (uint32_t i = 0; i < k; ++i) {
        row = row->next;
        ASSERT(row);
    }
    return row->words.Data();
}

void BitArray2dDestroy(BitArray2d* first) {
    ASSERT(first);
    BitArray2d* row = first->next;
    first->next = nullptr;
    while (row) {
        BitArray2d* following = row->next;
        // Each row is cut loose before its destructor runs. That destructor calls
        // BitArray2dDestroy, and without the cut it would walk into rows this loop still has to
        // free.
        row->next = nullptr;
        row->~BitArray2d();
        MemFree(row);
        row = following;
    }
    first->words.Free();
}
