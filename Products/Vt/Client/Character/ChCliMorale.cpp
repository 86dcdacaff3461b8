/*
 * Keeps a morale number for each agent in the context's hash table, and reads value pools and
 * flags from the context's agent state array by agent id. MoraleSet creates the table and the
 * entry on first use, then stores the value and broadcasts it. MoraleGet and the pool and flag
 * readers never create anything. MoraleFreeAll empties the table through ChCliMoraleFree.
 */
#include "ChCliMorale.h"
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include <new>

using namespace ChCli;

// Morale entries live in a hash table keyed by agent id, each its own
// zero-filled block; the pools are read from the agents' value records.

namespace {

Hash<CMorale>& Table() { return ChCliContextGet()->morale; }

CMorale* Find(const Hash<CMorale>& table, AgentId agent) {
    // A table that was never initialised has no buckets, so the lookup returns nullptr instead of
    // searching it.
    if (!HashBucketCount(&table))
        return nullptr;
    return table.Find(HashU32(agent), [agent](const CMorale* e) { return e->agent == agent; });
}

const CStateRec* ValuesOf(AgentId agent) {
    const Array<CStateRec>& states = ChCliContextGet()->agentStates;
    return agent < states.count ? &states[agent] : nullptr;
}

}  // namespace

void MoraleSet(AgentId agent, uint32_t morale) {
    Hash<CMorale>& table = Table();
    if (!HashBucketCount(&table))
        table.Init(HASH_OFFSET(CMorale, link));
    CMorale* entry = Find(table, agent);
    if (!entry) {
        // The entry is zero-filled memory built with placement new, and ChCliMoraleFree releases
        // it with MemFree.
        entry = new (MEM_ALLOC(sizeof(CMorale), kMemZero)) CMorale;
        entry->agent = agent;
        table.Insert(entry, HashU32(agent));
    }
    entry->morale = morale;
    const ChCliMoraleEvent event = {agent, morale};
    FrBroadcast(kChCliEventMorale, &event);
}

uint32_t MoraleGet(AgentId agent) {
    const CMorale* entry = Find(Table(), agent);
    return entry ? entry->morale : 0;
}

void MoraleFreeAll() { ChCliMoraleFree(&Table()); }

void ChCliMoraleFree(Hash<CMorale>* table) {
    ASSERT(table);
    if (!HashBucketCount(table))
        return;
    // Each pass removes whatever entry comes first, so the loop ends only when the table is empty.
    while (CMorale* entry = table->First()) {
        table->Remove(entry);
        MemFree(entry);
    }
}

uint32_t ChCliGetAgentPool(AgentId agent, uint32_t pool, CharPool* copy) {
    ASSERT(copy);
    const CStateRec* values = ValuesOf(agent);
    if (!values || pool > 2)
        return 0;
    *copy = values->pools[pool];
    // Only the copy is moved on to the agent clock's time, so the stored pool keeps its last
    // reported value.
    CharPoolUpdate(copy, AgGetTime());
    return 1;
}

uint32_t ChCliGetAgentFlags(AgentId agent) {
    const CStateRec* values = ValuesOf(agent);
    return values ? values->flags : 0;
}
