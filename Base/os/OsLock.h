#pragma once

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
