/*
 * Holds the camera controllers for the modes that do not simply follow the character. Each
 * controller's Update feeds the rig once per frame and returns 0 when it cannot continue, such as
 * when the agent has no view or the cinematic gives no fov. Most constructors change the rig at
 * once (limits, pitch curve, flags, desired yaw and distance), and the matching Deactivate undoes
 * part of that, so a controller belongs to exactly the span of its mode. The factory functions at
 * the end create controllers with new, and GmCamGetFlySpeeds reads the fly controller's state back
 * out.
 */
#include "GmCamLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Map.h"
#include <cmath>
#include <cstdio>

// The controllers of the modes that do not simply follow the character:
// the cinematic camera, the slow orbit, the free-flying developer camera,
// and the watch and observer cameras that look on from afar.

namespace {

const GmCamServices* Sv() { return GmCamGetServices(); }
GmCamShared& Shared() { return *GmCamGetShared(); }
// A zero agent counts as not live without asking the services.
uint32_t Live(AgentId agent) { return agent && Sv()->hasView(agent); }

class CGmCamCinematic : public CGmCamController {
public:
    uint32_t Update(CGmCamRig* rig, float dt, AgentId) override {
        float eye[3], target[3], fov = 0;
        uint32_t flags = 0;
        // cinematicStep fills eye, target, fov and flags. Flag value 1 sets cinematicDone, and
        // flag value 2 selects smoothing in GmCamRigSetDirect.
        Sv()->cinematicStep(eye, target, dt, &fov, &flags);
        // The script's camera comes from the server.
        if (!(fov > 0.0f)) {
            // A zero, negative or NaN fov leaves the rig untouched and returns 0, but a finished
            // flag is still recorded.
            LogPrintfA(2, "GmCamUpdate(): the cinematic's camera has no field of view");
            if (flags & 1)
                Shared().cinematicDone = 1;
            return 0;
        }
        GmCamRigSetDirect(rig, dt, eye, target, fov, flags & 2 ? 1 : 0);
        if (flags & 1)
            Shared().cinematicDone = 1;
        return 1;
    }
    // Rotation and zoom input are ignored while a cinematic runs.
    void RotateInput(CGmCamRig*, uint32_t, float, float) override {}
    void ZoomSteps(CGmCamRig*, int32_t) override {}
};

class CGmCamOrbit : public CGmCamController {
public:
    CGmCamOrbit(CGmCamRig* rig, const float facing[2]) {
        float a0 = atan2f(facing[1], facing[0]);
        float a1 = std::isfinite(rig->eye.current[0]) ? GmCamRigViewAngle(rig)
                                                       : (std::isfinite(rig->desiredYaw) ? rig->desiredYaw : a0);
        // sign_ sets the auto-orbit direction from the facing a0 and the view a1. When the raw
        // difference is under pi, the direction follows which angle is greater; beyond pi it
        // flips, because the angles straddle the wrap. Example: a0 1.0 and a1 0.0 give sign_ -1.
        bool greater = a0 > a1;
        bool near = fabsf(a0 - a1) < kGmCamPi;
        sign_ = greater != near ? -1.0f : 1.0f;
        // Stopping saving sets desired yaw to the current view and desired distance to 700 without
        // touching the saved copies.
        GmCamRigSetMinDistance(rig, 150.0f);
        GmCamRigSetPitchCurve(rig, 0.2617994f, 0.7853982f, 150.0f, 700.0f);
        GmCamRigStopSaving(rig, a1, 700.0f);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        // Until any rotation or zoom input, desired yaw creeps by 0.04 per unit of dt in sign_'s
        // direction.
        if (autoOrbit_ != 0.0f)
            GmCamRigAddYaw(rig, dt * sign_ * 0.04f, 0);
        // The height offset aims for 0 when charState bit 0x10 is set, otherwise -0.92 of the
        // agent's height. It moves at most 100 per unit of dt, so a switch is gradual.
        float goal = Sv()->charState(agent) & 0x10 ? 0.0f : -0.92f * Sv()->height(agent);
        float step = 100.0f * dt;
        height_ = goal > height_ ? fminf(height_ + step, goal) : fmaxf(height_ - step, goal);
        float target[3], facing[2];
        Sv()->position(agent, target);
        target[2] += height_;
        Sv()->facing(agent, facing);
        // Rate 0.2 makes the orbit ease slowly; once a later mode passes 6, GmCamRigUpdate eases
        // the rate back up.
        GmCamRigUpdate(rig, dt, 0.2f, target, facing, Shared().fov);
        return 1;
    }
    // Only the minimum distance is restored; the orbit's pitch curve stays until something sets
    // another.
    void Deactivate(CGmCamRig* rig) override { GmCamRigSetMinDistance(rig, 25.0f); }
    void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) override {
        // Any input stops the auto-orbit for the rest of this controller's life and frees pitch
        // from the curve.
        autoOrbit_ = 0;
        GmCamRigFreePitch(rig);
        GmCamBaseRotate(rig, flags, a, b);
    }
    void ZoomSteps(CGmCamRig* rig, int32_t steps) override {
        autoOrbit_ = 0;
        GmCamRigFreePitch(rig);
        GmCamBaseZoom(rig, steps);
    }

private:
    float sign_ = 1.0f;
    float autoOrbit_ = 1.0f;
    float height_ = 0.0f;
};

