/*
 * Implements the Array template's growth policy and buffer moves, plus bit-set operations over an
 * Array of 32-bit words. Growth runs through ArrayGrowCapacity, then ArraySetCapacityRaw, which
 * asks ArrayAllocBuffer for storage and copies the live elements only when the block moved. The
 * bit functions zero any words they add, and each one that can change words ends with a trim of
 * trailing zero words, so a set with no bits set has count 0.
 */
#include "Array.h"
#include "Mem.h"
#include <cstring>

// Small arrays double; past the step they grow by whole steps, and an array
// that keeps growing by one step at a time while it is large doubles its step
// so that the number of moves stays logarithmic.
uint32_t ArrayGrowCapacity(uint32_t needed, uint32_t capacity, uint32_t* step) {
    ASSERT_AS(step, "Array.h");
    uint32_t s = *step;
    if (capacity == 0)
        return needed;
    // Saturates instead of wrapping, so a capacity above 0x7fffffff cannot yield a smaller doubled
    // value.
    uint32_t twice = capacity > 0x7fffffffu ? 0xffffffffu : 2 * capacity;
    // Example: capacity 4, step 16 and needed 5 give twice 8; that is below the step, so the next
    // test returns 8.
    if (needed >= (twice > s ? twice : s))
        return needed;
    if (needed < s)
        return twice > needed ? twice : needed;
    ASSERT_AS(s, "Array.h");
    // From here needed lies between the step and twice the capacity. Example with step 16 and
    // capacity 100: needed 150 rounds up to 160.
    if (needed >= capacity + s) {
        uint64_t rounded = (uint64_t(needed) + s - 1) / s * s;
        ASSERT_AS(rounded <= 0xffffffffu, "Array.h");
        return uint32_t(rounded);
    }
    // Example with step 16: capacity 100 and needed 101 return 116; capacity 300 and needed 301
    // reach 256, so the step becomes 32 and 332 is returned.
    if (uint64_t(needed) >= uint64_t(16) * s) {
        s *= 2;
        *step = s;
    }
    return capacity + s;
}

void* ArrayAllocBuffer(void* oldBuffer, uint32_t byteSize) {
    if (!byteSize)
        return nullptr;
    if (oldBuffer && MemRealloc(oldBuffer, byteSize, kMemInPlace, "Array", 0))
        return oldBuffer;
    return MemAlloc(byteSize, 0, "Array", 0);
}

void ArraySetCapacityRaw(void** data, uint32_t* capacity, uint32_t* count,
                         uint32_t newCapacity, uint32_t newCount, uint32_t elementSize) {
    ASSERT_AS(newCount <= newCapacity, "Array.h");
    // Lowering the count first means only elements that survive are copied into a moved buffer.
    if (*count > newCount)
        *count = newCount;
    if (newCapacity != *capacity) {
        uint64_t bytes = uint64_t(newCapacity) * elementSize;
        ASSERT_AS(bytes < 0x7fffffffu, "Array.h");
        void* old = *data;
        void* fresh = ArrayAllocBuffer(old, uint32_t(bytes));
        // An in-place resize returns the old pointer and needs no copy; for newCapacity 0 fresh is
        // null and the old block is only freed.
        if (fresh != old) {
            if (old && fresh && *count)
                memcpy(fresh, old, size_t(*count) * elementSize);
            MemFree(old);
        }
        *data = fresh;
        *capacity = newCapacity;
    }
    if (*count < newCount)
        *count = newCount;
}

void ArrayMoveBytes(void* to, const void* from, size_t bytes) {
    memmove(to, from, bytes);
}

// Bit arrays ---------------------------------------------------------------

static void TrimZeroWords(ArrayBits* bits) {
    uint32_t n = bits->count;
    while (n && bits->data[n - 1] == 0)
        --n;
    bits->count = n;
}

