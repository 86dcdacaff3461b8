#include "AvAgent.h"
#include "AvManager.h"
#include "EdError.h"
#include "Pool.h"
#include <new>

// The views' clock in seconds and the triggers due on it. The queue is a
// binary heap of its own: due times are float seconds, which the
// millisecond queue of the runtime cannot order.

using CTrigger = IAgentView::CTrigger;

namespace {

struct TriggerQueue {
    Array<CTrigger*> heap{64};
};

double s_clock = 0;
TriggerQueue s_queue;
Pool s_pool;

void Place(uint32_t row, CTrigger* t) {
    s_queue.heap[row] = t;
    t->row = row;
}

void SiftUp(uint32_t row) {
    CTrigger* t = s_queue.heap[row];
    while (row > 0) {
        const uint32_t parent = (row - 1) / 2;
        if (!(t->due < s_queue.heap[parent]->due))
            break;
        Place(row, s_queue.heap[parent]);
        row = parent;
    }
    Place(row, t);
}

void SiftDown(uint32_t row) {
    CTrigger* t = s_queue.heap[row];
    const uint32_t n = s_queue.heap.Count();
    for (;;) {
        uint32_t child = 2 * row + 1;
        if (child >= n)
            break;
        if (child + 1 < n && s_queue.heap[child + 1]->due < s_queue.heap[child]->due)
            ++child;
        if (!(s_queue.heap[child]->due < t->due))
            break;
        Place(row, s_queue.heap[child]);
        row = child;
    }
    Place(row, t);
}

void Push(CTrigger* t) {
    ASSERT(!t->queue);
    t->queue = &s_queue;
    s_queue.heap.Add(t);
    SiftUp(s_queue.heap.Count() - 1);
}

void Remove(CTrigger* t) {
    if (!t->queue)
        return;
    ASSERT(t->queue == &s_queue && t->row < s_queue.heap.Count() && s_queue.heap[t->row] == t);
    const uint32_t row = t->row;
    CTrigger* last = s_queue.heap.Pop();
    t->queue = nullptr;
    if (last == t)
        return;
    Place(row, last);
    if (row > 0 && last->due < s_queue.heap[(row - 1) / 2]->due)
        SiftUp(row);
    else
        SiftDown(row);
}

CTrigger* Make(uint32_t kind, AgentId agent, void (*callback)(CTrigger*), float delay, uint32_t user1,
               uint32_t user2) {
    ASSERT(kind < kAvTriggerKinds);
    void* block = PoolAlloc(&s_pool, sizeof(CTrigger), "IAgentView::CTrigger");
    CTrigger* t = new (block) CTrigger{};
    ListLinkConstruct(&t->ownerLink, kAvTriggerOwnerLinkOffset);
    ListInit(&t->waiting, 0);
    t->due = float(s_clock + delay);
    t->agent = agent;
    t->kind = kind;
    t->callback = callback;
    t->user1 = user1;
    t->user2 = user2;
    Push(t);
    return t;
}

void Free(CTrigger* t) {
    ListUnlinkAll(&t->waiting);
    ListUnlink(&t->ownerLink);
    t->~CTrigger();
    PoolFree(&s_pool, t);
}

// The trigger leaves the queue and its owner's list before its receiver
// runs, so that a receiver that flushes or cancels cannot reach it again;
// whoever fired it frees it afterwards.
void Fire(CTrigger* t) {
    t->fired = 1;
    Remove(t);
    ListUnlink(&t->ownerLink);
    if (!t->agent) {
        if (t->callback)
            t->callback(t);
    } else if (IAgentView* view = AvGetView(t->agent)) {
        view->OnTrigger(t);
    }
}

// Kinds 1-8, 13-16, 18, 19 and 21 fire when their view is flushed.
constexpr uint32_t kFireOnFlush = 0x2DE1FE;
static_assert(kFireOnFlush == ((0x1FEu) | (0xFu << 13) | (3u << 18) | (1u << 21)));

}  // namespace

void AvClockReset() { s_clock = 0; }

double AvClockNow() { return s_clock; }

void AvClockAdvance(double dt) {
    s_clock += dt;
    while (!s_queue.heap.Empty() && s_queue.heap[0]->due <= s_clock) {
        CTrigger* t = s_queue.heap[0];
        Fire(t);
        Free(t);
    }
}

CTrigger* AvTriggerSchedule(uint32_t kind, AgentId agent, float delay, uint32_t user1, uint32_t user2) {
    ASSERT(agent);
    return Make(kind, agent, nullptr, delay, user1, user2);
}

CTrigger* AvTriggerScheduleCall(uint32_t kind, void (*callback)(CTrigger*), float delay, uint32_t user1,
                                uint32_t user2) {
    return Make(kind, 0, callback, delay, user1, user2);
}

void AvTriggerFireNow(CTrigger* t) {
    ASSERT(t && !t->fired);
    Fire(t);
    Free(t);
}

void AvTriggerCancel(CTrigger* t) {
    ASSERT(t);
    Remove(t);
    ListUnlink(&t->ownerLink);
    if (!t->fired)
        Free(t);
}

bool AvTriggerFiresOnFlush(uint32_t kind) {
    ASSERT(kind < kAvTriggerKinds);
    return (kFireOnFlush >> kind) & 1;
}

void AvTriggerFlushOwned(List* owned) {
    ASSERT(owned && owned->offset == kAvTriggerOwnerLinkOffset);
    // Each step takes the first trigger off the list, so triggers that a
    // receiver adds or cancels meanwhile are seen as they are.
    while (CTrigger* t = ListFirstAs<CTrigger>(owned)) {
        if (AvTriggerFiresOnFlush(t->kind))
            AvTriggerFireNow(t);
        else
            AvTriggerCancel(t);
    }
}

uint32_t AvTriggerPendingCount() { return s_queue.heap.Count(); }

void AvTriggerShutdown() {
    while (!s_queue.heap.Empty()) {
        CTrigger* t = s_queue.heap.Last();
        Remove(t);
        Free(t);
    }
    s_queue.heap.Free();
    PoolFreeAll(&s_pool);
}