constexpr float kFlyFov = 1.3089969f;

class CGmCamFly : public CGmCamController {
public:
    // Flying starts at the current eye, or at the origin if that is not finite. Saved yaw and
    // distance come back, and sight and ground checks are switched off.
    explicit CGmCamFly(CGmCamRig* rig) {
        for (uint32_t k = 0; k < 3; ++k)
            position[k] = rig->eye.current[k];
        if (!std::isfinite(position[0]))
            position[0] = position[1] = position[2] = 0.0f;
        GmCamRigSetHeight(rig, 0.0f);
        GmCamRigRestoreSaved(rig);
        rig->flags |= kGmRigNoSight | kGmRigNoGround;
        // Flying far shows the ground far off.
        if (MapIsLoaded())
            MapSetTerrainDetail(1);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        uint32_t keys = Shared().flyKeys;
        // Turns apply immediately with no easing, scaled from turnSpeed by 0.0008726647.
        float turn = dt * turnSpeed * 0.0008726647f;
        if (keys & 0x80)
            GmCamRigAddYaw(rig, turn, 1);
        if (keys & 0x100)
            GmCamRigAddYaw(rig, -turn, 1);
        if (keys & 0x200)
            GmCamRigAddPitch(rig, turn, 1);
        if (keys & 0x400)
            GmCamRigAddPitch(rig, -turn, 1);

        // Forward is the unit vector from eye to target, and side is that vector turned a quarter
        // turn in the xy plane with no z, so strafing stays level. If eye and target coincide or
        // are not finite, these moves are skipped.
        float d[3] = {rig->target.current[0] - rig->eye.current[0], rig->target.current[1] - rig->eye.current[1],
                      rig->target.current[2] - rig->eye.current[2]};
        float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (std::isfinite(length) && length > 0.0f) {
            float step = moveSpeed * dt;
            for (float& v : d)
                v /= length;
            if (keys & 0x01)
                Move(d, step);
            if (keys & 0x02)
                Move(d, -step);
            const float side[3] = {-d[1], d[0], 0.0f};
            if (keys & 0x04)
                Move(side, step);
            if (keys & 0x08)
                Move(side, -step);
        }
        // Vertical keys move at a fifth of moveSpeed; 0x10 subtracts from z and 0x20 adds to it.
        if (keys & 0x10)
            position[2] -= dt * moveSpeed * 0.2f;
        if (keys & 0x20)
            position[2] += dt * moveSpeed * 0.2f;

        float s = Shared().flyScale;
        // Move speed grows while any of the six keys in 0x3f is held, and turn speed while any of
        // the four keys in 0x780 is held; both decay otherwise and are scaled by flyScale.
        moveSpeed = Accelerate(moveSpeed, keys & 0x3f, dt, s);
        turnSpeed = Accelerate(turnSpeed, keys & 0x780, dt, s);
        GmCamRigSetLimits(rig, 25.0f, 900.0f);

        // Key 0x40 prints only on the frame it goes down; the latch blocks repeats while it is
        // held.
        if (keys & 0x40) {
            if (!printLatch)
                Print(rig);
            printLatch = 1;
        } else {
            printLatch = 0;
        }
        const float facing[2] = {1.0f, 0.0f};
        // The fly position is the followed point, and the fixed facing matters only when desired
        // yaw is not finite.
        GmCamRigUpdate(rig, dt, 6.0f, position, facing, kFlyFov);
        return 1;
    }
    // Limits need no restoring, since Update sets them to 25 to 900 each frame.
    void Deactivate(CGmCamRig* rig) override {
        if (MapIsLoaded())
            MapSetTerrainDetail(0);
        rig->flags &= ~(kGmRigNoSight | kGmRigNoGround);
    }
    void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) override {
        GmCamFollowRotate(rig, flags, a, b);
    }
    void ZoomSteps(CGmCamRig* rig, int32_t steps) override {
        GmCamBaseZoom(rig, steps);
        GmCamRigTurnCharacter(rig);
    }

    // These are public so that GmCamGetFlySpeeds can read them.
    float position[3];
    float moveSpeed = 50.0f;
    float turnSpeed = 50.0f;
    uint32_t printLatch = 0;

