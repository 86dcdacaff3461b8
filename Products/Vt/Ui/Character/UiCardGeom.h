#pragma once
#include <cstdint>
#include "RtlMath.h"

// The card selector's geometry and motion: where cards sit on the curved
// path, how far the path scrolls, the springs that move scale, flip and
// scroll, and when each card flips in. Plain functions of numbers, so that
// any thread may call them.

// What a selector is created with (FrCreate's parameter points at it).
struct UiCardSelectorCreate {
    float cardWidth;
    float cardHeight;
    float nearDepth;  // of the path's ends
    float farDepth;   // of its middle
    float cardScale;
    uint32_t slots;   // cards on screen at once, at least 2
};

// Card flags.
enum : uint32_t {
    kUiCardAppeared = 0x1,
    kUiCardEnabled = 0x2,
    kUiCardHighlighted = 0x4,
    kUiCardSelected = 0x8,
    kUiCardVerticalText = 0x10,
    kUiCardShown = 0x20,
};

// The position along the path (0 to 1 is on screen) of card i of n with
// v visible slots and scroll s.
float UiCardPathPosition(uint32_t i, uint32_t n, uint32_t v, float scroll);
// The scroll limited to what n cards in v slots allow.
float UiCardScrollClamp(float scroll, uint32_t n, uint32_t v);

constexpr uint32_t kUiCardMaxPathPoints = 32;

// The path's control points on half an ellipse and the camera's field of
// view, for a frame of width by height.
struct UiCardPath {
    float fov;        // radians
    float halfWidth;
    uint32_t count;   // v - 1 points
    Vec3 points[kUiCardMaxPathPoints];
};
void UiCardPathBuild(UiCardPath* path, const UiCardSelectorCreate& create, float width, float height);
// Position and unit tangent at p (0 to 1) on the uniform Catmull-Rom spline
// through the path's points.
void UiCardPathPlace(const UiCardPath& path, float p, Vec3* position, Vec3* tangent);

// Critically damped spring.
struct UiCardSpring {
    float smoothTime;
    float current;
    float target;
    float velocity;
};
void UiCardSpringStep(UiCardSpring* spring, float dt);

// The scale a card grows to by its flags.
float UiCardScaleTarget(uint32_t flags);
// Seconds on the appearance clock at which card i of n starts flipping in.
float UiCardFlipStart(uint32_t i, uint32_t n);
// The card frame's glow image, pixel (x, y) of 32 by 32, as ARGB.
uint32_t UiCardGlowPixel(uint32_t x, uint32_t y);
