#pragma once
#include "Agent.h"
#include "Array.h"
#include <cstdint>
#include "FrPayload.h"

// The lasting effects (buffs) the game server reports for every agent that
// has any: those an agent maintains on others (its source buffs) and those
// that lie on the agent itself (its target buffs, some timed). The client
// only mirrors the server; it never starts, times out or removes a buff by
// itself. The effect windows and status bars read the lists and listen for
// the events below. Main event context only.

// Buff ids take 24 bits: the effect windows make an icon's child id of one.
constexpr uint32_t kBuffIdMax = 0xFFFFFF;

struct BuffSourceEntry {
    uint32_t skill;   // the skill that made the effect
    uint32_t extra;   // kept for the effect windows
    uint32_t buffId;  // the key, unique among the agent's source entries
    AgentId target;   // the agent the effect lies on
};

struct BuffTargetEntry {
    uint32_t skill;
    uint32_t extra;
    uint32_t buffId;  // the key, unique among the agent's target entries
    AgentId source;   // the caster; 0 for a timed buff
    uint32_t duration;  // as the server sent it, 0 untimed
    uint32_t start;     // ExeTimeGetMs when the duration was last set, 0 untimed
};

// One per agent that has had a buff, until the agent leaves the world; both
// lists sorted by buff id and independent of each other.
struct BuffState {
    AgentId agent;  // the key
    Array<BuffSourceEntry> sources{16};
    Array<BuffTargetEntry> targets{10};
};

// UI events; records are valid only during the broadcast.
template <class Entry>
struct BuffEntryEvent {
    AgentId agent;
    const Entry* entry;  // the new entry in the agent's list
};
static_assert(sizeof(BuffEntryEvent<BuffTargetEntry>) == (sizeof(void*) == 4 ? 8 : 16));
struct BuffExtendEvent {
    uint32_t buffId;
    uint32_t value;  // passed through from the message
    uint32_t duration;
};
static_assert(sizeof(BuffExtendEvent) == 12);
struct BuffRemoveEvent {
    AgentId agent;
    uint32_t buffId;
};
static_assert(sizeof(BuffRemoveEvent) == 8);
inline constexpr FrEvent<const BuffEntryEvent<BuffTargetEntry>*> kBuffEventTargetAdded{0x10000055};
inline constexpr FrEvent<const BuffExtendEvent*> kBuffEventTargetExtended{0x10000056};
inline constexpr FrEvent<uint32_t> kBuffEventTargetRemoved{0x10000057};  // the buff id
inline constexpr FrEvent<const BuffEntryEvent<BuffSourceEntry>*> kBuffEventSourceAdded{0x10000062};
inline constexpr FrEvent<const BuffRemoveEvent*> kBuffEventSourceRemoved{0x10000063};

// The server's messages 0x3F to 0x44, fields unchanged. A duplicate add, or
// a removal or extension naming no record or entry, is logged and ignored.
void BuffSourceAdd(AgentId target, AgentId agent, uint32_t skill, uint32_t extra, uint32_t buffId);
void BuffSourceRemove(AgentId agent, uint32_t buffId);
void BuffTargetAdd(AgentId agent, AgentId source, uint32_t skill, uint32_t extra, uint32_t buffId);
void BuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t extra, uint32_t buffId, uint32_t duration);
// Extends only a timed entry; the pass-through value goes to the event.
void BuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, uint32_t duration);
void BuffTargetRemove(AgentId agent, uint32_t buffId);

// *cursor starts at 0: the entry at the cursor, the cursor advanced; null
// without a record or past the end. Valid until that agent's lists change.
const BuffSourceEntry* BuffNextSource(AgentId agent, uint32_t* cursor);
const BuffTargetEntry* BuffNextTarget(AgentId agent, uint32_t* cursor);
// Drops the agent's record with both lists (the agent left the world).
void BuffRemoveAgent(AgentId agent);
// Frees every record and the table (reset and the context's destruction).
void BuffTableFree(Array<BuffState>* table);
