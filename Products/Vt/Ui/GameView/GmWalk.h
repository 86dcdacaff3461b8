#pragma once
#include "Agent.h"
#include "EvtApi.h"
#include "FrApi.h"
#include <cstdint>

// The own character's movement input: the movement keys, clicking and
// holding button 0 on the ground, the analog direction input and orders to
// walk to a point. The module has no frame; the game view owns the input
// and calls it. It steers the own character through the client library,
// which tells the game server, and raises the camera's movement requests
// 3 (analog steering), 4 (moving by keys) and 6 (held walk).
// Buttons are numbered 0 left, 1 middle, 2 right (bit n for button n).
// Main event context only.

enum : uint32_t {
    kGmWalkKeyStrafeLeft = 145,
    kGmWalkKeyStrafeRight = 146,
    kGmWalkKeyTurnLeft = 162,
    kGmWalkKeyTurnRight = 163,
    kGmWalkKeyBackward = 172,
    kGmWalkKeyForward = 173,
    kGmWalkKeyTurnAround = 177,
    kGmWalkKeyAutoRun = 183,

    kGmWalkOptionDoubleTap = 0x1,
    kGmWalkOptionPoint = 0x2,  // walking to a point: key steering sends nothing

    kGmWalkMouseWalk = 0x1,  // button 0 held for walking
    kGmWalkMouseButton1 = 0x2,
    kGmWalkMouseButton2 = 0x4,

    kGmWalkTapCount = 7,  // tap 1 forward, tap 2 backward
    kGmWalkCamAnalog = 3,
    kGmWalkCamMoving = 4,
    kGmWalkCamHold = 6,
};

// Every move of the module goes this far ahead, but the turn around.
constexpr float kGmWalkMoveDistance = 768.0f;
constexpr float kGmWalkTurnAroundDistance = 2.0f;
// Full turning, radians a second.
constexpr float kGmWalkTurnSpeed = 2.0943952f;

// A move target or point: x, y and the plane (0xFFFFFFFF for a direction move).
struct GmWalkPoint {
    float x, y;
    uint32_t plane;
    uint32_t spare;
};
static_assert(sizeof(GmWalkPoint) == 16);

struct GmWalkState {
    uint32_t player;  // 0: walking is off
    uint32_t options;
    uint32_t autoRun;
    uint32_t forward, backward;
    uint32_t strafeLeft, strafeRight;
    uint32_t turnLeft, turnRight;
    uint32_t taps[kGmWalkTapCount];
    uint32_t mouse;
    float pointer[2];
    uint32_t holdMs;  // 0: the held walk has not started
    uint32_t holdCam;
    uint32_t turnAround, turnAroundMs;
    float analog[2];
    uint32_t analogCam;
    uint32_t analogMs;
    uint32_t movingCam;
    int32_t lastForward, lastStrafe;
    float lastTurn;
    float turnRate;
    float turnHold;  // seconds
    GmWalkPoint lastTarget;
    uint32_t lastSendMs;
};

// What the module reads and does, as one table of the real functions; tests
// put doubles in their place.
struct GmWalkServices {
    uint32_t (*now)();  // milliseconds
    AgentId (*playerAgent)(uint32_t player);
    uint32_t (*hasView)(AgentId agent);
    void (*placement)(AgentId agent, GmWalkPoint* out);
    void (*getFacing)(float facing[2]);
    void (*setFacing)(const float facing[2]);
    uint32_t (*viewMoving)(AgentId agent);
    uint32_t (*movementHeld)();
    // Ground under the pointer: 1 with the hit point and its plane, else 0.
    uint32_t (*castRay)(const float pointer[2], float hit[2], uint32_t* plane);
    void (*showMarker)(const GmWalkPoint& point);
    // {u.x, u.y, target x, target y}, forward sign, distance, strafe sign.
    void (*moveInDirection)(const float move[4], float forward, float distance, float strafe, uint32_t send);
    void (*moveToPoint)(const GmWalkPoint& point);
    void (*stop)();
    void (*setTurnRate)(float rate);
    void (*devMoveTo)(const GmWalkPoint& point);
    uint32_t (*missionPoint)(uint32_t index, float point[2]);
    uint32_t (*actionHeld)(uint32_t action);
    void (*startTapTimer)(uint32_t tap);
    void (*cancelTapTimer)(uint32_t tap);
    // The camera.
    void (*camRequest)(uint32_t request, uint32_t on);
    void (*camLook)(float look[3]);
    uint32_t (*camHoldKeyDown)();
    void (*camOnKeyTurn)();
};
const GmWalkServices* GmWalkGetServices();
// null puts the real ones back.
void GmWalkSetServices(const GmWalkServices* services);

GmWalkState* GmWalkGetState();

void GmWalkSetPlayer(uint32_t player);
void GmWalkShutdown();
void GmWalkReset();
void GmWalkSetDoubleTap(uint32_t on);
void GmWalkRegisterKeys(HFrame frame);
void GmWalkKeyDown(uint32_t action, uint32_t* handled);
void GmWalkKeyUp(uint32_t action, uint32_t* handled);
// 1 when any key bound to the action is down.
uint32_t GmWalkIsActionHeld(uint32_t action);
void GmWalkAutoRunOff();
void GmWalkClearPointMode();
void GmWalkBeginPointMode();
void GmWalkToPoint(const GmWalkPoint& point);
void GmWalkSendPoint(const GmWalkPoint& point);
void GmWalkClickGround(const float pointer[2]);
void GmWalkHoldBegin();
void GmWalkHoldEnd();
void GmWalkPointerMoved(const float pointer[2]);
void GmWalkMouseButtons(uint32_t mask, uint32_t pressed);
// The analog direction (frame code 16); ends point mode.
void GmWalkSetAnalog(float x, float y);
void GmWalkTurnAround();
void GmWalkUpdate(float seconds);
void GmWalkSendMove(const GmWalkPoint& placement, const float direction[2], float distance, int32_t forward,
                    int32_t strafe, uint32_t send);
void GmWalkStop();
void GmWalkSetTurnRate(float rate);
uint32_t GmWalkRecheckDue(uint32_t elapsedMs, const float deviation[2]);
void GmWalkDevMoveToPointer(const float pointer[2]);
void GmWalkDevMoveToMapPoint(uint32_t index);
// The tap timer's callback: its data is the tap index.
void GmWalkTapTimer(const EvtInfo* info, const void* payload);
