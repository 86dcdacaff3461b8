/*
 * Table-driven tests of the install-location check. Each case parses a command line and fills the
 * shared recorder answers: the registered path, the running program, which files exist, the admin
 * result and the dialog choice. It then calls MainInstCheckLocation, reads
 * MainInstIsRegisteredCopy afterwards, and compares the service calls recorded in s_calls, in
 * order. A death test checks that a dialog choice outside 0 to 3 ends the process with exit code 1
 * and a message naming MainInst.cpp.
 */
#include "MainCliRecorder.h"
#include "MainInst.h"
#include "Param.h"
#include <gtest/gtest.h>

using namespace MainCliTest;

namespace {
// The install layer answers this as the registered path; the uninstall case also uses it as the
// running program and as an existing file.
const wchar_t kRegistered[] = L"C:\\Program Files\\Veltrane\\Vt.exe";
}

// Every way the check decides, from the registered path, the running
// executable, the files beside it, the uninstall switch, the install
// layer's answer and the prompt's choice.
TEST(MainInst, CheckLocationCases) {
    // Per the case names, choice 0 runs the registered copy, 1 reinstalls, 2 uninstalls and 3
    // stops. Result is what the check returns, registeredCopy is what MainInstIsRegisteredCopy
    // reports afterwards, and calls is the exact call sequence.
    const struct {
        const char* name;
        const wchar_t* commandLine;
        const wchar_t* registered;
        const wchar_t* program;
        std::vector<std::wstring> existing;
        int requireAdmin;
        uint32_t choice;
        uint32_t result;
        uint32_t registeredCopy;
        std::vector<std::string> calls;
    } kCases[] = {
        {"nothing registered", L"", L"", L"C:\\Games\\Vt.exe", {}, 1, 3, 1, 0, {"InGetInstallPath 260"}},
        {"not an executable", L"", kRegistered, L"C:\\Games\\Vt.bin", {}, 1, 3, 1, 0, {"InGetInstallPath 260"}},
        {"the registered path", L"", kRegistered, L"c:\\program files\\VELTRANE\\vt.EXE", {}, 1, 3, 1, 1,
         {"InGetInstallPath 260"}},
        {"the archive beside it", L"", kRegistered, L"C:\\Games\\Vt.Exe", {L"C:\\Games\\Vt.dat"}, 1, 3, 1, 1,
         {"InGetInstallPath 260"}},
        {"uninstall from the registered copy", L"-uninstall", kRegistered, kRegistered, {kRegistered}, 1, 3, 0, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 1 0"}},
        {"no administrator", L"", kRegistered, L"C:\\Games\\Vt.exe", {}, 0, 3, 0, 0,
         {"InGetInstallPath 260", "InRequireAdmin"}},
        {"run the registered copy", L"", kRegistered, L"C:\\Games\\Vt.exe", {kRegistered}, 1, 0, 0, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 0 0",
          "OsPatchStart null 0 C:\\Program Files\\Veltrane\\Vt.exe 0"}},
        {"run a registered copy that is gone", L"", kRegistered, L"C:\\Games\\Vt.exe", {}, 1, 0, 1, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 0 0"}},
        {"reinstall", L"", kRegistered, L"C:\\Games\\Vt.exe", {}, 1, 1, 1, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 0 0"}},
        {"uninstall", L"", kRegistered, L"C:\\Games\\Vt.exe", {}, 1, 2, 0, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 0 0",
          "InUninstall"}},
        {"stop", L"", kRegistered, L"C:\\Games\\Vt.exe", {}, 1, 3, 0, 0,
         {"InGetInstallPath 260", "InRequireAdmin", "DnInstallDialog C:\\Program Files\\Veltrane\\Vt.exe 0 0"}},
    };
    // The program counts as the registered copy when it matches the registered path ignoring case,
    // or when a .dat file with its base name sits beside it. In either case the check returns 1
    // without asking for admin; any other .exe goes through InRequireAdmin and the dialog.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecorderScope recorder;
        ParamParseText(c.commandLine);
        s_answers.installPath = c.registered;
        s_answers.programPath = c.program;
        // Only paths listed here exist. Choice 0 launches through OsPatchStart and returns 0 only
        // when the registered path is among them; otherwise it returns 1.
        s_answers.existing.insert(c.existing.begin(), c.existing.end());
        s_answers.requireAdmin = c.requireAdmin;
        s_answers.dialogChoice = c.choice;
        EXPECT_EQ(c.result, MainInstCheckLocation());
        EXPECT_EQ(c.registeredCopy, MainInstIsRegisteredCopy());
        EXPECT_EQ(c.calls, s_calls);
    }
    // Clears the parsed switches so "-uninstall" from the table does not leak into later tests.
    ParamParseText(L"");
}

// The prompt answers one of its four choices; anything else is our bug.
TEST(MainInstDeathTest, PromptChoiceOutsideItsFour) {
    // Runs in the child process of EXPECT_EXIT. It installs a fresh Recorder as the services
    // directly and asks for choice 4, one past the four the prompt offers.
    auto check = [] {
        *MainCliGetServices() = Recorder();
        s_answers.installPath = kRegistered;
        s_answers.dialogChoice = 4;
        MainInstCheckLocation();
    };
    // The child must exit with code 1 and print the source file with a line number in parentheses.
    EXPECT_EXIT(check(), testing::ExitedWithCode(1), "MainInst\\.cpp\\(\\d+\\)");
}
