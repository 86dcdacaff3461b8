#pragma once

struct _EXCEPTION_POINTERS;

// A filter for exceptions that nothing handled, run before the filter the
// process had installed. It answers -1 to continue execution at the
// exception's context; any other answer hands the exception on to the next
// chained filter and at last to the filter installed before them (the
// crash reporter's). The filter decides itself whether the exception
// concerns it (a thread-local of its module). Registering a filter again
// does nothing.
using OsExceptionFilter = long (*)(_EXCEPTION_POINTERS* pointers);
void OsExceptionChainFilter(OsExceptionFilter filter);
