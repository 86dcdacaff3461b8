#include "AgLocal.h"
#include "EdError.h"
#include "Log.h"
#include "MsgConn.h"
#include <cmath>
#include <cstring>
#include <iterator>

// The agent messages of the game server's protocol: eighteen that create,
// move, turn and remove agents and step the server world's clock, and the
// two the display clock sends back. The rows join the game channel's own
// on protocol 0.
//
// Every field comes from the server. A message that names no agent, or
// whose values the engine could only meet with an assertion, is logged
// with its id and agent and dropped whole: the handlers check everything
// before either world changes, and the connection goes on.

namespace {

constexpr uint32_t U32 = MsgFieldU32;
constexpr uint32_t U16 = MsgFieldU16;
constexpr uint32_t U8 = MsgFieldU8;
constexpr uint32_t F32 = 0x01;     // one word holding an f32
constexpr uint32_t F32b = 0x21;    // the same; packing ignores the nibble above the kind
constexpr uint32_t Vec2 = 0x02;    // two words: x, y
constexpr uint32_t Vec2b = 0x12;   // the same

enum : uint32_t {
    kMsgStarving = 0x0C,
    kMsgFed = 0x0D,
    kMsgTimeStep = 0x1F,
    kMsgSetTime,
    kMsgCreate,
    kMsgRemove,
    kMsgServerEvent,
    kMsgSyncCheck,
    kMsgDataWord,
    kMsgFacing,
    kMsgFlags,
    kMsgSpeed,
    kMsgStop,
    kMsgMove,
    kMsgMoveToAgent,
    kMsgGait,
    kMsgPlace,
    kMsgStopTurn,
    kMsgTurn,
    kMsgAllegiance,
};
static_assert(kMsgAllegiance == 0x30);

}  // namespace

// The unpacked records: the id, then one slot per field (two for a
// vector), in format order.
struct AgMsgValue {
    uint32_t id;
    uint32_t value;
};
struct AgMsgAgent {
    uint32_t id;
    AgentId agent;
};
struct AgMsgAgentWord {
    uint32_t id;
    AgentId agent;
    uint32_t word;
};
struct AgMsgCreateRec {
    uint32_t id;
    AgentId agent;
    uint32_t dataWord;
    uint32_t type;
    uint32_t flags;
    float position[2];
    uint32_t plane;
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
    float goal[2];
    uint32_t goalPlane;
    AgentId target;
    float destination[2];
    uint32_t destinationPlane;
};
static_assert(sizeof(AgMsgCreateRec) == 4 * 29);  // the id, 23 fields, five of them vectors
struct AgMsgFacingRec {
    uint32_t id;
    AgentId agent;
    float direction[2];
    uint32_t facingMode;
};
struct AgMsgMoveRec {
    uint32_t id;
    AgentId agent;
    float goal[2];
    uint32_t goalPlane;
    uint32_t plane;
    AgentId target;  // 0x2B only
};
struct AgMsgGaitRec {
    uint32_t id;
    AgentId agent;
    float speedFactor;
    uint32_t facingMode;
};
struct AgMsgPlaceRec {
    uint32_t id;
    AgentId agent;
    float position[2];
    uint32_t plane;
};
struct AgMsgTurnRec {
    uint32_t id;
    AgentId agent;
    float angle;
    float rate;
};

template <class T>
static T Unpack(const void* record) {
    T r;
    memcpy(&r, record, sizeof r);
    return r;
}

static uint32_t Refuse(const char* handler, uint32_t id, AgentId agent, const char* what) {
    LogPrintfA(2, "%s(): message 0x%02X for agent %u dropped: %s", handler, id, agent, what);
    return 1;  // the message goes, the connection stays
}

// The agent's copy in the world, when it exists and stands on the map:
// every motion operation needs a placed agent.
static AgAgentRec* Placed(uint32_t world, AgentId agent) {
    AgAgentRec* record = AgFindAgent(world, agent);
    return record && (record->flags & kAgFlagPlaced) ? record : nullptr;
}

