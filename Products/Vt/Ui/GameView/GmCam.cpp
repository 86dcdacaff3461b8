/*
 * Keeps the single game camera: a file-wide CGmCam holds the rig, the active controller, shake
 * state, the faded character and a hash of camera buffs, and s_shared holds shared settings. Mode
 * requests are ranked into a mode, and Rebuild replaces the controller whenever the mode, followed
 * agent, watched player or focus changes. Each GmCamUpdate ages shake, feeds held rotation rates,
 * updates the controller, reads back the view with shake applied, then fades the controlled
 * character by eye distance. World access goes through a replaceable services table, and Cam()
 * runs GmCamInit lazily so any entry point may come first.
 */
#include "GmCamLocal.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "CiCli.h"
#include "CommCli.h"
#include "EdError.h"
#include "FrKey.h"
#include "Hash.h"
#include "Log.h"
#include "Map.h"
#include "Mem.h"
#include "MsCli.h"
#include "PrApi.h"
#include "Random.h"
#include "TextApi.h"
#include <cmath>
#include <cstddef>

// ---- The real services --------------------------------------------------------

namespace {

// An id of 0 counts as having no view, so callers can pass an empty id without checking.
uint32_t HasView(AgentId agent) { return agent && AvHasView(agent) ? 1 : 0; }
void Position(AgentId agent, float out[3]) {
    Vec3 p = AvGetPosition(agent);
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}
void Facing(AgentId agent, float out[2]) {
    Vec2 f = AvGetFacing(agent);
    out[0] = f.x, out[1] = f.y;
}
float Height(AgentId agent) { return AvGetHeight(agent); }
uint32_t CharState(AgentId agent) { return AvGetCharState(agent); }
void SetOpacity(AgentId agent, uint32_t opacity) { AvSetOpacity(agent, opacity); }
AgentId Controlled() { return ChCliGetControlledAgentId(); }
// The character's facing and turns live on its agent until the character
// client keeps a facing of its own.
void CharFacing(float out[2]) {
    AgentId agent = ChCliGetControlledAgentId();
    // Zeroed first so a missing or inactive agent yields a zero facing instead of leaving the
    // caller's array as it was.
    out[0] = out[1] = 0.0f;
    if (agent && AgIsAgentActive(agent))
        AgGetAgentFacing(out, agent);
}
void SetCharFacing(const float direction[2]) {
    AgentId agent = ChCliGetControlledAgentId();
    if (agent && AgIsAgentActive(agent))
        AgSetAgentFacing(agent, direction, 0);
}
uint32_t SteeredRecently() { return ChCliWasSteeredRecently(); }
// The own character's action flag that the UI keeps: hidden by the camera.
void SetCameraHidden(uint32_t hidden) { ChCliSetOwnCharActionFlag(hidden); }
uint32_t MapId() { return MsCliGetMapId(); }
uint32_t HoldPreference() { return PrGetFlag(91); }
void CinematicStep(float eye[3], float target[3], float dt, float* fov, uint32_t* flags) {
    CiCliUpdateCamera(eye, target, dt, fov, flags);
}
// With the avatar manager inactive nothing is listed and out is left unchanged; the same holds for
// the rectangle query below.
void ListAgents(uint32_t mask, Array<AgentId>* out) {
    if (AvManagerIsActive())
        AvListAgents(mask, out);
}
void ListAgentsInRect(const float rect[4], uint32_t mask, Array<AgentId>* out) {
    if (AvManagerIsActive())
        AvListAgentsInRect(rect, mask, out);
}
// The server's group word of the agent tells the sides of a match apart.
uint32_t KindCode(AgentId agent) { return AgIsAgentActive(agent) ? AgGetAgentGroup(agent) : 0; }
// Returns 0, leaving out untouched, when the game state has no marker callback or the callback
// finds no marker for this player.
uint32_t PlayerPosition(uint32_t player, float out[2]) {
    AvMapMarker marker{};
    const AvGameState& state = AvGetGameState();
    if (!state.mapMarker || !state.mapMarker(player, &marker))
        return 0;
    out[0] = marker.x, out[1] = marker.y;
    return 1;
}
void ShowLine(const wchar_t* line) { CommCliShowMessage(10, TextEncodeStringArgs(8, 7, line, 0)); }

const GmCamServices kRealServices = {
    HasView,         Position,     Facing,     Height,        CharState,        SetOpacity,   Controlled,
    CharFacing,      SetCharFacing, SteeredRecently, SetCameraHidden, MapId,     HoldPreference,
    CinematicStep,   ListAgents,   ListAgentsInRect, KindCode, PlayerPosition,   ShowLine,     RandomFloat,
};

}  // namespace

