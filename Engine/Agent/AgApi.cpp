/*
 * Creates and frees the agent context of each event context through property slot 2 and exposes
 * the engine's public calls over its two worlds, server and display. Creation checks the server's
 * fields once, then builds the server copy and a display copy whose event times are moved by the
 * gap between the two clocks. Queries and the player's commands act on the display copy; commands
 * also mark the agent as driven by the player through AgTrackSetLocal. AgAdvance rescales a
 * frame's time, steers the tracked agents and then advances the display world alone.
 */
#include "AgLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include <cmath>
#include <cstring>
#include <new>

// The agent context (property slot 2) and the engine's public face: the
// type table, the clocks, the queries and the player's own commands.

static void* AgContextCreate() {
    // The block comes zeroed and the object is built in place, so AgContextDestroy must run the
    // destructor and MemFree rather than delete.
    return new (MEM_ALLOC(sizeof(AgContext), kMemZero)) AgContext;
}

// At the end of the event context the client libraries (later slots) are
// gone already: the records go without notifications.
static void AgContextDestroy(void* object) {
    auto* context = static_cast<AgContext*>(object);
    for (AgWorld& world : context->worlds) {
        AgTimerQueueFree(&world.timers);
        for (AgAgentRec*& agent : world.agents) {
            if (!agent)
                continue;
            // The table entry is nulled before the delete, so the table never holds the record
            // being destroyed.
            AgAgentRec* doomed = agent;
            agent = nullptr;
            doomed->flags = (doomed->flags | kAgFlagRemoved) & ~kAgFlagPlaced;
            doomed->world = ~0u;  // its world is going: nothing to leave
            delete doomed;
        }
        world.agents.Free();
        AgMapFree(&world.map);
    }
    AgNotifyHubFree(&context->notify);
    AgTrackFree(&context->track);
    context->gaitWaits.Free();
    // Destructor first, then MemFree: the reverse of the placement construction in
    // AgContextCreate.
    context->~AgContext();
    MemFree(context);
}

// Registers the slot's create and destroy callbacks during static initialisation; AgSetConnection
// refers to the flag.
static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotAgents, AgContextCreate);
    PropRegisterDestroy(kPropSlotAgents, AgContextDestroy);
    return true;
}();

AgContext* AgContextGet() {
    auto* context = static_cast<AgContext*>(PropGet(kPropSlotAgents));
    ASSERT(context);
    return context;
}

AgAgentRec* AgFindAgent(uint32_t world, AgentId agent) {
    AgWorld* w = AgWorldGet(world);
    // Ids past the table give null, as do free entries inside it.
    return agent < w->agents.count ? w->agents.data[agent] : nullptr;
}

AgAgentRec* AgNeedAgent(uint32_t world, AgentId agent) {
    AgAgentRec* record = AgFindAgent(world, agent);
    ASSERT(record);
    return record;
}

bool AgInsideBounds(const AgPos& p) {
    const float* b = AgContextGet()->bounds;
    // Inclusive on every edge, against the rectangle already grown by kAgBoundsMargin; a NaN
    // coordinate fails every comparison and so counts as outside.
    return p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3];
}

void AgRegisterType(uint32_t type, AgTypeCallback callback) {
    // Type 0 is refused, so row 0 of the table stays empty; registering a type again replaces its
    // row.
    ASSERT(type && type <= kAgTypeMax);
    AgContextGet()->types[type] = {callback, 0, kAgTypeMargin};
}

void AgAdvance(int32_t elapsedMs) {
    ASSERT(elapsedMs >= 0);
    // AgTrackRate may rewrite elapsedMs to the display world's rate before the display world
    // advances by it.
    AgTrackRate(&elapsedMs);
    AgTrackUpdate();
    AgWorldAdvance(kAgWorldDisplay, elapsedMs);
}

