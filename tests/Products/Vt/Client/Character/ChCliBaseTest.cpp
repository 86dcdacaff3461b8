#include "AvManager.h"
#include "ChCliBase.h"
#include "ChCli.h"
#include "CharMsg.h"
#include "FrBroadcast.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// The track and the map as the movement sees them: scripted answers, and
// every call it made in one list of lines.
struct FakeTrack {
    static inline std::vector<std::string> calls;
    static inline std::vector<MapPlanePos> along;  // the map's answer to a path query
    static inline float velocity[2] = {};
    static inline float facing[2] = {1, 0};
    static inline AgPos position = {};
    static inline std::vector<std::vector<uint32_t>> sent;  // id, then the fields' words

    static std::string F(float v) {
        char text[32];
        snprintf(text, sizeof text, "%.3g", v);
        return text;
    }
    static void SetPath(AgentId, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t type,
                        uint32_t sequence) {
        std::string line = "path " + std::to_string(sequence) + " speed " + F(speed) + " type " +
                           std::to_string(type) + ":";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + F(points[i].x) + "," + F(points[i].y);
        calls.push_back(line);
    }
    static void Settle(AgentId) { calls.push_back("settle"); }
    static void Turn(AgentId, float angle, float rate) { calls.push_back("turn " + F(angle) + " " + F(rate)); }
    static void StopTurning(AgentId) { calls.push_back("stop turning"); }
    static void Facing(AgentId, float out[2]) { out[0] = facing[0], out[1] = facing[1]; }
    static void Velocity(AgentId, float out[2]) { out[0] = velocity[0], out[1] = velocity[1]; }
    static void Position(AgentId, AgPos* out) { *out = position; }
    static uint32_t PathAlong(const MapPlanePos*, const float[2], uint32_t max, MapPlanePos* points) {
        uint32_t n = 0;
        for (; n < along.size() && n < max; ++n)
            points[n] = along[n];
        return n;
    }
    // Straight-line distance stands in for the walking distance.
    static float Walk(const MapPlanePos* from, const MapPlanePos* to) {
        return std::hypot(to->x - from->x, to->y - from->y);
    }
    static inline std::vector<MapPlanePos> to;  // the map's answer to a path search
    static inline uint32_t now = 0;                // the agent time
    static uint32_t PathTo(const MapPlanePos*, const MapPlanePos*, uint32_t max, MapPlanePos* points) {
        uint32_t n = 0;
        for (; n < to.size() && n < max; ++n)
            points[n] = to[n];
        return n;
    }
    static void SetTarget(AgentId, const float target[2], uint32_t type) {
        calls.push_back("target " + F(target[0]) + "," + F(target[1]) + " type " + std::to_string(type));
    }
    static uint32_t Time() { return now; }
    // The timer: the due time asked for, as a line (none: "unscheduled").
    static void Schedule(AgTimerNode*, uint32_t mask, uint32_t count, const uint32_t* due) {
        std::string line = "timer";
        for (uint32_t i = 0; i < count; ++i)
            if (mask >> i & 1)
                line += " " + std::to_string(i) + "@" + std::to_string(due[i]);
        calls.push_back(line == "timer" ? "unscheduled" : line);
    }
    static void Outlet(uint32_t id, uint32_t size, const void* fields) {
        std::vector<uint32_t> message = {id};
        for (uint32_t k = 0; k + 4 <= size; k += 4) {
            uint32_t w;
            std::memcpy(&w, static_cast<const uint8_t*>(fields) + k, 4);
            message.push_back(w);
        }
        sent.push_back(message);
    }
    static constexpr CharBaseTrack kTrack = {SetPath, Settle,   Turn,   StopTurning, Facing, Velocity, Position,
                                             PathAlong, Walk, PathTo, SetTarget, Time,   Schedule};
};

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

float Float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

class ChCliBaseTest : public testing::Test {
protected:
    CharBase base;
    void SetUp() override {
        Reset();
        CharBaseSetTrack(&FakeTrack::kTrack);
        CharMsgSetOutlet(FakeTrack::Outlet);
        CharBaseInit(&base, 7, 0x30000001, 0);
        base.state = kCharBaseControlled;
    }
    void TearDown() override {
        CharMsgSetOutlet(nullptr);
        CharBaseSetTrack(nullptr);
        Reset();
    }
    static void Reset() {
        FakeTrack::calls = {};
        FakeTrack::along = {};
        FakeTrack::sent = {};
        FakeTrack::velocity[0] = FakeTrack::velocity[1] = 0;
        FakeTrack::facing[0] = 1, FakeTrack::facing[1] = 0;
        FakeTrack::position = {};
        FakeTrack::to = {};
        FakeTrack::now = 0;
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> calls = FakeTrack::calls;
        FakeTrack::calls = {};
        return calls;
    }
};

