#pragma once
#include <cstdint>
#include <cstddef>
#include "EdError.h"

// The growable vector of the client. Elements are moved bitwise when the
// storage moves and elements between count and capacity are unconstructed,
// so T must not hold pointers into itself (a List head must be rebuilt after
// its array moves). No constructor or destructor of T ever runs.

// The one growth policy (step in elements; the step may double and is then
// stored back): see Array.cpp for the rules.
uint32_t ArrayGrowCapacity(uint32_t needed, uint32_t capacity, uint32_t* step);

// A new buffer of byteSize bytes, or null for 0 bytes. With an old buffer it
// first tries to resize it where it lies and then returns the same buffer;
// otherwise the caller fills the new block and frees its predecessor.
void* ArrayAllocBuffer(void* oldBuffer, uint32_t byteSize);

// Untyped core of Array<T>::SetCapacity: lowers the count, moves storage,
// then raises the count (new elements stay uninitialised).
void ArraySetCapacityRaw(void** data, uint32_t* capacity, uint32_t* count,
                         uint32_t newCapacity, uint32_t newCount, uint32_t elementSize);

template <class T>
struct Array {
    T* data = nullptr;
    uint32_t capacity = 0;  // elements
    uint32_t count = 0;     // elements
    uint32_t step = 16;     // elements; never 0 for an array that grows

    Array() = default;
    explicit Array(uint32_t growthStep) : step(growthStep) { ASSERT_AS(growthStep, "Array.h"); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { SetCapacity(0, 0); }

    uint32_t Count() const { return count; }
    bool Empty() const { return count == 0; }
    T* Data() { return data; }
    const T* Data() const { return data; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    T& operator[](uint32_t index) {
        ASSERT_AS(index < count, "Array.h");
        return data[index];
    }
    const T& operator[](uint32_t index) const {
        ASSERT_AS(index < count, "Array.h");
        return data[index];
    }
    T& Last() {
        ASSERT_AS(count, "Array.h");
        return data[count - 1];
    }

    void SetCapacity(uint32_t newCapacity, uint32_t newCount) {
        ArraySetCapacityRaw(reinterpret_cast<void**>(&data), &capacity, &count, newCapacity, newCount,
                            uint32_t(sizeof(T)));
    }
    void SetCapacity(uint32_t newCapacity) { SetCapacity(newCapacity, count < newCapacity ? count : newCapacity); }

    // Makes room for n more elements at the end and returns the first of them
    // (uninitialised).
    T* Grow(uint32_t n) {
        uint32_t oldCount = count;
        ASSERT_AS(n <= 0xffffffffu - count, "Array.h");
        uint32_t needed = count + n;
        uint32_t newCapacity = capacity;
        if (needed > capacity)
            newCapacity = ArrayGrowCapacity(needed, capacity, &step);
        SetCapacity(newCapacity, needed);
        return data + oldCount;
    }
    // Capacity and count become n exactly.
    void Make(uint32_t n) { SetCapacity(n, n); }
    // Grows through the policy, or lowers the count (capacity kept).
    void Resize(uint32_t n) {
        if (n > count)
            Grow(n - count);
        else
            SetCount(n);
    }
    // Lowers the count only; the storage stays.
    void SetCount(uint32_t n) {
        ASSERT_AS(n <= count, "Array.h");
        count = n;
    }
    void Clear() { count = 0; }
    void Free() { SetCapacity(0, 0); }

    T* Add(const T& value) {
        T copy = value;  // value may lie inside the storage that Grow moves
        T* slot = Grow(1);
        *slot = copy;
        return slot;
    }
    T* AddRange(const T* values, uint32_t n) {
        // Growing could free the block the values are read from.
        ASSERT_AS(!n || !data || values + n <= data || values >= data + capacity, "Array.h");
        ASSERT_AS(values || !n, "Array.h");
        T* slot = Grow(n);
        for (uint32_t i = 0; i < n; ++i)
            slot[i] = values[i];
        return slot;
    }
    T* Insert(uint32_t index, const T& value) {
        ASSERT_AS(index <= count, "Array.h");
        T copy = value;
        Grow(1);
        MoveElements(index + 1, index, count - 1 - index);
        data[index] = copy;
        return data + index;
    }
    void RemoveAt(uint32_t index) { RemoveRange(index, 1); }
    void RemoveAtUnordered(uint32_t index) {
        ASSERT_AS(index < count, "Array.h");
        if (index != count - 1)
            data[index] = data[count - 1];
        --count;
    }
    void RemoveRange(uint32_t index, uint32_t n) {
        ASSERT_AS(index <= count && n <= count - index, "Array.h");
        MoveElements(index, index + n, count - index - n);
        count -= n;
    }
    T Pop() {
        ASSERT_AS(count, "Array.h");
        return data[--count];
    }

private:
    void MoveElements(uint32_t to, uint32_t from, uint32_t n);
};

void ArrayMoveBytes(void* to, const void* from, size_t bytes);

template <class T>
void Array<T>::MoveElements(uint32_t to, uint32_t from, uint32_t n) {
    if (n)
        ArrayMoveBytes(data + to, data + from, size_t(n) * sizeof(T));
}

// Bit arrays: an Array of u32 words; bit i is bit (i mod 32) of word i / 32.
// The count never keeps trailing zero words.
using ArrayBits = Array<uint32_t>;

// size at most 0x1fffffff bytes, so that every bit has a 32-bit index.
void ArrayBitsAssignBytes(ArrayBits* bits, const void* data, uint32_t size);
// The words that size bytes fill.
uint32_t ArrayBitsWordCount(uint32_t size);
void ArrayBitsOr(ArrayBits* bits, const ArrayBits& other);
// width 1 to 32; value must fit in width bits.
void ArrayBitsSetField(ArrayBits* bits, uint32_t firstBit, uint32_t width, uint32_t value);
bool ArrayBitsTest(const ArrayBits& bits, uint32_t bit);
// Next set (or clear) bit at or after word wordIndex, whose word is first
// ANDed with mask; 0xffffffff when there is none. Positions past the last
// word are never found, set or clear.
uint32_t ArrayBitsFindNext(const ArrayBits& bits, uint32_t wordIndex, uint32_t mask);
uint32_t ArrayBitsFindNextClear(const ArrayBits& bits, uint32_t wordIndex, uint32_t mask);
