#include <gtest/gtest.h>
#include <string>
#include <windows.h>

// Every process a test starts goes through the test main's own start, which
// says a failed start on the standard output (where a death test's parent
// still writes) instead of leaving it to an error output nobody reads.
TEST(TestProcessStart, AFailedStartIsSaidWithItsError) {
    char command[] = "\"C:\\windows\\VtNoSuchProgram.exe\" --flag";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    testing::internal::CaptureStdout();
    BOOL started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    DWORD error = GetLastError();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(started);
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), error);
    EXPECT_EQ("A process could not be started (attempt 1 of 4, error 2): " + std::string(command) + "\n", said);
}

// A start that works is the system's own: the child runs and ends with its code.
TEST(TestProcessStart, AWorkingStartRunsTheChild) {
    char command[] = "cmd.exe /c exit 7";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    DWORD code = 0;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(7u, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
