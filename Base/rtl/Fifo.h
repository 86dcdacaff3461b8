#pragma once
#include <cstdint>
#include "Array.h"

// A growable ring buffer. Elements move bitwise when the storage grows, like
// those of Array. No locking.

// Untyped growth: the storage is first resized in place; a wrapped ring then
// moves its read part to the end of the grown storage. Otherwise a new block
// receives the elements in queue order. Positions are in elements.
void FifoGrowRaw(void** storage, uint32_t* capacity, uint32_t* step, uint32_t* read, uint32_t count,
                 uint32_t elementSize);

template <class T>
struct Fifo {
    T* storage = nullptr;
    uint32_t capacity = 0;  // elements
    uint32_t count = 0;
    uint32_t step = 64;
    uint32_t read = 0;      // index of the first element
    // The write position is (read + count) mod capacity; the end of storage
    // is storage + capacity.

    Fifo() = default;
    explicit Fifo(uint32_t growthStep) : step(growthStep) { ASSERT_AS(growthStep, "Fifo.h"); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    ~Fifo() { Free(); }

    uint32_t Count() const { return count; }
    void Push(const T& value) {
        if (count == capacity) {
            T copy = value;  // value may lie in the storage that moves
            FifoGrowRaw(reinterpret_cast<void**>(&storage), &capacity, &step, &read, count, uint32_t(sizeof(T)));
            storage[Wrap(read + count)] = copy;
        } else {
            storage[Wrap(read + count)] = value;
        }
        ++count;
    }
    T* Front() { return count ? &storage[read] : nullptr; }
    // Element i counted from the read position.
    T& operator[](uint32_t i) {
        ASSERT_AS(i < count, "Fifo.h");
        return storage[Wrap(read + i)];
    }
    T Pop() {
        ASSERT_AS(count, "Fifo.h");
        T value = storage[read];
        read = Wrap(read + 1);
        if (--count == 0)
            read = 0;
        return value;
    }
    void Clear() { count = read = 0; }
    void Free();

private:
    uint32_t Wrap(uint32_t i) const { return i >= capacity ? i - capacity : i; }
};

void FifoFreeRaw(void* storage);

template <class T>
void Fifo<T>::Free() {
    FifoFreeRaw(storage);
    storage = nullptr;
    capacity = count = read = 0;
}
