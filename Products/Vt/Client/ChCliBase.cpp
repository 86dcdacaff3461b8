/*
 * Moves the controlled character along map-traced paths and turns it from keyboard input, through
 * the function table s_track, which defaults to the agent system and the map. CharBaseSteer traces
 * a path along the steering direction, skips points too near the start and hands the rest to
 * GivePath. GivePath stamps a new sequence number and buffers every point after the first in the
 * record's waypoints. When the track reports a finished path, CharBaseOnPathDone checks the
 * sequence and resubmits the buffer, so each matching report moves the path on by one point.
 * CharBaseTurn reports only turns made standing, and CharBaseSetFlags stops movement and turning
 * when blocking flags are newly set.
 */
#include "ChCliBase.h"
#include "CharMsg.h"
#include "EdError.h"
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
// Heading differences in thirds of a half turn.
constexpr float kThirds = 0.47746482f;
constexpr float kMinWalkTurn = 0.33f;
// A steering target that moved less than this (squared) is the same one.
constexpr float kSameTarget = 0.0003f;

// moveType is ignored. A count of 0 gives the agent nothing, more than kCharBaseWaypoints points
// are cut to that many, and speed is raised to at least 0.01.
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
    AgSetPath(agent, path, count, speed < 0.01f ? 0.01f : speed, sequence);
}
void TrackSettle(AgentId agent) { AgTrackSettle(agent); }
void TrackTurn(AgentId agent, float angle, float rate) { AgTurnAgent(agent, 0, angle, rate); }
void TrackStopTurning(AgentId agent) { AgStopTurning(agent, 0); }
void TrackFacing(AgentId agent, float facing[2]) { AgGetAgentFacing(facing, agent); }
void TrackVelocity(AgentId agent, float velocity[2]) { AgGetAgentVelocity(velocity, agent); }
void TrackPosition(AgentId agent, AgPos* position) { AgGetAgentPlane(position, agent); }
uint32_t TrackPathAlong(const MapPlanePos* from, const float move[2], uint32_t max, MapPlanePos* points) {
    uint32_t count = 0;
    MapTraceMove(from, move, 0, max, &count, points);
    return count;
}
float TrackWalkDistance(const MapPlanePos* from, const MapPlanePos* to) {
    return MapQueryPathDistance(from, to, kCharBaseNearStart, 0);
}

const CharBaseTrack kAgentTrack = {TrackSetPath,  TrackSettle,   TrackTurn,      TrackStopTurning, TrackFacing,
                                   TrackVelocity, TrackPosition, TrackPathAlong, TrackWalkDistance};
// Main event context only.
const CharBaseTrack* s_track = &kAgentTrack;

bool MayWalk(const CharBase* base) {
    return !(base->charFlags & (kCharBaseFlagCannotAct | kCharBaseFlagServerMoves)) && !(base->state & kCharBaseHeld);
}

bool Moving(const CharBase* base) {
    float v[2];
    s_track->velocity(base->agent, v);
    return v[0] != 0 || v[1] != 0;
}

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Gives the track the buffered path from points[0] on and keeps the points
// after the first for when it is done.
void GivePath(CharBase* base, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t moveType) {
    // The sequence is bumped before the track sees it, so a done report for any earlier path no
    // longer matches in CharBaseOnPathDone; after CharBaseClearWaypoints it starts again from 1.
    ++base->sequence;
    s_track->setPath(base->agent, points, count, speed, moveType, base->sequence);
    // rest[i] takes points[i + 1], and slots past count - 1 get the infinity marker. Example:
    // count 3 buffers points 1 and 2 and leaves six slots empty, while count 1 empties the whole
    // buffer.
    CharBaseWaypoint rest[kCharBaseWaypoints];
    for (uint32_t i = 0; i < kCharBaseWaypoints; ++i)
        rest[i] = i + 1 < count ? points[i + 1] : CharBaseWaypoint{INFINITY, INFINITY, 0, 0};
    std::memcpy(base->waypoints, rest, sizeof rest);
}

}  // namespace

void CharBaseSetTrack(const CharBaseTrack* track) { s_track = track ? track : &kAgentTrack; }

