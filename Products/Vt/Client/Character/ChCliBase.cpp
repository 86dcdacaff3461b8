/*
 * Moves a character's agent through a table of track functions. By default the table calls the
 * agent and map engines, and CharBaseSetTrack can replace it. Steering and click-to-move ask the
 * map for a path, skip points already near the start, pass the path to the track under a new
 * sequence number, and buffer every point after the first in the waypoints. When the track reports
 * that sequence done, CharBaseOnPathDone passes the buffer on, and any other report clears it. Two
 * timers, the auto-face turn check and the heading refresh, live as bits in timerFlags with due
 * times; they run from OnTimer and are rescheduled through the track.
 */
#include "AvApi.h"
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "EdError.h"
#include <cmath>
#include <cstring>
#include <new>

// The controlled character's movement: steering and click-to-move paths,
// the waypoint buffer, keyboard turns and the auto-face timers. What the
// object does on entering and leaving the world is in ChCliBaseAgent.cpp.

namespace {

constexpr float kPi = 3.14159265f;
// Heading differences in thirds of a half turn.
constexpr float kThirds = 0.47746482f;
// The lowest factor CharBaseTurnFactor returns: a path at right angles to the last steering still
// moves at this fraction of speed.
constexpr float kMinWalkTurn = 0.33f;
// A steering target that moved less than this (squared) is the same one.
constexpr float kSameTarget = 0.0003f;
constexpr uint32_t kNoSlotItemKind = 46;

// Clamps count to kCharBaseWaypoints and speed to the range 0.01 to 1; each point keeps its plane,
// and its fourth field is set to 0.
void TrackSetPath(AgentId agent, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t,
                  uint32_t sequence) {
    // The track walks to the first point and reports it with the sequence
    // number; the rest stay buffered here.
    if (!count)
        return;
    AgPos path[kCharBaseWaypoints];
    if (count > kCharBaseWaypoints)
        count = kCharBaseWaypoints;
    for (uint32_t i = 0; i < count; ++i)
        path[i] = {points[i].x, points[i].y, points[i].plane, 0};
    AgSetPath(agent, path, count, speed < 0.01f ? 0.01f : speed > 1 ? 1.0f : speed, sequence);
}
void TrackSettle(AgentId agent) { AgTrackSettle(agent); }
void TrackTurn(AgentId agent, float angle, float rate) { AgTurnAgent(agent, 0, angle, rate); }
void TrackStopTurning(AgentId agent) { AgStopTurning(agent, 0); }
void TrackFacing(AgentId agent, float facing[2]) { AgGetAgentFacing(facing, agent); }
void TrackVelocity(AgentId agent, float velocity[2]) { AgGetAgentVelocity(velocity, agent); }
void TrackPosition(AgentId agent, AgPos* position) { AgGetAgentPlane(position, agent); }
// Returns how many points MapTraceMove wrote, which is at most max.
uint32_t TrackPathAlong(const MapPlanePos* from, const float move[2], uint32_t max, MapPlanePos* points) {
    uint32_t count = 0;
    MapTraceMove(from, move, 0, max, &count, points);
    return count;
}
float TrackWalkDistance(const MapPlanePos* from, const MapPlanePos* to) {
    return MapQueryPathDistance(from, to, kCharBaseNearStart, 0);
}
uint32_t TrackPathTo(const MapPlanePos* from, const MapPlanePos* to, uint32_t max, MapPlanePos* points) {
    uint32_t count = 0;
    MapFindPath(from, to, kCharBasePathCost, max, &count, points);
    return count;
}
void TrackSetTarget(AgentId agent, const float target[2], uint32_t moveType) {
    AgSetAgentTarget(agent, target, moveType);
}
uint32_t TrackTime() { return AgGetTime(); }
void TrackSchedule(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* due) {
    AgTimerSetEarliest(node, mask, count, due);
}

// Aggregate initialisation, so the order of the functions must match the order of CharBaseTrack's
// members.
const CharBaseTrack kAgentTrack = {TrackSetPath,  TrackSettle,       TrackTurn,   TrackStopTurning, TrackFacing,
                                   TrackVelocity, TrackPosition,     TrackPathAlong, TrackWalkDistance,
                                   TrackPathTo,   TrackSetTarget,    TrackTime,   TrackSchedule};
// Main event context only.
const CharBaseTrack* s_track = &kAgentTrack;

bool CanAct(const CharBase* base) { return !(base->charFlags & kCharBaseFlagCannotAct); }

bool MayWalk(const CharBase* base) {
    return !(base->charFlags & (kCharBaseFlagCannotAct | kCharBaseFlagServerMoves)) && !(base->state & kCharBaseHeld);
}

bool Moving(const CharBase* base) {
    float v[2];
    s_track->velocity(base->agent, v);
    return v[0] != 0 || v[1] != 0;
}

// Empty waypoint slots hold INFINITY in both x and y, as CharBaseClearWaypoints writes them.
bool IsSet(const CharBaseWaypoint& w) { return !(w.x == INFINITY && w.y == INFINITY); }

// Returns the float's bit pattern, because the turn message carries its floats as words.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Hands the track the mask of armed timers along with all of their due times.
void Reschedule(CharBase* base) { s_track->schedule(base, base->timerFlags, kCharBaseTimers, base->due); }

void Arm(CharBase* base, uint32_t timer, uint32_t delay) {
    // Example: a delay of 200 armed at time 1000 makes the timer due at 1200.
    base->due[timer] = s_track->time() + delay;
    base->timerFlags |= 1u << timer;
    // The timer callback schedules once when it is done.
    if (!base->inTimer)
        Reschedule(base);
}

// Tells the server of a turn when {angle, factor} differs from the last
// pair it heard.
void SendTurn(CharBase* base, float angle, float factor) {
    if (angle == base->sentAngle && factor == base->sentFactor)
        return;
    base->sentAngle = angle;
    base->sentFactor = factor;
    CharMsgSend46(Bits(angle), Bits(factor));
}

// Gives the track the path from points[0] on and keeps the points after the
// first for when it is done.
void GivePath(CharBase* base, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t moveType) {
    // Bumped before the path goes out, so a done report for any earlier path no longer matches and
    // CharBaseOnPathDone resets instead of continuing.
    ++base->sequence;
    s_track->setPath(base->agent, points, count, speed, moveType, base->sequence);
    CharBaseWaypoint rest[kCharBaseWaypoints];
    // rest[i] is points[i + 1], and slots beyond the path are emptied. Example: a 3-point path
    // buffers points 1 and 2 and leaves the rest empty.
    for (uint32_t i = 0; i < kCharBaseWaypoints; ++i)
        rest[i] = i + 1 < count ? points[i + 1] : CharBaseWaypoint{INFINITY, INFINITY, 0, 0};
    std::memcpy(base->waypoints, rest, sizeof rest);
}

// Gives the map's path from points[first] on.
void GiveMapPath(CharBase* base, const MapPlanePos* points, uint32_t first, uint32_t count, float factor,
                 uint32_t moveType) {
    CharBaseWaypoint path[kCharBasePathPoints];
    // Callers pass first < count, so n is at least 1.
    const uint32_t n = count - first;
    for (uint32_t i = 0; i < n; ++i)
        path[i] = {points[first + i].x, points[first + i].y, points[first + i].plane, 0};
    GivePath(base, path, n, factor, moveType);
}

// The auto-face turn towards the wanted heading, while the character stands.
void TurnCheck(CharBase* base) {
    // Nothing to do without auto-face, while turning is barred, or when there is no wanted
    // heading.
    if ((base->state & kCharBaseNoTurn) || (base->heading[0] == 0 && base->heading[1] == 0) ||
        !(base->state & kCharBaseAutoFace))
        return;
    // Blocked for now, so the check is armed again. CharBaseArmTurnCheck still applies its own
    // conditions and refuses while the character is held or cannot act.
    if (!CanAct(base) || (base->state & kCharBaseHeld) || base->turnRate != 0 || Moving(base)) {
        CharBaseArmTurnCheck(base);
        return;
    }
    float facing[2];
    s_track->facing(base->agent, facing);
    const float angle = std::atan2(base->heading[1], base->heading[0]);
    // Example: a heading kPi / 6 away from the facing gives factor 0.5, so the turn runs at half
    // kCharBaseTurnSpeed.
    const float factor = CharBaseFaceFactor(angle - std::atan2(facing[1], facing[0]), nullptr);
    // Already close enough to the heading, so there is no turn and no message.
    if (factor < kCharBaseMinTurn)
        return;
    s_track->turn(base->agent, angle, factor * kCharBaseTurnSpeed);
    SendTurn(base, angle, factor);
}

// While a forward path walks, the wanted heading follows the walk.
void HeadingRefresh(CharBase* base) {
    const uint32_t now = s_track->time();
    if (base->pathMoveType == kCharBaseMoveForward && Moving(base)) {
        // The heading takes the velocity unnormalised; TurnCheck uses only its direction, through
        // atan2.
        s_track->velocity(base->agent, base->heading);
        base->activityTime = now;
    }
    // Keeps re-arming while the last activity is within the window. Unsigned subtraction keeps the
    // test right across a wrap of the time.
    if (now - base->activityTime < kCharBaseHeadingWindow)
        CharBaseArmHeadingRefresh(base);
}

// Notes steering activity and keeps the heading following it.
void NoteActivity(CharBase* base) {
    base->activityTime = s_track->time();
    CharBaseArmHeadingRefresh(base);
}

}  // namespace

