#include "Agent.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

// A world's clock and queue.
struct AgWorld {
    PriQ queue;
    uint32_t time = 0;
    bool running = false;    // AgWorldAdvance is on the stack
    bool sameTime = false;   // too many nodes fired at one time: no more at it
};

struct AgContext {
    AgWorld server;
};

struct AgWorldAccess {
    static PriQLink* Link(AgTimerNode* node) { return &node->link_; }
};

// AgTimerNode has a vtable, so offsetof does not apply: the distance is
// measured on a node, and it is the same in every node since all derive
// from AgTimerNode and the queue holds AgTimerNode pointers.
static int32_t LinkOffset(AgTimerNode* node) {
    return int32_t(reinterpret_cast<char*>(AgWorldAccess::Link(node)) - reinterpret_cast<char*>(node));
}

static void* AgContextCreate() {
    return new (MEM_ALLOC(sizeof(AgContext), 0)) AgContext;
}

static void AgContextDestroy(void* object) {
    auto* context = static_cast<AgContext*>(object);
    // Whoever scheduled a node owns it; the queue only forgets them.
    PriQ* queue = &context->server.queue;
    while (PriQCount(queue))
        PriQRemoveAt(queue, PriQCount(queue) - 1);
    context->~AgContext();
    MemFree(context);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotAgents, AgContextCreate);
    PropRegisterDestroy(kPropSlotAgents, AgContextDestroy);
    return true;
}();

static AgWorld* World(uint32_t world) {
    ASSERT(world == kAgWorldServer);
    auto* context = static_cast<AgContext*>(PropGet(kPropSlotAgents));
    ASSERT(context);
    return &context->server;
}

// The queue's offset is fixed by the first node scheduled.
static PriQ* QueueFor(AgWorld* world, AgTimerNode* node) {
    if (world->queue.offset == kListOffsetUnset)
        PriQInit(&world->queue, LinkOffset(node));
    ASSERT(world->queue.offset == LinkOffset(node));
    return &world->queue;
}

AgTimerNode::~AgTimerNode() {
    AgUnschedule(this);
}

uint32_t AgGetTime() {
    return World(kAgWorldServer)->time;
}

void AgScheduleServer(AgTimerNode* node, uint32_t due) {
    ASSERT(node);
    PriQ* owner = node->link_.owner;
    if (owner) {
        PriQRemoveAt(owner, node->link_.position);
        node->link_.key = int32_t(due);
        PriQPush(owner, node);
        return;
    }
    AgWorld* world = World(kAgWorldServer);
    int32_t ahead = int32_t(due - world->time);
    ASSERT(ahead >= 0 && (ahead > 0 || !world->sameTime));
    node->link_.key = int32_t(due);
    node->link_.sequence = node->tie_;
    PriQPush(QueueFor(world, node), node);
}

void AgUnschedule(AgTimerNode* node) {
    ASSERT(node);
    if (node->link_.owner)
        PriQRemove(node->link_.owner, node);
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

int32_t AgWorldAdvance(uint32_t worldId, int32_t elapsed) {
    AgWorld* world = World(worldId);
    ASSERT(elapsed >= 0 && !world->running);
    world->running = true;
    uint32_t left = uint32_t(elapsed);
    uint32_t atOneTime = 0;
    AgTimerNode* next = nullptr;
    for (;;) {
        next = world->queue.offset == kListOffsetUnset ? nullptr
                                                        : static_cast<AgTimerNode*>(PriQFirst(&world->queue));
        if (!next)
            break;
        int32_t gap = int32_t(next->DueTime() - world->time);
        if (gap == 0) {
            // A node that keeps rescheduling itself at the same time would
            // hold the clock for ever.
            ++atOneTime;
            world->sameTime = atOneTime >= 3072;
            ASSERT(atOneTime < 4096);
            next->OnTimer();
            continue;
        }
        ASSERT(gap > 0);
        if (uint32_t(gap) > left)
            break;
        world->time += uint32_t(gap);
        left -= uint32_t(gap);
        atOneTime = 0;
        world->sameTime = false;
        next->OnTimer();
    }
    if (left) {
        world->sameTime = false;
        world->time += left;
    }
    world->running = false;
    if (!next)
        return -1;
    int32_t result = int32_t(next->DueTime() - world->time);
    ASSERT(result != 0);
    return result;
}

void AgWorldSetTime(uint32_t worldId, uint32_t time) {
    AgWorld* world = World(worldId);
    ASSERT(!world->running);
    uint32_t shift = time - world->time;
    for (uint32_t i = 0; i < PriQCount(&world->queue); ++i) {
        PriQLink* link = PriQLinkOf(&world->queue, world->queue.items.data[i]);
        link->key = int32_t(uint32_t(link->key) + shift);
    }
    world->time = time;
}
