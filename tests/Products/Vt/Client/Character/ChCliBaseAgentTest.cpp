#include "ChCliQuery.h"
#include "ChCliViewTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

// Character agents entering and leaving the world and taking control: the
// views they get, which one is the controlled character, and how data from
// the server that does not hold together is refused.

namespace {

constexpr uint32_t kOwnPlayer = 4;
constexpr uint32_t kOwnGroup = 0x77;

struct ControlHeard {
    static inline std::vector<std::string> lines;
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        lines.push_back(ChCliHeard::Hex(code) + " " + std::to_string(wparam));
    }
};

class ChCliBaseAgentTest : public ChCliViewTest {
protected:
    void SetUp() override {
        ChCliViewTest::SetUp();
        ControlHeard::lines.clear();
        FrRegisterBroadcast(ControlHeard::Receive, kChCliEventControlled.code);
        FrRegisterBroadcast(ControlHeard::Receive, kChCliEventMapReset.code);
        FrRegisterBroadcast(ControlHeard::Receive, kAvEventControlledAgent.code);
        ChCliHeard::playerNumber = kOwnPlayer;
        ASSERT_TRUE(ChCliRecvValueF3(kOwnGroup));
        // NPC 0 plain, NPC 1 with flags 0x10, 0x20 and 0x1000.
        const uint32_t plain[5] = {1, 2, 3, 4, 0};
        const uint32_t flagged[5] = {1, 2, 3, 4, 0x1030};
        ASSERT_TRUE(ChCliRecvNpc(0, plain, 0, 0, L"Guard"));
        ASSERT_TRUE(ChCliRecvNpc(1, flagged, 0, 0, L"Statue"));
    }
    void TearDown() override {
        FrUnregisterBroadcast(ControlHeard::Receive, kChCliEventControlled.code);
        FrUnregisterBroadcast(ControlHeard::Receive, kChCliEventMapReset.code);
        FrUnregisterBroadcast(ControlHeard::Receive, kAvEventControlledAgent.code);
        ControlHeard::lines.clear();
        ChCliViewTest::TearDown();
    }

    // A character agent of the key in the group, delivered into the world.
    static void Enter(AgentId id, uint32_t key, uint32_t group) {
        AgCreateInfo info{};
        info.id = id;
        info.dataWord = key;
        info.type = 1;
        info.position = {float(10 * (id % 100)), 0, 0, 0};
        info.facing[1] = 1;
        info.facingMode = 1;
        info.speed = 200;
        info.speedFactor = 1;
        info.collisionRadius = 20;
        info.allegiance = group;
        info.allyRadius = 10;
        info.baseTime = AgGetTime();
        info.goal = info.destination = kAgNoPos;
        ASSERT_TRUE(AgCreateAgent(&info));
        AgNotifyFlush();
    }
    static void Control(AgentId id, uint32_t flags) {
        AgNotifyPost(kAgNotifyServerEvent, id, id, flags);
        AgNotifyFlush();
    }
};

TEST_F(ChCliBaseAgentTest, CharactersWhoseDataDoesNotHoldTogetherGetNoViewAndNeverControl) {
    struct Case {
        const char* what;
        uint32_t key;
        uint32_t group;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"key names no NPC record", kChCliRefNpc + 2, kOwnGroup, L"CharBaseOnEnter(): agent 7 names NPC 2"},
        {"key past the NPC table", kChCliRefNpc + kChCliRefIndexMask, kOwnGroup, L"CharBaseOnEnter(): agent 7 names NPC"},
        {"key of no kind", 0x10000004, kOwnGroup, L"CharBaseOnEnter(): agent 7 has key 10000004, neither"},
        {"key of no kind, above players", 0x40000004, kOwnGroup, L"neither an NPC nor a player"},
        {"own player in another group", kChCliRefPlayer + kOwnPlayer, 0x78,
         L"CharBaseOnEnter(): agent 7 is in group 00000078, not the own group 00000077"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        Enter(7, c.key, c.group);
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(AvGetCharView(7), nullptr);
        EXPECT_EQ(Context()->ownCharacter, nullptr);
        EXPECT_EQ(ChCliGetOwnCharacter(), nullptr);
        // The server's control flags cannot make it the controlled one either.
        Control(7, 3);
        EXPECT_EQ(log.Count(L"CharBaseOnControl(): agent 7 was refused"), 1);
        EXPECT_EQ(Context()->ownCharacter, nullptr);
        EXPECT_TRUE(ControlHeard::lines.empty());
        AgRemoveAgent(7);
        AgNotifyFlush();
        EXPECT_EQ(Character(7), nullptr);
        ControlHeard::lines.clear();
    }
}

