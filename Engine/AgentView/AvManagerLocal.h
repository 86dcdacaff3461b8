#pragma once
#include "AvManager.h"
#include "Pool.h"

// The manager's module state, shared by its files only.

struct AvTargetCycle {
    IAgentView* current = nullptr;
    uint32_t mask = 0;
    float playerX = 0;
    float playerY = 0;
    float playerAngle = 0;  // 0 to 2 pi
    List cycled;            // through cycleLink
};

struct AvManagerState {
    bool active = false;
    bool usePartition = true;
    Array<IAgentView*> table{64};  // slot = agent id
    List chars;                    // views of type 219, through typeLink
    List others;
    CPartition partition;
    Array<HHandle> frameModels{64};  // graphics models gathered this frame, one reference each
    Array<HHandle> released{64};     // models of removed views, closed at the next update
    Array<IAgentView*> hover{64};    // views carrying the hover flag
    Array<IAgentView*> rectScratch{64};
    AgentId controlled = 0;
    AgentId observed = 0;
    Vec3 focus{0, 0, 0};
    uint32_t filterA = 0;
    uint32_t filterB = 0;
    uint32_t mode = 0;
    int32_t hideLevel = 0;
    uint32_t engaged = 0;
    uint32_t status = 0;
    int32_t frameStamp = -1;  // of the last gathering; -1 before any
    AvTargetCycle cycle;
    Pool actions;
    Pool effects;
};

extern AvManagerState s_av;

// Drawn this frame by the partition's visibility (always, while the
// partition is switched off).
bool AvViewStamped(const IAgentView* view);
// The view leaves the target cycle, which moves on when it was current.
void AvCycleRemove(IAgentView* view);
// Observing: false when the game state has no marker for the agent.
bool AvObserveAgentLocal(AgentId agent, AvMapMarker* marker);