// Zeroing first leaves state, steer, turnRate and the sent angle and factor at 0. A zero steer
// keeps the turn factor of CharBaseOnPathDone at 1.
void CharBaseInit(CharBase* base, AgentId agent, uint32_t key, uint32_t charFlags) {
    ASSERT(base);
    *base = {};
    base->agent = agent;
    base->key = key;
    base->charFlags = charFlags;
    base->lastMoveType = base->pathMoveType = kCharBaseMoveForward;
    base->speedFactor = 1.0f;
    CharBaseClearWaypoints(base);
}

void CharBaseClearWaypoints(CharBase* base) {
    ASSERT(base);
    for (CharBaseWaypoint& w : base->waypoints)
        w = {INFINITY, INFINITY, 0, 0};
    base->sequence = 0;
}

// Example: forward 0.5 and side -1 give row 0, column 0, type 2; forward 0 and side 0 give type 1,
// so no input counts as forward.
uint32_t CharBaseMoveType(float forward, float side) {
    // Rows forward > 0, = 0, < 0; columns side < 0, = 0, > 0.
    static constexpr uint8_t kTypes[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const int row = forward > 0 ? 0 : forward == 0 ? 1 : 2;
    const int column = side < 0 ? 0 : side == 0 ? 1 : 2;
    return kTypes[row][column];
}

float CharBaseSpeedFactor(uint32_t moveType) {
    ASSERT(moveType >= kCharBaseMoveForward && moveType <= kCharBaseMoveRight);
    if (moveType <= 3)
        return 1.0f;
    return moveType <= 6 ? 0.66f : 0.75f;
}

// lastSteer is taken as unit length, as CharBaseSteer stores it. Example: (3, 4) against (1, 0)
// gives length 5, dot 0.6 and factor 0.61. A waypoint at right angles gives 0.01, which is raised
// to 0.33, and a zero vector on either side also gives 0.33.
float CharBaseTurnFactor(const float toWaypoint[2], const float lastSteer[2]) {
    ASSERT(toWaypoint && lastSteer);
    const float length = std::sqrt(toWaypoint[0] * toWaypoint[0] + toWaypoint[1] * toWaypoint[1]);
    float dot = 0;
    if (length > 0)
        dot = (toWaypoint[0] * lastSteer[0] + toWaypoint[1] * lastSteer[1]) / length;
    const float factor = dot + 0.01f;
    return factor < kMinWalkTurn ? kMinWalkTurn : factor > 1 ? 1.0f : factor;
}

// std::remainder drops whole turns, so 2 pi + 0.1 and 0.1 give the same result; *b gets the value
// before the factor is capped at 1.
float CharBaseFaceFactor(float difference, float* b) {
    float wrapped = std::remainder(difference, 2 * kPi);
    const float thirds = std::fabs(wrapped) * kThirds;
    if (b)
        *b = thirds;
    return thirds >= 0.5f ? 1.0f : 2 * thirds;
}

// Stops at the first point on another plane or farther away than kCharBaseNearStart, even if later
// points are near again. Returns 0 for count 0 and count when every point is skipped.
uint32_t CharBaseFirstPoint(const MapPlanePos* start, const MapPlanePos* points, uint32_t count) {
    ASSERT(start && (points || !count));
    uint32_t first = 0;
    while (first < count && points[first].plane == start->plane &&
           s_track->walkDistance(start, &points[first]) <= kCharBaseNearStart)
        ++first;
    return first;
}

uint32_t CharBaseSteer(CharBase* base, const MapPlanePos* from, const float direction[2], uint32_t moveType) {
    ASSERT(base && from && direction);
    ASSERT(base->state & kCharBaseControlled);  // steering acts on the controlled character only
    if (!MayWalk(base)) {
        s_track->settle(base->agent);
        return 0;
    }
    MapPlanePos points[kCharBasePathPoints];
    const uint32_t count = s_track->pathAlong(from, direction, kCharBasePathPoints, points);
    if (!count)
        return 0;
    const uint32_t first = CharBaseFirstPoint(from, points, count);
    if (first == count)
        return 0;
    // Only a real change is stored. A direction that moves by (0.01, 0.01) gives 0.0002, which is
    // under kSameTarget, so the old target stays unless the move type also changed.
    const float dx = direction[0] - base->steerTarget[0], dy = direction[1] - base->steerTarget[1];
    if (dx * dx + dy * dy >= kSameTarget || moveType != base->lastMoveType) {
        base->steerTarget[0] = direction[0];
        base->steerTarget[1] = direction[1];
        base->lastMoveType = moveType;
    }
    base->speedFactor = CharBaseSpeedFactor(moveType);
    base->pathMoveType = moveType;
    const float toFirst[2] = {points[first].x - from->x, points[first].y - from->y};
    // The new path's first point is measured against the previous input's steer before steer is
    // overwritten below; a zero direction leaves steer as it was. The speed is then e.g. 0.61 *
    // 0.66, about 0.40, for a back-left step.
    const float factor = CharBaseTurnFactor(toFirst, base->steer);
    // The steering direction this input gives is what the next path turns against.
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
    if (length > 0) {
        base->steer[0] = direction[0] / length;
        base->steer[1] = direction[1] / length;
    }
    CharBaseWaypoint path[kCharBasePathPoints];
    const uint32_t n = count - first;
    for (uint32_t i = 0; i < n; ++i)
        path[i] = {points[first + i].x, points[first + i].y, points[first + i].plane, 0};
    GivePath(base, path, n, factor * base->speedFactor, 0);
    return 1;
}

// Only a report carrying the latest sequence, with a non-empty buffer, goes on. Any other report
// empties the buffer and resets the sequence to 0, so later stale reports are dropped the same
// way.
void CharBaseOnPathDone(CharBase* base, uint32_t sequence) {
    ASSERT(base);
    if (sequence != base->sequence || !AgPosIsSet({base->waypoints[0].x, base->waypoints[0].y, 0, 0})) {
        CharBaseClearWaypoints(base);
        return;
    }
    float factor = 1.0f;
    if (base->steer[0] != 0 || base->steer[1] != 0) {
        AgPos at;
        s_track->position(base->agent, &at);
        const float toFirst[2] = {base->waypoints[0].x - at.x, base->waypoints[0].y - at.y};
        factor = CharBaseTurnFactor(toFirst, base->steer);
    }
    CharBaseWaypoint path[kCharBaseWaypoints];
    uint32_t n = 0;
    // Copies points up to the first empty slot. Example: a buffer of A, B, C gives the track A, B,
    // C, and GivePath leaves B, C for the next report.
    while (n < kCharBaseWaypoints && AgPosIsSet({base->waypoints[n].x, base->waypoints[n].y, 0, 0})) {
        path[n] = base->waypoints[n];
        ++n;
    }
    GivePath(base, path, n, factor * base->speedFactor, base->pathMoveType);
}

void CharBaseTurn(CharBase* base, float rate) {
    ASSERT(base);
    if ((base->charFlags & kCharBaseFlagCannotAct) || (base->state & kCharBaseHeld) ||
        !(base->state & kCharBaseControlled)) {
        base->turnRate = 0;
        return;
    }
    if (base->state & kCharBaseNoTurn)
        return;
    base->turnRate = rate;
    float angle, factor;
    // A zero rate fixes the angle at the current facing with factor 1. A nonzero rate turns
    // without end towards +/- infinity at |rate| times kCharBaseTurnSpeed; for example, rate -0.5
    // turns at about 1.047 radians a second.
    if (rate == 0) {
        float facing[2];
        s_track->facing(base->agent, facing);
        angle = std::atan2(facing[1], facing[0]);
        factor = 1.0f;
        s_track->stopTurning(base->agent);
    } else {
        angle = rate > 0 ? INFINITY : -INFINITY;
        factor = std::fabs(rate);
        s_track->turn(base->agent, angle, factor * kCharBaseTurnSpeed);
    }
    // While walking the path turns the character; the server hears of
    // turns made standing.
    if (Moving(base) || (angle == base->sentAngle && factor == base->sentFactor))
        return;
    // Reached only for a standing turn whose angle or factor differs from the last one sent.
    // Infinite angles compare equal, so holding one turn key is reported once.
    base->sentAngle = angle;
    base->sentFactor = factor;
    CharMsgSend46(Bits(angle), Bits(factor));
}

void CharBaseSetFlags(CharBase* base, uint32_t flags) {
    ASSERT(base);
    // Only bits that go from clear to set act. The turn stop runs before charFlags takes the new
    // value, so CharBaseTurn still passes its cannot-act check and can report the stop.
    const uint32_t rising = flags & ~base->charFlags;
    if (rising & kCharBaseFlagCannotAct) {
        s_track->settle(base->agent);
        CharBaseTurn(base, 0);
    }
    if (rising & kCharBaseFlagServerMoves)
        s_track->settle(base->agent);
    base->charFlags = flags;
}
