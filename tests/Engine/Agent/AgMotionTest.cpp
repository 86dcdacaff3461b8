/*
 * Tests of agent motion: arrival times and velocities, timed and endless turns, facing modes, the
 * collision distance between agent pairs, and how moves stop or detour at other agents and at map
 * obstacles. Agents are built with Standing and Make and set in motion through the public calls or
 * AgAgentMoveTo. RunDisplay advances the display world by milliseconds, and the outcome is read
 * from the agent record, the last notification (Last) or the logged notification kinds (Kinds).
 * Most loops remove every agent with AgRemoveAll(1) between cases, so that ids and positions can
 * be reused.
 */
#include "AgTestSupport.h"
#include <cmath>

// Moves, turns, facing, and meeting other agents and the map's obstacles.
// The player's commands and the checks below act on the display world's
// copies, whose notifications the tests' client library receives.

namespace {

using AgMotion = AgTest;

constexpr float kPi = 3.14159265f;

// Arrival is baseTime plus distance / (speed × factor) seconds in whole ms, and velocity is speed
// × factor: 1000 units at 200 × 0.5 gives 10000 ms at 100 units/s.
TEST_F(AgMotion, ArrivalTimes) {
    static const struct {
        float distance, speed, factor;
        uint32_t ms;  // after the base time
        float vx;
    } kCases[] = {
        {0.9f, 200, 1, 1, 0},          // within 1 unit: there at once, without velocity
        {1, 200, 1, 1, 0},
        {1000, 200, 0.5f, 10000, 100},
        {300, 200, 1, 1500, 200},
        {10, 200, 0.01f, 5000, 2},
        {333, 1000, 1, 333, 1000},     // rounded down
    };
    AgentId id = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.distance << " at " << c.speed << " x " << c.factor);
        AgCreateInfo info = Standing(++id, -1000, 0);
        info.speed = c.speed;
        AgAgentRec* agent = Make(info);
        const AgPos goal = {-1000 + c.distance, 0, 0, 0};
        // The last argument is the cookie, which comes back as the value of the arrival
        // notification.
        AgMoveAgent(id, &goal, c.factor, 1, 0x50 + id);
        EXPECT_EQ(agent->baseTime + c.ms, agent->arrivalTime);
        EXPECT_NEAR(c.vx, agent->velocity[0], c.vx * 1e-5);
        EXPECT_EQ(0.0f, agent->velocity[1]);
        // One ms short of the arrival no arrival has been posted; the final ms snaps base to the
        // goal and clears arrivalTime and velocity.
        RunDisplay(int32_t(c.ms - 1));
        EXPECT_NE(kAgNotifyMoveArrived, Last(id) ? Last(id)->kind : 0);
        RunDisplay(1);
        ASSERT_TRUE(Last(id));
        EXPECT_EQ(uint32_t(kAgNotifyMoveArrived), Last(id)->kind);
        EXPECT_EQ(0x50 + id, Last(id)->value);
        EXPECT_EQ(goal.x, agent->base.x);
        EXPECT_EQ(0u, agent->arrivalTime);
        EXPECT_EQ(0.0f, agent->velocity[0]);
        AgRemoveAll(1);
    }
}

// atan2 reports angles in (-pi, pi], which is why the expected angles past pi below are given with
// 2 pi taken off.
static float AngleOf(AgentId id) {
    float f[2];
    AgGetAgentFacing(f, id);
    return std::atan2(f[1], f[0]);
}

