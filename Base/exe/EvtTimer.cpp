#include "EvtLocal.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Mem.h"

// One-shot callbacks on a context's own clock (its game time), so they run
// at the same place of a turn when a recording is replayed. Created, run
// and cancelled only on the context's turn: no lock.
struct EvtTimer {
    EvtHandler callback;
    uint32_t data;
    uint32_t startMs;  // game time at creation
    PriQLink link;     // key = due game time
};

// Shared by every callback: kind 39 with its 8-byte payload.
static const EvtInfo kTimerInfo = {0, kEvtTimer, 8, nullptr, nullptr};

void EvtTimerQueueInit(PriQ* timers) { PriQInit(timers, PRIQ_OFFSET(EvtTimer, link)); }

// Pending timers go without being called.
void EvtTimerQueueFree(PriQ* timers) {
    while (PriQCount(timers))
        MemFree(PriQPop(timers));
    timers->items.Free();
}

void EvtTimerCreate(EvtHandler callback, uint32_t data, float delaySeconds) {
    EvtContext* context = EvtCurrentContext();
    ASSERT(callback);
    auto* timer = static_cast<EvtTimer*>(MemAlloc(sizeof(EvtTimer), kMemZero, "EvtTimer", __LINE__));
    timer->callback = callback;
    timer->data = data;
    timer->startMs = context->gameTimeMs;
    // Whole milliseconds, truncated toward zero: 0.0015 s is 1 ms, and a
    // negative delay is due at once (the next draw).
    timer->link.key = int32_t(context->gameTimeMs - uint32_t(int32_t(delaySeconds * -1000.0f)));
    PriQPush(&context->timers, timer);
    // Main and playback contexts run every frame; any other sleeps until its
    // first timer is due.
    if (context->flags & (kEvtCtxMain | kEvtCtxPlayback))
        return;
    uint32_t due;
    ASSERT(EvtTimerFirstDue(&context->timers, &due));
    EvtWakeAt(context, context->lastTurnMs + (due - context->gameTimeMs));
}

void EvtTimerCancel(EvtHandler callback, uint32_t data) {
    EvtContext* context = EvtCurrentContext();
    PriQ* timers = &context->timers;
    for (uint32_t i = 0; i < PriQCount(timers); ++i) {
        auto* timer = static_cast<EvtTimer*>(timers->items[i]);
        if (timer->callback == callback && timer->data == data) {
            PriQRemoveAt(timers, i);
            MemFree(timer);
            return;
        }
    }
}

bool EvtTimerFirstDue(PriQ* timers, uint32_t* dueMs) {
    auto* first = static_cast<EvtTimer*>(PriQFirst(timers));
    if (!first)
        return false;
    *dueMs = uint32_t(first->link.key);
    return true;
}

void EvtTimerRun(PriQ* timers, uint32_t gameTimeMs) {
    // A callback that makes a timer with delay 0 is due at once and runs in
    // this same loop.
    while (auto* timer = static_cast<EvtTimer*>(PriQFirst(timers))) {
        if (ExeTimeDiff(uint32_t(timer->link.key), gameTimeMs) > 0)
            break;
        struct {
            uint32_t data;
            float seconds;
        } payload = {timer->data, float(gameTimeMs - timer->startMs) * 0.001f};
        EvtHandler callback = timer->callback;
        PriQPop(timers);
        MemFree(timer);
        ASSERT(callback);
        callback(&kTimerInfo, &payload);
    }
}
