#pragma once
#include <cstdint>

// Threads and events for the executive, which keeps the system's headers out
// of its own files. A thread or an event travels as an opaque handle; null is
// a failure, and OsGetLastError then says why.
// The runtime's thread start calls it with the system's convention.
using OsThreadProc = uint32_t(__stdcall*)(void* argument);

enum : uint32_t { kOsWaitForever = 0xffffffffu };

// Started through the C runtime (so the runtime's per-thread data is set up)
// and suspended: it runs only after OsThreadResume.
void* OsThreadCreateSuspended(OsThreadProc proc, void* argument);
void OsThreadResume(void* thread);
void OsThreadSetPriorityHighest(void* thread);
// The calling thread's own priority, one step above normal.
void OsThreadRaiseOwnPriority();
// The calling thread joins the component object library (apartment
// threaded) and leaves it again, only when the enter succeeded; the device
// interfaces it calls need it.
bool OsThreadComEnter();
void OsThreadComLeave();
// True when the thread ended within ms.
bool OsThreadWait(void* thread, uint32_t ms);
// Threads and events alike. Null is ignored.
void OsHandleClose(void* handle);

// Auto-reset, initially clear.
void* OsEventCreate();
void OsEventSet(void* event);
// True when the event was signalled within ms, false on time-out.
bool OsEventWait(void* event, uint32_t ms);

// Thread-local storage slots of the system: an index is valid for every
// thread, each thread reading its own value (0 until it sets one).
// OsTlsAlloc answers kOsTlsNone when the system has no slot left.
enum : uint32_t { kOsTlsNone = 0xffffffffu };
uint32_t OsTlsAlloc();
void OsTlsFree(uint32_t index);
void* OsTlsGet(uint32_t index);
void OsTlsSet(uint32_t index, void* value);

uint32_t OsGetLastError();
void OsSetLastError(uint32_t error);
void OsSleep(uint32_t ms);
// Whether a key (a system virtual-key code) is down at this moment.
bool OsKeyIsDown(uint32_t virtualKey);