// From 3.0 to -3.0 the short way is through pi: 2 pi - 6 radians.
TEST_F(AgMotion, TurnGoesTheShortWay) {
    AgCreateInfo info = Standing(3, 0, 0);
    info.facing[0] = std::cos(3.0f);
    info.facing[1] = std::sin(3.0f);
    AgAgentRec* agent = Make(info);
    // Flushes the notifications already pending, so that Last(3) afterwards reflects only the
    // turn.
    AgNotifyFlush();
    AgTurnAgent(3, 0x77, -3.0f, 1.0f);
    // At 1 rad/s, 2 pi − 6 ≈ 0.2832 rad takes 283 ms; after 200 ms the angle is 3.2, which atan2
    // gives as 3.2 − 2 pi.
    EXPECT_EQ(agent->baseTime + 283, agent->turnEndTime);
    RunDisplay(100);
    EXPECT_NEAR(3.1f, AngleOf(3), 1e-4);
    RunDisplay(100);
    EXPECT_NEAR(3.2f - 2 * kPi, AngleOf(3), 1e-4);
    RunDisplay(82);
    EXPECT_NE(uint32_t(kAgNotifyTurnDone), Last(3)->kind);
    RunDisplay(1);
    EXPECT_EQ(uint32_t(kAgNotifyTurnDone), Last(3)->kind);
    EXPECT_EQ(0x77u, Last(3)->value);
    EXPECT_NEAR(-3.0f, AngleOf(3), 1e-6);
    EXPECT_EQ(0u, agent->turnEndTime);
}

// An infinite target spins without end at the given rate, in the direction of its sign, and
// turnEndTime is set to a fixed far offset from baseTime. After 3 s at 2 rad/s the angle is 6,
// which wraps to 6 − 2 pi.
TEST_F(AgMotion, EndlessTurnsSpin) {
    static const struct {
        float target, rate;
        float after1s, after3s;
    } kCases[] = {
        {INFINITY, 2, 2, 6 - 2 * kPi},
        {-INFINITY, 2, -2, -6 + 2 * kPi},
        {INFINITY, 0.5f, 0.5f, 1.5f},
    };
    AgentId id = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.rate);
        AgAgentRec* agent = Make(Standing(++id, 0, 0));
        AgTurnAgent(id, 1, c.target, c.rate);
        EXPECT_EQ(agent->baseTime + 0x1FFFFFFFu, agent->turnEndTime);
        RunDisplay(1000);
        EXPECT_NEAR(c.after1s, AngleOf(id), 1e-4);
        RunDisplay(2000);
        EXPECT_NEAR(c.after3s, AngleOf(id), 1e-4);
        EXPECT_NE(uint32_t(kAgNotifyTurnDone), Last(id)->kind);
        // Stopping posts a cancellation rather than TurnDone, and the angle is frozen where it
        // was.
        AgStopTurning(id, 2);
        AgNotifyFlush();
        EXPECT_EQ(uint32_t(kAgNotifyTurnCancelled), Last(id)->kind);
        EXPECT_NEAR(c.after3s, AngleOf(id), 1e-4);  // keeps the angle reached
    }
}

// Read from the rows: mode 1 keeps the given direction, 4 reverses it, 7 and 8 turn it a quarter
// turn clockwise and anticlockwise, 5 and 6 three eighths of a turn, and 2 and 3 by atan(1/2) and
// to unit length. Modes 0, 9 and 15 leave the facing as it was.
TEST_F(AgMotion, FacingModes) {
    static const struct {
        float dx, dy;
        uint32_t mode;
        float fx, fy;
    } kCases[] = {
        {1, 0, 0, 0.6f, 0.8f},
        {1, 0, 1, 1, 0},
        {1, 0, 2, 0.894427f, -0.447214f},
        {1, 0, 3, 0.894427f, 0.447214f},
        {1, 0, 4, -1, 0},
        {1, 0, 5, -0.707107f, -0.707107f},
        {1, 0, 6, -0.707107f, 0.707107f},
        {1, 0, 7, 0, -1},
        {1, 0, 8, 0, 1},
        {1, 0, 9, 0.6f, 0.8f},
        {1, 0, 15, 0.6f, 0.8f},
        {0, 2, 1, 0, 2},  // not made unit length
        {0, 2, 7, 2, 0},
        {0, 2, 2, 0.447214f, 0.894427f},
    };
    AgAgentRec* agent = Make(Standing(4, 0, 0));
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " mode " << c.mode);
        // Each call changes the facing, so every case starts again from (0.6, 0.8) and its
        // matching angle.
        agent->facing[0] = 0.6f;
        agent->facing[1] = 0.8f;
        agent->angle = 0.927295f;
        const float d[2] = {c.dx, c.dy};
        AgSetAgentFacing(4, d, c.mode);
        float f[2];
        AgGetAgentFacing(f, 4);
        EXPECT_NEAR(c.fx, f[0], 1e-5);
        EXPECT_NEAR(c.fy, f[1], 1e-5);
        // The angle must follow the facing's direction, not its length, so it is compared against
        // the facing made unit length.
        float angle = AgAgentAngleAt(agent, AgWorldTime(agent));
        float length = std::sqrt(c.fx * c.fx + c.fy * c.fy);
        EXPECT_NEAR(c.fx / length, std::cos(angle), 1e-5);
        EXPECT_NEAR(c.fy / length, std::sin(angle), 1e-5);
    }
}