// GmCamSetServices puts this back to the real table whenever it is given null.
static const GmCamServices* s_services = &kRealServices;
const GmCamServices* GmCamGetServices() { return s_services; }
void GmCamSetServices(const GmCamServices* services) { s_services = services ? services : &kRealServices; }

// ---- The camera object -----------------------------------------------------------

namespace {

// A camera buff in s_cam.buffs, hashed and matched by its id (stored both as key and as buff);
// skill is what controllers, HasBuffSkill and the pair-framing rule read.
struct GmCamBuff {
    HashLink link;
    uint32_t key;  // the buff id
    uint32_t skill;
    uint32_t value;
    uint32_t buff;
};

// Follow and watch calls each clear the other target, so followed and watched are never both set
// by them. faded and opacity record what Fade last applied so it only calls the services on a
// change. lastEye and lastTarget hold the last view with a horizontal offset. A nonzero
// shakePeriod selects the smooth curve over random jitter. ready records that the buff hash has
// been created.
struct CGmCam {
    AgentId followed = 0;
    CGmCamRig rig;
    CGmCamController* controller = nullptr;
    float yawRate = 0, pitchRate = 0;
    AgentId faded = 0;
    uint8_t opacity = 255;
    AgentId focus = 0;
    float lastEye[3] = {1, 1, 1};
    float lastTarget[3] = {0, 0, 0};
    uint32_t watched = 0;
    uint32_t lookBehind = 0;
    float shakeLeft = 0, shakeAmplitude = 0, shakePeriod = 0;
    uint32_t mode = 0;
    GmCamShakeCurve curve{};
    Hash<GmCamBuff> buffs;
    uint32_t requests[kGmCamRequestCount] = {};
    uint32_t ready = 0;
};

}  // namespace

static constexpr float kDefaultFov = 1.3089969f;  // 75 degrees
static GmCamShared s_shared = {0, 0.0f, kDefaultFov, 1.0f, 1.0f, 0, 0};
static CGmCam s_cam;

GmCamShared* GmCamGetShared() { return &s_shared; }
CGmCamRig* GmCamGetRig() { return &s_cam.rig; }
CGmCamController* GmCamGetController() { return s_cam.controller; }

// Calls may come before the client's start-up has run GmCamInit (tests,
// the arrival view): the first one sets the defaults up.
static CGmCam& Cam() {
    if (!s_cam.ready)
        GmCamInit();
    return s_cam;
}

// The controller gets the rig in Deactivate before it is deleted; nulling the pointer makes
// repeated calls harmless and lets the update and input paths skip the controller.
static void DropController() {
    if (!s_cam.controller)
        return;
    s_cam.controller->Deactivate(&s_cam.rig);
    delete s_cam.controller;
    s_cam.controller = nullptr;
}

// Each buff was allocated with MEM_ALLOC in GmCamAddBuff, so it is unlinked and handed to MemFree;
// First is taken afresh each pass because removal breaks ongoing iteration.
static void FreeBuffs() {
    while (GmCamBuff* buff = s_cam.buffs.First()) {
        s_cam.buffs.Remove(buff);
        MemFree(buff);
    }
}

static void ClearCurve(GmCamShakeCurve* curve) { *curve = {}; }

// Leaves no controller until a later follow, watch, focus or mode change calls Rebuild. The mode
// returns to 0 while the requests are kept, so the next GmCamSetModeRequest ranks them all again.
// The rig is reset with s_shared.fov, so a field of view set earlier carries over.
void GmCamReset() {
    CGmCam& cam = Cam();
    DropController();
    cam.followed = 0;
    FreeBuffs();
    GmCamRigReset(&cam.rig, s_shared.fov);
    cam.yawRate = cam.pitchRate = 0;
    cam.lastEye[0] = cam.lastEye[1] = cam.lastEye[2] = 1;
    cam.lastTarget[0] = cam.lastTarget[1] = cam.lastTarget[2] = 0;
    cam.faded = 0;
    cam.opacity = 255;
    cam.focus = 0;
    cam.watched = 0;
    cam.lookBehind = 0;
    cam.shakeLeft = cam.shakeAmplitude = cam.shakePeriod = 0;
    ClearCurve(&cam.curve);
    cam.mode = 0;
}

// On a repeat call the hash already exists, so only its buffs and the controller are dropped.
// ready is set before GmCamReset runs, because GmCamReset calls Cam(), which would otherwise call
// back into GmCamInit.
void GmCamInit() {
    if (s_cam.ready) {
        DropController();
        FreeBuffs();
    } else {
        s_cam.buffs.Init(HASH_OFFSET(GmCamBuff, link), 8);
        s_cam.ready = 1;
    }
    s_shared = {0, 0.0f, kDefaultFov, 1.0f, 1.0f, 0, 0};
    GmCamRigInit(&s_cam.rig, s_shared.fov);
    ClearCurve(&s_cam.curve);
    for (uint32_t& request : s_cam.requests)
        request = 0;
    GmCamReset();
}

