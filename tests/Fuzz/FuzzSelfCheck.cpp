// The fuzzer's own check: inputs that make each kind of fault on purpose,
// so that a run shows the guard-page heap, the input's guard page, the
// stack protector, the leak check and the assertions catching them under
// Wine, and the leak's and the assertion's reports naming their callers.
// Not a target of the list: "VtFuzz.exe selftest" runs each case in a
// child.
#include "EdError.h"
#include "Fuzz.h"
#include "Mem.h"
#include <cstdio>
#include <cstring>

namespace {

void PrintPlantedCall(void* returnAddress) {
    fprintf(stderr, "%s %p\n", kFuzzPlantedCall, returnAddress);
    fflush(stderr);
}

// A block never freed, made one call away from the target: the leak's
// report must name the call among the block's callers. The pointer goes
// where the compiler must write it, or it would leave out the allocation.
int* volatile s_leaked;
__attribute__((noinline)) void PlantedLeak() {
    PrintPlantedCall(__builtin_return_address(0));
    s_leaked = new int[4];
}

// An assertion one call away from the target, whose report must name the
// call among the assertion's callers.
__attribute__((noinline)) void PlantedAssertion(uint8_t kind) {
    PrintPlantedCall(__builtin_return_address(0));
    ASSERT(kind != 7);
}

void Run(const uint8_t* data, size_t size) {
    if (!size)
        return;
    volatile uint8_t sink = 0;
    switch (data[0]) {
    case 1: {  // a write just past a block of a whole number of words
        auto* p = static_cast<volatile uint8_t*>(MEM_ALLOC(16, 0));
        p[16] = 1;
        MemFree(const_cast<uint8_t*>(p));
        break;
    }
    case 2: {  // a write into the alignment's slack after a block
        auto* p = static_cast<volatile uint8_t*>(MEM_ALLOC(13, 0));
        p[13] = 1;
        MemFree(const_cast<uint8_t*>(p));
        break;
    }
    case 3: {  // a read after the free
        auto* p = static_cast<volatile uint8_t*>(MEM_ALLOC(16, 0));
        MemFree(const_cast<uint8_t*>(p));
        sink = p[0];
        break;
    }
    case 4:  // a read past the input
        sink = static_cast<const volatile uint8_t*>(data)[size];
        break;
    case 5: {  // a stack buffer overrun
        char buffer[8];
        memset(buffer, 0, 8 + (size > 1 ? data[1] : 0));
        sink = uint8_t(static_cast<volatile char*>(buffer)[0]);
        break;
    }
    case 6:
        PlantedLeak();
        break;
    case 7:
        PlantedAssertion(data[0]);
        break;
    }
    (void)sink;
}

const FuzzWord kNoWords[] = {{}};
const FuzzTarget kSelfCheck = {"self-check", Run, nullptr, kNoWords, 16, nullptr};

}  // namespace

const FuzzTarget& FuzzSelfCheckTarget() {
    return kSelfCheck;
}

const std::vector<FuzzSelfCase>& FuzzSelfCases() {
    static const std::vector<FuzzSelfCase> kCases = {
        {"write past a block", {1}, 2},       {"write into a block's slack", {2}, 7},
        {"read after a free", {3}, 2},        {"read past the input", {4}, 2},
        {"stack buffer overrun", {5, 16}, 2}, {"leak", {6}, 6, true},
        {"assertion", {7}, 3, true},
    };
    return kCases;
}