// Move types and speed factors by the signs of the steering input.
TEST(ChCliBaseRules, MoveTypeAndSpeedFactorBySteering) {
    static const struct {
        const char* name;
        float forward, side;
        uint32_t type;
        float speed;
    } kCases[] = {
        {"forward", 1, 0, 1, 1.0f},          {"no input", 0, 0, 1, 1.0f},
        {"forward and left", 1, -1, 2, 1.0f}, {"forward and right", 1, 1, 3, 1.0f},
        {"back", -1, 0, 4, 0.66f},           {"back and left", -1, -1, 5, 0.66f},
        {"back and right", -1, 1, 6, 0.66f}, {"left", 0, -1, 7, 0.75f},
        {"right", 0, 1, 8, 0.75f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, CharBaseMoveType(c.forward, c.side));
        EXPECT_FLOAT_EQ(c.speed, CharBaseSpeedFactor(c.type));
    }
}

// The walking speed while turning towards the first waypoint.
TEST(ChCliBaseRules, TurnFactorAgainstTheLastSteering) {
    static const struct {
        const char* name;
        float to[2], steer[2];
        float factor;
    } kCases[] = {
        {"straight on", {5, 0}, {1, 0}, 1.0f},
        {"opposite: the minimum", {-3, 0}, {1, 0}, 0.33f},
        {"at right angles: the minimum", {0, 2}, {1, 0}, 0.33f},
        {"at 60 degrees", {1, std::sqrt(3.0f)}, {1, 0}, 0.51f},
        {"no steering yet", {1, 1}, {0, 0}, 0.33f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.factor, CharBaseTurnFactor(c.to, c.steer), 1e-5);
    }
}

// The auto-face turn: 10 degrees turns, 2 degrees does not.
TEST(ChCliBaseRules, FaceFactorFromTheHeadingDifference) {
    static const struct {
        const char* name;
        float difference, b, factor;
        bool turns;
    } kCases[] = {
        {"10 degrees", 10 * kPi / 180, 0.0833f, 0.1667f, true},
        {"2 degrees", 2 * kPi / 180, 0.0167f, 0.0333f, false},
        {"-10 degrees", -10 * kPi / 180, 0.0833f, 0.1667f, true},
        {"60 degrees and more: full", kPi / 3, 0.5f, 1.0f, true},
        {"350 degrees wraps to -10", 350 * kPi / 180, 0.0833f, 0.1667f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        float b = -1;
        const float factor = CharBaseFaceFactor(c.difference, &b);
        EXPECT_NEAR(c.b, b, 1e-3);
        EXPECT_NEAR(c.factor, factor, 1e-3);
        EXPECT_EQ(c.turns, factor >= kCharBaseMinTurn);
    }
}

// Points within walking distance 1 of the start on its plane are passed
// over; one on another plane is not, however near.
TEST_F(ChCliBaseTest, PathPointsNearTheStartArePassedOver) {
    const MapPlanePos start = {10, 10, 2, nullptr};
    static const struct {
        const char* name;
        std::vector<MapPlanePos> points;
        uint32_t first;
    } kCases[] = {
        {"first two near", {{10.5f, 10, 2, nullptr}, {10, 10.9f, 2, nullptr}, {14, 10, 2, nullptr}}, 2},
        {"none near", {{13, 10, 2, nullptr}, {14, 10, 2, nullptr}}, 0},
        {"near but on another plane", {{10.5f, 10, 3, nullptr}, {14, 10, 2, nullptr}}, 0},
        {"all near", {{10.5f, 10, 2, nullptr}}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.first, CharBaseFirstPoint(&start, c.points.data(), uint32_t(c.points.size())));
    }
}

// A steered path starts at its first point worth walking to, at the speed
// of its move type; the rest waits in the buffer and follows when the
// track reports the path done.
TEST_F(ChCliBaseTest, SteeringGivesThePathAndTheBufferFollows) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {0, -10};  // back and right
    FakeTrack::along = {{0.5f, 0, 1, nullptr}, {0, -0.8f, 1, nullptr}, {0, -4, 1, nullptr}, {0, -8, 1, nullptr}};
    base.steer[0] = 0, base.steer[1] = -1;
    ASSERT_EQ(1u, CharBaseSteer(&base, &start, direction, 6));
    EXPECT_EQ((std::vector<std::string>{"target 0,-10 type 6", "path 1 speed 0.66 type 0: 0,-4 0,-8"}), Take());
    EXPECT_EQ(6u, base.pathMoveType);
    EXPECT_FLOAT_EQ(0.66f, base.speedFactor);
    EXPECT_EQ(0.0f, base.waypoints[0].x);
    EXPECT_EQ(-8.0f, base.waypoints[0].y);
    EXPECT_TRUE(std::isinf(base.waypoints[1].x));
    // The first path done: the buffered point goes to the track.
    FakeTrack::position = {0, -4, 1, 0};
    CharBaseOnPathDone(&base, 1);
    EXPECT_EQ(std::vector<std::string>{"path 2 speed 0.66 type 6: 0,-8"}, Take());
    EXPECT_TRUE(std::isinf(base.waypoints[0].x));
    // Done again with nothing buffered: the waypoints are cleared and the
    // character may face its heading again.
    CharBaseOnPathDone(&base, 2);
    EXPECT_EQ(std::vector<std::string>{"timer 0@250"}, Take());
    EXPECT_EQ(0u, base.sequence);
}

