/*
 * Settles, extrapolates and moves agent records, and answers their timer. A move starts in
 * AgAgentStartMove, which settles the record at world time and sets its velocity and arrival time.
 * Callers then refresh cells, check obstacles and collisions, warn nearby agents and call
 * AgAgentReschedule, which schedules the record at its earliest non-zero event time or unschedules
 * it. OnTimer handles what fell due in that same order: arrival, turn end, cell crossing,
 * obstacles, collisions, warnings, reschedule. Detours are straight legs flagged kAgFlagDetourLeg;
 * arriving at one resumes the walk to the goal, and detourCount caps the detours tried before the
 * agent halts short.
 */
#include "AgLocal.h"
#include "EdError.h"
#include "Map.h"
#include "Mem.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// One agent record in one world: where it is at any time, its straight
// moves toward a goal, its facing and turns, how it meets the map's static
// obstacles and the other agents and walks around them, and what its timer
// does when one of its events falls due. Motion is linear between
// settlements: position(t) = base + velocity * (t - base time) / 1000.
// Every check schedules the next one at the moment it predicts instead of
// polling.

constexpr float kAgPi = 3.14159265f;
constexpr float kAgTwoPi = 6.28318531f;
// Past this many seconds an obstacle is as good as none.
constexpr float kAgObstacleNever = 536870.9375f;
// A way past an agent or obstacle keeps this much room beyond contact.
constexpr float kAgDetourClearance = 10;
// A straight walk answers at most this many positions.
constexpr uint32_t kAgWalkPoints = 4;

// Records come from zeroed memory, so every field starts at zero before the constructor runs;
// event times of 0 mean none.
void* AgAgentRec::operator new(size_t size) {
    return MEM_ALLOC(uint32_t(size), kMemZero);
}

void AgAgentRec::operator delete(void* block) {
    MemFree(block);
}

// The map's path data, when a map is loaded: without one there is no path
// data and no obstacle.
static MapPlanePos PlanePos(const AgPos& p) {
    return {p.x, p.y, p.plane, nullptr};
}

static bool OnPath(const AgPos& p) {
    // An unset position, or no loaded map, counts as off path, so lastValid is not updated then.
    if (!AgPosIsSet(p) || !MapIsLoaded())
        return false;
    MapPlanePos at = PlanePos(p);
    return MapIsPointOnPath(&at) != 0;
}

// Seconds until the disc moving at velocity from p first touches an
// obstacle inside cells; +infinity when none.
static float ObstacleTime(const AgPos& p, const float velocity[2], float radius, const AgCells& cells,
                          float centre[2], float* obstacleRadius) {
    // Centre at infinity and radius 0 are what callers see when the query is skipped.
    centre[0] = centre[1] = INFINITY;
    *obstacleRadius = 0;
    if (!MapIsLoaded() || cells == AgCells{})
        return INFINITY;
    const float start[2] = {p.x, p.y};
    // Cell indices are scaled by kAgCellSize into world coordinates for the query rectangle.
    const float rect[4] = {cells.r[0] * kAgCellSize, cells.r[1] * kAgCellSize, cells.r[2] * kAgCellSize,
                           cells.r[3] * kAgCellSize};
    return MapQueryObstacle(start, velocity, radius, rect, centre, obstacleRadius);
}

static bool Moving(const AgAgentRec* agent) {
    // arrivalTime is non-zero while a move runs and AgAgentHalt clears it; a move of at most 1
    // unit still counts as moving until its arrival next millisecond.
    return agent->arrivalTime != 0;
}

static float Dot(const float a[2], const float b[2]) {
    return a[0] * b[0] + a[1] * b[1];
}

static void Normalized(float out[2], float x, float y) {
    const float in[2] = {x, y};
    MathVec2Normalize(out, in);
}

// Into [-pi, pi] by one step of 2 pi; infinities stay.
static float WrapOnce(float a) {
    // Only one step is taken: 3 pi comes back as pi, but 5 pi stays out of range. Callers pass a
    // difference of two wrapped angles or an fmod result, which one step brings into range.
    if (a > kAgPi)
        return a - kAgTwoPi;
    if (a < -kAgPi)
        return a + kAgTwoPi;
    return a;
}

static const AgMap* MapOf(const AgAgentRec* agent) {
    return &AgWorldGet(agent->world)->map;
}

// Records.

