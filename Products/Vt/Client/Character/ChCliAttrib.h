#pragma once
#include "Agent.h"
#include <cstdint>
#include "FrPayload.h"

// The character client's attribute store: for every agent whose attributes
// the game server reports (the player's character, heroes, pets) the 51
// attribute rows, the points to spend and the changes the player asked for
// that the server has not answered yet. A raise or lower takes effect here
// at once and is sent; the server's answer undoes it again and its own
// values replace the rows. Lives in the character client context (slot 11).

enum : uint32_t {
    kChCliAttribRows = 51,
    kChCliAttribRankMax = 12,
    kChCliAttribSendMax = 16,  // pairs one distribution message holds
};

struct ChCliAttribRow {
    uint32_t attribute;
    int32_t baseRank;       // bought with points, 0-12
    int32_t effectiveRank;  // base plus bonuses
    int32_t rankCost;       // what the base rank cost: what lowering refunds
    int32_t nextRankCost;   // -1 when the rank cannot be raised
};
static_assert(sizeof(ChCliAttribRow) == 20);

// UI events, each with a pointer to its record (valid only during the
// broadcast).
struct ChCliAttribEvent {
    AgentId agent;
    uint32_t value;
};
static_assert(sizeof(ChCliAttribEvent) == 8);
struct ChCliAttribRowEvent {
    AgentId agent;
    const ChCliAttribRow* row;
};
static_assert(sizeof(ChCliAttribRowEvent) == (sizeof(void*) == 4 ? 8 : 16));
inline constexpr FrEvent<const ChCliAttribEvent*> kChCliEventAttribGone{0x1000002D};    // {agent, attribute}
inline constexpr FrEvent<const ChCliAttribEvent*> kChCliEventAttribPoints{0x1000002E};  // {agent, unspent points}
inline constexpr FrEvent<const ChCliAttribEvent*> kChCliEventAttribTotal{0x1000002F};   // {agent, total points}
inline constexpr FrEvent<const ChCliAttribRowEvent*> kChCliEventAttribRow{0x10000030};

// Queries: null or 0 for an agent without a record. attribute at most 50.
const ChCliAttribRow* ChCliAttribGetRow(AgentId agent, uint32_t attribute);
// The row of the index-th shown attribute (ascending), advancing *index; null
// at the end.
const ChCliAttribRow* ChCliAttribNext(AgentId agent, uint32_t* index);
int32_t ChCliAttribGetPoints(AgentId agent);
int32_t ChCliAttribGetPointsTotal(AgentId agent);

// The player's commands. Raise answers the next rank cost when it refuses
// (0 or -1: not raisable, else too few points) and 1 when the change went
// out. Lower does nothing at rank 0. Both refuse (log, 0) an agent without
// a record. attribute at most 50.
int32_t ChCliAttribRaise(AgentId agent, uint32_t attribute);
void ChCliAttribLower(AgentId agent, uint32_t attribute);
// Sends the whole distribution (message 0x10); nothing changes here. 0 for
// an agent without a record or more than kChCliAttribSendMax pairs (logged).
uint32_t ChCliAttribSendAll(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks);

// Updates from the server (0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x37). False, with
// a log line, for what the store cannot take: a second record for an agent,
// an agent without one, an attribute beyond the attribute table, an answer
// that is not to the oldest pending change.
bool ChCliAttribCreate(AgentId agent, uint32_t unspent, uint32_t total);
bool ChCliAttribSetPoints(AgentId agent, uint32_t unspent);
bool ChCliAttribSetPointsTotal(AgentId agent, uint32_t total);
// words: count / 3 attributes, then as many base ranks, then effective ranks.
bool ChCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t* words);
bool ChCliAttribSetOne(AgentId agent, uint32_t attribute, uint32_t baseRank, uint32_t effectiveRank);
// An agent without a record is ignored (true).
bool ChCliAttribChangeDone(AgentId agent, uint32_t changeId);
// After a profession change: which attributes the agent shows.
bool ChCliAttribRefresh(AgentId agent);
void ChCliAttribRemoveAgent(AgentId agent);
void ChCliAttribClearAll();

// The same under the names the UI uses.
inline const ChCliAttribRow* ChCliGetAgentAttribute(AgentId agent, uint32_t attribute) {
    return ChCliAttribGetRow(agent, attribute);
}
inline const ChCliAttribRow* ChCliNextAttribute(AgentId agent, uint32_t* index) {
    return ChCliAttribNext(agent, index);
}
inline int32_t ChCliGetAttributePoints(AgentId agent) { return ChCliAttribGetPoints(agent); }
inline int32_t ChCliGetAttributePointsTotal(AgentId agent) { return ChCliAttribGetPointsTotal(agent); }
inline int32_t ChCliRaiseAttribute(AgentId agent, uint32_t attribute) { return ChCliAttribRaise(agent, attribute); }
inline void ChCliLowerAttribute(AgentId agent, uint32_t attribute) { ChCliAttribLower(agent, attribute); }
inline uint32_t ChCliSendAttributes(AgentId agent, uint32_t count, const uint32_t* attributes,
                                    const uint32_t* ranks) {
    return ChCliAttribSendAll(agent, count, attributes, ranks);
}

// The profession table (agent -> primary, secondary): 11 for both, and no
// kind flag, for an agent it does not know.
void ChCliProfSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t kindFlag);
void ChCliProfRemoveAgent(AgentId agent);
uint32_t ChCliProfGetPrimary(AgentId agent);
uint32_t ChCliProfGetSecondary(AgentId agent);
uint32_t ChCliProfGetKindFlag(AgentId agent);
uint32_t ChCliProfGetSecondaryBits(AgentId agent);
uint32_t ChCliProfHas(AgentId agent, uint32_t profession);
