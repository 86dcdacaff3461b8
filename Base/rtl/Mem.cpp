// The heap wrapper over the C runtime heap, its out-of-memory report and
// memory logs, and the process's top-level exception filter.
#include "Mem.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace Mem {

// One memory log being written: the leak log at exit or the error log when
// the heap runs out.
struct CReport {
    HANDLE file;      // null: not opened yet; INVALID_HANDLE_VALUE: creation failed
    BOOL prompt;      // show each line in a message box until the user cancels
    const char* name;
};

}  // namespace Mem

static void* RuntimeAlloc(size_t size) {
    return malloc(size);
}

static void* RuntimeResize(void* block, size_t size) {
    return realloc(block, size);
}

static void* RuntimeExpand(void* block, size_t size) {
    return _expand(block, size);
}

static size_t RuntimeSize(const void* block) {
    return _msize(const_cast<void*>(block));
}

static void RuntimeFree(void* block) {
    free(block);
}

// The release heap keeps no record per block, so it has nothing to walk.
static const MemHeap kRuntimeHeap = {RuntimeAlloc, RuntimeResize, RuntimeExpand,
                                     RuntimeSize,  RuntimeFree,   nullptr};

static const MemHeap* s_heap = &kRuntimeHeap;
// 0 until the first thread runs out of memory; changed only by an
// interlocked exchange.
static volatile LONG oomReporting;
// Set once a crash report has been written: the exit then skips the leak log.
static volatile LONG leakReportOff;

void MemSetHeap(const MemHeap* heap) {
    ASSERT(!heap || (heap->alloc && heap->resize && heap->expand && heap->size && heap->free));
    s_heap = heap ? heap : &kRuntimeHeap;
}

void MemSuppressLeakReport() {
    InterlockedExchange(&leakReportOff, 1);
}

static void ReportBlock(void* record, const void* block, uint32_t size, const char* file, int line) {
    auto* report = static_cast<Mem::CReport*>(record);
    if (!report->file) {
        if (report->prompt)
            HideTopmostGameWindow();
        report->file = CreateFileA(report->name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (report->file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            LogPrintfA(2, "Unable to create file '%s' (%u)", report->name, unsigned(error));
        }
    }
    char text[512];
    uint32_t length = StrPrintfA(text, sizeof(text), "offset %p size %u %s:%d\r\n", block, unsigned(size),
                                 file ? file : "", line);
    if (report->file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(report->file, text, length, &written, nullptr);
    }
    if (report->prompt &&
        MessageBoxA(nullptr, text, "Memory error",
                    MB_OKCANCEL | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND) == IDCANCEL)
        report->prompt = FALSE;
}

static void WriteMemoryLog(const char* name, bool prompt) {
    Mem::CReport report = {nullptr, prompt, name};
    if (s_heap->walk)
        s_heap->walk(ReportBlock, &report);
    if (report.file && report.file != INVALID_HANDLE_VALUE)
        CloseHandle(report.file);
}

[[noreturn]] void MemOutOfMemory(const char* file, int line) {
    // One report per process: a thread that runs out while another is
    // reporting ends itself rather than fight over the report.
    if (InterlockedExchange(&oomReporting, 1)) {
        ExitThread(1);
        __builtin_unreachable();
    }
    WriteMemoryLog("MemErr.log", false);
    AssertFail("Out of memory", file, line);
}

void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line) {
    ASSERT_AS(size < 0x7fffffffu, "ExeHeapCliRelease");
    void* block = s_heap->alloc(size ? size : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & kMemZero)
        memset(block, 0, size);
    return block;
}

void* MemAllocCopy(const void* source, uint32_t size, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(size, flags, file, line);
    if (size)
        memcpy(block, source, size);
    return block;
}

void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line) {
    if (!block)
        return MemAlloc(size, flags, file, line);
    ASSERT_AS(size < 0x7fffffffu, "ExeHeapCliRelease");
    // A size of 0 keeps a one-byte block: the runtime's realloc would free
    // and answer null, which must not read as running out of memory.
    size_t request = size ? size : 1;
    if (flags & kMemInPlace) {
        if (!s_heap->expand(block, request) || s_heap->size(block) < size)
            return nullptr;
        return block;
    }
    void* moved = s_heap->resize(block, request);
    if (!moved)
        MemOutOfMemory(file, line);
    return moved;
}

void MemFree(void* block) {
    if (block)
        s_heap->free(block);
}

uint32_t MemSize(const void* block) {
    ASSERT(block);
    return uint32_t(s_heap->size(block));
}

void MemGetStatus(MemStatus* status) {
    ASSERT(status);
    MEMORYSTATUSEX info = {};
    info.dwLength = sizeof(info);
    GlobalMemoryStatusEx(&info);
    status->totalPhysical = uint32_t(info.ullTotalPhys >> 20);
    status->availablePhysical = uint32_t(info.ullAvailPhys >> 20);
    status->totalPageFile = uint32_t(info.ullTotalPageFile >> 20);
    status->availablePageFile = uint32_t(info.ullAvailPageFile >> 20);
    status->totalVirtual = uint32_t(info.ullTotalVirtual >> 20);
    status->availableVirtual = uint32_t(info.ullAvailVirtual >> 20);
    status->loadPercent = uint32_t(info.dwMemoryLoad);
}

void HideTopmostGameWindow() {
    // Crashes happen on any thread, and only the game's window is ours to hide.
    HWND window = GetActiveWindow();
    if (!window)
        window = GetForegroundWindow();
    DWORD process = 0;
    if (!window || !GetWindowThreadProcessId(window, &process) || process != GetCurrentProcessId())
        return;
    LONG style = GetWindowLongW(window, GWL_STYLE);
    LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    if ((style & WS_POPUP) && (exStyle & WS_EX_TOPMOST))
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

// Written in assembly so that the faulting store is the very first
// instruction: the exception filter looks for the fault within five bytes
// of the start, and the compiler would turn a store through null into a trap.
__attribute__((naked)) void FaultForever() {
    asm volatile(
        "1:\n\t"
        "movl $0, 0\n\t"
        "jmp 1b\n\t");
}

static LONG WINAPI TopLevelFilter(EXCEPTION_POINTERS* pointers) {
    LONG verdict = CrashExceptionHandler(pointers);
    auto address = reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
    auto start = reinterpret_cast<uintptr_t>(&FaultForever);
    if (address >= start && address <= start + 5)
        TerminateProcess(GetCurrentProcess(), 1);
    return verdict;
}

namespace {

// Made at static initialisation: installs the exception filter; at process
// exit writes the leak log unless a crash report ended the process.
struct HeapLifetime {
    HeapLifetime() { SetUnhandledExceptionFilter(TopLevelFilter); }
    ~HeapLifetime() {
        if (!leakReportOff)
            WriteMemoryLog("MemLeak.log", true);
    }
} s_heapLifetime;

uint32_t NewSize(size_t size) {
    return size < 0xffffffffu ? uint32_t(size) : 0xffffffffu;  // anything larger asserts
}

}  // namespace

// Objects live on the same heap, so their exhaustion is reported like any other.
void* operator new(size_t size) {
    return MemAlloc(NewSize(size), 0, "operator new", 0);
}

void* operator new[](size_t size) {
    return MemAlloc(NewSize(size), 0, "operator new", 0);
}

void operator delete(void* block) noexcept {
    MemFree(block);
}

void operator delete[](void* block) noexcept {
    MemFree(block);
}

void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}

void operator delete[](void* block, size_t) noexcept {
    MemFree(block);
}