AgAgentRec* AgAgentCreate(uint32_t world, const AgCreateInfo* info) {
    // Id 0 is refused because a target of 0 means no target.
    ASSERT(info && info->id && info->allyRadius <= info->collisionRadius);
    auto* agent = new AgAgentRec(info->id);
    agent->dataWord = info->dataWord;
    agent->type = info->type;
    // Caller-supplied engine bits are dropped; only the engine sets them.
    agent->flags = info->flags & ~kAgFlagsEngine;
    agent->world = world;
    agent->speed = info->speed;
    agent->speedFactor = info->speedFactor;
    agent->facing[0] = info->facing[0];
    agent->facing[1] = info->facing[1];
    agent->facingMode = info->facingMode;
    agent->collisionRadius = info->collisionRadius;
    agent->allegiance = info->allegiance;
    agent->allyRadius = info->allyRadius;
    agent->baseTime = info->baseTime;
    // Unset positions hold kAgNoPos. An infinite angle means it is derived from facing on first
    // use.
    agent->lastValid = agent->base = agent->destination = agent->goal = kAgNoPos;
    agent->angle = INFINITY;

    AgWorld* w = AgWorldGet(world);
    // The world's table grows to id + 1 slots and the new slots are zeroed so free ids read as
    // null; e.g. count 4 and id 6 add slots 4, 5 and 6.
    if (w->agents.count <= info->id) {
        uint32_t old = w->agents.count;
        w->agents.Grow(info->id + 1 - old);
        memset(&w->agents.data[old], 0, sizeof(AgAgentRec*) * (info->id + 1 - old));
    }
    ASSERT(!w->agents[info->id]);
    w->agents[info->id] = agent;
    AgTrackCreateRecord(info->id);

    // Only the server world gets a notify callback from the type's row and posts Created.
    if (world == kAgWorldServer) {
        const AgTypeRow& row = AgContextGet()->types[info->type];
        ASSERT(info->type <= kAgTypeMax && row.callback);
        AgNotifyCallback callback = nullptr;
        void* user = nullptr;
        row.callback(info->id, info->dataWord, &callback, &user);
        AgNotifyRegister(info->id, callback, user);
        AgNotifyPost(kAgNotifyCreated, info->id, 0, 0);
    }
    // Without a position the agent is recorded but not placed: no cells, checks or schedule.
    if (!AgPosIsSet(info->position))
        return agent;
    agent->flags |= kAgFlagPlaced;
    agent->lastValid = agent->base = info->position;
    // A non-zero arrival time restores a move in progress as given instead of recomputing it. A
    // destination that differs from the goal in point or plane marks a detour leg, so arriving
    // resumes toward the goal.
    if (info->arrivalTime) {
        agent->arrivalTime = info->arrivalTime;
        agent->velocity[0] = info->velocity[0];
        agent->velocity[1] = info->velocity[1];
        agent->destination = info->destination;
        agent->goal = info->goal;
        agent->target = info->target;
        agent->detourCount = info->detourCount;
        if (!AgSamePoint(info->destination, info->goal) || info->destination.plane != info->goal.plane)
            agent->flags |= kAgFlagDetourLeg;
    }
    if (info->turnEndTime)
        agent->turnEndTime = info->turnEndTime;
    // Brought up to the world's time: cells computed, obstacle and collision checks made due at t
    // so the first timer runs both, others warned, then scheduled.
    uint32_t t = w->timers.time;
    AgPos p = AgAgentExtrapolate(agent, t);
    AgAgentUpdateCells(agent, t, p);
    agent->obstacleTime = agent->collisionTime = AgEventTime(t);
    AgAgentWarnOthers(agent, t, p, true, false);
    AgAgentReschedule(agent, t);
    return agent;
}

void AgAgentRemove(AgAgentRec* agent) {
    // Removing twice does nothing.
    if (agent->flags & kAgFlagRemoved)
        return;
    uint32_t t = AgWorldTime(agent);
    // An agent never placed keeps its unset base.
    AgPos p = AgPosIsSet(agent->base) ? AgAgentExtrapolate(agent, t) : agent->base;
    // Placed is cleared before the final SetPosition, which halts any move and refreshes cells and
    // neighbours at the last position.
    agent->flags &= ~kAgFlagPlaced;
    AgAgentSetPosition(agent, p);
    if (agent->world == kAgWorldServer)
        AgNotifyPost(kAgNotifyRemoved, agent->id, 0, 0);
    agent->flags |= kAgFlagRemoved;
}

// Deleted when its removal has been delivered; the event context's end
// marks its records with no world and deletes them all at once.
AgAgentRec::~AgAgentRec() {
    // Records past the display world are the ones deleted in bulk at the context's end; their
    // table, notify and schedule cleanup is skipped.
    if (world > kAgWorldDisplay)
        return;
    ASSERT((flags & kAgFlagRemoved) && !(flags & kAgFlagPlaced));
    AgNotifyClearRow(id);
    AgWorld* w = AgWorldGet(world);
    ASSERT(id < w->agents.count && w->agents[id] == this);
    w->agents[id] = nullptr;
    AgTrackDeleteRecord(id);
    AgUnschedule(this);
}

void AgAgentShiftTimes(AgAgentRec* agent, uint32_t shift) {
    // An event time of 0 is none and stays none; a set one never becomes 0.
    for (uint32_t* event : {&agent->crossTime, &agent->obstacleTime, &agent->collisionTime, &agent->arrivalTime,
                            &agent->turnEndTime})
        if (*event)
            *event = AgEventTime(*event + shift);
    // baseTime shifts with the events, so the position at t + shift equals the old position at t.
    agent->baseTime += shift;
}

uint32_t AgAgentSyncHash(const AgAgentRec* agent) {
    // XOR of the raw bit patterns of velocity, plane and base point, so two copies hash alike only
    // when these fields agree bit for bit; times are not included.
    uint32_t words[5];
    memcpy(&words[0], &agent->velocity[1], 4);
    memcpy(&words[1], &agent->velocity[0], 4);
    words[2] = agent->base.plane;
    memcpy(&words[3], &agent->base.y, 4);
    memcpy(&words[4], &agent->base.x, 4);
    return words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4];
}

// Positions and angles.

AgPos AgAgentExtrapolate(AgAgentRec* agent, uint32_t t) {
    ASSERT(AgPosIsSet(agent->base));
    // Valid only up to arrival; AgAgentPosAt answers later times.
    ASSERT(!agent->arrivalTime || int32_t(t - agent->arrivalTime) <= 0);
    // Signed millisecond difference, so t before baseTime gives negative seconds. E.g. baseTime
    // 1000, t 3500 and velocity (2, 0) move x by 5.
    double seconds = double(int32_t(t - agent->baseTime)) / 1000;
    const float* b = AgContextGet()->bounds;
    AgPos p;
    // x is clamped to b[0]..b[2] and y to b[1]..b[3].
    p.x = std::clamp(float(agent->base.x + agent->velocity[0] * seconds), b[0], b[2]);
    p.y = std::clamp(float(agent->base.y + agent->velocity[1] * seconds), b[1], b[3]);
    p.plane = agent->base.plane;
    p.reserved = 0;
    return p;
}

