/*
 * Exercises self-update by running copies of this test program as child processes. OsPatchStart
 * writes a new image beside the target under a spare name (the .tmp name, or the next numbered one
 * when that is held) and starts it with the current arguments plus -image; OsPatchFinish, run from
 * such a copy, puts it over the program and restarts that, while a normal start clears leftover
 * copies. Children find the shared folder through an environment variable the fixture sets, and
 * leave marker files there that the parent polls for.
 */
#include "OsPatch.h"
#include "OsPatchLocal.h"
#include "InTestLog.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

const wchar_t kPatchFolderVariable[] = L"VT_TEST_PATCH_FOLDER";

std::wstring PatchFolder() {
    wchar_t folder[MAX_PATH] = {};
    // The buffer is zeroed, so an unset variable gives an empty string.
    GetEnvironmentVariableW(kPatchFolderVariable, folder, MAX_PATH);
    return folder;
}

std::wstring SelfPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// Full sharing lets it read files other processes still hold open; the marker string stands for a
// file that could not be opened.
std::string ReadFileBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes(GetFileSize(h, nullptr), '\0');
    DWORD done = 0;
    if (!bytes.empty())
        ReadFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
    return bytes;
}

// Replaces any existing file; no sharing, so readers that demand exclusive access wait until this
// handle closes.
void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls for a file another process writes; bounded so that a chain that
// broke fails the test instead of hanging it.
std::string WaitForFile(const std::wstring& path) {
    // First waits up to about 30 seconds for the file to appear.
    for (int i = 0; i < 3000 && !Exists(path); ++i)
        Sleep(10);
    for (int i = 0; i < 3000; ++i) {
        // Opening with no sharing fails while the writer still has the file open, so the read
        // below sees the finished content.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            break;
        }
        Sleep(10);
    }
    return ReadFileBytes(path);
}

std::wstring FileNameOf(const std::wstring& path) {
    // With no separator, npos plus one is 0 and the whole string comes back.
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// Runs a copy of this test program under another name; its exit code.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments) {
    // The program is quoted so that paths with spaces parse as one argument.
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 0xFFFFFFFFu;
    DWORD code = 0xFFFFFFFFu;
    // A child that outlives the wait is killed and the call reports 0xFFFFFFFF, the same value as
    // a failed start.
    if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Each role records its program's name and command line in the folder the
// parent named, then ends.
void Record(const std::wstring& suffix) {
    std::wstring line = std::wstring(GetCommandLineW());
    // Each wide character is narrowed by truncation, which keeps ASCII command lines intact.
    std::string narrow(line.begin(), line.end());
    // For example a program named Vt.000 writing the suffix .started leaves Vt.000.started, the
    // name the parent waits for.
    WriteFileBytes(PatchFolder() + FileNameOf(SelfPath()) + suffix, narrow);
}

class OsPatchFolderTest : public TempFolderTest {
protected:
    OsPatchFolderTest() : TempFolderTest(L"OsPatchTest") {}
    void SetUp() override {
        TestMakeTempFolder();
        TempFolderTest::SetUp();
        // Set in this process so that every child it starts inherits the folder.
        SetEnvironmentVariableW(kPatchFolderVariable, dir.c_str());
    }
    void TearDown() override {
        // Programs started from the folder may still be ending.
        for (int i = 0; i < 500; ++i) {
            // Retries removal for about 5 seconds while started programs release their files.
            TempFolderTest::TearDown();
            if (!Exists(dir))
                break;
            Sleep(10);
        }
        SetEnvironmentVariableW(kPatchFolderVariable, nullptr);
    }
    void CopySelf(const wchar_t* name) { ASSERT_TRUE(CopyFileW(SelfPath().c_str(), Path(name).c_str(), FALSE)); }
};

}  // namespace

