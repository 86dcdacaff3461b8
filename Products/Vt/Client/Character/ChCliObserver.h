#pragma once
#include "Agent.h"
#include <cstdint>
#include "FrPayload.h"

// Observer ranking: while the player watches a match, the groups of agents
// (the server's group words) are ranked by how much goes on around the
// watched agent, and the observer windows order their lists by it. A
// ranking runs on each watch message, on a window's request and then every
// kChCliObserverPeriod of agent time for as long as something is watched.
// Main event context only; the state lives in the character client.

constexpr uint32_t kChCliObserverPeriod = 5000;  // agent time, ms

// The ranking, valid during the broadcast.
struct ChCliObserverRanking {
    uint32_t count;
    const uint32_t* groups;  // count group words, best first
};
static_assert(sizeof(ChCliObserverRanking) == (sizeof(void*) == 4 ? 8 : 16));
inline constexpr FrEvent<const ChCliObserverRanking*> kChCliEventObserverRanking{0x1000010C};

// Watch an agent of the world (message 0xAD): the views follow it.
void ObserverWatchAgent(AgentId agent);
// Watch an agent known only by its info record (message 0xAE), which must
// exist: false (logged) and nothing changed when it does not.
bool ObserverWatchAgentRecord(AgentId agent);
// Ranks now. With nothing to watch (no active watched agent and no info
// record) nothing is announced and the timer is not armed again.
void ObserverRank();
AgentId ObserverGetWatchedAgent();
AgentId ObserverGetWatchedRecord();
// Whether the next periodic ranking is armed, and its due agent time.
bool ObserverIsTimerArmed(uint32_t* due);

// What the ranking asks of the agent views. A null entry: following does
// nothing and no agent is selected. Without a call to this function the
// views' own AvControlAgent and AvObserve follow, and the views' selection
// (AvGetSelected) is the selected agent.
struct ChCliObserverViews {
    void (*followAgent)(AgentId agent);
    void (*followAgentRecord)(AgentId agent);
    AgentId (*selected)();
};
// Kept by pointer; null puts the default back. Main event context only.
void ChCliSetObserverViews(const ChCliObserverViews* views);
