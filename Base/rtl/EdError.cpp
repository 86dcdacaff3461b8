// Until the crash report exists: say what failed where on the standard
// error, then end the process through the runtime's normal exit with code 1.
#include "EdError.h"
#include "Mem.h"
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static volatile LONG s_failingThread;

void AssertFail(const char* message, const char* file, int line) {
    // A failure while one is being reported: on the reporting thread (a
    // static destructor run by the exit below) end at once; any other thread
    // waits for the reporting one to end the process.
    LONG self = LONG(GetCurrentThreadId());
    LONG first = InterlockedCompareExchange(&s_failingThread, self, 0);
    if (first == self)
        ExitProcess(1);
    if (first)
        for (;;)
            Sleep(INFINITE);
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", message ? message : "", file ? file : "EdError", line);
    fflush(stderr);
    MemSuppressLeakReport();
    exit(1);
}

static void StepOverBreakpoint(CONTEXT* context) {
#if defined(_M_X64) || defined(__x86_64__)
    context->Rip += 1;
#else
    context->Eip += 1;
#endif
}

long CrashExceptionHandler(_EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_BREAKPOINT) {
        StepOverBreakpoint(pointers->ContextRecord);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    fprintf(stderr, "Exception: %08lx at %p\n", static_cast<unsigned long>(record->ExceptionCode),
            record->ExceptionAddress);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        fprintf(stderr, "Memory at address %p could not be %s\n",
                reinterpret_cast<void*>(record->ExceptionInformation[1]),
                record->ExceptionInformation[0] == 1 ? "written" : "read");
    fflush(stderr);
    MemSuppressLeakReport();
    return EXCEPTION_EXECUTE_HANDLER;
}

long BreakpointFilter(_EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_EXECUTE_HANDLER;
    // A deliberate breakpoint sits in code of its own (a trap byte followed
    // by a return or padding); one inside running code is stepped over.
    const auto* at = static_cast<const uint8_t*>(record->ExceptionAddress);
    if (at[0] == 0xCC && (at[1] == 0xC3 || at[1] == 0xCC))
        return EXCEPTION_EXECUTE_HANDLER;
    StepOverBreakpoint(pointers->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}
