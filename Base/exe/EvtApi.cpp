/*
 * Runs event contexts as turns driven by the executive's pump. EvtContextCreate builds a property
 * context, and the slot create function EvtContextAlloc allocates each context's record, so the
 * first live context registers EvtPump and the crash filter and the last one freed unregisters
 * them and quits. EvtPump takes contexts from a queue ordered by due time and sequence under the
 * event lock, runs EvtTurn with the lock released, and requeues the context with a due time from
 * EvtContextNextDue unless the turn destroyed it. The main context stays pinned to one worker and
 * is paced by the frame rate. The quit flag turns later turns into shutdown events.
 */
#include "EvtApi.h"
#include "EdError.h"
#include "EvtLocal.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "ExeTime.h"
#include "OsException.h"
#include "OsTime.h"
#include "Prop.h"
#include "Str.h"
#include "Time.h"
#include <cstring>

// Contexts, their turns and the pump that runs them. The pump runs only on
// the worker holding the executive's pump gate, so two calls never overlap;
// the event lock (g_evtRun.lock) is never held while a turn runs.

static const EvtExecutiveOps kExecutive = {ExePumpRegister, ExePumpUnregister, ExeQuit, ExeSleep};
// The executive hooks used for pump registration, quitting and sleeping. Passing null to
// EvtSetExecutiveOps restores the defaults.
static const EvtExecutiveOps* s_exe = &kExecutive;

void EvtSetExecutiveOps(const EvtExecutiveOps* ops) { s_exe = ops ? ops : &kExecutive; }

// The context whose turn runs on this thread, for the turn's crash guard.
static thread_local EvtContext* t_turn;

// Passes the exception on (1) when no turn runs on this thread, and returns -1 when
// BreakpointFilter does. For the main context it adds a report section whose time runs from
// creation to the start of the current turn: 3,725,000 ms shows as 01:02:05.
static long EvtTurnExceptionFilter(_EXCEPTION_POINTERS* pointers) {
    EvtContext* context = t_turn;
    if (!context)
        return 1;
    if (BreakpointFilter(pointers) == -1)
        return -1;
    if (context->flags & kEvtCtxMain) {
        uint32_t ms = context->lastTurnMs - context->createdMs;
        char text[160];
        StrPrintfA(text, sizeof text, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
                   context->flags, ms / 3600000, (ms % 3600000) / 60000, (ms % 60000) / 1000);
        EdReportAddSection("Game Context", text);
    }
    // On to the crash reporter, which writes the report.
    return 1;
}

// The counter is tested and changed under the lock, so only the first context switches the clock,
// chains the filter and registers the pump.
static void EvtRetainPump() {
    OsLockEnter(&g_evtRun.lock);
    if (g_evtRun.contexts++ == 0) {
        TimeUseContextClock();
        OsExceptionChainFilter(EvtTurnExceptionFilter);
        s_exe->registerPump(EvtPump);
    }
    OsLockLeave(&g_evtRun.lock);
}

// Quit is called after the lock is released, and only by the release that brings the count to
// zero.
static void EvtReleasePump() {
    OsLockEnter(&g_evtRun.lock);
    ASSERT(g_evtRun.contexts > 0);
    bool last = --g_evtRun.contexts == 0;
    if (last) {
        s_exe->unregisterPump(EvtPump);
        TimeUseRealClock();
    }
    OsLockLeave(&g_evtRun.lock);
    // The main thread's wait ends with the last context.
    if (last)
        s_exe->quit();
}

// This is the slot create function. EvtContextCreate makes the new property set current before
// PropGet, so the slots read here are that new set. The pump is retained before the record exists.
void* EvtContextAlloc() {
    EvtRetainPump();
    EvtContext* context = EvtContextRecordAlloc();
    // Slot create functions run with their new set current.
    context->props = static_cast<PropContext*>(ExeThreadGetSlots());
    return context;
}

