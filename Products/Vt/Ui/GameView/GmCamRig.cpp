/*
 * Drives a third-person camera rig. Setters change the desired yaw, pitch, distance and height.
 * Each frame, GmCamRigUpdate eases the current values toward those desired values, places an eye,
 * a mirrored eye and a target around the followed point, keeps them clear of the ground and the
 * terrain, and passes the three points through smoothers. GmCamRigSetDirect instead takes the eye
 * and target from the caller and swings the eye around the target. While the saving flag is set,
 * yaw and distance changes are also copied into saved values; GmCamRigRestoreSaved brings those
 * back and GmCamRigStopSaving ends the copying.
 */
#include "GmCamLocal.h"
#include "EdError.h"
#include "Map.h"
#include <algorithm>
#include <cmath>

// ---- Angles -------------------------------------------------------------------

float GmCamWrapAngle(float angle) {
    // NaN and infinities are returned unchanged; an infinity would never leave the loops below.
    if (!std::isfinite(angle))
        return angle;
    // Far-off values are brought near first, so the loops below stay short.
    if (fabsf(angle) > 9.424778f)
        angle = fmodf(angle, kGmCamTwoPi);
    // Example: 4.0 is under the threshold, so fmodf is skipped and one pass here gives 4.0 - 2pi,
    // about -2.283; results end in [-pi, pi].
    while (angle > kGmCamPi)
        angle -= kGmCamTwoPi;
    while (angle < -kGmCamPi)
        angle += kGmCamTwoPi;
    return angle;
}

// The short way round; the result is not wrapped again.
float GmCamLerpAngle(float current, float goal, float k) {
    current = GmCamWrapAngle(current);
    goal = GmCamWrapAngle(goal);
    // When the two angles are more than pi apart, the smaller is raised by 2pi. Example: current
    // 3.0, goal -3.0 gives current - goal = 6.0, so goal becomes about 3.283, and k = 0.5 yields
    // about 3.142 rather than 0.
    if (goal - current > kGmCamPi)
        current += kGmCamTwoPi;
    else if (current - goal > kGmCamPi)
        goal += kGmCamTwoPi;
    return current + (goal - current) * k;
}

static float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// ---- Rig operations -------------------------------------------------------------

// A desired yaw that moves by itself keeps the current yaw within pi of it,
// so the step turns the short way.
static void DesiredYawChanged(CGmCamRig* rig, uint32_t immediate) {
    // While saving is on, every change of desired yaw is copied to savedYaw, whether or not it is
    // immediate.
    if (rig->flags & kGmRigSaving)
        rig->savedYaw = rig->desiredYaw;
    if (immediate) {
        rig->yaw = rig->desiredYaw;
        return;
    }
    // A non-finite yaw is left alone here; GmCamRigUpdate replaces it with the desired yaw.
    if (!std::isfinite(rig->yaw))
        return;
    // Example: yaw 3.0 and desired -3.0 differ by 6.0, so yaw becomes about -3.283, only 0.283
    // short of the goal.
    if (rig->yaw - rig->desiredYaw > kGmCamPi)
        rig->yaw -= kGmCamTwoPi;
    else if (rig->desiredYaw - rig->yaw > kGmCamPi)
        rig->yaw += kGmCamTwoPi;
}

void GmCamRigSetYaw(CGmCamRig* rig, float yaw, uint32_t immediate) {
    rig->desiredYaw = yaw;
    DesiredYawChanged(rig, immediate);
}

// The rig eases toward the direction given by x and y rather than snapping to it.
void GmCamRigFaceDirection(CGmCamRig* rig, float x, float y) { GmCamRigSetYaw(rig, atan2f(y, x), 0); }

void GmCamRigAddYaw(CGmCamRig* rig, float delta, uint32_t immediate) {
    // Only one 2pi correction is made, so the result stays in [-pi, pi] when desiredYaw already is
    // and delta is at most 2pi in size.
    float yaw = rig->desiredYaw + delta;
    if (yaw > kGmCamPi)
        yaw -= kGmCamTwoPi;
    else if (yaw < -kGmCamPi)
        yaw += kGmCamTwoPi;
    rig->desiredYaw = yaw;
    DesiredYawChanged(rig, immediate);
}

void GmCamRigAddPitch(CGmCamRig* rig, float delta, uint32_t immediate) {
    constexpr float kLimit = 0.9424779f;
    // Setting pitch by hand turns the distance-driven curve off, so GmCamRigUpdate stops
    // overwriting desiredPitch until GmCamRigSetPitchCurve is called again.
    rig->freePitch = 1;
    rig->desiredPitch = std::clamp(rig->desiredPitch + delta, -kLimit, kLimit);
    if (immediate)
        rig->pitch = rig->desiredPitch;
}

