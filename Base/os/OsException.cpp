#include "OsException.h"
#include "EdError.h"
#include <windows.h>

// One chained filter is all the client needs (the event pump's turn guard).
static OsExceptionFilter s_filter;
static LPTOP_LEVEL_EXCEPTION_FILTER s_previous;

static LONG WINAPI ChainedFilter(EXCEPTION_POINTERS* pointers) {
    if (s_filter(pointers) == EXCEPTION_CONTINUE_EXECUTION)
        return EXCEPTION_CONTINUE_EXECUTION;
    return s_previous ? s_previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

void OsExceptionChainFilter(OsExceptionFilter filter) {
    ASSERT(filter && (!s_filter || s_filter == filter));
    if (s_filter)
        return;
    s_filter = filter;
    s_previous = SetUnhandledExceptionFilter(ChainedFilter);
}
