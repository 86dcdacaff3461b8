/*
 * Computes the cinematic camera from three keyed timelines of the script: polar camera (distance,
 * yaw, pitch), field of view and look-at point. In each timeline the cursor key lies at or before
 * the script clock. A next key with the interpolate flag blends toward its values by Fraction.
 * Keys of some kinds take the script's start values or the positions of bound character and
 * position tokens the first time they are reached. CinematicScriptGetCamera places the camera
 * around the look-at point from the stored polar values. CinematicCameraFromGame does the reverse
 * from the game camera's answer.
 */
#include "AvApi.h"
#include "AvCharScript.h"
#include "CiCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "MsCli.h"
#include <cmath>
#include <cstring>
#include <numbers>

using namespace CiScript;

constexpr float kPi = std::numbers::pi_v<float>;
// The limits below are π/6, π and 3π/4 radians. UpdateFov keeps timeline values up to π, but
// CinematicScriptGetCamera gives kDefaultFov for anything above 3π/4.
constexpr float kTwoPi = 6.2831855f;
// The widest field of view a timeline keeps, and the one the camera gives.
constexpr float kFovMin = 0.5235988f, kFovKeyMax = 3.1415927f, kFovCameraMax = 2.3561945f;

// Into [-pi, pi].
static float WrapAngle(float a) {
    // fmod keeps the sign of a, so one correction is enough. Examples: 7 becomes 0.717, and -4
    // becomes 2.283.
    a = std::fmod(a, kTwoPi);
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

// How far from the cursor's time to the next key's the clock stands, eased
// by the next key's flags.
static float Fraction(float t0, float t1, float clock, uint32_t flags) {
    // Equal times give 1, the next key's value. Passing keys keeps the clock between the two
    // times, so f stays in [0, 1). Example: f 0.5 eases in to 0.125 and eases out to about 0.794.
    float f = t1 == t0 ? 1.0f : (clock - t0) / (t1 - t0);
    if (flags & kKeyEaseIn)
        f = f * f * f;
    else if (flags & kKeyEaseOut)
        f = std::pow(f, 0.333f);
    return f;
}

// A cursor past the clock (a section whose first key comes late, or a
// clock set back by section 1) waits for the clock instead of running
// backwards; once logged per key.
template <class T>
static T* StepCursor(CTimeline<T>* timeline, float clock, const char* what) {
    T* cursor = timeline->Cursor();
    if (!cursor)
        return nullptr;
    // Returning null leaves the timeline's last output in place for this frame.
    if (cursor->time > clock) {
        if (!timeline->waitLogged)
            LogPrintfA(2, "CinematicScriptAdvance(): %s key at %g s lies after the clock at %g s", what,
                       double(cursor->time), double(clock));
        timeline->waitLogged = true;
        return nullptr;
    }
    return cursor;
}

// ---- Camera -----------------------------------------------------------------

static void ResolveCamera(const CinematicScript* script, CCameraKey* key) {
    // A kind-24 key takes the start polar values and is rewritten as kind 23, so it is filled only
    // once.
    if (key->kind != 24)
        return;
    key->distance = script->startPolar[0];
    key->yaw = script->startPolar[1];
    key->pitch = script->startPolar[2];
    key->kind = 23;
}

static void UpdateCamera(CinematicScript* script) {
    CTimeline<CCameraKey>& t = script->camera;
    if (!StepCursor(&t, script->clock, "camera"))
        return;
    // Passes every key whose time is not after the clock, so a long frame can skip several keys at
    // once.
    while (t.Next() && !(t.Next()->time > script->clock))
        t.Pass();
    CCameraKey* cursor = t.Cursor();
    ResolveCamera(script, cursor);
    float d = cursor->distance, yaw = cursor->yaw, pitch = cursor->pitch;
    CCameraKey* next = t.Next();
    if (next && (next->flags & kKeyInterpolate)) {
        ResolveCamera(script, next);
        const float y0 = WrapAngle(cursor->yaw);
        float y1 = WrapAngle(next->yaw);
        // The direction is chosen once and stored on the next key, so later frames do not flip it.
        // Example: y0 3.0 and y1 -3.0 give up = 0.283, so the turn goes up, and y1 becomes 3.283;
        // the yaw then crosses the ±π seam instead of swinging almost a full turn.
        if (!(next->flags & (kKeyTurnDown | kKeyTurnUp))) {
            // Upwards is the shorter way when it turns by at most pi.
            float up = y1 - y0;
            if (up < 0)
                up += kTwoPi;
            next->flags |= up <= kPi ? kKeyTurnUp : kKeyTurnDown;
        }
        if ((next->flags & kKeyTurnUp) && y1 < y0)
            y1 += kTwoPi;
        else if ((next->flags & kKeyTurnDown) && y1 > y0)
            y1 -= kTwoPi;
        const float f = Fraction(cursor->time, next->time, script->clock, next->flags);
        d = cursor->distance + (next->distance - cursor->distance) * f;
        yaw = y0 + (y1 - y0) * f;
        pitch = cursor->pitch + (next->pitch - cursor->pitch) * f;
    }
    // polar[3] is never written here; CinematicScriptGetCamera only logs its bits.
    script->polar[0] = d;
    script->polar[1] = yaw;
    script->polar[2] = pitch;
}

// ---- Field of view ----------------------------------------------------------

static void UpdateFov(CinematicScript* script) {
    CTimeline<CFovKey>& t = script->fovKeys;
    if (!StepCursor(&t, script->clock, "field-of-view"))
        return;
    while (t.Next() && !(t.Next()->time > script->clock))
        t.Pass();
    CFovKey* cursor = t.Cursor();
    // A kind-26 key takes the start field of view and becomes kind 25, as camera kind 24 does.
    if (cursor->kind == 26)
        cursor->value = script->startFov, cursor->kind = 25;
    float value = cursor->value;
    CFovKey* next = t.Next();
    if (next && (next->flags & kKeyInterpolate)) {
        if (next->kind == 26)
            next->value = script->startFov, next->kind = 25;
        const float f = Fraction(cursor->time, next->time, script->clock, next->flags);
        value = cursor->value + (next->value - cursor->value) * f;
    }
    // Keeps the view usable whatever the keys hold.
    if (!(value >= kFovMin && value <= kFovKeyMax))
        value = kDefaultFov;
    script->fov = value;
}

// ---- Look-at ----------------------------------------------------------------

static bool CharacterPoint(const CinematicScript* script, uint32_t token, float point[3]) {
    const CCharToken* c = CiScriptFindCharacter(script, token);
    if (!c) {
        LogPrintfA(2, "Character token %d unavailable for resolution", int32_t(token));
        return false;
    }
    // Fails without a log, so the key stays unresolved and is tried again on the next frame.
    if (!AvHasView(c->agent))
        return false;  // tried again while the key is pending
    const Vec3 p = AvGetPosition(c->agent);
    // The height is lowered by three quarters of the character's radius.
    point[0] = p.x, point[1] = p.y, point[2] = p.z - 0.75f * AvGetRadius(c->agent);
    return true;
}

static bool Resolve(const CinematicScript* script, CLookKey* key) {
    float point[3];
    switch (key->kind) {
    // Kinds 29 and 33 follow a character. Kind 30 takes a position token, and kind 31 takes one
    // lowered by a relative character's full radius. Any other kind uses the start look-at point.
    case 29:
    case 33:
        if (!CharacterPoint(script, key->token, point))
            return false;
        break;
    case 30:
    case 31: {
        const CPosToken* p = CiScriptFindPosition(script, key->token);
        if (!p) {
            LogPrintfA(2, "Position token %d unavailable for resolution", int32_t(key->token));
            return false;
        }
        memcpy(point, p->point, sizeof point);
        if (key->kind == 31) {
            const CCharToken* c = CiScriptFindCharacter(script, key->relative);
            if (!c) {
                LogPrintfW(2, L"Relative token %d unavailable for resolution", int32_t(key->relative));
                return false;
            }
            if (!AvHasView(c->agent))
                return false;
            point[2] -= AvGetRadius(c->agent);
        }
        break;
    }
    default:
        memcpy(point, script->startLookAt, sizeof point);
    }
    // The key's point and its resolved flag change only on success; a failure leaves the old
    // point.
    memcpy(key->point, point, sizeof point);
    key->flags |= kKeyResolved;
    return true;
}

static void UpdateLook(CinematicScript* script) {
    CTimeline<CLookKey>& t = script->look;
    if (!StepCursor(&t, script->clock, "look-at"))
        return;
    while (t.Next() && !(t.Next()->time > script->clock))
        t.Pass();
    // Resolved when reached (and tried again while it cannot be), and every
    // frame while it tracks and follows its character.
    CLookKey* cursor = t.Cursor();
    // A key that both tracks and follows resolves again every frame; any other key resolves only
    // until it succeeds.
    if ((cursor->flags & (kKeyTrack | kKeyFollow)) == (kKeyTrack | kKeyFollow) ||
        !(cursor->flags & kKeyResolved))
        Resolve(script, cursor);
    CLookKey* next = t.Next();
    const bool moving = next && (next->flags & kKeyInterpolate);
    // Set from the next key even when the cursor is unresolved, and reported by
    // CinematicScriptGetCamera as kCiCliCameraMoving.
    script->flags = moving ? script->flags | kCinematicMoving : script->flags & ~kCinematicMoving;
    if (!(cursor->flags & kKeyResolved))
        return;  // keeps the last point until the character shows
    float point[3];
    memcpy(point, cursor->point, sizeof point);
    // A following key stays on its character's point and does not blend toward the next key.
    if (moving && !(cursor->flags & kKeyFollow)) {
        if (!(next->flags & kKeyResolved) || (next->flags & kKeyTrack))
            Resolve(script, next);
        // An unresolved next key leaves the cursor's point as it is.
        if (next->flags & kKeyResolved) {
            const float f = Fraction(cursor->time, next->time, script->clock, next->flags);
            for (int i = 0; i < 3; ++i)
                point[i] += (next->point[i] - point[i]) * f;
        }
    }
    memcpy(script->lookAt, point, sizeof point);
}

void CiScriptUpdateTimelines(CinematicScript* script) {
    // Each update writes only its own outputs, the polar values, the field of view, or the look-at
    // point and the moving flag.
    UpdateCamera(script);
    UpdateFov(script);
    UpdateLook(script);
}

// ---- The camera -------------------------------------------------------------

void CinematicScriptGetCamera(CinematicScript* script, float camera[3], float lookAt[3], float* fov, uint32_t* flags) {
    ASSERT(script && camera && lookAt && fov && flags);
    memcpy(lookAt, script->lookAt, 3 * sizeof(float));
    const float d = script->polar[0], yaw = script->polar[1], pitch = script->polar[2];
    // A zero distance puts the camera on the look-at point, so the state is logged; the spare
    // polar value is printed as an integer.
    if (d == 0) {
        int32_t spare;
        memcpy(&spare, &script->polar[3], sizeof spare);
        LogPrintfW(2,
                   L"Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), "
                   L"flags=%x",
                   int32_t(MsCliGetMapId()), double(script->clock), double(lookAt[0]), double(lookAt[1]),
                   double(lookAt[2]), double(yaw), double(pitch), spare, double(script->startLookAt[0]),
                   double(script->startLookAt[1]), double(script->startLookAt[2]), script->flags);
    }
    // The point lies on a sphere around the look-at point, with a positive pitch below it.
    // Example: d 10, yaw 0 and pitch 0 give lookAt + (10, 0, 0), minus zOffset in z.
    camera[0] = lookAt[0] + d * std::cos(pitch) * std::cos(yaw);
    camera[1] = lookAt[1] + d * std::cos(pitch) * std::sin(yaw);
    camera[2] = lookAt[2] - d * std::sin(pitch) - script->zOffset;
    const float f = script->fov;
    *fov = f >= kFovMin && f <= kFovCameraMax ? f : kDefaultFov;
    *flags = (script->flags & kCinematicMoving) ? *flags | kCiCliCameraMoving : *flags & ~kCiCliCameraMoving;
}

void CinematicCameraFromGame(float polar[4], float* fov, float lookAt[3]) {
    ASSERT(polar && fov && lookAt);
    // Infinity marks a value no listener wrote.
    float camera[3] = {INFINITY, INFINITY, INFINITY};
    float look[3] = {INFINITY, INFINITY, INFINITY};
    // Seeded with the current field of view, so a listener that leaves it keeps *fov.
    float view = *fov;
    CiCliCameraQuery query = {camera, look, &view};
    FrBroadcast(kCiCliEventCameraQuery, &query);
    for (int i = 0; i < 3; ++i) {
        // One missing component aborts with the polar values, the field of view and the look-at
        // point untouched.
        if (!std::isfinite(camera[i]) || !std::isfinite(look[i])) {
            LogPrintfA(2, "CinematicCameraFromGame(): no game camera answered");
            return;
        }
    }
    const float dx = camera[0] - look[0], dy = camera[1] - look[1], dz = camera[2] - look[2];
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dx == 0 && dy == 0) {
        // No yaw to take: the polar stays as it was.
        LogPrintfA(2, "CinematicCameraFromGame(): the game camera stands straight above its target");
        return;
    }
    polar[0] = r;
    // The inverse of CinematicScriptGetCamera when zOffset is 0. Example: camera (0, 10, -10)
    // around the origin gives r 14.14, yaw π/2 and pitch π/4.
    polar[1] = WrapAngle(std::atan2(dy / r, dx / r));
    polar[2] = WrapAngle(std::asin(-dz / r));
    // Written only on success; polar[3] is left as it was.
    memcpy(lookAt, look, sizeof look);
    if (std::isfinite(view))
        *fov = view;
}