struct Pair {
    const char* name;
    uint32_t typeM, typeO;
    uint32_t allegianceM, allegianceO;
    bool mTargetsO, oTargetsM;
    // Collision and ally radii of the two agents are fixed in the tests that use this table; only
    // types, allegiances and targets vary.
    float distance;  // radii 20 and 30, ally radii 10 and 8
};
// Agents of different types keep 50 apart, the sum of the collision radii; allies keep 16. Every
// other pairing, including either one targeting the other, keeps 106.
static const Pair kPairs[] = {
    {"different types", 1, 2, 5, 5, false, false, 50},
    {"allies", 1, 1, 5, 5, false, false, 16},
    {"other allegiance", 1, 1, 5, 6, false, false, 106},
    {"no allegiance", 1, 1, 0, 0, false, false, 106},
    {"mover targets", 1, 1, 5, 5, true, false, 106},
    {"other targets", 1, 1, 5, 5, false, true, 106},
};

TEST_F(AgMotion, CollisionDistances) {
    AgCreateInfo m = Standing(2, 0, 0), o = Standing(3, 100, 0);
    m.collisionRadius = 20, m.allyRadius = 10;
    o.collisionRadius = 30, o.allyRadius = 8;
    AgAgentRec* mover = Make(m);
    AgAgentRec* other = Make(o);
    for (const Pair& c : kPairs) {
        SCOPED_TRACE(c.name);
        mover->type = c.typeM, other->type = c.typeO;
        mover->allegiance = c.allegianceM, other->allegiance = c.allegianceO;
        mover->target = c.mTargetsO ? 3 : 0;
        other->target = c.oTargetsM ? 2 : 0;
        // The distance must be symmetric, so both orders are checked.
        EXPECT_FLOAT_EQ(c.distance * c.distance, AgAgentCollisionDistanceSq(mover, other));
        EXPECT_FLOAT_EQ(c.distance * c.distance, AgAgentCollisionDistanceSq(other, mover));
    }
    // Types and targets are restored to the defaults shared by both agents.
    mover->type = other->type = 1;
    mover->target = other->target = 0;
}

// A mover meets a standing agent at the distance; with no map there is no
// way round, so the move ends there (as arrived when the other is its
// target). Each check is scheduled at the predicted contact, in whole ms.
TEST_F(AgMotion, MoversStopAtTheCollisionDistance) {
    AgentId id = 10;
    for (const Pair& c : kPairs) {
        SCOPED_TRACE(c.name);
        AgCreateInfo m = Standing(++id, -500, 0, c.typeM), o = Standing(++id, 0, 0, c.typeO);
        m.collisionRadius = 20, m.allyRadius = 10, m.allegiance = c.allegianceM, m.speed = 100;
        o.collisionRadius = 30, o.allyRadius = 8, o.allegiance = c.allegianceO;
        AgAgentRec* mover = Make(m);
        AgAgentRec* other = Make(o);
        // The other agent's target is set straight on the record, since only the mover's move
        // takes a target argument.
        other->target = c.oTargetsM ? mover->id : 0;
        mover->moveCookie = 0x66;
        AgAgentMoveTo(mover, {500, 0, 0, 0}, c.mTargetsO ? other->id : 0, -1);
        RunDisplay(10000);
        ASSERT_TRUE(Last(mover->id));
        EXPECT_EQ(c.mTargetsO ? uint32_t(kAgNotifyMoveArrived) : uint32_t(kAgNotifyMoveEndedShort),
                  Last(mover->id)->kind);
        EXPECT_EQ(0x66u, Last(mover->id)->value);
        EXPECT_EQ(0u, mover->arrivalTime);
        // At 100 units/s one ms is 0.1 unit, so a check rounded to whole ms can leave the mover up
        // to 0.1 past the contact point.
        EXPECT_GE(mover->base.x, -c.distance);
        EXPECT_LE(mover->base.x, -c.distance + 0.1f);
        // The target is cleared before removal, so that no record points at an agent that is about
        // to go.
        other->target = 0;
        AgRemoveAll(1);
    }
}

