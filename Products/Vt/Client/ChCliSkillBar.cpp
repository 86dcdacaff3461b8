#include "ChCliSkillBar.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "EdError.h"

using namespace ChCli;

// The least of the skill module the commands and the bar windows need: bars
// kept by agent, filled by the relay handlers, with the flags word that
// marks slots in use and the bar's mode word. The skill lists stay with the
// skill module and are asked through the store queries.

namespace {

constexpr uint32_t kMapExplorable = 1;

// Agent 0 is a bar only while the views take no per-agent updates.
void CheckAgent(AgentId agent) { ASSERT(agent || (ChCliContextGet()->displayFlags & kChCliDisplayNoViews)); }

CSkillBar* Find(AgentId agent) {
    CheckAgent(agent);
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    return found ? &c->skillBars[at] : nullptr;
}

const ChCliSkillSlot* SlotOf(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const CSkillBar* bar = Find(agent);
    return bar ? &bar->slots[slot] : nullptr;
}

bool SlotFits(const char* caller, uint32_t slot) {
    return slot < kChCliSkillBarSlots || ChCliRefuse(caller, "slot %u above %u", slot, kChCliSkillBarSlots - 1);
}

// The uses of a bar's slot: explorable areas only, a skill in the slot.
bool UsableSlot(AgentId agent, uint32_t slot, CSkillBar** bar, uint32_t* result) {
    ASSERT(slot < kChCliSkillBarSlots);
    *result = ChCliMissionMap();
    if (*result != kMapExplorable)
        return false;
    *result = 0;
    *bar = Find(agent);
    return *bar && (*bar)->slots[slot].skill;
}

}  // namespace

bool ChCliSkillBarSet(AgentId agent, const ChCliSkillSlot slots[kChCliSkillBarSlots]) {
    ASSERT(slots);
    if (!agent)
        return ChCliRefuse("ChCliSkillBarSet", "skill bar without an agent");
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    CSkillBar bar = {agent, {}, 0, 0};
    for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
        bar.slots[i] = slots[i];
    if (found) {
        bar.mode = c->skillBars[at].mode;
        c->skillBars[at] = bar;
    } else {
        c->skillBars.Insert(at, bar);
    }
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

bool ChCliSkillBarSetMode(AgentId agent, uint32_t mode) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->skillBars, agent, &found);
    if (!found)
        return ChCliRefuse("ChCliSkillBarSetMode", "agent %u has no skill bar", agent);
    c->skillBars[at].mode = mode;
    return true;
}

void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* word) {
    ASSERT(skill && word);
    const ChCliSkillSlot* s = SlotOf(agent, slot);
    *skill = s ? s->skill : 0;
    *word = s ? s->word : 0;
}

uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotOf(agent, slot);
    return s ? s->timer : 0;
}

uint32_t ChCliGetSkillBarSlotWord(AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotOf(agent, slot);
    return s ? s->slotWord : 0;
}

uint32_t ChCliGetSkillBarSlotState(AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotOf(agent, slot);
    return s ? s->state : 0;
}

uint32_t ChCliIsSkillBarMode(AgentId agent, uint32_t value) {
    const CSkillBar* bar = Find(agent);
    return bar && bar->mode == value ? 1 : 0;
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

// ---- Bar commands ---------------------------------------------------------

uint32_t ChCliUseBarSkillOn(AgentId agent, uint32_t slot, AgentId target) {
    CSkillBar* bar;
    uint32_t result;
    if (!UsableSlot(agent, slot, &bar, &result))
        return result;
    const ChCliSkillSlot s = bar->slots[slot];
    ChCliSkillMarkUsed(agent, slot);
    const uint32_t words[4] = {agent, s.skill, s.word, target};
    return ChCliSendWords("ChCliUseBarSkillOn", kChCliMsgUseBarSkillOn, 4, words);
}

uint32_t ChCliUseBarSkill(AgentId agent, uint32_t slot) {
    CSkillBar* bar;
    uint32_t result;
    if (!UsableSlot(agent, slot, &bar, &result))
        return result;
    const ChCliSkillSlot s = bar->slots[slot];
    ChCliSkillMarkUsed(agent, slot);
    const uint32_t words[3] = {agent, s.skill, s.word};
    return ChCliSendWords("ChCliUseBarSkill", kChCliMsgUseBarSkill, 3, words);
}

uint32_t ChCliSetBarSkill(AgentId agent, uint32_t slot, uint32_t skill, uint32_t word) {
    if (!SlotFits("ChCliSetBarSkill", slot))
        return 0;
    if (CSkillBar* bar = Find(agent))
        bar->slots[slot] = {skill, word, 0, 0, 0};
    const uint32_t words[4] = {agent, slot, skill, word};
    return ChCliSendWords("ChCliSetBarSkill", kChCliMsgSetBarSkill, 4, words);
}

uint32_t ChCliLoadSkillBar(AgentId agent, uint32_t count, const uint32_t* skills) {
    if (count > kChCliSkillBarSlots)
        return ChCliRefuse("ChCliLoadSkillBar", "%u skills for a bar of %u", count, kChCliSkillBarSlots);
    ASSERT(skills || !count);
    if (CSkillBar* bar = Find(agent))
        for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
            bar->slots[i] = {i < count ? skills[i] : 0, 0, 0, 0, 0};
    uint32_t words[2 + kChCliSkillBarSlots] = {agent, count};
    for (uint32_t i = 0; i < count; ++i)
        words[2 + i] = skills[i];
    return ChCliSendWords("ChCliLoadSkillBar", kChCliMsgLoadSkillBar, 2 + count, words);
}

uint32_t ChCliMoveBarSkill(AgentId agent, uint32_t from, uint32_t to) {
    if (!SlotFits("ChCliMoveBarSkill", from) || !SlotFits("ChCliMoveBarSkill", to))
        return 0;
    uint32_t code = kChCliMsgMoveBarSkill;
    if (CSkillBar* bar = Find(agent)) {
        ChCliSkillSlot* s = bar->slots;
        if (s[to].skill)
            code = kChCliMsgSwapBarSkill;
        const ChCliSkillSlot moved = s[from];
        s[from] = code == kChCliMsgSwapBarSkill ? s[to] : ChCliSkillSlot{};
        s[to] = moved;
    }
    const uint32_t words[3] = {agent, from, to};
    return ChCliSendWords("ChCliMoveBarSkill", code, 3, words);
}

// ---- Skill lists ----------------------------------------------------------

uint32_t ChCliNextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]) {
    ASSERT(list && index && entry);
    auto next = ChCliGetStoreQueries().nextSkillListEntry;
    return next ? next(list, index, entry) : 0;
}

uint32_t ChCliIsSkillListed(uint32_t skill) {
    auto listed = ChCliGetStoreQueries().skillListed;
    return listed ? listed(skill) : 0;
}
