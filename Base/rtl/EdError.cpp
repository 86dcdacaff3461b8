#include "EdError.h"
#include "Array.h"
#include "EdLocal.h"
#include "ExeThread.h"
#include "List.h"
#include "Mem.h"
#include "Str.h"
#include <cstdio>
#include <cstdlib>

using namespace Ed;

// Sections that other modules add to every later report, terminated.
static Array<char> s_sections(256);

void EdReportAddSection(const char* title, const char* text) {
    ASSERT(title && text);
    StrAppendPrintfA(&s_sections, "*--> %s <--*\r\n", title);
    StrAppendPrintfA(&s_sections, "%s\r\n", text);
}

void Ed::ReportAddedSections(CrashReport* report) {
    uint32_t length = s_sections.Count() ? s_sections.Count() - 1 : 0;
    uint32_t room = kReportCapacity - report->length;
    if (length > room)
        length = room;
    MemCopy(report->text + report->length, s_sections.Data(), length);
    report->length += length;
    report->text[report->length] = 0;
}

// Made at static initialisation, which runs on the main thread.
static const DWORD s_mainThread = GetCurrentThreadId();
static volatile LONG s_failingThread;
static volatile LONG s_reportWritten;

bool EdIsReporting() {
    return s_failingThread != 0;
}

// Ends the calling thread's part in a failure that another thread is
// reporting: the report is written whole before the process ends, and
// nothing else (a normal exit among them) ends it first with another code.
// An assertion's or a deadlock's report is marked written and the process
// ends with code 1; an exception's never is, as the system ends the process
// with the exception's code once its report returns.
[[noreturn]] static void AwaitOtherReport() {
    while (!s_reportWritten)
        Sleep(10);
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        Sleep(INFINITE);
}

// One failure is reported; the process ends after it. A failure inside that
// report (on its own thread, e.g. from a static destructor the exit runs)
// ends at once; one on another thread waits until the report is written.
static void ClaimReport() {
    LONG self = LONG(GetCurrentThreadId());
    LONG first = InterlockedCompareExchange(&s_failingThread, self, 0);
    if (!first)
        return;
    if (first == self)
        ExitProcess(1);
    AwaitOtherReport();
}

void EdAwaitReport() {
    LONG failing = s_failingThread;
    if (failing && failing != LONG(GetCurrentThreadId()))
        AwaitOtherReport();
}

// The runtime's exit runs this after the handlers registered later (the
// executive's shutdown, which waits for its own threads, among them) and
// before the added sections are freed. A failure on a thread the exit does
// not wait for is reported whole, and the process ends with its code 1, not
// with the exit's.
static const int s_exitWaits = atexit(EdAwaitReport);

// The registers at the call of AssertFail, so that the report and its walk
// start at the failed assertion rather than inside the reporter. Inlined so
// that "the caller" is AssertFail's own caller.
__attribute__((always_inline)) static inline void CaptureCaller(CONTEXT* context, void* frame, void* returnAddress) {
    MemZero(context, sizeof(*context));
    context->ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(context);
#ifdef _WIN64
    // Frames are described by unwind data, not by a frame chain: unwind one.
    (void)frame;
    (void)returnAddress;
    DWORD64 imageBase = 0;
    if (PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context->Rip, &imageBase, nullptr)) {
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context->Rip, function, context, &handlerData,
                         &establisher, nullptr);
    }
#else
    // Every frame keeps its pointer: [ebp] is the caller's ebp, [ebp + 4]
    // the return address, and the caller's esp lies just above it.
    context->Eip = DWORD(uintptr_t(returnAddress));
    context->Ebp = *static_cast<DWORD*>(frame);
    context->Esp = DWORD(uintptr_t(frame) + 8);
#endif
}

__attribute__((noinline)) void AssertFail(const char* message, const char* file, int line) {
    CONTEXT context;
    CaptureCaller(&context, __builtin_frame_address(0), __builtin_return_address(0));
    ClaimReport();
    if (!file)
        file = "EdError";
    if (!message)
        message = "";
    // A console, where there is one, hears of it at once, after what was
    // already written there.
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", message, file, line);
    fflush(stderr);

    StackWalker walker;
    WalkerOpen(&walker);
    if (CrashReport* report = ReportOpen()) {
        ReportTitle(report, "Crash");
        CrashReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", message, file, line);
        CrashReportHeader(report);
        ReportThread(report, &walker, GetCurrentThread(), GetCurrentThreadId(), L"", &context, true, nullptr);
        ReportErrorLogs(report);
        ReportAddedSections(report);
        ReportFinish(report, &walker, nullptr, "Assertion", file, line);
        ReportRelease(report);
    }
    WalkerClose(&walker);
    MemSuppressLeakReport();
    InterlockedExchange(&s_reportWritten, 1);

    // Only the main thread may end through the runtime's exit: that exit
    // waits for the executive's threads, this one among them, and would
    // hang. Any other thread ends the process here, with the same code.
    if (GetCurrentThreadId() != s_mainThread)
        TerminateProcess(GetCurrentProcess(), 1);
    exit(1);
}

