/*
 * Tests the install-folder helpers. It covers the free-space rule, checking a folder and removing
 * what the check made, the message boxes shown by validation, the default folder, and the modal
 * browse dialog. The fixture gives each test a temp folder and a fake free-space reading through
 * g_freeBytes. It also clears the registry key while holding a machine-wide lock, so parallel
 * shards never share that key. In the dialog tests, InFolderBrowse blocks on the test thread while
 * a Driver on a second thread finds the dialog, clicks it by messages and records what it saw. The
 * main thread checks that record only after joining the Driver thread.
 */
#include "InFolder.h"
#include "TestMachineLock.h"
#include "OwnWindow.h"
#include "InLocal.h"
#include "InTestInit.h"
#include "OsLocal.h"
#include "InTestLog.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <string>

namespace {

// Environment variable naming the file the FolderDefault child writes its result to; the parent
// sets it before CreateProcessW and clears it afterwards.
const wchar_t kFolderVariable[] = L"VT_TEST_FOLDER_OUT";

// Read by FreeSpace, which SetUp installs; the path is ignored, so every drive reports this value
// and a test picks its case by setting it.
uint64_t g_freeBytes;
uint64_t FreeSpace(const wchar_t*) {
    return g_freeBytes;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The buffer starts zeroed, so a failed lookup returns an empty string.
std::wstring Special(int id) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, id, nullptr, 0, path);
    return path;
}

// Text longer than MAX_PATH - 1 characters is cut off.
std::wstring TextOf(HWND window) {
    wchar_t text[MAX_PATH] = {};
    GetWindowTextW(window, text, MAX_PATH);
    return text;
}

class InFolderTest : public TempFolderTest {
protected:
    InFolderTest() : TempFolderTest(L"InFolderTest") {}
    // The install's registry values are the whole prefix's: tests of other
    // processes (shards run side by side) must not meet them.
    TestMachineLock m_registry{L"VtTestInstallRegistry"};
    // 10000000000 bytes is above both the NT and the 9x threshold, so folder tests are not stopped
    // by space; deleting the key makes DefaultFolder start from the program-path case.
    void SetUp() override {
        TestMakeTempFolder();
        TempFolderTest::SetUp();
        InTestInit();
        g_freeBytes = 10000000000ull;
        InFolderSetFreeSpaceProc(FreeSpace);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane");
    }
    // The proc is unhooked and ANSI mode reset even when a test failed between
    // OsAnsiForceMode(true) and (false).
    void TearDown() override {
        InFolderSetFreeSpaceProc(nullptr);
        OsAnsiForceMode(false);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane");
        // Children come before their parents because RemoveDirectoryW removes only empty folders.
        for (const wchar_t* sub : {L"Mine\\VtTestGame", L"Mine", L"Chosen\\VtTestGame", L"Chosen", L"rel", L"A"})
            RemoveDirectoryW(Path(sub).c_str());
        TempFolderTest::TearDown();
    }
};

// Drives the modal folder dialog from a second thread, by messages only.
struct Driver {
    // Text the edit box must hold when the dialog opens.
    std::wstring initial;
    // Path typed and confirmed first, which the dialog must refuse.
    std::wstring bad;
    std::wstring good;  // empty: cancel
    // Keeps only the first problem seen, so later ones cannot hide the cause.
    std::wstring failure;
    // Edit text after the tree root is selected.
    std::wstring selected;
    // Number of children under the expanded root.
    uint32_t children = 0;
    bool stayedOpen = false;

