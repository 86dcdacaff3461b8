#pragma once
#include "GmCam.h"
#include "Array.h"
#include "RtlMath.h"
#include <cmath>
#include <cstdint>

// The camera's rig, controllers and what they ask of other modules.

constexpr float kGmCamUnset = INFINITY;
constexpr float kGmCamPi = 3.14159265f;
constexpr float kGmCamTwoPi = 6.28318531f;

// A point that follows a goal. Both start unset.
struct GmCamSmoother {
    float current[3];
    float goal[3];
};
struct GmCamFovSmoother {
    float current;
    float goal;
};
// A smooth random wobble through three random points.
struct GmCamShakeCurve {
    float amplitude;
    float period;  // seconds per segment
    float phase;   // 0 to 1
    float points[3][3];
};

// Rig flags.
enum : uint32_t {
    kGmRigFreeLook = 0x01,
    kGmRigInvert = 0x02,
    kGmRigNoSight = 0x04,     // the eye's sight and terrain checks are skipped
    kGmRigHighEye = 0x08,     // eyes at least 100 units above the ground
    kGmRigNoGround = 0x10,    // no ground checks of the pitch or the altitude
    kGmRigSaving = 0x20,      // desired yaw and distance go to the saved ones too
};

enum GmCamTimer : uint32_t {
    kGmTimerWalk,
    kGmTimerInput,
    kGmTimerInteract,
    kGmTimerEvent,
    kGmTimerReset,
    kGmTimerZoom,
    kGmTimerCount,
};

// Yaw, pitch, distance and height around a target, with limits, smoothing
// and the ground checks.
struct CGmCamRig {
    uint32_t freePitch;  // 0: the pitch follows the distance along the curve
    float farPitch, nearPitch, farDistance, nearDistance;
    float yaw, pitch, distance, height;
    uint32_t flags;
    float savedYaw, savedDistance;
    float lastRate;
    float timers[kGmTimerCount];  // seconds; unset until first restarted
    float desiredYaw, desiredPitch, desiredDistance, maxDistance, minDistance, desiredHeight;
    GmCamSmoother eye, mirror, target;
    GmCamFovSmoother fov;
    Array<Vec3> profile{21};  // the ground checks' samples, kept between frames
};

// Rig operations. immediate also moves the current value; otherwise the
// rig step moves it.
void GmCamRigSetYaw(CGmCamRig* rig, float yaw, uint32_t immediate);
void GmCamRigFaceDirection(CGmCamRig* rig, float x, float y);
void GmCamRigAddYaw(CGmCamRig* rig, float delta, uint32_t immediate);
void GmCamRigAddPitch(CGmCamRig* rig, float delta, uint32_t immediate);  // free pitch; within +-54 degrees
void GmCamRigAddDistance(CGmCamRig* rig, float delta, uint32_t immediate);
void GmCamRigSetMinDistance(CGmCamRig* rig, float distance);
void GmCamRigSetMaxDistance(CGmCamRig* rig, float distance);
void GmCamRigSetLimits(CGmCamRig* rig, float minimum, float maximum);
void GmCamRigSetHeight(CGmCamRig* rig, float height);
void GmCamRigSetPitchCurve(CGmCamRig* rig, float nearPitch, float farPitch, float nearDistance, float farDistance);
void GmCamRigFreePitch(CGmCamRig* rig);
void GmCamRigRestoreSaved(CGmCamRig* rig);
void GmCamRigStopSaving(CGmCamRig* rig, float yaw, float distance);
uint32_t GmCamRigIsBehind(const CGmCamRig* rig);
void GmCamRigTurnCharacter(const CGmCamRig* rig);
// The horizontal angle from the current eye to the current target (0 while
// either is unset).
float GmCamRigViewAngle(const CGmCamRig* rig);
float GmCamRigCurvePitch(const CGmCamRig* rig, float distance);
// The step of every frame: target in world units, facing seeds an unset yaw.
void GmCamRigUpdate(CGmCamRig* rig, float dt, float rate, const float target[3], const float facing[2], float fov);
// Eye and target placed outright, or smoothly around the target.
void GmCamRigSetDirect(CGmCamRig* rig, float dt, const float eye[3], const float target[3], float fov,
                       uint32_t smooth);
// Puts every default of program start back.
void GmCamRigInit(CGmCamRig* rig, float fov);
// What a camera reset changes.
void GmCamRigReset(CGmCamRig* rig, float fov);

// Smoothers; maxSpeed INFINITY for none.
void GmCamSmootherClear(GmCamSmoother* s);
void GmCamSmootherStep(GmCamSmoother* s, float dt, float maxSpeed, float rate, const float goal[3], uint32_t snap);

// Angles.
float GmCamWrapAngle(float angle);
float GmCamLerpAngle(float current, float goal, float k);

