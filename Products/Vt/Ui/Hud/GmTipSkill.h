#pragma once
#include "Agent.h"
#include "FrApi.h"
#include <cstdint>

// The skill tooltip: a skill's name, its statistic icons and its
// description, attached to a frame with FrSetTip(frame, 0, GmTipSkillProc,
// &record, sizeof record). In mode 0 the description follows the agent's
// rank for the skill while shown; all modes follow the long-text preference.
enum : uint32_t {
    kGmTipSkillHintUse = 0x1,    // append how to use it from the bar
    kGmTipSkillHintOther = 0x2,  // append the other bar hint
};
enum : uint32_t {
    kGmTipSkillAtOwnRank = 0,
    kGmTipSkillOverRanks = 1,
    kGmTipSkillAtLevel = 2,
};
struct GmTipSkillRecord {
    uint32_t skill;  // not 0
    uint32_t flags;  // kGmTipSkillHint..., at most one
    uint32_t mode;   // kGmTipSkill...
    AgentId agent;   // whose rank mode 0 reads
    uint32_t level;  // the rank mode 2 shows
};
static_assert(sizeof(GmTipSkillRecord) == 20);

// Child ids of the skill tooltip: the statistic icons carry their kind.
enum : int32_t {
    kGmTipSkillName = 12,
    kGmTipSkillDescription = 11,
};

uintptr_t GmTipSkillProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The upkeep tooltip of a maintained buff: the skill's name, the agent it is
// kept on and a fixed hint line.
struct GmUpkeepInfoRecord {
    uint32_t buff;
    uint32_t skill;
    AgentId target;
};
uintptr_t GmUpkeepInfoProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The skill tooltip's width: the name's, the statistic icons' (each at
// least 35) and 2 more; the description's width at 200 when that is wider
// and the rest narrower than 200. descriptionAt200 is measured only then.
float GmTipSkillWidth(float nameWidth, float statWidths, float (*descriptionAt200)(const void* user),
                      const void* user);

// The description the skill tooltip shows for its record.
const uint16_t* GmTipSkillDescription(const GmTipSkillRecord& record);
