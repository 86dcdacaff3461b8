#pragma once
#include "ChCliBase.h"
#include <cmath>

// The character object's track on the agent engine, with a map whose every
// course is straight: steering leads to the start plus the move, a click to
// the point itself. Tests that walk the own character without path data
// put it in (CharBaseSetTrack) and take it out again (null).
struct ChCliStraightTrack {
    static void SetPath(AgentId agent, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t,
                        uint32_t sequence) {
        AgPos path[kCharBaseWaypoints];
        for (uint32_t i = 0; i < count && i < kCharBaseWaypoints; ++i)
            path[i] = {points[i].x, points[i].y, points[i].plane, 0};
        AgSetPath(agent, path, count < kCharBaseWaypoints ? count : kCharBaseWaypoints, speed, sequence);
    }
    static void Settle(AgentId agent) { AgTrackSettle(agent); }
    static void Turn(AgentId agent, float angle, float rate) { AgTurnAgent(agent, 0, angle, rate); }
    static void StopTurning(AgentId agent) { AgStopTurning(agent, 0); }
    static void Facing(AgentId agent, float facing[2]) { AgGetAgentFacing(facing, agent); }
    static void Velocity(AgentId agent, float velocity[2]) { AgGetAgentVelocity(velocity, agent); }
    static void Position(AgentId agent, AgPos* position) { AgGetAgentPlane(position, agent); }
    static uint32_t PathAlong(const MapPlanePos* from, const float move[2], uint32_t, MapPlanePos* points) {
        points[0] = *from;
        points[0].x += move[0];
        points[0].y += move[1];
        return 1;
    }
    static float Walk(const MapPlanePos* from, const MapPlanePos* to) {
        return std::hypot(to->x - from->x, to->y - from->y);
    }
    static uint32_t PathTo(const MapPlanePos*, const MapPlanePos* to, uint32_t, MapPlanePos* points) {
        points[0] = *to;
        return 1;
    }
    static void SetTarget(AgentId agent, const float target[2], uint32_t type) { AgSetAgentTarget(agent, target, type); }
    static uint32_t Time() { return AgGetTime(); }
    static void Schedule(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* due) {
        AgTimerSetEarliest(node, mask, count, due);
    }
    static constexpr CharBaseTrack kTrack = {SetPath, Settle, Turn,   StopTurning, Facing, Velocity, Position,
                                             PathAlong, Walk, PathTo, SetTarget,   Time,   Schedule};
};
