#pragma once
#include <cstdint>

// Runs a registered piece of code in a child process (this same test
// executable started again) and gives the child's full 32-bit exit code, so
// a test can see an exception code such as 0xC0000005 that a shell or CTest
// would cut to its low byte.
using TestChildProc = int (*)();

// How long a test waits for a child process to end. The wait ends as soon
// as the child does, so the figure only matters when something hangs: a
// Wine process start on a heavily loaded machine can take a minute or more.
constexpr uint32_t kTestChildWaitMs = 300000;

struct TestChildRegistration {
    TestChildRegistration(const char* name, TestChildProc proc);
};

#define TEST_CHILD(name)                                                    \
    static int TestChild_##name();                                          \
    static TestChildRegistration TestChildReg_##name(#name, TestChild_##name); \
    static int TestChild_##name()

// Returns the child's exit code, or 0xFFFFFFFF if it could not be started
// or did not end within timeoutMs.
uint32_t TestRunChild(const char* name, uint32_t timeoutMs = kTestChildWaitMs);

// Called by the test main: runs the child named on the command line, if
// any, and reports whether it did (the main then exits with its result).
bool TestChildDispatch(int argc, char** argv, int* result);
