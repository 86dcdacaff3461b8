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

// One recorded state of an agent's motion. Points are pooled in blocks;
// a history is a chain from the newest point through older links, its
// times non-increasing.
struct AgTrackPoint {
    uint32_t time;
    AgTrackPoint* older;
    AgPos position;  // at time
    float velocity[2];
    float speed;
    float speedFactor;
    uint32_t facingMode;
};

constexpr uint32_t kAgTrackBlockPoints = 256;

struct AgTrackBlock {
    AgTrackBlock* next;  // toward the newest block
    uint32_t count;      // points taken, the last taken at count - 1
    AgTrackPoint points[kAgTrackBlockPoints];
};

// Per agent id: whether the player drives the agent, and its recorded
// motion: the player's predictions while it is driven, the server world's
// motion otherwise. The end state is where the recorded motion ends: the
// destination and arrival time while moving, else the position and the
// time of recording.
struct AgTrackRec {
    uint32_t local;
    AgTrackPoint* head;
    AgPos endPosition;
    uint32_t endTime;
    float target[2];  // the player's steering target, and its move type
    uint32_t targetMoveType;
};

struct AgTrack {
    uint32_t recordCount = 0;
    uint32_t rateRemainder = 0;  // 1/32 ms carried to the next frame
    AgTrackBlock* oldest = nullptr;
    AgTrackBlock* newest = nullptr;
    AgentId lastLocal = 0;
    uint32_t previousStarvation = 0;
    CMsgConn* connection = nullptr;
    Array<AgTrackRec> records{64};
};

// A gait the server set whose move has not followed yet: what the agent
// had before, to go back to if a time step comes first.
struct AgGaitWait {
    AgentId agent;
    float speedFactor;
    uint32_t facingMode;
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
    Array<AgGaitWait> gaitWaits;  // server gaits set since the last time step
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

// Why the server's creation fields cannot stand for an agent, or null.
const char* AgCreateCheck(const AgCreateInfo* info);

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
// The world's clock was set: every time of the record moves with it.
void AgAgentShiftTimes(AgAgentRec* agent, uint32_t shift);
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

// The raw words of velocity y, velocity x, base plane, base y and base
// x, XORed: what the server compares its own copy with.
uint32_t AgAgentSyncHash(const AgAgentRec* agent);

// Tracks and the display clock (AgTrack.cpp).
void AgTrackCreateRecord(AgentId agent);
void AgTrackDeleteRecord(AgentId agent);
// The context's end: every block and record goes at once.
void AgTrackFree(AgTrack* track);
void AgTrackSetLocal(AgentId agent);
uint32_t AgTrackIsLocal(AgentId agent);
// Scales one frame's elapsed ms to the display world's rate, counts the
// time without a server time step and tells the server when the display
// world starts and stops starving.
void AgTrackRate(int32_t* elapsedMs);
// Steers the display copies of the agents the player does not drive
// along the server world's recorded motion.
void AgTrackUpdate();
// Every change of an agent's motion: start of a move, halt, placement.
void AgTrackOnMotion(AgAgentRec* agent);
void AgTrackRecord(AgTrackRec* record, AgAgentRec* agent);
bool AgTrackMatch(AgTrackRec* record, AgAgentRec* server);
bool AgTrackPointInRange(const AgPos& centre, const AgPos& start, const AgPos& end, float radius);
// The point's state carried forward to u, which lies from the point's time
// to laterTime; at laterTime itself the later position.
AgPos AgTrackPointPos(const AgTrackPoint* point, const AgPos& later, uint32_t laterTime, uint32_t u);
struct AgTrackNearest {
    AgTrackPoint* point;  // null: none
    AgPos position;
    AgPos goal;  // kAgNoPos: none
};
AgTrackNearest AgTrackFindNearest(uint32_t t, const AgPos& cur, const float velocity[2], AgTrackRec* record);
AgTrackRec* AgTrackGet(AgentId agent);
// Blocks of history points held now: they are recycled, never freed one
// point at a time.
uint32_t AgTrackBlockCount();
// Walking distance over the map's path data, at most limit + 1; without a
// map, the straight distance.
float AgWalkDistance(const AgPos& from, const AgPos& to, float limit);

// The agent messages (AgMsg.cpp): the two the display clock sends.
void AgMsgSendClock(uint32_t id);