// Both must be solid to collide, and only a solid mover meets obstacles.
TEST_F(AgMotion, NonSolidAgentsPassThrough) {
    // The obstacle at the origin lies on the mover's path at y = 10.
    LoadMap({{{0, 0, 50}}});
    static const struct {
        uint32_t flagsM, flagsO;
    } kCases[] = {{0, kAgFlagSolid}, {0, 0}};
    AgentId id = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flagsM << " " << c.flagsO);
        AgCreateInfo m = Standing(++id, -500, 10), o = Standing(++id, -200, 10);
        m.flags = c.flagsM, o.flags = c.flagsO;
        AgAgentRec* mover = Make(m);
        Make(o);
        const AgPos goal = {500, 10, 0, 0};
        AgMoveAgent(mover->id, &goal, 1, 1, 9);
        EXPECT_EQ(0u, mover->obstacleTime);
        EXPECT_EQ(0u, mover->collisionTime);
        RunDisplay(5000);
        ASSERT_TRUE(Last(mover->id));
        EXPECT_EQ(uint32_t(kAgNotifyMoveArrived), Last(mover->id)->kind);
        EXPECT_EQ(500.0f, mover->base.x);
        AgRemoveAll(1);
    }
    // The mover keeps Standing's flags while the other is made non-solid; the goal at -100 stops
    // short of the obstacle, so only passing through the other agent at -200 is tested.
    AgCreateInfo m = Standing(++id, -500, 10), o = Standing(++id, -200, 10);
    o.flags = 0;
    AgAgentRec* mover = Make(m);
    Make(o);
    const AgPos goal = {-100, 10, 0, 0};
    AgMoveAgent(mover->id, &goal, 1, 1, 9);
    RunDisplay(5000);
    EXPECT_EQ(uint32_t(kAgNotifyMoveArrived), Last(mover->id)->kind);
}

// With six detours used, the next contact ends the move instead.
TEST_F(AgMotion, SeventhContactEndsTheMove) {
    LoadMap();
    // kAgMaxDetours is the boundary: 5 detours used allows one more, while 6 ends the move.
    for (uint32_t used : {5u, 6u}) {
        SCOPED_TRACE(used);
        AgCreateInfo m = Standing(2, 0, 0, 1), o = Standing(3, 300, 0, 2);
        AgAgentRec* mover = Make(m);
        Make(o);
        AgNotifyFlush();
        AgTestLog::Reset();
        AgAgentMoveTo(mover, {1000, 0, 0, 0}, 0, -1);
        // Set after AgAgentMoveTo, so that the count is in place when the contact at 260 is
        // handled.
        mover->detourCount = used;
        RunDisplay(1300);  // contact at 260, after 1.3 s
        if (used < kAgMaxDetours) {
            EXPECT_TRUE(Kinds(2) == std::vector<uint32_t>{});
            EXPECT_TRUE(mover->flags & kAgFlagDetourLeg);
            EXPECT_EQ(used + 1, mover->detourCount);
            EXPECT_EQ(1000.0f, mover->goal.x);
            // The detour leg heads sideways to about (260, 50), while the goal of 1000 is kept for
            // later.
            EXPECT_NEAR(260, mover->destination.x, 0.3);
            EXPECT_NEAR(50, mover->destination.y, 0.5);
        } else {
            EXPECT_EQ(std::vector<uint32_t>{kAgNotifyMoveEndedShort}, Kinds(2));
            EXPECT_EQ(0u, mover->arrivalTime);
            EXPECT_NEAR(260, mover->base.x, 0.3);
        }
        AgRemoveAll(1);
        AgTestLog::Reset();
    }
}

