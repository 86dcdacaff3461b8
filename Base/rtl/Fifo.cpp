#include "Fifo.h"
#include "Mem.h"
#include <cstring>

void FifoGrowRaw(void** storage, uint32_t* capacity, uint32_t* step, uint32_t* read, uint32_t count,
                 uint32_t elementSize) {
    uint32_t oldCapacity = *capacity;
    ASSERT_AS(count == oldCapacity && count < 0xffffffffu, "Fifo.h");
    uint32_t newCapacity = ArrayGrowCapacity(count + 1, oldCapacity, step);
    uint64_t bytes = uint64_t(newCapacity) * elementSize;
    ASSERT_AS(bytes < 0x7fffffffu, "Fifo.h");
    char* old = static_cast<char*>(*storage);
    if (old && MemRealloc(old, uint32_t(bytes), kMemInPlace, "Fifo.h", 0)) {
        // Grown where it lies: a wrapped ring moves its read part (read up to
        // the old end) to the end of the grown storage.
        if (*read) {
            uint32_t tail = oldCapacity - *read;
            uint32_t newRead = newCapacity - tail;
            memmove(old + size_t(newRead) * elementSize, old + size_t(*read) * elementSize,
                    size_t(tail) * elementSize);
            *read = newRead;
        }
    } else {
        char* fresh = static_cast<char*>(MemAlloc(uint32_t(bytes), 0, "Fifo.h", 0));
        if (old) {
            uint32_t tail = oldCapacity - *read;  // read part, then the wrapped head
            memcpy(fresh, old + size_t(*read) * elementSize, size_t(tail) * elementSize);
            memcpy(fresh + size_t(tail) * elementSize, old, size_t(count - tail) * elementSize);
            MemFree(old);
        }
        *storage = fresh;
        *read = 0;
    }
    *capacity = newCapacity;
}

void FifoFreeRaw(void* storage) {
    MemFree(storage);
}
