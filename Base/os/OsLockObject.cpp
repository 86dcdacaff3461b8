#include "OsLockObject.h"
#include "EdError.h"
#include <windows.h>

void OsLockObjectCreate(OsLockObject* lock) {
    ASSERT(lock);
    lock->waiters = 0;
    lock->semaphore = CreateSemaphoreW(nullptr, 0, 1024, nullptr);
    lock->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Without its handles no wait could work: as fatal as running out of memory.
    ASSERT(lock->semaphore && lock->event);
}

void OsLockObjectDestroy(OsLockObject* lock) {
    ASSERT(lock && lock->waiters == 0);
    CloseHandle(lock->semaphore);
    CloseHandle(lock->event);
    lock->semaphore = nullptr;
    lock->event = nullptr;
}