// Null restores the engine track.
void CharBaseSetTrack(const CharBaseTrack* track) { s_track = track ? track : &kAgentTrack; }

void CharBaseInit(CharBase* base, AgentId agent, uint32_t key, uint32_t charFlags) {
    ASSERT(base);
    // Unscheduled before the reset, so no pending timer refers to the object while it is rebuilt.
    AgUnschedule(base);
    CharBase* const next = base->next;
    // Every field back to its start, the timer link left as it is.
    base->~CharBase();
    new (base) CharBase();
    base->next = next;
    base->agent = agent;
    base->key = key;
    base->charFlags = charFlags;
    // Every waypoint slot starts empty.
    CharBaseClearWaypoints(base);
}

void CharBaseClearWaypoints(CharBase* base) {
    ASSERT(base);
    for (CharBaseWaypoint& w : base->waypoints)
        w = {INFINITY, INFINITY, 0, 0};
    // Sequence 0 with empty slots means no path; the next GivePath starts the sequence at 1.
    base->sequence = 0;
}

void CharBaseArmTurnCheck(CharBase* base) {
    ASSERT(base);
    // Only for the controlled character, when it is not held and can act. A check that is already
    // armed keeps its due time rather than being pushed back.
    if (!(base->state & kCharBaseControlled) || (base->state & kCharBaseHeld) || !CanAct(base) ||
        (base->timerFlags & (1u << kCharBaseTimerTurnCheck)))
        return;
    Arm(base, kCharBaseTimerTurnCheck, kCharBaseTurnCheckDelay);
}

