/*
 * Turns the player's keys, mouse, pointer and stick into movement and facing commands for the
 * followed agent. Input handlers only set flags in `s_walk`. GmWalkUpdate reads the agent's
 * placement and facing once per step, then runs exactly one mode in priority order: held-pointer
 * walk, turn-around, analog stick, keys. Every outside effect goes through the GmWalkServices
 * table, which GmWalkSetServices can swap and null restores. `lastTarget` suppresses repeated
 * sends and becomes infinite after a stop. The flags movingCam, holdCam and analogCam each record
 * a raised camera request, so each request is lowered exactly once.
 */
#include "GmWalk.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliBase.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "FrKey.h"
#include "GmCam.h"
#include "GrTransform.h"
#include "Map.h"
#include "RtlMath.h"
#include "Time.h"
#include <cmath>

namespace {

// ---- Real services -------------------------------------------------------------

uint32_t RealHasView(AgentId agent) { return AvHasView(agent) ? 1 : 0; }
// The fourth field of the placement is always 0.
void RealPlacement(AgentId agent, GmWalkPoint* out) {
    AgPos at{};
    AgGetAgentPlane(&at, agent);
    *out = {at.x, at.y, at.plane, 0};
}
// The controlled agent is the map client's player's, which the server
// names apart from the player the walk follows: one that has no view (none
// named yet, or another player's number sent since) has no facing to read
// or turn, and the walk goes on with the one it was given.
void RealGetFacing(float facing[2]) {
    if (AgentId own = ChCliGetControlledAgentId(); own && AvHasView(own))
        AgGetAgentFacing(facing, own);
}
void RealSetFacing(const float facing[2]) {
    if (AgentId own = ChCliGetControlledAgentId(); own && AvHasView(own))
        AgSetAgentFacing(own, facing, 0);
}
uint32_t RealViewMoving(AgentId agent) {
    float velocity[2] = {};
    AgGetAgentVelocity(velocity, agent);
    // Any non-zero velocity component counts as moving.
    return velocity[0] != 0.0f || velocity[1] != 0.0f;
}
uint32_t RealMovementHeld() {
    const CharBase* own = ChCliGetOwnCharacter();
    // With no own character, movement is never held.
    return own && (own->state & kCharBaseHeld) ? 1 : 0;
}
// From the near plane to the far plane under the pointer, onto the paths
// and the terrain.
uint32_t RealCastRay(const float pointer[2], float hit[2], uint32_t* plane) {
    Vec3 nearPoint{}, farPoint{};
    GrTransformScreenToWorld(&nearPoint, 0, pointer[0], pointer[1]);
    GrTransformScreenToWorld(&farPoint, 1, pointer[0], pointer[1]);
    Vec3 d = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    // The reciprocal square root is an estimate, so the ray direction is only roughly unit length.
    float scale = MathRsqrtEstimate(d.x * d.x + d.y * d.y + d.z * d.z);
    const float origin[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    const float direction[3] = {d.x * scale, d.y * scale, d.z * scale};
    float point[3] = {};
    *plane = 0;
    if (!MapIntersectRay(origin, direction, point, plane))
        return 0;
    // Only x and y of the hit are kept; height is dropped.
    hit[0] = point[0], hit[1] = point[1];
    return 1;
}
void RealShowMarker(const GmWalkPoint& point) { AvShowGroundMarker({point.x, point.y, point.plane, 0}); }
void RealMoveInDirection(const float move[4], float forward, float distance, float strafe, uint32_t send) {
    ChCliMoveDirection(move, forward, distance, strafe, send);
}
void RealMoveToPoint(const GmWalkPoint& point) { ChCliMoveToPoint(ChCliPoint{point.x, point.y, point.plane}); }
void RealStop() {
    if (CharBase* own = ChCliGetOwnCharacter())
        CharBaseStop(own);
    ChCliSyncPosition();
}
void RealSetTurnRate(float rate) { ChCliTurn(rate); }
void RealDevMoveTo(const GmWalkPoint& point) { ChCliSendMapPoint(ChCliPoint{point.x, point.y, point.plane}); }
uint32_t RealMissionPoint(uint32_t index, float point[2]) {
    const MapMissionPoint* found = MapGetMissionPoint(1, index);
    if (!found)
        return 0;
    // When no point is found, the output array is left untouched.
    point[0] = found->x, point[1] = found->y;
    return 1;
}

// The timer queue cancels one timer a call: the module counts its running
// timers of each tap so that a cancel ends all of them.
uint32_t s_running[kGmWalkTapCount];
// Counts each start, and each timer calls GmWalkTapTimer after 0.2 s with the tap slot as its
// payload.
void RealStartTapTimer(uint32_t tap) {
    ++s_running[tap];
    EvtTimerCreate(GmWalkTapTimer, tap, 0.2f);
}
void RealCancelTapTimer(uint32_t tap) {
    // Cancels once for every counted timer, so the count ends at 0.
    for (; s_running[tap]; --s_running[tap])
        EvtTimerCancel(GmWalkTapTimer, tap);
}
void RealCamLook(float look[3]) { GmCamGetLookVector(look, 0); }

// The initializers are positional, so their order must match the field order of GmWalkServices.
const GmWalkServices kReal = {
    TimeGetMs,       ChCliGetPlayerAgentId, RealHasView,     RealPlacement,      RealGetFacing,
    RealSetFacing,   RealViewMoving,        RealMovementHeld, RealCastRay,       RealShowMarker,
    RealMoveInDirection, RealMoveToPoint,   RealStop,        RealSetTurnRate,    RealDevMoveTo,
    RealMissionPoint, GmWalkIsActionHeld,   RealStartTapTimer, RealCancelTapTimer, GmCamSetModeRequest,
    RealCamLook,     GmCamIsHoldKeyDown,    GmCamOnKeyTurn,
};
const GmWalkServices* s_services = &kReal;

GmWalkState s_walk;

constexpr uint32_t kTapForward = 1, kTapBackward = 2;

// A zero in holdMs or turnAroundMs means "not set", so a clock reading of 0 is stored as 1.
uint32_t NowNonZero(uint32_t now) { return now ? now : 1; }

void ClearTaps() {
    for (uint32_t& tap : s_walk.taps)
        tap = 0;
}

// The direction the camera looks in, flat; 0 when it looks straight down.
bool ViewDirection(float d[2]) {
    float look[3] = {};
    s_services->camLook(look);
    float lengthSq = look[0] * look[0] + look[1] * look[1];
    // The negated test also rejects NaN. A look of (0, 0, -1) has lengthSq 0 and returns false.
    if (!(lengthSq > 0.0f))
        return false;
    float scale = MathRsqrtEstimate(lengthSq);
    d[0] = look[0] * scale, d[1] = look[1] * scale;
    return true;
}

void FaceViewDirection() {
    float d[2];
    if (ViewDirection(d))
        s_services->setFacing(d);
}

// Ends a held walk that a camera button or a release takes over.
void EndHeldWalk() {
    // Clears holdCam before lowering the request, after first turning the agent to the camera
    // direction.
    s_walk.holdCam = 0;
    FaceViewDirection();
    s_services->camRequest(kGmWalkCamHold, 0);
    GmWalkStop();
}

void Normalise(float v[2]) {
    float lengthSq = v[0] * v[0] + v[1] * v[1];
    // A zero vector is left unchanged rather than divided by zero.
    if (lengthSq > 0.0f) {
        float scale = 1.0f / sqrtf(lengthSq);
        v[0] *= scale, v[1] *= scale;
    }
}

}  // namespace

const GmWalkServices* GmWalkGetServices() { return s_services; }
void GmWalkSetServices(const GmWalkServices* services) { s_services = services ? services : &kReal; }
GmWalkState* GmWalkGetState() { return &s_walk; }

// ---- Life ------------------------------------------------------------------------

void GmWalkReset() {
    // Drops all held input and lowers each raised camera request once; options and player survive,
    // unlike in GmWalkShutdown.
    s_walk.autoRun = s_walk.forward = s_walk.backward = 0;
    s_walk.strafeLeft = s_walk.strafeRight = s_walk.turnLeft = s_walk.turnRight = 0;
    ClearTaps();
    s_walk.turnAround = s_walk.turnAroundMs = 0;
    if (s_walk.movingCam) {
        s_services->camRequest(kGmWalkCamMoving, 0);
        s_walk.movingCam = 0;
    }
    s_walk.pointer[0] = s_walk.pointer[1] = 0;
    s_walk.mouse = 0;
    s_walk.holdMs = 0;
    if (s_walk.holdCam) {
        s_services->camRequest(kGmWalkCamHold, 0);
        s_walk.holdCam = 0;
    }
    s_walk.analog[0] = s_walk.analog[1] = 0;
    s_walk.analogMs = 0;
    if (s_walk.analogCam) {
        s_services->camRequest(kGmWalkCamAnalog, 0);
        s_walk.analogCam = 0;
    }
}

void GmWalkSetPlayer(uint32_t player) {
    GmWalkReset();
    s_walk.player = player;
}

void GmWalkShutdown() {
    GmWalkReset();
    s_walk.options = 0;
    s_walk.player = 0;
}

// Turning the option off clears half-finished taps. Timers still running then only decrement their
// count, because GmWalkTapTimer clears taps only while the option is on.
void GmWalkSetDoubleTap(uint32_t on) {
    if (on) {
        s_walk.options |= kGmWalkOptionDoubleTap;
        return;
    }
    s_walk.options &= ~kGmWalkOptionDoubleTap;
    ClearTaps();
}

void GmWalkRegisterKeys(HFrame frame) {
    for (uint32_t action : {kGmWalkKeyStrafeLeft, kGmWalkKeyStrafeRight, kGmWalkKeyTurnLeft, kGmWalkKeyTurnRight,
                            kGmWalkKeyBackward, kGmWalkKeyTurnAround, kGmWalkKeyForward, kGmWalkKeyAutoRun})
        FrKeyRegister(frame, action, 4);
}

uint32_t GmWalkIsActionHeld(uint32_t action) {
    uint32_t position = 0, key = 0;
    // Walks every key bound to the action; one bound key down is enough.
    while (FrFindKeyAction(action, &position, &key))
        if (FrIsKeyDown(key))
            return 1;
    return 0;
}

void GmWalkTapTimer(const EvtInfo*, const void* payload) {
    uint32_t tap = *static_cast<const uint32_t*>(payload);
    ASSERT(tap < kGmWalkTapCount);
    // The fired timer leaves the count; a cancel later stops only the timers still pending.
    if (s_running[tap])
        --s_running[tap];
    if (s_walk.options & kGmWalkOptionDoubleTap)
        s_walk.taps[tap] = 0;
}

// ---- Keys ------------------------------------------------------------------------

static void PressForward() {
    // First press: taps is 0, so the timer starts and forward is set. A second press within 0.2 s
    // finds taps 1, cancels the timer and switches to auto-run. The toggle returns taps to 0, so a
    // third press starts over.
    if (s_walk.options & kGmWalkOptionDoubleTap) {
        if (!s_walk.taps[kTapForward]) {
            s_services->startTapTimer(kTapForward);
            s_walk.forward = 1, s_walk.autoRun = 0, s_walk.backward = 0;
        } else {
            s_services->cancelTapTimer(kTapForward);
            s_walk.autoRun = 1, s_walk.forward = 0, s_walk.backward = 0;
        }
        s_walk.taps[kTapForward] ^= 1;
        return;
    }
    s_walk.forward = 1, s_walk.autoRun = 0, s_walk.backward = 0;
}

static void PressBackward() {
    if (s_walk.options & kGmWalkOptionDoubleTap) {
        // A second backward press inside the window turns around instead of walking backward.
        if (s_walk.taps[kTapBackward]) {
            GmWalkTurnAround();
            return;
        }
        s_walk.taps[kTapBackward] = 1;
        s_services->startTapTimer(kTapBackward);
    }
    s_walk.backward = 1, s_walk.forward = 0, s_walk.autoRun = 0;
}

void GmWalkKeyDown(uint32_t action, uint32_t* handled) {
    ASSERT(handled);
    *handled = 1;
    // Unknown actions report handled 0 and return before point mode is cleared; any walk key ends
    // point mode.
    switch (action) {
    case kGmWalkKeyStrafeLeft:
        s_walk.strafeLeft = 1, s_walk.strafeRight = 0;
        break;
    case kGmWalkKeyStrafeRight:
        s_walk.strafeRight = 1, s_walk.strafeLeft = 0;
        break;
    case kGmWalkKeyTurnLeft:
        s_walk.turnLeft = 1, s_walk.turnRight = 0;
        break;
    case kGmWalkKeyTurnRight:
        s_walk.turnRight = 1, s_walk.turnLeft = 0;
        break;
    case kGmWalkKeyBackward:
        PressBackward();
        break;
    case kGmWalkKeyForward:
        PressForward();
        break;
    case kGmWalkKeyTurnAround:
        GmWalkTurnAround();
        break;
    case kGmWalkKeyAutoRun:
        // Auto-run toggles, and either way it drops forward and backward.
        s_walk.autoRun = !s_walk.autoRun;
        s_walk.forward = s_walk.backward = 0;
        break;
    default:
        *handled = 0;
        return;
    }
    GmWalkClearPointMode();
}

void GmWalkKeyUp(uint32_t action, uint32_t* handled) {
    ASSERT(handled);
    *handled = 1;
    switch (action) {
    case kGmWalkKeyStrafeLeft:
        s_walk.strafeLeft = 0;
        // Releasing one side of a pair hands over to the opposite key if that key is still
        // physically down.
        s_walk.strafeRight = s_services->actionHeld(kGmWalkKeyStrafeRight);
        return;
    case kGmWalkKeyStrafeRight:
        s_walk.strafeRight = 0;
        s_walk.strafeLeft = s_services->actionHeld(kGmWalkKeyStrafeLeft);
        return;
    case kGmWalkKeyTurnLeft:
        s_walk.turnLeft = 0;
        s_walk.turnRight = s_services->actionHeld(kGmWalkKeyTurnRight);
        return;
    case kGmWalkKeyTurnRight:
        s_walk.turnRight = 0;
        s_walk.turnLeft = s_services->actionHeld(kGmWalkKeyTurnLeft);
        return;
    case kGmWalkKeyBackward:
        s_walk.backward = 0;
        s_walk.forward = s_services->actionHeld(kGmWalkKeyForward);
        return;
    case kGmWalkKeyForward:
        s_walk.forward = 0;
        s_walk.backward = s_services->actionHeld(kGmWalkKeyBackward);
        return;
    default:
        *handled = 0;
        return;
    }
}

void GmWalkAutoRunOff() { s_walk.autoRun = 0; }
void GmWalkClearPointMode() { s_walk.options &= ~kGmWalkOptionPoint; }

void GmWalkBeginPointMode() {
    s_walk.options |= kGmWalkOptionPoint;
    s_walk.autoRun = 0;
    // One zero-length update runs with point mode set, so it sends no key, analog or held-walk
    // move.
    GmWalkUpdate(0.0f);
}

// ---- Points and the pointer --------------------------------------------------------

void GmWalkToPoint(const GmWalkPoint& point) {
    if (!s_walk.player)
        return;
    GmWalkBeginPointMode();
    GmWalkSendPoint(point);
}

void GmWalkSendPoint(const GmWalkPoint& point) {
    // A point equal to the last target is not sent again.
    if (point.x == s_walk.lastTarget.x && point.y == s_walk.lastTarget.y && point.plane == s_walk.lastTarget.plane)
        return;
    s_walk.lastTarget = point;
    s_services->moveToPoint(point);
}

void GmWalkClickGround(const float pointer[2]) {
    if (!s_walk.player)
        return;
    GmWalkBeginPointMode();
    // Point mode is cleared again at once. The click then starts a held walk timed from now, and
    // HeldWalk moves only once 750 ms have passed.
    GmWalkClearPointMode();
    s_walk.mouse |= kGmWalkMouseWalk;
    s_walk.pointer[0] = pointer[0], s_walk.pointer[1] = pointer[1];
    s_walk.holdMs = NowNonZero(s_services->now());
    s_walk.turnAround = s_walk.turnAroundMs = 0;
    s_walk.autoRun = 0;
    float hit[2];
    uint32_t plane = 0;
    // With no ground under the pointer, the held-walk state stays set but no marker or move is
    // sent.
    if (!s_services->castRay(pointer, hit, &plane))
        return;
    GmWalkPoint point = {hit[0], hit[1], plane, 0};
    s_services->showMarker(point);
    GmWalkSendPoint(point);
}

void GmWalkHoldBegin() {
    if (!s_walk.player)
        return;
    GmWalkClearPointMode();
    s_walk.mouse |= kGmWalkMouseWalk;
    s_walk.pointer[0] = s_walk.pointer[1] = 0;
    // With holdMs at 0, the held walk waits until the pointer moves (GmWalkPointerMoved sets it).
    s_walk.holdMs = 0;
    s_walk.turnAround = s_walk.turnAroundMs = 0;
    s_walk.autoRun = 0;
}

void GmWalkPointerMoved(const float pointer[2]) {
    float dx = pointer[0] - s_walk.pointer[0], dy = pointer[1] - s_walk.pointer[1];
    // A move of (0.02, 0.02) gives 0.0008 and is ignored, and NaN is rejected too.
    if (!(dx * dx + dy * dy >= 0.001f))
        return;
    s_walk.pointer[0] = pointer[0], s_walk.pointer[1] = pointer[1];
    if (!(s_walk.mouse & kGmWalkMouseWalk))
        return;
    if (!s_walk.holdMs)
        s_walk.holdMs = NowNonZero(s_services->now());
    GmWalkClearPointMode();
    s_walk.autoRun = 0;
}

void GmWalkMouseButtons(uint32_t mask, uint32_t pressed) {
    // The walk bit survives; only the two button bits are taken from the mask.
    s_walk.mouse = (s_walk.mouse & kGmWalkMouseWalk) | (mask & (kGmWalkMouseButton1 | kGmWalkMouseButton2));
    // A press ends point mode; a release during point mode does nothing more.
    if (pressed)
        GmWalkClearPointMode();
    else if (s_walk.options & kGmWalkOptionPoint)
        return;
    if ((s_walk.mouse & (kGmWalkMouseButton1 | kGmWalkMouseButton2)) && s_walk.holdCam)
        EndHeldWalk();
}

void GmWalkHoldEnd() {
    s_walk.pointer[0] = s_walk.pointer[1] = 0;
    s_walk.mouse &= ~kGmWalkMouseWalk;
    s_walk.holdMs = 0;
    // Point mode or no held-walk camera leaves only the cleared pointer state.
    if ((s_walk.options & kGmWalkOptionPoint) || !s_walk.holdCam)
        return;
    EndHeldWalk();
}

void GmWalkSetAnalog(float x, float y) {
    s_walk.analog[0] = x, s_walk.analog[1] = y;
    GmWalkClearPointMode();
}

void GmWalkTurnAround() {
    if (s_walk.taps[kTapBackward]) {
        s_walk.taps[kTapBackward] = 0;
        s_services->cancelTapTimer(kTapBackward);
    }
    // While any mouse bit in 0x7 is set, no turn-around starts, though a pending backward tap is
    // still cleared.
    if (s_walk.mouse & 0x7)
        return;
    s_walk.turnAround = 1;
    s_walk.turnAroundMs = NowNonZero(s_services->now());
}

// ---- Sends -------------------------------------------------------------------------

void GmWalkSendMove(const GmWalkPoint& placement, const float direction[2], float distance, int32_t forward,
                    int32_t strafe, uint32_t send) {
    float scale = MathRsqrtEstimate(direction[0] * direction[0] + direction[1] * direction[1]);
    float u[2] = {direction[0] * scale, direction[1] * scale};
    // Placement (10, 20), direction (3, 4), distance 100: u is about (0.6, 0.8), so the target is
    // about (70, 100).
    float target[2] = {placement.x + u[0] * distance, placement.y + u[1] * distance};
    // Only directional targets carry plane 0xFFFFFFFF, so a point target never suppresses a
    // directional move.
    if (target[0] == s_walk.lastTarget.x && target[1] == s_walk.lastTarget.y && s_walk.lastTarget.plane == 0xFFFFFFFFu)
        return;
    // Unsent updates are not recorded, so they never suppress a later real send.
    if (send)
        s_walk.lastTarget = {target[0], target[1], 0xFFFFFFFFu, 0};
    const float move[4] = {u[0], u[1], target[0], target[1]};
    s_services->moveInDirection(move, float(forward), distance, float(strafe), send);
}

void GmWalkStop() {
    // An infinite target never equals a computed one, and Keys reads non-finite as "no target".
    s_walk.lastTarget = {INFINITY, INFINITY, 0, 0};
    s_services->stop();
}

void GmWalkSetTurnRate(float rate) {
    // An unchanged rate is not resent.
    if (rate == s_walk.turnRate)
        return;
    s_walk.turnRate = rate;
    s_services->setTurnRate(rate);
}

uint32_t GmWalkRecheckDue(uint32_t elapsedMs, const float deviation[2]) {
    if (elapsedMs < 250)
        return 0;
    float lengthSq = deviation[0] * deviation[0] + deviation[1] * deviation[1];
    // Nothing is due before 250 ms. Deviation (0.5, 0.2) gives 0.29, which is due at 300 ms; from
    // 500 ms even 0.0003 is due.
    return lengthSq >= (elapsedMs < 500 ? 0.268f : 0.0003f) ? 1 : 0;
}

void GmWalkDevMoveToPointer(const float pointer[2]) {
    if (!s_walk.player)
        return;
    float hit[2];
    uint32_t plane = 0;
    if (s_services->castRay(pointer, hit, &plane))
        s_services->devMoveTo(GmWalkPoint{hit[0], hit[1], plane, 0});
}

void GmWalkDevMoveToMapPoint(uint32_t index) {
    if (!s_walk.player)
        return;
    float point[2];
    if (s_services->missionPoint(index, point))
        s_services->devMoveTo(GmWalkPoint{point[0], point[1], 0, 0});
}

// ---- The time step ------------------------------------------------------------------

namespace {

// The held walk: button 0 alone, steering towards the ground under the pointer.
void HeldWalk(uint32_t now, bool point, const GmWalkPoint& placement) {
    if (!s_walk.holdMs)
        return;
    uint32_t elapsed = now - s_walk.holdMs;
    // Hold started at 1000 and now is 1760: 760 >= 750, so it steers. Once holdCam is up and
    // holdMs reset to now, it steers again every 100 ms.
    if (!(elapsed >= 750 || (s_walk.holdCam && elapsed >= 100)))
        return;
    // In point mode no move is sent, but the hold camera is still raised.
    if (!point) {
        float hit[2];
        uint32_t plane = 0;
        if (s_services->castRay(s_walk.pointer, hit, &plane)) {
            const float d[2] = {hit[0] - placement.x, hit[1] - placement.y};
            GmWalkSendMove(placement, d, kGmWalkMoveDistance, 1, 0, 1);
        }
    }
    if (!s_walk.holdCam) {
        s_services->camRequest(kGmWalkCamHold, 1);
        s_walk.holdCam = 1;
    }
    s_walk.holdMs = now;
}

void TurnAroundNow(const GmWalkPoint& placement) {
    s_walk.turnAround = 0;
    float d[2];
    if (!ViewDirection(d))
        return;
    const float facing[2] = {-d[0], -d[1]};
    // Zeroes the turn rate, then sends a short move opposite the flat camera direction and faces
    // that way.
    GmWalkSetTurnRate(0);
    GmWalkSendMove(placement, facing, kGmWalkTurnAroundDistance, 1, 0, 1);
    s_services->setFacing(facing);
}

void Analog(uint32_t now, bool point, const GmWalkPoint& placement) {
    // Stick moves go out at most every 16 ms.
    bool due = !s_walk.analogMs || now - s_walk.analogMs >= 16;
    bool zero = s_walk.analog[0] == 0.0f && s_walk.analog[1] == 0.0f;
    if (!point && due && !zero) {
        float look[3] = {};
        s_services->camLook(look);
        // Stick (0, 1) gives pi/2 - pi/2, so the walk follows the camera's look angle; stick (1,
        // 0) walks 90 degrees clockwise of it.
        float angle = atan2f(s_walk.analog[1], s_walk.analog[0]) - 1.5707964f + atan2f(look[1], look[0]);
        const float d[2] = {cosf(angle), sinf(angle)};
        GmWalkSendMove(placement, d, kGmWalkMoveDistance, 1, 0, 1);
        s_walk.analogMs = now;
    }
    // The first call raises the analog camera. Once the stick returns to zero, the agent faces the
    // view, the request drops, the agent stops and the timer resets.
    if (!s_walk.analogCam) {
        s_services->camRequest(kGmWalkCamAnalog, 1);
        s_walk.analogCam = 1;
    } else if (zero) {
        FaceViewDirection();
        s_services->camRequest(kGmWalkCamAnalog, 0);
        GmWalkStop();
        s_walk.analogCam = 0;
        s_walk.analogMs = 0;
    }
}

// The turn factor while turning goes on during movement.
float TurnFactor(float held) {
    // Turning while moving speeds up in steps: a hold of 0.6 s gives 0.565, and from 1 s on the
    // full 1.0.
    if (held < 0.5f)
        return 0.425f;
    if (held < 0.75f)
        return 0.565f;
    if (held < 1.0f)
        return 0.752f;
    return 1.0f;
}

// Returns false when nothing is held and nothing was: the camera is left alone.
bool Keys(uint32_t now, float dt, bool point, AgentId agent, const GmWalkPoint& placement, float facing[2],
          uint32_t* moving) {
    // Holding button 2 turns the turn keys into strafes, unless the camera hold key is down.
    bool strafeMode = (s_walk.mouse & kGmWalkMouseButton2) && !s_services->camHoldKeyDown();
    // Auto-run, forward or both mouse bits of 0x5 give +1, and backward subtracts 1, so forward
    // plus backward gives 0.
    int32_t o = s_walk.autoRun || s_walk.forward || (s_walk.mouse & 0x5) == 0x5 ? 1 : 0;
    if (s_walk.backward)
        o -= 1;
    int32_t t = int32_t(s_walk.strafeRight) - int32_t(s_walk.strafeLeft);
    float m = 0;
    if (strafeMode) {
        t += int32_t(s_walk.turnRight) - int32_t(s_walk.turnLeft);
    } else if (!(o == 0 && t == 0 && (s_services->viewMoving(agent) || s_services->movementHeld()))) {
        m = float(int32_t(s_walk.turnLeft) - int32_t(s_walk.turnRight));
    }
    // Nothing held now or before: nothing to do, unless the camera still
    // follows a turn around, whose request must come down when it is over.
    if (o == 0 && t == 0 && m == 0 && s_walk.lastForward == 0 && s_walk.lastStrafe == 0 && s_walk.lastTurn == 0)
        return s_walk.movingCam || s_walk.turnAroundMs;
    // The camera is notified only on the first step of a key turn.
    if (m != 0 && s_walk.lastTurn == 0)
        s_services->camOnKeyTurn();
    *moving = o || t || m != 0;
    // Starting to walk or strafe snaps facing to the camera, unless the moving request is already
    // up or the hold key is down.
    if (!point && (o || t) && !s_walk.movingCam && !s_services->camHoldKeyDown()) {
        float d[2];
        if (ViewDirection(d)) {
            s_services->setFacing(d);
            facing[0] = d[0], facing[1] = d[1];
        }
    }
    // turnHold is 0 without a turn and infinite when turning in place (factor 1); only turning
    // while moving grows it by dt.
    if (m == 0) {
        s_walk.turnHold = 0;
    } else if (o == 0 && t == 0) {
        s_walk.turnHold = INFINITY;
    } else {
        m *= TurnFactor(s_walk.turnHold);
        s_walk.turnHold += dt;
    }
    if (!point && m != 0) {
        float angle = atan2f(facing[1], facing[0]) + m * dt * kGmWalkTurnSpeed;
        facing[0] = cosf(angle), facing[1] = sinf(angle);
        s_services->setFacing(facing);
    }
    const float f[2] = {float(o) * facing[0], float(o) * facing[1]};
    // The right-hand perpendicular: facing (1, 0) with t = 1 gives (0, -1).
    const float r[2] = {float(t) * facing[1], -float(t) * facing[0]};
    float v[2];
    if (t == 0) {
        v[0] = f[0], v[1] = f[1];
    } else if (o == 0) {
        v[0] = r[0], v[1] = r[1];
    } else {
        // Forward is weighted twice the strafe. Facing (1, 0), o = 1, t = 1 gives (2, -1)/sqrt 5;
        // backing up weights 1.
        float k = o > 0 ? 2.0f : 1.0f;
        v[0] = k * f[0] + r[0], v[1] = k * f[1] + r[1];
        Normalise(v);
    }
    if (!point) {
        bool turnChanged = m != s_walk.turnRate;
        // A change of either axis, or a turn just ending, always sends.
        bool must = o != s_walk.lastForward || t != s_walk.lastStrafe || (s_walk.lastTurn != 0 && m == 0);
        float toTarget[2] = {s_walk.lastTarget.x - placement.x, s_walk.lastTarget.y - placement.y};
        if (!must && (o || t)) {
            if (turnChanged) {
                must = true;
            } else if (!std::isfinite(s_walk.lastTarget.x) || !std::isfinite(s_walk.lastTarget.y)) {
                // Stopped since the last move (a held walk's release): no
                // target to measure against, so the keys still held send
                // their move again.
                must = true;
            } else if (toTarget[0] * toTarget[0] + toTarget[1] * toTarget[1] < 65536.0f) {
                // Within 256 units (65536 squared) of the last target the move is always renewed.
                must = true;
            } else {
                float unit[2] = {toTarget[0], toTarget[1]};
                Normalise(unit);
                const float deviation[2] = {v[0] - unit[0], v[1] - unit[1]};
                must = GmWalkRecheckDue(now - s_walk.lastSendMs, deviation) != 0;
            }
        }
        if (turnChanged)
            GmWalkSetTurnRate(m);
        if (must) {
            if (o == 0 && t == 0)
                GmWalkStop();
            else
                GmWalkSendMove(placement, v, kGmWalkMoveDistance, o, t, 1);
        } else if ((o || t) && now - s_walk.lastSendMs >= 50) {
            float unit[2] = {toTarget[0], toTarget[1]};
            Normalise(unit);
            float dx = v[0] - unit[0], dy = v[1] - unit[1];
            if (dx * dx + dy * dy >= 0.0003f)
                GmWalkSendMove(placement, v, kGmWalkMoveDistance, o, t, 0);
        }
        if (turnChanged || must)
            s_walk.lastSendMs = now;
    }
    // These remember this step's axes, so the next step detects changes and the all-zero early
    // return works.
    s_walk.lastForward = o;
    s_walk.lastStrafe = t;
    s_walk.lastTurn = m;
    return true;
}

}  // namespace

void GmWalkUpdate(float seconds) {
    uint32_t now = s_services->now();
    uint32_t moving = 0;
    // The clock is read even when there is no player, but nothing else happens.
    if (!s_walk.player)
        return;
    AgentId agent = s_services->playerAgent(s_walk.player);
    if (!agent || !s_services->hasView(agent))
        return;
    bool point = (s_walk.options & kGmWalkOptionPoint) != 0;
    GmWalkPoint placement{};
    s_services->placement(agent, &placement);
    float facing[2] = {};
    s_services->getFacing(facing);

    // The walk bit with neither button down is the held walk; it takes priority over turn-around,
    // analog and keys.
    if ((s_walk.mouse & kGmWalkMouseWalk) && !(s_walk.mouse & (kGmWalkMouseButton1 | kGmWalkMouseButton2))) {
        HeldWalk(now, point, placement);
    } else if (s_walk.turnAround) {
        TurnAroundNow(placement);
    } else if (s_walk.analogCam || s_walk.analog[0] != 0.0f || s_walk.analog[1] != 0.0f) {
        Analog(now, point, placement);
    } else if (!Keys(now, seconds, point, agent, placement, facing, &moving)) {
        return;
    }

    if (s_walk.turnAroundMs) {
        // The signed difference keeps the 500 ms window correct across clock wrap; during it the
        // agent counts as moving.
        if (int32_t(now - s_walk.turnAroundMs) < 500)
            moving = 1;
        else
            s_walk.turnAroundMs = 0;
    }
    // The request is raised or lowered only on a change, matching the movingCam flag.
    if (moving && !s_walk.movingCam)
        s_services->camRequest(kGmWalkCamMoving, 1);
    else if (!moving && s_walk.movingCam)
        s_services->camRequest(kGmWalkCamMoving, 0);
    s_walk.movingCam = moving;
}
