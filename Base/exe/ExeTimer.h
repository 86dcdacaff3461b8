#pragma once
#include <cstdint>

// Executive timers: callbacks run one at a time on the "ExeTimer" thread at
// due times on the ExeTimeGetMs clock, each with a chosen property set
// current. A callback answers its next interval in ms: 0 runs it again at
// once, -1 leaves the timer unscheduled (ExeTimerSet may schedule it again),
// any other negative value is taken as 120,000 ms and logged once per timer.
struct ExeTimerRecord;
using HExeTimer = ExeTimerRecord*;
using ExeTimerProc = int32_t (*)(uintptr_t user);
// Runs once, on the timer thread with the timer's property set current,
// when the destroyed timer is freed; the timer can no longer be used there.
using ExeTimerFinalProc = void (*)(uintptr_t user);

enum : uint32_t {
    kExeTimerOnlyEarlier = 1,  // ExeTimerSet: never move the due time later; -1 then does nothing
    kExeTimerWait = 1,         // ExeTimerDestroy: return once no callback of this function runs
};
constexpr int32_t kExeTimerUnscheduled = -1;

// Stores the timer in *timer before it can first run, so the callback may
// read it there. With a delay other than -1 the timer is due at now + delay.
// slots: the property set made current while the callback runs (or null).
// finalCallback (or null) runs after ExeTimerDestroy, before the timer is freed.
void ExeTimerCreate(HExeTimer* timer, ExeTimerProc callback, int32_t delayMs, uintptr_t user, void* slots,
                    ExeTimerFinalProc finalCallback = nullptr);
void ExeTimerSet(HExeTimer timer, int32_t delayMs, uint32_t flags);
// The timer thread frees the timer later: do not use it after this call.
// With kExeTimerWait the caller blocks (it must be allowed to,
// AssertCanWait) until no callback with this timer's function is running;
// on the timer thread itself, where that would be for ever, it returns at
// once, since no other callback can be running there.
void ExeTimerDestroy(HExeTimer timer, uint32_t flags);
// For tests: how many times a waiting ExeTimerDestroy has found a callback
// of its function still running (and so gone on waiting).
uint32_t ExeTimerGetDestroyWaits();

// At process exit: stops the timer thread (waiting up to timeoutMs), frees
// the destroyed timers (running their final callbacks) and asserts that no
// timer is still scheduled and no pump is still registered.
void ExeTimerStop(uint32_t timeoutMs);