static long ExceptionReport(EXCEPTION_POINTERS* pointers) {
    // The system ends the process with the exception's code once this
    // returns; a thread waiting for the report waits for that end.
    ClaimReport();
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    bool overflow = record->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    StackWalker walker;
    WalkerOpen(&walker);
    if (CrashReport* report = ReportOpen()) {
        ReportTitle(report, "Crash");
        CrashReportPrintf(report, "%s: %08lx %s\r\n", "Exception", (unsigned long)record->ExceptionCode, "");
        if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
            CrashReportPrintf(report, "Memory at address " ED_WORD " could not be %s\r\n",
                         EdWord(record->ExceptionInformation[1]),
                         record->ExceptionInformation[0] == 1 ? "written" : "read");
        CrashReportHeader(report);
        ReportThread(report, &walker, GetCurrentThread(), GetCurrentThreadId(), L"", pointers->ContextRecord,
                     !overflow, nullptr);
        ReportErrorLogs(report);
        ReportAddedSections(report);
        ReportFinish(report, &walker, pointers, "Exception", "EdError", 1083);
        ReportRelease(report);
    }
    WalkerClose(&walker);
    MemSuppressLeakReport();
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs fn(argument) on another stack and comes back. The overflowed stack
// has too little left for the report, its symbol library and its dump.
static long CallOnStack(void* top, long (*fn)(EXCEPTION_POINTERS*), EXCEPTION_POINTERS* argument) {
    long result;
#ifdef _WIN64
    asm volatile(
        "mov %%rsp, %%r12\n\t"
        "mov %[top], %%rsp\n\t"
        "sub $32, %%rsp\n\t"  // the callee's home area
        "mov %[arg], %%rcx\n\t"
        "call *%[fn]\n\t"
        "mov %%r12, %%rsp\n\t"
        : "=a"(result)
        : [top] "r"(top), [fn] "r"(fn), [arg] "r"(argument)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "memory",
          "cc");
#else
    asm volatile(
        "mov %%esp, %%esi\n\t"
        "mov %[top], %%esp\n\t"
        "sub $12, %%esp\n\t"  // keeps the stack 16-aligned at the call
        "push %[arg]\n\t"
        "call *%[fn]\n\t"
        "mov %%esi, %%esp\n\t"
        : "=a"(result)
        : [top] "r"(top), [fn] "r"(fn), [arg] "r"(argument)
        : "ecx", "edx", "esi", "memory", "cc");
#endif
    return result;
}

long CrashExceptionHandler(EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_BREAKPOINT) {
        SetInstructionPointer(pointers->ContextRecord, uintptr_t(record->ExceptionAddress) + 1);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return ExceptionReport(pointers);
    constexpr SIZE_T kStackSize = 0x10000;
    void* stack = VirtualAlloc(nullptr, kStackSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!stack)
        return EXCEPTION_EXECUTE_HANDLER;
    CallOnStack(static_cast<char*>(stack) + kStackSize, ExceptionReport, pointers);
    // The faulting stack has no room left for the system's own way out (a
    // second overflow there kills the process without its exit code), so
    // the process ends from here, with the exception's code.
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    VirtualFree(stack, 0, MEM_RELEASE);
    return EXCEPTION_EXECUTE_HANDLER;
}

long BreakpointFilter(EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_EXECUTE_HANDLER;
    // A deliberate breakpoint sits in code of its own (a trap byte followed
    // by a return or padding); one inside running code is stepped over.
    uint8_t at[2];
    if (!ReadMemory(uintptr_t(record->ExceptionAddress), at, 2) ||
        (at[0] == 0xCC && (at[1] == 0xC3 || at[1] == 0xCC)))
        return EXCEPTION_EXECUTE_HANDLER;
    SetInstructionPointer(pointers->ContextRecord, uintptr_t(record->ExceptionAddress) + 1);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// What the deadlock reporter takes of a thread while it is suspended.
struct ThreadSnapshot {
    CONTEXT context;
    bool suspended;
    StackCopy stack;
};

static void CopyStack(StackCopy* copy, uintptr_t sp) {
    copy->base = sp;
    copy->size = 0;
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(reinterpret_cast<void*>(sp), &region, sizeof(region)) || region.State != MEM_COMMIT)
        return;
    uintptr_t end = uintptr_t(region.BaseAddress) + region.RegionSize;
    uintptr_t size = end - sp;
    copy->size = uint32_t(size < sizeof(copy->bytes) ? size : sizeof(copy->bytes));
    MemCopy(copy->bytes, reinterpret_cast<const void*>(sp), copy->size);
}

// Moves the hung thread onto a fault: the process's exception filter ends
// the process when it steps. Then, should it never step, ends the process
// here.
[[noreturn]] static void EndHungThread(ExeThreadInfo* hung) {
    CONTEXT control = {};
    control.ContextFlags = CONTEXT_CONTROL;
    if (SuspendThread(hung->handle) != DWORD(-1)) {
        if (GetThreadContext(hung->handle, &control)) {
            SetInstructionPointer(&control, uintptr_t(&FaultForever));
            SetThreadContext(hung->handle, &control);
        }
        ResumeThread(hung->handle);
    }
    Sleep(60000);
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        Sleep(INFINITE);
}

void DeadlockReport(List* threads, ExeThreadInfo* hung) {
    ASSERT(threads);
    const char* kind = hung ? "Deadlock" : "Check Deadlock";
    // A hung thread ends the process: it is a failure like an assertion, and
    // the first failure's report is the one written.
    if (hung)
        ClaimReport();
    // Everything that allocates or takes a lock happens before any thread is
    // suspended: a suspended thread may hold the heap's lock or the loader's.
    StackWalker walker;
    WalkerOpen(&walker);
    CrashReport* report = ReportOpen();
    uint32_t count = 0;
    for (auto* info = ListFirstAs<ExeThreadInfo>(threads); info; info = ListNextAs(threads, info))
        ++count;
    auto* snapshots = static_cast<ThreadSnapshot*>(
        count ? SystemAlloc(count * sizeof(ThreadSnapshot)) : nullptr);
    if (!report || (count && !snapshots)) {
        // Without memory there is no report, but a hung thread still ends
        // the process: the exit must not wait on it for ever.
        SystemFree(snapshots);
        ReportRelease(report);
        WalkerClose(&walker);
        if (!hung)
            return;
        MemSuppressLeakReport();
        InterlockedExchange(&s_reportWritten, 1);
        EndHungThread(hung);
    }
    ReportTitle(report, "Crash");
    CrashReportPrintf(report, "%s\r\n", kind);
    CrashReportHeader(report);

    // Suspended, only copy: registers and stack bytes.
    DWORD self = GetCurrentThreadId();
    uint32_t i = 0;
    for (auto* info = ListFirstAs<ExeThreadInfo>(threads); info; info = ListNextAs(threads, info), ++i) {
        ThreadSnapshot* shot = &snapshots[i];
        shot->suspended = GetThreadId(info->handle) != self && SuspendThread(info->handle) != DWORD(-1);
        shot->context.ContextFlags = CONTEXT_FULL;
        if (!shot->suspended || !GetThreadContext(info->handle, &shot->context))
            MemZero(&shot->context, sizeof(shot->context));
        else
            CopyStack(&shot->stack, uintptr_t(RegistersFromContext(&shot->context).sp));
    }
    i = 0;
    for (auto* info = ListFirstAs<ExeThreadInfo>(threads); info; info = ListNextAs(threads, info), ++i)
        if (snapshots[i].suspended)
            ResumeThread(info->handle);

    i = 0;
    for (auto* info = ListFirstAs<ExeThreadInfo>(threads); info; info = ListNextAs(threads, info), ++i) {
        if (info == hung)
            ReportTitle(report, "THIS ONE IS DEADLOCKED");
        ReportThread(report, &walker, info->handle, uint32_t(uintptr_t(info->handle)), info->name,
                     &snapshots[i].context, true, &snapshots[i].stack);
    }
    SystemFree(snapshots);

    if (!hung) {
        ReportAppendToLog(report);
        ReportRelease(report);
        WalkerClose(&walker);
        return;
    }

    ReportFinish(report, &walker, nullptr, kind, "EdError", 1301);
    WalkerClose(&walker);
    MemSuppressLeakReport();
    ReportRelease(report);
    // The hung thread's fault waits for this and ends the process with 1.
    InterlockedExchange(&s_reportWritten, 1);
    EndHungThread(hung);
}
