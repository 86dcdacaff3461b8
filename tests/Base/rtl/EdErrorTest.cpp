#include "EdError.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>

TEST(EdErrorDeathTest, AssertFailNamesFileAndLine) {
    EXPECT_EXIT(AssertFail("", "Array.h", 42), testing::ExitedWithCode(1), "Array\\.h\\(42\\)");
    EXPECT_EXIT(AssertFail("", nullptr, 7), testing::ExitedWithCode(1), "EdError\\(7\\)");
    EXPECT_EXIT(ASSERT(1 + 1 == 3), testing::ExitedWithCode(1), "EdErrorTest\\.cpp\\(\\d+\\)");
}

// The process ends through the runtime's normal exit, so exit-time handlers
// run; one that asserts again must not hang or change the exit code.
TEST_CHILD(AssertRunsExitHandlers) {
    atexit([] {
        if (FILE* f = fopen("EdErrorExit.txt", "wb"))
            fclose(f);
        AssertFail("", "AtExit", 1);
    });
    AssertFail("", "Child", 1);
}

TEST(EdError, AssertFailEndsThroughNormalExit) {
    DeleteFileA("EdErrorExit.txt");
    EXPECT_EQ(1u, TestRunChild("AssertRunsExitHandlers"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("EdErrorExit.txt"));
    DeleteFileA("EdErrorExit.txt");
}

TEST(EdError, BreakpointFilterStepsOverStrayBreakpoints) {
    static const struct {
        DWORD code;
        uint8_t bytes[2];
        long verdict;
        int step;
    } kCases[] = {
        {EXCEPTION_BREAKPOINT, {0xCC, 0x90}, -1, 1},        // stray: step over
        {EXCEPTION_BREAKPOINT, {0xCC, 0xC3}, 1, 0},         // followed by a return
        {EXCEPTION_BREAKPOINT, {0xCC, 0xCC}, 1, 0},         // followed by padding
        {EXCEPTION_ACCESS_VIOLATION, {0x90, 0x90}, 1, 0},  // not a breakpoint
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes[1]);
        uint8_t code[2] = {c.bytes[0], c.bytes[1]};
        EXCEPTION_RECORD record = {};
        record.ExceptionCode = c.code;
        record.ExceptionAddress = code;
        CONTEXT context = {};
#ifdef _WIN64
        context.Rip = reinterpret_cast<DWORD64>(code);
        DWORD64* ip = &context.Rip;
#else
        context.Eip = reinterpret_cast<DWORD>(code);
        DWORD* ip = &context.Eip;
#endif
        EXCEPTION_POINTERS pointers = {&record, &context};
        EXPECT_EQ(c.verdict, BreakpointFilter(&pointers));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(code) + c.step, uintptr_t(*ip));
    }
}
