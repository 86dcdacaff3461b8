#pragma once
#include "FrApi.h"
#include "RtlMath.h"
#include <cstdint>

// The geometry of the placement handles that customisation lays over the
// in-game windows: eight grab squares on a window's outline and the body
// between them. Pure functions; the handle frame applies them.

enum : uint32_t {
    kUiGrabNone = 0,
    kUiGrabX0Y1 = 4,
    kUiGrabX1Y1 = 5,
    kUiGrabX1Y0 = 6,
    kUiGrabX0Y0 = 7,
    kUiGrabMidY1 = 8,
    kUiGrabX1Mid = 9,
    kUiGrabMidY0 = 10,
    kUiGrabX0Mid = 11,
    kUiGrabBody = 12,
};
constexpr float kUiGrabSize = 8;  // the side of a grab square, centred on its point

// The centre of grab 4 to 11 of the rectangle (asserted).
Vec2 UiCtlPlaceGrabPoint(const FrRect& rect, uint32_t grab);

// The first of grabs 4 to 11 whose square holds the point, else the body
// when the rectangle holds it, else none. The corners come first, so a
// click on a corner grabs it although the point lies in the body too.
uint32_t UiCtlPlaceHitTest(const FrRect& rect, Vec2 point);

// Where a window goes when grab 4 to 11 drags it to the proposed rectangle
// {x, y, width, height} and the window measures itself within that size
// (0 in a measured dimension takes the proposed one): the edges opposite
// the grabbed ones stay where the proposal puts them.
void UiCtlPlaceResize(uint32_t grab, const float proposed[4], Vec2 measured, Vec2* position, Vec2* size);

// The outline colour: focused yellow, a shown window white, else grey.
uint32_t UiCtlPlaceOutlineColour(bool focused, bool shown);