private:
    void Move(const float direction[3], float step) {
        for (uint32_t k = 0; k < 3; ++k)
            position[k] += direction[k] * step;
    }
    // Speeds up by 1750 a second while a key is held, and down twice as fast.
    static float Accelerate(float speed, uint32_t held, float dt, float scale) {
        // Example at scale 1: from 50, holding for 1 s reaches 1800 (the cap is 5000), and
        // releasing for 0.5 s falls back to the floor of 50.
        if (held)
            return fminf(speed + dt * scale * 1750.0f, scale * 5000.0f);
        return fmaxf(speed - dt * scale * 3500.0f, scale * 50.0f);
    }
    static void Print(const CGmCamRig* rig) {
        const float* t = rig->target.current;
        const float* e = rig->eye.current;
        float dx = t[0] - e[0], dy = t[1] - e[1], dz = t[2] - e[2];
        float distance = sqrtf(dx * dx + dy * dy + dz * dz);
        // Yaw is the eye-to-target heading minus pi, in degrees, shifted into 0 to 360.
        float yaw = (atan2f(dy, dx) - kGmCamPi) * 57.295776f;
        if (yaw < 0.0f)
            yaw += 360.0f;
        float elevation = distance > 0.0f ? asinf(dz / distance) * 57.295776f : 0.0f;
        wchar_t line[256];
        swprintf(line, 256,
                 L"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
                 L"ViewDistance: (%.0f)    Fov: (%.0f)",
                 double(t[0]), double(t[1]), double(t[2]), double(e[0]), double(e[1]), double(e[2]), double(yaw),
                 double(elevation), double(distance), double(rig->fov.current * 57.295776f));
        Sv()->showLine(line);
    }
};

// Where the watched agent or player stands, raised by 100. An agent the
// server named may have no view yet: the camera then starts where the rig
// looks (the origin before it has looked anywhere) and moves to the agent
// once its view comes.
void StartPoint(const CGmCamRig* rig, AgentId agent, uint32_t player, float out[3]) {
    if (agent && Live(agent)) {
        Sv()->position(agent, out);
        out[2] -= 100.0f;
        return;
    }
    float at[2] = {0, 0};
    // For a known player, its ground point is offset by 100 in the same way as an agent's
    // position.
    if (!Sv()->playerPosition(player, at)) {
        // The rebuild makes no camera for an unknown player it watches alone.
        ASSERT(agent);
        const bool looked = std::isfinite(rig->target.current[0]);
        for (uint32_t k = 0; k < 3; ++k)
            out[k] = looked ? rig->target.current[k] : 0.0f;
        return;
    }
    out[0] = at[0];
    out[1] = at[1];
    out[2] = GmCamGroundAltitude(at[0], at[1]) - 100.0f;
}

void PlaceSmoother(const CGmCamRig* rig, const float start[3], GmCamSmoother* s) {
    // The smoother starts where the rig already looks and has the start point as its goal, so the
    // new mode glides from the old view.
    const float* from = std::isfinite(rig->target.current[0]) ? rig->target.current : start;
    for (uint32_t k = 0; k < 3; ++k) {
        s->current[k] = from[k];
        s->goal[k] = start[k];
    }
}