// Does nothing if GmCamInit never ran. ready stays set afterwards, so a later entry point reuses
// the existing hash instead of running GmCamInit again.
void GmCamShutdown() {
    if (!s_cam.ready)
        return;
    DropController();
    FreeBuffs();
    s_cam.rig.profile.Free();
}

// ---- Modes and the controller ------------------------------------------------------

static uint32_t HasBuffSkill(uint32_t skill) {
    // Linear scan over every stored buff; 1 as soon as one carries the skill.
    for (GmCamBuff* b = s_cam.buffs.First(); b; b = s_cam.buffs.Next(b))
        if (b->skill == skill)
            return 1;
    return 0;
}

// caller names the public function for the log.
static void Rebuild(const char* caller) {
    // Order of the tests: fly needs nothing; watch and observe need a followed agent, or a watched
    // player whose marker can still be found; every other mode falls back to a plain follow on the
    // focus when the followed agent is missing or has no view. The replay at the end lets
    // follow-type controllers hear of buffs stored before they were built; cinematic, orbit and
    // pair skip it.
    CGmCam& cam = s_cam;
    DropController();
    const GmCamServices* sv = s_services;
    uint32_t mode = cam.mode;
    if (mode == kGmCamModeFly) {
        cam.controller = GmCamNewFly(&cam.rig);
        return;
    }
    if (mode == kGmCamModeWatch || mode == kGmCamModeObserve) {
        if (!cam.followed && !cam.watched)
            return;
        // The watched number came from the server: its marker may be gone
        // by now, and then there is nothing to watch.
        float at[2];
        if (!cam.followed && !sv->playerPosition(cam.watched, at)) {
            LogPrintfA(2, "%s: watched player %u is not known; no camera watches", caller, cam.watched);
            return;
        }
        // A followed agent takes precedence: the marker lookup above runs only when a player is
        // watched by number.
        cam.controller = mode == kGmCamModeWatch ? GmCamNewWatch(&cam.rig, cam.followed, cam.watched)
                                                 : GmCamNewObserve(&cam.rig, cam.followed, cam.watched);
        return;
    }
    if (!cam.followed || !sv->hasView(cam.followed)) {
        cam.controller = GmCamNewFollow(&cam.rig, cam.focus);
        return;
    }
    uint32_t reportBuffs = 1;
    switch (mode) {
        case kGmCamModeCinematic:
            cam.controller = GmCamNewCinematic();
            reportBuffs = 0;
            break;
        case kGmCamModeOrbit: {
            float facing[2];
            sv->facing(cam.followed, facing);
            cam.controller = GmCamNewOrbit(&cam.rig, facing);
            reportBuffs = 0;
            break;
        }
        case kGmCamModeFollowZoom:
            cam.controller = GmCamNewFollowZoom(&cam.rig);
            break;
        case kGmCamModeFollowFocus:
            cam.controller = GmCamNewFollowFocus(&cam.rig, cam.focus);
            break;
        case kGmCamModeFollowFixed:
            cam.controller = GmCamNewFollowFixed(&cam.rig);
            break;
        case kGmCamModePair:
            cam.controller = GmCamNewPair(&cam.rig);
            reportBuffs = 0;
            break;
        default:
            cam.controller = GmCamNewFollow(&cam.rig, cam.focus);
            break;
    }
    if (reportBuffs)
        for (GmCamBuff* b = cam.buffs.First(); b; b = cam.buffs.Next(b))
            cam.controller->BuffAdded(b->skill);
}

// An unchanged mode returns early, so a request that doesn't change the winning mode keeps the
// current controller and its state.
static void SetMode(uint32_t mode, const char* caller) {
    if (mode == s_cam.mode)
        return;
    s_cam.mode = mode;
    Rebuild(caller);
}

// Highest priority first: {request, mode}.
static const uint32_t kModeOrder[][2] = {
    {2, kGmCamModeFly},        {8, kGmCamModeObserve},     {7, kGmCamModeWatch},
    {0, kGmCamModeCinematic},  {1, kGmCamModeOrbit},       {10, kGmCamModePair},
    {6, kGmCamModeFollowFixed}, {3, kGmCamModeFollowZoom}, {4, kGmCamModeFollowFocus},
};