    static DWORD WINAPI Run(void* p) {
        static_cast<Driver*>(p)->Drive();
        return 0;
    }
    void Fail(const std::wstring& what) {
        if (failure.empty())
            failure = what;
    }
    void Drive() {
        HWND dialog = nullptr;
        // At most 15000 tries with 2 ms sleeps, about 30 s, in line with the tests' 30000 ms wait
        // for this thread.
        for (int i = 0; i < 15000 && !dialog; ++i) {
            dialog = TestFindOwnWindow(L"#32770", L"Choose the install folder");
            if (!dialog)
                Sleep(2);
        }
        if (!dialog)
            return Fail(L"no dialog");
        // The tree and edit controls are looked up by the ids 104 and 103.
        HWND tree = GetDlgItem(dialog, 104);
        HWND edit = GetDlgItem(dialog, 103);
        if (!tree || !edit)
            return Fail(L"no tree or edit");
        // A wrong label is recorded but driving goes on, so the rest is still checked.
        if (TextOf(GetDlgItem(dialog, 101)) != L"Location:" || TextOf(GetDlgItem(dialog, 102)) != L"Folders:" ||
            TextOf(GetDlgItem(dialog, IDOK)) != L"OK" || TextOf(GetDlgItem(dialog, IDCANCEL)) != L"Cancel")
            Fail(L"labels");
        if (TextOf(edit) != initial)
            Fail(L"initial path " + TextOf(edit));

        // The root must be expanded before its children exist to be counted along the TVGN_NEXT
        // chain.
        auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        if (!root)
            return Fail(L"no root");
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        for (auto child = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
             child; child = reinterpret_cast<HTREEITEM>(
                        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
            ++children;
        // Selecting the root should fill the edit box; the test expects the desktop folder plus
        // VtTestGame.
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        selected = TextOf(edit);

        HWND ok = GetDlgItem(dialog, IDOK);
        // SendMessageW returns only after the dialog has handled the click, so stayedOpen tells
        // whether the bad path was refused.
        if (!bad.empty()) {
            SetWindowTextW(edit, bad.c_str());
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
            stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
        }
        // An empty good path means the run ends by cancelling.
        if (good.empty()) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return;
        }
        SetWindowTextW(edit, good.c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    }
};

}  // namespace

// Runs inside the copy named VtSetup.exe. It writes raw UTF-16 with no terminator, and the parent
// divides the byte count by 2.
TEST_CHILD(FolderDefault) {
    InTestInit();
    wchar_t out[MAX_PATH];
    InFolderDefault(MAX_PATH, out);
    wchar_t file[MAX_PATH] = {};
    GetEnvironmentVariableW(kFolderVariable, file, MAX_PATH);
    HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    WriteFile(h, out, DWORD(wcslen(out) * sizeof(wchar_t)), &done, nullptr);
    CloseHandle(h);
    return 0;
}

// Free bytes become MB by dividing by 1000000, so 3599999999 gives 3599. NT needs 3600 and 9x
// needs 2000, and equal counts as enough: 3600 against 3600 is true, 1999 against 2000 is false.
TEST(InFolder, FreeSpaceNeed) {
    static const struct {
        uint64_t freeBytes;
        bool family9x;
        bool enough;
        uint32_t need, free;
    } kCases[] = {
        {3000000000ull, false, false, 3600, 3000},
        {3000000000ull, true, true, 2000, 3000},
        {3600000000ull, false, true, 3600, 3600},
        {3599999999ull, false, false, 3600, 3599},
        {1999999999ull, true, false, 2000, 1999},
        {0, false, false, 3600, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + (c.family9x ? " 9x" : " NT"));
        uint32_t need = 0, free = 0;
        EXPECT_EQ(c.enough, InFolderHasSpace(c.freeBytes, c.family9x, &need, &free));
        EXPECT_EQ(c.need, need);
        EXPECT_EQ(c.free, free);
    }
}

// An empty path returns 3. created receives the topmost folder made, here Mine, and is empty when
// nothing new was made. A relative path is resolved against the current directory and written back
// in full.
TEST_F(InFolderTest, CheckCreatesAndReportsWhatItMade) {
    wchar_t path[MAX_PATH], created[MAX_PATH];
    path[0] = 0;
    EXPECT_EQ(3u, InFolderCheck(MAX_PATH, path, created));

    wcscpy(path, (dir + L"Mine\\VtTestGame").c_str());
    EXPECT_EQ(0u, InFolderCheck(MAX_PATH, path, created));
    EXPECT_EQ(dir + L"Mine", created);
    EXPECT_TRUE(Exists(dir + L"Mine\\VtTestGame"));
    EXPECT_FALSE(Exists(dir + L"Mine\\VtTestGame\\_temp$.dat"));  // deleted on close
    EXPECT_EQ(0u, InFolderCheck(MAX_PATH, path, created));
    EXPECT_STREQ(L"", created);

    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(dir.c_str());
    wcscpy(path, L"rel");
    EXPECT_EQ(0u, InFolderCheck(MAX_PATH, path, created));
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(dir + L"rel", path);

    Make(L"file.txt", "x");
    wcscpy(path, (dir + L"file.txt\\sub").c_str());
    // A path under an existing file cannot be created, so the result is non-zero.
    EXPECT_NE(0u, InFolderCheck(MAX_PATH, path, created));
}

// InFolderTry appends VtTestGame to the folder it is given and removes only the folders the check
// itself made.
TEST_F(InFolderTest, TryRemovesOnlyTheFoldersItMade) {
    // A folder the user already had stays, and so does its own content.
    CreateDirectoryW(Path(L"Mine").c_str(), nullptr);
    wchar_t path[MAX_PATH];
    wcscpy(path, (dir + L"Mine").c_str());
    EXPECT_TRUE(InFolderTry(MAX_PATH, path));
    EXPECT_EQ(dir + L"Mine\\VtTestGame", path);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(dir + L"Mine"));