AgPos AgAgentPosAt(AgAgentRec* agent, uint32_t t) {
    // At or after arrival the destination is returned exactly, not an extrapolation past it.
    if (agent->arrivalTime && int32_t(t - agent->arrivalTime) >= 0)
        return agent->destination;
    return AgAgentExtrapolate(agent, t);
}

float AgAgentAngleAt(AgAgentRec* agent, uint32_t t) {
    if (std::isinf(agent->angle))
        agent->angle = std::atan2(agent->facing[1], agent->facing[0]);
    if (!agent->turnEndTime)
        return agent->angle;
    // Direction comes from the sign of the wrapped difference, so a turn takes the shorter way; an
    // endless turn's infinite target picks its side by sign.
    float d = WrapOnce(agent->turnTarget - agent->angle);
    double rate = d >= 0 ? agent->turnRate : -agent->turnRate;
    // The angle keeps growing at turnRate radians per second from the settled angle with no stop
    // at the target, so callers cap t at turnEndTime or replace the result with the target.
    double a = agent->angle + double(int32_t(t - agent->baseTime)) * rate / 1000;
    a = std::fmod(a, double(kAgTwoPi));
    return WrapOnce(float(a));
}

void AgAgentFacingAt(AgAgentRec* agent, uint32_t t, float facing[2]) {
    if (!agent->turnEndTime) {
        facing[0] = agent->facing[0];
        facing[1] = agent->facing[1];
        return;
    }
    // After the turn's end the facing stays at the end angle.
    uint32_t at = int32_t(t - agent->turnEndTime) > 0 ? agent->turnEndTime : t;
    float a = AgAgentAngleAt(agent, at);
    facing[0] = std::cos(a);
    facing[1] = std::sin(a);
}

void AgAgentSettle(AgAgentRec* agent) {
    // Elapsed motion and turning are folded into base, angle and facing, and baseTime becomes now,
    // so later extrapolation starts from here; changes of velocity or turn settle first.
    uint32_t t = AgWorldTime(agent);
    if (Moving(agent)) {
        agent->base = AgAgentExtrapolate(agent, t);
        ASSERT(AgInsideGrid(MapOf(agent), agent->base));
    }
    if (agent->turnEndTime) {
        agent->angle = AgAgentAngleAt(agent, t);
        agent->facing[0] = std::cos(agent->angle);
        agent->facing[1] = std::sin(agent->angle);
    }
    agent->baseTime = t;
}

// Notifications of the motion go to the owner of the display world's copy.
void AgAgentNotifyMotion(AgAgentRec* agent, uint32_t kind) {
    ASSERT(kind >= kAgNotifyMoveEndedShort && kind <= kAgNotifyTurnDone);
    // Move kinds up to MoveArrived use moveCookie, turn kinds turnCookie. The cookie is cleared in
    // either world but posted only from the display world.
    uint32_t* cookie = kind <= kAgNotifyMoveArrived ? &agent->moveCookie : &agent->turnCookie;
    if (agent->world == kAgWorldDisplay)
        AgNotifyPost(kind, agent->id, 0, *cookie);
    *cookie = 0;
}

// Starting and ending motion.

void AgAgentStartMove(AgAgentRec* agent, const AgPos& to, bool detour, bool face) {
    ASSERT(AgPosIsSet(to) && AgPosIsSet(agent->base) && AgInsideGrid(MapOf(agent), to));
    AgPos destination = to;  // to may be a field that the settling below moves
    AgAgentSettle(agent);
    // lastValid keeps the last position found on path.
    if (OnPath(agent->base))
        agent->lastValid = agent->base;
    // Unless facing is free, a move cancels a running turn without posting any notification.
    if (!(agent->flags & kAgFlagFreeFacing)) {
        agent->turnEndTime = 0;
        agent->turnRate = 0;
        agent->turnTarget = 0;
    }
    // Only a non-detour move resets detourCount.
    if (detour) {
        agent->flags |= kAgFlagDetourLeg;
    } else {
        agent->flags &= ~kAgFlagDetourLeg;
        agent->detourCount = 0;
    }
    float v[2] = {destination.x - agent->base.x, destination.y - agent->base.y};
    double lengthSq = double(v[0]) * v[0] + double(v[1]) * v[1];
    agent->destination = destination;
    // Within 1 unit the agent jumps to the destination and arrives on the next millisecond with
    // zero velocity.
    if (lengthSq <= 1) {
        agent->base = destination;
        agent->arrivalTime = AgEventTime(agent->baseTime + 1);
        agent->velocity[0] = agent->velocity[1] = 0;
    } else {
        double length = std::sqrt(lengthSq);
        // E.g. length 50, speed 4 and factor 0.5: speed 2, ms = floor(50 * 1000 / 2) = 25000.
        double speed = double(agent->speed) * agent->speedFactor;
        // A speed of 0 never gets there.
        double ms = speed > 0 ? std::floor(length * 1000 / speed) : double(kAgFarAhead);
        agent->arrivalTime = AgEventTime(agent->baseTime + uint32_t(std::min(ms, double(kAgFarAhead))));
        float direction[2] = {float(v[0] / length), float(v[1] / length)};
        agent->velocity[0] = float(direction[0] * speed);
        agent->velocity[1] = float(direction[1] * speed);
        // Detour legs and resumed walks pass face false and keep their facing.
        if (face)
            AgAgentSetFacing(agent, direction, agent->facingMode);
    }
    AgTrackOnMotion(agent);
}

