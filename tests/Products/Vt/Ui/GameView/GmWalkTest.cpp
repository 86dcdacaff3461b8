/*
 * Exercises the walk's key, mouse, analog and ground-click handling against service doubles that
 * record every move, point, marker, rate, timer and camera request in file-level state. Each
 * set-up restores the doubles to fixed values: clock 10000, player 3 owning agent 42, facing +x,
 * and a ray that hits (300, 400) on plane 5. It then installs the doubles, wipes the walk's state
 * and sets the player. Tests press keys or buttons, advance s_now, call GmWalkUpdate and compare
 * the recordings. A second fixture swaps in the real tap-timer services so timers fire on draws.
 */
#include "GmWalk.h"
#include "AvMarker.h"
#include "GmViewInput.h"
#include "EvtBareContext.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <string>
#include <vector>

// The walk over doubles of the clock, the own character, the camera and the
// client library's movement calls, which record what would go to the server.
namespace {

// One recorded move call: u and target are the first and last two of the four floats passed,
// followed by the forward, distance and strafe amounts and the send flag (1 sent, 0 kept local).
struct Move {
    float u[2], target[2];
    float forward, distance, strafe;
    uint32_t send;
};

uint32_t s_now;
AgentId s_agent;
uint32_t s_hasView, s_viewMoving, s_held;
GmWalkPoint s_pos;
float s_facing[2];
float s_look[3];
uint32_t s_rayHits;
float s_hit[2];
uint32_t s_holdKey;
std::set<uint32_t> s_keysDown;
std::vector<Move> s_moves;
std::vector<GmWalkPoint> s_points, s_markers, s_devPoints;
std::vector<float> s_rates;
std::vector<std::string> s_log;  // stops, timers and camera requests in order

// Aggregate-initialised in the order of GmWalkServices' fields, so each lambda's place decides
// which service it answers. Only player 3 has an agent, which the no-player cases rely on.
const GmWalkServices kDoubles = {
    [] { return s_now; },
    [](uint32_t player) { return player == 3 ? s_agent : AgentId(0); },
    [](AgentId) { return s_hasView; },
    [](AgentId, GmWalkPoint* out) { *out = s_pos; },
    [](float f[2]) { f[0] = s_facing[0], f[1] = s_facing[1]; },
    [](const float f[2]) { s_facing[0] = f[0], s_facing[1] = f[1]; },
    [](AgentId) { return s_viewMoving; },
    [] { return s_held; },
    [](const float[2], float hit[2], uint32_t* plane) {
        // With s_rayHits at 0 the ray misses and nothing is written, which the miss cases use.
        if (!s_rayHits)
            return 0u;
        hit[0] = s_hit[0], hit[1] = s_hit[1];
        *plane = 5;
        return 1u;
    },
    [](const GmWalkPoint& p) { s_markers.push_back(p); },
    [](const float m[4], float forward, float distance, float strafe, uint32_t send) {
        s_moves.push_back({{m[0], m[1]}, {m[2], m[3]}, forward, distance, strafe, send});
    },
    [](const GmWalkPoint& p) { s_points.push_back(p); },
    [] { s_log.push_back("stop"); },
    [](float rate) { s_rates.push_back(rate); },
    [](const GmWalkPoint& p) { s_devPoints.push_back(p); },
    [](uint32_t index, float p[2]) {
        // Only indices 0 and 1 exist: index 0 gives (100, -50) and index 1 gives (200, -50); any
        // higher index returns 0.
        if (index > 1)
            return 0u;
        p[0] = 100.0f * float(index + 1), p[1] = -50.0f;
        return 1u;
    },
    [](uint32_t action) { return s_keysDown.count(action) ? 1u : 0u; },
    [](uint32_t tap) { s_log.push_back("timer " + std::to_string(tap)); },
    [](uint32_t tap) { s_log.push_back("cancel " + std::to_string(tap)); },
    [](uint32_t request, uint32_t on) { s_log.push_back("cam " + std::to_string(request) + " " + std::to_string(on)); },
    [](float look[3]) { look[0] = s_look[0], look[1] = s_look[1], look[2] = s_look[2]; },
    [] { return s_holdKey; },
    [] { s_log.push_back("keyturn"); },
};

// Turn in radians per second at rate 1.0, two pi over three. A 0.25 s update at full rate turns
// 0.25 * kFull, about 0.5236 rad.
constexpr float kFull = 2.0943952f;

class GmWalk : public testing::Test {
protected:
    void SetUp() override {
        s_now = 10000;
        s_agent = 42;
        s_hasView = 1;
        s_viewMoving = s_held = 0;
        s_pos = {0, 0, 0, 0};
        s_facing[0] = 1, s_facing[1] = 0;
        s_look[0] = 1, s_look[1] = 0, s_look[2] = 0.5f;
        s_rayHits = 1;
        s_hit[0] = 300, s_hit[1] = 400;
        s_holdKey = 0;
        s_keysDown.clear();
        Clear();
        GmWalkSetServices(&kDoubles);
        GmWalkShutdown();
        *GmWalkGetState() = GmWalkState{};
        // Infinity in lastTarget is what the walk leaves when there is no target (see
        // ReleasingAllKeysStopsOnce).
        GmWalkGetState()->lastTarget = {INFINITY, INFINITY, 0, 0};
        // Player 3 is the one the agent double answers for.
        GmWalkSetPlayer(3);
        // Cleared again so nothing recorded while setting the player reaches a test.
        Clear();
    }
    void TearDown() override {
        GmWalkShutdown();
        GmWalkSetServices(nullptr);
    }
    static void Clear() {
        s_moves.clear();
        s_points.clear();
        s_markers.clear();
        s_devPoints.clear();
        s_rates.clear();
        s_log.clear();
    }
    static void Down(uint32_t action) {
        uint32_t handled = 0;
        // The key set is updated before the call, so the key-held service already agrees with the
        // press when the walk asks it.
        s_keysDown.insert(action);
        GmWalkKeyDown(action, &handled);
        EXPECT_EQ(1u, handled) << action;
    }
    static void Up(uint32_t action) {
        uint32_t handled = 0;
        // Erased first, so the walk sees the key as released when it checks which opposed key is
        // still held.
        s_keysDown.erase(action);
        GmWalkKeyUp(action, &handled);
        EXPECT_EQ(1u, handled) << action;
    }
    static void Tap(uint32_t tap) {
        struct {
            uint32_t data;
            float seconds;
        } payload = {tap, 0.2f};
        // Fires the tap timer by hand with the tap number and 0.2 seconds as its payload.
        GmWalkTapTimer(nullptr, &payload);
    }
    static float Angle() { return atan2f(s_facing[1], s_facing[0]); }
    // The turn from before to now, within half a turn either way.
    static float Turned(float before) { return remainderf(Angle() - before, 6.2831853f); }
    static const GmWalkState& State() { return *GmWalkGetState(); }
};

TEST_F(GmWalk, DoubleTapForwardStartsAutoRunOnlyWithTheOption) {
    // Runs with the option on, then off. Only with it on does a second press start auto run, clear
    // forward, and log both the first press's timer start and the second press's cancel for tap 1.
    for (uint32_t option : {1u, 0u}) {
        SCOPED_TRACE(option);
        GmWalkSetDoubleTap(option);
        Down(kGmWalkKeyForward);
        Up(kGmWalkKeyForward);
        Down(kGmWalkKeyForward);
        EXPECT_EQ(option, State().autoRun);
        EXPECT_EQ(option ? 0u : 1u, State().forward);
        EXPECT_EQ(0u, State().taps[1]);
        if (option)
            EXPECT_EQ((std::vector<std::string>{"timer 1", "cancel 1"}), s_log);
        else
            EXPECT_TRUE(s_log.empty());
        Up(kGmWalkKeyForward);
        // The reset and clear make the next option start with no pending tap.
        GmWalkReset();
        Clear();
    }
    // The timer running out ends the pending tap: the next press is a first one.
    GmWalkSetDoubleTap(1);
    Down(kGmWalkKeyForward);
    Up(kGmWalkKeyForward);
    // The timer running out between presses drops the pending tap, so the next press only sets
    // forward.
    Tap(1);
    Down(kGmWalkKeyForward);
    EXPECT_EQ(0u, State().autoRun);
    EXPECT_EQ(1u, State().forward);
}

TEST_F(GmWalk, DoubleTapBackwardTurnsToFaceTheCamera) {
    GmWalkSetDoubleTap(1);
    s_look[0] = 0, s_look[1] = 2;  // the camera looks along +y
    Down(kGmWalkKeyBackward);
    Up(kGmWalkKeyBackward);
    Clear();
    // The second press clears backward and cancels tap 2's timer; the turn itself waits for the
    // next update.
    Down(kGmWalkKeyBackward);
    EXPECT_EQ(0u, State().backward);
    EXPECT_EQ(std::vector<std::string>{"cancel 2"}, s_log);
    s_log.clear();
    // The update turns the character to -y, toward the camera that looks along +y, and sends one
    // move of distance 2 toward -y.
    GmWalkUpdate(0.016f);
    ASSERT_EQ(1u, s_moves.size());
    EXPECT_FLOAT_EQ(2.0f, s_moves[0].distance);
    EXPECT_NEAR(0.0f, s_moves[0].u[0], 3e-3f);
    EXPECT_NEAR(-1.0f, s_moves[0].u[1], 3e-3f);
    EXPECT_NEAR(-2.0f, s_moves[0].target[1], 1e-2f);
    EXPECT_EQ(1u, s_moves[0].send);
    EXPECT_NEAR(-1.0f, s_facing[1], 3e-3f);
    // The camera follows the turn for half a second.
    EXPECT_EQ(std::vector<std::string>{"cam 4 1"}, s_log);
    // At 499 ms the camera request stays on; at 501 ms it is turned off, so the follow lasts half
    // a second.
    s_now += 499;
    GmWalkUpdate(0.016f);
    EXPECT_EQ(std::vector<std::string>{"cam 4 1"}, s_log);
    s_now += 2;
    GmWalkUpdate(0.016f);
    EXPECT_EQ((std::vector<std::string>{"cam 4 1", "cam 4 0"}), s_log);
}

TEST_F(GmWalk, OpposedKeysLaterPressWinsAndReleaseHandsOver) {
    static const struct {
        uint32_t first, second;
        uint32_t GmWalkState::*firstFlag;
        uint32_t GmWalkState::*secondFlag;
    } kCases[] = {
        {kGmWalkKeyForward, kGmWalkKeyBackward, &GmWalkState::forward, &GmWalkState::backward},
        {kGmWalkKeyBackward, kGmWalkKeyForward, &GmWalkState::backward, &GmWalkState::forward},
        {kGmWalkKeyStrafeLeft, kGmWalkKeyStrafeRight, &GmWalkState::strafeLeft, &GmWalkState::strafeRight},
        {kGmWalkKeyTurnRight, kGmWalkKeyTurnLeft, &GmWalkState::turnRight, &GmWalkState::turnLeft},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        Down(c.first);
        Down(c.second);
        // The later press wins: the first key's flag is cleared while the second's is set.
        EXPECT_EQ(0u, State().*c.firstFlag);
        EXPECT_EQ(1u, State().*c.secondFlag);
        // Releasing the second key hands back to the first because the key-held double still
        // reports it down.
        Up(c.second);
        EXPECT_EQ(1u, State().*c.firstFlag);
        EXPECT_EQ(0u, State().*c.secondFlag);
        // Released without the other key held: nothing hands over.
        Down(c.second);
        // Dropped from the key set without a key-up call, so the walk finds it not held and
        // nothing hands over.
        s_keysDown.erase(c.first);
        Up(c.second);
        EXPECT_EQ(0u, State().*c.firstFlag);
        GmWalkReset();
    }
    // Starts at 1 to show that an unhandled key writes 0. Key 176 is not a walking key, and auto
    // run has no key-up handling.
    uint32_t handled = 1;
    GmWalkKeyDown(176, &handled);
    EXPECT_EQ(0u, handled);
    GmWalkKeyUp(kGmWalkKeyAutoRun, &handled);
    EXPECT_EQ(0u, handled);
}

TEST_F(GmWalk, RightButtonMakesTurnKeysStrafeAndBothButtonsWalk) {
    // Mask 0x4 is button 2, walkButton begins a held walk for the button 0 case, and turns says
    // whether any turn rate was reported.
    static const struct {
        const char* what;
        uint32_t mask, holdKey, walkButton;
        float forward, strafe;
        bool turns;
    } kCases[] = {
        {"button 2: turn right strafes right", 0x4, 0, 0, 0, 1, false},
        {"button 2 with the hold key: turns", 0x4, 1, 0, 0, 0, true},
        {"no button: turns", 0, 0, 0, 0, 0, true},
        {"button 0 and button 2: forward and strafe", 0x4, 0, 1, 1, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a wiped state with the player set and facing +x, so buttons and
        // keys from the previous case don't carry over.
        GmWalkSetPlayer(3);
        *GmWalkGetState() = GmWalkState{};
        GmWalkGetState()->lastTarget = {INFINITY, INFINITY, 0, 0};
        GmWalkSetPlayer(3);
        s_facing[0] = 1, s_facing[1] = 0;
        s_holdKey = c.holdKey;
        if (c.walkButton)
            GmWalkHoldBegin();
        GmWalkMouseButtons(c.mask, 1);
        Down(kGmWalkKeyTurnRight);
        Clear();
        // A quarter-second update: a forward or strafe amount shows as one move, and a turn shows
        // as a reported rate.
        GmWalkUpdate(0.25f);
        if (c.forward || c.strafe) {
            ASSERT_EQ(1u, s_moves.size());
            EXPECT_EQ(c.forward, s_moves[0].forward);
            EXPECT_EQ(c.strafe, s_moves[0].strafe);
        } else {
            EXPECT_TRUE(s_moves.empty());
        }
        EXPECT_EQ(c.turns, !s_rates.empty());
        Up(kGmWalkKeyTurnRight);
    }
}

TEST_F(GmWalk, TurnRatesOverTime) {
    // Turning that starts while moving: the rate grows with the time turned.
    Down(kGmWalkKeyForward);
    GmWalkUpdate(0.25f);
    Down(kGmWalkKeyTurnLeft);
    // Rates at each 250 ms step after turning began while moving. Each step turns rate * 0.25 *
    // kFull; the first turns 0.425 * 0.25 * 2.0944, about 0.2225 rad.
    static const float kRates[] = {0.425f, 0.425f, 0.565f, 0.752f, 1.0f, 1.0f};
    for (float rate : kRates) {
        SCOPED_TRACE(rate);
        float before = Angle();
        s_rates.clear();
        s_now += 250;
        GmWalkUpdate(0.25f);
        EXPECT_NEAR(rate * 0.25f * kFull, Turned(before), 1e-4f);
        EXPECT_FLOAT_EQ(rate, State().turnRate);
    }
    // Both keys released and one more update, so the stop happens before the in-place part.
    Up(kGmWalkKeyTurnLeft);
    Up(kGmWalkKeyForward);
    GmWalkUpdate(0.25f);

    // Turning in place has the full rate, and keeps it when movement begins.
    Clear();
    Down(kGmWalkKeyTurnLeft);
    float before = Angle();
    GmWalkUpdate(0.25f);
    EXPECT_NEAR(0.25f * kFull, Turned(before), 1e-4f);
    // Turning in place reports rate 1.0 once. Starting forward afterwards neither lowers the rate
    // nor reports a new one.
    EXPECT_EQ(std::vector<float>{1.0f}, s_rates);
    Down(kGmWalkKeyForward);
    for (int i = 0; i < 3; ++i) {
        s_now += 250;
        before = Angle();
        GmWalkUpdate(0.25f);
        EXPECT_NEAR(0.25f * kFull, Turned(before), 1e-4f);
    }
    EXPECT_EQ(std::vector<float>{1.0f}, s_rates);
}

TEST_F(GmWalk, KeyMovesAreResentWhenNearTheTargetOrTheDirectionDrifts) {
    // Each case sends a forward move with a target about 768 along x, then moves the character or
    // turns the facing, and checks the next update. Drift is the squared distance between the old
    // and new unit facings, 2 - 2cos(angle): 0.5548 rad gives about 0.3, 0.3176 about 0.1, 0.0316
    // about 0.001, and 0.01414 about 0.0002. Advancing 515 of the 768 counts as near the target;
    // 505 does not.
    static const struct {
        const char* what;
        uint32_t elapsed;
        float angle;    // radians the facing turns away
        float advance;  // units the character moved along x
        int sends;      // 1 sent, 0 local only, -1 nothing
    } kCases[] = {
        {"near the target", 10, 0, 515, 1},
        {"not yet near", 10, 0, 505, -1},
        {"drift 0.3 after 250 ms", 250, 0.5548f, 0, 1},
        {"drift 0.3 after 249 ms: local only", 249, 0.5548f, 0, 0},
        {"drift 0.1 after 300 ms: local only", 300, 0.3176f, 0, 0},
        {"drift 0.001 after 500 ms", 500, 0.0316f, 0, 1},
        {"drift 0.001 after 49 ms: nothing", 49, 0.0316f, 0, -1},
        {"drift 0.0002 after 500 ms: nothing", 500, 0.01414f, 0, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GmWalkSetPlayer(3);
        s_pos = {0, 0, 0, 0};
        s_facing[0] = 1, s_facing[1] = 0;
        Down(kGmWalkKeyForward);
        Clear();
        GmWalkUpdate(0.016f);
        ASSERT_EQ(1u, s_moves.size());
        EXPECT_NEAR(768.0f, s_moves[0].target[0], 2.0f);
        EXPECT_EQ(1u, s_moves[0].send);
        s_moves.clear();
        s_now += c.elapsed;
        s_pos.x = c.advance;
        s_facing[0] = cosf(c.angle), s_facing[1] = sinf(c.angle);
        GmWalkUpdate(0.016f);
        // -1 means no move at all. Otherwise one move is recorded, always with the full 768
        // distance, and its send flag says whether it went out.
        if (c.sends < 0) {
            EXPECT_TRUE(s_moves.empty());
        } else {
            ASSERT_EQ(1u, s_moves.size());
            EXPECT_EQ(uint32_t(c.sends), s_moves[0].send);
            EXPECT_FLOAT_EQ(768.0f, s_moves[0].distance);
        }
        // A release and a later update stop the character between cases.
        Up(kGmWalkKeyForward);
        s_now += 1000;
        GmWalkUpdate(0.016f);  // the stop
    }
    // A change of keys sends at once.
    GmWalkSetPlayer(3);
    Down(kGmWalkKeyForward);
    GmWalkUpdate(0.016f);
    Clear();
    // A new key 1 ms later sends at once, without waiting for a recheck.
    Down(kGmWalkKeyStrafeRight);
    s_now += 1;
    GmWalkUpdate(0.016f);
    ASSERT_EQ(1u, s_moves.size());
    EXPECT_EQ(1.0f, s_moves[0].strafe);
    EXPECT_EQ(1u, s_moves[0].send);
}

TEST_F(GmWalk, ReleasingAllKeysStopsOnce) {
    Down(kGmWalkKeyForward);
    GmWalkUpdate(0.016f);
    Up(kGmWalkKeyForward);
    Clear();
    // The first update after the release logs one stop, drops camera request 4 and clears the
    // target to infinity; later updates repeat neither.
    GmWalkUpdate(0.016f);
    EXPECT_EQ((std::vector<std::string>{"stop", "cam 4 0"}), s_log);
    EXPECT_EQ(INFINITY, State().lastTarget.x);
    for (int i = 0; i < 3; ++i) {
        s_now += 300;
        GmWalkUpdate(0.016f);
    }
    EXPECT_EQ((std::vector<std::string>{"stop", "cam 4 0"}), s_log);
    EXPECT_TRUE(s_moves.empty());
}

TEST_F(GmWalk, GroundClickTakesTheHeldKeysWithoutASendThenWalksToThePoint) {
    Down(kGmWalkKeyForward);
    Clear();
    const float pointer[2] = {0.2f, -0.1f};
    // A ground click with forward held records no key move. It keeps forward in lastForward, sends
    // the walk to the hit point on plane 5 and shows one marker, with the point option left clear.
    GmWalkClickGround(pointer);
    EXPECT_TRUE(s_moves.empty());
    EXPECT_EQ(1, State().lastForward);
    ASSERT_EQ(1u, s_points.size());
    EXPECT_EQ(300.0f, s_points[0].x);
    EXPECT_EQ(400.0f, s_points[0].y);
    EXPECT_EQ(5u, s_points[0].plane);
    ASSERT_EQ(1u, s_markers.size());
    EXPECT_EQ(0u, State().options & kGmWalkOptionPoint);
    // The same point again is not sent again; a miss sends nothing.
    GmWalkToPoint(GmWalkPoint{300, 400, 5, 0});
    EXPECT_EQ(1u, s_points.size());
    EXPECT_EQ(kGmWalkOptionPoint, State().options & kGmWalkOptionPoint);
    // With the ray missing, neither a ground click nor a developer move to the pointer records
    // anything.
    s_rayHits = 0;
    GmWalkClickGround(pointer);
    GmWalkDevMoveToPointer(pointer);
    EXPECT_EQ(1u, s_points.size());
    EXPECT_TRUE(s_devPoints.empty());
    EXPECT_EQ(1u, s_markers.size());
}

// Forward held through a held walk: the release stops the character and
// leaves no target, and the key still held sends its move again at the
// next update rather than waiting on a target that is no point.
TEST_F(GmWalk, AKeyHeldThroughAHeldWalkWalksOnAfterTheRelease) {
    Down(kGmWalkKeyForward);
    GmWalkUpdate(0.016f);
    const float pointer[2] = {0.5f, 0.5f};
    GmWalkClickGround(pointer);
    // 750 ms after the click is when a held click starts walking toward the pointer (see
    // HeldButtonWalksTowardsThePointer).
    s_now += 750;
    GmWalkUpdate(0.016f);
    GmWalkHoldEnd();
    EXPECT_EQ(INFINITY, State().lastTarget.x);
    Clear();
    s_now += 16;
    GmWalkUpdate(0.016f);
    ASSERT_EQ(1u, s_moves.size());
    EXPECT_EQ(1u, s_moves[0].send);
    EXPECT_EQ(1.0f, s_moves[0].forward);
    EXPECT_NEAR(768.0f, s_moves[0].target[0], 2.0f);
    EXPECT_TRUE(std::isfinite(State().lastTarget.x));
    s_now += 16;
    GmWalkUpdate(0.016f);
    EXPECT_EQ(1u, s_moves.size());  // the target stands: not sent again
}

TEST_F(GmWalk, HeldButtonWalksTowardsThePointer) {
    const float pointer[2] = {0.5f, 0.5f};
    GmWalkClickGround(pointer);
    Clear();
    // No move at 749 ms after the click; the first comes at 750 ms.
    s_now += 749;
    GmWalkUpdate(0.016f);
    EXPECT_TRUE(s_moves.empty());
    s_now += 1;
    GmWalkUpdate(0.016f);
    ASSERT_EQ(1u, s_moves.size());
    // The direction is the hit point (300, 400) divided by its distance from the origin, 500,
    // giving (0.6, 0.8).
    EXPECT_NEAR(0.6f, s_moves[0].u[0], 3e-3f);
    EXPECT_NEAR(0.8f, s_moves[0].u[1], 3e-3f);
    EXPECT_EQ(std::vector<std::string>{"cam 6 1"}, s_log);
    // With the camera request up it repeats every 100 ms.
    s_hit[0] = -300;
    s_now += 100;
    GmWalkUpdate(0.016f);
    ASSERT_EQ(2u, s_moves.size());
    EXPECT_NEAR(-0.6f, s_moves[1].u[0], 3e-3f);
    // Ending the hold drops camera request 6 and stops the character; the facing stays along +x.
    GmWalkHoldEnd();
    EXPECT_EQ((std::vector<std::string>{"cam 6 1", "cam 6 0", "stop"}), s_log);
    EXPECT_NEAR(1.0f, s_facing[0], 3e-3f);
}

// The client's own marker service: a ground click plants the views' move
// marker at the point, and the next click ends it and plants another.
TEST_F(GmWalk, AGroundClickPlantsTheViewsMoveMarker) {
    // Each ghost created is recorded. Its handle is its 1-based index, which the end operation
    // uses to mark it ended.
    struct Ghost {
        uint32_t file;
        AgPos at;
        bool ended;
    };
    static std::vector<Ghost> ghosts;
    ghosts.clear();
    const AvMarkerGhostOps saved = AvMarkerGetGhostOps();
    AvMarkerGetGhostOps() = {
        [](uint32_t file, const AgPos& at, float) {
            ghosts.push_back({file, at, false});
            return HHandle(uintptr_t(ghosts.size()));
        },
        nullptr,
        [](HHandle ghost) { ghosts[uintptr_t(ghost) - 1].ended = true; },
        nullptr,
    };
    // Clearing the services first exposes the real ones. Only their marker service is kept, and
    // every other service stays a double.
    GmWalkSetServices(nullptr);
    GmWalkServices services = kDoubles;
    services.showMarker = GmWalkGetServices()->showMarker;
    GmWalkSetServices(&services);
    const float pointer[2] = {0.2f, -0.1f};
    GmWalkClickGround(pointer);
    // The second click lands at x -20; the hold is ended between the clicks.
    s_hit[0] = -20;
    GmWalkHoldEnd();
    GmWalkClickGround(pointer);
    ASSERT_EQ(2u, ghosts.size());
    EXPECT_EQ(kAvMoveMarkerFile, ghosts[0].file);
    EXPECT_EQ(300.0f, ghosts[0].at.x);
    EXPECT_EQ(400.0f, ghosts[0].at.y);
    EXPECT_EQ(5u, ghosts[0].at.plane);
    EXPECT_TRUE(ghosts[0].ended);
    EXPECT_EQ(-20.0f, ghosts[1].at.x);
    EXPECT_FALSE(ghosts[1].ended);
    // The view's move marker is the second ghost, and clearing it ends that ghost.
    EXPECT_EQ(HHandle(uintptr_t(2)), AvGetMoveMarker());
    AvMoveMarkerClear();
    EXPECT_TRUE(ghosts[1].ended);
    // The ghost operations and the doubles are put back for the tests that follow.
    AvMarkerGetGhostOps() = saved;
    GmWalkSetServices(&kDoubles);
}

TEST_F(GmWalk, AnalogInputFollowsTheCamera) {
    // With the camera looking along +y, analog input straight ahead moves along +y and raises
    // camera request 3.
    s_look[0] = 0, s_look[1] = 1;
    GmWalkSetAnalog(0, 1);  // straight ahead of the camera
    GmWalkUpdate(0.016f);
    ASSERT_EQ(1u, s_moves.size());
    EXPECT_NEAR(0.0f, s_moves[0].u[0], 3e-3f);
    EXPECT_NEAR(1.0f, s_moves[0].u[1], 3e-3f);
    EXPECT_EQ(std::vector<std::string>{"cam 3 1"}, s_log);
    s_now += 10;
    // A new direction 10 ms later is not sent yet. The zero input after it stops the character and
    // drops request 3.
    GmWalkSetAnalog(1, 0);
    GmWalkUpdate(0.016f);
    EXPECT_EQ(1u, s_moves.size());  // not yet due
    GmWalkSetAnalog(0, 0);
    GmWalkUpdate(0.016f);
    EXPECT_EQ((std::vector<std::string>{"cam 3 1", "cam 3 0", "stop"}), s_log);
}

TEST_F(GmWalk, NothingWithoutAPlayerOrAView) {
    // Player 4 has no agent in the double, "no own view" sets s_hasView to 0, and "no player"
    // shuts the walk down. In none of these cases may any call record anything.
    static const struct {
        const char* what;
        uint32_t player, view;
    } kCases[] = {{"no player", 0, 1}, {"no own view", 3, 0}, {"another player's number", 4, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.player)
            GmWalkSetPlayer(c.player);
        else
            GmWalkShutdown();
        s_hasView = c.view;
        Down(kGmWalkKeyForward);
        Clear();
        GmWalkUpdate(0.016f);
        const float pointer[2] = {0, 0};
        // The click and point calls are tried only with no player set.
        if (!c.player) {
            GmWalkClickGround(pointer);
            GmWalkToPoint(GmWalkPoint{1, 2, 0, 0});
            GmWalkDevMoveToMapPoint(0);
        }
        EXPECT_TRUE(s_moves.empty());
        EXPECT_TRUE(s_points.empty());
        EXPECT_TRUE(s_devPoints.empty());
        EXPECT_TRUE(s_log.empty());
        Up(kGmWalkKeyForward);
    }
}

TEST_F(GmWalk, DeveloperMovesGoToMissionPoints) {
    // Map point 1 is (200, -50) and map point 2 does not exist, so only one developer move is
    // recorded.
    GmWalkDevMoveToMapPoint(1);
    GmWalkDevMoveToMapPoint(2);
    ASSERT_EQ(1u, s_devPoints.size());
    EXPECT_EQ(200.0f, s_devPoints[0].x);
    EXPECT_EQ(-50.0f, s_devPoints[0].y);
    const float pointer[2] = {0, 0};
    // The pointer move takes the ray's hit, on plane 5.
    GmWalkDevMoveToPointer(pointer);
    ASSERT_EQ(2u, s_devPoints.size());
    EXPECT_EQ(5u, s_devPoints[1].plane);
}

TEST(GmWalkRecheck, DueByTimeAndDeviation) {
    // Nothing is due under 250 ms, and the deviation needed drops as time grows. 0.2682 is due at
    // 250 ms but 0.2678 is not at 499 ms; 0.00031 is due at 500 ms but 0.00029 is not at 800 ms.
    static const struct {
        uint32_t elapsed;
        float deviation;
        uint32_t due;
    } kCases[] = {{249, 2, 0}, {250, 0.2682f, 1}, {499, 0.2678f, 0}, {500, 0.00031f, 1}, {800, 0.00029f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.elapsed);
        // A vector whose squared length is the case's deviation.
        const float d[2] = {sqrtf(c.deviation), 0};
        EXPECT_EQ(c.due, GmWalkRecheckDue(c.elapsed, d));
    }
}

TEST(GmWalkDeathTest, TapTimerAboveSix) {
    // A tap number above six stops the process with a message naming GmWalk.cpp.
    const uint32_t payload[2] = {7, 0};
    EXPECT_DEATH(GmWalkTapTimer(nullptr, payload), "GmWalk.cpp");
}

// The tap timers run on the event context's clock. A reset leaves them
// running, so a second tap cancels every timer of its tap: none left over
// may end a later pair early.
struct GmWalkTapTimers : EvtBareContext {
    // A copy of the doubles with the real tap-timer start and cancel services in place.
    GmWalkServices services{};
    void SetUp() override {
        EvtBareContext::SetUp();
        context->flags = kEvtCtxMain;
        // Clearing the services first makes GmWalkGetServices return the real ones to copy from.
        GmWalkSetServices(nullptr);
        const GmWalkServices real = *GmWalkGetServices();
        services = kDoubles;
        services.startTapTimer = real.startTapTimer;
        services.cancelTapTimer = real.cancelTapTimer;
        GmWalkSetServices(&services);
        *GmWalkGetState() = GmWalkState{};
        GmWalkSetPlayer(3);
        GmWalkSetDoubleTap(1);
    }
    void TearDown() override {
        GmWalkShutdown();
        GmWalkSetServices(nullptr);
        EvtBareContext::TearDown();
    }
    // Sets the context's game time and sends a draw event; whether a tap timer has fired is
    // checked after these draws.
    void Draw(uint32_t gameTime) {
        context->gameTimeMs = gameTime;
        uint32_t dt = 0;
        EvtSend(context, kEvtDraw, 4, &dt, false, true);
    }
    static void Forward() {
        uint32_t handled = 0;
        GmWalkKeyDown(kGmWalkKeyForward, &handled);
    }
};

TEST_F(GmWalkTapTimers, SecondTapCancelsEveryTimerOfItsTap) {
    context->gameTimeMs = 1000;
    Forward();  // a timer due at 1200
    GmWalkReset();
    Draw(1100);
    Forward();  // due at 1300
    // The second tap must cancel both the timer due at 1200 and the one due at 1300.
    Forward();  // the second tap
    EXPECT_EQ(1u, GmWalkGetState()->autoRun);
    Draw(1150);
    Forward();  // a new first tap, due at 1350
    EXPECT_EQ(1u, GmWalkGetState()->forward);
    // Had the timer due at 1300 survived, this draw would end the pending tap; taps[1] staying 1
    // shows it was cancelled.
    Draw(1320);
    EXPECT_EQ(1u, GmWalkGetState()->taps[1]);
    Forward();
    EXPECT_EQ(1u, GmWalkGetState()->autoRun);
    // Left alone, the tap ends with its timer.
    Forward();
    Draw(1600);
    EXPECT_EQ(0u, GmWalkGetState()->taps[1]);
}

}  // namespace

// The game view's own input services hand the movement keys and the
// buttons to the walk: a walking key is taken (and held), another is not.
TEST_F(GmWalk, TheViewsInputReachesTheWalk) {
    // walkKeyDown returns 1 for a walking key and sets its flag, and returns 0 for key 160.
    // walkMouseDown with 0x4 sets that bit of the walk's mouse state, and walkMouseUp with 0
    // clears bits 0x6.
    const GmViewInputServices* in = GmViewGetInputServices();
    EXPECT_EQ(1u, in->walkKeyDown(kGmWalkKeyForward));
    EXPECT_NE(0u, State().forward);
    EXPECT_EQ(0u, in->walkKeyDown(160)) << "not a walking key";
    in->walkKeyUp(kGmWalkKeyForward);
    EXPECT_EQ(0u, State().forward);
    in->walkMouseDown(0x4);
    EXPECT_EQ(0x4u, State().mouse & 0x6);
    in->walkMouseUp(0);
    EXPECT_EQ(0u, State().mouse & 0x6);
}
