#include "ExeTimer.h"
#include "EdError.h"
#include "ExePump.h"
#include "ExeThread.h"
#include "ExeTime.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsThread.h"
#include "PriQ.h"
#include "Str.h"
#include <atomic>

struct ExeTimerRecord {
    PriQLink link;  // key: the due time; owner null while unscheduled
    ExeTimerProc callback;
    ExeTimerFinalProc finalCallback;  // or null
    uintptr_t user;
    void* slots;          // property set current while the callback runs
    ListLink destroyLink;
    uint32_t warned;      // the "negative sleep" line was logged
};

// The timer lock guards the queue, the destroy list, every timer's
// scheduling fields and the thread's state. It is never held while a
// callback runs, nor together with the pump lock.
namespace {
struct Timers {
    OsLock lock;
    PriQ queue;
    List destroy{LIST_OFFSET(ExeTimerRecord, destroyLink)};
    Timers() {
        OsLockInit(&lock);
        PriQInit(&queue, PRIQ_OFFSET(ExeTimerRecord, link));
    }
};
}  // namespace

static Timers s_timers;
static void* s_thread;
static void* s_wake;  // auto reset: a timer became the first, or the thread must stop
static std::atomic<bool> s_running;
// The callback or final callback now running on the timer thread, or null.
static std::atomic<const void*> s_runningCallback;
static std::atomic<uint32_t> s_destroyWaits;  // passes of ExeTimerDestroy's wait, for tests
static thread_local bool t_onTimerThread;

constexpr int32_t kNegativeSleepMs = 120000;

// Timers due in the same millisecond run in the order they were scheduled.
// Under the timer lock.
static uint32_t s_sequence;

// A negative interval other than -1 is a callback's bug: waiting two minutes
// keeps it from spinning, and one line per timer names it.
static int32_t CheckDelay(ExeTimerRecord* timer, int32_t delayMs) {
    if (delayMs >= 0 || delayMs == kExeTimerUnscheduled)
        return delayMs;
    if (!timer->warned) {
        LogPrintfA(2, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->callback));
        timer->warned = 1;
    }
    return kNegativeSleepMs;
}

// Under the timer lock. With onlyEarlier a scheduled timer due sooner keeps
// its due time.
static void Schedule(ExeTimerRecord* timer, uint32_t due, bool onlyEarlier) {
    if (timer->link.owner) {
        uint32_t current = uint32_t(timer->link.key);
        if (current == due || (onlyEarlier && ExeTimeDiff(current, due) < 0))
            return;
        PriQRemove(&s_timers.queue, timer);
    }
    timer->link.key = int32_t(due);
    timer->link.sequence = s_sequence++;
    PriQPush(&s_timers.queue, timer);
}

static bool IsFirst(ExeTimerRecord* timer) {
    return PriQFirst(&s_timers.queue) == timer;
}

static const void* Address(ExeTimerProc callback) {
    return reinterpret_cast<const void*>(callback);
}

// Under the timer lock, which a final callback runs without: the timer has
// already left the list and the queue then, so nothing else reaches it.
static void FreeDestroyed() {
    while (auto* timer = ListFirstAs<ExeTimerRecord>(&s_timers.destroy)) {
        ListUnlink(&timer->destroyLink);
        if (timer->link.owner)
            PriQRemove(&s_timers.queue, timer);
        if (timer->finalCallback) {
            s_runningCallback = reinterpret_cast<const void*>(timer->finalCallback);
            OsLockLeave(&s_timers.lock);
            ExeThreadSetSlots(timer->slots);
            timer->finalCallback(timer->user);
            ExeThreadSetSlots(nullptr);
            s_runningCallback = nullptr;
            OsLockEnter(&s_timers.lock);
        }
        MemFree(timer);
    }
}

static uint32_t ExeTimerThreadProc(ExeThreadInfo*) {
    t_onTimerThread = true;
    OsLockEnter(&s_timers.lock);
    while (s_running) {
        uint32_t now = ExeTimeGetMs();
        uint32_t wait;
        for (;;) {
            FreeDestroyed();
            auto* first = static_cast<ExeTimerRecord*>(PriQFirst(&s_timers.queue));
            if (!first) {
                wait = kOsWaitForever;
                break;
            }
            int32_t until = ExeTimeDiff(uint32_t(first->link.key), now);
            if (until > 0) {
                wait = uint32_t(until);
                break;
            }
            PriQRemove(&s_timers.queue, first);
            s_runningCallback = Address(first->callback);
            OsLockLeave(&s_timers.lock);
            ExeThreadSetSlots(first->slots);
            int32_t next = first->callback(first->user);
            ExeThreadSetSlots(nullptr);
            s_runningCallback = nullptr;
            OsLockEnter(&s_timers.lock);
            now = ExeTimeGetMs();
            // If the callback rescheduled its own timer, the earlier due time wins.
            if (next != kExeTimerUnscheduled)
                Schedule(first, now + uint32_t(CheckDelay(first, next)), true);
        }
        OsLockLeave(&s_timers.lock);
        OsEventWait(s_wake, wait);
        OsLockEnter(&s_timers.lock);
    }
    OsLockLeave(&s_timers.lock);
    return 0;
}

