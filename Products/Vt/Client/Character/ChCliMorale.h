#pragma once
#include "Agent.h"
#include "CharPool.h"
#include <cstdint>
#include "FrPayload.h"

// Every agent's morale and value pools as the status bars and party
// windows read them. Main event context only.

void MoraleSet(AgentId agent, uint32_t morale);
// 0 for an agent never reported; asks without making an entry.
uint32_t MoraleGet(AgentId agent);
// Frees every entry (reset and the context's destruction).
void MoraleFreeAll();

// Pool 0, 1 or 2 of the agent as of the agent clock's now (the pool's
// value moved by its rate, its time now): 1 and the copy, else 0 for an
// agent without values or a pool above 2 (copy untouched).
uint32_t ChCliGetAgentPool(AgentId agent, uint32_t pool, CharPool* copy);
// The character flags the values were last given; 0 without values.
uint32_t ChCliGetAgentFlags(AgentId agent);

// Message 0x9d: the agent's morale, kept and announced.
struct ChCliMoraleEvent {
    AgentId agent;
    uint32_t morale;
};
static_assert(sizeof(ChCliMoraleEvent) == 8);
inline constexpr FrEvent<const ChCliMoraleEvent*> kChCliEventMorale{0x10000047};