// Walking opposite to the last steering input slows to the minimum.
TEST_F(ChCliBaseTest, SteeringAgainstTheLastInputWalksAtTheMinimum) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {-10, 0};
    FakeTrack::along = {{-5, 0, 1, nullptr}};
    base.steer[0] = 1, base.steer[1] = 0;
    ASSERT_EQ(1u, CharBaseSteer(&base, &start, direction, 1));
    EXPECT_EQ((std::vector<std::string>{"target -10,0 type 1", "path 1 speed 0.33 type 0: -5,0"}), Take());
}

// A path the track finishes after a newer one was given does not go on.
TEST_F(ChCliBaseTest, AStaleFinishedPathDoesNotContinue) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {10, 0};
    FakeTrack::along = {{3, 0, 1, nullptr}, {6, 0, 1, nullptr}, {9, 0, 1, nullptr}};
    ASSERT_EQ(1u, CharBaseSteer(&base, &start, direction, 1));
    ASSERT_EQ(1u, CharBaseSteer(&base, &start, direction, 1));
    Take();
    CharBaseOnPathDone(&base, 1);
    EXPECT_EQ(std::vector<std::string>{"timer 0@250"}, Take());
    EXPECT_EQ(0u, base.sequence);
    EXPECT_TRUE(std::isinf(base.waypoints[0].x));
}

// A character that cannot act, that the server moves or holds in place
// only has its track settled; no path is asked for.
TEST_F(ChCliBaseTest, SteeringWhileBarredOnlySettles) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {10, 0};
    FakeTrack::along = {{5, 0, 1, nullptr}};
    static const struct {
        const char* name;
        uint32_t flags, state;
    } kCases[] = {
        {"cannot act", kCharBaseFlagCannotAct, 0},
        {"moved by the server", kCharBaseFlagServerMoves, 0},
        {"held in place", 0, kCharBaseHeld},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        base.charFlags = c.flags;
        base.state = kCharBaseControlled | c.state;
        EXPECT_EQ(0u, CharBaseSteer(&base, &start, direction, 1));
        EXPECT_EQ(std::vector<std::string>{"settle"}, Take());
        EXPECT_EQ(0u, base.sequence);
    }
}

// No path from the map, or only points beside the start: nothing given.
TEST_F(ChCliBaseTest, SteeringWithoutAPathGivesNothing) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {10, 0};
    for (const auto& along : {std::vector<MapPlanePos>{}, std::vector<MapPlanePos>{{0.5f, 0, 1, nullptr}}}) {
        SCOPED_TRACE(along.size());
        FakeTrack::along = along;
        EXPECT_EQ(0u, CharBaseSteer(&base, &start, direction, 1));
        EXPECT_EQ(std::vector<std::string>{}, Take());
    }
}

