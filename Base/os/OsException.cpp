#include "OsException.h"
#include "EdError.h"
#include <windows.h>
#include <iterator>

// The few chained filters the client needs (the event pump's turn guard,
// the Direct3D back end's driver guard), in the order registered. Slots
// are claimed atomically, so any thread may register.
static OsExceptionFilter volatile s_filters[4];
static LPTOP_LEVEL_EXCEPTION_FILTER s_previous;
static LONG s_installed;

static LONG WINAPI ChainedFilter(EXCEPTION_POINTERS* pointers) {
    for (OsExceptionFilter filter : s_filters) {
        if (filter && filter(pointers) == EXCEPTION_CONTINUE_EXECUTION)
            return EXCEPTION_CONTINUE_EXECUTION;
    }
    return s_previous ? s_previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

void OsExceptionChainFilter(OsExceptionFilter filter) {
    ASSERT(filter);
    bool placed = false;
    for (auto& slot : s_filters) {
        void* was = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&slot),
                                                      reinterpret_cast<void*>(filter), nullptr);
        if (!was || was == reinterpret_cast<void*>(filter)) {
            placed = true;
            break;
        }
    }
    ASSERT(placed);  // more filters than slots
    if (InterlockedExchange(&s_installed, 1) == 0)
        s_previous = SetUnhandledExceptionFilter(ChainedFilter);
}