// Checks of agents closing in slowly wait at most a minute.
TEST_F(AgMotion, CollisionChecksAreCapped) {
    // At speed 10 the gap of 1800 would take far longer than a minute to close, so the check is
    // set to baseTime + 60000.
    AgCreateInfo m = Standing(2, 100, 0), o = Standing(3, 1900, 0, 2);
    m.speed = 10;
    AgAgentRec* mover = Make(m);
    Make(o);
    AgAgentMoveTo(mover, {2000, 0, 0, 0}, 0, -1);
    EXPECT_EQ(mover->baseTime + 60000, mover->collisionTime);
    // This mover at y = 500 has no agent on its path, so no collision check is scheduled at all.
    m = Standing(4, 100, 500);
    m.speed = 100;
    mover = Make(m);
    AgAgentMoveTo(mover, {2000, 500, 0, 0}, 0, -1);
    EXPECT_EQ(0u, mover->collisionTime);  // nobody ahead
}

// The obstacle check is scheduled at the predicted contact, or not at all.
TEST_F(AgMotion, ObstacleChecksAtThePredictedContact) {
    static const struct {
        float ox, oy;
        uint32_t delay;
    } kCases[] = {
        {500, 0, 4300},   // (500 - 50 - 20) / 100 s
        {500, 69, 4882},  // meets the edge: 500 - sqrt(70^2 - 69^2) - 0
        {500, 500, 0},
        {-500, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ox << " " << c.oy);
        LoadMap({{{c.ox, c.oy, 50}}});
        AgCreateInfo m = Standing(2, 0, 0);
        m.speed = 100;
        AgAgentRec* mover = Make(m);
        AgAgentMoveTo(mover, {1000, 0, 0, 0}, 0, -1);
        EXPECT_EQ(c.delay ? mover->baseTime + c.delay : 0u, mover->obstacleTime);
        AgRemoveAll(1);
        // Clears the current map before the next case loads its own.
        MapSetCurrent(nullptr);
    }
}

// At the obstacle a mover walks round it, unless its goal lies in it.
TEST_F(AgMotion, ObstaclesBlockOrAreWalkedRound) {
    LoadMap({{{500, 0, 50}}});
    static const struct {
        float goalX;
        bool stops;
    } kCases[] = {{1000, false}, {520, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.goalX);
        AgCreateInfo m = Standing(2, 0, 0);
        m.speed = 100;
        AgAgentRec* mover = Make(m);
        AgNotifyFlush();
        AgTestLog::Reset();
        mover->moveCookie = 3;
        AgAgentMoveTo(mover, {c.goalX, 0, 0, 0}, 0, -1);
        RunDisplay(4300);
        if (c.stops) {
            EXPECT_EQ(std::vector<uint32_t>{kAgNotifyMoveEndedShort}, Kinds(2));
            EXPECT_EQ(3u, Last(2)->value);
            EXPECT_NEAR(430, mover->base.x, 0.01);
            EXPECT_EQ(0u, mover->arrivalTime);
        } else {
            EXPECT_TRUE(Kinds(2).empty());
            EXPECT_TRUE(mover->flags & kAgFlagDetourLeg);
            EXPECT_EQ(1u, mover->detourCount);
            EXPECT_GT(std::fabs(mover->destination.y), 60);
            RunDisplay(20000);
            EXPECT_EQ(std::vector<uint32_t>{kAgNotifyMoveArrived}, Kinds(2));
            EXPECT_EQ(1000.0f, mover->base.x);
        }
        AgRemoveAll(1);
        AgTestLog::Reset();
    }
}

}  // namespace
