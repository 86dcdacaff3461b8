#pragma once
#include "GmCtlSkImage.h"
#include "ConstSkill.h"

// What the skill image reads of the world, the archive and the other
// windows, as one table that tests fill with their own answers.
struct GmCtlSkImageServices {
    uint32_t (*controlledAgent)();
    uint32_t (*selectedOrHover)();
    uint32_t (*hasView)(uint32_t agent);
    // The character's category, action state and status bits; 0 for an
    // agent that is no character.
    uint32_t (*charCategory)(uint32_t agent);
    uint32_t (*charAction)(uint32_t agent);
    uint32_t (*charStatusBits)(uint32_t agent);
    uint32_t (*mapEntryFlag)();
    // The appearance type byte of the item in equipment slot 0 of the
    // agent's item set; 0 with no weapon.
    uint32_t (*weaponType)(uint32_t agent);
    uint32_t (*agentItems)(uint32_t agent);  // the agent's item set; 0 for none
    uint32_t (*skillIconFile)(uint32_t skill);
    bool (*fileExists)(uint32_t fileId);  // in the default archive
    uint32_t (*deviceSetting19)();
};

GmCtlSkImageServices* GmCtlSkImageGetServices();
const GmCtlSkImageServices& GmCtlSkImageRealServices();

// Where the record keeps what the picture reads and the table does not
// name: the target conditions in the second word, the weapon mask in the
// first small byte.
inline uint32_t GmSkTargetConditions(const ConstSkill::CSkill* s) { return s->word1 & 0x1F; }
inline uint32_t GmSkWeaponMask(const ConstSkill::CSkill* s) { return s->small[0]; }
constexpr uint32_t kGmSkFlagElite = 0x4;
