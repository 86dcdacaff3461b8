#pragma once
#include "Agent.h"
#include "FrApi.h"
#include "FrMouse.h"
#include "FrPayload.h"
#include "HudCodes.h"
#include <cstdint>

// The compass: the round radar map of the HUD. The game view makes it as
// its child 13 ("Compass", priority -1) with CompassFrameProc. It shows the
// ground around the player as a minimap disc under a compass rose, dots for
// the agents within 4500 world units, the player arrow and the active
// quest's marker, and lets the player arm a hero flag (0 = all heroes and
// henchmen, 1-7 = hero n, 8 = none) and place it on the compass, on a party
// member, in the world or on the world map. Main event context only.

enum : uint32_t {
    kCompassChildId = 13,
    kCompassModeNone = 8,
    kCompassFlagCount = 8,
};

// Control codes other windows send the compass (FrSendMessage).
// The 3-D view's click record (screen point in x, y), and the word set to 1
// when a flag was armed, which is then placed where the point's ray meets
// the world.
inline constexpr FrCode<const FrMouseMsg*, uint32_t*> kCompassPlaceAtScreen{70};
// Its other codes are in HudCodes.h.
// The drag that an armed mode is: it carries nothing.
inline constexpr FrDragWord<FrNone> kCompassDrag{0};

// A path of points of four words, of which x and y are read.
struct CompassPath {
    uint32_t count;
    const float (*points)[4];
};

uintptr_t CompassFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The flourish over a newly set quest marker (also the score windows'): the
// creation value points to its size in a float (65 on the compass); it
// plays for about a second and destroys its frame.
uintptr_t CompassQuestEffectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The agent of the player's n-th hero record (1-7); asserts n. 0 (logged)
// when the server has dismissed that hero since its button was armed.
AgentId CompassIntGetHeroAgent(uint32_t hero);
