#include "CrashFolder.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <exception>
#include <string>
#include <windows.h>

// A test process that ends inside a test, with no closing line, says in its
// own output how it ended and in which test. These two end so on purpose;
// they run only when a test below starts this executable again for them.
TEST(TestMainEnd, DISABLED_ReadsUnmappedMemory) {
    volatile const char* nowhere = reinterpret_cast<const char*>(0x10);
    printf("read %d\n", *nowhere);
}

TEST(TestMainEnd, DISABLED_Terminates) {
    std::terminate();
}

namespace {

struct Ended {
    DWORD code = 0xFFFFFFFFu;
    std::string output;  // the standard and error output, as one file holds them
};

// Runs one test of this executable in a process of its own, its outputs
// into a file of the test's crash folder (which goes when the test passes).
Ended RunAlone(const char* test) {
    Ended ended;
    char path[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, path, sizeof(path))) {
        ADD_FAILURE() << "no module file name, error " << GetLastError();
        return ended;
    }
    const std::wstring outputPath = CrashFolderCurrent() + L"Output.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no output file, error " << GetLastError();
        return ended;
    }
    std::string command = std::string("\"") + path + "\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    CloseHandle(output);
    if (!started) {
        ADD_FAILURE() << "the child could not be started, error " << GetLastError();
        return ended;
    }
    // Bounded only against a hang; the wait ends when the child does.
    if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &ended.code);
    } else {
        ADD_FAILURE() << "the child did not end within " << kTestChildWaitMs << " ms and was ended";
        TerminateProcess(process.hProcess, 0xFFFFFFFFu);
        WaitForSingleObject(process.hProcess, kTestChildWaitMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ended.output = CrashFolderRead(CrashFolderCurrent(), L"Output.txt");
    return ended;
}

}  // namespace

TEST(TestMain, AnAbruptEndSaysHowAndInWhichTest) {
    char unmapped[64];
    snprintf(unmapped, sizeof(unmapped), "(reading %p)", reinterpret_cast<void*>(0x10));
    const struct {
        const char* test;
        DWORD code;
        std::string said;
    } kCases[] = {
        {"TestMainEnd.DISABLED_ReadsUnmappedMemory", 0xC0000005u,
         "Unhandled exception c0000005 " + std::string(unmapped)},
        {"TestMainEnd.DISABLED_Terminates", 3, "std::terminate called in test TestMainEnd.DISABLED_Terminates"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.test);
        Ended ended = RunAlone(c.test);
        EXPECT_EQ(c.code, ended.code) << ended.output;
        // The test's start is out before its end, which names it.
        const size_t run = ended.output.find(std::string("[ RUN      ] ") + c.test);
        const size_t said = ended.output.find(c.said);
        ASSERT_NE(std::string::npos, run) << ended.output;
        ASSERT_NE(std::string::npos, said) << ended.output;
        EXPECT_LT(run, said);
        EXPECT_NE(std::string::npos, ended.output.find(c.test, said)) << ended.output;
        EXPECT_EQ(std::string::npos, ended.output.find(" passed, ")) << ended.output;
    }
}

// The crash report of a process a test started lands in the test's folder,
// not beside the executable.
TEST(TestMain, AChildsCrashReportGoesToTheTestsFolder) {
    Ended ended = RunAlone("TestMainEnd.DISABLED_ReadsUnmappedMemory");
    EXPECT_EQ(0xC0000005u, ended.code);
    const std::string report = CrashFolderRead(CrashFolderCurrent(), L"Brimvale.log");
    EXPECT_NE(std::string::npos, report.find("Exception: c0000005")) << ended.output;
    std::string said = "its crash report goes to ";
    for (wchar_t c : CrashFolderCurrent())
        said += char(c);
    EXPECT_NE(std::string::npos, ended.output.find(said)) << ended.output;
}