void AgRemoveAll(uint32_t advance) {
    AgContext* context = AgContextGet();
    // The depth stays raised for the whole sweep, including both optional zero-length advances.
    ++context->removalDepth;
    if (advance)
        AgAdvance(0);
    for (uint32_t world = kAgWorldServer; world <= kAgWorldDisplay; ++world) {
        Array<AgAgentRec*>& agents = context->worlds[world].agents;
        // Ids run from the top down to 1, so id 0 is never visited; records already flagged as
        // removed are skipped.
        for (uint32_t id = agents.count; id-- > 1;) {
            AgAgentRec* agent = agents.data[id];
            if (agent && !(agent->flags & kAgFlagRemoved))
                AgAgentRemove(agent);
        }
    }
    if (advance)
        AgAdvance(0);
    ASSERT(context->removalDepth);
    --context->removalDepth;
}

void AgRemoveAgent(AgentId agent) {
    // Both worlds must hold the id; either missing record trips the assert.
    AgAgentRemove(AgNeedAgent(kAgWorldServer, agent));
    AgAgentRemove(AgNeedAgent(kAgWorldDisplay, agent));
}

bool AgSetMapBounds(const float rect[4]) {
    ASSERT(rect);
    for (int i = 0; i < 4; ++i) {
        // NaN and infinities are refused before any cell arithmetic.
        if (!std::isfinite(rect[i])) {
            LogPrintfA(2, "AgSetMapBounds(): the map rectangle is not finite");
            return false;
        }
    }
    // Example with margin 1024 and cell 2048: rect {0,0,10000,10000} grows to
    // {-1024,-1024,11024,11024}, giving cells {-1,-1,6,6}.
    float grown[4] = {rect[0] - kAgBoundsMargin, rect[1] - kAgBoundsMargin, rect[2] + kAgBoundsMargin,
                      rect[3] + kAgBoundsMargin};
    // Cell bounds are signed bytes.
    double cells[4] = {std::floor(grown[0] / kAgCellSize), std::floor(grown[1] / kAgCellSize),
                       std::floor(grown[2] / kAgCellSize) + 1, std::floor(grown[3] / kAgCellSize) + 1};
    // The cell checks run on doubles, so a rectangle too large for the signed-byte bounds is
    // caught before any int8_t conversion; grown x must stay below 127 * 2048 = 260096.
    if (rect[0] > rect[2] || rect[1] > rect[3] || cells[0] < -128 || cells[1] < -128 || cells[2] > 127 ||
        cells[3] > 127) {
        LogPrintfA(2, "AgSetMapBounds(): map rectangle %g %g %g %g is inverted or too large", rect[0], rect[1],
                   rect[2], rect[3]);
        return false;
    }
    AgContext* context = AgContextGet();
    // Changing the map needs every agent already unplaced.
    for (const AgWorld& world : context->worlds)
        for (const AgAgentRec* agent : world.agents)
            ASSERT(!agent || !(agent->flags & kAgFlagPlaced));  // the old map's agents are gone first
    // Stored grown, so positions up to the margin outside the given rectangle still pass
    // AgInsideBounds.
    memcpy(context->bounds, grown, sizeof grown);
    AgCells grid = {{int8_t(cells[0]), int8_t(cells[1]), int8_t(cells[2]), int8_t(cells[3])}};
    for (AgWorld& world : context->worlds) {
        // Stored cell rectangles index the old grid, which AgMapSetGrid frees; they are emptied so
        // no record refers to the old cells.
        for (AgAgentRec* agent : world.agents)
            if (agent)
                agent->body = agent->presence = {};
        AgMapSetGrid(&world.map, grid);
    }
    return true;
}

void AgSetConnection(CMsgConn* connection) {
    (void)s_registered;
    // PropGet rather than AgContextGet, which asserts: a null connection with no context does
    // nothing.
    auto* context = static_cast<AgContext*>(PropGet(kPropSlotAgents));
    // A set made without its slot objects gets its context on first use;
    // taking a connection back needs none.
    if (!context && connection) {
        context = static_cast<AgContext*>(AgContextCreate());
        PropSet(kPropSlotAgents, context);
    }
    if (context)
        context->track.connection = connection;
}

CMsgConn* AgGetConnection() {
    auto* context = static_cast<AgContext*>(PropGet(kPropSlotAgents));
    // Null when no context exists.
    return context ? context->track.connection : nullptr;
}

void AgSuppressSyncWarnings() {
    AgContextGet()->suppressSyncWarnings = 1;
}

