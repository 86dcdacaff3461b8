/*
 * Allocates and frees context records and keeps the shared run queue in which contexts wait, keyed
 * by the millisecond time they are due. A context record bundles a handler table, a posted queue,
 * a playback queue, timers and a signal lock. The calling thread's context is read from its
 * property slots. EvtWakeAt only ever moves a context to an earlier time, giving it a new sequence
 * number and re-sorting it if it is queued. The frame clock is a swappable counter and frequency
 * pair that defaults to the OS counter.
 */
#include "EvtLocal.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Mem.h"
#include "OsTime.h"
#include "Prop.h"
#include <new>

// The event lock guards the run queue, every context's run link and due
// time, the quit flag and the context count. It is never held during a turn.
EvtRunState g_evtRun;

static uint64_t (*s_frameCounter)() = OsTimeCounter;
static uint64_t (*s_frameFrequency)() = OsTimeCounterFrequency;

void EvtSetFrameClock(uint64_t (*counter)(), uint64_t (*frequency)()) {
    // Both or neither: a null pair restores the OS clock, so a custom counter is never read
    // against the OS frequency.
    ASSERT(!counter == !frequency);
    s_frameCounter = counter ? counter : OsTimeCounter;
    s_frameFrequency = frequency ? frequency : OsTimeCounterFrequency;
}

uint64_t EvtFrameClockRead() { return s_frameCounter(); }

uint64_t EvtFrameClockFrequency() { return s_frameFrequency(); }

// Its constructor runs during static initialization, so the lock and run queue are ready before
// any context is queued.
static struct EvtRunStateInit {
    EvtRunStateInit() {
        OsLockInit(&g_evtRun.lock);
        PriQInit(&g_evtRun.queue, PRIQ_OFFSET(EvtContext, runLink));
    }
} s_runStateInit;

uint32_t EvtNextSequence() {
    // The increment is atomic, so a caller needs no lock to get a number.
    return uint32_t(OsInterlockedAdd(reinterpret_cast<volatile int32_t*>(&g_evtRun.sequence), 1));
}

EvtContext* EvtContextRecordAlloc() {
    // kMemZero zeroes the block, so fields the constructor does not set start at zero.
    void* block = MemAlloc(sizeof(EvtContext), kMemZero, "EvtApi", __LINE__);
    auto* context = new (block) EvtContext;
    EvtHandlerTableInit(&context->handlers);
    EvtQueueInit(&context->posted, kEvtQueueExternal);
    EvtQueueInit(&context->playback, 0);
    EvtTimerQueueInit(&context->timers);
    context->frameStamp = EvtFrameClockRead();
    OsLockInit(&context->signalLock);
    // Each draw event sets this back to kEvtMaxWaitMs.
    context->waitMs = kEvtMaxWaitMs;
    return context;
}

void EvtContextRecordFree(EvtContext* context) {
    // The context leaves the run queue under the event lock before its parts are freed, so the
    // pump cannot pop a half-freed context.
    OsLockEnter(&g_evtRun.lock);
    if (context->runLink.owner)
        PriQRemove(&g_evtRun.queue, context);
    OsLockLeave(&g_evtRun.lock);
    EvtRecFree(&context->recorder);
    context->signals.Free();
    OsLockDelete(&context->signalLock);
    EvtTimerQueueFree(&context->timers);
    EvtQueueFree(&context->posted);
    EvtQueueFree(&context->playback);
    EvtHandlerTableFree(&context->handlers);
    context->~EvtContext();
    MemFree(context);
}

EvtContext* EvtGetContext() {
    ASSERT(ExeThreadGetSlots());
    // If the assertion returns, a thread without slots gets null here instead of a crash.
    if (!ExeThreadGetSlots())
        return nullptr;
    return static_cast<EvtContext*>(PropGet(kPropSlotEventContext));
}

EvtContext* EvtCurrentContext() {
    EvtContext* context = ExeThreadGetSlots() ? static_cast<EvtContext*>(PropGet(kPropSlotEventContext)) : nullptr;
    ASSERT(context);
    return context;
}

uint32_t EvtIsPlayback() {
    EvtContext* context = EvtGetContext();
    // No context counts as not playing back.
    return context && (context->flags & kEvtCtxPlayback) ? 1 : 0;
}

void EvtSetMapId(uint32_t id) { EvtCurrentContext()->mapId = id; }

// With the event lock held: a queued context moves to its new place.
void EvtRequeueLocked(EvtContext* context) {
    // Only a context whose link has an owner is in the queue; removing and pushing it again sorts
    // it by its changed key.
    if (context->runLink.owner) {
        PriQRemove(&g_evtRun.queue, context);
        PriQPush(&g_evtRun.queue, context);
    }
}

void EvtWakeAt(EvtContext* context, uint32_t timeMs) {
    ASSERT(context);
    OsLockEnter(&g_evtRun.lock);
    // A later time never delays a context.
    if (ExeTimeDiff(timeMs, uint32_t(context->runLink.key)) <= 0) {
        context->runLink.key = int32_t(timeMs);
        context->runLink.sequence = EvtNextSequence();
        EvtRequeueLocked(context);
    }
    OsLockLeave(&g_evtRun.lock);
}

void EvtWake(EvtContext* context) { EvtWakeAt(context, ExeTimeGetMs()); }

void EvtWakeAll(uint32_t timeMs) {
    // Every key changes to the same value: rebuild rather than move one by
    // one, which would compare against keys not yet changed.
    uint32_t count = PriQCount(&g_evtRun.queue);
    // Up to 64 contexts fit on the stack; more take a heap array.
    EvtContext* contexts[64];
    Array<EvtContext*> many;
    EvtContext** all = contexts;
    if (count > 64) {
        many.Make(count);
        all = many.Data();
    }
    // Every context is popped first and then pushed back with the new key. No lock is taken here.
    for (uint32_t i = 0; i < count; ++i)
        all[i] = static_cast<EvtContext*>(PriQPop(&g_evtRun.queue));
    for (uint32_t i = 0; i < count; ++i) {
        all[i]->runLink.key = int32_t(timeMs);
        PriQPush(&g_evtRun.queue, all[i]);
    }
}