// The slot destroy function, run from PropContextDestroy. The exit hook is taken and cleared
// before it is called, so it runs at most once. The record is freed before the pump is released,
// because the last release may quit.
void EvtContextFree(void* object) {
    auto* context = static_cast<EvtContext*>(object);
    ASSERT(context);
    if (context->flags & kEvtCtxMain) {
        void (*hook)() = g_evtRun.mainExitHook;
        g_evtRun.mainExitHook = nullptr;
        if (hook)
            hook();
        // The end of the main context ends every context.
        OsLockEnter(&g_evtRun.lock);
        if (!g_evtRun.quit) {
            g_evtRun.quit = 1;
            EvtWakeAll(context->lastTurnMs);
        }
        OsLockLeave(&g_evtRun.lock);
    }
    if (context->source) {
        context->source->Destroy();
        context->source = nullptr;
    }
    EvtContextRecordFree(context);
    EvtReleasePump();
}

// Constructed during static initialization, so the slot functions are registered before any
// context is created.
static struct EvtSlotRegistration {
    EvtSlotRegistration() {
        PropRegisterCreate(kPropSlotEventContext, EvtContextAlloc);
        PropRegisterDestroy(kPropSlotEventContext, EvtContextFree);
    }
} s_slotRegistration;

// The thread's slot set is switched to the new one only while the context is built, and the
// caller's set is then restored. The run key starts at creation time, so the context is due at
// once. Only live contexts queue the start event here: playback contexts receive theirs in
// EvtTurn.
EvtContext* EvtContextCreate(uint32_t flags, EvtHandler start, uint32_t recordSize, const void* record,
                             const wchar_t* recordingPath, EvtPlaybackSource* source) {
    PropContext* props = PropContextCreate((flags & kEvtCtxMain) ? uint32_t(kPropInteractive) : 0u);
    void* saved = ExeThreadGetSlots();
    ExeThreadSetSlots(props);
    auto* context = static_cast<EvtContext*>(PropGet(kPropSlotEventContext));
    ASSERT(context);
    context->waitMs = kEvtMaxWaitMs;
    context->flags = flags;
    context->lastTurnMs = context->createdMs = ExeTimeGetMs();
    context->mapId = 0;
    EvtQueueSetExternal(&context->posted, !(flags & kEvtCtxPlayback));
    context->runLink.key = int32_t(context->lastTurnMs);
    context->runLink.sequence = EvtNextSequence();
    if (recordingPath && recordingPath[0]) {
        StrCopyW(context->recordingPath, recordingPath, kEvtRecordingPathChars);
        context->recorder.limit = kEvtRecLimit;
    }
    if (source) {
        context->source = source;
        source->Start(context);
    }
    if (start)
        EvtHandlerAdd(&context->handlers, kEvtStart, start, 0);
    if (!(flags & kEvtCtxPlayback)) {
        ASSERT(record || !recordSize);
        EvtStartHeader header = {ExeTimeGetFileTime(), context->lastTurnMs, recordSize};
        EvtQueuePush(&context->posted, kEvtStart, sizeof header, &header, recordSize, record, false);
    }
    ExeThreadSetSlots(saved);
    return context;
}

// Returns 0 without queueing once quit has been set, and 1 after the push.
uint32_t EvtContextQueue(EvtContext* context) {
    OsLockEnter(&g_evtRun.lock);
    uint32_t queued = g_evtRun.quit ? 0 : 1;
    if (queued)
        PriQPush(&g_evtRun.queue, context);
    OsLockLeave(&g_evtRun.lock);
    return queued;
}

// The calling thread must have no slot set current. EvtContextCreate switches sets and restores
// the one it found.
EvtContext* EvtStart(EvtHandler start, uint32_t recordSize, const void* record, const wchar_t* recordingPath) {
    ASSERT(!ExeThreadGetSlots());
    ASSERT(start);
    EvtContext* context = EvtContextCreate(kEvtCtxMain, start, recordSize, record, recordingPath);
    // Refused while quitting: the context is left unqueued and never runs.
    EvtContextQueue(context);
    return context;
}

