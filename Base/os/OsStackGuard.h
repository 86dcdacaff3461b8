#pragma once
#include <cstdint>

// After a caught stack overflow (exception code 0xC00000FD) the thread's
// stack has no guard page left, so a second overflow would end the process
// without a report. Re-arms the guard below the current stack pointer.
// True when re-armed; any other code is left alone (false).
bool StackGuardRestore(uint32_t exceptionCode);
