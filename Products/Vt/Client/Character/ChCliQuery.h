#pragma once
#include "Agent.h"
#include <cstdint>

// What the UI and the agent views ask the character client about players,
// characters and the player's own character. Every call works on the
// calling thread's current set (main event context). Pointers returned
// point into the context's tables and stay valid until the next message
// handler or table growth.

// ---- Players --------------------------------------------------------------

// Each grows the player table to the number like ChCliGetPlayerAgentId
// (null or 0, logged, at or above kChCliPlayerMax).
const uint32_t* ChCliGetPlayerAppearance(uint32_t player);
// The local player's own display name when the number is the local
// player's and that name is set, else the player's display name; null
// beyond the table or for a player without a name.
const wchar_t* ChCliGetPlayerName(uint32_t player);
const wchar_t* ChCliGetPlayerRawName(uint32_t player);
const wchar_t* ChCliGetPlayerNameText(uint32_t player);
// The lowest player number from 1 on whose raw name equals name exactly; 0
// when none (player 0 is never searched) or for a null name.
uint32_t ChCliFindPlayerByName(const wchar_t* name);
uint32_t ChCliGetPlayerRank(uint32_t player);  // 0 beyond the table
// The numbers of the players who follow the player's leader; null when the
// player has no leader or either lies beyond the table.
const uint32_t* ChCliGetPlayerLeaderGroup(uint32_t player, uint32_t* count);
// The two words of that group's record as the group message left them: its
// number (the player the message named, 0 before any) and its value. False,
// with both 0, when the player has no leader or either lies beyond the table.
bool ChCliGetPlayerLeaderGroupInfo(uint32_t player, uint32_t* number, uint32_t* value);

// ---- Characters -----------------------------------------------------------

// Step by step: the own display name for the controlled agent, the name
// the server gave the agent, a hero's name from the hero table, text 3 for
// an agent the engine does not know, else the name of the character's own
// reference (never its disguise's). Null for an agent that is no character.
const wchar_t* ChCliGetAgentName(AgentId agent);
// Slots 0-8 in the order the UI counts them; 0 for an agent that is no
// character.
uint32_t ChCliGetAgentEquipment(AgentId agent, uint32_t slot);
uint32_t ChCliGetAgentValueA(AgentId agent, uint32_t index);  // index at most 4
uint32_t ChCliGetAgentValueB(AgentId agent, uint32_t index);
// The level the server gave the agent, else word 7 of its appearance.
uint32_t ChCliGetAgentLevel(AgentId agent);
uint32_t ChCliIsMinion(AgentId agent);
// The appearance block of the NPC entry the minion list names for the
// agent; null for an agent that is no minion.
const uint32_t* ChCliGetMinionAppearance(AgentId agent);

// How a character stands towards the player: 1 an ally player or party
// companion, 2 a minion of another side, 3 hostile, 4-6 allied NPCs by
// their flags (6 also for neutral sides).
enum : uint32_t {
    kChCliRelationAlly = 1,
    kChCliRelationMinion = 2,
    kChCliRelationHostile = 3,
    kChCliRelationNpc = 4,
    kChCliRelationNpc100 = 5,
    kChCliRelationNeutral = 6,
};
uint32_t ChCliGetAgentRelation(AgentId agent);
uint32_t ChCliIsRelationFriendly(uint32_t relation);
// 1 when a skill of the target kind (0-19, not 17) may be used on the
// agent.
uint32_t ChCliIsValidSkillTarget(uint32_t kind, AgentId agent);

// ---- The context's single values ------------------------------------------

uint32_t ChCliGetTaggedValue(uint32_t key);  // 0 without one
const wchar_t* ChCliGetOwnDisplayName();     // null until the server sets it
AgentId ChCliGetSelectedAgent();
uint32_t ChCliGetPartyValue();
uint32_t ChCliGetValue7c();
// Bit 11 of the flags of the local player's appearance; 0 before the map
// client knows the player's number.
uint32_t ChCliIsOwnPlayerFlag11();

// The own character's goal pair, zeros without one.
void ChCliGetOwnGoal(uint32_t goal[2]);
// 1 when the own character's position was synchronised less than 2500 ms
// ago on the agent clock.
uint32_t ChCliIsOwnCharRecent();
uint32_t ChCliGetOwnCharFlag();  // bit 0 of its action flags
// 1 when the own character was steered less than 2500 ms ago on the agent
// clock (its steering time is set).
uint32_t ChCliWasSteeredRecently();

// The character record of the controlled agent, or null.
class CharBase;
CharBase* ChCliGetOwnCharacter();
