/*
 * Geometry for the placement handles: the grab points on a rectangle's outline, hit testing
 * against them, and repositioning a window after a resize drag.
 */
#include "UiHandle.h"
#include "EdError.h"

Vec2 UiCtlPlaceGrabPoint(const FrRect& r, uint32_t grab) {
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    switch (grab) {
    case kUiGrabX0Y1: return {r.x0, r.y1};
    case kUiGrabX1Y1: return {r.x1, r.y1};
    case kUiGrabX1Y0: return {r.x1, r.y0};
    case kUiGrabX0Y0: return {r.x0, r.y0};
    case kUiGrabMidY1: return {mx, r.y1};
    case kUiGrabX1Mid: return {r.x1, my};
    case kUiGrabMidY0: return {mx, r.y0};
    case kUiGrabX0Mid: return {r.x0, my};
    default: break;
    }
    ASSERT(!"a grab point is 4 to 11");
    return {};
}

uint32_t UiCtlPlaceHitTest(const FrRect& rect, Vec2 p) {
    const float half = kUiGrabSize / 2;
    // Grabs are tried in order from 4 to 11, so on a tiny rectangle where squares overlap, a
    // corner wins over an edge midpoint.
    for (uint32_t grab = kUiGrabX0Y1; grab <= kUiGrabX0Mid; ++grab) {
        Vec2 c = UiCtlPlaceGrabPoint(rect, grab);
        // Squares are half-open: with a size of 8, a point at c.x − 4 is inside the square and a
        // point at c.x + 4 is not.
        if (p.x >= c.x - half && p.x < c.x + half && p.y >= c.y - half && p.y < c.y + half)
            return grab;
    }
    if (p.x >= rect.x0 && p.x < rect.x1 && p.y >= rect.y0 && p.y < rect.y1)
        return kUiGrabBody;
    return kUiGrabNone;
}

void UiCtlPlaceResize(uint32_t grab, const float proposed[4], Vec2 measured, Vec2* position, Vec2* size) {
    ASSERT(grab >= kUiGrabX0Y1 && grab <= kUiGrabX0Mid);
    // A window that cannot take the proposed size keeps the edges opposite
    // the grab where the proposal puts them.
    const float w = measured.x != 0 ? measured.x : proposed[2];
    const float h = measured.y != 0 ? measured.y : proposed[3];
    const bool movesX0 = grab == kUiGrabX0Y1 || grab == kUiGrabX0Y0 || grab == kUiGrabX0Mid;
    const bool keepsY0 = grab == kUiGrabX0Y1 || grab == kUiGrabX1Y1 || grab == kUiGrabMidY1;
    // Example: grab X0Y0, proposed {100, 50, 200, 120}, measured {150, 0}. Then w is 150 and h is
    // 120. x becomes 100 + 200 − 150 = 150, so the right edge stays at 300, and y is 50 + 120 −
    // 120 = 50.
    position->x = movesX0 ? proposed[0] + proposed[2] - w : proposed[0];
    position->y = keepsY0 ? proposed[1] : proposed[1] + proposed[3] - h;
    *size = {w, h};
}

uint32_t UiCtlPlaceOutlineColour(bool focused, bool shown) {
    return focused ? 0xFFFFFF00u : shown ? 0xFFFFFFFFu : 0xFFC8C8C8u;
}