void GmCamRigAddDistance(CGmCamRig* rig, float delta, uint32_t immediate) {
    float d = rig->desiredDistance + delta;
    // The maximum is applied last, so if the limits cross, maxDistance wins. A non-immediate
    // change leaves distance to the easing in GmCamRigUpdate.
    d = fmaxf(d, rig->minDistance);
    d = fminf(d, rig->maxDistance);
    rig->desiredDistance = d;
    if (rig->flags & kGmRigSaving)
        rig->savedDistance = d;
    if (immediate)
        rig->distance = d;
}

void GmCamRigSetMinDistance(CGmCamRig* rig, float distance) { rig->minDistance = distance; }
void GmCamRigSetMaxDistance(CGmCamRig* rig, float distance) { rig->maxDistance = distance; }
// The limits are stored without checking them against each other. GmCamRigUpdate clamps
// desiredDistance to them again on its next call.
void GmCamRigSetLimits(CGmCamRig* rig, float minimum, float maximum) {
    rig->minDistance = minimum;
    rig->maxDistance = maximum;
}
// Only the desired height is set; GmCamRigUpdate eases height toward it.
void GmCamRigSetHeight(CGmCamRig* rig, float height) { rig->desiredHeight = height; }

void GmCamRigSetPitchCurve(CGmCamRig* rig, float nearPitch, float farPitch, float nearDistance, float farDistance) {
    rig->nearPitch = nearPitch;
    rig->farPitch = farPitch;
    rig->nearDistance = nearDistance;
    rig->farDistance = farDistance;
    // With the curve on, each GmCamRigUpdate derives desiredPitch from desiredDistance through
    // GmCamRigCurvePitch.
    rig->freePitch = 0;
}

void GmCamRigFreePitch(CGmCamRig* rig) { rig->freePitch = 1; }

// Only the desired values are restored, and the current ones ease toward them. Saving is switched
// back on, so later changes are copied again.
void GmCamRigRestoreSaved(CGmCamRig* rig) {
    rig->desiredDistance = rig->savedDistance;
    rig->desiredYaw = rig->savedYaw;
    rig->flags |= kGmRigSaving;
}

// Sets desired yaw and distance directly, bypassing DesiredYawChanged, and ends saving so the
// saved copies stay as they are.
void GmCamRigStopSaving(CGmCamRig* rig, float yaw, float distance) {
    rig->desiredYaw = yaw;
    rig->desiredDistance = distance;
    rig->flags &= ~kGmRigSaving;
}

static float FacingAngle(const float facing[2]) { return atan2f(facing[1], facing[0]); }

uint32_t GmCamRigIsBehind(const CGmCamRig* rig) {
    float facing[2];
    GmCamGetServices()->charFacing(facing);
    // The difference is wrapped first, so a yaw just above -pi and a facing just below pi still
    // compare as close.
    float difference = GmCamWrapAngle(rig->desiredYaw - FacingAngle(facing));
    return fabsf(difference) <= 0.017453293f ? 1 : 0;
}

void GmCamRigTurnCharacter(const CGmCamRig* rig) {
    // A non-finite yaw gives no direction, so the character's facing is left as it is.
    if (!std::isfinite(rig->desiredYaw))
        return;
    const float direction[2] = {cosf(rig->desiredYaw), sinf(rig->desiredYaw)};
    GmCamGetServices()->setCharFacing(direction);
}

float GmCamRigViewAngle(const CGmCamRig* rig) {
    float dx = rig->target.current[0] - rig->eye.current[0];
    float dy = rig->target.current[1] - rig->eye.current[1];
    // A non-finite difference gives 0 rather than an atan2f of it.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return 0.0f;
    return atan2f(dy, dx);
}

// Pitch from distance: the share grows with the distance's 0.35th power.
float GmCamRigCurvePitch(const CGmCamRig* rig, float distance) {
    // base is 1 at nearDistance, so the share is 0 at or below it (a NaN also fails the test) and
    // 1 at farDistance or beyond. Example with the defaults from GmCamRigInit: distance 400 gives
    // base 376, c about 7.97, f = 876^0.35, about 10.71, a share of about 0.72, and a pitch of
    // about 0.265.
    float base = distance + 1.0f - rig->nearDistance;
    float share;
    if (!(base > 1.0f)) {
        share = 0.0f;
    } else {
        float c = powf(base, 0.35f);
        float f = powf(rig->farDistance + 1.0f - rig->nearDistance, 0.35f);
        share = c >= f ? 1.0f : (c - 1.0f) / (f - 1.0f);
    }
    return rig->nearPitch + share * (rig->farPitch - rig->nearPitch);
}

