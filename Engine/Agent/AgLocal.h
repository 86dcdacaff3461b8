#pragma once
#include "Agent.h"
#include "Array.h"

// The agent engine's records, shared by its files only.

constexpr float kAgCellSize = 2048;
constexpr float kAgBoundsMargin = 1024;
constexpr float kAgTypeMargin = 56;
// The longest a check is put off: a later event is looked at again then.
constexpr uint32_t kAgCheckCap = 60000;
// "Never" for the delays of the motion: far ahead, still ahead by signed
// difference.
constexpr uint32_t kAgFarAhead = 0x1FFFFFFF;
constexpr uint32_t kAgMaxDetours = 6;
// Ids at or above this are refused: each world's table grows to id + 1.
constexpr uint32_t kAgIdLimit = 1u << 20;

// A rectangle of cells {min x, min y, max x, max y}: min <= cell < max on
// each axis. The empty rectangle is stored as all zeros.
struct AgCells {
    int8_t r[4];
};
inline bool operator==(const AgCells& a, const AgCells& b) {
    return a.r[0] == b.r[0] && a.r[1] == b.r[1] && a.r[2] == b.r[2] && a.r[3] == b.r[3];
}
// Unclipped, as computed from a position.
struct AgCellRect {
    int32_t r[4];
};

struct AgAgentRec;

struct AgMap {
    AgCells grid{};
    // Per layer, one bit set of agent ids per cell, rows from min y.
    // Layer 0 holds bodies, layer 1 every placed agent.
    Array<ArrayBits> layers[2];
};

struct AgTimerQueue {
    uint32_t running = 0;   // AgWorldAdvance is on the stack
    uint32_t sameTime = 0;  // too many nodes fired at one time: no more at it
    PriQ queue;
    uint32_t time = 0;
};

struct AgWorld {
    Array<AgAgentRec*> agents{64};
    AgMap map;
    AgTimerQueue timers;
};

struct AgNotifyRow {
    uint32_t stamp;
    AgNotifyCallback callback;
    void* user;
};

struct AgNotifyRecord {
    AgNotifyCallback callback;
    AgNotification notification;
};

struct AgNotifyHub {
    uint32_t receiving = 0;
    Array<AgNotifyRow> rows{64};
    Array<AgNotifyRecord> queues[2];
};

struct AgTypeRow {
    AgTypeCallback callback;
    uint32_t reserved;
    float margin;
};

// Per agent id: whether the player drives the agent. The recorded motion
// of the other agents hangs from head.
struct AgTrackRecord {
    uint32_t local;
    void* head;
    AgPos endPosition;
    uint32_t endTime;
};

struct AgTrack {
    uint32_t recordCount = 0;
    uint32_t rateRemainder = 0;
    AgentId lastLocal = 0;
    uint32_t previousStarvation = 0;
    CMsgConn* connection = nullptr;
    Array<AgTrackRecord> records{64};
};

struct AgContext {
    ArrayBits query0;  // result of body-cell queries
    uint32_t removalDepth = 0;
    AgTypeRow types[kAgTypeMax + 1]{};
    ArrayBits query1;  // result of presence-cell queries
    AgNotifyHub notify;
    AgWorld worlds[2];
    int32_t displayLag = 0;
    uint32_t starvation = 0;
    uint32_t suppressSyncWarnings = 0;
    float bounds[4]{};  // the map rectangle grown by kAgBoundsMargin
    AgTrack track;
};

// One agent in one world. Times are ms of the agent's world; an event time
// of 0 means none, so a computed 0 is stored as 1.
struct AgAgentRec final : AgTimerNode {
    AgentId id;
    uint32_t dataWord;
    uint32_t type;
    uint32_t flags;
    uint32_t world;
    uint32_t crossTime;
    uint32_t obstacleTime;
    uint32_t collisionTime;
    uint32_t arrivalTime;
    uint32_t turnEndTime;
    uint32_t moveCookie;
    uint32_t turnCookie;
    uint32_t baseTime;
    float speed;
    float speedFactor;
    uint32_t detourCount;
    AgPos lastValid;
    AgPos base;
    AgPos destination;
    AgentId target;
    AgPos goal;
    float velocity[2];
    float angle;  // +infinity: recompute from the facing vector
    float facing[2];
    uint32_t facingMode;
    float turnRate;
    float turnTarget;
    float collisionRadius;
    uint32_t allegiance;
    float allyRadius;
    AgCells body;
    AgCells presence;
    ArrayBits scratch[3];  // 0 collisions, 1 warnings, 2 the passing test

    explicit AgAgentRec(AgentId agent) : id(agent) { tie_ = agent; }
    ~AgAgentRec() override;
    void OnTimer() override;
    static void* operator new(size_t size);
    static void operator delete(void* block);
};

AgContext* AgContextGet();
inline AgWorld* AgWorldGet(uint32_t world) {
    ASSERT(world <= kAgWorldDisplay);
    return &AgContextGet()->worlds[world];
}
inline uint32_t AgWorldTime(const AgAgentRec* agent) {
    return AgWorldGet(agent->world)->timers.time;
}
// Null for an id outside the table or a free entry.
AgAgentRec* AgFindAgent(uint32_t world, AgentId agent);
// Asserts the agent exists.
AgAgentRec* AgNeedAgent(uint32_t world, AgentId agent);

