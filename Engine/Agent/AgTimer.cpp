#include "AgLocal.h"
#include "EdError.h"

// Each world's clock: a queue of timer nodes ordered by due time, then by
// the node's tie word. The clock moves only inside AgWorldAdvance and
// AgWorldSetTime.

// A node fired this often at one time may not be scheduled at that time
// again; this many firings at one time is a node that never leaves.
constexpr uint32_t kAgSameTimeGuard = 3072;
constexpr uint32_t kAgSameTimeLimit = 4096;

struct AgTimerAccess {
    static PriQLink* Link(AgTimerNode* node) { return &node->link_; }
    static uint32_t Tie(const AgTimerNode* node) { return node->tie_; }
};

// AgTimerNode has a vtable, so offsetof does not apply: the distance is
// measured on a node, and it is the same in every node since all derive
// from AgTimerNode and the queue holds AgTimerNode pointers.
static int32_t LinkOffset(AgTimerNode* node) {
    return int32_t(reinterpret_cast<char*>(AgTimerAccess::Link(node)) - reinterpret_cast<char*>(node));
}

static PriQ* QueueFor(AgTimerQueue* timers, AgTimerNode* node) {
    if (timers->queue.offset == kListOffsetUnset)
        PriQInit(&timers->queue, LinkOffset(node));
    ASSERT(timers->queue.offset == LinkOffset(node));
    return &timers->queue;
}

static AgTimerQueue* TimersOf(PriQ* queue) {
    for (uint32_t w = kAgWorldServer; w <= kAgWorldDisplay; ++w)
        if (&AgWorldGet(w)->timers.queue == queue)
            return &AgWorldGet(w)->timers;
    ASSERT(false);  // a node queued in another event context's world
    return nullptr;
}

void AgTimerQueueFree(AgTimerQueue* timers) {
    // Whoever scheduled a node owns it; the queue only forgets them.
    PriQ* queue = &timers->queue;
    while (PriQCount(queue))
        PriQRemoveAt(queue, PriQCount(queue) - 1);
    queue->items.Free();
}

AgTimerNode::~AgTimerNode() {
    AgUnschedule(this);
}

uint32_t AgGetTime() {
    return AgWorldGet(kAgWorldServer)->timers.time;
}

void AgSchedule(uint32_t world, AgTimerNode* node, uint32_t due) {
    ASSERT(node);
    PriQLink* link = AgTimerAccess::Link(node);
    AgTimerQueue* timers = link->owner ? TimersOf(link->owner) : &AgWorldGet(world)->timers;
    int32_t ahead = int32_t(due - timers->time);
    ASSERT(ahead >= 0 && (ahead > 0 || !timers->sameTime));
    if (link->owner)
        PriQRemoveAt(link->owner, link->position);
    link->key = int32_t(due);
    link->sequence = AgTimerAccess::Tie(node);
    PriQPush(QueueFor(timers, node), node);
}

void AgScheduleServer(AgTimerNode* node, uint32_t due) {
    AgSchedule(kAgWorldServer, node, due);
}

void AgScheduleDisplay(AgTimerNode* node, uint32_t due) {
    AgSchedule(kAgWorldDisplay, node, due);
}

void AgUnschedule(AgTimerNode* node) {
    ASSERT(node);
    PriQLink* link = AgTimerAccess::Link(node);
    if (link->owner)
        PriQRemove(link->owner, node);
}

void AgTimerSetEarliest(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* dueTimes) {
    ASSERT(node && count <= 32 && (dueTimes || !count));
    bool found = false;
    uint32_t earliest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(mask >> i & 1))
            continue;
        if (!found || int32_t(dueTimes[i] - earliest) < 0)
            earliest = dueTimes[i];
        found = true;
    }
    if (found)
        AgScheduleServer(node, earliest);
    else
        AgUnschedule(node);
}

static AgTimerNode* Earliest(AgTimerQueue* timers) {
    if (timers->queue.offset == kListOffsetUnset)
        return nullptr;
    return static_cast<AgTimerNode*>(PriQFirst(&timers->queue));
}

int32_t AgWorldAdvance(uint32_t world, int32_t elapsed) {
    AgTimerQueue* timers = &AgWorldGet(world)->timers;
    ASSERT(elapsed >= 0 && !timers->running);
    timers->running = 1;
    uint32_t left = uint32_t(elapsed);
    uint32_t atOneTime = 0;
    AgTimerNode* next = nullptr;
    for (;;) {
        AgNotifyFlush();
        next = Earliest(timers);
        if (!next)
            break;
        int32_t gap = int32_t(next->DueTime() - timers->time);
        if (gap == 0) {
            // A node that keeps rescheduling itself at the same time would
            // hold the clock for ever.
            ++atOneTime;
            timers->sameTime = atOneTime >= kAgSameTimeGuard;
            ASSERT(atOneTime < kAgSameTimeLimit);
            next->OnTimer();
            continue;
        }
        ASSERT(gap > 0);
        if (uint32_t(gap) > left)
            break;
        timers->time += uint32_t(gap);
        left -= uint32_t(gap);
        atOneTime = 0;
        timers->sameTime = 0;
        next->OnTimer();
    }
    if (left) {
        timers->sameTime = 0;
        timers->time += left;
    }
    timers->running = 0;
    if (!next)
        return -1;
    int32_t result = int32_t(next->DueTime() - timers->time);
    ASSERT(result != 0);
    return result;
}

void AgWorldSetTime(uint32_t world, uint32_t time) {
    AgTimerQueue* timers = &AgWorldGet(world)->timers;
    ASSERT(!timers->running);
    uint32_t shift = time - timers->time;
    for (uint32_t i = 0; i < PriQCount(&timers->queue); ++i) {
        PriQLink* link = PriQLinkOf(&timers->queue, timers->queue.items.data[i]);
        link->key = int32_t(uint32_t(link->key) + shift);
    }
    // The agents' motion is kept in times of this clock: left behind, a
    // move would end before the new time (and never be seen to end) or
    // lie a clock's jump ahead.
    for (AgAgentRec* agent : AgWorldGet(world)->agents)
        if (agent)
            AgAgentShiftTimes(agent, shift);
    timers->time = time;
}
