/*
 * Skill bars live in the context's skillBars and are found by bisecting on the agent. The relay
 * handlers write them through ChCliSkillBarSet, Remove and SetMode. The getters read one field of
 * a slot, or give 0 when the agent has no bar. Each bar command first changes the local bar where
 * one exists, then asks ChCliCanSend, then sends through CharMsg. The use commands act only on
 * explorable maps and flag the slot they use. Skill-list queries are passed to the attached store
 * queries and answer 0 when none is attached.
 */
#include "ChCliSkillBar.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "EdError.h"

using namespace ChCli;

// The least of the skill module the commands and the bar windows need: bars
// kept by agent, filled by the relay handlers, with the flags word that
// marks slots in use and the bar's mode word. The skill lists stay with the
// skill module and are asked through the store queries.

namespace {

// This is the value ChCliMissionMap must return before a bar slot may be used.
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

// Gives null when the agent has no bar, so callers fall back to 0.
const ChCliSkillSlot* SlotOf(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const CSkillBar* bar = Find(agent);
    return bar ? &bar->slots[slot] : nullptr;
}

// Because of short-circuiting, ChCliRefuse runs only for an out-of-range slot. Its answer then
// becomes the result.
bool SlotFits(const char* caller, uint32_t slot) {
    return slot < kChCliSkillBarSlots || ChCliRefuse(caller, "slot %u above %u", slot, kChCliSkillBarSlots - 1);
}

// The uses of a bar's slot: explorable areas only, a skill in the slot.
bool UsableSlot(AgentId agent, uint32_t slot, CSkillBar** bar, uint32_t* result) {
    // On a non-explorable map, result holds the map kind and the commands return it. On an
    // explorable map, result is 0, which is also returned when there is no bar or the slot is
    // empty.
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
    // Every field other than the agent and the copied slots starts at 0. A replaced bar keeps its
    // mode but not its other fields.
    CSkillBar bar = {agent, {}, 0, 0};
    for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
        bar.slots[i] = slots[i];
    if (found) {
        bar.mode = c->skillBars[at].mode;
        c->skillBars[at] = bar;
    } else {
        // Inserting at the bisect position keeps the bars in the order the bisect search relies
        // on.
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
    // Removing an agent that has no bar still succeeds.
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
    // Reads bit slot of the flags. For example, flags 0b1000 gives 1 for slot 3 and 0 for slot 2.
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
    // The slot is flagged before the send check, so it stays flagged even when ChCliCanSend
    // refuses.
    ChCliSkillMarkUsed(agent, slot);
    if (!ChCliCanSend("ChCliUseBarSkillOn", kChCliMsgUseBarSkillOn))
        return 0;
    CharMsgSend20(agent, s.skill, s.word, target);
    return 1;
}

uint32_t ChCliUseBarSkill(AgentId agent, uint32_t slot) {
    CSkillBar* bar;
    uint32_t result;
    if (!UsableSlot(agent, slot, &bar, &result))
        return result;
    const ChCliSkillSlot s = bar->slots[slot];
    ChCliSkillMarkUsed(agent, slot);
    if (!ChCliCanSend("ChCliUseBarSkill", kChCliMsgUseBarSkill))
        return 0;
    CharMsgSend21(agent, s.skill, s.word);
    return 1;
}

uint32_t ChCliSetBarSkill(AgentId agent, uint32_t slot, uint32_t skill, uint32_t word) {
    if (!SlotFits("ChCliSetBarSkill", slot))
        return 0;
    // The local slot changes only when the agent has a bar, and its other three words are reset to
    // 0. The message is sent either way.
    if (CSkillBar* bar = Find(agent))
        bar->slots[slot] = {skill, word, 0, 0, 0};
    if (!ChCliCanSend("ChCliSetBarSkill", kChCliMsgSetBarSkill))
        return 0;
    CharMsgSend62(agent, slot, skill, word);
    return 1;
}

uint32_t ChCliLoadSkillBar(AgentId agent, uint32_t count, const uint32_t* skills) {
    if (count > kChCliSkillBarSlots)
        return ChCliRefuse("ChCliLoadSkillBar", "%u skills for a bar of %u", count, kChCliSkillBarSlots);
    ASSERT(skills || !count);
    // Slots from count onward are emptied. For example, count 3 fills slots 0-2 and clears the
    // rest.
    if (CSkillBar* bar = Find(agent))
        for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
            bar->slots[i] = {i < count ? skills[i] : 0, 0, 0, 0, 0};
    if (!ChCliCanSend("ChCliLoadSkillBar", kChCliMsgLoadSkillBar))
        return 0;
    CharMsgSend63(agent, count, skills);
    return 1;
}

// The server hears which skills moved: both slots' skills when two trade
// places (0x64), else the one skill and the slot it goes to (0x65).
uint32_t ChCliMoveBarSkill(AgentId agent, uint32_t from, uint32_t to) {
    if (!SlotFits("ChCliMoveBarSkill", from) || !SlotFits("ChCliMoveBarSkill", to))
        return 0;
    CSkillBar* bar = Find(agent);
    if (!bar)
        return ChCliRefuse("ChCliMoveBarSkill", "agent %u has no skill bar", agent);
    ChCliSkillSlot* s = bar->slots;
    const ChCliSkillSlot a = s[from], b = s[to];
    // If both slots are empty, nothing is sent and the bar is unchanged.
    if (!a.skill && !b.skill)
        return 0;
    // The code checked with ChCliCanSend is the one for the message sent below.
    const uint32_t code = a.skill && b.skill ? kChCliMsgMoveBarSkill : kChCliMsgSwapBarSkill;
    if (!ChCliCanSend("ChCliMoveBarSkill", code))
        return 0;
    if (a.skill && b.skill)
        CharMsgSend64(agent, a.skill, a.word, b.skill, b.word);
    else if (a.skill)
        CharMsgSend65(agent, a.skill, a.word, to);
    else
        CharMsgSend65(agent, b.skill, b.word, from);
    // The swap is applied only after the send. If the check refuses, both slots stay as they were.
    // For example, moving slot 2's skill to an empty slot 5 sends that skill with slot 5, and slot
    // 2 is then empty.
    s[from] = b;
    s[to] = a;
    return 1;
}

// ---- Skill lists ----------------------------------------------------------

uint32_t ChCliNextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]) {
    ASSERT(list && index && entry);
    // A null entry means the skill module has not attached its queries, and the answer is 0.
    auto next = ChCliGetStoreQueries().nextSkillListEntry;
    return next ? next(list, index, entry) : 0;
}

uint32_t ChCliIsSkillListed(uint32_t skill) {
    auto listed = ChCliGetStoreQueries().skillListed;
    return listed ? listed(skill) : 0;
}