    CreateDirectoryW(Path(L"Mine\\VtTestGame").c_str(), nullptr);
    wcscpy(path, (dir + L"Mine").c_str());
    EXPECT_TRUE(InFolderTry(MAX_PATH, path));
    EXPECT_TRUE(Exists(dir + L"Mine\\VtTestGame"));

    // Everything made for the check goes again, up to the folder that was there.
    wcscpy(path, (dir + L"New1\\New2").c_str());
    // Both New1 and New2 are made and then removed, while dir stays.
    EXPECT_TRUE(InFolderTry(MAX_PATH, path));
    EXPECT_FALSE(Exists(dir + L"New1"));
    EXPECT_TRUE(Exists(dir));

    Make(L"file.txt", "x");
    wcscpy(path, (dir + L"file.txt").c_str());
    // A file given as the folder fails, and its content is untouched.
    EXPECT_FALSE(InFolderTry(MAX_PATH, path));
    EXPECT_EQ("x", Read(L"file.txt"));
}

// At 3000 MB the NT rule refuses (0) with one box, and the 9x rule accepts (1) with no new box. No
// folder is left either way. For an empty path the box text ends with " (3)", the code
// InFolderCheck returns for an empty path.
TEST_F(InFolderTest, ValidateShowsWhatIsWrong) {
    g_freeBytes = 3000000000ull;
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, (dir + L"A").c_str()));
    ASSERT_EQ(1u, InTestBoxes().size());
    EXPECT_EQ(L"Not enough disk space: 3600 MB needed, 3000 MB free", InTestBoxes()[0].text);
    EXPECT_EQ(L"Invalid folder name", InTestBoxes()[0].caption);
    EXPECT_FALSE(Exists(dir + L"A"));

    // The 9x family needs less.
    OsAnsiForceMode(true);
    EXPECT_EQ(1, InFolderValidate(nullptr, MAX_PATH, (dir + L"A").c_str()));
    OsAnsiForceMode(false);
    EXPECT_EQ(1u, InTestBoxes().size());
    EXPECT_FALSE(Exists(dir + L"A"));

    g_freeBytes = 10000000000ull;
    EXPECT_EQ(1, InFolderValidate(nullptr, MAX_PATH, (dir + L"A").c_str()));
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, L""));
    ASSERT_EQ(2u, InTestBoxes().size());
    EXPECT_EQ(0u, InTestBoxes()[1].text.find(L"Invalid folder name ")) << InTestBoxes()[1].text;
    EXPECT_EQ(L" (3)", InTestBoxes()[1].text.substr(InTestBoxes()[1].text.size() - 4));

    Make(L"file.txt", "x");
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, (dir + L"file.txt\\sub").c_str()));
    ASSERT_EQ(3u, InTestBoxes().size());
    EXPECT_EQ(0u, InTestBoxes()[2].text.find(L"The folder cannot be created ")) << InTestBoxes()[2].text;
}

