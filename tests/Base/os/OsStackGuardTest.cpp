#include "OsStackGuard.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

volatile int g_overflows;
volatile int g_rearmed;
volatile bool g_never;  // keeps the recursion finite in the compiler's eyes
uintptr_t g_resumeStack;

__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[64];
    pad[0] = char(depth);
    if (g_never)
        return depth;
    return Recurse(depth + 1) + pad[0];
}

// Runs in place of the overflowing frame, on the stack above it.
[[noreturn]] void Resume() {
    if (g_overflows == 1) {
        g_rearmed = StackGuardRestore(0xC00000FDu) ? 1 : 0;
        Recurse(0);  // a second overflow needs the guard back
    }
    ExitProcess(g_overflows * 10 + g_rearmed);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != STATUS_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    g_overflows = g_overflows + 1;
#ifdef _WIN64
    info->ContextRecord->Rsp = g_resumeStack;
    info->ContextRecord->Rip = reinterpret_cast<uintptr_t>(&Resume);
#else
    info->ContextRecord->Esp = g_resumeStack;
    info->ContextRecord->Eip = reinterpret_cast<uintptr_t>(&Resume);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// Exit code 21: two overflows caught, the guard re-armed between them.
TEST_CHILD(OverflowTwice) {
    volatile char here = 0;
    // Well below this frame, aligned as at a function's entry.
    g_resumeStack = ((reinterpret_cast<uintptr_t>(&here) - 16384) & ~uintptr_t(15)) - sizeof(void*);
    AddVectoredExceptionHandler(1, OnException);
    Recurse(0);
    return 99;
}

TEST(OsStackGuard, RearmsAfterACaughtOverflow) {
    EXPECT_EQ(21u, TestRunChild("OverflowTwice"));
}

TEST(OsStackGuard, OtherExceptionsAreLeftAlone) {
    EXPECT_FALSE(StackGuardRestore(0xC0000005u));
    EXPECT_FALSE(StackGuardRestore(0));
}
