#pragma once
#include "Handle.h"
#include "OsLock.h"
#include <cstdint>

// The Win32 back end's worker pool: two "W9xWorker" threads. One gate
// decides which of them runs the executive's pumps; the other completes
// queued requests, one per pass. The pool also owns the events that end
// the process's waiting: the main thread sleeps on the main quit event.

// Base of every object that queues requests. The creator holds the first
// reference and each queued request one more; the owner is destroyed, with
// the queue lock held, when the last of them goes, so its destructor must
// not queue, wait for or complete requests.
class W9xRequestOwner : public CRefObject {
public:
    W9xRequestOwner() : CRefObject(1) {}

    // Performs one request on a worker. Entered with the queue lock held:
    // take the owner's own lock first, then leave queueLock exactly once, so
    // that two requests of one owner start in the order they were queued.
    virtual void Run(void* data, OsLock* queueLock, uint32_t id) = 0;
    // After Run, on the same worker, with no lock held.
    virtual void Complete(void* data) = 0;
};

// Drops the creator's reference.
void W9xRequestOwnerRelease(W9xRequestOwner* owner);

// Queues a request and wakes a worker; the id is never 0. Queueing after
// W9xStopWorkers (until the pool is started again) is an assertion.
uint32_t W9xQueueRequest(W9xRequestOwner* owner, void* data);

// 1 once the request has completed (or when no request has this id), 0
// when the time-out passed first. A time-out of 0 only looks.
uint32_t W9xWaitRequest(uint32_t id, uint32_t timeoutMs);

// Back-end slots 0 to 4 of the executive's table.
void W9xQuit();
void W9xMainWait();
// Idempotent: starts the workers that are missing. Restarting a stopped pool
// clears its quit events; a running pool keeps them, so a quit that was
// signalled before the main thread waits is not lost.
void W9xStartWorkers();
// Waits until no request is queued or running, then stops and joins both
// workers and closes the pool's events, all within timeoutMs (INFINITE for
// no limit). Requests still queued when the time is up stay queued; a worker
// that did not end keeps its slot and the events, which a restart reuses.
void W9xStopWorkers(uint32_t timeoutMs);
void W9xSleep(uint32_t ms);
