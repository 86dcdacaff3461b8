/*
 * Creates named executive threads and keeps each one's record in the shared thread list, and holds
 * the data folder and application name used by the crash report. A new thread starts suspended, is
 * listed under the list lock, and only then resumed. Its entry bumps the thread counters, runs the
 * procedure, then unlinks and frees its own record. The folder, name and flags are plain statics
 * with no lock.
 */
#include "ExeThread.h"
#include "ExeIoCounters.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "OsPath.h"
#include "OsThread.h"
#include "Path.h"
#include "Str.h"

// Written once by the start-up on the main thread, read later by the crash
// reporter: no lock.
static wchar_t s_dataFolder[260];
static char s_appName[256] = "The application";
static uint32_t s_appFlags;

static uint32_t __stdcall ExeThreadEntry(void* argument) {
    auto* info = static_cast<ExeThreadInfo*>(argument);
    // Started only grows; running is decremented last, after the record has been unlinked and
    // freed.
    ExeIoCounterIncrement(kExeCounterThreadsStarted);
    ExeIoCounterIncrement(kExeCounterThreadsRunning);
    uint32_t result = info->proc(info);
    // Unlinked under the list lock before MemFree, so a holder of the lock never walks onto freed
    // memory.
    ExeThreadListLock();
    ListUnlink(&info->link);
    ExeThreadListUnlock();
    MemFree(info);
    ExeIoCounterDecrement(kExeCounterThreadsRunning);
    return result;
}

void* ExeThreadCreate(ExeThreadProc proc, void* data, const wchar_t* name) {
    ASSERT(proc && name);
    auto* info = static_cast<ExeThreadInfo*>(MEM_ALLOC(sizeof(ExeThreadInfo), kMemZero));
    ListLinkConstruct(&info->link, LIST_OFFSET(ExeThreadInfo, link));
    info->proc = proc;
    info->data = data;
    info->reserved = 0xffffffffu;
    StrCopyW(info->name, name, 16);

    // Suspended until the record is complete and listed, so no procedure
    // runs unlisted and the watchdog never misses a thread.
    void* thread = OsThreadCreateSuspended(ExeThreadEntry, info);
    if (!thread) {
        // A failed creation logs the system error at level 2, then asserts.
        LogPrintfA(2, "%s (%u)", "ExeThread", OsGetLastError());
        AssertFail("_beginthreadex", __FILE__, __LINE__);
    }
    info->handle = thread;
    List* list = ExeThreadListLock();
    ListInsert(list, info, kListBefore, nullptr);
    ExeThreadListUnlock();
    OsThreadResume(thread);
    return thread;
}

void ExeThreadWaitClose(void* thread) {
    ASSERT(thread);
    OsThreadWait(thread, kOsWaitForever);
    OsHandleClose(thread);
}

void ExeSetDataFolder(const wchar_t* path) {
    ASSERT(path);
    // This is also nonempty after ExeGetDataFolder has filled in the program folder, so that
    // fallback too wins over a later setting.
    if (s_dataFolder[0])
        return;
    StrCopyW(s_dataFolder, path, 260);
    PathCreateDirectory(s_dataFolder, OsPath::kCreateSkipServer);
}

void ExeGetDataFolder(uint32_t capacity, wchar_t* out) {
    ASSERT(out && capacity);
    if (!s_dataFolder[0]) {
        wchar_t folder[260];
        PathGetProgramDir(folder, 260);
        PathJoin(s_dataFolder, folder, L"", 260);
    }
    StrCopyW(out, s_dataFolder, capacity);
}

void ExeSetAppInfo(const char* name, uint32_t flags) {
    ASSERT(name);
    StrCopyA(s_appName, name, sizeof(s_appName));
    s_appFlags = flags;
}

const char* ExeGetAppName() {
    return s_appName;
}

uint32_t ExeGetAppFlags() {
    return s_appFlags;
}
