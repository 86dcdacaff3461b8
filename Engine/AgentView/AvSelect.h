#pragma once
#include "Agent.h"
#include "MapOverlay.h"
#include "RtlMath.h"
#include <cstdint>
#include "FrPayload.h"

// Which agents the player has selected or is targeting automatically, and
// what the views show of it: the selected look (outline and ring), the
// marked and highlighted rings, and the UI event that tells the windows.
// The automatic target follows the hostiles in front of the camera near
// the focus point, or the nearest agent, when the UI enables either rule.
// Main event context only.

// The UI event of every change of the pair; its payload (valid only during
// the broadcast) is an AvSelectionEvent.
struct AvSelectionEvent {
    AgentId primary;  // the selected agent, else the automatic target
    uint32_t primaryChanged;
    AgentId autoTarget;
    uint32_t autoTargetChanged;
    AgentId selected;
    uint32_t selectedChanged;
    bool operator==(const AvSelectionEvent&) const = default;
};
static_assert(sizeof(AvSelectionEvent) == 24);
inline constexpr FrEvent<const AvSelectionEvent*> kAvEventSelection{0x10000020};

// The filter masks of the two automatic-target rules.
constexpr uint32_t kAvSelectHostileMask = 0x1f808;
constexpr uint32_t kAvSelectNearbyMask = 0x301FE80;

// Clears the state and loads the ring textures (with a graphics device);
// fills the views' selection places. Shutdown undoes both.
void AvSelectInit();
void AvSelectShutdown();

// Both agents must have views when non-zero. While views are hidden only a
// non-zero selection clears the agent waiting to be selected again.
void AvSetSelection(AgentId selected, AgentId autoTarget);
// Keeps the current automatic target. An agent without a view (the game
// server's word) is refused with a log line.
void AvSelectAgent(AgentId agent);
AgentId AvGetSelected();
AgentId AvGetAutoTarget();
AgentId AvGetOutlined();
AgentId AvGetSelectedOrAuto();
// The agent (with a view, or 0) takes the selected look.
void AvSetOutlined(AgentId agent);
void AvSetAutoHostile(bool on);
void AvSetAutoNearby(bool on);
// Per time step, in seconds.
void AvSelectUpdate(float dt);
// on: the views are being hidden; off: they are shown again.
void AvSelectSuspend(bool on);
// Only on explorable and mission maps, only agents with views, and never a
// character whose appearance forbids it.
bool AvSelectMaySelect(AgentId agent);
// The agent waiting for its character view to be made anew, 0 for none.
AgentId AvSelectGetPendingReselect();
void AvSelectViewCreated(AgentId agent);
void AvSelectViewRemoved(AgentId agent, bool isCharacter);
// After the agent's view changed (relation, death): its rings again.
void AvSelectRefreshAgent(AgentId agent);
// kind 0-2; null without a current map.
HMapOverlay AvSelectCreateRing(uint32_t kind, float radius);

// The score of a hostile at offset (from the focus point) for a camera
// looking along the unit flat direction: 0 when farther than 1250 units.
float AvSelectHostileScore(Vec2 offset, Vec2 flatDirection);