// Example: with requests 1 and 4 set, row {1, orbit} is met first, so orbit wins; clearing request
// 1 drops to follow-focus, and with no listed request set the mode is follow. Indexes absent from
// kModeOrder are stored but never choose a mode.
void GmCamSetModeRequest(uint32_t request, uint32_t value) {
    ASSERT(request < kGmCamRequestCount);
    CGmCam& cam = Cam();
    cam.requests[request] = value;
    uint32_t mode = kGmCamModeFollow;
    for (const auto& row : kModeOrder) {
        if (cam.requests[row[0]]) {
            mode = row[1];
            break;
        }
    }
    SetMode(mode, "GmCamSetModeRequest()");
}

uint32_t GmCamGetModeRequest(uint32_t request) {
    ASSERT(request < kGmCamRequestCount);
    return Cam().requests[request];
}

uint32_t GmCamGetMode() { return Cam().mode; }

// Clearing the requests alone does not rebuild anything; GmCamReset then drops the controller and
// sets the mode to 0 directly.
void GmCamResetRequests() {
    CGmCam& cam = Cam();
    for (uint32_t& request : cam.requests)
        request = 0;
    GmCamReset();
}

void GmCamFollowAgent(AgentId agent) {
    CGmCam& cam = Cam();
    cam.watched = 0;
    cam.followed = agent;
    Rebuild("GmCamFollowAgent()");
}

void GmCamWatchPlayer(uint32_t player) {
    CGmCam& cam = Cam();
    cam.followed = 0;
    cam.watched = player;
    Rebuild("GmCamWatchPlayer()");
}

// Only the agent currently followed is forgotten; in the cinematic mode the running controller is
// left in place.
void GmCamForgetAgent(AgentId agent) {
    CGmCam& cam = Cam();
    if (!agent || agent != cam.followed)
        return;
    cam.followed = 0;
    if (cam.mode != kGmCamModeCinematic)
        Rebuild("GmCamForgetAgent()");
}

// Toggles: an agent that is neither followed nor already the focus becomes the focus; passing the
// current focus, the followed agent or 0 clears any focus. Example: focus 7, call with 7 gives
// focus 0; call with 9 gives focus 9; call with 0 while no focus is set changes nothing.
void GmCamToggleFocus(AgentId agent) {
    CGmCam& cam = Cam();
    uint32_t changed = 0;
    if (agent && agent != cam.followed && agent != cam.focus) {
        cam.focus = agent;
        changed = 1;
    } else if (cam.focus) {
        cam.focus = 0;
        changed = 1;
    }
    if (changed)
        Rebuild("GmCamToggleFocus()");
}

AgentId GmCamGetFollowedAgent() { return Cam().followed; }

// ---- Input -------------------------------------------------------------------------

static void SetRigFlag(uint32_t flag, uint32_t on) {
    // Goes through Cam() so a flag set before start-up lands in an initialized rig.
    CGmCamRig& rig = Cam().rig;
    rig.flags = on ? rig.flags | flag : rig.flags & ~flag;
}

void GmCamSetFreeLook(uint32_t on) { SetRigFlag(kGmRigFreeLook, on); }
uint32_t GmCamIsFreeLook() { return Cam().rig.flags & kGmRigFreeLook ? 1 : 0; }
// The hold key and free look share one rig flag, so each reports the other.
uint32_t GmCamIsHoldKeyDown() { return GmCamIsFreeLook(); }
void GmCamOnKeyTurn() { Cam().rig.lastRate = 0; }
void GmCamSetInvertVertical(uint32_t on) { SetRigFlag(kGmRigInvert, on); }

void GmCamSetLookBehind(uint32_t on) {
    CGmCam& cam = Cam();
    // Look-behind can't be switched on while request 2, which ranks the fly mode first in
    // kModeOrder, is set; switching it off always works.
    if (on && cam.requests[2])
        return;
    cam.lookBehind = on ? 1 : 0;
}

void GmCamSetRotationRate(float yaw, float pitch) {
    CGmCam& cam = Cam();
    cam.yawRate = yaw;
    // Inversion is applied when the rate is stored, so toggling invert later does not flip a rate
    // already held.
    cam.pitchRate = cam.rig.flags & kGmRigInvert ? -pitch : pitch;
}

void GmCamRotateInput(uint32_t flags, float dx, float dy) {
    CGmCam& cam = Cam();
    // Drag input is inverted as it arrives; the input timer is zeroed afterwards even when there
    // is no controller.
    if (cam.rig.flags & kGmRigInvert)
        dy = -dy;
    if (cam.controller)
        cam.controller->RotateInput(&cam.rig, flags, dx, dy);
    cam.rig.timers[kGmTimerInput] = 0;
}