// With no registry value the default is the program's own folder with a trailing backslash. With a
// Path value it is that value's folder. The installer copy gets program files\VtTestGame, and that
// folder does not remain.
TEST_F(InFolderTest, DefaultFolder) {
    wchar_t out[MAX_PATH];
    InFolderDefault(MAX_PATH, out);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self);
    EXPECT_EQ(program.substr(0, program.find_last_of(L'\\') + 1), out);

    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    const wchar_t recorded[] = L"C:\\Games\\Vt\\Vt.exe";
    // sizeof(recorded) includes the terminating null that REG_SZ data carries.
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded), sizeof(recorded));
    RegCloseKey(key);
    InFolderDefault(MAX_PATH, out);
    EXPECT_STREQ(L"C:\\Games\\Vt\\", out);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane");

    // Run as the installer: program files, once checked, and not left behind.
    std::wstring setup = Path(L"VtSetup.exe");
    ASSERT_TRUE(CopyFileW(self, setup.c_str(), FALSE));
    SetEnvironmentVariableW(kFolderVariable, Path(L"default.txt").c_str());
    std::wstring command = L"\"" + setup + L"\" --test-child=FolderDefault";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(setup.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, kTestChildWaitMs));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    SetEnvironmentVariableW(kFolderVariable, nullptr);
    std::string bytes = Read(L"default.txt");
    std::wstring chosen(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(Special(CSIDL_PROGRAM_FILES) + L"\\VtTestGame", chosen);
    EXPECT_FALSE(Exists(chosen));
}

TEST_F(InFolderTest, BrowseDialogByMessages) {
    Make(L"file.txt", "x");
    Driver driver;
    driver.initial = dir + L"Start";
    driver.bad = dir + L"file.txt\\sub";
    driver.good = dir + L"Chosen\\VtTestGame";
    wchar_t path[MAX_PATH];
    wcscpy(path, driver.initial.c_str());
    // The Driver thread starts first because InFolderBrowse runs the modal loop on this thread and
    // returns only once the Driver has closed the dialog.
    HANDLE thread = CreateThread(nullptr, 0, Driver::Run, &driver, 0, nullptr);
    EXPECT_EQ(1, InFolderBrowse(MAX_PATH, path));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);
    EXPECT_EQ(L"", driver.failure);
    EXPECT_GT(driver.children, 0u);
    EXPECT_EQ(Special(CSIDL_DESKTOPDIRECTORY) + L"\\VtTestGame", driver.selected);
    EXPECT_TRUE(driver.stayedOpen);
    // The one box comes from the refused bad path; the good path was accepted, copied into path,
    // and the Chosen folder was removed again.
    ASSERT_EQ(1u, InTestBoxes().size());
    EXPECT_EQ(L"Invalid folder name", InTestBoxes()[0].caption);
    EXPECT_EQ(driver.good, path);
    // The check that accepted the folder did not keep it.
    EXPECT_FALSE(Exists(dir + L"Chosen"));
}

// A cancel returns 0, leaves path unchanged and shows no box.
TEST_F(InFolderTest, BrowseDialogCancelled) {
    Driver driver;
    driver.initial = dir + L"Start";
    wchar_t path[MAX_PATH];
    wcscpy(path, driver.initial.c_str());
    HANDLE thread = CreateThread(nullptr, 0, Driver::Run, &driver, 0, nullptr);
    EXPECT_EQ(0, InFolderBrowse(MAX_PATH, path));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);
    EXPECT_EQ(L"", driver.failure);
    EXPECT_EQ(driver.initial, path);
    EXPECT_TRUE(InTestBoxes().empty());
}
