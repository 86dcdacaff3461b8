#pragma once
#include "AvApi.h"
#include "AvAgent.h"

// The character record and the hand-over of character calls, shared by the
// API's files.

// One per agent that the character part has heard of; it outlives views.
struct AvBar {
    float capRate;      // change of the cap per second
    float currentRate;  // change of the current value per second
    float cap;          // 0..1
    float current;      // 0..1
    uint32_t maximum;   // points
};
struct AvCharData {
    uint16_t guild;
    uint8_t primary;
    uint8_t secondary;
    uint8_t level;  // 255 until reported
    uint8_t team;
    uint8_t reserved;
    uint8_t pose;
    AvBar energy;
    AvBar health;
    uint32_t state;  // 0x10 dead
    uint32_t dataWord;
};

constexpr uint32_t kAvCharStateDead = 0x10;

// The agent's record, made on first use; null for agent 0.
AvCharData* AvCharDataGet(AgentId agent);
// Without making one.
const AvCharData* AvCharDataFind(AgentId agent);
void AvCharDataFreeAll();
// Hands the call to the character view's part.
void AvCharForward(IAgentView* view, const AvCharCall& call);
