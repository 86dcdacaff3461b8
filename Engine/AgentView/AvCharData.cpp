#include "AvChar.h"
#include "EdError.h"
#include "Pool.h"
#include <algorithm>
#include <new>

// The character records by agent id, and the two small tables of the
// character views that outlive any one view: the items dead characters
// carry and the ghosts of dead characters.

using CCharData = IAgentView::CCharData;

namespace {

constexpr CCharData::Bar kRestingBar = {0, 0, 1.0f, 1.0f, 0};
constexpr CCharData kFresh = {0, 0, 0, 255, 0, 0, 0, kRestingBar, kRestingBar, 0};

Array<CCharData*> s_records{64};  // by agent id
Pool s_recordPool;

struct Carried {
    AgentId item;
    AgentId carrier;
};
Array<Carried> s_carried{32};

struct DeadGhost {
    AgentId agent;
    HHandle ghost;
};
Array<DeadGhost> s_deadGhosts{32};  // sorted by agent

}  // namespace

CCharData* AvCharGetData(AgentId agent) {
    if (!agent || agent >= kAgIdLimit)
        return nullptr;
    if (agent >= s_records.Count()) {
        const uint32_t old = s_records.Count();
        s_records.Grow(agent + 1 - old);
        std::fill(s_records.begin() + old, s_records.end(), nullptr);
    }
    CCharData*& r = s_records[agent];
    if (!r)
        r = new (PoolAlloc(&s_recordPool, sizeof(CCharData), "IAgentView::CCharData")) CCharData(kFresh);
    return r;
}

const CCharData* AvCharFindData(AgentId agent) { return agent < s_records.Count() ? s_records[agent] : nullptr; }

void AvCharForgetData(CCharData* data) {
    ASSERT(data);
    const uint8_t pose = data->pose;
    *data = kFresh;
    data->pose = pose;
}

void AvCharAdvanceBar(CCharData::Bar* bar, float dt) {
    ASSERT(bar);
    // A value may sit below 0 (the server's); the rates never push it
    // further down than it was, nor below 0 from above.
    const float current = bar->current + bar->currentRate * dt;
    bar->current = std::clamp(current, std::min(bar->current, 0.0f), 1.0f);
    const float cap = bar->cap + bar->capRate * dt;
    bar->cap = std::clamp(cap, std::min(bar->cap, 0.0f), 1.0f);
}

float AvCharShownValue(const CCharData::Bar& bar) { return std::clamp(std::min(bar.current, bar.cap), 0.0f, 1.0f); }

void AvCharAdvanceAllRecords(float dt) {
    for (uint32_t id = 1; id < s_records.Count(); ++id) {
        CCharData* d = s_records[id];
        if (!d || (d->state & kAvStateDead))
            continue;
        AvCharAdvanceBar(&d->energy, dt);
        AvCharAdvanceBar(&d->health, dt);
    }
}

void AvCharFreeAllData() {
    s_records.Free();
    PoolFreeAll(&s_recordPool);
    s_carried.Free();
    for (const DeadGhost& g : s_deadGhosts) {
        if (auto end = AvCharGetPlugins().ghostEnd)
            end(g.ghost);
        HandleCloseIfSet(g.ghost);
    }
    s_deadGhosts.Free();
}

// ---- Carried items ----------------------------------------------------------

// The server may announce a drop again: the pair is kept once, so that the
// item falls once when its carrier drops it.
void AvCharAddCarriedItem(AgentId item, AgentId carrier) {
    for (uint32_t i = 0; i < s_carried.Count(); ++i) {
        if (s_carried[i].item == item && s_carried[i].carrier == carrier)
            return;
    }
    s_carried.Add({item, carrier});
}

void AvCharReleaseCarriedItems(AvCharView* view) {
    ASSERT(view);
    for (uint32_t i = 0; i < s_carried.Count();) {
        if (s_carried[i].carrier != view->agentId) {
            ++i;
            continue;
        }
        const AgentId item = s_carried[i].item;
        s_carried.RemoveAtUnordered(i);
        IAgentView* itemView = AvGetItemView(item);
        if (itemView && AvCharGetPlugins().dropItem)
            AvCharGetPlugins().dropItem(itemView, 1);
    }
}

// ---- Ghosts of the dead ---------------------------------------------------------

namespace {

uint32_t FindGhost(AgentId agent) {
    auto at = std::lower_bound(s_deadGhosts.begin(), s_deadGhosts.end(), agent,
                               [](const DeadGhost& g, AgentId a) { return g.agent < a; });
    return uint32_t(at - s_deadGhosts.begin());
}

}  // namespace

void AvCharDeadGhostAdd(AgentId agent, HHandle ghost) {
    ASSERT(agent && ghost);
    AvCharDeadGhostRemove(agent);
    s_deadGhosts.Insert(FindGhost(agent), {agent, HandleDuplicate(ghost)});
}

bool AvCharDeadGhostRemove(AgentId agent) {
    const uint32_t at = FindGhost(agent);
    if (at >= s_deadGhosts.Count() || s_deadGhosts[at].agent != agent)
        return false;
    const HHandle ghost = s_deadGhosts[at].ghost;
    s_deadGhosts.RemoveAt(at);
    if (auto end = AvCharGetPlugins().ghostEnd)
        end(ghost);
    HandleClose(ghost);
    return true;
}
