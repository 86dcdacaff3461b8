/*
 * Checks the installer end to end: how a list of steps is applied and undone by scope (all users
 * or the current user), where install values are read and written in the registry, a real install
 * and uninstall, the self-deleting batch, installing a running program through its copy, the
 * elevation choice, command-line arguments, texts and misuse. Fake steps log every apply, remove
 * and destroy into g_calls so the order can be compared. Fixture tests take a machine-wide lock
 * and clear the product and uninstall keys under both roots before and after, because the install
 * writes real keys, shortcuts and files.
 */
#include "InInstall.h"
#include "TestMachineLock.h"
#include "InLocal.h"
#include "InTestInit.h"
#include "InTestLog.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>

namespace {

const wchar_t kProductKey[] = L"Software\\Brimvale\\Veltrane";
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrane";

// What the system's own registry calls find.
std::wstring RegText(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

bool KeyExists(HKEY root, const wchar_t* key) {
    HKEY handle;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void SetText(HKEY root, const wchar_t* name, const wchar_t* value) {
    HKEY key;
    // Always writes under the product key of the given root, creating it if missing; the size
    // counts the terminating null, e.g. "D:\\" is 3 characters plus null, 8 bytes.
    RegCreateKeyExW(root, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void SetDword(HKEY root, const wchar_t* name, DWORD value) {
    HKEY key;
    RegCreateKeyExW(root, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void ClearRegistry() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        RegDeleteTreeW(root, kProductKey);
        // RegDeleteKeyW fails on a key that still has subkeys, so the parent key goes only once
        // nothing else is left under it.
        RegDeleteKeyW(root, L"Software\\Brimvale");
        RegDeleteTreeW(root, kUninstallKey);
    }
}

std::wstring Special(int id) {
    wchar_t path[MAX_PATH] = {};
    // The path stays empty if the call fails.
    SHGetFolderPathW(nullptr, id, nullptr, 0, path);
    return path;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class InInstallTest : public TempFolderTest {
protected:
    InInstallTest() : TempFolderTest(L"InInstallTest") {}
    // The install's registry values are the whole prefix's: tests of other
    // processes (shards run side by side) must not meet them.
    TestMachineLock m_registry{L"VtTestInstallRegistry"};
    void SetUp() override {
        // The temporary folder must exist before the base fixture makes its own folder inside it.
        TestMakeTempFolder();
        TempFolderTest::SetUp();
        InTestInit();
        ClearRegistry();
        // Lets registry writes succeed under both roots again, undoing a forced failure a test may
        // have set.
        InFailRegistryRoot(nullptr);
    }
    void TearDown() override {
        // Teardown repeats the resets so a failing test leaves no forced failure, restart request
        // or keys to the next one.
        InFailRegistryRoot(nullptr);
        ClearRegistry();
        InClearRestart();
        // Removes the files the install tests create or leave in the game folder; RemoveDirectoryW
        // then succeeds only if the folder has become empty.
        std::wstring game = dir + L"Game\\";
        for (const wchar_t* name : {L"Vt.exe", L"Vt.dat", L"Brimvale.log", L"notes.log"})
            DeleteFileW((game + name).c_str());
        RemoveDirectoryW(game.c_str());
        TempFolderTest::TearDown();
    }
};

// Steps that record what happens to them.
std::vector<std::string> g_calls;

class CFakeStep : public In::CStep {
public:
    // Every fake is an InStepKeepDir step; only its scope bits and the result of Apply vary.
    CFakeStep(const char* name, uint32_t kind, bool applies) : In::CStep(In::InStepKeepDir, kind), m_name(name),
                                                               m_applies(applies) {}
    // Logs its own destruction so tests can check that the list deletes each step.
    ~CFakeStep() override { g_calls.push_back(std::string("destroy ") + m_name); }
    bool Apply() override {
        g_calls.push_back(std::string("apply ") + m_name);
        return m_applies;
    }
    void Remove() override { g_calls.push_back(std::string("remove ") + m_name); }

private:
    const char* m_name;
    bool m_applies;
};

struct FakeStep {
    const char* name;
    uint32_t kind;
    bool applies;
};

// The calls other than the destructions, which always come last, in order.
std::vector<std::string> Applied(const std::vector<FakeStep>& list, bool* result, uint32_t* scope) {
    g_calls.clear();
    InStepList steps;
    for (const FakeStep& s : list)
        steps.Add(new CFakeStep(s.name, s.kind, s.applies));
    *result = InApplySteps(&steps, scope);
    // Whatever the result, InApplySteps is expected to leave the list empty and to have destroyed
    // every step.
    EXPECT_EQ(0u, steps.Count());
    std::vector<std::string> calls;
    size_t destroyed = 0;
    // Destructions are counted rather than ordered: only their number must match the list.
    for (const auto& call : g_calls) {
        if (call.rfind("destroy ", 0) == 0)
            ++destroyed;
        else
            calls.push_back(call);
    }
    EXPECT_EQ(list.size(), destroyed);
    return calls;
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(InInstall, ScopeRuleOfTheSteps) {
    bool ok;
    uint32_t scope;
    // All users first: once they work, current-user steps are skipped.
    EXPECT_EQ((Calls{"apply a", "apply c"}),
              Applied({{"a", In::kAllUsers, true}, {"b", In::kCurrentUser, true}, {"c", 0, true}}, &ok, &scope));
    EXPECT_TRUE(ok);
    // Step a succeeds, fixing the scope to all users; b, a current-user step, is skipped; c, with
    // no scope bit, runs in either scope.
    EXPECT_EQ(uint32_t(In::kAllUsers), scope);
    // A failed all-users step selects the current user and the install goes on.
    EXPECT_EQ((Calls{"apply a", "apply b", "apply d"}),
              Applied({{"a", In::kAllUsers, false},
                       {"b", In::kCurrentUser, true},
                       {"c", In::kAllUsers | In::kOptional, true},
                       {"d", 0, true}},
                      &ok, &scope));
    EXPECT_TRUE(ok);
    // The failing all-users step a switches the scope; c, marked all-users and optional, is then
    // skipped while b and d run.
    EXPECT_EQ(uint32_t(In::kCurrentUser), scope);
    // Optional steps may fail; a required one stops the install and what
    // was done is removed from the failed step backwards in its scope.
    EXPECT_EQ((Calls{"apply a", "apply c", "apply d", "remove d", "remove c", "remove a"}),
              Applied({{"a", In::kCurrentUser, true},
                       {"b", In::kAllUsers, true},
                       {"c", In::kOptional, false},
                       {"d", 0, false},
                       {"e", 0, true}},
                      &ok, &scope));
    // Trace: a succeeds and fixes the current-user scope, so b is skipped; optional c fails and
    // the install goes on; required d fails; e is never tried; removal runs d, c, a, taking in the
    // failed optional step and skipping b.
    EXPECT_FALSE(ok);
    // Once a successful all-users step has fixed the scope, a later all-users failure is no switch
    // to the current user: it stops the install and undoes b, then a.
    EXPECT_EQ((Calls{"apply a", "apply b", "remove b", "remove a"}),
              Applied({{"a", In::kAllUsers, true}, {"b", In::kAllUsers, false}, {"c", 0, true}}, &ok, &scope));
    EXPECT_FALSE(ok);
}

TEST(InInstall, RemovalRunsBackwardsInItsScope) {
    g_calls.clear();
    InStepList steps;
    for (auto [name, kind] : {std::pair{"a", 0u}, {"b", uint32_t(In::kAllUsers)}, {"c", uint32_t(In::kCurrentUser)},
                              {"d", uint32_t(In::kAllUsers | In::kOptional)}, {"e", 0u}})
        steps.Add(new CFakeStep(name, kind, true));
    // Starts from the end of the list and removes only current-user steps and steps with no scope
    // bit (e, c, a); the all-users steps b and d are skipped, then the list is emptied, destroying
    // steps in list order.
    InRemoveSteps(&steps, steps.Count(), In::kCurrentUser);
    EXPECT_EQ((Calls{"remove e", "remove c", "remove a", "destroy a", "destroy b", "destroy c", "destroy d",
                     "destroy e"}),
              g_calls);
}

TEST_F(InInstallTest, RegistryValuesByScope) {
    wchar_t out[MAX_PATH];
    InGetInstallPath(MAX_PATH, out);
    // With nothing recorded, the path and CD value are empty and the territory is -1.
    EXPECT_STREQ(L"", out);
    EXPECT_EQ(-1, InGetTerritory());
    InGetCdValue(out, MAX_PATH);
    EXPECT_STREQ(L"", out);

    SetText(HKEY_LOCAL_MACHINE, L"Path", L"C:\\Games\\Vt\\sub\\..\\Vt.exe");
    SetDword(HKEY_LOCAL_MACHINE, L"Territory", 3);
    SetText(HKEY_LOCAL_MACHINE, L"CD", L"D:\\");
    InGetInstallPath(MAX_PATH, out);
    // The recorded path comes back with its ".." folded: "sub\.." disappears.
    EXPECT_STREQ(L"C:\\Games\\Vt\\Vt.exe", out);
    EXPECT_EQ(3, InGetTerritory());
    InGetCdValue(out, MAX_PATH);
    EXPECT_STREQ(L"D:\\", out);

    // Written only where "Path" is recorded.
    InSetChapter(2);
    InSetTerritory(7);
    // A chapter is recorded as a value named "Chapter 2" holding the text "1".
    EXPECT_EQ(L"1", RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Chapter 2"));
    EXPECT_EQ(L"<none>", RegText(HKEY_CURRENT_USER, kProductKey, L"Chapter 2"));
    EXPECT_EQ(7, InGetTerritory());

    // The current user's record is read first.
    SetText(HKEY_CURRENT_USER, L"Path", L"C:\\Mine\\Vt.exe");
    SetDword(HKEY_CURRENT_USER, L"Territory", 9);
    InGetInstallPath(MAX_PATH, out);
    EXPECT_STREQ(L"C:\\Mine\\Vt.exe", out);
    EXPECT_EQ(9, InGetTerritory());
    // With Path under both roots, InFindInstall reports both scope bits, and InSetChapter
    // afterwards writes to both roots.
    EXPECT_EQ(uint32_t(In::kAllUsers | In::kCurrentUser), InFindInstall(out, MAX_PATH));
    InSetChapter(11);
    EXPECT_EQ(L"1", RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Chapter 11"));
    EXPECT_EQ(L"1", RegText(HKEY_CURRENT_USER, kProductKey, L"Chapter 11"));
}

TEST_F(InInstallTest, InstallForAllUsersThenUninstall) {
    std::wstring game = dir + L"Game\\";
    std::wstring target = game + L"Vt.exe";
    std::string image(70000, 'M');
    InStepList steps(64);
    // The target path is given for both path arguments; the image becomes the content of Vt.exe.
    InBuildSteps(&steps, target.c_str(), target.c_str(), image.data(), uint32_t(image.size()));
    uint32_t scope = 0;
    ASSERT_TRUE(InApplySteps(&steps, &scope));
    // The tests run as an administrator, so the first all-users step succeeds and the whole
    // install goes to HKLM and the common Programs folder.
    EXPECT_EQ(uint32_t(In::kAllUsers), scope);

    EXPECT_EQ(image, Read(L"Game\\Vt.exe"));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(target, RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Path"));
    // Src records the installing program, here the test executable itself.
    EXPECT_EQ(std::wstring(self), RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Src"));
    EXPECT_EQ(L"\"" + target + L"\" -uninstall", RegText(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"));
    // DisplayName is the first of the test texts.
    EXPECT_EQ(L"VtInstallTest", RegText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey));
    std::wstring commonLinks = Special(CSIDL_COMMON_PROGRAMS) + L"\\VtInstallTest\\";
    std::wstring userLinks = Special(CSIDL_PROGRAMS) + L"\\VtInstallTest\\";
    EXPECT_TRUE(Exists(commonLinks + L"VtInstallTest.lnk"));
    EXPECT_FALSE(Exists(userLinks + L"VtInstallTest.lnk"));

    // The client's own files go with it; the user's stay, and so does
    // the folder that holds them.
    Make(L"Game\\Vt.dat", "archive");
    Make(L"Game\\Brimvale.log", "crash");
    Make(L"Game\\notes.log", "mine");
    // notes.log survives although Brimvale.log, also a .log, is deleted: removal names the
    // client's files one by one rather than a pattern.
    InUninstall();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(game + L"Vt.dat"));
    EXPECT_FALSE(Exists(game + L"Brimvale.log"));
    EXPECT_EQ("mine", Read(L"Game\\notes.log"));
    EXPECT_FALSE(Exists(commonLinks + L"VtInstallTest.lnk"));
    ASSERT_EQ(1u, InTestBoxes().size());
    EXPECT_EQ(L"Uninstall complete", InTestBoxes()[0].text);
    EXPECT_EQ(L"VtInstallTest", InTestBoxes()[0].caption);

    // Nothing recorded: nothing to do, nothing shown.
    InUninstall();
    EXPECT_EQ(1u, InTestBoxes().size());
}

TEST_F(InInstallTest, WithoutAllUsersRightsInstallsForTheCurrentUser) {
    // Makes every registry access under HKLM fail, as for a user without rights there, while HKCU
    // keeps working.
    InFailRegistryRoot(OsRegRootLocalMachine());
    std::wstring game = dir + L"Game\\";
    std::wstring target = game + L"Vt.exe";
    std::string image(100, 'Z');
    InStepList steps(64);
    InBuildSteps(&steps, target.c_str(), target.c_str(), image.data(), uint32_t(image.size()));
    uint32_t scope = 0;
    InTestLog log;
    ASSERT_TRUE(InApplySteps(&steps, &scope));
    // After the first all-users step fails, the scope becomes the current user and the rest of the
    // install follows it.
    EXPECT_EQ(uint32_t(In::kCurrentUser), scope);
    EXPECT_EQ(1, log.Count(L"InApplySteps(): step")) << log.All();  // only the first all-users step is tried
    EXPECT_EQ(target, RegText(HKEY_CURRENT_USER, kProductKey, L"Path"));
    EXPECT_EQ(L"\"" + target + L"\" -uninstall", RegText(HKEY_CURRENT_USER, kUninstallKey, L"UninstallString"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    std::wstring commonLinks = Special(CSIDL_COMMON_PROGRAMS) + L"\\VtInstallTest\\";
    std::wstring userLinks = Special(CSIDL_PROGRAMS) + L"\\VtInstallTest\\";
    EXPECT_FALSE(Exists(commonLinks + L"VtInstallTest.lnk"));
    EXPECT_TRUE(Exists(userLinks + L"VtInstallTest.lnk"));
    // A current-user install also puts a shortcut on the desktop.
    EXPECT_TRUE(Exists(Special(CSIDL_DESKTOPDIRECTORY) + L"\\VtInstallTest.lnk"));

    InFailRegistryRoot(nullptr);
    // Folders left empty are removed upwards, up to one that is not empty.
    Make(L"keep.txt", "k");
    InUninstall();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey));
    EXPECT_FALSE(Exists(userLinks + L"VtInstallTest.lnk"));
    EXPECT_FALSE(Exists(Special(CSIDL_DESKTOPDIRECTORY) + L"\\VtInstallTest.lnk"));
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(game));
    // keep.txt in dir is what stops the upward removal at dir once Game has gone.
    EXPECT_TRUE(Exists(dir));
}

TEST_F(InInstallTest, UninstallListRemovesTheLastStepFirst) {
    std::wstring target = dir + L"Game\\Vt.exe";
    InStepList steps(64);
    // With no image the list is only built, never applied, so nothing is written.
    InBuildSteps(&steps, target.c_str(), target.c_str(), nullptr, 0);
    ASSERT_GT(steps.Count(), 10u);
    // The client's files are deleted last, the folder after the executable.
    EXPECT_EQ(In::InStepDeleteFiles, steps[0]->type);
    uint32_t folder = 0, exe = 0, explorer = 0;
    // folder takes the first create-folder step; exe and explorer take the last step of their
    // kind.
    for (uint32_t i = 0; i < steps.Count(); ++i) {
        if (steps[i]->type == In::InStepCreateDir && !folder)
            folder = i;
        if (steps[i]->type == In::InStepWriteExe)
            exe = i;
        if (steps[i]->type == In::InStepGameExplorer)
            explorer = i;
    }
    EXPECT_LT(folder, exe);
    EXPECT_GT(explorer, exe);  // only in the uninstall list
    for (uint32_t i = 0; i < steps.Count(); ++i) {
        SCOPED_TRACE(i);
        if (steps[i]->type == In::InStepDeleteFiles) {
            // Every delete-files step must point into the game folder, and no step may name a
            // *.log pattern, which would also take the user's own logs.
            EXPECT_NE(std::wstring::npos, std::wstring(steps[i]->what).find(L"Game\\")) << steps[i]->what;
        }
        EXPECT_EQ(std::wstring::npos, std::wstring(steps[i]->what).find(L"*.log"));
    }
    InRemoveSteps(&steps, 0, 0);  // removes only step 0: no such files
    // Even a removal that stops at step 0 empties the list and destroys every step.
    EXPECT_EQ(0u, steps.Count());
}

TEST_F(InInstallTest, SelfDeleteBatchKeepsPercentSigns) {
    // A folder whose name cmd would expand if it were written as it is.
    std::wstring game = dir + L"100%PATH%x\\";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    std::wstring exe = game + L"Vt.exe";
    // An empty executable is enough: the batch only needs a file to delete.
    HANDLE h = CreateFileW(exe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    std::wstring batch = dir + L"_uninvt$.bat";
    ASSERT_TRUE(InWriteSelfDeleteBatch(exe.c_str(), batch.c_str()));

    std::string narrowDir(dir.begin(), dir.end());
    // Each % is written doubled so cmd reads it literally; the :l loop retries the delete until
    // the executable is gone, then the folder is removed and the batch deletes itself last.
    std::string expected = ":l\r\ndel \"" + narrowDir + "100%%PATH%%x\\Vt.exe\"\r\nif exist \"" + narrowDir +
                           "100%%PATH%%x\\Vt.exe\" goto l\r\nrmdir \"" + narrowDir + "100%%PATH%%x\"\r\ndel \"" +
                           narrowDir + "_uninvt$.bat\"\r\n";
    EXPECT_EQ(expected, Read(L"_uninvt$.bat"));

    // The system's command interpreter deletes exactly what was named.
    std::wstring command = L"cmd.exe /c \"" + batch + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               dir.c_str(), &startup, &process));
    // The wait is bounded by kTestChildWaitMs.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, kTestChildWaitMs));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_FALSE(Exists(exe));
    EXPECT_FALSE(Exists(game));
    EXPECT_FALSE(Exists(batch));
}

// Run as a copy named Vt.exe: installs a new image over itself. As the
// started patch copy (Vt.tmp) it records its command line and ends.
TEST_CHILD(InstallSelf) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    // A name ending in .tmp marks the started patch copy; it writes its command line, narrowed
    // char by char, to started.txt beside itself and exits.
    if (path.size() > 4 && path.substr(path.size() - 4) == L".tmp") {
        std::wstring line = GetCommandLineW();
        HANDLE h = CreateFileW((folder + L"started.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        std::string narrow(line.begin(), line.end());
        DWORD done;
        WriteFile(h, narrow.data(), DWORD(narrow.size()), &done, nullptr);
        CloseHandle(h);
        return 0;
    }
    InTestInit();
    HANDLE h = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The child reads its own file as the image, so the image it installs equals the program that
    // is running.
    std::string image(GetFileSize(h, nullptr), '\0');
    DWORD done;
    ReadFile(h, image.data(), DWORD(image.size()), &done, nullptr);
    CloseHandle(h);
    // A return of 1 from InInstallExecutable becomes exit code 0, the success the parent checks.
    return InInstallExecutable(image.data(), uint32_t(image.size()), self, true) == 1 ? 0 : 1;
}

TEST_F(InInstallTest, RunningProgramIsInstalledThroughItsCopy) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CreateDirectoryW(Path(L"Game").c_str(), nullptr));
    std::wstring target = dir + L"Game\\Vt.exe";
    // The test executable itself becomes Game\Vt.exe, so the child installs over the very file it
    // runs from.
    ASSERT_TRUE(CopyFileW(self, target.c_str(), FALSE));
    std::wstring command = L"\"" + target + L"\" --test-child=InstallSelf";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(target.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, kTestChildWaitMs));
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code);
    // The patch copy was started with the image switch.
    std::wstring started = dir + L"Game\\started.txt";
    // The patch copy runs on after the child exits; it gets up to 3000 × 10 ms = 30 s to create
    // started.txt.
    for (int i = 0; i < 3000 && !Exists(started); ++i)
        Sleep(10);
    std::string line;
    // The file can exist before its text is written, so reading is retried until it is neither
    // missing nor empty.
    for (int i = 0; i < 3000; ++i) {
        line = Read(L"Game\\started.txt");
        if (line != "<missing>" && !line.empty())
            break;
        Sleep(10);
    }
    EXPECT_NE(std::string::npos, line.find("Vt.tmp\" --test-child=InstallSelf -image")) << line;
    EXPECT_EQ(Read(L"Game\\Vt.exe"), Read(L"Game\\Vt.tmp"));
    EXPECT_EQ(target, RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Path"));
    // Src equals the target because the installing program is the copy at the target.
    EXPECT_EQ(target, RegText(HKEY_LOCAL_MACHINE, kProductKey, L"Src"));

    Make(L"keep.txt", "k");
    InUninstall();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    // The patch copy may still hold Vt.tmp open, so deletion is retried for up to 30 s.
    for (int i = 0; i < 3000 && Exists(dir + L"Game\\Vt.tmp"); ++i) {
        DeleteFileW((dir + L"Game\\Vt.tmp").c_str());
        Sleep(10);
    }
    DeleteFileW(started.c_str());
}

TEST(InInstall, ElevationDecision) {
    InTestInit();
    static const struct {
        uint32_t major, minor;
        bool windows8;
    } kVersions[] = {{5, 1, false}, {6, 0, false}, {6, 1, false}, {6, 2, true}, {6, 3, true}, {10, 0, true},
                     {7, 0, true}};
    for (const auto& v : kVersions) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        EXPECT_EQ(v.windows8, InIsWindows8OrLater(v.major, v.minor));
    }
    static const struct {
        bool admin, accountControl;
        uint32_t major, minor;
        const wchar_t* program;
        int result;
        bool restart, box;
    } kCases[] = {
        {true, true, 10, 0, L"C:\\Vt\\Vt.exe", 1, false, false},
        {false, false, 10, 0, L"C:\\Vt\\Vt.exe", 0, true, false},
        {false, true, 6, 0, L"C:\\Vt\\Vt.EXE", 0, true, false},
        {false, false, 6, 1, L"C:\\Vt\\Vt.exe", 0, false, true},
        {false, true, 10, 0, L"C:\\Vt\\Vt.tmp", 0, false, true},
    };
    // An administrator gets 1 and no restart. A non-administrator gets 0 and a restart request on
    // 10.0 even without account control, or on 6.0 with it (the upper-case .EXE still counts); on
    // 6.1 without account control, or when the program is a .tmp copy, a box about the folder is
    // shown and no restart is requested.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.program);
        // Clears the restart request and the boxes so each case sees only its own.
        InClearRestart();
        InTestBoxes().clear();
        EXPECT_EQ(c.result, InRequireAdminWith(c.admin, c.accountControl, c.major, c.minor, c.program));
        EXPECT_EQ(c.restart, InRestartPending());
        ASSERT_EQ(c.box ? 1u : 0u, InTestBoxes().size());
        if (c.box) {
            EXPECT_EQ(L"The folder cannot be created", InTestBoxes()[0].text);
            EXPECT_EQ(L"VtInstallTest", InTestBoxes()[0].caption);
        }
    }
    InClearRestart();
    // The tests run as an administrator.
    EXPECT_EQ(1, InRequireAdmin());
    EXPECT_FALSE(InRestartPending());
}

TEST(InInstall, RelaunchArguments) {
    static const struct {
        const wchar_t* line;
        const wchar_t* arguments;
    } kCases[] = {
        {L"\"C:\\Program Files\\Vt\\Vt.exe\"  -windowed -email a@b", L"-windowed -email a@b"},
        {L"Vt.exe\t -x", L"-x"},
        {L"Vt.exe", L""},
        {L"\"C:\\Vt.exe\"", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        // The arguments start after the program, quoted or not, with the spaces and tabs before
        // them skipped; a line holding only the program gives an empty string.
        EXPECT_STREQ(c.arguments, InCommandArguments(c.line));
    }
}

TEST(InInstall, TextsAndFolders) {
    InTestInit();
    EXPECT_STREQ("Support Site", InGetText(kInTextSupportName));
    wchar_t wide[8];
    // With room for 8 characters, the 13-character title is cut to 7 plus the terminator.
    InGetTextW(kInTextTitle, 8, wide);
    EXPECT_STREQ(L"VtInsta", wide);
    wchar_t documents[MAX_PATH];
    InGetDocumentsDir(documents, MAX_PATH);
    // The documents folder is My Documents plus the title text.
    EXPECT_EQ(Special(CSIDL_PERSONAL) + L"\\VtInstallTest", documents);
    wchar_t folder[MAX_PATH];
    // InGetSpecialFolder returns 1 when the folder was found.
    ASSERT_EQ(1, InGetSpecialFolder(CSIDL_PROGRAMS, MAX_PATH, folder));
    EXPECT_EQ(Special(CSIDL_PROGRAMS), folder);
}

TEST(InInstallDeathTest, Misuse) {
    InTestInit();
    // Index 15 lies past the 15 texts kInTestTexts lists; each misuse here ends the process with
    // code 1 and output naming InInstall.cpp.
    EXPECT_EXIT(InGetText(15), testing::ExitedWithCode(1), "InInstall.cpp");
    // InTestInit has already called InInit, so this call is a second initialization.
    EXPECT_EXIT(InInit(kInTestTexts, kInTestGuid), testing::ExitedWithCode(1), "InInstall.cpp");
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_UNICODE;
    // A request with SEE_MASK_UNICODE, and one with a verb but no mask, both count as misuse.
    EXPECT_EXIT(InShellExecute(&request), testing::ExitedWithCode(1), "InInstall.cpp");
    request.lpVerb = L"open";
    request.fMask = 0;
    EXPECT_EXIT(InShellExecute(&request), testing::ExitedWithCode(1), "InInstall.cpp");
}
