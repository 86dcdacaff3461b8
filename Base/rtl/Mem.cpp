#include "Mem.h"
#include "EdError.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line) {
    ASSERT_AS(size < 0x7fffffffu, "ExeHeapCliRelease");
    void* block = (flags & kMemZero) ? calloc(1, size ? size : 1) : malloc(size ? size : 1);
    if (!block)
        AssertFail("Out of memory", file, line);
    return block;
}

void* MemAllocCopy(const void* source, uint32_t size, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(size, flags, file, line);
    if (size)
        memcpy(block, source, size);
    return block;
}

void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line) {
    ASSERT_AS(size < 0x7fffffffu, "ExeHeapCliRelease");
    if (!block)
        return MemAlloc(size, flags & ~kMemInPlace, file, line);
    if (flags & kMemInPlace) {
        void* same = _expand(block, size ? size : 1);
        return same && _msize(block) >= size ? block : nullptr;
    }
    void* moved = realloc(block, size ? size : 1);
    if (!moved)
        AssertFail("Out of memory", file, line);
    return moved;
}

void MemFree(void* block) {
    free(block);
}

uint32_t MemSize(const void* block) {
    return uint32_t(_msize(const_cast<void*>(block)));
}
