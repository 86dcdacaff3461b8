#include "ExeWatchdog.h"
#include "ExeIoCounters.h"
#include "ExeThread.h"
#include "EdError.h"
#include "Log.h"
#include "OsLock.h"
#include "OsThread.h"
#include "Str.h"
#include <atomic>

// The executive's thread registry. Made by a static initialiser so that it
// exists before any thread starts; torn down after every exit handler (the
// watchdog's final wait among them) has run.
namespace {
struct ThreadRegistry {
    List list{LIST_OFFSET(ExeThreadInfo, link)};
    OsLock lock;
    ThreadRegistry() { OsLockInit(&lock); }
    ~ThreadRegistry() {
        // A thread that outlived the exit still unlinks itself when it ends,
        // so its lock must outlive the process.
        if (ListEmpty(&list))
            OsLockDelete(&lock);
    }
};
}  // namespace

static ThreadRegistry s_registry;

List* ExeThreadListLock() {
    OsLockEnter(&s_registry.lock);
    return &s_registry.list;
}

void ExeThreadListUnlock() {
    OsLockLeave(&s_registry.lock);
}

static bool ThreadListEmpty() {
    bool empty = ListEmpty(ExeThreadListLock());
    ExeThreadListUnlock();
    return empty;
}

// The flags word is written by the start-up only.
static uint32_t s_flags;
static std::atomic<uint32_t> s_started;
static std::atomic<bool> s_stopping;
static void* s_event;
static void* s_thread;

// System virtual-key codes of the chord.
enum : uint32_t { kKeyShift = 0x10, kKeyControl = 0x11, kKeyAlt = 0x12 };

static bool KeyChordDown() {
    return OsKeyIsDown('D') && OsKeyIsDown('L') && OsKeyIsDown(kKeyAlt) && OsKeyIsDown(kKeyShift) &&
           OsKeyIsDown(kKeyControl);
}

static uint32_t __stdcall WatchdogThread(void*) {
    for (;;) {
        bool woken = OsEventWait(s_event, 5000);
        if (s_stopping)
            return 0;
        List* list = ExeThreadListLock();
        if (woken || ((s_flags & kWatchdogKeyChord) && KeyChordDown()))
            DeadlockReport(list, nullptr);
        ExeThreadListUnlock();
    }
}

void WatchdogStart(uint32_t enable, uint32_t disable) {
    s_flags = (s_flags | enable) & ~disable;
    if (!enable || s_started.exchange(1))
        return;
    char message[64];
    s_event = OsEventCreate();
    if (!s_event) {
        StrPrintfA(message, sizeof(message), "CreateEvent %#x", OsGetLastError());
        AssertFail(message, __FILE__, __LINE__);
    }
    s_thread = OsThreadCreateSuspended(WatchdogThread, nullptr);
    if (!s_thread) {
        StrPrintfA(message, sizeof(message), "_beginthreadex %#x", OsGetLastError());
        AssertFail(message, __FILE__, __LINE__);
    }
    OsThreadSetPriorityHighest(s_thread);
    OsThreadResume(s_thread);
}

void WatchdogRequestDump() {
    if (s_started && s_event)
        OsEventSet(s_event);
}

void WatchdogStop(uint32_t timeoutMs) {
    bool ended = true;
    if (s_thread) {
        s_stopping = true;
        OsEventSet(s_event);
        ended = OsThreadWait(s_thread, timeoutMs);
        // A watchdog that did not stop keeps its event and its stopping
        // flag, so that it ends at its next wake-up rather than spinning on
        // a closed event.
        if (ended) {
            OsHandleClose(s_thread);
            s_thread = nullptr;
            s_stopping = false;
            s_started = 0;
        }
    }
    if (ended) {
        OsHandleClose(s_event);
        s_event = nullptr;
    }

    // A thread is listed before it first runs and counted only once it
    // does: one that was just created counts as running too.
    for (uint32_t slept = 0; slept < 10000 && (ExeIoGetCounter(kExeCounterThreadsRunning) || !ThreadListEmpty());
         slept += 10)
        OsSleep(10);

    List* list = ExeThreadListLock();
    if (!ListEmpty(list)) {
        LogPrintfA(2, "Deadlock on shutdown");
        DeadlockReport(list, nullptr);
    }
    ExeThreadListUnlock();
}