void GmCamZoomSteps(int32_t steps) {
    CGmCam& cam = Cam();
    if (cam.controller)
        cam.controller->ZoomSteps(&cam.rig, steps);
    cam.rig.timers[kGmTimerInput] = 0;
}

void GmCamNoteWalk() { Cam().rig.timers[kGmTimerWalk] = 0; }
void GmCamNoteInteract() { Cam().rig.timers[kGmTimerInteract] = 0; }
void GmCamNoteEvent() { Cam().rig.timers[kGmTimerEvent] = 0; }

// ---- Shake ---------------------------------------------------------------------------

static void DrawPoint(float amplitude, float out[3]) {
    // Each axis takes a random draw, subtracts 0.5 to centre it on zero, and scales it by
    // amplitude.
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = (s_services->random() - 0.5f) * amplitude;
}

static void AdvanceCurve(GmCamShakeCurve* curve, float dt) {
    // phase counts periods; each whole period crossed shifts the control points down and draws a
    // new third point, so one long dt can draw several. Example: period 0.1, phase 0.95, dt 0.12
    // gives phase 2.15, then two shifts leave 0.15.
    curve->phase += dt / curve->period;
    while (curve->phase >= 1.0f) {
        for (uint32_t k = 0; k < 3; ++k) {
            curve->points[0][k] = curve->points[1][k];
            curve->points[1][k] = curve->points[2][k];
        }
        DrawPoint(curve->amplitude, curve->points[2]);
        curve->phase -= 1.0f;
    }
}

// Passes through p1 at phase 0 and p2 at phase 1; the weights sum to 1.
static void CurveValue(const GmCamShakeCurve* curve, float out[3]) {
    // Between the ends the curve blends all three points. Example at t = 0.5: e = 0.15625, weights
    // -0.09375, 0.6875 and 0.40625.
    float t = curve->phase;
    float e = 0.75f * t * t - 0.25f * t * t * t;
    float w0 = e - 0.5f * t, w1 = 1.0f - 2.0f * e, w2 = e + 0.5f * t;
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = w0 * curve->points[0][k] + w1 * curve->points[1][k] + w2 * curve->points[2][k];
}

// Plain shake draws a fresh random offset on every read. It leaves shakePeriod as it is, so a
// smooth shake already running keeps its curve and only takes the new duration.
void GmCamShake(float amplitude, float seconds) {
    CGmCam& cam = Cam();
    cam.shakeAmplitude = amplitude;
    cam.shakeLeft = seconds;
}

// All three control points are drawn at once so the very first reads already move along a curve;
// shakeAmplitude is zeroed because the curve keeps its own amplitude.
void GmCamShakeSmooth(float amplitude, float period, float seconds) {
    CGmCam& cam = Cam();
    cam.curve.amplitude = amplitude;
    cam.curve.period = period;
    cam.curve.phase = 0;
    for (auto& point : cam.curve.points)
        DrawPoint(amplitude, point);
    cam.shakeAmplitude = 0;
    cam.shakeLeft = seconds;
    cam.shakePeriod = period;
}

// ---- The view --------------------------------------------------------------------------

static void ReadView(uint32_t honourLookBehind, float eye[3], float target[3], float* fov) {
    CGmCam& cam = s_cam;
    // The mirror point replaces the eye only when the caller asks for it and look-behind is on.
    const float* from = honourLookBehind && cam.lookBehind ? cam.rig.mirror.current : cam.rig.eye.current;
    for (uint32_t k = 0; k < 3; ++k) {
        eye[k] = from[k];
        target[k] = cam.rig.target.current[k];
    }
    *fov = cam.rig.fov.current;
    ASSERT(*fov != 0.0f);
    // The same offset moves eye and target, so the camera shifts without changing its direction.
    if (cam.shakeLeft != 0.0f) {
        float offset[3];
        if (cam.shakePeriod != 0.0f)
            CurveValue(&cam.curve, offset);
        else
            DrawPoint(cam.shakeAmplitude, offset);
        for (uint32_t k = 0; k < 3; ++k) {
            eye[k] += offset[k];
            target[k] += offset[k];
        }
    }
    // Looking straight down a vertical line has no up direction: keep the
    // last pair that had one.
    if (eye[0] != target[0] || eye[1] != target[1]) {
        for (uint32_t k = 0; k < 3; ++k) {
            cam.lastEye[k] = eye[k];
            cam.lastTarget[k] = target[k];
        }
        return;
    }
    // Example: eye (10, 20, 300) over target (10, 20, 0) is vertical, so the stored pair is
    // returned instead; before any usable view that pair is (1, 1, 1) toward (0, 0, 0).
    for (uint32_t k = 0; k < 3; ++k) {
        eye[k] = cam.lastEye[k];
        target[k] = cam.lastTarget[k];
    }
}

