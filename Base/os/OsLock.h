#pragma once
#include <cstdint>

// A critical section, held by value by the module that owns it. Recursive
// for the owning thread. Laid out as the system's record so that callers
// need no system header.
struct OsLock {
    void* words[sizeof(void*) == 4 ? 6 : 5];
};

void OsLockInit(OsLock* lock);
void OsLockDelete(OsLock* lock);
void OsLockEnter(OsLock* lock);
void OsLockLeave(OsLock* lock);

// Atomic operations on 32-bit words shared between threads, each a full
// barrier. Add and Exchange return the value before; Increment and
// Decrement the value after; CompareExchange stores value only when the
// word equals comparand and returns what the word held.
int32_t OsInterlockedAdd(volatile int32_t* target, int32_t delta);
int32_t OsInterlockedIncrement(volatile int32_t* target);
int32_t OsInterlockedDecrement(volatile int32_t* target);
int32_t OsInterlockedExchange(volatile int32_t* target, int32_t value);
int32_t OsInterlockedCompareExchange(volatile int32_t* target, int32_t value, int32_t comparand);
