/*
 * Drives the pre-game camera as plain data. UiPregameSetMode moves spring targets to a mode's
 * preset, and the mouse handlers move current and target together within the mode's mask.
 * UiPregameStepCamera eases each current value toward its target once per frame, and
 * UiPregameEyeAndTarget turns the springs into an eye and look-at point. Only UiPregameCameraInit
 * and UiPregameSetMode write the mode.
 */
#include "UiPregameCamera.h"
#include "Log.h"
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// Mode 1 keeps the character a hair further than 120.
const float kMode1Distance = nextafterf(120.0f, 200.0f);
// Mode 0 takes no mouse input, mode 1 only yaw dragging, and modes 2 and 3 take all three inputs
// (7 is pitch, yaw and zoom together).
constexpr uint32_t kMasks[4] = {0, kUiPregameYawDrag, 7, 7};

UiPregameSpring Spring(float value) { return {1.0f, value, value, 0.0f}; }

// Folds back by one turn only, so 3.2 becomes -3.083.
float Wrap(float angle) {
    if (angle > kPi)
        return angle - kTwoPi;
    if (angle < -kPi)
        return angle + kTwoPi;
    return angle;
}

// Leaves the spring no distance to close, so input shows at once; the kept velocity still eases
// out over the next steps.
void SetBoth(UiPregameSpring* spring, float value) {
    spring->current = value;
    spring->target = value;
}

}  // namespace

void UiPregameCameraInit(UiPregameCamera* camera) {
    camera->yaw = Spring(0);
    camera->pitch = Spring(0);
    camera->distance = Spring(100);
    camera->fov = Spring(kUiPregameFov75);
    camera->offsetX = Spring(-50);
    camera->offsetY = Spring(75);
    camera->mode = 0;
}

// Only targets move, so the springs glide to the preset. Mode 1 keeps the user's yaw, and the
// offsets are left to UiPregameFrameTargets.
bool UiPregameSetMode(UiPregameCamera* camera, uint32_t mode) {
    if (mode > 3) {
        LogPrintfA(2, "UiPregameSetMode(): mode %u is not a pre-game mode", mode);
        return false;
    }
    const uint32_t from = camera->mode;
    switch (mode) {
        case 0:
            camera->pitch.target = 0;
            camera->distance.target = 100;
            camera->fov.target = kUiPregameFov75;
            break;
        case 1:
            camera->pitch.target = kUiPregamePresetPitch;
            camera->distance.target = kMode1Distance;
            camera->fov.target = kUiPregameFov75;
            break;
        case 2:
            camera->pitch.target = kUiPregamePresetPitch;
            camera->distance.target = 85;
            camera->fov.target = kUiPregameFov50;
            camera->yaw.target = 0;
            break;
        default:
            // Entering mode 3 from mode 0 resets to a front view; from modes 1 or 2 only the field
            // of view changes.
            if (from == 0) {
                camera->pitch.target = kUiPregamePresetPitch;
                camera->distance.target = 100;
                camera->yaw.target = 0;
            }
            camera->fov.target = kUiPregameFov75;
            break;
    }
    camera->mode = mode;
    return true;
}

uint32_t UiPregameMouseMask(uint32_t mode) { return mode < 4 ? kMasks[mode] : 0; }

// Critically damped easing in which e is a cubic estimate of exp(-x). With smooth 1 and dt 0.1, w
// is 2, x is 0.2 and e is 0.8188. From 0 toward 100 at rest, current becomes 1.75 and velocity
// 32.75.
void UiPregameSpringStep(UiPregameSpring* s, float dt) {
    const float w = 2.0f / s->smooth;
    const float x = w * dt;
    const float k = s->current - s->target;
    const float temp = (s->velocity + w * k) * dt;
    const float e = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    s->current = s->target + (k + temp) * e;
    s->velocity = (s->velocity - w * temp) * e;
}

