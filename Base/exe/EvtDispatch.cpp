/*
 * Keeps one priority-ordered handler list per hookable kind (below 40) and delivers events through
 * those lists. Every event passes through EvtSend, which updates input state, then the clock,
 * timers or flags for the special kinds, then appends the event to the recorder, and finally runs
 * the handlers. Posts from any thread land in the context's posted queue, and EvtRunPosted drains
 * that queue through EvtSend on the context's turn. Nodes whose marker is 1 are dispatch cursors
 * living on the stack, and both adding and removing skip them.
 */
#include "EvtLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Time.h"
#include <cstring>
#include <new>

void EvtHandlerTableInit(EvtHandlerTable* table) {
    for (List& list : table->lists)
        ListInit(&list, LIST_OFFSET(EvtHandlerNode, link));
}

void EvtHandlerTableFree(EvtHandlerTable* table) {
    for (List& list : table->lists) {
        while (auto* node = ListFirstAs<EvtHandlerNode>(&list)) {
            ListUnlink(&node->link);
            MemFree(node);
        }
    }
}

void EvtHandlerAdd(EvtHandlerTable* table, uint32_t kind, EvtHandler handler, int32_t priority) {
    ASSERT(kind < kEvtHandlerListCount && handler);
    // The block is not zeroed; every field is set below.
    auto* node = static_cast<EvtHandlerNode*>(MemAlloc(sizeof(EvtHandlerNode), 0, "EvtDispatch", __LINE__));
    node->marker = 0;
    node->handler = handler;
    node->priority = priority;
    ListLinkConstruct(&node->link, LIST_OFFSET(EvtHandlerNode, link));
    List* list = &table->lists[kind];
    // Before the first handler of lower priority: higher priorities first,
    // equal ones in hooking order. Dispatch cursors are passed over.
    for (auto* at = ListFirstAs<EvtHandlerNode>(list); at; at = ListNextAs(list, at)) {
        // The comparison is strict, so an equal priority goes after the existing ones. With
        // priorities 5 and 3 listed, a new 4 lands before the 3, while a new 3 lands after it.
        if (at->marker == 0 && at->priority < priority) {
            ListInsert(list, node, kListBefore, at);
            return;
        }
    }
    ListInsert(list, node, kListBefore, nullptr);
}

void EvtHandlerRemove(EvtHandlerTable* table, uint32_t kind, EvtHandler handler) {
    ASSERT(kind < kEvtHandlerListCount);
    List* list = &table->lists[kind];
    for (auto* at = ListFirstAs<EvtHandlerNode>(list); at; at = ListNextAs(list, at)) {
        // Only the first match goes, so a handler hooked twice needs two unhooks.
        if (at->marker == 0 && at->handler == handler) {
            ListUnlink(&at->link);
            MemFree(at);
            return;
        }
    }
}

void EvtDispatchHandlers(EvtHandlerTable* table, uint32_t infoFlags, uint32_t kind, uint32_t size,
                         const void* payload, void* extra) {
    ASSERT(kind < kEvtHandlerListCount);
    // Handlers reach this local through info.stop.
    uint32_t stop = 0;
    EvtInfo info = {infoFlags, kind, size, &stop, extra};
    List* list = &table->lists[kind];
    // The cursor sits just after the handler being called: whatever the
    // handler hooks or unhooks around it, the walk goes on from the right
    // place, and a nested dispatch of the same kind owns its own cursor.
    EvtHandlerNode cursor = {1, nullptr, 0, {}};
    ListLinkConstruct(&cursor.link, LIST_OFFSET(EvtHandlerNode, link));
    ListInsert(list, &cursor, kListAfter, nullptr);
    // The cursor moves past each node before its handler runs, so a handler that unhooks and frees
    // itself leaves the walk intact. Cursors of nested dispatches are stepped over without a call.
    while (auto* node = ListNextAs(list, &cursor)) {
        ListInsert(list, &cursor, kListAfter, node);
        if (node->marker == 0) {
            node->handler(&info, payload);
            // Handlers of lower priority are skipped for this event.
            if (stop)
                break;
        }
    }
    // The cursor lives on the stack and must leave the list before the function returns.
    ListUnlink(&cursor.link);
}

void EvtHookEvent(uint32_t kind, EvtHandler handler, int32_t priority) {
    EvtContext* context = EvtCurrentContext();
    // Kinds 39 and above cannot be hooked: timers own 39, and 40 and 41 are never dispatched to
    // handlers.
    ASSERT(kind < kEvtTimer && handler);
    EvtHandlerAdd(&context->handlers, kind, handler, priority);
}