void GmCamGetView(float eye[3], float target[3], float* fov) {
    ASSERT(eye && target && fov);
    // Called only for its start-up side effect, since ReadView reads s_cam directly.
    Cam();
    for (uint32_t k = 0; k < 3; ++k)
        eye[k] = target[k] = 0;
    *fov = 0;
    ReadView(1, eye, target, fov);
}

// The result is not normalized: its length is the eye-to-target distance. Passing 0 gives the
// forward direction even while looking behind.
void GmCamGetLookVector(float out[3], uint32_t lookBehind) {
    ASSERT(out);
    Cam();
    float eye[3], target[3], fov;
    ReadView(lookBehind, eye, target, &fov);
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = target[k] - eye[k];
}

// The controlled character fades out as the eye comes within 65 units and
// is hidden within 55.
static void Fade(const float eye[3], const float target[3]) {
    CGmCam& cam = s_cam;
    const GmCamServices* sv = s_services;
    // Distances stay squared: 4225 is 65 squared and 3025 is 55 squared. Between them opacity
    // rises 25.5 per unit. Example at 60 units: (60 - 55) x 0.1 x 255 = 127.5, rounded to about
    // 128.
    float dx = eye[0] - target[0], dy = eye[1] - target[1], dz = eye[2] - target[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    AgentId agent = 0;
    uint8_t opacity = 255;
    if (d2 < 4225.0f) {
        AgentId controlled = sv->controlled();
        agent = controlled && sv->hasView(controlled) ? controlled : 0;
        if (d2 <= 3025.0f) {
            opacity = 0;
        } else {
            float value = roundf((MathSqrtEstimate(d2) - 55.0f) * 0.1f * 255.0f);
            opacity = uint8_t(fminf(value, 255.0f));
        }
    }
    // When neither the agent nor the opacity changed, no service is called.
    if (agent == cam.faded && opacity == cam.opacity)
        return;
    // An agent faded earlier that is no longer the one being faded goes back to full opacity, and
    // the hidden flag is cleared, before the new agent is set.
    if (cam.faded && cam.faded != agent && sv->hasView(cam.faded)) {
        sv->setOpacity(cam.faded, 255);
        sv->setCameraHidden(0);
    }
    if (agent && sv->hasView(agent)) {
        sv->setOpacity(agent, opacity);
        sv->setCameraHidden(opacity == 0 ? 1 : 0);
    }
    cam.faded = agent;
    cam.opacity = opacity;
}

void GmCamUpdate(float dt, GmCamView* out) {
    ASSERT(out);
    CGmCam& cam = Cam();
    // Shake ages before the controller check, so it runs out even without a controller; a finished
    // smooth shake clears its curve and period.
    if (cam.shakeLeft != 0.0f) {
        cam.shakeLeft = fmaxf(cam.shakeLeft - dt, 0.0f);
        if (cam.shakePeriod != 0.0f)
            AdvanceCurve(&cam.curve, dt);
        if (cam.shakeLeft == 0.0f && cam.shakePeriod != 0.0f) {
            cam.shakePeriod = 0;
            ClearCurve(&cam.curve);
        }
    }
    if (!cam.controller)
        return;
    if (cam.yawRate != 0.0f || cam.pitchRate != 0.0f) {
        // Held rates scale with dt and by 1600 into input units, the same units a drag uses, then
        // go through the controller's own RotateInput.
        cam.controller->RotateInput(&cam.rig, kGmCamInputRotate, cam.yawRate * dt * 1600.0f,
                                    cam.pitchRate * dt * 1600.0f);
        cam.rig.timers[kGmTimerInput] = 0;
    }
    // Cleared before the update so only a signal raised during this frame's update counts.
    s_shared.cinematicDone = 0;
    uint32_t produced = cam.controller->Update(&cam.rig, dt, cam.followed);
    // The cinematic camera says when it is done; its controller goes with
    // the request, so only after its update has returned.
    if (s_shared.cinematicDone) {
        s_shared.cinematicDone = 0;
        GmCamSetModeRequest(0, 0);
    }
    // With no view produced, out keeps the caller's values and nothing is faded.
    if (!produced)
        return;
    ReadView(1, out->eye, out->target, &out->fov);
    // While a buff with skill 2504 is held, the character's opacity is left as it stands.
    if (HasBuffSkill(2504))
        return;
    Fade(out->eye, out->target);
}

// ---- Buffs -----------------------------------------------------------------------------

static bool PairFraming(uint32_t skill) {
    uint32_t map = s_services->mapId();
    if (map < 686 || map > 688)
        return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

void GmCamAddBuff(const GmCamBuffRecord& record) {
    CGmCam& cam = Cam();
    // The mode switch runs before the buff is stored, so a pair controller built here is told of
    // this buff only through the BuffAdded call below.
    if (PairFraming(record.skill))
        GmCamSetModeRequest(10, 1);
    // A zeroed block with the buff placement-constructed in it; GmCamRemoveBuff and FreeBuffs
    // return it with MemFree.
    auto* buff = new (MEM_ALLOC(sizeof(GmCamBuff), kMemZero)) GmCamBuff;
    buff->key = record.buff;
    buff->skill = record.skill;
    buff->value = record.value;
    buff->buff = record.buff;
    cam.buffs.Insert(buff, HashU32(record.buff));
    if (cam.controller)
        cam.controller->BuffAdded(record.skill);
}

uint32_t GmCamRemoveBuff(uint32_t id) {
    CGmCam& cam = Cam();
    // Returns kGmCamNoSkill for an unknown id. The controller hears of the removal before the buff
    // is freed, and the pair request is cleared last, so a rebuild it causes finds the buff
    // already gone.
    GmCamBuff* buff = cam.buffs.Find(HashU32(id), [id](const GmCamBuff* b) { return b->key == id; });
    if (!buff)
        return kGmCamNoSkill;
    uint32_t skill = buff->skill;
    if (cam.controller)
        cam.controller->BuffRemoved(id, skill);
    cam.buffs.Remove(buff);
    MemFree(buff);
    if (PairFraming(skill))
        GmCamSetModeRequest(10, 0);
    return skill;
}

// ---- Settings and the arrival view -------------------------------------------------------

void GmCamSetFov(float degrees) {
    // The preferences hold the value; a field of view of 0 has no picture.
    if (!(degrees > 0.0f && degrees < 180.0f)) {
        LogPrintfA(2, "GmCamSetFov(): %g degrees is no field of view", double(degrees));
        return;
    }
    Cam();
    // Stored in radians (degrees x pi/180); the rig receives it when GmCamReset passes
    // s_shared.fov. GmCamInit sets the shared defaults again.
    s_shared.fov = degrees * 0.017453292f;
}

void GmCamSetRotationSpeed(float factor) {
    Cam();
    // Clamped below at 0.001, so a zero or negative factor still gives a slow rotation in the
    // normal direction.
    s_shared.rotationSpeed = factor < 0.001f ? 0.001f : factor;
}

void GmCamGetArrivalView(const float point[2], float facing, float eye[3], float target[3]) {
    ASSERT(point && eye && target);
    float ground = MapIsLoaded() ? MapGetTerrainAltitude(point, 0.0f) : 0.0f;
    target[0] = point[0];
    target[1] = point[1];
    target[2] = ground - 80.0f;
    constexpr float kPitch = 0.224f, kDistance = 400.0f;
    // Example: facing 0 puts the eye 400 x cos 0.224, about 390 units, back along x, and 400 x sin
    // 0.224, about 89 units, lower in z than a target 80 below the ground (ground 0 when no map is
    // loaded).
    eye[0] = target[0] - kDistance * cosf(kPitch) * cosf(facing);
    eye[1] = target[1] - kDistance * cosf(kPitch) * sinf(facing);
    eye[2] = target[2] - kDistance * sinf(kPitch);
}

// Group centre of the observer camera.
void GmCamGroupCentre(const float point[3], float inner, float outer, uint32_t leaveOut, uint32_t kind,
                      Array<AgentId>* list, float out[3]) {
    // list must arrive empty and is emptied again before returning, so one array can serve every
    // call. An agent counts when its horizontal distance lies within [inner, outer] and, with
    // leaveOut set, its kind code is not kind; with none counted the centre is the point itself.
    ASSERT(list->count == 0);
    const float rect[4] = {point[0] - outer, point[1] - outer, point[0] + outer, point[1] + outer};
    s_services->listAgentsInRect(rect, 136, list);
    float sum[3] = {0, 0, 0};
    uint32_t added = 0;
    for (AgentId agent : *list) {
        if (leaveOut && s_services->kindCode(agent) == kind)
            continue;
        if (!s_services->hasView(agent))
            continue;
        float p[3];
        s_services->position(agent, p);
        float dx = p[0] - point[0], dy = p[1] - point[1];
        float d2 = dx * dx + dy * dy;
        // Example: inner 100, outer 500, an agent 300 units away gives d2 90000, between 10000 and
        // 250000, so it counts.
        if (d2 < inner * inner || d2 > outer * outer)
            continue;
        for (uint32_t k = 0; k < 3; ++k)
            sum[k] += p[k];
        ++added;
    }
    list->count = 0;
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = added ? sum[k] / float(added) : point[k];
}

// ---- Base input rules ----------------------------------------------------------------------

static constexpr float kInputAngle = -0.0013962634f;  // 0.08 degrees per input unit

void GmCamBaseRotate(CGmCamRig* rig, uint32_t flags, float a, float b) {
    float speed = s_shared.rotationSpeed;
    // Rotate input returns here, so a flag word with both bits set never zooms.
    if (flags & kGmCamInputRotate) {
        if (a != 0.0f)
            GmCamRigAddYaw(rig, a * speed * kInputAngle, 1);
        if (b != 0.0f)
            GmCamRigAddPitch(rig, b * speed * kInputAngle, 1);
        return;
    }
    if ((flags & kGmCamInputDragZoom) && b != 0.0f) {
        // Closing in slows near the character.
        float factor = 1.0f;
        // Example: desired distance 100 gives (100 - 25) x 0.00267 = 0.2, the floor; at 400 the
        // factor reaches 1.0, so closing in from 100 units moves a fifth as far per input unit.
        if (b > 0.0f)
            factor = fminf(fmaxf((rig->desiredDistance - 25.0f) * 0.0026666666f, 0.2f), 1.0f);
        GmCamRigAddDistance(rig, b * factor * -750.0f, 1);
        rig->timers[kGmTimerZoom] = 0;
    }
}

void GmCamBaseZoom(CGmCamRig* rig, int32_t steps) {
    if (!steps)
        return;
    // Each step is 93.75 units; positive steps bring the camera closer.
    GmCamRigAddDistance(rig, -float(steps) * 93.75f, 1);
    rig->timers[kGmTimerZoom] = 0;
}

void GmCamFollowRotate(CGmCamRig* rig, uint32_t flags, float a, float b) {
    GmCamBaseRotate(rig, flags, a, b);
    // Outside free look the character turns with the camera after every input, drag zooms
    // included.
    if (!(rig->flags & kGmRigFreeLook))
        GmCamRigTurnCharacter(rig);
}

void CGmCamController::RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) {
    GmCamBaseRotate(rig, flags, a, b);
}
void CGmCamController::ZoomSteps(CGmCamRig* rig, int32_t steps) { GmCamBaseZoom(rig, steps); }

// ---- The fly camera's keys ------------------------------------------------------------------

namespace {
struct FlyKey {
    uint32_t code;
    uint32_t set;
    uint32_t opposite;
};
}  // namespace

// Each row is {key code, bit set on press, bit cleared on press}, so pressing one key of a pair
// overrides its partner; release clears only the key's own bit.
static const FlyKey kFlyKeys[] = {
    {87, 0x01, 0x02},  {83, 0x02, 0x01},  {65, 0x04, 0x08},   {68, 0x08, 0x04},  {27, 0x10, 0x20},
    {26, 0x20, 0x10},  {0, 0x40, 0},      {81, 0x80, 0x100},  {69, 0x100, 0x80}, {50, 0x200, 0x400},
    {90, 0x400, 0x200},
};
// The print key still sets its bit in flyKeys but is reported as unhandled.
static constexpr uint32_t kFlySlower = 7, kFlyFaster = 8, kFlyPrint = 0;

// Codes above 90 are never fly keys. The two speed keys scale flyScale by 0.75 and about 4/3, so
// one press of each roughly cancels out.
void GmCamFlyKeyDown(uint32_t key, uint32_t* handled) {
    ASSERT(handled);
    *handled = 0;
    if (key > 90)
        return;
    if (key == kFlySlower || key == kFlyFaster) {
        s_shared.flyScale *= key == kFlySlower ? 0.75f : 1.3333334f;
        *handled = 1;
        return;
    }
    for (const FlyKey& row : kFlyKeys) {
        if (row.code != key)
            continue;
        s_shared.flyKeys = (s_shared.flyKeys | row.set) & ~row.opposite;
        *handled = key != kFlyPrint;
        return;
    }
}

void GmCamFlyKeyUp(uint32_t key, uint32_t* handled) {
    ASSERT(handled);
    *handled = 0;
    if (key > 90)
        return;
    if (key == kFlySlower || key == kFlyFaster) {
        *handled = 1;
        return;
    }
    for (const FlyKey& row : kFlyKeys) {
        if (row.code != key)
            continue;
        s_shared.flyKeys &= ~row.set;
        *handled = key != kFlyPrint;
        return;
    }
}

void GmCamRegisterFlyKeys(HFrame frame) {
    // Registers every code in kFlyKeys plus the two speed keys.
    static const uint32_t kCodes[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};
    for (uint32_t code : kCodes)
        FrKeyRegister(frame, code, 4);
}
