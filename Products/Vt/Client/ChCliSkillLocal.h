#pragma once
#include "Agent.h"
#include "Array.h"
#include "ChCliSkillBar.h"
#include <cstdint>

// The skill module's records, kept in the character client context.

namespace ChCliSkill {

struct CSlot {
    uint32_t charge;
    uint32_t shownCharge;  // what the HUD draws; catches up with charge after a short delay
    uint32_t rechargeEnd;  // TimeGetMs of the end; 0 ready, kSkillRechargeDisabled
    uint32_t skill;        // 0 an empty slot
    uint32_t copy;
};

// key = skill * 0x10000 + copy; count at least 1.
struct CPending {
    uint32_t key;
    uint32_t count;
};

// Bars live in an Array, which runs no constructor: a bar is made in place
// and its pending array freed by hand before the bar goes.
struct CBar {
    AgentId agent;  // the key
    CSlot slots[kChCliSkillBarSlots];
    uint32_t bits;                 // bit i belongs to slot i
    Array<CPending> pending;       // ascending by key
    uint32_t activating;           // 0 to 7, or kSkillBarNoSlot
};

struct CCount {
    uint32_t skill;  // the key
    uint32_t count;  // 2 or more; a set bit without an entry is one copy
};

struct CState {
    Array<CBar> bars{4};          // ascending by agent
    Array<uint32_t> bits{16};     // the inventory: bit n of word n / 32, trailing zero words trimmed
    Array<uint32_t> secondBits{16};  // kept as the server sent it, read by nothing
    Array<CCount> counts{16};     // ascending by skill
    Array<AgentId> chargeQueue{4};  // agents whose shown charges wait to catch up
};

// The bar table with every pending array, and the inventory with both bit
// sets and its counts: emptied at the character client's reset, freed with
// its context.
void SkillBarTableFree(CState* state);
void SkillInventoryFree(CState* state);
// The agent's bar, or null.
CBar* SkillBarFind(AgentId agent);

}  // namespace ChCliSkill

// The bar records as the 32-bit client lays them out: 47 words.
static_assert(sizeof(void*) != 4 || sizeof(ChCliSkill::CBar) == 47 * 4);
