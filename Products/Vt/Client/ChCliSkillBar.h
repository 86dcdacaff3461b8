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
    uint32_t slotWord;  // what the bar windows show beside the skill
    uint32_t state;
};

// The relay side: replaces the agent's bar (agent 0 refused, logged).
bool ChCliSkillBarSet(AgentId agent, const ChCliSkillSlot slots[kChCliSkillBarSlots]);
bool ChCliSkillBarRemove(AgentId agent);
// The bar's mode word (the skill module keeps one per bar); false, logged,
// for an agent without a bar.
bool ChCliSkillBarSetMode(AgentId agent, uint32_t mode);

// Both 0 for an agent without a bar. slot at most 7.
void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* word);
uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot);
// The bit of the bar's flags word numbered by the slot; set while a use of
// the slot waits for the server's answer.
uint32_t ChCliIsSkillBarSlotFlagged(AgentId agent, uint32_t slot);
void ChCliSkillMarkUsed(AgentId agent, uint32_t slot);
uint32_t ChCliGetSkillBarSlotWord(AgentId agent, uint32_t slot);
uint32_t ChCliGetSkillBarSlotState(AgentId agent, uint32_t slot);
// 1 when the bar's mode word equals value; 0 without a bar.
uint32_t ChCliIsSkillBarMode(AgentId agent, uint32_t value);
// Agent 0 names no bar; it may be asked only while per-agent display
// updates are kept from the views (display flags bit 1).

// The bar commands: each checks the bar, updates it as the server will,
// then sends. The uses go only in explorable areas (else the instance kind
// comes back); an empty slot, or an agent without a bar, sends nothing (0).
uint32_t ChCliUseBarSkillOn(AgentId agent, uint32_t slot, AgentId target);  // 0x20
uint32_t ChCliUseBarSkill(AgentId agent, uint32_t slot);                    // 0x21
// Puts skill with its second word into the slot (0x62); a slot above 7 is
// refused (0, logged).
uint32_t ChCliSetBarSkill(AgentId agent, uint32_t slot, uint32_t skill, uint32_t word);
// Loads up to eight skills into slots 0.. in order, the rest emptied (0x63,
// used when a skill template is applied); more than eight are refused.
uint32_t ChCliLoadSkillBar(AgentId agent, uint32_t count, const uint32_t* skills);
// Moves the skill of one slot to another: onto an empty slot as a move
// (0x64), onto a held one as a swap (0x65); slots above 7 are refused.
uint32_t ChCliMoveBarSkill(AgentId agent, uint32_t from, uint32_t to);
enum : uint32_t {
    kChCliMsgUseBarSkillOn = 0x20,
    kChCliMsgUseBarSkill = 0x21,
    kChCliMsgSetBarSkill = 0x62,
    kChCliMsgLoadSkillBar = 0x63,
    kChCliMsgMoveBarSkill = 0x64,
    kChCliMsgSwapBarSkill = 0x65,
};

// The skill lists: entries of the first list, then the two-word items.
// *list and *index start at 0 and are advanced; 1 and entry = {skill or
// first word, 0 or second word}, 0 at the end. Forwarded to the skill
// module's lists (0 until it is attached).
uint32_t ChCliNextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]);
uint32_t ChCliIsSkillListed(uint32_t skill);
