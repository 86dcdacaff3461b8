#pragma once
#include "PriQ.h"
#include <cmath>
#include <cstdint>

// The agent engine: every world entity the game server reports (characters,
// gadgets, items on the ground, cinematic actors) is an agent kept twice,
// in the server world, whose clock moves only with the server's time steps,
// and in the display world, which moves every frame and is what the player
// sees. Both worlds share the agent ids. Each world runs its own clock: a
// queue of timer nodes due at u32 milliseconds compared by signed
// difference, so due times stay ordered across the wrap. All state lives in
// the agent context of the current event context (property slot 2): every
// call runs on the thread of that context.

class CMsgConn;

// Index of an agent in both worlds' tables; 0 is never an agent.
using AgentId = uint32_t;
// Ids at or above this are refused: the server names them, and every table
// by agent (both worlds', the tracks', the views', the client libraries')
// grows to id + 1.
constexpr uint32_t kAgIdLimit = 0x10000;

// {x, y, plane, reserved 0}; x and y both +infinity stand for no position.
struct AgPos {
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;
};
static_assert(sizeof(AgPos) == 16);

constexpr AgPos kAgNoPos = {INFINITY, INFINITY, 0, 0};
inline bool AgPosIsSet(const AgPos& p) {
    return !(p.x == INFINITY && p.y == INFINITY);
}

constexpr uint32_t kAgWorldServer = 0;
constexpr uint32_t kAgWorldDisplay = 1;

// Agent types 1-8 (rows of the type table).
constexpr uint32_t kAgTypeMax = 8;

// Flags word: bits 0-15 and 22-31 come from the server, 16-21 are the
// engine's own.
enum : uint32_t {
    kAgFlagSolid = 1u << 0,       // meets obstacles; two agents collide only when both are
    kAgFlagNoBody = 1u << 1,      // stays out of the body cells: movers never meet it
    kAgFlagFreeFacing = 1u << 2,  // may turn while it moves
    kAgFlagInsistent = 1u << 3,   // an obstacle before the goal does not end the move
    kAgFlagRemoved = 1u << 16,
    kAgFlagPlaced = 1u << 17,
    kAgFlagDetourLeg = 1u << 18,
    kAgFlagGaitPending = 1u << 19,
    kAgFlagsEngine = 0x003F0000u,
};

enum AgNotifyKind : uint32_t {
    kAgNotifyCreated = 0,         // server world
    kAgNotifyRemoved = 1,         // server world
    kAgNotifyServerEvent = 2,     // server world; value from the server
    kAgNotifyAllegiance = 3,      // display world; value the new word
    kAgNotifyMoveEndedShort = 4,  // display world; value the move cookie
    kAgNotifyMoveArrived = 5,     // display world; value the move cookie
    kAgNotifyTurnCancelled = 6,   // display world; value the turn cookie
    kAgNotifyTurnDone = 7,        // display world; value the turn cookie
};

// What a notification callback receives; other is 0 (type and user data 0)
// when no other agent is involved.
struct AgNotification {
    uint32_t kind;
    AgentId agent;
    uint32_t type;
    void* user;
    AgentId other;
    uint32_t otherType;
    void* otherUser;
    uint32_t value;
};

// stampDelta orders the agent's notifications: the first one delivered gets
// (registration time - delivery time), at most 0, and every later one 2
// more than the one before at the same server time.
using AgNotifyCallback = void (*)(const AgNotification* notification, int32_t stampDelta);
// Called once per agent, for the server world's copy, when it is created:
// the owning client library makes its record for the agent and returns the
// callback that receives the agent's notifications and its user data.
using AgTypeCallback = void (*)(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user);

// The base of everything scheduled on an agent world's clock. A due node
// stays queued until it reschedules or unschedules itself from OnTimer (or
// is deleted: the destructor unschedules). Among nodes due at one time the
// smaller tie word comes first (agents use their id).
class AgTimerNode {
public:
    AgTimerNode() = default;
    virtual ~AgTimerNode();
    virtual void OnTimer() = 0;

    AgTimerNode(const AgTimerNode&) = delete;
    AgTimerNode& operator=(const AgTimerNode&) = delete;

    bool IsScheduled() const { return link_.owner != nullptr; }
    uint32_t DueTime() const { return uint32_t(link_.key); }

protected:
    uint32_t tie_ = 0;

private:
    friend struct AgTimerAccess;
    PriQLink link_{};  // key: the due time
};

// The server world's time in ms.
uint32_t AgGetTime();
// Set the node's due time: a queued node moves to its new place in the
// queue that holds it, any other joins the server (display) world's queue.
// The due time must not lie before the world's time.
void AgScheduleServer(AgTimerNode* node, uint32_t due);
void AgScheduleDisplay(AgTimerNode* node, uint32_t due);
// Takes the node out of its queue; an unscheduled node is left as it is.
void AgUnschedule(AgTimerNode* node);
// Schedules the node on the server world for the earliest of the due times
// whose bit is set in mask among the first count (at most 32); with no such
// time it leaves the queue.
void AgTimerSetEarliest(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* dueTimes);

// Runs the world's clock forward by elapsed ms, delivering the queued
// notifications and calling each node that falls due on the way at its due
// time. Returns the ms from the new time to the next due node, or -1 when
// none is queued.
int32_t AgWorldAdvance(uint32_t world, int32_t elapsed);
// Sets the world's time; every queued node keeps its distance to it.
void AgWorldSetTime(uint32_t world, uint32_t time);