void AgAgentMoveTo(AgAgentRec* agent, const AgPos& to, AgentId target, int32_t plane) {
    ASSERT(agent->flags & kAgFlagPlaced);
    AgPos goal = to;
    // A pending gait ends here; OnTimer asserts it is clear, so SetGait must be followed by a
    // MoveTo before the timer fires.
    agent->flags &= ~kAgFlagGaitPending;
    // A plane of -1 keeps the current plane.
    if (plane != -1)
        agent->base.plane = uint32_t(plane);
    agent->destination = agent->goal = goal;
    agent->target = target;
    AgAgentStartMove(agent, goal, false, true);
    // After StartMove, baseTime is world time. Obstacles run before collisions so a detour they
    // start is what the collision pass checks.
    uint32_t t = agent->baseTime;
    AgPos p = agent->base;
    AgAgentUpdateCells(agent, t, p);
    AgAgentCheckObstacles(agent, t, p);
    AgAgentCheckCollisions(agent, t, agent->base, true, false);
    AgAgentWarnOthers(agent, t, agent->base, true, false);
    AgAgentReschedule(agent, t);
}

void AgAgentHalt(AgAgentRec* agent, const AgPos& at) {
    ASSERT(AgPosIsSet(at));
    // Copied before settling, since at may be a field of the agent.
    AgPos p = at;
    AgAgentSettle(agent);
    agent->base = p;
    agent->velocity[0] = agent->velocity[1] = 0;
    agent->destination = agent->goal = kAgNoPos;
    agent->target = 0;
    if (OnPath(p))
        agent->lastValid = p;
    // turnEndTime and collisionTime are left as they are, so a running turn goes on.
    agent->crossTime = agent->obstacleTime = agent->arrivalTime = 0;
    AgTrackOnMotion(agent);
}

void AgAgentStop(AgAgentRec* agent) {
    if (!(agent->flags & kAgFlagPlaced))
        return;
    // EndedShort is posted before halting at the settled point; others are then forced to recheck
    // against the standing agent.
    AgAgentNotifyMotion(agent, kAgNotifyMoveEndedShort);
    AgAgentSettle(agent);
    AgAgentHalt(agent, agent->base);
    AgAgentWarnOthers(agent, AgWorldTime(agent), agent->base, true, false);
}

void AgAgentSetPosition(AgAgentRec* agent, const AgPos& at) {
    AgPos p = at;
    // A moving agent halts at the new point; a standing one is just moved.
    if (Moving(agent)) {
        AgAgentHalt(agent, p);
    } else {
        agent->base = p;
        if (OnPath(p))
            agent->lastValid = p;
        AgTrackOnMotion(agent);
    }
    uint32_t t = AgWorldTime(agent);
    AgAgentUpdateCells(agent, t, agent->base);
    agent->obstacleTime = 0;
    // receding true checks even agents moving apart, since the jump may have placed them inside
    // reach.
    AgAgentCheckCollisions(agent, t, agent->base, true, true);
    AgAgentWarnOthers(agent, t, agent->base, true, true);
    AgAgentReschedule(agent, t);
}

void AgAgentSetSpeed(AgAgentRec* agent, float speed) {
    ASSERT(speed >= 0);
    AgAgentSettle(agent);
    agent->speed = speed;
    // A placed agent with a goal restarts its move at the new speed, keeping target and plane.
    if ((agent->flags & kAgFlagPlaced) && AgPosIsSet(agent->goal))
        AgAgentMoveTo(agent, agent->goal, agent->target, -1);
}

void AgAgentSetGait(AgAgentRec* agent, float speedFactor, uint32_t facingMode) {
    ASSERT(speedFactor >= 0.01f && speedFactor <= 1 && facingMode <= 15);
    ASSERT(agent->flags & kAgFlagPlaced);
    // Takes effect at the next MoveTo, which clears the pending flag and uses the factor and mode.
    agent->flags |= kAgFlagGaitPending;
    agent->speedFactor = speedFactor;
    agent->facingMode = facingMode;
}

void AgAgentSetFacing(AgAgentRec* agent, const float direction[2], uint32_t facingMode) {
    const float x = direction[0], y = direction[1];
    float f[2];
    // Modes outside 1-8 leave facing untouched. Modes 1, 4, 7 and 8 keep d's length; the oblique
    // ones mix d with its perpendicular 2 to 1, e.g. d = (1, 0) in mode 2 gives (2, -1) / sqrt 5,
    // about 27 degrees off d.
    switch (facingMode) {
    case 1:
        f[0] = x, f[1] = y;
        break;
    case 2:  // toward d, a little to the right
        Normalized(f, 2 * x + y, 2 * y - x);
        break;
    case 3:  // toward d, a little to the left
        Normalized(f, 2 * x - y, 2 * y + x);
        break;
    case 4:
        f[0] = -x, f[1] = -y;
        break;
    case 5:  // away from d, to the right
        Normalized(f, -x + y, -y - x);
        break;
    case 6:  // away from d, to the left
        Normalized(f, -x - y, -y + x);
        break;
    case 7:  // right of d
        f[0] = y, f[1] = -x;
        break;
    case 8:  // left of d
        f[0] = -y, f[1] = x;
        break;
    default:
        return;
    }
    agent->facing[0] = f[0];
    agent->facing[1] = f[1];
    // The angle is derived again from the new facing on first use.
    agent->angle = INFINITY;
}