void CharBaseArmHeadingRefresh(CharBase* base) {
    ASSERT(base);
    // The same rule as the turn check, except that being held does not block it.
    if (!(base->state & kCharBaseControlled) || !CanAct(base) ||
        (base->timerFlags & (1u << kCharBaseTimerHeading)))
        return;
    Arm(base, kCharBaseTimerHeading, kCharBaseHeadingDelay);
}

void CharBase::OnTimer() {
    const uint32_t now = s_track->time();
    ASSERT(int32_t(now - lastTimer) >= 0);  // agent time never runs backwards
    lastTimer = now;
    inTimer = 1;
    uint32_t ran = 0;
    // Due timers are collected and cleared before any handler runs, so a handler that arms its own
    // timer again sets a fresh bit. Casting the difference to int32_t keeps the comparison right
    // across a wrap of the time.
    for (uint32_t timer = 0; timer < kCharBaseTimers; ++timer) {
        const uint32_t bit = 1u << timer;
        if ((timerFlags & bit) && int32_t(now - due[timer]) >= 0) {
            timerFlags &= ~bit;
            ran |= bit;
        }
    }
    if (ran & (1u << kCharBaseTimerTurnCheck))
        TurnCheck(this);
    if (ran & (1u << kCharBaseTimerHeading))
        HeadingRefresh(this);
    // Handlers called Arm while inTimer was set, so scheduling happens here once for all of them.
    inTimer = 0;
    Reschedule(this);
}

