#pragma once
#include <cstdint>
#include "Agent.h"

// What the attribute windows read of the map client, in one place so that
// tests can put their own answers in place (AttribResetServices puts the
// real ones back).
struct AttribServices {
    uint32_t (*missionMap)();    // non-zero inside an explorable or mission instance
    uint32_t (*mapFlags)();      // the current map's flags
    uint32_t (*instanceFlag)();  // attributes may be lowered inside the instance
};
AttribServices& AttribGetServices();
void AttribResetServices();

// The row data every part of a row is made with.
struct AttribRowData {
    AgentId agent;
    uint32_t attribute;
};
