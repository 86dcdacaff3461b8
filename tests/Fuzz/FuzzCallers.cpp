// The callers of a place in the fuzzer (a block made while a leak is looked
// for, an assertion), for its reports. Neither build can rely on a chain
// of frame pointers: in the 64-bit build a function's frame pointer points
// into its frame wherever its calling convention puts it, not at the
// caller's pointer and the return address, and the libraries of the system
// keep none; the 32-bit build need not keep them either. Both walks below
// follow the unwind tables that every function carries for exceptions
// instead, and stop at the first frame they cannot describe.
#include "Fuzz.h"
#include <windows.h>
#ifndef _WIN64
#include <unwind.h>
#endif

namespace {

#ifndef _WIN64
struct Walk {
    void** out;
    uint32_t count;
    uint32_t skip;
    uint32_t taken;
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<Walk*>(argument);
    const uintptr_t ip = _Unwind_GetIP(context);
    if (!ip)
        return _URC_END_OF_STACK;
    if (walk->skip) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    walk->out[walk->taken++] = reinterpret_cast<void*>(ip);
    return walk->taken == walk->count ? _URC_END_OF_STACK : _URC_NO_REASON;
}
#endif

}  // namespace

// Each walk's first place lies in this function (the return from the walk),
// its second in the function that called this one: both are left out.
__attribute__((noinline)) uint32_t FuzzCallers(void** out, uint32_t count, uint32_t skip) {
    if (!count)
        return 0;
#ifdef _WIN64
    // The system's walk, by the tables of the 64-bit calling convention.
    return RtlCaptureStackBackTrace(DWORD(2 + skip), DWORD(count), out, nullptr);
#else
    // The 32-bit system's walk follows frame pointers; the compiler's
    // DWARF tables, which its exceptions unwind by, describe every frame
    // with or without one.
    Walk walk{out, count, 2 + skip, 0};
    _Unwind_Backtrace(Step, &walk);
    return walk.taken;
#endif
}
