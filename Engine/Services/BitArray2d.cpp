#include "BitArray2d.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>
#include <new>

BitArray2d::~BitArray2d() {
    // Iteratively, so that a long chain cannot exhaust the stack.
    BitArray2d* row = next;
    next = nullptr;
    while (row) {
        BitArray2d* following = row->next;
        row->next = nullptr;
        row->~BitArray2d();
        MemFree(row);
        row = following;
    }
}

static void GrowZeroed(Array<uint32_t>* words, uint32_t count) {
    if (words->count >= count)
        return;
    uint32_t old = words->count;
    words->Grow(count - old);
    memset(words->data + old, 0, (count - old) * sizeof(uint32_t));
}

void BitArray2dResize(BitArray2d* first, uint32_t n) {
    ASSERT(first && n < 0xffffffffu);
    for (BitArray2d* row = first; row; row = row->next)
        GrowZeroed(&row->words, n + 1);
}

void BitArray2dEnsureRows(BitArray2d* first, uint32_t k) {
    ASSERT(first);
    BitArray2d* row = first;
    for (uint32_t i = 0; i < k; ++i) {
        if (!row->next) {
            void* block = MemAlloc(sizeof(BitArray2d), 0, "BitArray2d", __LINE__);
            row->next = new (block) BitArray2d;
            GrowZeroed(&row->next->words, first->words.count);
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
    return row->words.data;
}
