#include "W9xThread.h"
#include "EdError.h"
#include "ExePump.h"
#include "ExeThread.h"
#include "ExeTime.h"
#include "List.h"
#include "Mem.h"
#include "OsLocal.h"
#include "W9xSocket.h"
#include <windows.h>
#include <new>

namespace {

// Lives on the waiting thread's stack while it waits.
struct Waiter {
    HANDLE event;
    ListLink link;
};

struct W9xRequest {
    W9xRequestOwner* owner;  // holds one reference while the request lives
    void* data;
    uint32_t id;
    List waiters{LIST_OFFSET(Waiter, link)};
    ListLink link;  // in the pending or the running queue
};

// The queue lock guards both queues, every request's waiters, the id
// counter, the stopping flag and the owners' last releases. Made before any
// thread exists and never deleted: a worker may outlive the exit.
struct Queues {
    OsLock lock;
    List pending{LIST_OFFSET(W9xRequest, link)};  // first in, first out
    List running{LIST_OFFSET(W9xRequest, link)};  // Run has started
    Queues() { OsLockInit(&lock); }
};

}  // namespace

static Queues s_queues;
static uint32_t s_lastId;
static uint32_t s_stopping;

// Created by W9xStartWorkers (under the executive's start lock), the main
// quit event also by the first quit or wait; all closed by W9xStopWorkers.
static HANDLE s_workersQuit;  // manual reset: ends both workers
static HANDLE s_work;         // auto reset: a request was queued, or the main thread woke a worker
static HANDLE s_mainQuit;     // manual reset: the main thread leaves its wait
static void* s_workers[2];

// Held by the worker whose own increment returned 0; only that worker runs
// the pumps, so pumps never run concurrently with themselves.
static volatile int32_t W9xPumpGate = -1;

void W9xRequestSetLastId(uint32_t id) {
    OsLockEnter(&s_queues.lock);
    s_lastId = id;
    OsLockLeave(&s_queues.lock);
}

void W9xRequestOwnerRelease(W9xRequestOwner* owner) {
    ASSERT(owner);
    OsLockEnter(&s_queues.lock);
    owner->Release();
    OsLockLeave(&s_queues.lock);
}

static void W9xRequestInit(W9xRequest* request, W9xRequestOwner* owner, void* data, uint32_t* id) {
    owner->AddRef();
    request->owner = owner;
    request->data = data;
    ListLinkConstruct(&request->link, LIST_OFFSET(W9xRequest, link));
    OsLockEnter(&s_queues.lock);
    ASSERT(!s_stopping);
    if (++s_lastId == 0)
        s_lastId = 1;
    request->id = *id = s_lastId;
    ListInsert(&s_queues.pending, request, kListBefore, nullptr);
    OsLockLeave(&s_queues.lock);
}

uint32_t W9xQueueRequest(W9xRequestOwner* owner, void* data) {
    ASSERT(owner);
    auto* request = new (MEM_ALLOC(sizeof(W9xRequest), kMemZero)) W9xRequest;
    uint32_t id;
    W9xRequestInit(request, owner, data, &id);
    SetEvent(s_work);
    return id;
}

static void W9xCompleteRequest(W9xRequest* request) {
    W9xRequestOwner* owner = request->owner;
    owner->Complete(request->data);
    OsLockEnter(&s_queues.lock);
    ListUnlinkElement(&s_queues.running, request);
    while (auto* waiter = ListFirstAs<Waiter>(&request->waiters)) {
        ListUnlink(&waiter->link);
        SetEvent(waiter->event);
    }
    owner->Release();
    OsLockLeave(&s_queues.lock);
}

// One request at most; false when none was pending.
static bool CompleteOne() {
    OsLockEnter(&s_queues.lock);
    auto* request = ListFirstAs<W9xRequest>(&s_queues.pending);
    if (!request) {
        OsLockLeave(&s_queues.lock);
        return false;
    }
    ListInsert(&s_queues.running, request, kListBefore, nullptr);
    request->owner->Run(request->data, &s_queues.lock, request->id);
    W9xCompleteRequest(request);
    request->~W9xRequest();
    MemFree(request);
    return true;
}

static W9xRequest* FindRequest(uint32_t id) {
    for (List* queue : {&s_queues.pending, &s_queues.running}) {
        for (auto* r = ListFirstAs<W9xRequest>(queue); r; r = ListNextAs(queue, r))
            if (r->id == id)
                return r;
    }
    return nullptr;
}

uint32_t W9xWaitRequest(uint32_t id, uint32_t timeoutMs) {
    OsLockEnter(&s_queues.lock);
    W9xRequest* request = FindRequest(id);
    if (!request || !timeoutMs) {
        OsLockLeave(&s_queues.lock);
        return request ? 0 : 1;
    }
    Waiter waiter;
    waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT(waiter.event);
    ListLinkConstruct(&waiter.link, LIST_OFFSET(Waiter, link));
    ListInsert(&request->waiters, &waiter, kListBefore, nullptr);
    OsLockLeave(&s_queues.lock);
    if (WaitForSingleObject(waiter.event, timeoutMs) == WAIT_OBJECT_0) {
        CloseHandle(waiter.event);
        return 1;
    }
    // The completion may have come between the time-out and the lock: the
    // unlink is then a no-op and the answer is still "not yet".
    OsLockEnter(&s_queues.lock);
    ListUnlink(&waiter.link);
    OsLockLeave(&s_queues.lock);
    CloseHandle(waiter.event);
    return 0;
}