// Keyboard turning: the server hears of a turn only while the character
// stands and only when the pair changed; a barred character's rate is
// dropped and nothing turns.
TEST_F(ChCliBaseTest, KeyboardTurnsAndMessage46) {
    {
        SCOPED_TRACE("walking: turns, no message");
        FakeTrack::velocity[0] = 1;
        CharBaseTurn(&base, 0.5f);
        EXPECT_EQ(std::vector<std::string>{"turn inf 1.05"}, Take());
        EXPECT_TRUE(FakeTrack::sent.empty());
        FakeTrack::velocity[0] = 0;
    }
    {
        SCOPED_TRACE("standing: turns and tells once");
        CharBaseTurn(&base, -0.5f);
        CharBaseTurn(&base, -0.5f);
        EXPECT_EQ((std::vector<std::string>{"turn -inf 1.05", "turn -inf 1.05"}), Take());
        ASSERT_EQ(1u, FakeTrack::sent.size());
        EXPECT_EQ((std::vector<uint32_t>{0x46, Bits(-INFINITY), Bits(0.5f)}), FakeTrack::sent[0]);
    }
    {
        SCOPED_TRACE("stopping: the facing's angle at factor 1");
        FakeTrack::sent = {};
        FakeTrack::facing[0] = 0, FakeTrack::facing[1] = 1;
        CharBaseTurn(&base, 0);
        EXPECT_EQ(std::vector<std::string>{"stop turning"}, Take());
        ASSERT_EQ(1u, FakeTrack::sent.size());
        EXPECT_EQ((std::vector<uint32_t>{0x46, Bits(std::atan2(1.0f, 0.0f)), Bits(1.0f)}), FakeTrack::sent[0]);
    }
    static const struct {
        const char* name;
        uint32_t flags, state;
    } kBarred[] = {
        {"cannot act", kCharBaseFlagCannotAct, kCharBaseControlled},
        {"held in place", 0, kCharBaseControlled | kCharBaseHeld},
        {"not controlled", 0, 0},
    };
    for (const auto& c : kBarred) {
        SCOPED_TRACE(c.name);
        FakeTrack::sent = {};
        base.charFlags = c.flags;
        base.state = c.state;
        base.turnRate = 0.7f;
        CharBaseTurn(&base, 0.25f);
        EXPECT_EQ(0.0f, base.turnRate);
        EXPECT_EQ(std::vector<std::string>{}, Take());
        EXPECT_TRUE(FakeTrack::sent.empty());
    }
}