inline uint32_t AgEventTime(uint32_t t) {
    return t ? t : 1;
}
// Set and not after t.
inline bool AgIsDue(uint32_t eventTime, uint32_t t) {
    return eventTime && int32_t(eventTime - t) <= 0;
}
inline bool AgSamePoint(const AgPos& a, const AgPos& b) {
    return a.x == b.x && a.y == b.y;
}
bool AgInsideBounds(const AgPos& p);

// Timers (AgTimer.cpp).
void AgTimerQueueFree(AgTimerQueue* queue);
void AgSchedule(uint32_t world, AgTimerNode* node, uint32_t due);

// Notifications (AgNotify.cpp).
void AgNotifyRegister(AgentId agent, AgNotifyCallback callback, void* user);
void AgNotifyClearRow(AgentId agent);
void AgNotifyHubFree(AgNotifyHub* hub);

// Cells (AgMap.cpp).
void AgMapSetGrid(AgMap* map, const AgCells& grid);
void AgMapFree(AgMap* map);
AgCellRect AgCellsOf(const AgPos& p, float extent);
AgCells AgCellsClip(const AgMap* map, const AgCellRect& rect);
bool AgMapMoveAgent(AgMap* map, uint32_t layer, AgentId agent, AgCells* stored, const AgCellRect& rect);
const ArrayBits& AgMapQuery(uint32_t world, uint32_t layer, const AgCells& cells);
// Each id set in bits from first on; 0xffffffff after the last.
uint32_t AgBitsNext(const ArrayBits& bits, uint32_t first);
bool AgInsideGrid(const AgMap* map, const AgPos& p);
bool AgAgentUpdateCells(AgAgentRec* agent, uint32_t t, const AgPos& p);

// Records and motion (AgAgent.cpp). Creation takes checked
// fields; the public AgCreateAgent checks them.
AgAgentRec* AgAgentCreate(uint32_t world, const AgCreateInfo* info);
void AgAgentRemove(AgAgentRec* agent);
AgPos AgAgentExtrapolate(AgAgentRec* agent, uint32_t t);
AgPos AgAgentPosAt(AgAgentRec* agent, uint32_t t);
float AgAgentAngleAt(AgAgentRec* agent, uint32_t t);
void AgAgentFacingAt(AgAgentRec* agent, uint32_t t, float facing[2]);
void AgAgentSettle(AgAgentRec* agent);
// plane -1 keeps the base position's plane.
void AgAgentMoveTo(AgAgentRec* agent, const AgPos& goal, AgentId target, int32_t plane);
void AgAgentStartMove(AgAgentRec* agent, const AgPos& destination, bool detour, bool face);
void AgAgentHalt(AgAgentRec* agent, const AgPos& p);
void AgAgentStop(AgAgentRec* agent);
void AgAgentSetPosition(AgAgentRec* agent, const AgPos& p);
void AgAgentSetSpeed(AgAgentRec* agent, float speed);
void AgAgentSetGait(AgAgentRec* agent, float speedFactor, uint32_t facingMode);
void AgAgentSetFacing(AgAgentRec* agent, const float direction[2], uint32_t facingMode);
void AgAgentTurn(AgAgentRec* agent, float angle, float rate);
void AgAgentStopTurn(AgAgentRec* agent);
void AgAgentSetFlags(AgAgentRec* agent, uint32_t flags);
void AgAgentSetAllegiance(AgAgentRec* agent, uint32_t allegiance);
void AgAgentCopyMotion(AgAgentRec* display, AgAgentRec* server, bool copyFacing);
bool AgAgentCheckObstacles(AgAgentRec* agent, uint32_t t, const AgPos& p);
bool AgAgentCheckCollisions(AgAgentRec* agent, uint32_t t, const AgPos& p, bool forced, bool receding);
void AgAgentWarnOthers(AgAgentRec* agent, uint32_t t, const AgPos& p, bool forced, bool receding);
bool AgAgentFindDetour(AgAgentRec* agent, const AgPos& p, const float centre[2], float reachSq, AgPos* detour);
bool AgAgentCanPass(AgAgentRec* agent, const AgPos& from, const AgPos& to);
float AgAgentCollisionDistanceSq(const AgAgentRec* mover, const AgAgentRec* other);
float AgTimeToDistance(float dSq, float vSq, float dv, float cSq);
void AgAgentReschedule(AgAgentRec* agent, uint32_t t);
// Kinds 4-7: posted for the display world's copy only, with the move's or
// the turn's cookie, which is then cleared.
void AgAgentNotifyMotion(AgAgentRec* agent, uint32_t kind);

// Player driving (AgApi.cpp).
void AgTrackCreateRecord(AgentId agent);
void AgTrackDeleteRecord(AgentId agent);
void AgTrackSetLocal(AgentId agent);
uint32_t AgTrackIsLocal(AgentId agent);
