#pragma once
#include "Agent.h"
#include "Array.h"
#include "ChCliSkillBar.h"
#include <cstdint>

// The skill module's records, kept in the character client context.

namespace ChCliSkill {

struct SkillBarSlot {
    uint32_t charge;
    uint32_t shownCharge;  // what the HUD draws; catches up with charge after a short delay
    uint32_t rechargeEnd;  // TimeGetMs of the end; 0 ready, kSkillRechargeDisabled
    uint32_t skill;        // 0 an empty slot
    uint32_t copy;
};

// key = skill * 0x10000 + copy; count at least 1.
struct PendingSkill {
    uint32_t key;
    uint32_t count;
};

// Bars live in an Array, which runs no constructor: a bar is made in place
// and its pending array freed by hand before the bar goes.
struct SkillBarRecord {
    AgentId agent;  // the key
    SkillBarSlot slots[kChCliSkillBarSlots];
    uint32_t bits;                // bit i belongs to slot i
    Array<PendingSkill> pending;  // ascending by key
    uint32_t activating;          // 0 to 7, or kSkillBarNoSlot
};

struct SkillCount {
    uint32_t skill;  // the key
    uint32_t count;  // 2 or more; a set bit without an entry is one copy
};

// The module's part of the character client context: the bar table, the
// skill inventory (bit set and copy counts) and the charge queue.
struct CSkillState {
    Array<SkillBarRecord> bars{4};   // ascending by agent
    Array<uint32_t> bits{16};        // bit n of word n / 32, trailing zero words trimmed
    Array<uint32_t> secondBits{16};  // the server's second set, asked only by message 0x82
    Array<SkillCount> counts{16};    // ascending by skill
    Array<AgentId> chargeQueue{4};   // agents whose shown charges wait to catch up
};

// The bar table with every pending array, and the inventory with both bit
// sets and its counts: emptied at the character client's reset, freed with
// its context.
void SkillBarTableFree(CSkillState* state);
void SkillInventoryFree(CSkillState* state);
// The agent's bar, or null.
SkillBarRecord* SkillBarFind(AgentId agent);

}  // namespace ChCliSkill

// The bar records as the 32-bit client lays them out: 47 words.
static_assert(sizeof(void*) != 4 || sizeof(ChCliSkill::SkillBarRecord) == 47 * 4);