// Flags from the server: the turn that ends with "cannot act" is still
// told, under the flags before the change.
TEST_F(ChCliBaseTest, FlagsThatStopTheCharacter) {
    static const struct {
        const char* name;
        uint32_t before, after;
        std::vector<std::string> calls;
        bool told;
    } kCases[] = {
        {"cannot act from now", 0, kCharBaseFlagCannotAct, {"settle", "stop turning"}, true},
        {"moved by the server from now", 0, kCharBaseFlagServerMoves, {"settle"}, false},
        {"both from now", 0, kCharBaseFlagCannotAct | kCharBaseFlagServerMoves, {"settle", "stop turning", "settle"},
         true},
        {"cannot act already", kCharBaseFlagCannotAct, kCharBaseFlagCannotAct | 1, {}, false},
        {"able again: the turn check is armed", kCharBaseFlagCannotAct, 0, {"timer 0@250"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeTrack::sent = {};
        base.sentAngle = base.sentFactor = 0;
        base.charFlags = c.before;
        CharBaseSetFlags(&base, c.after);
        EXPECT_EQ(c.calls, Take());
        EXPECT_EQ(c.told, !FakeTrack::sent.empty());
        EXPECT_EQ(c.after, base.charFlags);
    }
}

// The stop the windows hear of: the controlled character's only.
struct StopHeard {
    static inline int count = 0;
    static void Receive(uint32_t, uintptr_t, uintptr_t) { ++count; }
};

// Click-to-move: the wanted heading turns towards the point, the path
// passes over its points beside the start and walks at full speed as move
// type 1; a character held in place or moved by the server only settles.
TEST_F(ChCliBaseTest, ClickToMoveWalksThePathToThePoint) {
    FakeTrack::position = {10, 10, 2, 0};
    FakeTrack::now = 1000;
    base.steer[0] = 1, base.steer[1] = 0;
    base.lastMoveType = base.pathMoveType = 6;
    base.speedFactor = 0.66f;
    FakeTrack::to = {{10.5f, 10, 2, nullptr}, {10, 10.8f, 2, nullptr}, {10, 20, 2, nullptr}, {10, 30, 2, nullptr}};
    const MapPlanePos point = {10, 30, 2, nullptr};
    ASSERT_EQ(1u, CharBaseMoveToPoint(&base, &point));
    EXPECT_EQ((std::vector<std::string>{"timer 0@1250", "timer 0@1250 1@1100", "path 1 speed 1 type 1: 10,20 10,30"}),
              Take());
    EXPECT_FLOAT_EQ(0.0f, base.heading[0]);
    EXPECT_FLOAT_EQ(1.0f, base.heading[1]);
    EXPECT_EQ(0.0f, base.steer[0]);
    EXPECT_EQ(1u, base.pathMoveType);
    EXPECT_FLOAT_EQ(1.0f, base.speedFactor);
    EXPECT_EQ(30.0f, base.waypoints[0].y);
    EXPECT_EQ(1000u, base.activityTime);

    static const struct {
        const char* name;
        uint32_t flags, state;
    } kBarred[] = {
        {"held in place", 0, kCharBaseHeld},
        {"moved by the server", kCharBaseFlagServerMoves, 0},
    };
    for (const auto& c : kBarred) {
        SCOPED_TRACE(c.name);
        base.charFlags = c.flags;
        base.state = kCharBaseControlled | c.state;
        const uint32_t sequence = base.sequence;
        EXPECT_EQ(0u, CharBaseMoveToPoint(&base, &point));
        const std::vector<std::string> calls = Take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("settle", calls.back());
        EXPECT_EQ(sequence, base.sequence);
    }
    {
        SCOPED_TRACE("within walking distance 1: no path, done");
        base.charFlags = 0;
        base.state = kCharBaseControlled;
        const MapPlanePos near = {10.5f, 10.5f, 2, nullptr};
        EXPECT_EQ(1u, CharBaseMoveToPoint(&base, &near));
        for (const std::string& call : Take())
            EXPECT_EQ(std::string::npos, call.find("path")) << call;
    }
    {
        SCOPED_TRACE("no path to the point");
        FakeTrack::to = {};
        EXPECT_EQ(0u, CharBaseMoveToPoint(&base, &point));
    }
}

// The stop empties the buffer and keeps the heading following the walk; the
// windows hear of it for the controlled character only.
TEST_F(ChCliBaseTest, StopClearsTheBufferAndTellsTheWindows) {
    FrRegisterBroadcast(StopHeard::Receive, kChCliEventCharStopped.code);
    StopHeard::count = 0;
    base.waypoints[0] = {5, 5, 0, 0};
    base.sequence = 3;
    FakeTrack::now = 40;
    CharBaseStop(&base);
    EXPECT_EQ((std::vector<std::string>{"settle", "timer 1@140"}), Take());
    EXPECT_EQ(0u, base.sequence);
    EXPECT_TRUE(std::isinf(base.waypoints[0].x));
    EXPECT_EQ(1, StopHeard::count);
    base.state = 0;
    CharBaseStop(&base);
    EXPECT_EQ(1, StopHeard::count);
    FrUnregisterBroadcast(StopHeard::Receive, kChCliEventCharStopped.code);
}

// The auto-face turn check, 250 after arming: the character turns towards
// its wanted heading only standing, and the server hears each new turn
// once; small differences are not worth a turn.
TEST_F(ChCliBaseTest, TheTurnCheckFacesTheWantedHeading) {
    base.state = kCharBaseControlled | kCharBaseAutoFace;
    const float ten = 10 * kPi / 180, two = 2 * kPi / 180;
    static const struct {
        const char* name;
        float heading;     // angle of the wanted heading; the facing is 0
        float velocity;    // x velocity
        float turnRate;    // the keyboard's
        uint32_t state;    // besides controlled
        std::vector<std::string> calls;
        bool told;
    } kCases[] = {
        {"10 degrees: turns at factor 0.167", ten, 0, 0, kCharBaseAutoFace, {"turn 0.175 0.349", "unscheduled"}, true},
        {"2 degrees: no turn", two, 0, 0, kCharBaseAutoFace, {"unscheduled"}, false},
        {"walking: checked again later", ten, 1, 0, kCharBaseAutoFace, {"timer 0@600"}, false},
        {"the keyboard turns: checked again later", ten, 0, 0.5f, kCharBaseAutoFace, {"timer 0@600"}, false},
        {"auto-face off", ten, 0, 0, 0, {"unscheduled"}, false},
        {"a character that never turns", ten, 0, 0, kCharBaseAutoFace | kCharBaseNoTurn, {"unscheduled"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeTrack::sent = {};
        base.sentAngle = base.sentFactor = 0;
        base.state = kCharBaseControlled | c.state;
        base.heading[0] = std::cos(c.heading), base.heading[1] = std::sin(c.heading);
        base.turnRate = c.turnRate;
        FakeTrack::velocity[0] = c.velocity;
        // Each case starts at agent time 100; the object's clock never
        // runs backwards, so it starts afresh too.
        FakeTrack::now = 100;
        base.lastTimer = 0;
        base.timerFlags = 0;
        CharBaseArmTurnCheck(&base);
        EXPECT_EQ(std::vector<std::string>{"timer 0@350"}, Take());
        FakeTrack::now = 349;
        base.OnTimer();  // not due yet: stays armed
        EXPECT_EQ(std::vector<std::string>{"timer 0@350"}, Take());
        FakeTrack::now = 350;
        base.OnTimer();
        EXPECT_EQ(c.calls, Take());
        ASSERT_EQ(c.told ? 1u : 0u, FakeTrack::sent.size());
        if (c.told) {
            ASSERT_EQ(3u, FakeTrack::sent[0].size());
            EXPECT_EQ(0x46u, FakeTrack::sent[0][0]);
            EXPECT_NEAR(c.heading, Float(FakeTrack::sent[0][1]), 1e-5);
            EXPECT_NEAR(0.1667f, Float(FakeTrack::sent[0][2]), 1e-4);
        }
    }
    {
        SCOPED_TRACE("the same turn again is not told again");
        FakeTrack::sent = {};
        FakeTrack::velocity[0] = 0;
        base.turnRate = 0;
        base.state = kCharBaseControlled | kCharBaseAutoFace;
        base.heading[0] = std::cos(ten), base.heading[1] = std::sin(ten);
        for (int k = 0; k < 2; ++k) {
            CharBaseArmTurnCheck(&base);
            FakeTrack::now += 250;
            base.OnTimer();
        }
        EXPECT_EQ(1u, FakeTrack::sent.size());
    }
}

// The turn check is armed only for a controlled character that may act
// and is not held; switching auto-face on arms it unless the views block
// it (a cinematic).
TEST_F(ChCliBaseTest, TheTurnCheckIsArmedOnlyWhenItCanTurn) {
    static const struct {
        const char* name;
        uint32_t flags, state;
        bool cinematic;
        bool armed;
    } kCases[] = {
        {"controlled", 0, kCharBaseControlled, false, true},
        {"not controlled", 0, 0, false, false},
        {"held in place", 0, kCharBaseControlled | kCharBaseHeld, false, false},
        {"cannot act", kCharBaseFlagCannotAct, kCharBaseControlled, false, false},
        {"in a cinematic", 0, kCharBaseControlled, true, false},
    };
    // The views' modes are the process's: none is on before or after.
    AvClearMode(kAvModeCinematic | kAvModeObserving);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        base.charFlags = c.flags;
        base.state = c.state;
        base.timerFlags = 0;
        if (c.cinematic)
            AvSetMode(kAvModeCinematic);
        CharBaseSetAutoFace(&base, 1);
        AvClearMode(kAvModeCinematic);
        EXPECT_EQ(c.armed ? std::vector<std::string>{"timer 0@250"} : std::vector<std::string>{}, Take());
        EXPECT_TRUE(base.state & kCharBaseAutoFace);
    }
}

// While a forward path walks, the wanted heading follows the velocity;
// the refresh keeps running until 2000 after the last activity.
TEST_F(ChCliBaseTest, TheHeadingFollowsAForwardWalk) {
    FakeTrack::now = 1000;
    base.pathMoveType = 1;
    CharBaseArmHeadingRefresh(&base);
    EXPECT_EQ(std::vector<std::string>{"timer 1@1100"}, Take());
    FakeTrack::velocity[0] = 0, FakeTrack::velocity[1] = -3;
    FakeTrack::now = 1100;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"timer 1@1200"}, Take());
    EXPECT_EQ(0.0f, base.heading[0]);
    EXPECT_EQ(-3.0f, base.heading[1]);
    EXPECT_EQ(1100u, base.activityTime);
    // Standing, or walking sideways: the heading stays, and 2000 after the
    // last activity the refresh ends.
    base.pathMoveType = 7;
    FakeTrack::velocity[0] = 5;
    FakeTrack::now = 3099;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"timer 1@3199"}, Take());
    EXPECT_EQ(-3.0f, base.heading[1]);
    FakeTrack::now = 3199;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"unscheduled"}, Take());
}

