/*
 * Implements OsLock as a critical section stored inside the caller's OsLock words, and the 32-bit
 * atomic operations as thin wrappers of the system's interlocked calls.
 */
#include "OsLock.h"
#include <windows.h>

// This fails the build when OsLock's word count (6 on 32-bit, 5 on 64-bit) stops matching the
// system record.
static_assert(sizeof(OsLock) == sizeof(CRITICAL_SECTION));

void OsLockInit(OsLock* lock) {
    InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
}

void OsLockDelete(OsLock* lock) {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
}

void OsLockEnter(OsLock* lock) {
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
}

void OsLockLeave(OsLock* lock) {
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
}

// LONG is 32 bits in both builds; the words are only ever touched through
// these calls.
static_assert(sizeof(LONG) == sizeof(int32_t));

// Only reinterprets the pointer; valid because of the size check above.
static volatile LONG* Word(volatile int32_t* target) {
    return reinterpret_cast<volatile LONG*>(target);
}

int32_t OsInterlockedAdd(volatile int32_t* target, int32_t delta) {
    // InterlockedExchangeAdd returns the value before the addition, unlike Increment and Decrement
    // below.
    return InterlockedExchangeAdd(Word(target), delta);
}

int32_t OsInterlockedIncrement(volatile int32_t* target) {
    return InterlockedIncrement(Word(target));
}

int32_t OsInterlockedDecrement(volatile int32_t* target) {
    return InterlockedDecrement(Word(target));
}

int32_t OsInterlockedExchange(volatile int32_t* target, int32_t value) {
    return InterlockedExchange(Word(target), value);
}

int32_t OsInterlockedCompareExchange(volatile int32_t* target, int32_t value, int32_t comparand) {
    return InterlockedCompareExchange(Word(target), value, comparand);
}