// New words are zeroed so that bits past the old count read as clear.
static void GrowWords(ArrayBits* bits, uint32_t words) {
    if (words <= bits->count)
        return;
    uint32_t old = bits->count;
    uint32_t* fresh = bits->Grow(words - old);
    memset(fresh, 0, size_t(words - old) * 4);
}

// In 64 bits: size x 8 passes 32 bits for the largest sizes accepted.
uint32_t ArrayBitsWordCount(uint32_t size) {
    // Example: 5 bytes give (40 + 31) / 32 = 2 words.
    return uint32_t((uint64_t(size) * 8 + 31) / 32);
}

void ArrayBitsAssignBytes(ArrayBits* bits, const void* data, uint32_t size) {
    ASSERT_AS(bits && (data || !size), "Array.h");
    ASSERT_AS(size <= 0x1fffffffu, "Array.h");
    uint32_t words = ArrayBitsWordCount(size);
    bits->Clear();
    GrowWords(bits, words);
    if (size)
        memcpy(bits->data, data, size);
    TrimZeroWords(bits);
}

void ArrayBitsOr(ArrayBits* bits, const ArrayBits& other) {
    ASSERT_AS(bits && bits != &other, "Array.h");
    GrowWords(bits, other.count);
    for (uint32_t i = 0; i < other.count; ++i)
        bits->data[i] |= other.data[i];
    TrimZeroWords(bits);
}

void ArrayBitsSetField(ArrayBits* bits, uint32_t firstBit, uint32_t width, uint32_t value) {
    ASSERT_AS(bits && width >= 1 && width <= 32, "Array.h");
    ASSERT_AS(width == 32 || (value >> width) == 0, "Array.h");
    ASSERT_AS(firstBit <= 0xffffffffu - (width - 1), "Array.h");
    uint32_t lastBit = firstBit + width - 1;
    uint32_t lastWord = lastBit / 32;
    GrowWords(bits, lastWord + 1);
    // Built in 64 bits so a field crossing a word boundary splits: firstBit 30 and width 4 give
    // 0xF << 30, whose low part 0xC0000000 goes to word 0 and high part 0x3 to word 1.
    uint64_t fieldMask = (width == 32 ? 0xffffffffull : ((1ull << width) - 1)) << (firstBit % 32);
    uint64_t fieldValue = uint64_t(value) << (firstBit % 32);
    uint32_t word = firstBit / 32;
    bits->data[word] = (bits->data[word] & ~uint32_t(fieldMask)) | uint32_t(fieldValue);
    if (lastWord != word)
        bits->data[lastWord] = (bits->data[lastWord] & ~uint32_t(fieldMask >> 32)) | uint32_t(fieldValue >> 32);
    // Only a write to the final word can leave trailing zero words, for example a zero value
    // written into words GrowWords just added.
    if (lastWord + 1 == bits->count)
        TrimZeroWords(bits);
}

bool ArrayBitsTest(const ArrayBits& bits, uint32_t bit) {
    uint32_t word = bit / 32;
    return word < bits.count && (bits.data[word] >> (bit % 32)) & 1;
}

static uint32_t FindNext(const ArrayBits& bits, uint32_t wordIndex, uint32_t mask, uint32_t flip) {
    for (uint32_t w = wordIndex; w < bits.count; ++w) {
        // For the clear search flip inverts each word so clear bits read as set; the mask applies
        // to the starting word only, and ctz picks its lowest remaining bit.
        uint32_t word = bits.data[w] ^ flip;
        if (w == wordIndex)
            word &= mask;
        if (word)
            return w * 32 + uint32_t(__builtin_ctz(word));
    }
    return 0xffffffffu;
}

uint32_t ArrayBitsFindNext(const ArrayBits& bits, uint32_t wordIndex, uint32_t mask) {
    return FindNext(bits, wordIndex, mask, 0);
}

uint32_t ArrayBitsFindNextClear(const ArrayBits& bits, uint32_t wordIndex, uint32_t mask) {
    return FindNext(bits, wordIndex, mask, 0xffffffffu);
}
