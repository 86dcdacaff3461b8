#pragma once
#include "Agent.h"
#include <gtest/gtest.h>

// Character agents as the game server's creation message makes them, for
// tests that fill the character client through its receive handlers: agent
// type 1, whose data word is the agent's name reference (an NPC or player
// entry). The current property set must have the agent engine's and the
// character client's slots; the agents go with the set.

constexpr float kChCliTestRect[4] = {-3072, -3072, 3072, 3072};

// Once per set, before its first agent.
inline void ChCliTestSetMapBounds() { ASSERT_TRUE(AgSetMapBounds(kChCliTestRect)); }

inline void ChCliTestMakeCharacter(AgentId id, uint32_t nameRef, uint32_t type = 1, uint32_t allegiance = 0) {
    AgCreateInfo info{};
    info.id = id;
    info.dataWord = nameRef;
    info.type = type;
    info.position = {float(id), 0, 0, 0};
    info.facing[0] = 1;
    info.facingMode = 1;
    info.speed = 200;
    info.speedFactor = 1;
    info.collisionRadius = 20;
    info.allegiance = allegiance;
    info.allyRadius = 10;
    info.baseTime = AgGetTime();
    info.goal = info.destination = kAgNoPos;
    ASSERT_TRUE(AgCreateAgent(&info));
}
