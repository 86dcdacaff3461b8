#pragma once
#include <cstdint>

// The executive's clocks, and the property set current on each thread.

// The one millisecond clock of the client, for every due time and time-out.
// It starts within 65,536 ms below 0x80000000 or below 2^32, so it wraps
// early in every run: compare two readings only by their signed 32-bit
// difference, never with < or >.
uint32_t ExeTimeGetMs();
inline int32_t ExeTimeDiff(uint32_t later, uint32_t earlier) {
    return int32_t(later - earlier);
}

// Now, in 100 ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();

// Elapsed milliseconds by the performance counter, checked against the
// millisecond clock so that a counter that jumps (some processors' counters
// do) cannot make it run wild or go back. Each belongs to one thread.
struct ExeStopwatch {
    uint64_t frequency;  // counts per second
    uint64_t baseCount;
    uint32_t baseMs;
    uint32_t lastMs;
};
void ExeStopwatchStart(ExeStopwatch* stopwatch);
uint32_t ExeStopwatchRead(ExeStopwatch* stopwatch);  // on the ExeTimeGetMs scale

// The slots of the property set current on the calling thread (a
// PropContext), or null when it has none. Threads start with none.
void* ExeThreadGetSlots();
void ExeThreadSetSlots(void* slots);

// For tests: the system clocks read above. Installing one (or null for the
// system's) also forgets the clock offset, so the next ExeTimeGetMs is the
// first again. Not thread-safe.
struct ExeTimeSource {
    uint32_t (*ms)();          // timeGetTime
    uint64_t (*counter)();     // performance counter
    uint64_t (*frequency)();   // its counts per second
    uint64_t (*fileTime)();    // system time
};
void ExeTimeSetSource(const ExeTimeSource* source);
