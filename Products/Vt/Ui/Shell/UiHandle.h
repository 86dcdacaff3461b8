#pragma once
#include "FrApi.h"
#include "RtlMath.h"
#include <cstdint>
#include "FrPayload.h"

// The placement handles that customisation lays over the in-game windows:
// a handle outlines its window, moves it with the mouse or the arrow keys,
// resizes it by eight grab squares on its outline and stores the result as
// the window's placement preference, from which the window itself is placed.
// The geometry is pure functions; UiCtlPlaceProc applies them. Main event
// context only.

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

// Where a window goes when a grab drags it to the proposed rectangle
// {x, y, width, height} and the window measures itself within that size
// (0 in a measured dimension takes the proposed one): the edges opposite
// the grabbed ones stay where the proposal puts them. The body (and no
// grab) keeps the x0 and y1 edges of the proposal.
void UiCtlPlaceResize(uint32_t grab, const float proposed[4], Vec2 measured, Vec2* position, Vec2* size);

// The outline colour: focused yellow, a shown window white, else grey.
uint32_t UiCtlPlaceOutlineColour(bool focused, bool shown);

// Broadcast when customisation ends: every handle goes.
inline constexpr FrEvent<> kUiEvtCustomiseEnded{0x10000174};

// The handle's creation record: the window's child id among the handle's
// siblings and its window-placement preference (below kPrWindowCount).
struct UiCtlPlaceRecord {
    int32_t target;
    uint32_t window;
};

// FrCreate(the window's parent, kFrStyleHidden, id, UiCtlPlaceProc,
// uintptr_t(&record), nullptr): the handle becomes a window of its own,
// follows the options' customising broadcast (shown while the customise
// tab shows), waits for a window not laid out yet, keeps the placement the
// window had at its creation for a secondary click on the body to bring
// back, and destroys itself when customisation ends.
uintptr_t UiCtlPlaceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