class CGmCamWatch : public CGmCamController {
public:
    CGmCamWatch(CGmCamRig* rig, AgentId agent, uint32_t player) : agent_(agent) {
        // Watch uses limits of 150 to 1400 and a high eye with no sight checks. Only when saving
        // was on does it set its own pitch curve, height 0 and distance 700, keeping the current
        // view direction.
        GmCamRigSetLimits(rig, 150.0f, 1400.0f);
        rig->flags |= kGmRigNoSight | kGmRigHighEye;
        if (rig->flags & kGmRigSaving) {
            GmCamRigSetPitchCurve(rig, 0.2617994f, 0.6283185f, 150.0f, 1400.0f);
            GmCamRigSetHeight(rig, 0.0f);
            GmCamRigStopSaving(rig, GmCamRigViewAngle(rig), 700.0f);
        }
        float start[3];
        StartPoint(rig, agent, player, start);
        PlaceSmoother(rig, start, &point_);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        ASSERT(agent == agent_);
        // With no agent, the goal stays at the start point; with an agent, it follows the agent
        // offset by 100.
        float goal[3] = {point_.goal[0], point_.goal[1], point_.goal[2]};
        if (agent) {
            if (!Live(agent))
                return 0;
            Sv()->position(agent, goal);
            goal[2] -= 100.0f;
        }
        // Rate 2.5 with snap off, so even a long jump glides.
        GmCamSmootherStep(&point_, dt, INFINITY, 2.5f, goal, 0);
        const float facing[2] = {0.0f, 1.0f};
        GmCamRigUpdate(rig, dt, 6.0f, point_.current, facing, Shared().fov);
        return 1;
    }
    void Deactivate(CGmCamRig* rig) override {
        // Restores the limits and flags that GmCamRigInit starts with.
        GmCamRigSetLimits(rig, 25.0f, 900.0f);
        rig->flags &= ~(kGmRigNoSight | kGmRigHighEye);
    }

private:
    AgentId agent_;
    GmCamSmoother point_;
};

