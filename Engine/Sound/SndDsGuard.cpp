#include "SndDsGuard.h"
#include <windows.h>

// A vectored handler sees a fault before any frame-based handler. While a
// guard is armed on the faulting thread it points the thread at a resume
// function on fresh stack below the fault, which jumps back to the point
// taken before the call. The handler reaches the guard through a plain TLS
// slot: it must not allocate.

namespace {

struct Guard {
    void* jump[5];  // __builtin_setjmp's buffer
    volatile bool armed;
};

const DWORD s_slot = TlsAlloc();

[[noreturn]] void Resume() {
    auto* g = static_cast<Guard*>(TlsGetValue(s_slot));
    __builtin_longjmp(g->jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    auto* g = static_cast<Guard*>(TlsGetValue(s_slot));
    if (!g || !g->armed)
        return EXCEPTION_CONTINUE_SEARCH;
    // Error-severity system codes only: 0xE... (C++ runtimes) and 0x2...
    // (the GCC unwinder) belong to handlers inside the call.
    if ((info->ExceptionRecord->ExceptionCode & 0xF0000000u) != 0xC0000000u)
        return EXCEPTION_CONTINUE_SEARCH;
    g->armed = false;
    CONTEXT* c = info->ContextRecord;
    // Well below the faulting frame, aligned as at a function's entry.
#ifdef _WIN64
    c->Rsp = ((c->Rsp - 512) & ~DWORD64(15)) - 8;
    c->Rip = reinterpret_cast<DWORD64>(&Resume);
#else
    c->Esp = ((c->Esp - 512) & ~DWORD(15)) - 4;
    c->Eip = reinterpret_cast<DWORD>(&Resume);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) bool RunGuarded(Guard* g, void (*call)(void*), void* arg) {
    if (__builtin_setjmp(g->jump))
        return false;  // back from Resume
    g->armed = true;
    call(arg);
    g->armed = false;
    return true;
}

}  // namespace

bool SndGuardedCall(void (*call)(void* arg), void* arg) {
    // Installed once, by whichever thread comes first; it stays for the
    // life of the process and does nothing while no guard is armed.
    static const PVOID handler = AddVectoredExceptionHandler(1, OnException);
    (void)handler;
    Guard guard{};
    void* const outer = TlsGetValue(s_slot);  // a guarded call may nest another
    TlsSetValue(s_slot, &guard);
    bool ok = RunGuarded(&guard, call, arg);
    TlsSetValue(s_slot, outer);
    return ok;
}
