#pragma once
#include <cstdint>

// A process-wide pool of scratch blocks for code that needs a temporary
// block of up to 64 KB many times per frame. Freed blocks of at most 64 KB
// stay in the pool; a request is served from the largest free block (grown
// when too small); larger blocks come from and go back to the heap. Any
// thread may call these. Every block must be freed before the process ends.

constexpr uint32_t kSpacePoolLimit = 0x10000;

// size nonzero. With zero set, the first size bytes are zero.
void* SpaceAlloc(uint32_t size, bool zero);
// bytes from SpaceAlloc, or null (ignored).
void SpaceFree(void* bytes);

// Diagnostics: the size of a block handed out, and the free blocks kept.
uint32_t SpaceBlockSize(const void* bytes);
uint32_t SpaceFreeCount();
