/*
 * Builds the controllers that keep the camera on the followed agent, one class per mode, each made
 * by a GmCamNew* factory at the end. Every Update first checks that the agent has a view, then
 * works out a target point above it, picks how the yaw moves and how fast the rig smooths, sets
 * the distance limits and hands all of it to GmCamRigUpdate. First person lives in GmCamShared:
 * ZoomSteps sets it and counts zoom-outs, and FirstPersonStep leaves it or decays the count each
 * frame. Each controller tracks its own framing buffs through BuffAdded and BuffRemoved, and its
 * constructor restores the rig's saved yaw and distance.
 */
#include "GmCamLocal.h"
#include "EdError.h"
#include <cmath>

// The controllers that follow the controlled character (modes 0, 4, 5, 6
// and 9), with first person: zooming in to the closest distance in the
// follow camera puts the eye at the character's head until the player
// zooms out a few steps in quick succession.

namespace {

constexpr uint32_t kSkillFramed = 2504;  // a wide frame ahead of the character
constexpr uint32_t kSkillLifted = 3401;  // a raised target
// The distance the idle zoom-in eases toward; it never pulls the camera closer than this.
constexpr float kIdleDistance = 275.0f;

const GmCamServices* Sv() { return GmCamGetServices(); }
GmCamShared& Shared() { return *GmCamGetShared(); }

float Angle(const float v[2]) { return atan2f(v[1], v[0]); }

// Agent 0 fails without asking the services, so position() and facing() are only called for agents
// with a view.
uint32_t Live(AgentId agent) { return agent && Sv()->hasView(agent); }

// The buffs that change the framing.
struct BuffFlags {
    uint32_t framed = 0;
    uint32_t lifted = 0;
    void Added(uint32_t skill) {
        if (skill == kSkillFramed)
            framed = 1;
        else if (skill == kSkillLifted)
            lifted = 1;
    }
    void Removed(uint32_t skill) {
        if (skill == kSkillFramed)
            framed = 0;
        else if (skill == kSkillLifted)
            lifted = 0;
    }
};

// z grows downwards, so subtracting raises the point. framed wins over lifted. Otherwise the
// target sits at 92% of the agent's height, e.g. height 100 gives 92 units above its position. It
// drops to 33% only when lowStance is set (only CGmCamFollow passes 1) and charState has bit
// 0x2000.
void TargetPoint(AgentId agent, const BuffFlags& buffs, uint32_t lowStance, float out[3]) {
    Sv()->position(agent, out);
    if (buffs.framed) {
        float facing[2];
        Sv()->facing(agent, facing);
        out[0] += 150.0f * facing[0];
        out[1] += 150.0f * facing[1];
        out[2] -= 180.0f;
    } else if (buffs.lifted) {
        out[2] -= 80.0f;
    } else {
        float share = lowStance && (Sv()->charState(agent) & 0x2000) ? 0.33f : 0.92f;
        out[2] -= share * Sv()->height(agent);
    }
}

// First person wins over framed, and its 1 to 2 range holds the eye at the target.
void Limits(CGmCamRig* rig, const BuffFlags& buffs) {
    if (Shared().firstPerson)
        GmCamRigSetLimits(rig, 1.0f, 2.0f);
    else if (buffs.framed)
        GmCamRigSetLimits(rig, 400.0f, 550.0f);
    else
        GmCamRigSetLimits(rig, 25.0f, 900.0f);
}

// Limits without the first-person range, so a controller that is switched out never leaves the rig
// at 1 to 2 units.
void LimitsBack(CGmCamRig* rig, const BuffFlags& buffs) {
    if (buffs.framed)
        GmCamRigSetLimits(rig, 400.0f, 550.0f);
    else
        GmCamRigSetLimits(rig, 25.0f, 900.0f);
}

void ViewDirectionYaw(CGmCamRig* rig) { GmCamRigSetYaw(rig, GmCamRigViewAngle(rig), 1); }

// Timers are seconds since their last restart, and unset ones are INFINITY, so a rig with no input
// and no reset yet counts as settled.
uint32_t Settled(const CGmCamRig* rig) {
    return rig->timers[kGmTimerInput] >= 0.25f && rig->timers[kGmTimerReset] >= 0.25f;
}

// A smaller timer is more recent, so this is true only when the last walk came after the last
// input and the last interaction. An unset walk timer (INFINITY) never counts as walking.
uint32_t Walking(const CGmCamRig* rig) {
    return rig->timers[kGmTimerWalk] < rig->timers[kGmTimerInput] &&
           rig->timers[kGmTimerWalk] < rig->timers[kGmTimerInteract];
}

// With no character, charFacing gives (0, 0), and atan2f(0, 0) gives a yaw of 0.
void YawFromCharacter(CGmCamRig* rig) {
    float facing[2];
    Sv()->charFacing(facing);
    GmCamRigSetYaw(rig, Angle(facing), 0);
}

// Leaving first person takes more than two zoom-out steps before the
// counter decays (half a step a second).
void FirstPersonStep(CGmCamController* self, CGmCamRig* rig, float dt) {
    GmCamShared& shared = Shared();
    // It takes three quick steps: two give exactly 2.0, which does not leave. firstPerson is
    // cleared before the ZoomSteps call so that the step goes to the ordinary zoom and is not
    // counted again.
    if (shared.firstPerson && shared.zoomOut > 2.0f) {
        shared.firstPerson = 0;
        shared.zoomOut = 0;
        self->ZoomSteps(rig, -1);
    } else if (shared.zoomOut > 0.0f) {
        // At 0.5 a second, two counted steps fade in 4 s. The count is clamped at 0.
        shared.zoomOut = fmaxf(shared.zoomOut - dt * 0.5f, 0.0f);
    }
}

// In first person steps closer are ignored and steps away are counted.
void CountZoomOut(int32_t steps) {
    if (steps < 0)
        Shared().zoomOut += float(-steps);
}

// While the character walks, the camera swings behind it once and then
// turns the character with it.
void KeepBehind(CGmCamRig* rig, AgentId agent, uint32_t* behind) {
    // Away from walking, the latch just mirrors the rig, so the next walk starts from whether the
    // camera is already behind.
    if (!Walking(rig)) {
        *behind = GmCamRigIsBehind(rig);
        return;
    }
    // Once the camera is behind, it stays latched for the rest of the walk, even if the rig swings
    // away.
    if (!*behind && GmCamRigIsBehind(rig))
        *behind = 1;
    if (!*behind)
        return;
    float facing[2];
    Sv()->facing(agent, facing);
    Sv()->setCharFacing(facing);
    // The camera yaw follows the character only after recent steering; otherwise only the
    // character is turned.
    if (Sv()->steeredRecently())
        YawFromCharacter(rig);
}

void IdleZoomIn(CGmCamRig* rig, float dt) {
    // Idle means 60 s with no event and no interaction, and a zoom timer that was never started
    // (unset is INFINITY). The step is at most 5 units a second and never passes 275: at 300 with
    // dt 0.1 it moves -0.5, at 275.2 it moves -0.2.
    if (rig->timers[kGmTimerEvent] >= 60.0f && rig->timers[kGmTimerInteract] >= 60.0f &&
        !std::isfinite(rig->timers[kGmTimerZoom]) && rig->desiredDistance > kIdleDistance)
        GmCamRigAddDistance(rig, -fminf(5.0f * dt, rig->desiredDistance - kIdleDistance), 0);
}

// Faces the focus agent from the followed one; 0 when either is gone.
uint32_t FaceFocus(CGmCamRig* rig, AgentId agent, AgentId focus) {
    // Only focus is checked here; the callers have already checked the followed agent.
    if (!Live(focus))
        return 0;
    float from[3], to[3];
    Sv()->position(agent, from);
    Sv()->position(focus, to);
    GmCamRigSetYaw(rig, atan2f(to[1] - from[1], to[0] - from[0]), 0);
    return 1;
}

class CGmCamFollow : public CGmCamController {
public:
    // Once input and reset have settled, the yaw starts turning toward the character's facing (not
    // at once), so the camera does not jump on a mode change.
    CGmCamFollow(CGmCamRig* rig, AgentId focus) : focus_(focus) {
        GmCamRigRestoreSaved(rig);
        if (Settled(rig))
            YawFromCharacter(rig);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        FirstPersonStep(this, rig, dt);
        float target[3];
        TargetPoint(agent, buffs_, 1, target);
        // The rig smooths at 6 while following, and slows to 3 while turning toward a focus.
        float rate = 6.0f;
        if (focus_ && FaceFocus(rig, agent, focus_))
            rate = 3.0f;
        else
            KeepBehind(rig, agent, &behind_);
        Limits(rig, buffs_);
        float facing[2];
        Sv()->facing(agent, facing);
        GmCamRigUpdate(rig, dt, rate, target, facing, Shared().fov);
        return 1;
    }
    void BuffAdded(uint32_t skill) override { buffs_.Added(skill); }
    void BuffRemoved(uint32_t, uint32_t skill) override { buffs_.Removed(skill); }
    void Deactivate(CGmCamRig* rig) override { LimitsBack(rig, buffs_); }
    void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) override {
        GmCamFollowRotate(rig, flags, a, b);
    }
    // Zooming also turns the character to face the camera. A desired distance of exactly 25, the
    // ordinary minimum, puts the eye in first person.
    void ZoomSteps(CGmCamRig* rig, int32_t steps) override {
        if (Shared().firstPerson) {
            CountZoomOut(steps);
            return;
        }
        GmCamBaseZoom(rig, steps);
        GmCamRigTurnCharacter(rig);
        if (rig->desiredDistance == 25.0f)
            Shared().firstPerson = 1;
    }

private:
    AgentId focus_;
    BuffFlags buffs_;
    // Starts latched as behind, so the first walk turns the character at once.
    uint32_t behind_ = 1;
};

