#pragma once
#include <cstdint>

// The object the executive builds its waits on: waiters block on the
// semaphore (at most 1024 at once) or on the auto-reset event. Distinct
// from OsLock, the critical section.
struct OsLockObject {
    uint32_t waiters;  // must be 0 when the object is destroyed
    void* semaphore;   // initial count 0
    void* event;       // auto-reset, not signalled
};

void OsLockObjectCreate(OsLockObject* lock);
void OsLockObjectDestroy(OsLockObject* lock);