// Creation: the fields are the server's, so every way they can be wrong is
// refused before either world's copy exists.
const char* AgCreateCheck(const AgCreateInfo* info) {
    // Checks run in order and the first failure's text is returned; null means the fields can
    // build both copies.
    AgContext* context = AgContextGet();
    AgentId id = info->id;
    if (!id || id >= kAgIdLimit)
        return "id out of range";
    if (AgFindAgent(kAgWorldServer, id) || AgFindAgent(kAgWorldDisplay, id))
        return "id already in use";
    if (!info->type || info->type > kAgTypeMax || !context->types[info->type].callback)
        return "type not registered";
    // Written as negated ranges so that NaN radii fail too.
    if (!(info->collisionRadius >= 0 && info->collisionRadius < 1e6f) ||
        !(info->allyRadius >= 0 && info->allyRadius <= info->collisionRadius))
        return "ally radius above the collision radius or radii not valid";
    if (!AgPosIsSet(info->position) || !AgInsideBounds(info->position))
        return "position missing or off the map";
    if (info->facingMode > 15 || !(info->speedFactor >= 0.01f && info->speedFactor <= 1) ||
        !(info->speed >= 0 && info->speed < 1e9f))
        return "gait out of range";
    uint32_t now = AgGetTime();
    if (info->arrivalTime) {
        // The signed difference survives clock wraparound; an arrival exactly at now is still
        // accepted.
        if (int32_t(info->arrivalTime - now) < 0)
            return "move already ended";
        // Goal, destination and velocity are checked only when there is a move, that is, a nonzero
        // arrival time.
        if (!AgPosIsSet(info->goal) || !AgInsideBounds(info->goal) || !AgPosIsSet(info->destination) ||
            !AgInsideBounds(info->destination) || !std::isfinite(info->velocity[0]) ||
            !std::isfinite(info->velocity[1]))
            return "move leads off the map";
    }
    if (info->turnEndTime && int32_t(info->turnEndTime - now) < 0)
        return "turn already ended";
    return nullptr;
}

bool AgCreateAgent(const AgCreateInfo* info) {
    ASSERT(info);
    if (const char* wrong = AgCreateCheck(info)) {
        LogPrintfA(2, "AgCreateAgent(): agent %u: %s", info->id, wrong);
        return false;
    }
    uint32_t now = AgGetTime();
    AgAgentCreate(kAgWorldServer, info);
    // The display world runs behind (or ahead of) the server world: the
    // server's times move by the difference.
    AgCreateInfo shifted = *info;
    // Unsigned wrap makes the shift signed in effect: with now 1000 and display time 900 the shift
    // is -100, so an arrival at 1500 becomes 1400; AgEventTime keeps a result of 0 from reading as
    // none.
    uint32_t shift = AgWorldGet(kAgWorldDisplay)->timers.time - now;
    if (shifted.arrivalTime)
        shifted.arrivalTime = AgEventTime(shifted.arrivalTime + shift);
    if (shifted.turnEndTime)
        shifted.turnEndTime = AgEventTime(shifted.turnEndTime + shift);
    AgAgentCreate(kAgWorldDisplay, &shifted);
    return true;
}

uint32_t AgIsAgentActive(AgentId agent) {
    AgAgentRec* record = AgFindAgent(kAgWorldDisplay, agent);
    // A record flagged as removed still occupies its entry but counts as inactive.
    return record && !(record->flags & kAgFlagRemoved) ? 1 : 0;
}

uint32_t AgGetAgentType(AgentId agent, uint32_t* type, void** user) {
    ASSERT(type && user);
    *type = 0;
    *user = nullptr;
    // The type comes from the server copy and the user pointer from the notification row, when a
    // row exists; on failure both outputs stay cleared.
    AgAgentRec* record = AgFindAgent(kAgWorldServer, agent);
    if (!record)
        return 0;
    *type = record->type;
    const AgNotifyHub& hub = AgContextGet()->notify;
    if (agent < hub.rows.count)
        *user = hub.rows.data[agent].user;
    return 1;
}

// Asserts that the display copy exists.
static AgAgentRec* Shown(AgentId agent) {
    return AgNeedAgent(kAgWorldDisplay, agent);
}

