#include "ChCliBase.h"
#include "CharMsg.h"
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
    static void Outlet(uint32_t id, uint32_t size, const void* fields) {
        std::vector<uint32_t> message = {id};
        for (uint32_t k = 0; k + 4 <= size; k += 4) {
            uint32_t w;
            std::memcpy(&w, static_cast<const uint8_t*>(fields) + k, 4);
            message.push_back(w);
        }
        sent.push_back(message);
    }
    static constexpr CharBaseTrack kTrack = {SetPath, Settle, Turn, StopTurning, Facing,
                                             Velocity, Position, PathAlong, Walk};
};

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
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
    EXPECT_EQ(std::vector<std::string>{"path 1 speed 0.66 type 0: 0,-4 0,-8"}, Take());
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
    // Done again with nothing buffered: the waypoints are cleared.
    CharBaseOnPathDone(&base, 2);
    EXPECT_EQ(std::vector<std::string>{}, Take());
    EXPECT_EQ(0u, base.sequence);
}

// Walking opposite to the last steering input slows to the minimum.
TEST_F(ChCliBaseTest, SteeringAgainstTheLastInputWalksAtTheMinimum) {
    const MapPlanePos start = {0, 0, 1, nullptr};
    const float direction[2] = {-10, 0};
    FakeTrack::along = {{-5, 0, 1, nullptr}};
    base.steer[0] = 1, base.steer[1] = 0;
    ASSERT_EQ(1u, CharBaseSteer(&base, &start, direction, 1));
    EXPECT_EQ(std::vector<std::string>{"path 1 speed 0.33 type 0: -5,0"}, Take());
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
    EXPECT_EQ(std::vector<std::string>{}, Take());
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
        {"able again", kCharBaseFlagCannotAct, 0, {}, false},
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

}  // namespace
