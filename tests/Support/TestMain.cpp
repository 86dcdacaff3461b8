#include "CrashFolder.h"
#include "EdCrashDialog.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

// CI reads the closing line of every test executable: "N passed, N failed".
class CountLine : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        printf("%d passed, %d failed", unit.successful_test_count(), unit.failed_test_count());
        if (unit.skipped_test_count())
            printf(", %d skipped", unit.skipped_test_count());
        printf("\n");
        fflush(stdout);
    }
};

// Every test gets a fresh crash-file folder, which its children (death-test
// children among them) inherit through the environment: a report never lands
// beside the test executable, where the log would grow on every run and an
// old dump could pass for a new one. The folders a test made go when it
// passed; a failed test's stay for a look at its reports.
class CrashFolders : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::wstring tag;
        for (const char* part : {test.test_suite_name(), ".", test.name()})
            for (const char* c = part; *c; ++c)
                tag += isalnum(uint8_t(*c)) || *c == '.' ? wchar_t(*c) : L'_';
        CrashFolderMake(tag.c_str());
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        for (const std::wstring& folder : CrashFoldersMade()) {
            if (test.result()->Passed())
                CrashFolderRemove(folder);
            else
                fprintf(stderr, "Crash reports of this test: %ls\n", folder.c_str());
        }
        CrashFoldersMade().clear();
        SetEnvironmentVariableW(kCrashFolderVariable, nullptr);
    }
};

bool IsDeathTestChild(int argc, char** argv) {
    static const char kSwitch[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], kSwitch, sizeof(kSwitch) - 1))
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Nobody is there to close a crash dialog: every fatal path of a test
    // process ends by itself. The dialog's own tests turn this off.
    CrashDialogSetUnattended(true);
    int result = 0;
    if (TestChildDispatch(argc, argv, &result))
        return result;
    bool deathTestChild = IsDeathTestChild(argc, argv);
    if (deathTestChild)
        CrashFolderUse();
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new CountLine);
    if (!deathTestChild)
        listeners.Append(new CrashFolders);
    int failed = RUN_ALL_TESTS();
    if (deathTestChild)
        return failed;
    // Wine gives a process half a second, from the moment its last thread
    // has left the server, to be gone, and kills it after that. A normal
    // exit then still runs the host libraries' exit handlers (the GL
    // driver's among them), which on a loaded machine can take longer: the
    // run would see a killed process after every test had passed. Nothing
    // a test checks happens after the closing line, so the process ends
    // here, at once, with its result.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(failed));
    return failed;
}
