#pragma once
#include <cstddef>
#include <cstdint>

// The one heap interface. Callers pass their own source file and line (the
// macros below do) so that an exhausted heap is reported where it happened.
// Any thread may call; the heap underneath has its own lock.
enum : uint32_t {
    kMemInPlace = 1,  // MemRealloc only: resize where the block lies, or fail with null
    kMemZero = 2,     // zero-fill a new block (not the grown tail on a resize)
};

// Never returns null: running out of memory is reported and ends the process.
// Sizes of 0x7fffffff or more are an assertion.
void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line);
void* MemAllocCopy(const void* source, uint32_t size, uint32_t flags, const char* file, int line);
// A null block allocates (and honours kMemZero). Null only when kMemInPlace
// could not be honoured (the block then stays valid and unchanged). A size
// of 0 keeps a minimal block rather than freeing.
void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line);
void MemFree(void* block);  // null is ignored
uint32_t MemSize(const void* block);

// The out-of-memory stop: writes "MemErr.log" and ends the process with
// the caller's file and line. For pools other than the heap (video memory)
// whose exhaustion is as final.
[[noreturn]] void MemOutOfMemory(const char* file, int line);

#define MEM_ALLOC(size, flags) MemAlloc((size), (flags), __FILE__, __LINE__)
#define MEM_ALLOC_COPY(source, size, flags) MemAllocCopy((source), (size), (flags), __FILE__, __LINE__)
#define MEM_REALLOC(block, size, flags) MemRealloc((block), (size), (flags), __FILE__, __LINE__)

// The machine's memory in MiB (the system's byte counts shifted right by 20)
// and the memory load in percent.
struct MemStatus {
    uint32_t totalPhysical;
    uint32_t availablePhysical;
    uint32_t totalPageFile;
    uint32_t availablePageFile;
    uint32_t totalVirtual;
    uint32_t availableVirtual;
    uint32_t loadPercent;
};
void MemGetStatus(MemStatus* status);

// Takes our active or foreground window out of the top-most band and hides
// it when it is a top-most pop-up (a full-screen game window), so that a
// system message box shown next is not buried under it. Not moved, not sized.
void HideTopmostGameWindow();

// Stores to address zero for ever. A hung thread is moved onto it so that
// its next step faults; the process's exception filter recognises a fault
// here and ends the process with exit code 1.
[[noreturn]] void FaultForever();

// Set by the crash reporter once its report is written: the process is
// ending on a fault, so the leak report at exit is skipped.
void MemSuppressLeakReport();

// The leak and error logs: a heap that tracks its blocks calls the reporter
// once per live block. The release heap tracks nothing.
using MemReportProc = void (*)(void* record, const void* block, uint32_t size, const char* file, int line);

// A stand-in for the C runtime heap underneath, for tests and for debugging
// heaps that track blocks. Blocks made before it was installed are handed to
// it too, so it must accept the runtime heap's blocks (wrap malloc and free).
// Null entries of alloc, resize, expand, size and free are not allowed.
struct MemHeap {
    void* (*alloc)(size_t size);                // null: exhausted
    void* (*resize)(void* block, size_t size);  // may move; null: exhausted, block unchanged
    void* (*expand)(void* block, size_t size);  // in place only; null: not possible
    size_t (*size)(const void* block);
    void (*free)(void* block);
    // Calls report(record, ...) for each live block; null walks nothing.
    void (*walk)(MemReportProc report, void* record);
};
// Null restores the C runtime heap. Not thread-safe: set while no other
// thread allocates.
void MemSetHeap(const MemHeap* heap);