// Ground checks. dir: the horizontal unit direction from the target to
// the eye. Each leaves its input as it is without a current map.
float GmCamRigAimPitch(CGmCamRig* rig, const float dir[2], float pitch, float distance, const float target[3]);
float GmCamRigClearProfile(CGmCamRig* rig, const float dir[2], float slope, float distance, const float target[3]);
void GmCamTerrainClearance(float point[3], float radius);

// ---- Controllers ----------------------------------------------------------

class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    // 1 when the view was produced, 0 with nothing to look at.
    virtual uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) = 0;
    virtual void BuffAdded(uint32_t) {}
    virtual void Deactivate(CGmCamRig*) {}
    virtual void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b);
    virtual void ZoomSteps(CGmCamRig* rig, int32_t steps);
    virtual void BuffRemoved(uint32_t, uint32_t) {}
};

// The base input rules, and the two the follow and fly cameras share.
void GmCamBaseRotate(CGmCamRig* rig, uint32_t flags, float a, float b);
void GmCamBaseZoom(CGmCamRig* rig, int32_t steps);
void GmCamFollowRotate(CGmCamRig* rig, uint32_t flags, float a, float b);

// Made by the camera's rebuild (GmCamFollow.cpp, GmCamSpecial.cpp).
CGmCamController* GmCamNewFollow(CGmCamRig* rig, AgentId focus);
CGmCamController* GmCamNewFollowZoom(CGmCamRig* rig);
CGmCamController* GmCamNewFollowFocus(CGmCamRig* rig, AgentId focus);
CGmCamController* GmCamNewFollowFixed(CGmCamRig* rig);
CGmCamController* GmCamNewPair(CGmCamRig* rig);
CGmCamController* GmCamNewCinematic();
CGmCamController* GmCamNewOrbit(CGmCamRig* rig, const float facing[2]);
CGmCamController* GmCamNewFly(CGmCamRig* rig);
// player must be known when agent is 0 (the rebuild checks it first).
CGmCamController* GmCamNewWatch(CGmCamRig* rig, AgentId agent, uint32_t player);
CGmCamController* GmCamNewObserve(CGmCamRig* rig, AgentId agent, uint32_t player);

// The fly camera's speeds, for the tests.
struct GmCamFlySpeeds {
    float move;
    float turn;
    float position[3];
};
// 0 unless the current controller is the fly camera.
uint32_t GmCamGetFlySpeeds(GmCamFlySpeeds* out);

// ---- Module state the controllers read --------------------------------------

struct GmCamShared {
    uint32_t firstPerson;
    float zoomOut;       // zoom-out steps taken in first person, decaying
    float fov;           // radians
    float rotationSpeed;
    float flyScale;
    uint32_t flyKeys;
    uint32_t cinematicDone;  // the cinematic camera finished this frame
};
GmCamShared* GmCamGetShared();
CGmCamRig* GmCamGetRig();
CGmCamController* GmCamGetController();
// The group centre of the observer camera: the mean position of the agents
// whose horizontal distance from point lies within inner..outer, leaving
// out those of the kind given (when leaveOut is set); point itself when
// there is none.
void GmCamGroupCentre(const float point[3], float inner, float outer, uint32_t leaveOut, uint32_t kind,
                      Array<AgentId>* list, float out[3]);

// What the camera asks of the agent views, the client libraries and the
// preferences, as one table of the real functions; tests put their own.
struct GmCamServices {
    uint32_t (*hasView)(AgentId agent);
    void (*position)(AgentId agent, float out[3]);  // only for agents with a view
    void (*facing)(AgentId agent, float out[2]);
    float (*height)(AgentId agent);
    uint32_t (*charState)(AgentId agent);  // bit 0x10 dead, 0x2000 the low target point
    void (*setOpacity)(AgentId agent, uint32_t opacity);
    AgentId (*controlled)();
    // The controlled character's facing as the character client holds it
    // ((0, 0) without one), and the turn the camera gives it.
    void (*charFacing)(float out[2]);
    void (*setCharFacing)(const float direction[2]);
    uint32_t (*steeredRecently)();
    void (*setCameraHidden)(uint32_t hidden);
    uint32_t (*mapId)();
    uint32_t (*holdPreference)();
    // The cinematic player's camera at this frame.
    void (*cinematicStep)(float eye[3], float target[3], float dt, float* fov, uint32_t* flags);
    void (*listAgents)(uint32_t mask, Array<AgentId>* out);
    void (*listAgentsInRect)(const float rect[4], uint32_t mask, Array<AgentId>* out);
    uint32_t (*kindCode)(AgentId agent);
    // A watched player's position; 0 when the character client does not
    // know the player.
    uint32_t (*playerPosition)(uint32_t player, float out[2]);
    void (*showLine)(const wchar_t* line);
    float (*random)();  // [0, 1)
};
const GmCamServices* GmCamGetServices();
// null puts the real ones back.
void GmCamSetServices(const GmCamServices* services);

// The ground altitude under a point, 0 without a map.
float GmCamGroundAltitude(float x, float y);
