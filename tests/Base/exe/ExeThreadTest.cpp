/*
 * Tests the thread records that ExeThreadCreate keeps: each new thread's record is listed, with
 * its handle and its name cut to 15 characters, before its procedure runs, and is unlisted once
 * the thread ends. Records are read only between ExeThreadListLock and ExeThreadListUnlock,
 * because other threads add and remove them. The same tests check the started and running
 * counters, the application name and flags, and the data folder, which is fixed once per process
 * and so is checked in child processes.
 */
#include "ExeThread.h"
#include "CrashFolder.h"
#include "ExeIoCounters.h"
#include "Path.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <string>

namespace {

// Filled in by the thread itself, so the test can check the record as the procedure found it once
// the thread has been joined.
struct Seen {
    bool listed = false;
    bool handleSet = false;
    std::wstring name;
};

uint32_t LookAtOwnRecord(ExeThreadInfo* info) {
    auto* seen = static_cast<Seen*>(info->data);
    // The list lock is held only for the membership check; handle and name are read afterwards
    // from the record, which stays valid while its own thread runs.
    List* list = ExeThreadListLock();
    seen->listed = ListIsLinked(list, info);
    ExeThreadListUnlock();
    seen->handleSet = info->handle != nullptr;
    seen->name = info->name;
    // An arbitrary exit code, so the test can tell that this procedure's return became the
    // thread's exit code.
    return 7;
}

uint32_t ReturnAtOnce(ExeThreadInfo*) {
    return 0;
}

// Records still listed under a name (other tests' threads may be listed too).
int ListedNamed(const wchar_t* name) {
    int count = 0;
    List* list = ExeThreadListLock();
    for (auto* info = ListFirstAs<ExeThreadInfo>(list); info; info = ListNextAs(list, info))
        count += wcscmp(info->name, name) == 0;
    ExeThreadListUnlock();
    return count;
}

}  // namespace

TEST(ExeThread, RunsListedWithItsNameCutTo15) {
    static const struct {
        const wchar_t* name;
        const wchar_t* kept;
    } kCases[] = {
        {L"W9xWorker", L"W9xWorker"},
        {L"ExactlyFifteen!", L"ExactlyFifteen!"},
        {L"SixteenCharsLong", L"SixteenCharsLon"},
        {L"", L""},
    };
    for (const auto& c : kCases) {
        // Streamed through testing::Message because SCOPED_TRACE cannot take a wide string
        // directly.
        SCOPED_TRACE(testing::Message() << c.kept);
        Seen seen;
        void* thread = ExeThreadCreate(LookAtOwnRecord, &seen, c.name);
        ASSERT_NE(nullptr, thread);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        // Read the exit code before closing, since ExeThreadWaitClose releases the handle.
        ExeThreadWaitClose(thread);
        EXPECT_EQ(7u, code);
        // The record was complete and listed before the procedure ran.
        EXPECT_TRUE(seen.listed);
        EXPECT_TRUE(seen.handleSet);
        EXPECT_EQ(c.kept, seen.name);
    }
}

TEST(ExeThread, ReturningAtOnceCountsOneStartAndLeavesTheRunningCount) {
    uint32_t running = ExeIoGetCounter(kExeCounterThreadsRunning);
    uint32_t started = ExeIoGetCounter(kExeCounterThreadsStarted);
    ExeThreadWaitClose(ExeThreadCreate(ReturnAtOnce, nullptr, L"Quick"));
    EXPECT_EQ(running, ExeIoGetCounter(kExeCounterThreadsRunning));
    EXPECT_EQ(started + 1, ExeIoGetCounter(kExeCounterThreadsStarted));
    // Zero shows the record was unlisted as soon as the thread ended, not kept for the caller.
    EXPECT_EQ(0, ListedNamed(L"Quick"));
}

namespace {

HANDLE s_release;
// Atomic because all three threads increment it while the test thread polls it.
std::atomic<int> s_waiting;

uint32_t WaitForRelease(ExeThreadInfo*) {
    ++s_waiting;
    WaitForSingleObject(s_release, INFINITE);
    return 0;
}

}  // namespace