// Notifications wait in the engine until a flush delivers them (every timer
// step does). A callback's own post is delivered in the same flush unless
// the callback ran in the flush's second pass. Removed agents get none.
void AgNotifyFlush();
// other 0 for none.
void AgNotifyPost(uint32_t kind, AgentId agent, AgentId other, uint32_t value);

// Type 1-8. The type's cell margin is 56 units.
void AgRegisterType(uint32_t type, AgTypeCallback callback);
// Advances the display world by one frame's elapsed ms.
void AgAdvance(int32_t elapsedMs);
// Removes every agent, highest id first, the server world before the
// display world. With advance the notifications are delivered before and
// after (the records are deleted then); without, they wait for the next
// flush.
void AgRemoveAll(uint32_t advance);
// The map's rectangle {min x, min y, max x, max y}, from the map's file:
// false (logged) for a rectangle that is not finite, is inverted or lies
// beyond the cell grid's reach. Only while no agent is placed.
bool AgSetMapBounds(const float rect[4]);
// The game connection, for the clock-rate messages; null takes it back.
// The context is made on first use when the event context's set was made
// without its slot objects.
void AgSetConnection(CMsgConn* connection);
// Null when none is set (or no agent context exists).
CMsgConn* AgGetConnection();
void AgSuppressSyncWarnings();
// Adds the agent messages to the game channel of protocol 0 unless they
// are there already; runs at static initialisation, and again from
// whoever makes the channel anew, before a connection takes it.
void AgMsgRegister();

// An agent as the server's creation message describes it. Times are the
// server world's; arrival, turn end and the fields of the move (detour
// count, velocity, goal, target, destination) count only when arrival is
// non-zero.
struct AgCreateInfo {
    AgentId id;
    uint32_t dataWord;
    uint32_t type;
    uint32_t flags;
    AgPos position;
    float facing[2];
    uint32_t facingMode;
    float speed;
    float speedFactor;
    float collisionRadius;
    uint32_t allegiance;
    float allyRadius;
    uint32_t arrivalTime;
    uint32_t turnEndTime;
    uint32_t baseTime;
    uint32_t detourCount;
    float velocity[2];
    AgPos goal;
    AgentId target;
    AgPos destination;
};
// Creates the agent in both worlds: calls its type's callback and queues
// the created notification. The fields are the server's: anything they
// cannot stand for (a used or impossible id, an unregistered type, an ally
// radius above the collision radius, no position or one off the map, bad
// gait or times) is refused (false, logged) before either copy exists.
bool AgCreateAgent(const AgCreateInfo* info);
// Removes the agent from both worlds; the records go when the removal is
// delivered. Nothing for an agent already removed.
void AgRemoveAgent(AgentId agent);

// Queries read the display world; each asserts the agent exists, except
// these two.
uint32_t AgIsAgentActive(AgentId agent);
// The server world's entry: 1 with its type and notification user data, or
// 0 with both zeroed.
uint32_t AgGetAgentType(AgentId agent, uint32_t* type, void** user);
void AgGetAgentPlane(AgPos* position, AgentId agent);
void AgGetAgentPos2(float position[2], AgentId agent);
void AgGetAgentFacing(float facing[2], AgentId agent);
void AgGetAgentVelocity(float velocity[2], AgentId agent);
uint32_t AgGetAgentAllegiance(AgentId agent);
// The group the server put the agent in (its allegiance word); 0 for an
// agent that is not active.
uint32_t AgGetAgentGroup(AgentId agent);

// The player's own commands act on the display world at once. speedFactor
// 0.01 to 1; facing modes 0-15; turn angles in [-pi, pi] or infinite (an
// endless turn that way), rates above 0, clamped to pi/100 .. 20 pi rad/s.
// The cookies come back with the move's and the turn's notifications.
void AgMoveAgent(AgentId agent, const AgPos* goal, float speedFactor, uint32_t facingMode, uint32_t cookie);
void AgSetAgentFacing(AgentId agent, const float direction[2], uint32_t facingMode);
void AgStopAgent(AgentId agent, uint32_t cookie);
void AgTurnAgent(AgentId agent, uint32_t cookie, float angle, float rate);
void AgStopTurning(AgentId agent, uint32_t cookie);
// Ends the player's driving of the agent.
void AgTrackRelease(AgentId agent);
// A path of the player's own character: up to 8 waypoints (the first
// finite and on the map), walked at speedFactor 0.01 to 1. The track walks
// to the first waypoint and reports the path done (kAgNotifyMoveArrived)
// with the sequence number as its cookie; the caller keeps the rest and
// gives the next path then.
void AgSetPath(AgentId agent, const AgPos* points, uint32_t count, float speedFactor, uint32_t sequence);
// The steering target (the scaled steering direction) and move type 0-15
// of the player's own character, kept on its track.
void AgSetAgentTarget(AgentId agent, const float target[2], uint32_t moveType);
// The last ones given (0 and no target before any): the move type, the
// target in *target.
uint32_t AgGetAgentTarget(AgentId agent, float target[2]);
// Lets the agent's track settle where the agent stands, without a new path.
void AgTrackSettle(AgentId agent);
// Copies every display-world agent's motion from its server-world twin.
void AgTrackResync();
