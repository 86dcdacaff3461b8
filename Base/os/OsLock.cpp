#include "OsLock.h"
#include <windows.h>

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