void AgAgentSetFlags(AgAgentRec* agent, uint32_t flags) {
    ASSERT(agent->flags & kAgFlagPlaced);
    uint32_t old = agent->flags;
    // Caller bits are replaced; engine bits keep their old values.
    agent->flags = (flags & ~kAgFlagsEngine) | (old & kAgFlagsEngine);
    // Toggling NoBody re-places the agent so cells and neighbours reflect it; allowed only while
    // standing.
    if ((old ^ agent->flags) & kAgFlagNoBody) {
        ASSERT(!Moving(agent));
        AgAgentSetPosition(agent, agent->base);
    }
}

void AgAgentSetAllegiance(AgAgentRec* agent, uint32_t allegiance) {
    agent->allegiance = allegiance;
    // Only the display world posts the change.
    if (agent->world == kAgWorldDisplay)
        AgNotifyPost(kAgNotifyAllegiance, agent->id, 0, allegiance);
}

// Turning.

void AgAgentTurn(AgAgentRec* agent, float angle, float rate) {
    ASSERT(agent->flags & kAgFlagPlaced);
    // A moving agent without free facing ignores turns.
    if (Moving(agent) && !(agent->flags & kAgFlagFreeFacing))
        return;
    ASSERT(rate > 0);
    // Settled under the running turn first, so that a new turn starts from
    // the angle the old one reached.
    AgAgentSettle(agent);
    agent->turnTarget = angle;
    agent->turnRate = rate;
    uint32_t delay = kAgFarAhead;  // an endless turn that way
    // E.g. from angle 0 to pi / 2 at 1 radian per second: delay floor(1570.8) = 1570 ms.
    if (std::isfinite(angle)) {
        if (std::isinf(agent->angle))
            agent->angle = std::atan2(agent->facing[1], agent->facing[0]);
        float d = WrapOnce(angle - agent->angle);
        // A turn slower than the far-ahead mark is as good as endless.
        delay = uint32_t(std::min(std::floor(std::fabs(double(d)) * 1000 / rate), double(kAgFarAhead)));
    }
    // Endless turns also get an end time, at the far-ahead mark, so the timer still fires.
    agent->turnEndTime = AgEventTime(agent->baseTime + delay);
    AgAgentReschedule(agent, AgWorldTime(agent));
}

void AgAgentStopTurn(AgAgentRec* agent) {
    if (!(agent->flags & kAgFlagPlaced))
        return;
    // The cancellation is posted before settling; facing keeps the angle reached.
    AgAgentNotifyMotion(agent, kAgNotifyTurnCancelled);
    AgAgentSettle(agent);
    agent->turnEndTime = 0;
    agent->turnRate = agent->turnTarget = 0;
}

static void AgAgentTurnEnd(AgAgentRec* agent, uint32_t t) {
    // Runs only from OnTimer at exactly the end time.
    ASSERT(t == agent->turnEndTime);
    // A finite target is taken exactly rather than from rate times time; an endless turn keeps the
    // angle it reached.
    float a = std::isfinite(agent->turnTarget) ? agent->turnTarget : AgAgentAngleAt(agent, t);
    // Cleared before settling so Settle does not recompute angle and facing, which are set just
    // below.
    agent->turnEndTime = 0;
    AgAgentSettle(agent);
    agent->angle = a;
    agent->facing[0] = std::cos(a);
    agent->facing[1] = std::sin(a);
    agent->turnRate = agent->turnTarget = 0;
    AgAgentNotifyMotion(agent, kAgNotifyTurnDone);
}

static void Arrive(AgAgentRec* agent, uint32_t t, const AgPos& p) {
    ASSERT(AgPosIsSet(p) && AgPosIsSet(agent->destination) && AgPosIsSet(agent->goal));
    AgPos goal = agent->goal;
    // At the end of a detour leg the walk resumes straight to the goal, without facing it and with
    // detourCount reset.
    if (agent->flags & kAgFlagDetourLeg) {
        AgAgentStartMove(agent, goal, false, false);
        return;
    }
    float dx = goal.x - p.x, dy = goal.y - p.y;
    // A move that is not a detour leg ends within 1 unit of its goal.
    ASSERT(dx * dx + dy * dy <= 1);
    AgAgentHalt(agent, goal);
    AgAgentNotifyMotion(agent, kAgNotifyMoveArrived);
}

// Meeting others.

float AgAgentCollisionDistanceSq(const AgAgentRec* mover, const AgAgentRec* other) {
    // Different types need the sum of the radii. Same type, shared non-zero allegiance and neither
    // targeting the other allow twice the smaller ally radius. Otherwise the type's margin is
    // added; e.g. radii 5 and 7 with margin 2 give reach 14 and return 196.
    float reach;
    if (mover->type != other->type)
        reach = mover->collisionRadius + other->collisionRadius;
    else if (mover->allegiance && mover->allegiance == other->allegiance && mover->target != other->id &&
             other->target != mover->id)
        reach = 2 * std::min(mover->allyRadius, other->allyRadius);
    else
        reach = AgContextGet()->types[mover->type].margin + mover->collisionRadius + other->collisionRadius;
    return reach * reach;
}

