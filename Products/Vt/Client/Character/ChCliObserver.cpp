#include "ChCliObserver.h"
#include "AvSelect.h"
#include "AvApi.h"
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include <algorithm>

using namespace ChCli;

namespace {

// Squared distances from the watched spot: within 1250 units an agent
// counts fully, within 2000 half, beyond a quarter; the watched and the
// selected agent count far more than any crowd.
constexpr float kNearSquared = 1562500.0f;
constexpr float kMiddleSquared = 4000000.0f;
constexpr float kNearScore = 1.0f;
constexpr float kMiddleScore = 0.5f;
constexpr float kFarScore = 0.25f;
constexpr float kFocusScore = 100.0f;

// Characters whose group takes part: NPCs that keep their cache record or
// carry the NPC flag, party members, and every player.
constexpr uint32_t kRankedStates = kCharBaseKeepCache | kCharBaseNpcFlag5 | kCharBaseInParty;

const ChCliObserverViews kDefaultViews = {AvControlAgent, AvObserve, AvGetSelected};
const ChCliObserverViews* s_views = &kDefaultViews;  // main event context only

CObserver& Observer() { return ChCliContextGet()->observer; }

bool IsPlayerKey(uint32_t key) { return key >= kChCliRefPlayer && key < kChCliRefPlayer + 0x10000000u; }

// The group's index in the array sorted by key, or where it would go.
uint32_t FindGroup(const Array<CObserverGroup>& groups, uint32_t key, bool* found) {
    uint32_t lo = 0, hi = groups.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (groups.data[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < groups.count && groups.data[lo].key == key;
    return lo;
}

// Every group word of an active player's agent, once each, ascending.
void CollectGroups(ChCliContext* c, Array<CObserverGroup>* groups) {
    groups->Clear();
    for (uint32_t i = 0; i < c->players.count; ++i) {
        const AgentId agent = c->players.data[i].agent;
        if (!agent || !AgIsAgentActive(agent))
            continue;
        const uint32_t key = AgGetAgentGroup(agent);
        bool found;
        const uint32_t at = FindGroup(*groups, key, &found);
        if (key && !found)
            groups->Insert(at, CObserverGroup{0.0f, key});
    }
}

bool Focus(const CObserver& o, float focus[2]) {
    AgPos at;
    if (o.watched && AgIsAgentActive(o.watched)) {
        AgGetAgentPlane(&at, o.watched);
    } else if (!o.watchedRecord || !ObserverRecordPlacement(o.watchedRecord, &at)) {
        return false;
    }
    focus[0] = at.x;
    focus[1] = at.y;
    return true;
}

float ScoreOf(const CObserver& o, AgentId agent, AgentId selected, const float focus[2]) {
    if (agent == o.watched || (selected && agent == selected))
        return kFocusScore;
    float position[2];
    AgGetAgentPos2(position, agent);
    const float dx = position[0] - focus[0], dy = position[1] - focus[1];
    const float d2 = dx * dx + dy * dy;
    return d2 <= kNearSquared ? kNearScore : d2 <= kMiddleSquared ? kMiddleScore : kFarScore;
}

void Arm(CObserver& o) {
    o.timerFlags |= kObserverArmed;
    o.due = AgGetTime() + kChCliObserverPeriod;
    AgScheduleServer(&o, o.due);
}

}  // namespace

void ChCliSetObserverViews(const ChCliObserverViews* views) { s_views = views ? views : &kDefaultViews; }

bool ObserverRecordPlacement(AgentId agent, AgPos* out) {
    ASSERT(out);
    const ChCliContext* c = ChCliContextFind();
    // The info records are the character client's markers, indexed by the
    // agent's number; a removed one is zeroed.
    if (!c || !agent || agent >= c->markers.count || c->markers.data[agent].number != agent)
        return false;
    const CMapMarker& m = c->markers.data[agent];
    *out = {m.x, m.y, m.plane, m.reserved};
    return true;
}

void ObserverWatchAgent(AgentId agent) {
    CObserver& o = Observer();
    o.watched = agent;
    o.watchedRecord = 0;
    if (s_views->followAgent)
        s_views->followAgent(agent);
    ObserverRank();
}

bool ObserverWatchAgentRecord(AgentId agent) {
    AgPos at;
    if (!ObserverRecordPlacement(agent, &at)) {
        LogPrintfA(2, "ObserverWatchAgentRecord(): agent %u has no info record", agent);
        return false;
    }
    CObserver& o = Observer();
    o.watched = 0;
    o.watchedRecord = agent;
    if (s_views->followAgentRecord)
        s_views->followAgentRecord(agent);
    ObserverRank();
    return true;
}

void ObserverRank() {
    ChCliContext* c = ChCliContextGet();
    CObserver& o = c->observer;
    CollectGroups(c, &o.groups);
    float focus[2];
    if (!Focus(o, focus))
        return;
    for (CObserverGroup& g : o.groups)
        g.score = 0.0f;
    const AgentId selected = s_views->selected ? s_views->selected() : 0;
    for (const CharBase* base = c->characters; base; base = base->next) {
        if (!(base->state & kRankedStates) && !IsPlayerKey(base->key))
            continue;
        if (!AgIsAgentActive(base->agent))
            continue;
        bool found;
        const uint32_t at = FindGroup(o.groups, AgGetAgentGroup(base->agent), &found);
        if (found)
            o.groups.data[at].score += ScoreOf(o, base->agent, selected, focus);
    }
    // Equal scores keep no particular order.
    std::sort(o.groups.begin(), o.groups.end(),
              [](const CObserverGroup& a, const CObserverGroup& b) { return a.score > b.score; });
    Array<uint32_t> keys(16);
    for (const CObserverGroup& g : o.groups)
        keys.Add(g.key);
    const ChCliObserverRanking ranking = {keys.count, keys.data};
    FrBroadcast(kChCliEventObserverRanking, &ranking);
    // A receiver may have reset the client (game end); it then watches nothing.
    CObserver& after = ChCliContextGet()->observer;
    if (after.watched || after.watchedRecord)
        Arm(after);
}

AgentId ObserverGetWatchedAgent() { return Observer().watched; }
AgentId ObserverGetWatchedRecord() { return Observer().watchedRecord; }

bool ObserverIsTimerArmed(uint32_t* due) {
    const CObserver& o = Observer();
    if (due)
        *due = o.due;
    return (o.timerFlags & kObserverArmed) != 0;
}

void ObserverReset(ChCliContext* context) {
    CObserver& o = context->observer;
    AgUnschedule(&o);
    o.groups.Free();
    o.timerFlags = 0;
    o.due = 0;
    o.watched = 0;
    o.watchedRecord = 0;
}

void CObserver::OnTimer() {
    const uint32_t now = AgGetTime();
    // The agent clock only moves forward; a callback that sees it go back
    // would rank at the wrong times from then on.
    ASSERT(int32_t(now - lastTimer) >= 0);
    lastTimer = now;
    AgUnschedule(this);
    if (!(timerFlags & kObserverArmed) || int32_t(now - due) < 0) {
        if (timerFlags & kObserverArmed)
            AgScheduleServer(this, due);
        return;
    }
    timerFlags &= ~kObserverArmed;
    ObserverRank();
}