TEST_F(ChCliBaseAgentTest, ControlOfAPlayerOutsideTheOwnGroupIsRefused) {
    Enter(8, kChCliRefPlayer + 9, 0x55);
    ASSERT_NE(AvGetCharView(8), nullptr);  // another player's view, in any group
    LogWatch log;
    Control(8, 1);
    EXPECT_EQ(log.Count(L"CharBaseOnControl(): agent 8 is in group 00000055, not the own group 00000077"), 1);
    EXPECT_EQ(Context()->ownCharacter, nullptr);
    EXPECT_TRUE(ControlHeard::lines.empty());
    // An NPC is never a player key.
    Enter(9, kChCliRefNpc + 0, kOwnGroup);
    Control(9, 1);
    EXPECT_EQ(log.Count(L"CharBaseOnControl(): agent 9 has key 20000000, no player key"), 1);
    EXPECT_EQ(Context()->ownCharacter, nullptr);
}

TEST_F(ChCliBaseAgentTest, EnteringMakesViewsAndTheOwnKeyIsControlled) {
    LogWatch log;
    Enter(3, kChCliRefNpc + 0, 0x10);
    Enter(4, kChCliRefNpc + 1, 0x10);
    Enter(5, kChCliRefPlayer + 12, 0x10);
    Enter(6, kChCliRefPlayer + kOwnPlayer, kOwnGroup);
    EXPECT_EQ(log.Count(L"CharBaseOnEnter"), 0);
    for (AgentId id : {3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(id);
        EXPECT_NE(AvGetCharView(id), nullptr);
        EXPECT_EQ(Character(id)->state & kCharBaseRefused, 0u);
    }
    // The wanted heading starts as the facing.
    EXPECT_EQ(Character(3)->heading[0], 0.0f);
    EXPECT_EQ(Character(3)->heading[1], 1.0f);
    // NPC flags 0x10, 0x20 and 0x1000 become state bits 3, 4 and 5.
    EXPECT_EQ(Character(3)->state, 0u);
    EXPECT_EQ(Character(4)->state, uint32_t(kCharBaseKeepCache | kCharBaseNpcFlag5 | kCharBaseNoTurn));
    EXPECT_EQ(Character(5)->state, 0u);
    EXPECT_EQ(Character(6)->state, uint32_t(kCharBaseControlled));
    EXPECT_EQ(Context()->ownCharacter, Character(6));

    // Leaving takes the view and the controlled character with it.
    Context()->focus[0] = 5;
    AgRemoveAgent(6);
    AgNotifyFlush();
    EXPECT_EQ(AvGetCharView(6), nullptr);
    EXPECT_EQ(Context()->ownCharacter, nullptr);
    EXPECT_EQ(Context()->focus[0], INFINITY);
}

TEST_F(ChCliBaseAgentTest, ControlFlagsMoveTheControlledCharacter) {
    Enter(6, kChCliRefPlayer + kOwnPlayer, kOwnGroup);
    Enter(5, kChCliRefPlayer + 12, kOwnGroup);
    ASSERT_EQ(Context()->ownCharacter, Character(6));
    Context()->focus[0] = 5;
    Control(5, 3);
    EXPECT_EQ(Context()->ownCharacter, Character(5));
    EXPECT_EQ(Context()->ownPlayerNumber, 12u);
    EXPECT_EQ(Character(5)->state & kCharBaseControlled, uint32_t(kCharBaseControlled));
    EXPECT_EQ(Character(6)->state & kCharBaseControlled, 0u);
    EXPECT_EQ(Context()->focus[0], INFINITY);
    const std::vector<std::string> expected = {"10000013 0", "10000021 12", "10000022 5"};
    EXPECT_EQ(ControlHeard::lines, expected);

    // Flags without bit 0 only let the views follow.
    ControlHeard::lines.clear();
    Control(6, 0);
    EXPECT_EQ(Context()->ownCharacter, Character(5));
    EXPECT_EQ(ControlHeard::lines, std::vector<std::string>{"10000022 6"});
}

TEST_F(ChCliBaseAgentTest, AnAllegianceChangeHandsTheAgentsCacheRecordToItsView) {
    Enter(3, kChCliRefNpc + 0, 0x10);
    Enter(7, kChCliRefNpc + 2, kOwnGroup);  // refused: names no NPC record
    ChCliHeard::lines.clear();
    auto changeWord = [](AgentId id, uint32_t word) {
        for (uint32_t world : {kAgWorldServer, kAgWorldDisplay})
            AgAgentSetAllegiance(AgFindAgent(world, id), word);
        AgNotifyFlush();
    };
    // Into the own group: the record made for it goes to the view, which
    // reads the NPC's friendly relation from then on.
    changeWord(3, kOwnGroup);
    ASSERT_GT(Context()->agents.count, 3u);
    EXPECT_EQ(std::vector<std::string>{"view 3: cache record relation 4"}, ChCliHeard::lines);
    ChCliHeard::lines.clear();
    changeWord(3, 0x10);
    EXPECT_EQ(std::vector<std::string>{"view 3: cache record relation 3"}, ChCliHeard::lines);

    // A refused character has no view and gets no record made for it.
    ChCliHeard::lines.clear();
    changeWord(7, 0x10);
    EXPECT_TRUE(ChCliHeard::lines.empty());
    EXPECT_LE(Context()->agents.count, 7u) << "a record was made for agent 7";

    // An agent number past the client's tables is past the agent engine's
    // too: it is never created, so no view or record is made for it, and
    // the cache refuses the number with one line.
    ChCliHeard::lines.clear();
    const uint32_t records = Context()->agents.count;
    LogWatch log;
    AgCreateInfo far{};
    far.id = kChCliAgentMax;
    far.dataWord = kChCliRefNpc + 0;
    far.type = 1;
    far.position = {0, 0, 0, 0};
    far.speedFactor = 1;
    far.goal = far.destination = kAgNoPos;
    EXPECT_FALSE(AgCreateAgent(&far));
    AgNotifyFlush();
    EXPECT_EQ(AvGetCharView(kChCliAgentMax), nullptr);
    EXPECT_EQ(ChCliGetAgentCache(kChCliAgentMax), nullptr);
    EXPECT_EQ(log.Count(L"ChCliGetAgentCache(): agent number 65536 beyond the table's bound 65536"), 1);
    EXPECT_EQ(records, Context()->agents.count);
    EXPECT_TRUE(ChCliHeard::lines.empty());
}

// The agent engine's track under the character's movement, with the map's
// trace replaced by three points ahead along x, 30 apart (the
// display copy stays near the server's, which does not move here).
struct StraightTrack {
    static void SetPath(AgentId agent, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t,
                        uint32_t sequence) {
        AgPos path[8];
        for (uint32_t i = 0; i < count && i < 8; ++i)
            path[i] = {points[i].x, points[i].y, points[i].plane, 0};
        AgSetPath(agent, path, count < 8 ? count : 8, speed, sequence);
    }
    static void Settle(AgentId agent) { AgTrackSettle(agent); }
    static void Turn(AgentId agent, float angle, float rate) { AgTurnAgent(agent, 0, angle, rate); }
    static void StopTurning(AgentId agent) { AgStopTurning(agent, 0); }
    static void Facing(AgentId agent, float facing[2]) { AgGetAgentFacing(facing, agent); }
    static void Velocity(AgentId agent, float velocity[2]) { AgGetAgentVelocity(velocity, agent); }
    static void Position(AgentId agent, AgPos* position) { AgGetAgentPlane(position, agent); }
    static uint32_t PathAlong(const MapPlanePos* from, const float[2], uint32_t max, MapPlanePos* points) {
        EXPECT_GE(max, 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            points[i] = *from;
            points[i].x = from->x + 30.0f * float(i + 1);
        }
        return 3;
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
    static constexpr CharBaseTrack kTrack = {SetPath, Settle, Turn,   StopTurning, Facing,    Velocity, Position,
                                             PathAlong, Walk, PathTo, SetTarget,   Time, Schedule};
};

class ChCliBasePathTest : public ChCliBaseAgentTest {
protected:
    void SetUp() override {
        ChCliBaseAgentTest::SetUp();
        CharBaseSetTrack(&StraightTrack::kTrack);
        Enter(6, kChCliRefPlayer + kOwnPlayer, kOwnGroup);
        ASSERT_EQ(Context()->ownCharacter, Character(6));
    }
    void TearDown() override {
        CharBaseSetTrack(nullptr);
        ChCliBaseAgentTest::TearDown();
    }
    static float X(AgentId id) {
        AgPos at;
        AgGetAgentPlane(&at, id);
        return at.x;
    }
    static void Walk(int32_t ms) {
        for (int32_t t = 0; t < ms; t += 50)
            AgAdvance(50);
    }
};

TEST_F(ChCliBasePathTest, TheTrackWalksEveryBufferedWaypointInTurn) {
    CharBase* base = Character(6);
    MapPlanePos from{};
    from.x = X(6);
    const float ahead[2] = {1, 0};
    ASSERT_EQ(CharBaseSteer(base, &from, ahead, 1), 1u);
    EXPECT_EQ(base->sequence, 1u);
    EXPECT_EQ(base->waypoints[0].x, 60.0f + 60.0f);
    EXPECT_EQ(base->waypoints[1].x, 60.0f + 90.0f);
    // Each finished path hands the next waypoint to the track.
    Walk(30000);
    // The track is only ever given the first point: being at the last one
    // means each arrival passed the next on. The last arrival found the
    // buffer empty and cleared it.
    EXPECT_EQ(X(6), 60.0f + 90.0f);
    EXPECT_EQ(base->sequence, 0u);
    EXPECT_EQ(base->waypoints[0].x, INFINITY);
}

TEST_F(ChCliBasePathTest, AStopEndsTheBufferedPath) {
    CharBase* base = Character(6);
    MapPlanePos from{};
    from.x = X(6);
    const float ahead[2] = {1, 0};
    ASSERT_EQ(CharBaseSteer(base, &from, ahead, 1), 1u);
    Walk(100);
    CharBaseStop(Character(6));
    const float stopped = X(6);
    EXPECT_LT(stopped, 60.0f + 30.0f);
    Walk(8000);
    EXPECT_EQ(X(6), stopped);
    EXPECT_EQ(base->sequence, 0u);
    EXPECT_EQ(base->waypoints[0].x, INFINITY);
}

// The remembered click targets as "x,y,plane,word", oldest first.
std::vector<std::string> Remembered() {
    std::vector<std::string> out;
    uint32_t index = 0, t[4];
    while (ChCliNextClickTarget(&index, t)) {
        float x, y;
        memcpy(&x, &t[0], 4);
        memcpy(&y, &t[1], 4);
        out.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(t[2]) + "," +
                      std::to_string(t[3]));
    }
    return out;
}

TEST_F(ChCliBasePathTest, ClickTargetsThatGiveWayAreRememberedUntilAFreshOwnCharacter) {
    CharBase* base = Character(6);
    ASSERT_TRUE(ChCliRecvMapFocus(100, 200, 3));
    ASSERT_TRUE(ChCliRecvMapFocus(100, 200, 3));  // the same target: nothing gave way
    ASSERT_TRUE(ChCliRecvMapFocus(300, 400, 1));
    EXPECT_EQ(Remembered(), std::vector<std::string>{"100,200,3,0"});

    // Steering clears the target; the list keeps it.
    MapPlanePos from{};
    from.x = X(6);
    const float ahead[2] = {1, 0};
    ASSERT_EQ(CharBaseSteer(base, &from, ahead, 1), 1u);
    EXPECT_EQ(Context()->focus[0], INFINITY);
    const std::vector<std::string> afterSteer = {"100,200,3,0", "300,400,1,0"};
    EXPECT_EQ(Remembered(), afterSteer);

    // So does a click; a second click finds no target to remember.
    ASSERT_TRUE(ChCliRecvMapFocus(500, 600, 2));
    MapPlanePos to{};
    to.x = X(6) - 200;
    ASSERT_EQ(CharBaseMoveToPoint(base, &to), 1u);
    EXPECT_EQ(Context()->focus[0], INFINITY);
    const std::vector<std::string> afterClick = {"100,200,3,0", "300,400,1,0", "500,600,2,0"};
    EXPECT_EQ(Remembered(), afterClick);
    ASSERT_EQ(CharBaseMoveToPoint(base, &to), 1u);
    EXPECT_EQ(Remembered(), afterClick);

    // A fresh own character (control bit 1) forgets them all, and the
    // current target goes without being remembered.
    ASSERT_TRUE(ChCliRecvMapFocus(700, 800, 0));
    Control(6, 3);
    EXPECT_TRUE(Remembered().empty());
    EXPECT_EQ(Context()->focus[0], INFINITY);
}

TEST_F(ChCliBaseAgentTest, AFullListOfClickTargetsLetsItsOldestGoAndAResetEmptiesIt) {
    // Targets 1 to max + 2 in turn: each but the last gave way.
    for (uint32_t i = 1; i <= kChCliClickTargetsMax + 2; ++i)
        ASSERT_TRUE(ChCliRecvMapFocus(float(i), 0, 0));
    std::vector<std::string> expected;
    for (uint32_t i = 2; i <= kChCliClickTargetsMax + 1; ++i)
        expected.push_back(std::to_string(i) + ",0,0,0");
    EXPECT_EQ(Remembered(), expected);
    ChCliContextReset();
    EXPECT_TRUE(Remembered().empty());
    EXPECT_EQ(Context()->focus[0], INFINITY);
}

}  // namespace

namespace {

// What leaves with a character: its record of the per-agent cache, unless
// it is a player, or an NPC that keeps it in towns and outposts.
TEST_F(ChCliBaseAgentTest, LeavingFreesTheAgentCacheUnlessItIsKept) {
    static const struct {
        const char* name;
        uint32_t key;
        uint32_t missionMap;
        bool kept;
    } kCases[] = {
        {"an NPC", kChCliRefNpc + 0, 0, false},
        {"an NPC that keeps it, in a town", kChCliRefNpc + 1, 0, true},
        {"an NPC that keeps it, in an explorable area", kChCliRefNpc + 1, 1, false},
        {"a player", kChCliRefPlayer + 12, 1, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ChCliHeard::missionMap = c.missionMap;
        Enter(7, c.key, 0x10);
        ASSERT_TRUE(ChCliRecvAgentLevel(7, 9));
        ASSERT_EQ(9u, Context()->agents[7].level);
        AgRemoveAgent(7);
        AgNotifyFlush();
        EXPECT_EQ(c.kept ? 9u : 0u, Context()->agents[7].level);
        Context()->agents[7].level = 0;
    }
}

}  // namespace