// ---- Smoothers -------------------------------------------------------------------

void GmCamSmootherClear(GmCamSmoother* s) {
    // GmCamSmootherStep jumps straight to its next goal whenever current[0] is not finite.
    for (uint32_t k = 0; k < 3; ++k)
        s->current[k] = s->goal[k] = kGmCamUnset;
}

static float DistanceSq(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Moves current to p, or by dt x maxSpeed towards it when p lies further.
static void LimitedMove(float current[3], const float p[3], float dt, float maxSpeed) {
    // Squared lengths avoid a square root. A point within reach, or any point when maxSpeed is
    // INFINITY, is taken exactly. Otherwise the move is scaled by an estimated inverse square
    // root, so the length moved is only about reach, and a dt of 0 moves nothing.
    float reach = dt * maxSpeed;
    float d2 = DistanceSq(current, p);
    if (!(d2 > reach * reach)) {
        for (uint32_t k = 0; k < 3; ++k)
            current[k] = p[k];
        return;
    }
    float scale = reach * MathRsqrtEstimate(d2);
    for (uint32_t k = 0; k < 3; ++k)
        current[k] += (p[k] - current[k]) * scale;
}

void GmCamSmootherStep(GmCamSmoother* s, float dt, float maxSpeed, float rate, const float goal[3], uint32_t snap) {
    // A jump of 500 units or more is a cut, not a move (an unset goal too).
    if ((snap && !(DistanceSq(goal, s->goal) < 250000.0f)) || !std::isfinite(s->current[0])) {
        for (uint32_t k = 0; k < 3; ++k)
            s->current[k] = s->goal[k] = goal[k];
        return;
    }
    // The goal is stored before moving, so the next call's cut test compares against this frame's
    // goal. With snap 0, only a non-finite current causes a jump.
    for (uint32_t k = 0; k < 3; ++k)
        s->goal[k] = goal[k];
    // Each step covers dt times rate of the remaining gap, capped at all of it; rate 10 at dt
    // 0.016 covers 16%. LimitedMove then caps the speed.
    float share = Clamp01(dt * rate);
    float p[3];
    for (uint32_t k = 0; k < 3; ++k)
        p[k] = s->current[k] + share * (goal[k] - s->current[k]);
    LimitedMove(s->current, p, dt, maxSpeed);
}

// Distance, elevation and azimuth around the centre blended, so that a
// cinematic's eye swings round its target rather than cutting across.
static void OrbitStep(GmCamSmoother* s, float dt, const float centre[3], const float goal[3]) {
    // Without a current point or a finite centre there is nothing to orbit, so the goal is taken
    // at once.
    if (!std::isfinite(s->current[0]) || !std::isfinite(centre[0])) {
        for (uint32_t k = 0; k < 3; ++k)
            s->current[k] = s->goal[k] = goal[k];
        return;
    }
    for (uint32_t k = 0; k < 3; ++k)
        s->goal[k] = goal[k];
    // Elevation comes from the z share of the offset, clamped before asinf to guard against
    // rounding; a point on the centre gets elevation 0.
    auto polar = [&](const float p[3], float* d, float* elevation, float* azimuth) {
        float v[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        *d = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        *elevation = *d > 0.0f ? asinf(std::clamp(v[2] / *d, -1.0f, 1.0f)) : 0.0f;
        *azimuth = atan2f(v[1], v[0]);
    };
    float d0, e0, a0, d1, e1, a1;
    polar(s->current, &d0, &e0, &a0);
    polar(goal, &d1, &e1, &a1);
    // Uses a fixed rate of 10: dt 0.05 gives k 0.5, and a dt of 0.1 or more lands on the goal.
    float k = fminf(dt * 10.0f, 1.0f);
    // Azimuth blends the short way, while distance and elevation blend linearly, so the point
    // travels on an arc around the centre.
    float d = d0 + (d1 - d0) * k, e = e0 + (e1 - e0) * k, a = GmCamLerpAngle(a0, a1, k);
    const float p[3] = {centre[0] + d * cosf(e) * cosf(a), centre[1] + d * cosf(e) * sinf(a), centre[2] + d * sinf(e)};
    LimitedMove(s->current, p, dt, INFINITY);
}

// ---- The rig step -----------------------------------------------------------------

void GmCamRigUpdate(CGmCamRig* rig, float dt, float rate, const float targetPos[3], const float facing[2], float fov) {
    // Non-finite angles are filled in order. Desired yaw comes from the facing, then yaw and saved
    // yaw come from it, so a fresh rig starts looking along the facing with no turn.
    if (!std::isfinite(rig->desiredYaw))
        rig->desiredYaw = FacingAngle(facing);
    if (!std::isfinite(rig->yaw))
        rig->yaw = rig->desiredYaw;
    if (!std::isfinite(rig->savedYaw))
        rig->savedYaw = rig->desiredYaw;
    ASSERT(std::isfinite(rig->savedYaw));

    // Coming back to the usual rate from a slow one is gradual.
    if (rate == 6.0f)
        rate = rig->lastRate + fminf(dt, 1.0f) * (6.0f - rig->lastRate);
    // The rate is stored even when eased, so the next frame continues from it. Example: lastRate
    // 0.2 and dt 0.1 give 0.2 + 0.1 x 5.8 = 0.78. Only a rate of exactly 6 is eased; any other
    // rate takes effect at once.
    rig->lastRate = rate;

    // desiredDistance is clamped again each frame because the limits may have changed since it was
    // set.
    rig->desiredDistance = fmaxf(rig->desiredDistance, rig->minDistance);
    rig->desiredDistance = fminf(rig->desiredDistance, rig->maxDistance);
    if (!rig->freePitch)
        rig->desiredPitch = GmCamRigCurvePitch(rig, rig->desiredDistance);

    // One share k serves all four values, so they arrive together; pitch also uses the angle
    // blend.
    float k = Clamp01(rate * dt);
    rig->yaw = GmCamLerpAngle(rig->yaw, rig->desiredYaw, k);
    rig->pitch = GmCamLerpAngle(rig->pitch, rig->desiredPitch, k);
    rig->distance += (rig->desiredDistance - rig->distance) * k;
    rig->height += (rig->desiredHeight - rig->height) * k;

    // The eye never sinks more than 60 units below the target.
    if (rig->freePitch && rig->pitch < 0.0f) {
        // 60 / -sin(pitch) is the distance at which the drop reaches 60. Example: pitch -0.5 has
        // sin about -0.479, so distance is capped near 125. The 0.001 floor avoids dividing by
        // zero near pitch 0, and minDistance, applied last, overrides the cap.
        rig->distance = fminf(rig->distance, 60.0f / fmaxf(-sinf(rig->pitch), 0.001f));
        rig->distance = fmaxf(rig->distance, rig->minDistance);
    }

    float target[3] = {targetPos[0], targetPos[1], targetPos[2] + rig->height};
    // Target z is capped at -20, the same plane that the lift below enforces for the eyes.
    target[2] = fminf(target[2], -20.0f);

    const float u[2] = {cosf(rig->yaw), sinf(rig->yaw)};
    // The mirror is the point opposite the eye across the target, at the same distance. Unless
    // high-eye or no-ground is set, GmCamRigAimPitch chooses each pitch from the horizontal
    // direction running from the target to that point.
    float eyePitch = rig->pitch, mirrorPitch = rig->pitch;
    if (!(rig->flags & (kGmRigHighEye | kGmRigNoGround))) {
        const float behind[2] = {-u[0], -u[1]};
        eyePitch = GmCamRigAimPitch(rig, behind, rig->pitch, rig->distance, target);
        mirrorPitch = GmCamRigAimPitch(rig, u, rig->pitch, rig->distance, target);
    }
    float d = rig->distance;
    float eye[3] = {target[0] - d * cosf(eyePitch) * u[0], target[1] - d * cosf(eyePitch) * u[1],
                    target[2] - d * sinf(eyePitch)};
    float mirror[3] = {target[0] + d * cosf(mirrorPitch) * u[0], target[1] + d * cosf(mirrorPitch) * u[1],
                       target[2] - d * sinf(mirrorPitch)};

    if ((rig->flags & kGmRigHighEye) && !(rig->flags & kGmRigNoGround)) {
        // In high-eye mode each point's z is kept at or below the ground altitude under it minus
        // 100.
        eye[2] = fminf(eye[2], GmCamGroundAltitude(eye[0], eye[1]) - 100.0f);
        mirror[2] = fminf(mirror[2], GmCamGroundAltitude(mirror[0], mirror[1]) - 100.0f);
    }

    // Neither eye goes below the plane z = -20: all three rise together.
    float lift = fmaxf(fmaxf(eye[2] + 20.0f, mirror[2] + 20.0f), 0.0f);
    if (lift > 0.0f) {
        eye[2] -= lift;
        mirror[2] -= lift;
        target[2] -= lift;
    }

    // Sight checks run only with no no-sight flag, a distance over 55 and a loaded map. On a hit,
    // the eye is pulled in along the target-to-eye line to the reported fraction, and
    // GmCamTerrainClearance is then applied with 50.
    if (!(rig->flags & kGmRigNoSight) && rig->distance > 55.0f && MapIsLoaded()) {
        MapSegmentQuery query = {4, 1.0f, 0.0f};
        if (MapIntersectSegment(target, eye, &query)) {
            for (uint32_t i = 0; i < 3; ++i)
                eye[i] = target[i] + query.fraction * (eye[i] - target[i]);
        }
        GmCamTerrainClearance(eye, 50.0f);
    }

    // With snap on, any jump of 500 or more lands at once, so teleports are not animated.
    GmCamSmootherStep(&rig->eye, dt, INFINITY, 10.0f, eye, 1);
    GmCamSmootherStep(&rig->mirror, dt, INFINITY, 10.0f, mirror, 1);
    GmCamSmootherStep(&rig->target, dt, INFINITY, 10.0f, target, 1);
    rig->fov.goal = fov;
    // fov eases at a fixed rate of 10, whatever rate was passed.
    rig->fov.current += Clamp01(10.0f * dt) * (fov - rig->fov.current);

    // Every timer counts up by dt here; GmCamRigReset zeroes only the reset timer.
    for (float& timer : rig->timers)
        timer += dt;
}

void GmCamRigSetDirect(CGmCamRig* rig, float dt, const float eye[3], const float target[3], float fov,
                       uint32_t smooth) {
    // The eye is reflected through the target horizontally only; the mirror keeps the eye's z.
    const float mirror[3] = {2.0f * target[0] - eye[0], 2.0f * target[1] - eye[1], eye[2]};
    // Without smoothing, every point and the fov are set exactly, current and goal alike.
    if (!smooth) {
        for (uint32_t k = 0; k < 3; ++k) {
            rig->eye.current[k] = rig->eye.goal[k] = eye[k];
            rig->mirror.current[k] = rig->mirror.goal[k] = mirror[k];
            rig->target.current[k] = rig->target.goal[k] = target[k];
        }
        rig->fov.current = rig->fov.goal = fov;
        return;
    }
    // Eye and mirror orbit the new target, while the target itself moves under the usual snap
    // test.
    OrbitStep(&rig->eye, dt, target, eye);
    OrbitStep(&rig->mirror, dt, target, mirror);
    GmCamSmootherStep(&rig->target, dt, INFINITY, 10.0f, target, 1);
    rig->fov.goal = fov;
    rig->fov.current += Clamp01(10.0f * dt) * (fov - rig->fov.current);
}

void GmCamRigReset(CGmCamRig* rig, float fov) {
    // Distances, limits, the pitch curve and flags other than free-look are kept.
    rig->desiredYaw = rig->yaw = rig->savedYaw = kGmCamUnset;
    rig->lastRate = 6.0f;
    rig->timers[kGmTimerReset] = 0.0f;
    rig->height = rig->desiredHeight = 0.0f;
    rig->flags &= ~kGmRigFreeLook;
    rig->fov.current = rig->fov.goal = fov;
    GmCamSmootherClear(&rig->eye);
    GmCamSmootherClear(&rig->mirror);
    GmCamSmootherClear(&rig->target);
}

void GmCamRigInit(CGmCamRig* rig, float fov) {
    // The default curve runs from pitch -0.3926991 at 25 to 0.5235988 at 900, the same span as the
    // distance limits; pitch still starts free.
    rig->freePitch = 1;
    rig->farPitch = 0.5235988f;
    rig->farDistance = 900.0f;
    rig->nearPitch = -0.3926991f;
    rig->nearDistance = 25.0f;
    rig->pitch = 0.0f;
    rig->distance = 400.0f;
    rig->desiredDistance = rig->savedDistance = 400.0f;
    rig->desiredPitch = 0.224f;
    rig->minDistance = 25.0f;
    rig->maxDistance = 900.0f;
    rig->flags = 0;
    for (float& timer : rig->timers)
        timer = kGmCamUnset;
    // Reset runs after every timer is unset, then sets the reset timer back to 0.
    GmCamRigReset(rig, fov);
    rig->profile.Clear();
}

float GmCamGroundAltitude(float x, float y) {
    // Without a map, the ground is taken to be at altitude 0.
    if (!MapIsLoaded())
        return 0.0f;
    return MapGetAltitude(MapPlanePos{x, y, 0, nullptr}, 0.0f);
}
