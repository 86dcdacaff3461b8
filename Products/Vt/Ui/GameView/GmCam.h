#pragma once
#include "Agent.h"
#include "FrApi.h"
#include <cstdint>

// The in-game camera: one camera that the game view steps once per frame.
// It follows an agent (or watches a player's position) in the mode of the
// highest-priority request that is set, and turns the followed agent, the
// mode and the input into an eye, a target and a field of view that stay
// clear of the terrain and the sight blockers. Points are world units with
// z growing downwards (smaller is higher); angles are radians. Everything
// here runs on the main event context's thread.

struct GmCamView {
    float eye[3];
    float target[3];
    float fov;  // radians, never 0
};

// Modes, and the requests that select them (GmCamSetModeRequest).
enum : uint32_t {
    kGmCamModeFollow = 0,       // no request
    kGmCamModeCinematic = 1,    // request 0
    kGmCamModeOrbit = 2,        // request 1
    kGmCamModeFly = 3,          // request 2
    kGmCamModeFollowZoom = 4,   // request 3
    kGmCamModeFollowFocus = 5,  // request 4
    kGmCamModeFollowFixed = 6,  // request 6
    kGmCamModeWatch = 7,        // request 7
    kGmCamModeObserve = 8,      // request 8
    kGmCamModePair = 9,         // request 10
    kGmCamRequestCount = 11,    // requests 5 and 9 select no mode
};

// Rotation input flags (GmCamRotateInput).
enum : uint32_t {
    kGmCamInputDragZoom = 2,
    kGmCamInputRotate = 4,
};

// What GmCamRemoveBuff answers for a buff it does not hold.
constexpr uint32_t kGmCamNoSkill = 3422;

struct GmCamBuffRecord {
    uint32_t skill;
    uint32_t value;
    uint32_t buff;
};

// Program start and end. GmCamInit may run again (tests): it puts every
// default back.
void GmCamInit();
void GmCamShutdown();
// Drops the controller, the followed agent and the buffs; the requests stay.
void GmCamReset();

// The per-frame step. *out is written only when the mode produced a view
// this frame: without one (no followed agent, no view of it, no watched
// player) the caller keeps using its previous view.
void GmCamUpdate(float dt, GmCamView* out);
// The current view with look-behind and shake; before any view it is the
// eye (1, 1, 1) looking at (0, 0, 0).
void GmCamGetView(float eye[3], float target[3], float* fov);
// Target minus eye of the current view.
void GmCamGetLookVector(float out[3], uint32_t lookBehind);

// request 0-10 (asserted).
void GmCamSetModeRequest(uint32_t request, uint32_t value);
uint32_t GmCamGetModeRequest(uint32_t request);
uint32_t GmCamGetMode();
// Clears every request, then GmCamReset.
void GmCamResetRequests();

void GmCamFollowAgent(AgentId agent);
// A player known by the number the server gave (the agent of its map
// marker), watched from afar in modes 7 and 8 while no agent is followed.
void GmCamWatchPlayer(uint32_t player);
void GmCamForgetAgent(AgentId agent);
void GmCamToggleFocus(AgentId agent);
AgentId GmCamGetFollowedAgent();

void GmCamSetFreeLook(uint32_t on);
uint32_t GmCamIsFreeLook();
// The walk's names for them: the hold key (key action 176) is free look,
// and keyboard turning that begins starts the rig's turn rate from 0, so
// the view catches up with the character smoothly.
uint32_t GmCamIsHoldKeyDown();
void GmCamOnKeyTurn();
void GmCamSetInvertVertical(uint32_t on);
// Ignored while the fly camera is requested.
void GmCamSetLookBehind(uint32_t on);
// Continuous rotation, radians a second over 1600 input units.
void GmCamSetRotationRate(float yaw, float pitch);
void GmCamRotateInput(uint32_t flags, float dx, float dy);
// Positive steps come closer.
void GmCamZoomSteps(int32_t steps);
void GmCamNoteWalk();
void GmCamNoteInteract();
void GmCamNoteEvent();

void GmCamShake(float amplitude, float seconds);
void GmCamShakeSmooth(float amplitude, float period, float seconds);

void GmCamAddBuff(const GmCamBuffRecord& buff);
// The buff's skill, kGmCamNoSkill when no buff has that id.
uint32_t GmCamRemoveBuff(uint32_t buff);

// Degrees; the preferences' value. Not above 0 is refused (logged).
void GmCamSetFov(float degrees);
// Values below 0.001 are raised to it.
void GmCamSetRotationSpeed(float factor);
// The view of arriving at a point facing the angle (radians): the target
// 80 units above the terrain there, the eye 400 units behind and above it.
void GmCamGetArrivalView(const float point[2], float facing, float eye[3], float target[3]);

// The fly camera's keys: codes above 90 are ignored. *handled is 1 for
// every code of the fly camera except 0, which prints the position.
void GmCamFlyKeyDown(uint32_t key, uint32_t* handled);
void GmCamFlyKeyUp(uint32_t key, uint32_t* handled);
void GmCamRegisterFlyKeys(HFrame frame);
