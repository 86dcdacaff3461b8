#include "OsRandom.h"
#include "EdError.h"
#include <windows.h>

// RtlGenRandom is exported by advapi32 as SystemFunction036, without a
// header declaration in every SDK; it is there on every system the client
// runs on and needs no provider handle.
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

bool OsRandomBytes(void* buffer, uint32_t length) {
    ASSERT(buffer || !length);
    if (!length)
        return true;
    return SystemFunction036(buffer, length) != FALSE;
}
