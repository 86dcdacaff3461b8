#pragma once
#include "Agent.h"
#include "ChCliCharacterInfo.h"
#include <gtest/gtest.h>

// Character agents as the game server's creation message makes them, for
// tests that fill the character client through its receive handlers: agent
// type 1, whose data word is the agent's name reference (an NPC or player
// entry). The current property set must have the agent engine's and the
// character client's slots; the agents go with the set.

// Once per set, before its first agent.
inline void ChCliTestSetMapBounds() { ASSERT_TRUE(AgSetMapBounds(kChCliTestRect)); }

inline void ChCliTestMakeCharacter(AgentId id, uint32_t nameRef, uint32_t type = 1, uint32_t allegiance = 0) {
    const AgCreateInfo info = ChCliTestCharacterInfo(id, nameRef, type, allegiance);
    ASSERT_TRUE(AgCreateAgent(&info));
}
