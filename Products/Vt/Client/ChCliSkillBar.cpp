#include "ChCliSkillBar.h"
#include "ChCliLocal.h"
#include "EdError.h"

using namespace ChCli;

// The least of the skill module the commands need: bars kept by agent,
// filled by the relay handlers, with the flags word that marks slots in use.

namespace {

CSkillBar* Find(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    return found ? &c->skillBars[at] : nullptr;
}

}  // namespace

bool ChCliSkillBarSet(AgentId agent, const ChCliSkillSlot slots[kChCliSkillBarSlots]) {
    ASSERT(slots);
    if (!agent)
        return ChCliRefuse("ChCliSkillBarSet", "skill bar without an agent");
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    CSkillBar bar = {agent, {}, 0};
    for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
        bar.slots[i] = slots[i];
    if (found)
        c->skillBars[at] = bar;
    else
        c->skillBars.Insert(at, bar);
    return true;
}

bool ChCliSkillBarRemove(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    if (found)
        c->skillBars.RemoveAt(at);
    return true;
}

void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* word) {
    ASSERT(slot < kChCliSkillBarSlots && skill && word);
    const CSkillBar* bar = Find(agent);
    *skill = bar ? bar->slots[slot].skill : 0;
    *word = bar ? bar->slots[slot].word : 0;
}

uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const CSkillBar* bar = Find(agent);
    return bar ? bar->slots[slot].timer : 0;
}

uint32_t ChCliIsSkillBarSlotFlagged(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const CSkillBar* bar = Find(agent);
    return bar ? (bar->flags >> slot) & 1 : 0;
}

void ChCliSkillMarkUsed(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    if (CSkillBar* bar = Find(agent))
        bar->flags |= 1u << slot;
}
