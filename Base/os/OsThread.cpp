/*
 * Thin wrappers that keep the system's thread, event, thread-local and error calls behind opaque
 * handles and plain integers. A thread is created suspended, may get a priority, is then resumed,
 * waited on and closed with OsHandleClose.
 */
#include "OsThread.h"
#include <windows.h>
#include <objbase.h>
#include <process.h>

void* OsThreadCreateSuspended(OsThreadProc proc, void* argument) {
    // OsThreadProc returns uint32_t while the runtime's start routine returns unsigned, so the
    // cast below is only sound when both have the same size.
    static_assert(sizeof(unsigned) == sizeof(uint32_t));
    using StartRoutine = unsigned(__stdcall*)(void*);
    // _beginthreadex returns 0 on failure, which comes back as a null handle.
    return reinterpret_cast<void*>(
        _beginthreadex(nullptr, 0, reinterpret_cast<StartRoutine>(proc), argument, CREATE_SUSPENDED, nullptr));
}

void OsThreadResume(void* thread) {
    ResumeThread(thread);
}

void OsThreadSetPriorityHighest(void* thread) {
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
}

void OsThreadRaiseOwnPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

bool OsThreadComEnter() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void OsThreadComLeave() { CoUninitialize(); }

bool OsThreadWait(void* thread, uint32_t ms) {
    return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
}

void OsHandleClose(void* handle) {
    if (handle)
        CloseHandle(handle);
}

void* OsEventCreate() {
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void OsEventSet(void* event) {
    SetEvent(event);
}

bool OsEventWait(void* event, uint32_t ms) {
    return WaitForSingleObject(event, ms) == WAIT_OBJECT_0;
}

uint32_t OsTlsAlloc() {
    return TlsAlloc();
}

void OsTlsFree(uint32_t index) {
    TlsFree(index);
}

void* OsTlsGet(uint32_t index) {
    return TlsGetValue(index);
}

void OsTlsSet(uint32_t index, void* value) {
    TlsSetValue(index, value);
}

uint32_t OsGetLastError() {
    return GetLastError();
}

void OsSetLastError(uint32_t error) {
    SetLastError(error);
}

void OsSleep(uint32_t ms) {
    Sleep(ms);
}

bool OsKeyIsDown(uint32_t virtualKey) {
    // Bit 0x8000 is the key's state at this moment; the other bits are ignored.
    return (GetAsyncKeyState(int(virtualKey)) & 0x8000) != 0;
}
