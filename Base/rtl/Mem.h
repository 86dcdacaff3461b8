#pragma once
#include <cstdint>

// The one heap interface. Callers pass their own source file and line (the
// macros below do) so that an exhausted heap is reported where it happened.
enum : uint32_t {
    kMemInPlace = 1,  // MemRealloc only: resize where the block lies, or fail with null
    kMemZero = 2,     // zero-fill a new block (not the grown tail on a resize)
};

// Never returns null: running out of memory is reported and ends the process.
// Sizes of 0x7fffffff or more are an assertion.
void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line);
void* MemAllocCopy(const void* source, uint32_t size, uint32_t flags, const char* file, int line);
// A null block allocates. Null only when kMemInPlace could not be honoured
// (the block then stays valid and unchanged).
void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line);
void MemFree(void* block);  // null is ignored
uint32_t MemSize(const void* block);

#define MEM_ALLOC(size, flags) MemAlloc((size), (flags), __FILE__, __LINE__)
#define MEM_ALLOC_COPY(source, size, flags) MemAllocCopy((source), (size), (flags), __FILE__, __LINE__)
#define MEM_REALLOC(block, size, flags) MemRealloc((block), (size), (flags), __FILE__, __LINE__)
