/*
 * Keeps the process-wide executive counters as a fixed array of atomics indexed by the header's
 * constants; each accessor asserts the index is below kExeCounterCount.
 */
#include "ExeIoCounters.h"
#include "EdError.h"
#include <atomic>

static std::atomic<uint32_t> s_counters[kExeCounterCount];

uint32_t ExeIoGetCounter(uint32_t index) {
    ASSERT(index < kExeCounterCount);
    return s_counters[index].load(std::memory_order_relaxed);
}

void ExeIoCounterIncrement(uint32_t index) {
    ASSERT(index < kExeCounterCount);
    s_counters[index].fetch_add(1);
}

void ExeIoCounterDecrement(uint32_t index) {
    ASSERT(index < kExeCounterCount);
    s_counters[index].fetch_sub(1);
}