TEST(ExeThread, ListIsInCreationOrderAndEmptiesAsThreadsEnd) {
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const wchar_t* names[3] = {L"First", L"Second", L"Third"};
    void* threads[3];
    for (int i = 0; i < 3; ++i)
        threads[i] = ExeThreadCreate(WaitForRelease, nullptr, names[i]);
    // Other tests of this executable may leave threads of their own (the
    // timer thread lives as long as the process): only ours are looked at.
    List* list = ExeThreadListLock();
    int i = 0;
    for (auto* info = ListFirstAs<ExeThreadInfo>(list); info; info = ListNextAs(list, info)) {
        // Matching by handle skips records of threads that other tests left running, such as the
        // timer thread.
        if (std::find(threads, threads + 3, info->handle) == threads + 3)
            continue;
        ASSERT_LT(i, 3);
        EXPECT_STREQ(names[i], info->name);
        EXPECT_EQ(threads[i], info->handle);
        EXPECT_EQ(0xffffffffu, info->reserved);
        ++i;
    }
    EXPECT_EQ(3, i);
    ExeThreadListUnlock();
    // Without this wait a thread might not have started yet, and the running count could fall
    // short of 3.
    while (s_waiting < 3)
        Sleep(1);
    EXPECT_LE(3u, ExeIoGetCounter(kExeCounterThreadsRunning));
    SetEvent(s_release);
    for (void* thread : threads)
        ExeThreadWaitClose(thread);
    for (const wchar_t* name : names)
        EXPECT_EQ(0, ListedNamed(name));
    CloseHandle(s_release);
}

TEST(ExeThread, ApplicationInfo) {
    EXPECT_STREQ("The application", ExeGetAppName());
    EXPECT_EQ(0u, ExeGetAppFlags());
    std::string longName(300, 'n');
    // 300 characters in, 255 kept: the stored name is cut, not rejected.
    ExeSetAppInfo(longName.c_str(), 5);
    EXPECT_EQ(std::string(255, 'n'), ExeGetAppName());
    EXPECT_EQ(5u, ExeGetAppFlags());
    // Restores a name so later tests do not see the 255-character one.
    ExeSetAppInfo("Veltrane", 0);
}

// The crash-file folder is fixed once per process: each case in a child.
// Exit codes: 0 right, 10 + n the n-th check failed.
TEST_CHILD(DataFolderDefaultsToProgramFolder) {
    wchar_t program[260];
    PathGetProgramDir(program, 260);
    wchar_t folder[260];
    ExeGetDataFolder(260, folder);
    if (std::wstring(folder) != program)
        return 11;
    // The folder was already read once, so this set is ignored and the program folder holds.
    ExeSetDataFolder(L"C:\\elsewhere\\");
    ExeGetDataFolder(260, folder);
    if (std::wstring(folder) != program)
        return 12;
    wchar_t small[4];
    ExeGetDataFolder(4, small);
    // A 4-character buffer keeps 3 characters and the terminator, for example "C:\" of
    // "C:\Games\".
    if (std::wstring(small) != std::wstring(program).substr(0, 3))
        return 13;
    return 0;
}

TEST_CHILD(DataFolderSetCreatesItAndHolds) {
    wchar_t parent[MAX_PATH] = {};
    GetEnvironmentVariableW(kCrashFolderVariable, parent, MAX_PATH);
    std::wstring nested = std::wstring(parent) + L"one\\two\\";
    ExeSetDataFolder(nested.c_str());
    DWORD attributes = GetFileAttributesW(nested.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 11;
    // Setting the folder a second time leaves the first value in place.
    ExeSetDataFolder(parent);
    wchar_t folder[260];
    ExeGetDataFolder(260, folder);
    if (nested != folder)
        return 12;
    return 0;
}

TEST(ExeThread, DataFolderIsFixedOnFirstUse) {
    CrashFolderMake(L"folder");
    EXPECT_EQ(0u, TestRunChild("DataFolderDefaultsToProgramFolder"));
    EXPECT_EQ(0u, TestRunChild("DataFolderSetCreatesItAndHolds"));
}
