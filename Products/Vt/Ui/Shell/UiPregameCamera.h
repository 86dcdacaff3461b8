#pragma once
#include <cstdint>
#include "RtlMath.h"

// The pre-game scene's camera: yaw, pitch, distance, field of view and a
// 2-D look-at offset, each a critically damped spring, with the presets of
// the scene's modes (0 login, 1, 2, 3 character select) and the mouse input
// each mode takes. Plain values; no frame or device.

struct UiPregameSpring {
    float smooth;  // seconds
    float current;
    float target;
    float velocity;
};

struct UiPregameCamera {
    UiPregameSpring yaw;
    UiPregameSpring pitch;
    UiPregameSpring distance;
    UiPregameSpring fov;
    UiPregameSpring offsetX;  // across the view
    UiPregameSpring offsetY;  // upward
    uint32_t mode;
};

// Mouse inputs a mode takes.
enum : uint32_t {
    kUiPregamePitchDrag = 0x1,
    kUiPregameYawDrag = 0x2,
    kUiPregameZoom = 0x4,
};

// Drag flags of the frame's code 43.
enum : uint32_t {
    kUiPregameDragZoom = 0x2,
    kUiPregameDragTurn = 0x4,
};

constexpr float kUiPregameFov75 = 1.3089969f;
constexpr float kUiPregameFov50 = 0.87266463f;
constexpr float kUiPregamePresetPitch = 0.0190058f;
constexpr float kUiPregameDistanceMin = 85.0f;
constexpr float kUiPregameDistanceMax = 250.0f;
constexpr float kUiPregamePitchMin = -0.24504423f;
constexpr float kUiPregamePitchMax = 0.9424779f;
constexpr float kUiPregameDragTurnRate = 0.0013962634f;  // radians per pixel
constexpr float kUiPregameWheelRate = -0.114583336f;
constexpr float kUiPregameDragZoomRate = -750.0f;
constexpr float kUiPregameLoginTurnRate = 0.01f;  // radians per second in mode 0

// The creation values: smooth times 1 s, yaw and pitch 0, offset (-50, 75),
// distance 100, field of view 75 degrees, mode 0.
void UiPregameCameraInit(UiPregameCamera* camera);
// Out of range modes are refused (false, one log line).
bool UiPregameSetMode(UiPregameCamera* camera, uint32_t mode);
uint32_t UiPregameMouseMask(uint32_t mode);
void UiPregameSpringStep(UiPregameSpring* spring, float dt);
void UiPregameStepCamera(UiPregameCamera* camera, float dt);
// A distance change, in the modes that zoom: value and target become the
// value plus the change, clamped to 85 to 250.
void UiPregameZoom(UiPregameCamera* camera, float change);
void UiPregameOnWheel(UiPregameCamera* camera, float wheel);
void UiPregameOnDrag(UiPregameCamera* camera, uint32_t flags, float dx, float dy);

// Eye and look-at point around the look-at anchor from the offset, yaw,
// pitch and distance (their targets, or their current values). z grows
// downward: the offset's second value and a positive pitch lift the view.
void UiPregameEyeAndTarget(const UiPregameCamera* camera, Vec3 anchor, bool useTargets, Vec3* eye, Vec3* lookAt);
// The look-at offset's target for a character of the given top and height
// when the view shows viewHeight units at the anchor: mode 0 goes back to
// its preset; mode 1 centres a character that fits in 0.8 of the view and
// otherwise keeps its head in; the other modes look at its upper half.
void UiPregameFrameTargets(UiPregameCamera* camera, float viewHeight, float top, float height);
