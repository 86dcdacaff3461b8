#pragma once
#include "Agent.h"
#include <cstdint>

// The skill bars of the player's character, heroes and pets: eight slots
// per agent, each a skill, a second word the server pairs with it and the
// slot's timer (0 ready). Main event context only.

enum : uint32_t { kChCliSkillBarSlots = 8 };

struct ChCliSkillSlot {
    uint32_t skill;  // 0 an empty slot
    uint32_t word;
    uint32_t timer;
};

// The relay side: replaces the agent's bar (agent 0 refused, logged).
bool ChCliSkillBarSet(AgentId agent, const ChCliSkillSlot slots[kChCliSkillBarSlots]);
bool ChCliSkillBarRemove(AgentId agent);

// Both 0 for an agent without a bar. slot at most 7.
void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* word);
uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot);
// The bit of the bar's flags word numbered by the slot; set while a use of
// the slot waits for the server's answer.
uint32_t ChCliIsSkillBarSlotFlagged(AgentId agent, uint32_t slot);
void ChCliSkillMarkUsed(AgentId agent, uint32_t slot);
