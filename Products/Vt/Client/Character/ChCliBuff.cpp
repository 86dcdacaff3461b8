/*
 * Keeps the client's copy of the buffs the server reports, as one record per agent in the
 * context's table, each record holding a source list and a target list. Each add passes Acceptable
 * first. FindOrCreate then makes the agent's record on demand, the entry goes in at its bisection
 * point, and an added event hands listeners the stored entry. Removals and extensions use Find and
 * never create a record. Readers walk a list with a cursor through BuffNextSource or
 * BuffNextTarget. Records leave only through BuffRemoveAgent or BuffTableFree, which run each
 * record's destructor by hand before its bytes are dropped.
 */
#include "ChCliBuff.h"
#include "ChCliLocal.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Mem.h"
#include <new>

// Both levels are sorted arrays searched by bisection on the unsigned key:
// the records by agent id, each list by buff id. An insertion goes where the
// search ended, so both stay sorted.

namespace {

Array<BuffState>& Table() { return ChCliContextGet()->buffs; }

// Lookup only: an agent with no record gives null and the table is left unchanged.
BuffState* Find(AgentId agent) {
    Array<BuffState>& table = Table();
    bool found;
    const uint32_t at = ChCliBisect(table, agent, &found);
    return found ? &table[at] : nullptr;
}

BuffState* FindOrCreate(AgentId agent) {
    Array<BuffState>& table = Table();
    bool found;
    const uint32_t at = ChCliBisect(table, agent, &found);
    if (found)
        return &table[at];
    table.Grow(1);
    // Grow appends one slot, and the tail from at is then shifted up one place as raw bytes. For
    // example, with 3 records and at 1, Grow makes the count 4 and 4-1-1 = 2 records move from
    // index 1 to index 2.
    ArrayMoveBytes(&table.data[at + 1], &table.data[at], (table.count - 1 - at) * sizeof(BuffState));
    BuffState* state = &table.data[at];
    // After the shift, the slot at at still holds the bytes of the record that moved up. A fresh
    // record must be built over those bytes, or it would share its arrays with its neighbour.
    new (state) BuffState();
    state->agent = agent;
    return state;
}

// The entries' key is their third word.
template <class T>
uint32_t Bisect(const Array<T>& list, uint32_t buffId, bool* found) {
    // This is a lower-bound search: it ends on the first entry whose buffId is not below the key.
    // For example, with ids {3, 7, 9} and key 8, lo ends at 2 and found is false, so an insert
    // goes before 9.
    uint32_t lo = 0, hi = list.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (list.data[mid].buffId < buffId)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < list.count && list.data[lo].buffId == buffId;
    return lo;
}

template <class Entry>
void BroadcastEntry(FrEvent<const BuffEntryEvent<Entry>*> code, AgentId agent, const Entry* entry) {
    // The event lives on the stack, so the pointer that listeners receive is valid only while
    // FrBroadcast runs.
    const BuffEntryEvent<Entry> event = {agent, entry};
    FrBroadcast(code, &event);
}

// Skill and buff ids come from the server; every reader of a buff looks
// its skill up in the table and the effect windows key their icons by skill
// and buff id (0 names neither), so such records are dropped here, once.
bool Acceptable(const char* function, AgentId agent, uint32_t skill, uint32_t buffId) {
    // Skill ids at or past the table's count are refused before the zero checks. Each refusal is
    // logged at level 2 with the caller's name.
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "%s (agent %d, skill %u): no such skill", function, int(agent), skill);
        return false;
    }
    if (skill == 0) {
        LogPrintfA(2, "%s (agent %d, buffId %u): skill 0", function, int(agent), buffId);
        return false;
    }
    if (buffId == 0) {
        LogPrintfA(2, "%s (agent %d, skill %u): buff id 0", function, int(agent), skill);
        return false;
    }
    // The bound is inclusive: 0xFFFFFF passes and 0x1000000 is refused.
    if (buffId > kBuffIdMax) {
        LogPrintfA(2, "%s (agent %d, skill %u): buff id 0x%x past 0x%x", function, int(agent), skill, buffId,
                   kBuffIdMax);
        return false;
    }
    return true;
}

void AddTarget(const char* function, AgentId agent, const BuffTargetEntry& entry) {
    if (!Acceptable(function, agent, entry.skill, entry.buffId))
        return;
    BuffState* state = FindOrCreate(agent);
    bool found;
    const uint32_t at = Bisect(state->targets, entry.buffId, &found);
    if (found) {
        LogPrintfA(2, "%s (agent %d, skill %d, buffId %d): BuffId exists on agent already", function, int(agent),
                   int(entry.skill), int(entry.buffId));
        return;
    }
    // The event carries what Insert yields, which is the entry's place inside the agent's list.
    // Listeners therefore see the stored copy, not the argument.
    BroadcastEntry(kBuffEventTargetAdded, agent, state->targets.Insert(at, entry));
}

// Post-increments the cursor. With two entries, cursor 0 gives entry 0 and then entry 1, leaving
// the cursor at 2. After that it gives null and the cursor stays where it is.
template <class T>
const T* Next(const Array<T>& list, uint32_t* cursor) {
    if (*cursor >= list.count)
        return nullptr;
    return &list[(*cursor)++];
}

