/*
 * Re-arms the guard of a thread's stack after an overflow by committing pages below the current
 * stack pointer and marking them as a guard again. A local variable locates the stack's region.
 */
#include "OsStackGuard.h"
#include <windows.h>

bool StackGuardRestore(uint32_t exceptionCode) {
    if (exceptionCode != 0xC00000FDu)
        return false;
    volatile char probe = 0;
    uintptr_t sp = reinterpret_cast<uintptr_t>(&probe);
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(const_cast<char*>(&probe), &region, sizeof(region)))
        return false;
    uintptr_t base = reinterpret_cast<uintptr_t>(region.AllocationBase);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uintptr_t page = system.dwPageSize;

    // A thread that asked for a stack guarantee needs that much room beyond
    // the guard for its handler.
    ULONG guarantee = 0;
    using GuaranteeProc = BOOL(WINAPI*)(ULONG*);
    auto setGuarantee = reinterpret_cast<GuaranteeProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadStackGuarantee")));
    if (!setGuarantee || !setGuarantee(&guarantee))
        guarantee = 0;  // the call with 0 only reads the current value
    // With 4096-byte pages, a guarantee of 0 gives 0, which is raised to 8192. A guarantee of 5000
    // rounds to 8192, plus one page, so 12288.
    uintptr_t size = (guarantee + page - 1) / page * page;
    if (size)
        size += page;
    if (size < 2 * page)
        size = 2 * page;

    uintptr_t address = (sp & ~(page - 1)) - size;
    // The stack's lowest page is never touched, so a stack already that deep gives false.
    if (address < base + page)
        return false;
    void* range = reinterpret_cast<void*>(address);
    if (!VirtualAlloc(range, size, MEM_COMMIT, PAGE_READWRITE))
        return false;
    DWORD old;
    return VirtualProtect(range, size, PAGE_READWRITE | PAGE_GUARD, &old) != FALSE;
}