uint32_t CharBaseMoveType(float forward, float side) {
    // Rows forward > 0, = 0, < 0; columns side < 0, = 0, > 0.
    static constexpr uint8_t kTypes[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    // Example: forward 1 and side -1 give 2, while forward 0 and side 0 give 1, the same type as
    // straight forward.
    const int row = forward > 0 ? 0 : forward == 0 ? 1 : 2;
    const int column = side < 0 ? 0 : side == 0 ? 1 : 2;
    return kTypes[row][column];
}

float CharBaseSpeedFactor(uint32_t moveType) {
    ASSERT(moveType >= kCharBaseMoveForward && moveType <= kCharBaseMoveRight);
    // Per CharBaseMoveType, types 1 to 3 come from forward input, 4 to 6 from backward input, and
    // 7 and 8 from sideways input alone. Example: type 5 gives 0.66.
    if (moveType <= 3)
        return 1.0f;
    return moveType <= 6 ? 0.66f : 0.75f;
}

float CharBaseTurnFactor(const float toWaypoint[2], const float lastSteer[2]) {
    ASSERT(toWaypoint && lastSteer);
    const float length = std::sqrt(toWaypoint[0] * toWaypoint[0] + toWaypoint[1] * toWaypoint[1]);
    float dot = 0;
    if (length > 0)
        dot = (toWaypoint[0] * lastSteer[0] + toWaypoint[1] * lastSteer[1]) / length;
    // The dot product of lastSteer with the unit waypoint direction, plus 0.01, clamped to the
    // range kMinWalkTurn to 1. The same direction gives 1.01, clamped to 1; a right angle gives
    // 0.01, raised to 0.33; a zero-length vector also gives 0.33.
    const float factor = dot + 0.01f;
    return factor < kMinWalkTurn ? kMinWalkTurn : factor > 1 ? 1.0f : factor;
}

float CharBaseFaceFactor(float difference, float* b) {
    // remainder wraps the difference into -kPi..kPi, so a difference of 3 * kPi / 2 counts as kPi
    // / 2.
    float wrapped = std::remainder(difference, 2 * kPi);
    const float thirds = std::fabs(wrapped) * kThirds;
    if (b)
        *b = thirds;
    // Rises linearly up to a difference of kPi / 3, then stays at full: thirds 0.25 gives 0.5. b
    // receives the unclamped thirds.
    return thirds >= 0.5f ? 1.0f : 2 * thirds;
}

uint32_t CharBaseFirstPoint(const MapPlanePos* start, const MapPlanePos* points, uint32_t count) {
    ASSERT(start && (points || !count));
    uint32_t first = 0;
    // Stops at the first point on another plane even if it is close, so a change of plane is never
    // skipped.
    while (first < count && points[first].plane == start->plane &&
           s_track->walkDistance(start, &points[first]) <= kCharBaseNearStart)
        ++first;
    return first;
}

uint32_t CharBaseSteer(CharBase* base, const MapPlanePos* from, const float direction[2], uint32_t moveType) {
    ASSERT(base && from && direction);
    // Settles the agent rather than leaving a path running when walking is not allowed.
    if (!MayWalk(base)) {
        s_track->settle(base->agent);
        return 0;
    }
    MapPlanePos points[kCharBasePathPoints];
    const uint32_t count = s_track->pathAlong(from, direction, kCharBasePathPoints, points);
    const uint32_t first = count ? CharBaseFirstPoint(from, points, count) : 0;
    // Every point is near the start, or the trace found none, so there is nothing to walk; the
    // target and the steering stay as they were.
    if (first == count)
        return 0;
    const float dx = direction[0] - base->steerTarget[0], dy = direction[1] - base->steerTarget[1];
    // The target is resent only when it moved noticeably or the move type changed.
    if (dx * dx + dy * dy >= kSameTarget || moveType != base->lastMoveType) {
        base->steerTarget[0] = direction[0];
        base->steerTarget[1] = direction[1];
        base->lastMoveType = moveType;
        s_track->setTarget(base->agent, direction, moveType);
    }
    base->speedFactor = CharBaseSpeedFactor(moveType);
    base->pathMoveType = moveType;
    const float toFirst[2] = {points[first].x - from->x, points[first].y - from->y};
    // Measured against the steering of the previous input, since steer is only updated below.
    const float factor = CharBaseTurnFactor(toFirst, base->steer);
    // The steering direction this input gives is what the next path turns against.
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
    if (length > 0) {
        base->steer[0] = direction[0] / length;
        base->steer[1] = direction[1] / length;
    }
    // The speed is the turn factor times the move type's factor; for example, a straight sideways
    // path gives 0.75.
    GiveMapPath(base, points, first, count, factor * base->speedFactor, 0);
    ASSERT(base->state & kCharBaseControlled);  // steering acts on the controlled character only
    ChCliBaseClearClickTarget();
    return 1;
}

uint32_t CharBaseMoveToPoint(CharBase* base, const MapPlanePos* point) {
    ASSERT(base && point);
    AgPos at;
    s_track->position(base->agent, &at);
    const float dx = point->x - at.x, dy = point->y - at.y;
    // The heading is set even when walking is refused below, so auto-face can still turn the
    // character towards the point.
    if (dx != 0 || dy != 0) {
        const float length = std::sqrt(dx * dx + dy * dy);
        base->heading[0] = dx / length;
        base->heading[1] = dy / length;
        CharBaseArmTurnCheck(base);
    }
    NoteActivity(base);
    if ((base->charFlags & kCharBaseFlagServerMoves) || (base->state & kCharBaseHeld)) {
        s_track->settle(base->agent);
        return 0;
    }
    const MapPlanePos from = {at.x, at.y, at.plane, nullptr};
    uint32_t result = 1;
    // Within kCharBaseNearStart nothing is walked, yet the result stays 1.
    if (s_track->walkDistance(&from, point) > kCharBaseNearStart) {
        MapPlanePos points[kCharBasePathPoints];
        const uint32_t count = s_track->pathTo(&from, point, kCharBasePathPoints, points);
        // Zero steering makes CharBaseOnPathDone keep factor 1 for the rest of this path.
        base->steer[0] = base->steer[1] = 0;
        base->lastMoveType = base->pathMoveType = kCharBaseMoveForward;
        base->speedFactor = 1.0f;
        const uint32_t first = count ? CharBaseFirstPoint(&from, points, count) : 0;
        // When every point lies near the start, nothing is walked and the result is 0.
        if (first < count)
            GiveMapPath(base, points, first, count, 1.0f, kCharBaseMoveForward);
        else
            result = 0;
    }
    ASSERT(base->state & kCharBaseControlled);  // click-to-move acts on the controlled character only
    ChCliBaseClearClickTarget();
    return result;
}

void CharBaseStopAgent(CharBase* base) {
    // Only settles the agent; the buffered waypoints stay, unlike in CharBaseStop.
    ASSERT(base);
    s_track->settle(base->agent);
}

void CharBaseStop(CharBase* base) {
    ASSERT(base);
    s_track->settle(base->agent);
    // Also empties the buffer, so a later done report resets instead of continuing.
    CharBaseClearWaypoints(base);
    NoteActivity(base);
    if (base->state & kCharBaseControlled)
        ChCliBaseStopped();
}

void CharBaseOnPathDone(CharBase* base, uint32_t sequence) {
    ASSERT(base);
    // A report for an older path, or one with nothing buffered, ends path following and arms the
    // turn check.
    if (sequence != base->sequence || !IsSet(base->waypoints[0])) {
        CharBaseOnTrackReset(base);
        return;
    }
    float factor = 1.0f;
    // Only steered paths slow down for turns; click paths reset steer to zero and keep factor 1.
    if (base->steer[0] != 0 || base->steer[1] != 0) {
        AgPos at;
        s_track->position(base->agent, &at);
        const float toFirst[2] = {base->waypoints[0].x - at.x, base->waypoints[0].y - at.y};
        factor = CharBaseTurnFactor(toFirst, base->steer);
    }
    CharBaseWaypoint path[kCharBaseWaypoints];
    uint32_t n = 0;
    // Buffered points are contiguous up to the first empty slot.
    while (n < kCharBaseWaypoints && IsSet(base->waypoints[n])) {
        path[n] = base->waypoints[n];
        ++n;
    }
    // GivePath bumps the sequence and shifts the buffer down by one again.
    GivePath(base, path, n, factor * base->speedFactor, base->pathMoveType);
}

void CharBaseOnTrackReset(CharBase* base) {
    ASSERT(base);
    CharBaseClearWaypoints(base);
    CharBaseArmTurnCheck(base);
}

void CharBaseTurn(CharBase* base, float rate) {
    ASSERT(base);
    // When turning is not allowed, the rate is dropped without calling the track.
    if (!CanAct(base) || (base->state & kCharBaseHeld) || !(base->state & kCharBaseControlled)) {
        base->turnRate = 0;
        return;
    }
    // With kCharBaseNoTurn, both the stored rate and the agent stay as they are.
    if (base->state & kCharBaseNoTurn)
        return;
    base->turnRate = rate;
    float angle, factor;
    // Stopping sends the current facing as the angle, with factor 1.
    if (rate == 0) {
        float facing[2];
        s_track->facing(base->agent, facing);
        angle = std::atan2(facing[1], facing[0]);
        factor = 1.0f;
        s_track->stopTurning(base->agent);
    } else {
        // An infinite angle turns without end in the direction of the rate's sign, at |rate| times
        // kCharBaseTurnSpeed.
        angle = rate > 0 ? INFINITY : -INFINITY;
        factor = std::fabs(rate);
        s_track->turn(base->agent, angle, factor * kCharBaseTurnSpeed);
    }
    // While walking the path turns the character; the server hears of
    // turns made standing.
    if (!Moving(base))
        SendTurn(base, angle, factor);
}

void CharBaseSetAutoFace(CharBase* base, uint32_t on) {
    ASSERT(base);
    if (!on) {
        base->state &= ~uint32_t(kCharBaseAutoFace);
        return;
    }
    base->state |= kCharBaseAutoFace;
    // AvAutoFaceBlocked only suppresses the arming; the state bit is set either way.
    if (!AvAutoFaceBlocked())
        CharBaseArmTurnCheck(base);
}

void CharBaseSetFlags(CharBase* base, uint32_t flags) {
    ASSERT(base);
    // rising holds the flags newly set and falling the flags newly cleared.
    const uint32_t rising = flags & ~base->charFlags;
    const uint32_t falling = base->charFlags & ~flags;
    // Runs before charFlags takes the new value, so CanAct still passes in CharBaseTurn, and the
    // turn is stopped and reported.
    if (rising & kCharBaseFlagCannotAct) {
        s_track->settle(base->agent);
        CharBaseTurn(base, 0);
    }
    if (rising & kCharBaseFlagServerMoves)
        s_track->settle(base->agent);
    base->charFlags = flags;
    // Runs after the update, so CanAct passes in CharBaseArmTurnCheck.
    if (falling & kCharBaseFlagCannotAct)
        CharBaseArmTurnCheck(base);
}

void CharBaseSetValue(CharBase* base, uint32_t kind, AgentId other, uint32_t value) {
    ASSERT(base);
    switch (kind) {
    case 4:
    case 50: {
        // The other agent comes from the server: one the engine does not
        // hold leaves no placement, only the time of the pick.
        if (other && AgIsAgentActive(other))
            AgGetAgentPlane(&base->pick, other);
        else
            base->pick = kAgNoPos;
        const uint32_t now = s_track->time();
        // CharBaseRecentlyPicked reads a pickTime of 0 as no pick, so a time of 0 is stored as 1.
        base->pickTime = now ? now : 1;
        base->actionValue = 0;
        break;
    }
    case 60:
        base->actionValue = 0;
        break;
    case 8:
        if (value) {
            // Held is set first, so CharBaseTurn takes its refusing path and only zeroes turnRate.
            base->state |= kCharBaseHeld;
            CharBaseTurn(base, 0);  // held: only the keyboard rate goes
        } else {
            // Cleared first, so the arming below is not refused for being held.
            base->state &= ~uint32_t(kCharBaseHeld);
            CharBaseArmTurnCheck(base);
        }
        break;
    case 13:
        base->spare = value;
        break;
    // Other kinds are ignored.
    default:
        break;
    }
}

void CharBaseSetValue2(CharBase* base, uint32_t kind, uint32_t value) {
    ASSERT(base);
    // Other kinds leave actionValue unchanged.
    if (kind == 5 || kind == 51 || kind == 61)
        base->actionValue = value;
}

bool CharBaseRecentlyPicked(const CharBase* base) {
    ASSERT(base);
    // A pickTime of 0 never counts as recent, and unsigned subtraction keeps the test right across
    // a wrap of the time.
    return base->pickTime && s_track->time() - base->pickTime < kCharBasePickRecent;
}