// The yaw follows the character client's facing, not the agent's, unless free look is on; the rig
// smooths at 8.
class CGmCamFollowZoom : public CGmCamController {
public:
    explicit CGmCamFollowZoom(CGmCamRig* rig) { GmCamRigRestoreSaved(rig); }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        FirstPersonStep(this, rig, dt);
        float target[3];
        TargetPoint(agent, buffs_, 0, target);
        if (Settled(rig) && !(rig->flags & kGmRigFreeLook))
            YawFromCharacter(rig);
        IdleZoomIn(rig, dt);
        Limits(rig, buffs_);
        float facing[2];
        Sv()->charFacing(facing);
        GmCamRigUpdate(rig, dt, 8.0f, target, facing, Shared().fov);
        return 1;
    }
    void BuffAdded(uint32_t skill) override { buffs_.Added(skill); }
    void BuffRemoved(uint32_t, uint32_t skill) override { buffs_.Removed(skill); }
    void Deactivate(CGmCamRig* rig) override { LimitsBack(rig, buffs_); }
    void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) override {
        GmCamBaseRotate(rig, flags, a, b);
        // Without free look, rotating the camera also turns the character.
        if (!(rig->flags & kGmRigFreeLook))
            GmCamRigTurnCharacter(rig);
    }
    void ZoomSteps(CGmCamRig* rig, int32_t steps) override {
        if (Shared().firstPerson)
            CountZoomOut(steps);
        else
            GmCamBaseZoom(rig, steps);
    }