static uint32_t W9xWorkerProc(ExeThreadInfo* info) {
    uint32_t worker = uint32_t(uintptr_t(info->data)) + 1;
    ExeStopwatch stopwatch;
    ExeStopwatchStart(&stopwatch);
    bool holding = false;
    for (;;) {
        uint32_t wait = INFINITE;
        bool complete = true;
        if (!holding) {
            if (InterlockedIncrement(reinterpret_cast<volatile LONG*>(&W9xPumpGate)) == 0)
                holding = true;
            else
                InterlockedDecrement(reinterpret_cast<volatile LONG*>(&W9xPumpGate));
        }
        if (holding) {
            wait = ExeRunPumps(ExeStopwatchRead(&stopwatch), worker);
            if (wait) {
                InterlockedDecrement(reinterpret_cast<volatile LONG*>(&W9xPumpGate));
                holding = false;
            } else {
                // The pumps want to run again at once: no request this pass.
                complete = false;
            }
        }
        if (complete && CompleteOne())
            wait = 0;
        HANDLE handles[2] = {s_workersQuit, s_work};
        if (WaitForMultipleObjects(wait ? 2 : 1, handles, FALSE, wait) == WAIT_OBJECT_0)
            break;
    }
    // Leaving with the gate would shut the pumps out of a restarted pool.
    if (holding)
        InterlockedDecrement(reinterpret_cast<volatile LONG*>(&W9xPumpGate));
    return 0;
}

// The main quit event outlives the pool's start: the start-up may quit, and
// the main thread wait, before anything has started the workers. Any thread
// may be the first to ask for it.
static HANDLE MainQuitEvent() {
    if (HANDLE event = s_mainQuit)
        return event;
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT(made);
    HANDLE before = InterlockedCompareExchangePointer(&s_mainQuit, made, nullptr);
    if (!before)
        return made;
    CloseHandle(made);
    return before;
}

static HANDLE CreateOrReset(HANDLE event, bool manualReset, bool reset) {
    if (!event) {
        event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
        ASSERT(event);
    } else if (reset) {
        ResetEvent(event);
    }
    return event;
}

void W9xStartWorkers() {
    bool restarting = s_stopping != 0;
    s_stopping = 0;
    s_workersQuit = CreateOrReset(s_workersQuit, true, true);
    s_work = CreateOrReset(s_work, false, false);
    // Only a pool that was stopped forgets a quit: a running pool may
    // already have been asked to quit before the main thread waits, and
    // resetting here would lose that and hang the exit.
    HANDLE mainQuit = MainQuitEvent();
    if (restarting)
        ResetEvent(mainQuit);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (!s_workers[slot])
            s_workers[slot] = ExeThreadCreate(W9xWorkerProc, reinterpret_cast<void*>(uintptr_t(slot)), L"W9xWorker");
    }
}

void W9xStopWorkers(uint32_t timeoutMs) {
    // One time-out for the whole stop: the queues' draining and each join
    // take from what is left of it.
    uint32_t start = GetTickCount();
    auto left = [&]() -> uint32_t {
        if (timeoutMs == INFINITE)
            return INFINITE;
        uint32_t spent = GetTickCount() - start;
        return spent < timeoutMs ? timeoutMs - spent : 0;
    };
    OsLockEnter(&s_queues.lock);
    while ((!ListEmpty(&s_queues.pending) || !ListEmpty(&s_queues.running)) && left()) {
        OsLockLeave(&s_queues.lock);
        Sleep(10);
        OsLockEnter(&s_queues.lock);
    }
    s_stopping = 1;
    OsLockLeave(&s_queues.lock);

    if (s_workersQuit)
        SetEvent(s_workersQuit);
    bool allEnded = true;
    for (uint32_t slot = 2; slot-- > 0;) {
        if (!s_workers[slot])
            continue;
        if (WaitForSingleObject(s_workers[slot], left()) != WAIT_OBJECT_0) {
            // Still running (the shutdown watchdog reports it): it keeps its
            // slot and the events it waits on.
            allEnded = false;
            continue;
        }
        CloseHandle(s_workers[slot]);
        s_workers[slot] = nullptr;
    }
    W9xSocketStop();
    if (!allEnded)
        return;
    for (HANDLE* event : {&s_workersQuit, &s_mainQuit, &s_work}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

void W9xQuit() {
    SetEvent(MainQuitEvent());
}

// Before the pool has started there is no worker to wake.
void W9xMainWait() {
    if (s_work)
        SetEvent(s_work);
    WaitForSingleObject(MainQuitEvent(), INFINITE);
}

void W9xSleep(uint32_t ms) {
    Sleep(ms);
}