// Both timers on one object: the callback runs the due ones and is then
// due at the earliest remaining.
TEST_F(ChCliBaseTest, TheTimerServesBothDueTimes) {
    base.state = kCharBaseControlled;  // no auto-face: the check does nothing
    FakeTrack::now = 0;
    CharBaseArmTurnCheck(&base);
    CharBaseArmHeadingRefresh(&base);
    EXPECT_EQ((std::vector<std::string>{"timer 0@250", "timer 0@250 1@100"}), Take());
    // The refresh runs and comes again (steering was recent); the check
    // waits.
    FakeTrack::now = 100;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"timer 0@250 1@200"}, Take());
    // Both are due: each runs once.
    FakeTrack::now = 260;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"timer 1@360"}, Take());
    FakeTrack::now = 2100;
    base.OnTimer();
    EXPECT_EQ(std::vector<std::string>{"unscheduled"}, Take());
}

// The value kinds the object keeps: target picks and their time, the
// held-in-place bit, the spare word and the 32-bit value.
TEST_F(ChCliBaseTest, ValueKinds) {
    FakeTrack::now = 0;
    base.actionValue = 9;
    CharBaseSetValue(&base, 4, 0, 1);  // no other agent: the time alone
    EXPECT_EQ(1u, base.pickTime);      // a pick at time 0 is kept as 1
    EXPECT_EQ(0u, base.actionValue);
    FakeTrack::now = 2500;
    EXPECT_TRUE(CharBaseRecentlyPicked(&base));
    FakeTrack::now = 2501;
    EXPECT_FALSE(CharBaseRecentlyPicked(&base));
    CharBaseSetValue(&base, 50, 0, 1);
    EXPECT_EQ(2501u, base.pickTime);
    CharBaseSetValue2(&base, 51, 0x1234);
    EXPECT_EQ(0x1234u, base.actionValue);
    CharBaseSetValue2(&base, 52, 0x99);
    EXPECT_EQ(0x1234u, base.actionValue);
    CharBaseSetValue(&base, 60, 0, 0);
    EXPECT_EQ(0u, base.actionValue);
    CharBaseSetValue(&base, 13, 0, 77);
    EXPECT_EQ(77u, base.spare);
    // Held: the keyboard rate goes, nothing turns or is told.
    base.turnRate = 0.5f;
    FakeTrack::sent = {};
    Take();
    CharBaseSetValue(&base, 8, 0, 1);
    EXPECT_TRUE(base.state & kCharBaseHeld);
    EXPECT_EQ(0.0f, base.turnRate);
    EXPECT_EQ(std::vector<std::string>{}, Take());
    EXPECT_TRUE(FakeTrack::sent.empty());
    // Let go: the turn check is armed again.
    CharBaseSetValue(&base, 8, 0, 0);
    EXPECT_FALSE(base.state & kCharBaseHeld);
    EXPECT_EQ(std::vector<std::string>{"timer 0@2751"}, Take());
}

// The agent time the timer reads only runs forward: a callback that finds
// it earlier than the last one is a broken clock, not server data.
TEST(ChCliBaseDeathTest, AgentTimeNeverRunsBackwards) {
    CharBaseSetTrack(&FakeTrack::kTrack);
    CharBase base;
    CharBaseInit(&base, 7, 0x30000001, 0);
    base.lastTimer = 100;
    FakeTrack::now = 50;
    EXPECT_DEATH(base.OnTimer(), "ChCliBase.cpp");
    FakeTrack::now = 0;
    CharBaseSetTrack(nullptr);
}

}  // namespace