private:
    BuffFlags buffs_;
};

// When not holding, the yaw tracks the agent's facing at the slow rate 0.7. When holding starts,
// the yaw is set at once to the current view angle so the view does not jump, and it then moves at
// 8. hold_ keeps last frame's state to spot that start, and only changes when there is no focus.
class CGmCamFollowFocus : public CGmCamController {
public:
    CGmCamFollowFocus(CGmCamRig* rig, AgentId focus) : focus_(focus) {
        GmCamRigRestoreSaved(rig);
        hold_ = Holding(rig);
    }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        float target[3];
        TargetPoint(agent, buffs_, 0, target);
        float facing[2];
        Sv()->facing(agent, facing);
        float rate = 0.7f;
        if (focus_ && FaceFocus(rig, agent, focus_)) {
            rate = 3.0f;
        } else {
            uint32_t holding = Holding(rig);
            if (holding) {
                if (!hold_)
                    GmCamRigSetYaw(rig, GmCamRigViewAngle(rig), 1);
                rate = 8.0f;
            } else {
                GmCamRigSetYaw(rig, Angle(facing), 0);
            }
            hold_ = holding;
        }
        Limits(rig, buffs_);
        GmCamRigUpdate(rig, dt, rate, target, facing, Shared().fov);
        return 1;
    }
    void BuffAdded(uint32_t skill) override { buffs_.Added(skill); }
    void BuffRemoved(uint32_t, uint32_t skill) override { buffs_.Removed(skill); }
    void Deactivate(CGmCamRig* rig) override {
        ViewDirectionYaw(rig);
        LimitsBack(rig, buffs_);
    }
    // Ignored while a focus is set. Otherwise both axes are scaled by the shared rotation speed
    // and one fixed factor, with the sign reversed, and not applied at once. flags play no part.
    void RotateInput(CGmCamRig* rig, uint32_t, float a, float b) override {
        if (focus_)
            return;
        float speed = Shared().rotationSpeed;
        if (a != 0.0f)
            GmCamRigAddYaw(rig, a * speed * -0.0013962634f, 0);
        if (b != 0.0f)
            GmCamRigAddPitch(rig, b * speed * -0.0013962634f, 0);
    }
    void ZoomSteps(CGmCamRig*, int32_t) override {}