void EvtUnhookEvent(uint32_t kind, EvtHandler handler) {
    EvtContext* context = EvtCurrentContext();
    ASSERT(kind < kEvtTimer);
    EvtHandlerRemove(&context->handlers, kind, handler);
}

uint32_t EvtPostGather(EvtContext* context, uint32_t target, uint32_t code, uint32_t count,
                       const void* const* pieces, const uint32_t* sizes) {
    ASSERT(context);
    if (!context)
        return 0;
    // A playback context gets these events from the recording instead.
    if ((context->flags & kEvtCtxPlayback) && target == 0)
        return 1;
    // A closed queue refuses the post, and the caller gets 0.
    if (!EvtQueuePostRecord(&context->posted, target, code, count, pieces, sizes))
        return 0;
    // A main context runs every frame anyway.
    if (!(context->flags & kEvtCtxMain))
        EvtWake(context);
    return 1;
}

uint32_t EvtPost(EvtContext* context, uint32_t target, uint32_t code, const void* data, uint32_t size) {
    return EvtPostGather(context, target, code, 1, &data, &size);
}

// When the counters differ, kind 7 carries the recorded pair followed by the live pair.
static void CompareFrameCounters(EvtContext* context, const void* payload) {
    uint32_t recorded[2];
    memcpy(recorded, payload, 8);
    if (recorded[0] == context->frameCounters[0] && recorded[1] == context->frameCounters[1])
        return;
    uint32_t both[4] = {recorded[0], recorded[1], context->frameCounters[0], context->frameCounters[1]};
    EvtDispatchHandlers(&context->handlers, kEvtInfoReplayed, kEvtFrameMismatch, sizeof both, both, nullptr);
}

void EvtSend(EvtContext* context, uint32_t kind, uint32_t size, const void* payload, bool replayed, bool external) {
    ASSERT(kind < kEvtTypeCount);
    // Input state changes before any handler runs, so queries made from a handler already see this
    // event.
    EvtTrackInputState(kind, payload);
    void* extra = nullptr;
    switch (kind) {
    case kEvtTimeStep: {
        ASSERT(size == 4);
        uint32_t dt;
        memcpy(&dt, payload, 4);
        context->gameTimeMs = TimeOverrideAdvance(dt);
        break;
    }
    case kEvtDraw:
        // Timers fire on the game clock as of the last time step. The counters are zeroed for the
        // new frame and handed to draw handlers as extra.
        EvtTimerRun(&context->timers, context->gameTimeMs);
        context->frameCounters[0] = context->frameCounters[1] = 0;
        context->waitMs = kEvtMaxWaitMs;
        extra = context->frameCounters;
        break;
    case kEvtStart: {
        ASSERT(size >= sizeof(EvtStartHeader));
        EvtStartHeader header;
        memcpy(&header, payload, sizeof header);
        // The start record sets both the game time and the start time, from which playback
        // measures elapsed recorded time.
        TimeOverrideSet(header.clockMs, header.fileTime);
        context->gameTimeMs = context->startTimeMs = header.clockMs;
        context->flags |= kEvtCtxStarted;
        break;
    }
    case kEvtShutdown:
        context->flags |= kEvtCtxEnding;
        break;
    case kEvtPlaybackEnd:
        context->flags |= kEvtCtxPlaybackEndSent;
        break;
    case kEvtFrameCounters:
        ASSERT(size == 8);
        CompareFrameCounters(context, payload);
        break;
    default:
        break;
    }
    // Recording happens only while the path is non-empty, and a failed append turns it off for the
    // rest of the run.
    if (context->recordingPath[0] && !EvtRecAppend(&context->recorder, kind, size, payload, external)) {
        // Past the limit: the whole recording is dropped, not a cut one saved.
        EvtRecFree(&context->recorder);
        context->recordingPath[0] = 0;
    }
    // Kinds 40 and 41 are recorded but never reach handlers.
    if (kind < kEvtHandlerListCount) {
        context->flags &= ~(kEvtCtxReplayed | kEvtCtxExternal);
        context->flags |= (replayed ? kEvtCtxReplayed : 0) | (external ? kEvtCtxExternal : 0);
        uint32_t infoFlags = (replayed ? kEvtInfoReplayed : 0) | (external ? kEvtInfoExternal : 0);
        EvtDispatchHandlers(&context->handlers, infoFlags, kind, size, payload, extra);
    }
}

void EvtRunPosted(EvtContext* context) {
    EvtQueueReader reader;
    EvtQueueReaderAttach(&reader, &context->posted);
    const void* payload;
    uint32_t kind, size;
    bool external;
    // Posted events are live, so replayed is false.
    while (EvtQueueReaderNext(&reader, &payload, &kind, &size, &external))
        EvtSend(context, kind, size, payload, false, external);
    EvtQueueReaderClose(&reader);
}