class CGmCamObserve : public CGmCamController {
public:
    CGmCamObserve(CGmCamRig* rig, AgentId agent, uint32_t player) : agent_(agent) {
        // Same setup as the watch camera, but with limits of 500 to 2250, a steeper curve and
        // desired distance 500.
        GmCamRigSetLimits(rig, 500.0f, 2250.0f);
        rig->flags |= kGmRigNoSight | kGmRigHighEye;
        if (rig->flags & kGmRigSaving) {
            GmCamRigSetPitchCurve(rig, 0.3926991f, 0.7853982f, 500.0f, 2250.0f);
            GmCamRigSetHeight(rig, 0.0f);
            GmCamRigStopSaving(rig, GmCamRigViewAngle(rig), 500.0f);
        }
        float start[3];
        StartPoint(rig, agent, player, start);
        PlaceSmoother(rig, start, &point_);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        ASSERT(agent == agent_);
        float centre[3] = {point_.goal[0], point_.goal[1], point_.goal[2]};
        if (agent) {
            if (!Live(agent))
                return 0;
            Sv()->position(agent, centre);
        }
        float near[3];
        // A result equal to the stored goal is taken as already offset and is left alone; any
        // other result is offset by 100.
        GmCamGroupCentre(centre, 0.0f, 168.0f, 0, 0, &list_, near);
        if (near[0] != point_.goal[0] || near[1] != point_.goal[1] || near[2] != point_.goal[2])
            near[2] -= 100.0f;
        float far[3];
        GmCamGroupCentre(near, 1000.0f, 2000.0f, agent ? 1 : 0, agent ? Sv()->kindCode(agent) : 0, &list_, far);

        // Where the other group stands far off, the camera looks its way.
        float look[2] = {near[0], near[1]};
        float fx = far[0] - near[0], fy = far[1] - near[1];
        // When the far group is more than 1000 away horizontally (1000000 squared), the look point
        // shifts 600 toward it. The direction is rounded to the nearest eighth of a turn, so small
        // moves do not swing the view.
        if (fx * fx + fy * fy > 1000000.0f) {
            const float kEighth = kGmCamPi / 4.0f;
            float angle = roundf(atan2f(fy, fx) / kEighth) * kEighth;
            look[0] += 600.0f * cosf(angle);
            look[1] += 600.0f * sinf(angle);
        }
        float sx = point_.current[0] - near[0], sy = point_.current[1] - near[1], sz = point_.current[2] - near[2];
        // The camera pulls out to 2250 when the smoothed point is 2000 or more from near, and
        // otherwise aims for 500.
        float goalDistance = sx * sx + sy * sy + sz * sz >= 4000000.0f ? 2250.0f : 500.0f;
        float goalYaw = atan2f(look[1] - rig->eye.current[1], look[0] - rig->eye.current[0]);
        // A non-finite aim, as from an eye never placed, keeps the current desired yaw.
        if (!std::isfinite(goalYaw))
            goalYaw = rig->desiredYaw;
        float goalPitch = GmCamRigCurvePitch(rig, goalDistance);

        float yawError = GmCamWrapAngle(goalYaw - rig->desiredYaw);
        float pitchError = goalPitch - rig->desiredPitch;
        float distanceError = goalDistance - rig->desiredDistance;
        // yawFactor_ climbs to 2 while the yaw error exceeds 0.19634955 and decays to 0 inside
        // that band, so small errors gradually stop being corrected.
        if (fabsf(yawError) <= 0.19634955f)
            yawFactor_ = fmaxf(yawFactor_ - dt, 0.0f);
        else
            yawFactor_ = fminf(yawFactor_ + dt, 2.0f);
        // Turning by itself stops for 2 s after input and returns over 5.
        float input = rig->timers[kGmTimerInput];
        float ease = input >= 7.0f ? 1.0f : fmaxf(input - 2.0f, 0.0f) * 0.2f;
        // Example: input 4.5 gives ease 0.5, so at dt 0.1 pitch and distance close 5% of their
        // error.
        float k = fminf(ease * dt, 1.0f);
        // A NaN error is skipped rather than added to the desired yaw.
        if (std::isfinite(yawError))
            GmCamRigAddYaw(rig, fminf(ease * yawFactor_ * dt, 1.0f) * yawError, 0);
        GmCamRigAddPitch(rig, k * pitchError, 0);
        GmCamRigAddDistance(rig, k * distanceError, 0);

        // followFactor_ decays to 0 while the point is within 168 of near (28224 squared), so it
        // stops chasing small shifts, and climbs to 2 beyond that.
        if (sx * sx + sy * sy + sz * sz <= 28224.0f)
            followFactor_ = fmaxf(followFactor_ - dt, 0.0f);
        else
            followFactor_ = fminf(followFactor_ + dt, 2.0f);
        float reach = rig->desiredDistance * 0.002f;
        // Speed grows with the square of desired distance: 500 gives 1 x 300 = 300, capped at 1800
        // from about 1225 on.
        float speed = fminf(reach * reach, 6.0f) * 300.0f;
        GmCamSmootherStep(&point_, dt, speed, followFactor_ * 0.8f, near, 0);
        const float facing[2] = {0.0f, 1.0f};
        GmCamRigUpdate(rig, dt, 6.0f, point_.current, facing, Shared().fov);
        return 1;
    }
    void Deactivate(CGmCamRig* rig) override {
        GmCamRigSetLimits(rig, 25.0f, 900.0f);
        rig->flags &= ~(kGmRigNoSight | kGmRigHighEye);
    }

private:
    AgentId agent_;
    float yawFactor_ = 1.0f;
    float followFactor_ = 1.0f;
    // A scratch list reused by both group queries, constructed with 64.
    Array<AgentId> list_{64};
    GmCamSmoother point_;
};

}  // namespace

// The controllers are created with new; every constructor except the cinematic's changes the rig
// immediately.
CGmCamController* GmCamNewCinematic() { return new CGmCamCinematic(); }
CGmCamController* GmCamNewOrbit(CGmCamRig* rig, const float facing[2]) { return new CGmCamOrbit(rig, facing); }
CGmCamController* GmCamNewFly(CGmCamRig* rig) { return new CGmCamFly(rig); }
CGmCamController* GmCamNewWatch(CGmCamRig* rig, AgentId agent, uint32_t player) {
    return new CGmCamWatch(rig, agent, player);
}
CGmCamController* GmCamNewObserve(CGmCamRig* rig, AgentId agent, uint32_t player) {
    return new CGmCamObserve(rig, agent, player);
}

uint32_t GmCamGetFlySpeeds(GmCamFlySpeeds* out) {
    // Returns 0 outside fly mode or without a controller. The cast relies on the fly-mode
    // controller being a CGmCamFly.
    if (GmCamGetMode() != kGmCamModeFly || !GmCamGetController())
        return 0;
    const auto* fly = static_cast<const CGmCamFly*>(GmCamGetController());
    out->move = fly->moveSpeed;
    out->turn = fly->turnSpeed;
    for (uint32_t k = 0; k < 3; ++k)
        out->position[k] = fly->position[k];
    return 1;
}