private:
    // Holding means the hold preference is on, or input or a reset came within the last second.
    static uint32_t Holding(const CGmCamRig* rig) {
        return Sv()->holdPreference() || rig->timers[kGmTimerInput] < 1.0f || rig->timers[kGmTimerReset] < 1.0f;
    }
    AgentId focus_;
    BuffFlags buffs_;
    uint32_t hold_ = 0;
};

// Once settled, the yaw tracks the agent's facing at 0.8. Rotation and zoom input are ignored.
class CGmCamFollowFixed : public CGmCamController {
public:
    explicit CGmCamFollowFixed(CGmCamRig* rig) { GmCamRigRestoreSaved(rig); }
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        float target[3];
        TargetPoint(agent, buffs_, 0, target);
        float facing[2];
        Sv()->facing(agent, facing);
        if (Settled(rig))
            GmCamRigSetYaw(rig, Angle(facing), 0);
        IdleZoomIn(rig, dt);
        Limits(rig, buffs_);
        GmCamRigUpdate(rig, dt, 0.8f, target, facing, Shared().fov);
        return 1;
    }
    void BuffAdded(uint32_t skill) override { buffs_.Added(skill); }
    void BuffRemoved(uint32_t, uint32_t skill) override { buffs_.Removed(skill); }
    // The yaw is set at once to where the view looks now, so the next controller starts from this
    // view.
    void Deactivate(CGmCamRig* rig) override {
        ViewDirectionYaw(rig);
        LimitsBack(rig, buffs_);
    }
    void RotateInput(CGmCamRig*, uint32_t, float, float) override {}
    void ZoomSteps(CGmCamRig*, int32_t) override {}

private:
    BuffFlags buffs_;
};

constexpr uint32_t kPartnerKind = 0x6e6f6e63;
// Radians; the vector from the agent to its partner is turned by this angle to give the view
// direction.
constexpr float kPairAngle = -0.2007129f;