static bool BothPlaced(AgentId agent, AgAgentRec** server, AgAgentRec** display) {
    *server = Placed(kAgWorldServer, agent);
    *display = Placed(kAgWorldDisplay, agent);
    return *server && *display;
}

static bool Finite2(const float v[2]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]);
}

static uint32_t AgMsgTimeStep(const void* record, void*) {
    auto r = Unpack<AgMsgValue>(record);
    int32_t elapsed = int32_t(r.value);
    if (elapsed < 0)
        return Refuse("AgMsgTimeStep", r.id, 0, "negative time step");
    AgContext* context = AgContextGet();
    // A gait waits for the move that follows it in the same batch; one
    // still waiting now was never followed, and the agent's timer must
    // not run under it: the agent keeps the gait it had.
    for (const AgGaitWait& wait : context->gaitWaits) {
        AgAgentRec* agent = AgFindAgent(kAgWorldServer, wait.agent);
        if (!agent || !(agent->flags & kAgFlagGaitPending))
            continue;
        agent->speedFactor = wait.speedFactor;
        agent->facingMode = wait.facingMode;
        agent->flags &= ~kAgFlagGaitPending;
        Refuse("AgMsgTimeStep", kMsgGait, wait.agent, "gait without a move before the time step");
    }
    context->gaitWaits.Clear();
    AgWorldAdvance(kAgWorldServer, elapsed);
    context->starvation = 0;
    int32_t lag = int32_t(AgGetTime() - AgWorldGet(kAgWorldDisplay)->timers.time);
    // More than 10 s ahead: by signed difference the display world is put
    // behind the server world, and the next step levels the two.
    if (lag < -10000) {
        AgWorldAdvance(kAgWorldDisplay, 0x7FFFFFFF);
        lag = 0;
    }
    if (lag > 1000) {
        AgWorldAdvance(kAgWorldDisplay, lag);
        lag = 0;
    }
    context->displayLag = lag;
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgSetTime(const void* record, void*) {
    auto r = Unpack<AgMsgValue>(record);
    uint32_t time = r.value;
    // The clocks move only with both queues empty. Server order alone can
    // leave notifications queued (a removal of every agent does not
    // deliver): they go first, at the old time.
    AgNotifyFlush();
    AgContext* context = AgContextGet();
    // The recorded motion is in the old clock's times, which may now lie
    // ahead: every history starts afresh.
    for (AgTrackRec& track : context->track.records)
        track.head = nullptr;
    context->displayLag = 0;
    context->starvation = 0;
    AgWorldSetTime(kAgWorldDisplay, time);
    AgWorldSetTime(kAgWorldServer, time);
    return 1;
}

static uint32_t AgMsgCreate(const void* record, void*) {
    auto r = Unpack<AgMsgCreateRec>(record);
    AgCreateInfo info{};
    info.id = r.agent;
    info.dataWord = r.dataWord;
    info.type = r.type;
    info.flags = r.flags;
    info.position = {r.position[0], r.position[1], r.plane, 0};
    info.facing[0] = r.facing[0];
    info.facing[1] = r.facing[1];
    info.facingMode = r.facingMode;
    info.speed = r.speed;
    info.speedFactor = r.speedFactor;
    info.collisionRadius = r.collisionRadius;
    info.allegiance = r.allegiance;
    info.allyRadius = r.allyRadius;
    info.arrivalTime = r.arrivalTime;
    info.turnEndTime = r.turnEndTime;
    info.baseTime = r.baseTime;
    info.goal = info.destination = kAgNoPos;
    if (r.arrivalTime) {
        info.detourCount = r.detourCount;
        info.velocity[0] = r.velocity[0];
        info.velocity[1] = r.velocity[1];
        info.goal = {r.goal[0], r.goal[1], r.goalPlane, 0};
        info.target = r.target;
        info.destination = {r.destination[0], r.destination[1], r.destinationPlane, 0};
    }
    if (const char* wrong = AgCreateCheck(&info))
        return Refuse("AgMsgCreate", r.id, r.agent, wrong);
    AgCreateAgent(&info);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgRemove(const void* record, void*) {
    auto r = Unpack<AgMsgAgent>(record);
    AgAgentRec* server = AgFindAgent(kAgWorldServer, r.agent);
    AgAgentRec* display = AgFindAgent(kAgWorldDisplay, r.agent);
    if (!server || !display)
        return Refuse("AgMsgRemove", r.id, r.agent, "no such agent");
    AgAgentRemove(server);
    AgAgentRemove(display);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgServerEvent(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    if (!r.agent) {
        AgRemoveAll(0);  // delivered at the next flush
        return 1;
    }
    if (!AgFindAgent(kAgWorldServer, r.agent))
        return 1;
    AgNotifyPost(kAgNotifyServerEvent, r.agent, r.agent, r.word);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgSyncCheck(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    AgAgentRec* server = AgFindAgent(kAgWorldServer, r.agent);
    if (!server)
        return Refuse("AgMsgSyncCheck", r.id, r.agent, "no such agent");
    if (AgAgentSyncHash(server) != r.word && !AgContextGet()->suppressSyncWarnings)
        LogPrintfA(2, "Agent %u position out of sync with server", r.agent);
    return 1;
}

static uint32_t AgMsgDataWord(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    AgAgentRec* server = AgFindAgent(kAgWorldServer, r.agent);
    AgAgentRec* display = AgFindAgent(kAgWorldDisplay, r.agent);
    if (!server || !display)
        return Refuse("AgMsgDataWord", r.id, r.agent, "no such agent");
    server->dataWord = display->dataWord = r.word;
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgFacing(const void* record, void*) {
    auto r = Unpack<AgMsgFacingRec>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgFacing", r.id, r.agent, "no such agent on the map");
    if (!Finite2(r.direction) || r.facingMode > 15)
        return Refuse("AgMsgFacing", r.id, r.agent, "direction or facing mode out of range");
    AgAgentSetFacing(server, r.direction, r.facingMode);
    if (!AgTrackIsLocal(r.agent))
        AgAgentSetFacing(display, r.direction, r.facingMode);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgFlags(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgFlags", r.id, r.agent, "no such agent on the map");
    // A body can join or leave the cells only where the agent stands.
    for (const AgAgentRec* agent : {server, display})
        if (((agent->flags ^ r.word) & kAgFlagNoBody) && agent->arrivalTime)
            return Refuse("AgMsgFlags", r.id, r.agent, "body changes while the agent moves");
    AgAgentSetFlags(server, r.word);
    AgAgentSetFlags(display, r.word);
    AgNotifyFlush();
    return 1;
}

static bool SpeedInRange(float speed) {
    return speed >= 0 && speed < 1e9f;  // as creation takes it
}

static uint32_t AgMsgSpeed(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    float speed;
    memcpy(&speed, &r.word, 4);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgSpeed", r.id, r.agent, "no such agent on the map");
    if (!SpeedInRange(speed))
        return Refuse("AgMsgSpeed", r.id, r.agent, "speed out of range");
    AgAgentSetSpeed(server, speed);
    AgAgentSetSpeed(display, speed);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgStop(const void* record, void*) {
    auto r = Unpack<AgMsgAgent>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgStop", r.id, r.agent, "no such agent on the map");
    AgAgentStop(server);
    AgAgentStop(display);
    AgNotifyFlush();
    return 1;
}

// 0x2A and 0x2B: the server world moves at once; the display world
// follows through the tracker.
static uint32_t MoveTo(const char* handler, const AgMsgMoveRec& r, AgentId target) {
    AgAgentRec* server = Placed(kAgWorldServer, r.agent);
    if (!server)
        return Refuse(handler, r.id, r.agent, "no such agent on the map");
    AgPos goal = {r.goal[0], r.goal[1], r.goalPlane, 0};
    if (!AgInsideBounds(goal))
        return Refuse(handler, r.id, r.agent, "goal off the map");
    AgAgentMoveTo(server, goal, target, int32_t(r.plane));
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgMove(const void* record, void*) {
    AgMsgMoveRec r{};
    memcpy(&r, record, offsetof(AgMsgMoveRec, target));
    return MoveTo("AgMsgMove", r, 0);
}

static uint32_t AgMsgMoveToAgent(const void* record, void*) {
    auto r = Unpack<AgMsgMoveRec>(record);
    return MoveTo("AgMsgMoveToAgent", r, r.target);
}

static uint32_t AgMsgGait(const void* record, void*) {
    auto r = Unpack<AgMsgGaitRec>(record);
    AgAgentRec* server = Placed(kAgWorldServer, r.agent);
    if (!server)
        return Refuse("AgMsgGait", r.id, r.agent, "no such agent on the map");
    if (!(r.speedFactor >= 0.01f && r.speedFactor <= 1) || r.facingMode > 15)
        return Refuse("AgMsgGait", r.id, r.agent, "speed factor or facing mode out of range");
    if (!(server->flags & kAgFlagGaitPending)) {
        Array<AgGaitWait>& waits = AgContextGet()->gaitWaits;
        AgGaitWait* wait = nullptr;
        for (AgGaitWait& w : waits)
            if (w.agent == r.agent)
                wait = &w;
        if (!wait)
            wait = waits.Add({r.agent, 0, 0});
        wait->speedFactor = server->speedFactor;
        wait->facingMode = server->facingMode;
    }
    AgAgentSetGait(server, r.speedFactor, r.facingMode);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgPlace(const void* record, void*) {
    auto r = Unpack<AgMsgPlaceRec>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgPlace", r.id, r.agent, "no such agent on the map");
    AgPos p = {r.position[0], r.position[1], r.plane, 0};
    if (!AgInsideBounds(p))
        return Refuse("AgMsgPlace", r.id, r.agent, "position off the map");
    AgTrackRelease(r.agent);
    AgAgentSetPosition(server, p);
    AgAgentSetPosition(display, p);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgStopTurn(const void* record, void*) {
    auto r = Unpack<AgMsgAgent>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgStopTurn", r.id, r.agent, "no such agent on the map");
    AgAgentStopTurn(server);
    if (!AgTrackIsLocal(r.agent))
        AgAgentStopTurn(display);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgTurn(const void* record, void*) {
    auto r = Unpack<AgMsgTurnRec>(record);
    AgAgentRec *server, *display;
    if (!BothPlaced(r.agent, &server, &display))
        return Refuse("AgMsgTurn", r.id, r.agent, "no such agent on the map");
    // An angle in [-pi, pi], or an endless turn either way.
    constexpr float kPi = 3.14159265f;
    if (!(std::isinf(r.angle) || (r.angle >= -kPi && r.angle <= kPi)) || !(r.rate > 0) || std::isinf(r.rate))
        return Refuse("AgMsgTurn", r.id, r.agent, "angle or turn rate out of range");
    AgAgentTurn(server, r.angle, r.rate);
    if (!AgTrackIsLocal(r.agent))
        AgAgentTurn(display, r.angle, r.rate);
    AgNotifyFlush();
    return 1;
}

static uint32_t AgMsgAllegiance(const void* record, void*) {
    auto r = Unpack<AgMsgAgentWord>(record);
    AgAgentRec* server = AgFindAgent(kAgWorldServer, r.agent);
    AgAgentRec* display = AgFindAgent(kAgWorldDisplay, r.agent);
    if (!server || !display)
        return Refuse("AgMsgAllegiance", r.id, r.agent, "no such agent");
    AgAgentSetAllegiance(server, r.word);
    AgAgentSetAllegiance(display, r.word);
    AgNotifyFlush();
    return 1;
}

// Formats.

static const uint32_t kStarving[] = {kMsgStarving};
static const uint32_t kFed[] = {kMsgFed};

static const uint32_t kTimeStep[] = {kMsgTimeStep, U32};
static const uint32_t kSetTime[] = {kMsgSetTime, U32};
static const uint32_t kCreate[] = {
    kMsgCreate, U32, U32, U8, U8, Vec2b, U16, Vec2, U8, F32b, F32, U32, U32, U32, U32, U32, U32, U32,
    Vec2,       Vec2b, U16, U32, Vec2b, U16,
};
static_assert(std::size(kCreate) == 24);
static const uint32_t kRemove[] = {kMsgRemove, U32};
static const uint32_t kServerEvent[] = {kMsgServerEvent, U32, U32};
static const uint32_t kSyncCheck[] = {kMsgSyncCheck, U32, U32};
static const uint32_t kDataWord[] = {kMsgDataWord, U32, U32};
static const uint32_t kFacing[] = {kMsgFacing, U32, Vec2, U8};
static const uint32_t kFlags[] = {kMsgFlags, U32, U8};
static const uint32_t kSpeed[] = {kMsgSpeed, U32, F32b};
static const uint32_t kStop[] = {kMsgStop, U32};
static const uint32_t kMove[] = {kMsgMove, U32, Vec2b, U16, U16};
static const uint32_t kMoveToAgent[] = {kMsgMoveToAgent, U32, Vec2b, U16, U16, U32};
static const uint32_t kGait[] = {kMsgGait, U32, F32, U8};
static const uint32_t kPlace[] = {kMsgPlace, U32, Vec2b, U16};
static const uint32_t kStopTurn[] = {kMsgStopTurn, U32};
static const uint32_t kTurn[] = {kMsgTurn, U32, U32, U32};
static const uint32_t kAllegiance[] = {kMsgAllegiance, U32, U32};

#define AG_SEND(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kSendRows[] = {AG_SEND(kStarving), AG_SEND(kFed)};
#undef AG_SEND
#define AG_RECV(f, h) {f, uint32_t(std::size(f)), h}
static const MsgRecvRow kRecvRows[] = {
    AG_RECV(kTimeStep, AgMsgTimeStep),       AG_RECV(kSetTime, AgMsgSetTime),
    AG_RECV(kCreate, AgMsgCreate),           AG_RECV(kRemove, AgMsgRemove),
    AG_RECV(kServerEvent, AgMsgServerEvent), AG_RECV(kSyncCheck, AgMsgSyncCheck),
    AG_RECV(kDataWord, AgMsgDataWord),       AG_RECV(kFacing, AgMsgFacing),
    AG_RECV(kFlags, AgMsgFlags),             AG_RECV(kSpeed, AgMsgSpeed),
    AG_RECV(kStop, AgMsgStop),               AG_RECV(kMove, AgMsgMove),
    AG_RECV(kMoveToAgent, AgMsgMoveToAgent), AG_RECV(kGait, AgMsgGait),
    AG_RECV(kPlace, AgMsgPlace),             AG_RECV(kStopTurn, AgMsgStopTurn),
    AG_RECV(kTurn, AgMsgTurn),               AG_RECV(kAllegiance, AgMsgAllegiance),
};
#undef AG_RECV
static_assert(std::size(kSendRows) == 2 && std::size(kRecvRows) == kMsgAllegiance - kMsgTimeStep + 1);

void AgMsgRegister() {
    // The game channel's own registration may have made the channel anew
    // (it drops the old one when it stops): the rows go in once per
    // channel.
    if (CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr)) {
        bool present = MsgChannelRecvRow(channel, kMsgTimeStep) != nullptr;
        MsgChannelRelease(channel);
        if (present)
            return;
    }
    MsgChannelRegister(kMsgProtocolGame, kMsgSideClient, kSendRows, uint32_t(std::size(kSendRows)), kRecvRows,
                       uint32_t(std::size(kRecvRows)));
}

// Before the first connection takes the channel, so that the client
// receives the agents from its first game on.
static const bool s_registered = [] {
    AgMsgRegister();
    return true;
}();

void AgMsgSendClock(uint32_t id) {
    (void)s_registered;
    ASSERT(id == kMsgStarving || id == kMsgFed);
    if (CMsgConn* connection = AgContextGet()->track.connection)
        MsgConnSendPacked(connection, sizeof id, &id);
}
