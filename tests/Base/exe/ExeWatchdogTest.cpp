/*
 * Each child test starts the watchdog, makes named threads with ExeThreadCreate and stops or
 * queries the watchdog, then reports through its exit code. The parent test runs the child by name
 * and checks that code and the files in a crash folder it made first, mainly the text log. A log
 * sink added in the child counts the level-2 "Deadlock on shutdown" lines that the watchdog's stop
 * is expected to write. The last child counts the process's threads to see when the watchdog's own
 * thread exists.
 */
#include "ExeWatchdog.h"
#include "CrashFolder.h"
#include "ExeThread.h"
#include "Log.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <atomic>
#include <string>

namespace {

// Atomic because the sink may be called from whichever thread logs; each child starts it at zero
// as a fresh process.
std::atomic<int> s_deadlockLines;

// Only an exact level-2 match counts, so other lines the watchdog logs do not change a child's
// exit code.
void CountDeadlockLines(int level, const wchar_t* text) {
    if (level == 2 && std::wstring(text) == L"Deadlock on shutdown")
        ++s_deadlockLines;
}

// Manual-reset event made by each child before it creates a thread that waits on it; once set, it
// stays set for that child's remaining waits.
HANDLE s_release;

uint32_t WaitForRelease(ExeThreadInfo*) {
    WaitForSingleObject(s_release, INFINITE);
    return 0;
}

// Never returns, so WatchdogStop cannot see this thread end and has to give up on it.
uint32_t NeverEnds(ExeThreadInfo*) {
    for (;;)
        Sleep(50);
}

// A thread snapshot lists the threads of every process, so entries are filtered by the current
// process id rather than by the snapshot argument.
uint32_t ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    uint32_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

}  // namespace

// Exit codes: the number of "Deadlock on shutdown" lines, or 10 + n when
// the n-th check failed.
TEST_CHILD(WatchdogAllThreadsEnd) {
    CrashFolderUse();
    LogAddSink(CountDeadlockLines);
    // WatchdogStartsOnce shows that a nonzero first argument starts the watchdog thread and a
    // nonzero second argument alone does not.
    WatchdogStart(kWatchdogKeyChord, 0);
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* thread = ExeThreadCreate(WaitForRelease, nullptr, L"Ending");
    // Releasing the thread before the stop lets it end in time, so the parent expects zero
    // deadlock lines and no crash log.
    SetEvent(s_release);
    WatchdogStop(INFINITE);
    ExeThreadWaitClose(thread);
    return s_deadlockLines;
}

TEST_CHILD(WatchdogThreadNeverEnds) {
    CrashFolderUse();
    LogAddSink(CountDeadlockLines);
    WatchdogStart(kWatchdogKeyChord, 0);
    ExeThreadCreate(NeverEnds, nullptr, L"Stuck");
    // GetTickCount is taken around the stop to show that it waited rather than returning at once.
    DWORD start = GetTickCount();
    WatchdogStop(INFINITE);
    // The wait gives the thread its 10,000 ms first.
    if (GetTickCount() - start < 9000)
        return 11;
    // The exit goes on: this child ends normally.
    return s_deadlockLines;
}

TEST(Watchdog, NothingWhenEveryThreadEnds) {
    std::wstring folder = CrashFolderMake(L"watchdog-ok");
    EXPECT_EQ(0u, TestRunChild("WatchdogAllThreadsEnd"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}

TEST(Watchdog, ThreadThatNeverEndsIsReportedAndTheExitGoesOn) {
    std::wstring folder = CrashFolderMake(L"watchdog-stuck");
    // Exit code 1 means exactly one deadlock line was logged and the time check passed.
    EXPECT_EQ(1u, TestRunChild("WatchdogThreadNeverEnds"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    // find returning 0 means the log begins with this header, not just contains it.
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vt.exe\r\n")) << log.substr(0, 200);
    EXPECT_EQ(1u, CrashCount(log, "*--> StuckThread 0x"));
    EXPECT_EQ(std::string::npos, log.find("THIS ONE IS DEADLOCKED"));
    EXPECT_EQ(std::string::npos, log.find("Error Logs"));
    // The crash log only: no dump.
    EXPECT_FALSE(CrashFolderHas(folder, L"Crash.dmp"));
}

TEST_CHILD(WatchdogDumpsOnRequest) {
    CrashFolderUse();
    WatchdogStart(kWatchdogKeyChord, 0);
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* thread = ExeThreadCreate(WaitForRelease, nullptr, L"Waiting");
    WatchdogRequestDump();
    wchar_t folder[260];
    // The log path is the data folder with the file name appended directly, so the folder is
    // expected to end in a separator.
    ExeGetDataFolder(260, folder);
    std::wstring log = std::wstring(folder) + L"Brimvale.log";
    // Polls up to 3000 × 10 ms, about 30 s, for the log to appear, keeping the thread waiting
    // while it is written.
    for (int i = 0; i < 3000 && GetFileAttributesW(log.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    SetEvent(s_release);
    ExeThreadWaitClose(thread);
    WatchdogStop(INFINITE);
    return 0;
}

TEST(Watchdog, RequestedDumpListsTheThreadsAndGoesOn) {
    std::wstring folder = CrashFolderMake(L"watchdog-dump");
    EXPECT_EQ(0u, TestRunChild("WatchdogDumpsOnRequest"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(1u, CrashCount(log, "*--> Crash <--*\r\nCheck Deadlock\r\n"));
    // The thread's name "Waiting" shows in the log as "WaitingThread 0x".
    EXPECT_EQ(1u, CrashCount(log, "*--> WaitingThread 0x"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Crash.dmp"));
}

TEST_CHILD(WatchdogStartsOnce) {
    uint32_t before = ThreadsOfThisProcess();
    WatchdogStart(0, kWatchdogKeyChord);
    if (ThreadsOfThisProcess() != before)
        return 11;
    // Only this call adds a thread: one more than the count taken before.
    WatchdogStart(kWatchdogKeyChord, 0);
    if (ThreadsOfThisProcess() != before + 1)
        return 12;
    // Repeated starts, enabled or not, must not add a second watchdog thread.
    WatchdogStart(kWatchdogKeyChord, 0);
    WatchdogStart(0, kWatchdogKeyChord);
    if (ThreadsOfThisProcess() != before + 1)
        return 13;
    // Stopping must end the watchdog thread, bringing the count back to where it was.
    WatchdogStop(INFINITE);
    if (ThreadsOfThisProcess() != before)
        return 14;
    return 0;
}

TEST(Watchdog, StartsItsThreadOnceAndOnlyWhenEnabled) {
    CrashFolderMake(L"watchdog-once");
    EXPECT_EQ(0u, TestRunChild("WatchdogStartsOnce"));
}
