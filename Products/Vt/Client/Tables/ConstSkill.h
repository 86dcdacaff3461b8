#pragma once
#include "ConstTable.h"
#include <cstdint>

// The skill table and its rules: value scaling by attribute rank and the
// skill bar's conflicts. Read-only static data; the accessors assert their
// bounds (the table's rows, ConstSkillTable) and return pointers that stay
// valid while the rows are in force.

namespace ConstSkill {

// One skill, 160 bytes, laid out as the tables are written.
struct CSkill {
    uint32_t id;  // equals the row
    uint32_t word1;
    uint8_t group;  // bit index into the account's unlocked groups
    uint8_t pad0[3];
    uint32_t type;   // 0..29
    uint32_t flags;  // kConstSkillFlag...
    uint32_t values0[5];
    uint8_t profession;  // 0 none, 1..10
    uint8_t attribute;   // the attribute that scales it; 51 none
    uint8_t title;       // the title that scales it; 48 none
    uint8_t pad1;
    uint32_t sortNumber;
    uint8_t small[3];
    uint8_t kind;  // 0..3; template codes accept kind 1 only
    uint8_t shownNumber;  // 5, 10, 15, 20 or 99 for none
    uint8_t energyIndex;  // into the energy cost table; 0 = none
    uint8_t furtherCost;
    uint8_t pad2;
    uint16_t adrenaline;  // used when energyIndex is 0
    uint16_t pad3;
    float time;  // seconds
    uint32_t word17;
    uint32_t thirdPair[2];  // {value at rank 0, value at rank 15}
    uint32_t recharge;      // not shown when 0 or 0x7FFFFFFF
    uint32_t values1[2];
    uint32_t word23;
    uint32_t scaled[4];  // two pairs {value at rank 0, value at rank 15}
    uint32_t values2[2];
    uint32_t modelIds[6];
    uint32_t values3[2];
    uint32_t nameId;
    uint32_t descriptionIds[2];  // full, concise
};
static_assert(sizeof(CSkill) == 160);

}  // namespace ConstSkill

constexpr uint32_t kConstSkillCount = 3422;  // shipped rows; also the id of no skill
constexpr uint32_t kConstSkillFlagOnePerBar = 0x4;
constexpr uint32_t kConstSkillFlagRepeatable = 0x10;  // may stand on a bar more than once
constexpr uint32_t kConstSkillFlagThreePerBar = 0x80000;
constexpr uint32_t kConstSkillTitleNone = 48;

// The rows behind the lookups, by skill id. A skill id from outside is
// checked against its Count() before ConstSkillGet.
ConstTable<ConstSkill::CSkill>& ConstSkillTable();
const ConstSkill::CSkill* ConstSkillGet(uint32_t skill);  // < ConstSkillTable().Count()
const uint32_t* ConstSkillEnergyCost(uint32_t index);     // < 19
// The value at an attribute rank between the values at ranks 0 and 15;
// never below 0.
int32_t ConstSkillScale(int32_t rank, int32_t low, int32_t high);
uint32_t ConstSkillIsSpecialType(uint32_t type);
// Bit i set: bar slot i conflicts with placing skill in slot (0..7). The
// skill and every bar entry must have a row (asserted).
uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t bar[8]);