// Run twice: once by the parent, which starts the patch, and again as the numbered copy that patch
// starts, which only records its command line.
TEST_CHILD(PatchStart) {
    std::wstring self = SelfPath();
    if (self.size() > 4 && self.substr(self.size() - 4) == L".000") {
        Record(L".started");
        return 0;
    }
    std::wstring folder = PatchFolder();
    // Holds the usual name so that the next one has to be taken.
    HANDLE hold = CreateFileW((folder + L"Vt.tmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    // Returning 2 marks that the usual name could not be held, so the test cannot show the move to
    // the next name.
    if (hold == INVALID_HANDLE_VALUE)
        return 2;
    std::string image = ReadFileBytes(self);
    // The image is this very program, so the started copy runs these same roles.
    OsPatchStart(image.data(), uint32_t(image.size()), (folder + L"Vt.exe").c_str(), true);
    return 0;
}

TEST_CHILD(PatchFinish) {
    bool carryOn = OsPatchFinish();
    Record(carryOn ? L".continued" : L".replaced");
    // Distinct exit codes let the parent tell which path OsPatchFinish took.
    return carryOn ? 10 : 20;
}

TEST_CHILD(PatchRunMasked) {
    InTestLog log;
    // The folder does not exist, so the start must fail; a success returns 1.
    if (OsPatchRun(L"C:\\no such folder\\Vt.exe", true))
        return 1;
    std::wstring all = log.All();
    // Exactly one attempt each way: the direct start is logged with its path, then the fallback
    // start is tried.
    bool logged = log.Count(L"CreateProcess(\"C:\\no such folder\\Vt.exe\"") == 1 && log.Count(L"WinExec(") == 1;
    // The password the parent put on the command line must appear only as asterisks in the log.
    bool masked = all.find(L"hunter2") == std::wstring::npos && all.find(L"-password ***") != std::wstring::npos;
    if (logged && masked)
        return 0;
    // The log goes to stderr so that a failed run shows what was written.
    fwprintf(stderr, L"%ls", all.c_str());
    return 3;
}

// The result keeps the leading separator; a token stuck to the closing quote is dropped with it,
// and an unclosed quote leaves nothing.
TEST(OsPatch, ArgumentsAfterTheProgramName) {
    static const struct {
        const wchar_t* line;
        const wchar_t* arguments;
    } kCases[] = {
        {L"\"C:\\Program Files\\Vt\\Vt.exe\" -windowed -email a@b.c", L" -windowed -email a@b.c"},
        {L"\"C:\\Vt.exe\"", L""},
        {L"\"C:\\Vt.exe\"-x -y", L" -y"},
        {L"C:\\Vt.exe -x", L" -x"},
        {L"Vt.exe", L""},
        {L"\"unclosed -x", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_STREQ(c.arguments, OsPatchArguments(c.line));
    }
}

// Any switch whose name ends in the word, in any case, after a dash or slash, has its value
// masked, whether that follows a space, tab, equals or colon, and a quoted value is masked whole;
// the word as a plain value, or a switch with no value, is left alone.
TEST(OsPatch, PasswordsAreMaskedForTheLog) {
    static const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } kCases[] = {
        {L"\"Vt.exe\" -password hunter2 -email a@b", L"\"Vt.exe\" -password *** -email a@b"},
        {L"x -password=hunter2", L"x -password=***"},
        {L"x /PASSWORD:hunter2 -image", L"x /PASSWORD:*** -image"},
        {L"x -Passwordhunter2", L"x -Password***"},
        {L"x -password \"two words\" -mute", L"x -password *** -mute"},
        {L"x -password\t\"a b\"", L"x -password\t***"},
        {L"x -windowedpassword hunter2", L"x -windowedpassword ***"},
        {L"x -email password -mute", L"x -email password -mute"},
        {L"x -password", L"x -password"},
        {L"", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        Array<wchar_t> out;
        OsPatchMaskPassword(c.text, &out);
        EXPECT_STREQ(c.shown, out.Data());
    }
}

TEST_F(OsPatchFolderTest, WritesWholeFilesAndRetriesSharing) {
    // The pattern varies with both the position and its high bits, so a chunk written at the wrong
    // offset would not compare equal.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 8));
    Make(L"ro.exe", std::string(300000, 'x'), FILE_ATTRIBUTE_READONLY);
    // The old file is longer and read-only; the write must clear the attribute and leave no
    // trailing old bytes.
    EXPECT_TRUE(OsPatchWrite(Path(L"ro.exe").c_str(), big.data(), uint32_t(big.size()), 0));
    EXPECT_EQ(big, Read(L"ro.exe"));
    EXPECT_FALSE(GetFileAttributesW(Path(L"ro.exe").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(OsPatchWrite(Path(L"missing\\x.exe").c_str(), "ab", 2, 0));

    // A holder that shares nothing: without retry time the write gives up.
    Make(L"held.exe", "old");
    HANDLE hold = CreateFileW(Path(L"held.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    // A retry time of 0 gives up on the first sharing failure.
    EXPECT_FALSE(OsPatchWrite(Path(L"held.exe").c_str(), "new", 3, 0));

    // With retry time the writer keeps trying. Its first failure tries to
    // move the file aside, deleting the first spare name: that is the sign
    // that it has met the holder, who then lets go.
    Make(L"held.000", "marker");
    struct Job {
        std::wstring path;
        bool result = false;
    } job{Path(L"held.exe")};
    HANDLE writer = CreateThread(
        nullptr, 0,
        +[](void* p) -> DWORD WINAPI {
            auto* j = static_cast<Job*>(p);
            // The writer runs on its own thread so that this thread can release the holder once
            // the writer has met it.
            j->result = OsPatchWrite(j->path.c_str(), "new", 3, 20000);
            return 0;
        },
        &job, 0, nullptr);
    // Waits up to about 30 seconds for the spare name to vanish, the sign that the writer has
    // failed once.
    for (int i = 0; i < 15000 && Exists(Path(L"held.000")); ++i)
        Sleep(2);
    EXPECT_FALSE(Exists(Path(L"held.000")));
    CloseHandle(hold);
    // The writer's 20-second retry window must outlast the hand-off.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, 30000));
    CloseHandle(writer);
    EXPECT_TRUE(job.result);
    EXPECT_EQ("new", Read(L"held.exe"));
}

TEST_F(OsPatchFolderTest, LockedTemporaryNameMovesOn) {
    Make(L"Vt.exe", "old program");
    EXPECT_EQ(0u, TestRunChild("PatchStart"));
    // The usual .tmp name was held, so the image went to Vt.000 and that copy was started.
    std::string line = WaitForFile(Path(L"Vt.000.started"));
    // The copy got this run's arguments and the image switch.
    EXPECT_NE(std::string::npos, line.find("Vt.000\" --test-child=PatchStart -image")) << line;
    EXPECT_EQ(ReadFileBytes(SelfPath()), Read(L"Vt.000"));
    // The held file stays as the child created it, empty, and the program itself is untouched.
    EXPECT_EQ(0u, Size(L"Vt.tmp"));
    EXPECT_EQ("old program", Read(L"Vt.exe"));
}

TEST_F(OsPatchFolderTest, CopyReplacesTheProgramAndRestartsIt) {
    CopySelf(L"Vt.tmp");
    Make(L"Vt.exe", "old program");
    // A numbered leftover that the restarted program must clear.
    Make(L"Vt.000", "older copy");
    // The copy ends at once with 0; the restarted program carries on.
    EXPECT_EQ(20u, RunProgram(Path(L"Vt.tmp"), L"--test-child=PatchFinish"));
    EXPECT_NE("<missing>", WaitForFile(Path(L"Vt.tmp.replaced")));
    std::string line = WaitForFile(Path(L"Vt.exe.continued"));
    EXPECT_NE(std::string::npos, line.find("Vt.exe\" --test-child=PatchFinish")) << line;
    // The restart gets the original arguments without the image switch, so it does not start
    // another patch.
    EXPECT_EQ(std::string::npos, line.find("-image")) << line;
    EXPECT_EQ(ReadFileBytes(SelfPath()), ReadFileBytes(Path(L"Vt.exe")));
    // The restarted program emptied the copy and removed the older one.
    for (int i = 0; i < 3000 && Size(L"Vt.tmp") != 0; ++i)
        Sleep(10);
    // The restart runs on after the copy exits, hence the polling before these checks.
    EXPECT_EQ(0u, Size(L"Vt.tmp"));
    EXPECT_FALSE(Exists(Path(L"Vt.000")));
}

TEST_F(OsPatchFolderTest, NormalStartCleansUpCopies) {
    CopySelf(L"Game.exe");
    Make(L"Game.tmp", "stale copy");
    Make(L"Game.000", "a");
    Make(L"Game.001", "b");
    // Numbered copies are removed in order from .000 until the first missing number.
    Make(L"Game.003", "d");  // after a gap: kept
    // Run under its own name, OsPatchFinish returns true and the role exits with 10.
    EXPECT_EQ(10u, RunProgram(Path(L"Game.exe"), L"--test-child=PatchFinish"));
    EXPECT_EQ(0u, Size(L"Game.tmp"));
    EXPECT_FALSE(Exists(Path(L"Game.000")));
    EXPECT_FALSE(Exists(Path(L"Game.001")));
    EXPECT_EQ("d", Read(L"Game.003"));
}

TEST_F(OsPatchFolderTest, CopyNeedsItsProgramBeside) {
    // Named like a copy, with no ".exe" of its name: a normal start.
    CopySelf(L"Lone.000");
    // With no program beside it, a numbered name alone does not make a copy.
    EXPECT_EQ(10u, RunProgram(Path(L"Lone.000"), L"--test-child=PatchFinish"));
    EXPECT_EQ(0u, Size(L"Lone.tmp"));
    EXPECT_FALSE(Exists(Path(L"Lone.exe")));

    Make(L"Named.EXE", "x");
    Make(L"Named.tMp", "x");
    Make(L"Named.123", "x");
    Make(L"Named.12", "x");
    Make(L"Named.bin", "x");
    // A copy needs the .tmp extension in any case or exactly three digits, and an existing program
    // of the same name beside it.
    static const struct {
        const wchar_t* name;
        bool copy;
    } kCases[] = {
        {L"Named.tMp", true}, {L"Named.123", true}, {L"Named.12", false},
        {L"Named.bin", false}, {L"Named.EXE", false}, {L"Other.tmp", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.copy, OsPatchIsCopy(Path(c.name).c_str()));
    }
}

TEST(OsPatch, FailedStartsLogNoPassword) {
    // The child inherits this command line, so the password here reaches the log through the patch
    // start's arguments.
    std::wstring command = L"--test-child=PatchRunMasked -password hunter2";
    EXPECT_EQ(0u, RunProgram(SelfPath(), command));
}

TEST(OsPatchDeathTest, MissingFolderFailsAtOnce) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring target = std::wstring(temp) + L"OsPatchMissing\\sub\\Vt.exe";
    // The temporary name is the target's with .tmp, so the message names that file rather than the
    // program.
    EXPECT_EXIT(OsPatchStart("MZ", 2, target.c_str(), true), testing::ExitedWithCode(1),
                "Unable to write patch file '.*OsPatchMissing.sub.Vt.tmp'");
}
