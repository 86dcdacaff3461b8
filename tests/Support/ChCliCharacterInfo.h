#pragma once
#include "Agent.h"

// The map bounds the characters stand in (AgSetMapBounds).
constexpr float kChCliTestRect[4] = {-3072, -3072, 3072, 3072};

// The creation record of a character agent as the game server's creation
// message makes it: agent type 1 (by default), whose data word is the
// agent's name reference (an NPC or player entry), standing at x = id.
inline AgCreateInfo ChCliTestCharacterInfo(AgentId id, uint32_t nameRef, uint32_t type = 1, uint32_t allegiance = 0) {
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
    return info;
}