// Smallest non-negative root of vSq t^2 + 2 dv t + dSq - cSq = 0, the time the distance shrinks to
// c. Infinity for no relative motion, a miss or graze, or a meeting in the past. E.g. d = (10, 0),
// v = (-2, 0), c = 4: disc 400 - 4 * 84 = 64, t = (20 - 8) / 4 = 3 s.
float AgTimeToDistance(float dSq, float vSq, float dv, float cSq) {
    if (vSq == 0)
        return INFINITY;
    ASSERT(dSq >= cSq);
    double disc = double(dv) * dv - double(vSq) * (double(dSq) - cSq);
    if (disc <= 0)
        return INFINITY;
    double t = (-double(dv) - std::sqrt(disc)) / vSq;
    return t < 0 ? INFINITY : float(t);
}

// Milliseconds until a check at seconds from now, for the event times:
// rounded up, at least 1, at most the cap.
static uint32_t CheckDelay(double seconds) {
    // E.g. 0.0031 s gives 4 ms and 0 gives 1 ms.
    return uint32_t(std::clamp(std::ceil(seconds * 1000), 1.0, double(kAgCheckCap)));
}

static void Query(ArrayBits* into, const AgAgentRec* agent, uint32_t layer, const AgCells& cells) {
    // The scratch set is cleared first so ids from an earlier query do not linger.
    into->Clear();
    ArrayBitsOr(into, AgMapQuery(agent->world, layer, cells));
}

// Uses scratch[2] so it can run inside CheckCollisions' loop over scratch[0] without overwriting
// the set being walked.
bool AgAgentCanPass(AgAgentRec* agent, const AgPos& from, const AgPos& to) {
    uint32_t t = AgWorldTime(agent);
    float way[2];
    Normalized(way, to.x - from.x, to.y - from.y);
    ArrayBits* set = &agent->scratch[2];
    Query(set, agent, 0, agent->body);
    for (uint32_t id = AgBitsNext(*set, 0); id != 0xffffffffu; id = AgBitsNext(*set, id + 1)) {
        if (id == agent->id)
            continue;
        AgAgentRec* other = AgNeedAgent(agent->world, id);
        ASSERT(!(other->flags & kAgFlagNoBody));
        AgPos o = AgAgentPosAt(other, t);
        float toOther[2];
        Normalized(toOther, o.x - from.x, o.y - from.y);
        float dx = o.x - from.x, dy = o.y - from.y;
        // An agent blocks only if it lies within 60 degrees of the way and within collision reach
        // of from.
        if (Dot(way, toOther) > 0.5f && dx * dx + dy * dy <= AgAgentCollisionDistanceSq(agent, other))
            return false;
    }
    float speed = agent->speed * agent->speedFactor;
    const float velocity[2] = {way[0] * speed, way[1] * speed};
    float centre[2], radius;
    // An obstacle reached within 0.5 ms at walking speed blocks the way.
    return ObstacleTime(from, velocity, agent->collisionRadius, agent->body, centre, &radius) >= 0.0005f;
}

bool AgAgentFindDetour(AgAgentRec* agent, const AgPos& p, const float centre[2], float reachSq, AgPos* detour) {
    ASSERT(AgPosIsSet(agent->goal));
    // An insistent agent can touch an obstacle at its goal: no way round.
    if (AgSamePoint(agent->goal, p))
        return false;
    // No way round when the goal itself lies within reach of the centre.
    float gx = agent->goal.x - centre[0], gy = agent->goal.y - centre[1];
    if (gx * gx + gy * gy < reachSq)
        return false;
    // Which side of the line to the goal the centre lies on, and how far.
    float across[2] = {agent->goal.y - p.y, -(agent->goal.x - p.x)};
    Vec2NormalizeEstimate(across);
    // Signed distance of the centre from the line to the goal.
    float side = (centre[0] - p.x) * across[0] + (centre[1] - p.y) * across[1];
    float reach = MathSqrtEstimate(reachSq);
    // In contact, so within reach, up to the estimates' 8 bits.
    ASSERT(std::fabs(side) <= reach * 1.01f + 1);
    float away[2] = {agent->velocity[1], -agent->velocity[0]};
    // away is perpendicular to the velocity, on the side opposite the centre as judged against the
    // line to the goal.
    if (side >= 0)
        away[0] = -agent->velocity[1], away[1] = agent->velocity[0];
    Vec2NormalizeEstimate(away);
    // When the velocity runs along that line, e.g. reach 12 and side 5 give step 17, leaving the
    // point 22 from the centre, reach plus clearance.
    float step = reach + kAgDetourClearance - std::fabs(side);
    AgPos d = {p.x + away[0] * step, p.y + away[1] * step, p.plane, 0};
    // The point must be on path and passable from p.
    if (!OnPath(d) || !AgAgentCanPass(agent, p, d))
        return false;
    MapPlanePos from = PlanePos(p);
    const float move[2] = {d.x - p.x, d.y - p.y};
    MapPlanePos points[kAgWalkPoints];
    uint32_t count = 0;
    // Every traced point of a straight walk must stay on p's plane.
    MapTraceMove(&from, move, kPathWalkStraight, kAgWalkPoints, &count, points);
    for (uint32_t i = 0; i < count; ++i)
        if (points[i].plane != p.plane)
            return false;
    *detour = d;
    return true;
}