void ExeTimerCreate(HExeTimer* timer, ExeTimerProc callback, int32_t delayMs, uintptr_t user, void* slots,
                    ExeTimerFinalProc finalCallback) {
    ASSERT(timer && callback);
    auto* record = static_cast<ExeTimerRecord*>(MEM_ALLOC(sizeof(ExeTimerRecord), kMemZero));
    record->callback = callback;
    record->finalCallback = finalCallback;
    record->user = user;
    record->slots = slots;
    ListLinkConstruct(&record->destroyLink, LIST_OFFSET(ExeTimerRecord, destroyLink));
    uint32_t due = ExeTimeGetMs() + uint32_t(delayMs);
    *timer = record;

    OsLockEnter(&s_timers.lock);
    if (!s_thread) {
        s_running = true;
        s_wake = OsEventCreate();
        if (!s_wake) {
            char message[64];
            StrPrintfA(message, sizeof(message), "CreateEvent %u", OsGetLastError());
            AssertFail(message, __FILE__, __LINE__);
        }
        s_thread = ExeThreadCreate(ExeTimerThreadProc, nullptr, L"ExeTimer");
    }
    if (delayMs != kExeTimerUnscheduled)
        Schedule(record, due, false);
    bool first = IsFirst(record);
    OsLockLeave(&s_timers.lock);
    if (first)
        OsEventSet(s_wake);
}

void ExeTimerSet(HExeTimer timer, int32_t delayMs, uint32_t flags) {
    ASSERT(timer);
    OsLockEnter(&s_timers.lock);
    if (delayMs == kExeTimerUnscheduled) {
        // Nothing needs waking: the thread finds out when it looks again.
        if (!(flags & kExeTimerOnlyEarlier) && timer->link.owner)
            PriQRemove(&s_timers.queue, timer);
        OsLockLeave(&s_timers.lock);
        return;
    }
    delayMs = CheckDelay(timer, delayMs);
    Schedule(timer, ExeTimeGetMs() + uint32_t(delayMs), (flags & kExeTimerOnlyEarlier) != 0);
    bool first = IsFirst(timer);
    OsLockLeave(&s_timers.lock);
    if (first)
        OsEventSet(s_wake);
}

void ExeTimerDestroy(HExeTimer timer, uint32_t flags) {
    ASSERT(timer);
    OsLockEnter(&s_timers.lock);
    ASSERT(!ListLinkIsLinked(&timer->destroyLink));
    ListInsert(&s_timers.destroy, timer, kListBefore, nullptr);
    const void* callback = Address(timer->callback);
    // A final callback is due now; a bare timer can wait to be freed.
    if (timer->finalCallback && s_wake)
        OsEventSet(s_wake);
    OsLockLeave(&s_timers.lock);
    // On the timer thread the running callback is the caller itself (or
    // none): waiting for it to end would never end.
    if (!(flags & kExeTimerWait) || t_onTimerThread)
        return;
    AssertCanWait();
    while (s_runningCallback == callback) {
        ++s_destroyWaits;
        OsSleep(1);
    }
}

uint32_t ExeTimerGetDestroyWaits() {
    return s_destroyWaits;
}

void ExeTimerStop(uint32_t timeoutMs) {
    s_running = false;
    if (s_thread) {
        OsEventSet(s_wake);
        OsThreadWait(s_thread, timeoutMs);
        OsHandleClose(s_thread);
        s_thread = nullptr;
    }
    OsHandleClose(s_wake);
    s_wake = nullptr;
    OsLockEnter(&s_timers.lock);
    FreeDestroyed();
    uint32_t scheduled = PriQCount(&s_timers.queue);
    OsLockLeave(&s_timers.lock);
    // A timer or pump left at exit is one whose owner never shut it down.
    ASSERT(!scheduled);
    ASSERT(!ExePumpCount());
}
