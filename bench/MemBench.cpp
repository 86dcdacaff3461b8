#include "Bench.h"
#include "Mem.h"
#include <cstdlib>

// The heap wrapper beside the C runtime heap it sits on: what the size
// check, the stand-in table and the out-of-memory test cost per block.
BENCH(MemSmallBlocks) {
    static const uint32_t kSizes[8] = {16, 24, 32, 48, 64, 96, 128, 200};
    void* blocks[64];
    BenchRun("MemAlloc/MemFree 16-200 bytes, 64 live", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t k = uint32_t(i & 63);
            if (i >= 64)
                MemFree(blocks[k]);
            blocks[k] = MEM_ALLOC(kSizes[i & 7], 0);
        }
        for (uint64_t k = 0; k < (n < 64 ? n : 64); ++k)
            MemFree(blocks[k]);
    });
    BenchRun("malloc/free 16-200 bytes, 64 live", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t k = uint32_t(i & 63);
            if (i >= 64)
                free(blocks[k]);
            blocks[k] = malloc(kSizes[i & 7]);
        }
        for (uint64_t k = 0; k < (n < 64 ? n : 64); ++k)
            free(blocks[k]);
    });
}
