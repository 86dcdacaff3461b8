#pragma once
#include "GmSkBar.h"
#include "RtlMath.h"
#include <cstdint>

// What the bar reads of the character client, the map client and the
// in-game windows, and the requests it makes, as one table that tests fill
// with a bar of their own.
struct GmSkBarServices {
    void (*getSlot)(uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
    void (*setSlot)(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
    void (*moveSlot)(uint32_t agent, uint32_t from, uint32_t to);
    uint32_t (*missionMap)();  // 0 outpost or town, 1 explorable area or mission
    uint32_t (*mapId)();
    uint32_t (*adrenaline)(uint32_t agent, uint32_t slot);
    uint32_t (*slotBit)(uint32_t agent, uint32_t slot);
    uint32_t (*pending)(uint32_t agent, uint32_t slot);
    uint32_t (*activating)(uint32_t agent, uint32_t slot);
    uint32_t (*rechargeLeft)(uint32_t agent, uint32_t slot);  // ms
    uint32_t (*usableHere)(uint32_t skill);
    uint32_t (*controlledAgent)();
    uint32_t (*isHero)(uint32_t agent);
    uint32_t (*selectedOrHover)();
    uint32_t (*actionKeyDown)();
    uint32_t (*skillCopies)(uint32_t skill);
    uint32_t (*prefFlag)(uint32_t index);
    uint32_t (*prefNumber)(uint32_t index);
    void (*useSlot)(uint32_t agent, uint32_t slot);
    void (*heroToggle)(uint32_t agent, uint32_t slot);
    void (*heroCancel)(uint32_t agent, uint32_t slot);
    void (*heroUse)(uint32_t agent, uint32_t slot, uint32_t target);
    void (*agentAction)(uint32_t action, uint32_t agent);
    void (*showMessage)(uint32_t channel, const uint16_t* text);
    FrProc tipSkill;  // the skill tooltip; null for none yet
    uint32_t (*skillUnlocked)(uint32_t skill);  // on the account
};

GmSkBarServices* GmSkBarGetServices();
const GmSkBarServices& GmSkBarRealServices();

// The tooltip placement of the bar's art row for a slot's tooltip.
void GmSkBarTipPlacement(uint32_t orientation, uint32_t mode, uint32_t* kind, uint32_t* value, Vec2* offset);