void AgGetAgentPlane(AgPos* position, AgentId agent) {
    ASSERT(position);
    AgAgentRec* record = Shown(agent);
    *position = AgAgentPosAt(record, AgWorldTime(record));
    ASSERT(AgInsideBounds(*position));
}

void AgGetAgentPos2(float position[2], AgentId agent) {
    AgPos p;
    AgGetAgentPlane(&p, agent);
    position[0] = p.x;
    position[1] = p.y;
}

void AgGetAgentFacing(float facing[2], AgentId agent) {
    AgAgentRec* record = Shown(agent);
    AgAgentFacingAt(record, AgWorldTime(record), facing);
}

void AgGetAgentVelocity(float velocity[2], AgentId agent) {
    AgAgentRec* record = Shown(agent);
    // The stored velocity, not evaluated at a time.
    velocity[0] = record->velocity[0];
    velocity[1] = record->velocity[1];
}

uint32_t AgGetAgentAllegiance(AgentId agent) {
    return Shown(agent)->allegiance;
}

uint32_t AgGetAgentGroup(AgentId agent) {
    // Unlike the other queries, a missing or removed agent gives 0 instead of an assert.
    return AgIsAgentActive(agent) ? Shown(agent)->allegiance : 0;
}

void AgMoveAgent(AgentId agent, const AgPos* goal, float speedFactor, uint32_t facingMode, uint32_t cookie) {
    ASSERT(goal && AgPosIsSet(*goal) && speedFactor >= 0.01f && speedFactor <= 1 && AgInsideBounds(*goal));
    AgAgentRec* record = Shown(agent);
    AgTrackSetLocal(agent);
    // The gait is reapplied only when the speed factor or the low four bits of the facing mode
    // change.
    if (speedFactor != record->speedFactor || (facingMode & 15) != (record->facingMode & 15))
        AgAgentSetGait(record, speedFactor, facingMode);
    record->moveCookie = cookie;
    // No target; plane -1 keeps the base position's plane.
    AgAgentMoveTo(record, *goal, 0, -1);
}

void AgSetPath(AgentId agent, const AgPos* points, uint32_t count, float speedFactor, uint32_t sequence) {
    ASSERT(points && count >= 1 && count <= 8 && AgPosIsSet(points[0]) && std::isfinite(points[0].x) &&
           std::isfinite(points[0].y));
    // A path starts with the agent facing where it walks.
    AgMoveAgent(agent, &points[0], speedFactor, 1, sequence);
}

// Settling is a stop with cookie 0.
void AgTrackSettle(AgentId agent) { AgStopAgent(agent, 0); }

void AgSetAgentFacing(AgentId agent, const float direction[2], uint32_t facingMode) {
    ASSERT(direction && facingMode <= 15);
    AgAgentRec* record = Shown(agent);
    AgTrackSetLocal(agent);
    AgAgentSetFacing(record, direction, facingMode);
}

void AgStopAgent(AgentId agent, uint32_t cookie) {
    AgAgentRec* record = Shown(agent);
    record->moveCookie = cookie;
    AgAgentStop(record);
}

constexpr float kAgPi = 3.14159265f;
// pi/100 and 20 pi rad/s.
constexpr float kAgTurnRateMin = 0.0314159f;
constexpr float kAgTurnRateMax = 62.831856f;

void AgTurnAgent(AgentId agent, uint32_t cookie, float angle, float rate) {
    ASSERT(std::isinf(angle) || (angle >= -kAgPi && angle <= kAgPi));
    ASSERT(rate > 0);
    AgAgentRec* record = Shown(agent);
    // Example: rate 100 clamps to 62.83 rad/s and 0.001 rises to 0.0314; an infinite angle passes
    // the assert above.
    rate = std::fmin(std::fmax(rate, kAgTurnRateMin), kAgTurnRateMax);
    record->turnCookie = cookie;
    AgAgentTurn(record, angle, rate);
}

void AgStopTurning(AgentId agent, uint32_t cookie) {
    AgAgentRec* record = Shown(agent);
    record->turnCookie = cookie;
    AgAgentStopTurn(record);
}
