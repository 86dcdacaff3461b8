#pragma once
#include "Agent.h"
#include <cstdint>

// The texts every skill display shares, built from the skill's table row:
// the type line, the description with its numbers for a rank or a range of
// ranks, the attribute or title line and times in quarter seconds. Also the
// rank an agent has for a skill, whether a skill may be used on the current
// map, and the use of a skill from a bar slot. Stateless; every text is an
// encoded string valid until the next release of the text buffers.

// Flag preference 50, "CheckSkillDescriptionUseConciseText": the concise
// descriptions when on, the full (long) ones when off.
constexpr uint32_t kGmSkPrefConciseText = 50;
constexpr uint32_t kGmSkPrefSealedSeed = 34;  // number preference "SealedSeed"
constexpr uint32_t kGmSkNoTypeLine = 1;     // text id: the skill has no type line

// skill != 0, agent != 0. A title skill's rank is 0 for an agent that is
// neither the player nor a hero held (refused and logged).
uint32_t GmSkGetAttributeRank(uint32_t skill, AgentId agent);
uint32_t GmSkIsUsableHere(uint32_t skill);
// slot 0..7. Any agent other than the local player's is refused and
// logged, with 0.
uint32_t GmSkUseBarSlot(AgentId agent, uint32_t slot);
float GmSkGetTimeSeconds(uint32_t skill);
const uint16_t* GmSkGetAttributeName(uint32_t skill);
const uint16_t* GmSkGetTypeName(uint32_t skill);
uint32_t GmSkGetTypeTextId(uint32_t skill, bool shortForm);
const uint16_t* GmSkDescribe(uint32_t skill);
const uint16_t* GmSkDescribeAtRank(uint32_t skill, uint32_t rank);
const uint16_t* GmSkDescribeRanks(uint32_t skill, uint32_t firstRank, uint32_t lastRank, bool longForm);
// seconds >= 0.
const uint16_t* GmSkFormatSeconds(float seconds);
// One number of a description: the value at rank r1, or the range from r1 to
// r2, in green when it grows with the rank.
const uint16_t* GmSkFormatValue(uint32_t base, uint32_t top, uint32_t r1, uint32_t r2);

// The fields of a skill's row that the texts read beyond the named ones.
namespace ConstSkill {
struct CSkill;
}
uint32_t GmSkChapter(const ConstSkill::CSkill* s);
uint32_t GmSkAttackCompat(const ConstSkill::CSkill* s);
uint32_t GmSkComboState(const ConstSkill::CSkill* s);
uint32_t GmSkTargetKind(const ConstSkill::CSkill* s);
uint32_t GmSkLinkedSkill(const ConstSkill::CSkill* s);