class CGmCamPair : public CGmCamController {
public:
    explicit CGmCamPair(CGmCamRig* rig) {
        GmCamRigRestoreSaved(rig);
        GmCamRigSetLimits(rig, 25.0f, 900.0f);
    }
    // Without a partner, this works like the follow camera and passes 1 on to the rig with no
    // focus. With one, the limits become 600 to 800, and the target is the midpoint of the two.
    // Both points are raised by the followed agent's height; the partner's own height is not used.
    uint32_t Update(CGmCamRig* rig, float dt, AgentId agent) override {
        if (!Live(agent))
            return 0;
        AgentId partner = Partner();
        float height = Sv()->height(agent);
        float point[3];
        Sv()->position(agent, point);
        point[2] -= 0.92f * height;
        float facing[2];
        Sv()->facing(agent, facing);
        uint32_t walking = Walking(rig);
        if (walking) {
            if (!behind_ && GmCamRigIsBehind(rig))
                behind_ = 1;
        } else {
            behind_ = GmCamRigIsBehind(rig);
        }
        if (!partner) {
            // As in KeepBehind, the character is turned only while walking with the camera latched
            // behind. Here the camera yaw is left alone.
            if (walking && behind_)
                Sv()->setCharFacing(facing);
            GmCamRigSetLimits(rig, 25.0f, 900.0f);
            GmCamRigUpdate(rig, dt, 6.0f, point, facing, Shared().fov);
            return 1;
        }
        GmCamRigSetLimits(rig, 600.0f, 800.0f);
        float other[3];
        Sv()->position(partner, other);
        other[2] -= 0.92f * height;
        const float middle[3] = {(point[0] + other[0]) * 0.5f, (point[1] + other[1]) * 0.5f,
                                 (point[2] + other[2]) * 0.5f};
        float dx = other[0] - point[0], dy = other[1] - point[1];
        float c = cosf(kPairAngle), s = sinf(kPairAngle);
        // The standard 2D rotation of (dx, dy) by kPairAngle.
        const float view[2] = {dx * c - dy * s, dx * s + dy * c};
        if (walking && Settled(rig))
            GmCamRigSetYaw(rig, Angle(view), 0);
        GmCamRigUpdate(rig, dt, 6.0f, middle, view, Shared().fov);
        return 1;
    }
    void RotateInput(CGmCamRig* rig, uint32_t flags, float a, float b) override {
        // Any rotation or zoom input frees the pitch from the distance curve first.
        GmCamRigFreePitch(rig);
        GmCamBaseRotate(rig, flags, a, b);
    }
    void ZoomSteps(CGmCamRig* rig, int32_t steps) override {
        GmCamRigFreePitch(rig);
        GmCamBaseZoom(rig, steps);
    }

private:
    // An agent of kind kPartnerKind from the mask-128 list comes first, then any agent with a view
    // from the mask-8 list; 0 when neither has one. The list is emptied between the two queries.
    static AgentId Partner() {
        Array<AgentId> list(8);
        Sv()->listAgents(128, &list);
        for (AgentId a : list)
            if (Sv()->kindCode(a) == kPartnerKind && Live(a))
                return a;
        list.count = 0;
        Sv()->listAgents(8, &list);
        for (AgentId a : list)
            if (Live(a))
                return a;
        return 0;
    }
    uint32_t behind_ = 1;
};

}  // namespace

// Each returns a controller made with new; the virtual destructor of CGmCamController lets its
// owner delete it through the base pointer.
CGmCamController* GmCamNewFollow(CGmCamRig* rig, AgentId focus) { return new CGmCamFollow(rig, focus); }
CGmCamController* GmCamNewFollowZoom(CGmCamRig* rig) { return new CGmCamFollowZoom(rig); }
CGmCamController* GmCamNewFollowFocus(CGmCamRig* rig, AgentId focus) { return new CGmCamFollowFocus(rig, focus); }
CGmCamController* GmCamNewFollowFixed(CGmCamRig* rig) { return new CGmCamFollowFixed(rig); }
CGmCamController* GmCamNewPair(CGmCamRig* rig) { return new CGmCamPair(rig); }
