#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include <cmath>

// The own character's local action, as far as the commands need it: the
// player sees a move or a stop at once on the display world, before the
// server answers. A character the server holds in place does not move.

namespace {

constexpr float kTurnRate = 3.14159265f;  // rad/s at full rate
constexpr uint32_t kActionFlagUi = 1u << 2;

bool Held(const ChCliCharacterRecord* record) { return (record->flags & kChCliCharHeld) != 0; }

}  // namespace

void ChCliCharStop(ChCliCharacterRecord* record) {
    ASSERT(record);
    AgStopAgent(record->agent, 0);
    CharBaseClearWaypoints(&record->base);
    FrBroadcast(kChCliEventCharStopped, record->agent, 0);
}

uint32_t ChCliCharMoveToPoint(ChCliCharacterRecord* record, const AgPos& goal) {
    ASSERT(record);
    if (Held(record))
        return 0;
    AgMoveAgent(record->agent, &goal, 1.0f, 1, 0);
    return 1;
}

uint32_t ChCliCharMoveDirection(ChCliCharacterRecord* record, const float move[2], uint32_t) {
    ASSERT(record && move);
    if (Held(record))
        return 0;
    AgPos goal;
    AgGetAgentPlane(&goal, record->agent);
    goal.x += move[0];
    goal.y += move[1];
    AgMoveAgent(record->agent, &goal, 1.0f, 1, 0);
    return 1;
}

void ChCliCharTurn(ChCliCharacterRecord* record, float rate) {
    ASSERT(record);
    if (rate == 0 || Held(record)) {
        AgStopTurning(record->agent, 0);
        return;
    }
    AgTurnAgent(record->agent, 0, std::copysign(INFINITY, rate), std::fabs(rate) * kTurnRate);
}

void ChCliCharSetGoal(ChCliCharacterRecord* record, uint32_t a, uint32_t b) {
    ASSERT(record);
    record->goal[0] = a;
    record->goal[1] = b;
}

void ChCliCharSetActionFlag(ChCliCharacterRecord* record, uint32_t set) {
    ASSERT(record);
    if (set)
        record->actionFlags |= kActionFlagUi;
    else
        record->actionFlags &= ~kActionFlagUi;
}

void ChCliCharNoteSync(ChCliCharacterRecord* record) {
    ASSERT(record);
    const uint32_t now = AgGetTime();
    record->syncTime = now ? now : 1;
}
