#pragma once
#include <cstdint>

// Process-wide executive counters, changed only by interlocked steps and read
// plainly (a reading may be stale by the time it is used).
enum : uint32_t {
    kExeCounterThreadsRunning = 1,
    kExeCounterThreadsStarted = 2,
    kExeCounterLookupsRunning = 14,
    kExeCounterLookupsStarted = 15,
    kExeCounterCount = 17,
};

// An index of 17 or more is an assertion.
uint32_t ExeIoGetCounter(uint32_t index);
void ExeIoCounterIncrement(uint32_t index);
void ExeIoCounterDecrement(uint32_t index);
