#pragma once
#include <cstdint>

// The executive's I/O core: the back-end operations table (ExeBackEnd.h),
// the start and stop of the worker pool, and the main thread's wait. The
// table, the executive's thread-local slot and the socket library are set
// up by a static initialiser, before WinMain runs.

// Ends the main thread's wait (ExeMainWait). Any thread may call it, also
// before anything has started the workers (the start-up's early exits).
void ExeQuit();
// Wakes one worker, if any has started, then blocks until ExeQuit (at once
// when it came first). Only the entry sequence calls it.
void ExeMainWait();
void ExeSleep(uint32_t ms);

// Before the first use of workers, sockets, lookups or pumps; any thread.
// The first call registers the exit clean-up (so a process that never
// starts the executive runs none); every call starts the missing workers.
void ExeIoStart();
// The exit clean-up's first step, each within timeoutMs: waits for the
// queued requests, stops the workers and the socket thread, the timer
// thread, the lookup thread and the watchdog.
void ExeIoStopThreads(uint32_t timeoutMs);

// The executive's file error codes.
enum ExeIoError : uint32_t {
    kExeIoOk = 0,
    kExeIoNotFound = 2,
    kExeIoFailed = 3,         // path not found, or any other failure
    kExeIoAccessDenied = 4,   // or already exists
    kExeIoInUse = 5,          // by another process, or only readable
};
// The calling thread's last system error as an ExeIoError; a code it does
// not know is logged at level 1 and answers kExeIoFailed.
ExeIoError ExeIoMapLastError();

// The calling thread's marker in the executive's thread-local slot: 1 when
// it must not block (AssertCanWait), 0 when it may.
void ExeIoSetNoWait(uint32_t marker);
uint32_t ExeIoGetNoWait();

// The entry sequence of the process, run by WinMain: raises the multimedia
// timer resolution to 1 ms, runs the client's start-up, waits for ExeQuit,
// runs the client's exit and ends the timer period. Answers WinMain's 0.
uint32_t ExeMainRun(void (*startup)(), void (*shutdown)());

// For tests: the multimedia timer calls that ExeMainRun makes (null for the
// system's). Not thread-safe.
struct ExeTimerPeriodOps {
    bool (*range)(uint32_t* minimumMs, uint32_t* maximumMs);
    bool (*begin)(uint32_t ms);
    void (*end)(uint32_t ms);
};
void ExeMainSetPeriodOps(const ExeTimerPeriodOps* ops);
