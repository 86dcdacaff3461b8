#include "AgLocal.h"
#include "EdError.h"
#include <cstring>

// The notification hub: what happens to agents goes back to the client
// library that owns each agent's type, in batches between timer events.
// Posts go into the receiving queue; a flush hands that queue over for
// delivery and lets the other one receive, so what a callback posts while
// its own batch is delivered waits for the next pass.

static AgNotifyHub* Hub() {
    return &AgContextGet()->notify;
}

void AgNotifyHubFree(AgNotifyHub* hub) {
    hub->rows.Free();
    hub->queues[0].Free();
    hub->queues[1].Free();
}

void AgNotifyRegister(AgentId agent, AgNotifyCallback callback, void* user) {
    ASSERT(agent && callback);
    AgNotifyHub* hub = Hub();
    if (hub->rows.count <= agent) {
        uint32_t old = hub->rows.count;
        hub->rows.Grow(agent + 1 - old);
        memset(&hub->rows.data[old], 0, sizeof(AgNotifyRow) * (agent + 1 - old));
    }
    hub->rows[agent] = {AgGetTime(), callback, user};
}

void AgNotifyClearRow(AgentId agent) {
    ASSERT(agent);
    AgNotifyHub* hub = Hub();
    if (agent < hub->rows.count) {
        hub->rows[agent].callback = nullptr;
        hub->rows[agent].user = nullptr;
    }
}

static bool IsRemoved(AgentId agent) {
    AgAgentRec* server = AgNeedAgent(kAgWorldServer, agent);
    return server->flags & kAgFlagRemoved;
}

void AgNotifyPost(uint32_t kind, AgentId agent, AgentId other, uint32_t value) {
    ASSERT(agent && kind <= kAgNotifyTurnDone);
    if (IsRemoved(agent) || (other && IsRemoved(other)))
        return;
    AgNotifyHub* hub = Hub();
    ASSERT(agent < hub->rows.count && hub->rows[agent].callback);
    AgNotifyRecord record{};
    record.callback = hub->rows[agent].callback;
    record.notification.kind = kind;
    record.notification.agent = agent;
    record.notification.type = AgNeedAgent(kAgWorldServer, agent)->type;
    record.notification.user = hub->rows[agent].user;
    if (other) {
        record.notification.other = other;
        record.notification.otherType = AgNeedAgent(kAgWorldServer, other)->type;
        record.notification.otherUser = other < hub->rows.count ? hub->rows[other].user : nullptr;
    }
    record.notification.value = value;
    hub->queues[hub->receiving].Add(record);
}

// The removal was the agent's last notification: both copies go, the
// server world's first.
static void DeleteAgent(AgentId agent) {
    for (uint32_t world = kAgWorldServer; world <= kAgWorldDisplay; ++world) {
        AgAgentRec* record = AgFindAgent(world, agent);
        ASSERT(record);
        delete record;
    }
}

void AgNotifyFlush() {
    AgNotifyHub* hub = Hub();
    uint32_t now = AgGetTime();
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t delivering = hub->receiving;
        if (!hub->queues[delivering].count)
            return;
        hub->receiving ^= 1;
        // Callbacks may post into the other queue, which can move; this
        // one stays where it is until it is emptied below.
        for (uint32_t i = 0; i < hub->queues[delivering].count; ++i) {
            AgNotifyRecord record = hub->queues[delivering].data[i];
            AgentId agent = record.notification.agent;
            ASSERT(agent < hub->rows.count);
            AgNotifyRow* row = &hub->rows[agent];
            uint32_t stamp = row->stamp;
            row->stamp = (int32_t(stamp - now) < 0 ? now : stamp) + 2;
            record.callback(&record.notification, int32_t(stamp - now));
            if (record.notification.kind == kAgNotifyRemoved)
                DeleteAgent(agent);
        }
        hub->queues[delivering].Clear();
    }
}