// Repeats until the agent stands, is not solid, has its next contact at least 1 ms ahead, or
// cannot detour; each contact halts or starts a detour leg and retries from p. Returns whether
// contact happened.
bool AgAgentCheckObstacles(AgAgentRec* agent, uint32_t t, const AgPos& at) {
    AgPos p = at;
    bool touched = false;
    for (;;) {
        if ((agent->velocity[0] == 0 && agent->velocity[1] == 0) || !(agent->flags & kAgFlagSolid)) {
            agent->obstacleTime = 0;
            return touched;
        }
        float centre[2], obstacleRadius;
        float u = ObstacleTime(p, agent->velocity, agent->collisionRadius, agent->body, centre, &obstacleRadius);
        ASSERT(u >= 0);
        // Seconds rounded to ms; past the never mark no obstacle time is kept.
        uint32_t d = u > kAgObstacleNever ? kAgFarAhead : uint32_t(std::floor(double(u) * 1000 + 0.5));
        if (d > 0) {
            agent->obstacleTime = d == kAgFarAhead ? 0 : AgEventTime(t + d);
            return touched;
        }
        touched = true;
        float reach = obstacleRadius + agent->collisionRadius;
        float gx = agent->goal.x - centre[0], gy = agent->goal.y - centre[1];
        if (!(agent->flags & kAgFlagInsistent) && gx * gx + gy * gy <= reach * reach) {
            // The goal is inside the obstacle: stop here, and the next pass
            // finds the agent standing.
            AgAgentNotifyMotion(agent, kAgNotifyMoveEndedShort);
            AgAgentHalt(agent, p);
            continue;
        }
        AgPos detour;
        // Each attempt counts, found or not.
        if (agent->detourCount++ >= kAgMaxDetours ||
            !AgAgentFindDetour(agent, p, centre, reach * reach, &detour)) {
            agent->obstacleTime = 0;
            return touched;
        }
        AgAgentStartMove(agent, detour, true, false);
        // Cells refresh for the new leg before the next pass.
        AgAgentUpdateCells(agent, t, p);
    }
}

bool AgAgentCheckCollisions(AgAgentRec* agent, uint32_t t, const AgPos& at, bool forced, bool receding) {
    // Unforced calls come only before a pending collision time.
    ASSERT(forced || !agent->collisionTime || int32_t(agent->collisionTime - t) > 0);
    // Unforced, the pending time bounds the new one; forced starts from far ahead.
    const uint32_t start = !forced && agent->collisionTime ? agent->collisionTime - t : kAgFarAhead;
    AgPos p = at;
    uint32_t limit = start;
    bool changed = false;
    ArrayBits* set = &agent->scratch[0];
    // After a halt or detour the velocity changed, so the scan restarts with limit reset.
    for (bool scan = true; scan;) {
        scan = false;
        limit = start;
        Query(set, agent, 0, agent->presence);
        for (uint32_t id = AgBitsNext(*set, 0); id != 0xffffffffu; id = AgBitsNext(*set, id + 1)) {
            if (id == agent->id)
                continue;
            AgAgentRec* other = AgNeedAgent(agent->world, id);
            ASSERT(!(other->flags & kAgFlagNoBody));
            AgPos o = AgAgentPosAt(other, t);
            float d[2] = {o.x - p.x, o.y - p.y};
            float dv[2] = {other->velocity[0] - agent->velocity[0], other->velocity[1] - agent->velocity[1]};
            float closing = Dot(d, dv);
            // Skipped when the two separate (unless receding), the agent stands, either is not
            // solid, or they share a point.
            if (!(closing <= 0 || receding) || !Moving(agent) || !(agent->flags & kAgFlagSolid) ||
                !(other->flags & kAgFlagSolid) || AgSamePoint(o, p))
                continue;
            // Only what lies within 60 degrees of the heading is in the way.
            float heading[2], toward[2];
            Normalized(heading, agent->velocity[0], agent->velocity[1]);
            Normalized(toward, d[0], d[1]);
            if (Dot(heading, toward) <= 0.5f)
                continue;
            float reachSq = AgAgentCollisionDistanceSq(agent, other);
            float dSq = Dot(d, d);
            if (dSq > reachSq) {
                // Not yet in contact: the earliest predicted contact becomes the next check.
                float tc = AgTimeToDistance(dSq, Dot(dv, dv), closing, reachSq);
                if (double(tc) * 1000 < double(limit))
                    limit = CheckDelay(tc);
                continue;
            }
            changed = true;
            AgPos detour;
            const float centre[2] = {o.x, o.y};
            // Touching the target counts as arrival.
            if (id == agent->target) {
                AgAgentNotifyMotion(agent, kAgNotifyMoveArrived);
                AgAgentHalt(agent, p);
            } else if (AgSamePoint(agent->base, agent->goal) || agent->detourCount++ >= kAgMaxDetours ||
                       !AgAgentFindDetour(agent, p, centre, reachSq, &detour)) {
                AgAgentNotifyMotion(agent, kAgNotifyMoveEndedShort);
                AgAgentHalt(agent, p);
            } else {
                AgAgentStartMove(agent, detour, true, false);
                // A detour leg gets its obstacle check and cells before the rescan.
                AgAgentCheckObstacles(agent, t, p);
                AgAgentUpdateCells(agent, t, p);
            }
            scan = true;
            break;
        }
    }
    agent->collisionTime = limit == kAgFarAhead ? 0 : AgEventTime(t + limit);
    return changed;
}

