#pragma once
#include "GmSkHelpers.h"

// What the skill helpers read of the character, map and agent clients and
// the input, as one table that tests fill with their own answers.
struct GmSkHelpersServices {
    uint32_t (*prefFlag)(uint32_t index);
    uint32_t (*prefNumber)(uint32_t index);
    uint32_t (*mapId)();
    uint32_t (*mapKindFive)();
    uint32_t (*instanceFlag)();
    uint32_t (*altChapterMask)();  // the character uses the second chapter mask
    uint32_t (*chapterMask)();
    uint32_t (*chapterMask2)();
    uint32_t (*primaryProfession)(AgentId agent);
    AgentId (*localAgent)();
    uint32_t (*isHero)(AgentId agent);
    int32_t (*attributeRank)(AgentId agent, uint32_t attribute);  // < 0 without a row
    // The title's points and maximum points, false when the character lacks it.
    bool (*titlePoints)(uint32_t title, uint32_t* points, uint32_t* maximum);
    void (*barSlot)(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
    uint32_t (*calloutKeyHeld)();
    AgentId (*selected)();
    AgentId (*hovered)();
    bool (*hasView)(AgentId agent);
    uint32_t (*validTarget)(uint32_t kind, AgentId agent);
    void (*select)(AgentId agent);
    uint32_t (*useSkill)(AgentId agent, uint32_t slot, AgentId target, uint32_t callout);
};

GmSkHelpersServices* GmSkHelpersGetServices();
const GmSkHelpersServices& GmSkHelpersRealServices();