// The recording is saved first because PropContextDestroy frees the context record.
void EvtContextDestroy(EvtContext* context) {
    if ((context->flags & kEvtCtxMain) && context->recordingPath[0])
        EvtRecSave(&context->recorder, context->recordingPath);
    // Runs the slot destroy functions, EvtContextFree among them.
    PropContextDestroy(context->props);
}

// Dividing before multiplying keeps ticks times 1,000,000 from overflowing. Example: at 10,000,000
// ticks per second, 25,000,000 ticks gives 2 × 1,000,000 + 5,000,000 × 1,000,000 / 10,000,000 =
// 2,500,000 µs.
static uint64_t MicrosecondsSince(uint64_t stamp) {
    uint64_t ticks = EvtFrameClockRead() - stamp;
    uint64_t frequency = EvtFrameClockFrequency();
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

// Microseconds left of the main context's frame period (may be negative).
static int64_t FrameRemainingUs(EvtContext* context) {
    // At 60 frames per second the period is 16,666 µs, so 6,000 µs after the frame stamp this
    // gives 10,666.
    return int64_t(g_evtRun.framePeriodUs) - int64_t(MicrosecondsSince(context->frameStamp));
}

static void Send(EvtContext* context, uint32_t kind, uint32_t size, const void* payload, bool external) {
    EvtSend(context, kind, size, payload, false, external);
}

// Runs one turn with the context's slots current and returns 0 when the context was destroyed,
// after which the caller must not touch or requeue it. The branch order matters: quit comes before
// playback, and playback before live events.
uint32_t EvtTurn(EvtContext* context, uint32_t now) {
    // A clock that went back gives no step; a stalled or suspended process
    // no giant one.
    int32_t elapsed = ExeTimeDiff(now, context->lastTurnMs);
    // Example: an elapsed time of -5 gives 0, and anything at or past kEvtMaxWaitMs gives
    // kEvtMaxWaitMs.
    uint32_t dt = elapsed <= 0 ? 0 : elapsed >= int32_t(kEvtMaxWaitMs) ? kEvtMaxWaitMs : uint32_t(elapsed);
    context->lastTurnMs = now;
    ExeThreadSetSlots(context->props);
    if (context->flags & kEvtCtxMain)
        EvtOsPump(&context->posted);
    // Events from live contexts are marked external, and events from playback contexts are not.
    bool external = !(context->flags & kEvtCtxPlayback);
    if (g_evtRun.quit) {
        Send(context, kEvtShutdown, 0, nullptr, external);
    } else if (context->source || !EvtQueueIsEmpty(&context->playback)) {
        EvtRunPlayback(context);
        // When Feed returns false the source is dropped, and later turns take the remaining
        // branches.
        if (context->source && !context->source->Feed(EvtQueueBytes(&context->playback))) {
            context->source->Destroy();
            context->source = nullptr;
        }
    } else if (context->flags & kEvtCtxPlayback && (context->flags & kEvtCtxEndOnExhaust)) {
        // Nothing is left to replay.
        Send(context, kEvtShutdown, 0, nullptr, false);
    } else {
        // A playback context that has run out sends its own start event if it never got one, and
        // the playback end event, each only while its flag is clear.
        if (context->flags & kEvtCtxPlayback) {
            if (!(context->flags & kEvtCtxStarted)) {
                EvtStartHeader header = {ExeTimeGetFileTime(), context->lastTurnMs, 0};
                Send(context, kEvtStart, sizeof header, &header, false);
            }
            if (!(context->flags & kEvtCtxPlaybackEndSent))
                Send(context, kEvtPlaybackEnd, 0, nullptr, false);
        }
        if (context->flags & kEvtCtxStarted) {
            Send(context, kEvtTimeStep, 4, &dt, external);
            EvtRunPosted(context);
            if (!(context->flags & kEvtCtxEnding)) {
                Send(context, kEvtDraw, 4, &dt, external);
                uint32_t counters[2] = {context->frameCounters[0], context->frameCounters[1]};
                Send(context, kEvtFrameCounters, 8, counters, external);
            }
        } else {
            // Where the queued start event arrives.
            EvtRunPosted(context);
        }
    }
    // kEvtCtxEnding may be set by a handler during this turn. Destroying here frees the context,
    // so the 0 stops the pump from requeueing it.
    if (context->flags & kEvtCtxEnding) {
        EvtContextDestroy(context);
        return 0;
    }
    return 1;
}

// With the event lock held.
static uint32_t EvtContextNextDue(EvtContext* context) {
    uint32_t last = context->lastTurnMs;
    if (context->flags & kEvtCtxMain) {
        // Due at once unless the frame period has time left: the pump paces.
        if (g_evtRun.frameRate) {
            // Example: 10,666 µs remaining gives last + 10, truncated to whole milliseconds.
            int64_t remaining = FrameRemainingUs(context);
            if (remaining > 0)
                return last + uint32_t(remaining / 1000);
        }
        return last;
    }
    if (g_evtRun.quit)
        return last;
    if (context->flags & kEvtCtxHoldingStep)
        return last + context->waitMs;
    if (context->awaitedSignal && !ArrayBitsTest(context->signals, context->awaitedSignal))
        return last + kEvtMaxWaitMs;
    if (!EvtQueueIsEmpty(&context->playback))
        return last;
    if (context->source)
        return last + kEvtMaxWaitMs;
    if (!EvtQueueIsEmpty(&context->posted))
        return last;
    uint32_t due;
    if (EvtTimerFirstDue(&context->timers, &due) && due - context->gameTimeMs < context->waitMs)
        return last + (due - context->gameTimeMs);
    return last + context->waitMs;
}

// Returns the number of milliseconds the worker may wait before calling again, or kExePumpNoWish
// when nothing is queued and nothing ran. It loops until the first queued context is not ready, so
// one call may run several turns.
uint32_t EvtPump(uint32_t now, uint32_t worker) {
    ASSERT(worker != 0);
    uint32_t sequence = EvtNextSequence();
    OsLockEnter(&g_evtRun.lock);
    uint32_t result = kExePumpNoWish;
    bool haveNextDue = false;
    uint32_t nextDue = 0;
    bool ranMain = false;
    uint32_t t = now;
    for (;;) {
        auto* top = static_cast<EvtContext*>(PriQFirst(&g_evtRun.queue));
        if (!top)
            break;
        bool main = (top->flags & kEvtCtxMain) != 0;
        if (main) {
            // The game window and its message queue live on one thread.
            if (top->pinnedWorker && top->pinnedWorker != worker) {
                result = 1;
                break;
            }
            top->pinnedWorker = worker;
            ranMain = true;
            result = 0;
            t = now;
        } else {
            // Every non-main context reads the clock again, since earlier turns in this call took
            // time. A main context after it uses that latest reading.
            t = now = ExeTimeGetMs();
        }
        uint32_t due = uint32_t(top->runLink.key);
        // A context queued during this call never runs twice in it.
        bool ready = int32_t(sequence - top->runLink.sequence) > 0 && ExeTimeDiff(t, due) >= 0;
        if (!ready) {
            // Due times are compared by signed difference: the clock crosses
            // 2^32 early in every run.
            int32_t ahead = ExeTimeDiff(due, t);
            // Overdue contexts held back only by their sequence give 0. When no frame rate is set,
            // the main worker returns at once.
            result = ahead <= 0 ? 0 : uint32_t(ahead);
            if (ranMain && !g_evtRun.frameRate)
                result = 0;
            break;
        }
        if (main && g_evtRun.frameRate) {
            int64_t remaining = FrameRemainingUs(top);
            // More than 250 µs early: the worker stops. Within 250 µs it busy-waits to the
            // period's end and stamps the new frame.
            if (remaining > 250) {
                result = 1;  // too early: the worker sleeps a little and comes back
                break;
            }
            // The last quarter millisecond is spun out: a sleep would overshoot.
            while (remaining > 0)
                remaining = FrameRemainingUs(top);
            top->frameStamp = EvtFrameClockRead();
        }
        PriQRemove(&g_evtRun.queue, top);
        // The lock is dropped for the turn, so other threads can queue contexts while it runs.
        OsLockLeave(&g_evtRun.lock);
        t_turn = top;
        uint32_t keep = EvtTurn(top, t);
        t_turn = nullptr;
        OsLockEnter(&g_evtRun.lock);
        if (keep) {
            top->runLink.key = int32_t(EvtContextNextDue(top));
            top->runLink.sequence = EvtNextSequence();
            PriQPush(&g_evtRun.queue, top);
        }
        // Other workers also wait no longer than the queue's next due time, taken after the last
        // requeue.
        if (!ranMain) {
            auto* first = static_cast<EvtContext*>(PriQFirst(&g_evtRun.queue));
            haveNextDue = first != nullptr;
            if (first)
                nextDue = uint32_t(first->runLink.key);
        }
    }
    OsLockLeave(&g_evtRun.lock);
    ExeThreadSetSlots(nullptr);
    // The main context's worker never returns a wait: it yields or sleeps
    // 1 ms itself and is called again at once, so it keeps the gate.
    if (ranMain && result != 0) {
        s_exe->sleep(result == 1 ? 0 : 1);
        result = 0;
    }
    if (haveNextDue) {
        int32_t ahead = ExeTimeDiff(nextDue, t);
        if (ahead > 0) {
            // The wait is capped at kEvtMaxPumpWaitMs and never exceeds the result computed above.
            // An overdue next context gives 0.
            uint32_t wait = uint32_t(ahead) < kEvtMaxPumpWaitMs ? uint32_t(ahead) : kEvtMaxPumpWaitMs;
            result = result < wait ? result : wait;
        } else {
            result = 0;
        }
    }
    ASSERT(!ranMain || result == 0);
    return result;
}

// Ignored when called from a playback context's turn. With no contexts left, nothing would see the
// flag, so the executive is told to quit directly, after the lock is released.
void EvtRequestQuit() {
    EvtContext* context =
        ExeThreadGetSlots() ? static_cast<EvtContext*>(PropGet(kPropSlotEventContext)) : nullptr;
    if (context && (context->flags & kEvtCtxPlayback))
        return;
    OsLockEnter(&g_evtRun.lock);
    g_evtRun.quit = 1;
    bool none = g_evtRun.contexts == 0;
    if (!none)
        EvtWakeAll(ExeTimeGetMs());
    OsLockLeave(&g_evtRun.lock);
    if (none)
        s_exe->quit();
}

// Resetting the run key to the last turn's time makes the context due at once, so the shutdown is
// handled on the next pump pass.
void EvtPostShutdown() {
    EvtContext* context = EvtCurrentContext();
    EvtQueuePushDefault(&context->posted, kEvtShutdown, 0, nullptr);
    OsLockEnter(&g_evtRun.lock);
    context->runLink.key = int32_t(context->lastTurnMs);
    EvtRequeueLocked(context);
    OsLockLeave(&g_evtRun.lock);
}

void EvtSetFrameRate(uint32_t framesPerSecond) {
    OsLockEnter(&g_evtRun.lock);
    g_evtRun.frameRate = framesPerSecond;
    // Example: 60 gives 16,666 µs after integer division. 0 turns pacing off, and the main context
    // is then due every pass.
    g_evtRun.framePeriodUs = framesPerSecond ? 1000000 / framesPerSecond : 0;
    OsLockLeave(&g_evtRun.lock);
}

// Read without the lock, so a read that races EvtSetFrameRate may see the old period.
uint64_t EvtGetFramePeriodUs() { return g_evtRun.framePeriodUs; }

// Only the main context's EvtContextFree calls the hook, which clears it first so it runs once.
void EvtSetMainExitHook(void (*hook)()) { g_evtRun.mainExitHook = hook; }