void UiPregameStepCamera(UiPregameCamera* camera, float dt) {
    if (camera->mode == 0) {
        // Only the upper end wraps: the circling never runs backwards.
        float yaw = camera->yaw.current + dt * kUiPregameLoginTurnRate;
        if (yaw > kPi)
            yaw -= kTwoPi;
        SetBoth(&camera->yaw, yaw);
    }
    UiPregameSpringStep(&camera->pitch, dt);
    UiPregameSpringStep(&camera->offsetX, dt);
    UiPregameSpringStep(&camera->offsetY, dt);
    UiPregameSpringStep(&camera->distance, dt);
    UiPregameSpringStep(&camera->fov, dt);
    UiPregameSpringStep(&camera->yaw, dt);
}

void UiPregameZoom(UiPregameCamera* camera, float change) {
    if (!(UiPregameMouseMask(camera->mode) & kUiPregameZoom))
        return;
    float d = camera->distance.current + change;
    d = d < kUiPregameDistanceMin ? kUiPregameDistanceMin : d > kUiPregameDistanceMax ? kUiPregameDistanceMax : d;
    SetBoth(&camera->distance, d);
}

void UiPregameOnWheel(UiPregameCamera* camera, float wheel) {
    // Mode 1 lacks the zoom bit, so the wheel zooms only in modes 2 and 3, and a wheel of 120
    // draws 13.75 units nearer.
    if (camera->mode != 0)
        UiPregameZoom(camera, wheel * kUiPregameWheelRate);
}

void UiPregameOnDrag(UiPregameCamera* camera, uint32_t flags, float dx, float dy) {
    const uint32_t mask = UiPregameMouseMask(camera->mode);
    // A turn drag never zooms.
    if (flags & kUiPregameDragTurn) {
        if (mask & kUiPregameYawDrag)
            SetBoth(&camera->yaw, Wrap(camera->yaw.current + dx * kUiPregameDragTurnRate));
        if (mask & kUiPregamePitchDrag) {
            float p = camera->pitch.current - dy * kUiPregameDragTurnRate;
            p = p < kUiPregamePitchMin ? kUiPregamePitchMin : p > kUiPregamePitchMax ? kUiPregamePitchMax : p;
            SetBoth(&camera->pitch, p);
        }
    } else if ((flags & kUiPregameDragZoom) && dy != 0) {
        UiPregameZoom(camera, dy * kUiPregameDragZoomRate);
    }
}

void UiPregameEyeAndTarget(const UiPregameCamera* camera, Vec3 anchor, bool useTargets, Vec3* eye, Vec3* lookAt) {
    auto pick = [useTargets](const UiPregameSpring& s) { return useTargets ? s.target : s.current; };
    const float a = pick(camera->yaw), b = pick(camera->pitch), d = pick(camera->distance);
    const float across = pick(camera->offsetX), up = pick(camera->offsetY);
    // The direction runs from the look-at point to the eye. At yaw 0 it is (0, 1, 0) and side is
    // (1, 0, 0), so offset (-50, 75) looks 50 along -x and 75 up.
    const Vec3 direction = {sinf(a) * cosf(b), cosf(a) * cosf(b), -sinf(b)};
    // Across the view is the horizontal at right angles to the direction.
    const Vec3 side = {cosf(a), -sinf(a), 0};
    *lookAt = {anchor.x + side.x * across, anchor.y + side.y * across, anchor.z - up};
    *eye = {lookAt->x + direction.x * d, lookAt->y + direction.y * d, lookAt->z + direction.z * d};
}

// Example for mode 1 with viewHeight 200 and height 180: since 160 < 180, y = 180 - 80 = 100.
// Modes 2 and 3 leave the pitch as it is.
void UiPregameFrameTargets(UiPregameCamera* camera, float viewHeight, float top, float height) {
    if (camera->mode == 0) {
        camera->offsetX.target = -50;
        camera->offsetY.target = 75;
        camera->pitch.target = 0;
        return;
    }
    const float h = viewHeight;
    float y;
    if (camera->mode == 1)
        y = h * 0.8f >= height ? 0.5f * height : height - h * 0.4f;
    else
        y = top > h ? top - h * 0.5f : top * 0.5f;
    camera->offsetX.target = 0;
    camera->offsetY.target = y;
}