// An explicit destructor call, because records are moved and freed as raw bytes. This call is what
// releases the record's two arrays.
void FreeState(BuffState* state) { state->~BuffState(); }

}  // namespace

void BuffSourceAdd(AgentId target, AgentId agent, uint32_t skill, uint32_t extra, uint32_t buffId) {
    if (!Acceptable("BuffSourceAdd", agent, skill, buffId))
        return;
    BuffState* state = FindOrCreate(agent);
    bool found;
    const uint32_t at = Bisect(state->sources, buffId, &found);
    if (found) {
        LogPrintfA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", int(agent), int(skill));
        return;
    }
    // The entry is built in field order skill, extra, buffId, target, so the target agent is
    // stored last although it is the first parameter.
    BroadcastEntry(kBuffEventSourceAdded, agent, state->sources.Insert(at, {skill, extra, buffId, target}));
}

void BuffSourceRemove(AgentId agent, uint32_t buffId) {
    BuffState* state = Find(agent);
    if (!state) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", int(agent),
                   int(buffId));
        return;
    }
    bool found;
    const uint32_t at = Bisect(state->sources, buffId, &found);
    if (!found) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", int(agent), int(buffId));
        return;
    }
    state->sources.RemoveAt(at);
    // The source removal event carries both the agent and the buff id. The target removal event
    // below carries the buff id alone.
    const BuffRemoveEvent event = {agent, buffId};
    FrBroadcast(kBuffEventSourceRemoved, &event);
}

void BuffTargetAdd(AgentId agent, AgentId source, uint32_t skill, uint32_t extra, uint32_t buffId) {
    // An untimed target entry keeps its caster, and its duration and start are both 0.
    AddTarget("BuffTargetAdd", agent, {skill, extra, buffId, source, 0, 0});
}

// A timed entry has no caster (source 0), and its start is the clock at the moment of the add.
void BuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t extra, uint32_t buffId, uint32_t duration) {
    // The duplicate line names the operation as the untimed add does.
    AddTarget("BuffTargetAdd", agent, {skill, extra, buffId, 0, duration, ExeTimeGetMs()});
}

void BuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, uint32_t duration) {
    BuffState* state = Find(agent);
    if (!state) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", int(agent),
                   int(buffId));
        return;
    }
    bool found;
    const uint32_t at = Bisect(state->targets, buffId, &found);
    if (!found) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", int(agent),
                   int(buffId));
        return;
    }
    BuffTargetEntry& entry = state->targets[at];
    // Only timed buffs run out; one with a caster is the caster's to keep.
    if (entry.source) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId is not timed (source agent %d)",
                   int(agent), int(buffId), int(entry.source));
        return;
    }
    // The window restarts from now with the new duration rather than adding to what is left of the
    // old one. The event names no agent.
    entry.duration = duration;
    entry.start = ExeTimeGetMs();
    const BuffExtendEvent event = {buffId, value, duration};
    FrBroadcast(kBuffEventTargetExtended, &event);
}

void BuffTargetRemove(AgentId agent, uint32_t buffId) {
    BuffState* state = Find(agent);
    if (!state) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", int(agent),
                   int(buffId));
        return;
    }
    bool found;
    const uint32_t at = Bisect(state->targets, buffId, &found);
    if (!found) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", int(agent), int(buffId));
        return;
    }
    // Only the buff id goes out with the event, so listeners cannot tell which agent lost the
    // buff.
    state->targets.RemoveAt(at);
    FrBroadcast(kBuffEventTargetRemoved, buffId);
}

const BuffSourceEntry* BuffNextSource(AgentId agent, uint32_t* cursor) {
    ASSERT(cursor);
    const BuffState* state = Find(agent);
    // With no record the result is null and *cursor is left untouched.
    return state ? Next(state->sources, cursor) : nullptr;
}

const BuffTargetEntry* BuffNextTarget(AgentId agent, uint32_t* cursor) {
    ASSERT(cursor);
    const BuffState* state = Find(agent);
    return state ? Next(state->targets, cursor) : nullptr;
}

void BuffRemoveAgent(AgentId agent) {
    Array<BuffState>& table = Table();
    bool found;
    const uint32_t at = ChCliBisect(table, agent, &found);
    if (!found)
        return;
    // The record is destroyed, then the tail slides down one place over it. For example, with 4
    // records and at 1, the records at 2 and 3 move to 1 and 2.
    FreeState(&table[at]);
    // The records hold arrays: they move as bytes, never by assignment.
    ArrayMoveBytes(&table.data[at], &table.data[at + 1], (table.count - 1 - at) * sizeof(BuffState));
    // The last slot now duplicates its neighbour's bytes, so it is dropped by count alone and
    // never destroyed a second time.
    table.SetCount(table.count - 1);
}

void BuffTableFree(Array<BuffState>* table) {
    ASSERT(table);
    for (BuffState& state : *table)
        FreeState(&state);
    // Every record has been destroyed by the loop above, so only the table's own storage is left
    // to free.
    table->Free();
}