void AgAgentWarnOthers(AgAgentRec* agent, uint32_t t, const AgPos& at, bool forced, bool receding) {
    // A placed agent warns only when forced.
    if ((agent->flags & kAgFlagPlaced) && !forced)
        return;
    AgPos p = at;
    ArrayBits* set = &agent->scratch[1];
    Query(set, agent, 1, agent->body);
    for (uint32_t id = AgBitsNext(*set, 0); id != 0xffffffffu; id = AgBitsNext(*set, id + 1)) {
        if (id == agent->id)
            continue;
        AgAgentRec* other = AgNeedAgent(agent->world, id);
        if (!Moving(other) || !(agent->flags & kAgFlagSolid) || !(other->flags & kAgFlagSolid))
            continue;
        AgPos o = AgAgentPosAt(other, t);
        if (AgSamePoint(o, p))
            continue;
        // Roles are swapped: distance and reach are measured with the other as mover.
        float d[2] = {p.x - o.x, p.y - o.y};
        float dv[2] = {agent->velocity[0] - other->velocity[0], agent->velocity[1] - other->velocity[1]};
        float closing = Dot(d, dv);
        if (!(closing <= 0 || receding))
            continue;
        float reachSq = AgAgentCollisionDistanceSq(other, agent);
        float dSq = Dot(d, d);
        // Already within reach: check at once, which CheckDelay makes 1 ms.
        float tc = dSq <= reachSq ? 0 : AgTimeToDistance(dSq, Dot(dv, dv), closing, reachSq);
        if (std::isinf(tc))
            continue;
        // Only brings another's check earlier, never later.
        if (other->collisionTime && !(double(tc) * 1000 < double(int32_t(other->collisionTime - t))))
            continue;
        other->collisionTime = AgEventTime(t + CheckDelay(tc));
        AgAgentReschedule(other, t);
    }
}

// Delays are unsigned differences from t, so pending times must lie at or after t; e.g. t 100,
// arrival 400, collision 130 schedule at 130.
void AgAgentReschedule(AgAgentRec* agent, uint32_t t) {
    const uint32_t times[5] = {agent->arrivalTime, agent->turnEndTime, agent->crossTime, agent->obstacleTime,
                               agent->collisionTime};
    uint32_t delay = kAgFarAhead;
    bool any = false;
    for (uint32_t time : times) {
        if (!time)
            continue;
        any = true;
        delay = std::min(delay, time - t);
    }
    if (any)
        AgSchedule(agent->world, agent, t + delay);
    else
        AgUnschedule(agent);
}

void AgAgentRec::OnTimer() {
    uint32_t t = AgWorldTime(this);
    ASSERT(!(flags & kAgFlagGaitPending) && t != 0);
    AgPos p = AgAgentPosAt(this, t);
    bool arrived = false;
    // Arrival and turn end fire only at their exact times.
    if (arrivalTime == t) {
        Arrive(this, t, p);
        // After arrival, p is the base that the halt or new leg set.
        p = base;
        arrived = true;
    }
    if (turnEndTime == t)
        AgAgentTurnEnd(this, t);
    // The && runs the cell update only when a crossing is due or after arrival, and the obstacle
    // check only when due, after arrival or after a crossing.
    bool crossed = (AgIsDue(crossTime, t) || arrived) && AgAgentUpdateCells(this, t, p);
    bool blocked = (AgIsDue(obstacleTime, t) || arrived || crossed) && AgAgentCheckObstacles(this, t, p);
    bool collided;
    if (AgIsDue(collisionTime, t) || arrived) {
        collided = AgAgentCheckCollisions(this, t, p, true, false);
    } else if (crossed || blocked) {
        collided = AgAgentCheckCollisions(this, t, p, blocked, false);
    } else {
        // Nothing changed, so only the schedule is refreshed.
        AgAgentReschedule(this, t);
        return;
    }
    if (arrived)
        AgAgentWarnOthers(this, t, p, true, false);
    else if (crossed || blocked || collided)
        AgAgentWarnOthers(this, t, p, blocked || collided, false);
    AgAgentReschedule(this, t);
}

// The display copy takes over its server twin's motion.
void AgAgentCopyMotion(AgAgentRec* display, AgAgentRec* server, bool copyFacing) {
    uint32_t tD = AgWorldTime(display), tS = AgWorldTime(server);
    // The display copy is stopped, then placed at the server's position at the display's time.
    if (Moving(display))
        AgAgentStop(display);
    AgPos p = AgAgentPosAt(server, tD);
    ASSERT(AgPosIsSet(p));
    AgAgentSetPosition(display, p);
    // Only when the display has caught up is a server move or turn not yet ended continued.
    bool caughtUp = int32_t(tD - tS) >= 0;
    if (Moving(server) && caughtUp && int32_t(server->arrivalTime - tD) >= 0) {
        // Gait is set first so MoveTo uses it and clears the pending flag.
        AgAgentSetGait(display, server->speedFactor, server->facingMode);
        AgAgentMoveTo(display, server->goal, server->target, -1);
    }
    if (!copyFacing)
        return;
    // A display copy that started moving has its turn cancelled before the facing is copied.
    if (Moving(display))
        AgAgentStopTurn(display);
    // The server's angle at display time, capped at its turn's end.
    uint32_t at = server->turnEndTime && int32_t(tD - server->turnEndTime) > 0 ? server->turnEndTime : tD;
    display->angle = AgAgentAngleAt(server, at);
    display->facing[0] = std::cos(display->angle);
    display->facing[1] = std::sin(display->angle);
    // A turn the server's copy is still making goes on; one whose rate the
    // creation left unknown (0) cannot.
    if (server->turnEndTime && server->turnRate > 0 && caughtUp && int32_t(server->turnEndTime - tD) >= 0)
        AgAgentTurn(display, server->turnTarget, server->turnRate);
}
