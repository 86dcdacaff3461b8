#pragma once
#include <cstdint>
#include "FrApi.h"
#include "RtlMath.h"

// Placement and layout. Every frame has a placement: anchor flags and four
// edge values that say where it sits in its parent's client rect. Changing
// it only queues the frame; once per draw FrLayoutAll turns the placements
// of the queued frames into rects. Coordinates are layout units on the
// screen, x growing to the right and y upward (y = 0 at the screen's
// bottom); sizes are Vec2 {width, height}. Main event context only.

enum : uint32_t {
    kFrAnchorForm = 0x1,    // placed by the form of the parent
    kFrAnchorLeft = 0x2,
    kFrAnchorBottom = 0x4,
    kFrAnchorRight = 0x8,
    kFrAnchorTop = 0x10,
};

// e1 and e3 are the horizontal edge values (with 0x2 and 0x8), e2 and e4 the
// vertical ones (with 0x4 and 0x10). With W the parent's client width:
// 0x2 only: left e1, right e3; 0x8 only: W - e1, W - e3; both: e1 and
// max(e1, W - e3); neither: W/2 - e1, W/2 + e3. Vertically alike.
struct FrPlacement {
    uint32_t flags;
    float e1;
    float e2;
    float e3;
    float e4;
};
static_assert(sizeof(FrPlacement) == 20);

// The layout's broadcast (its codes to one frame, with records built on the
// sender's stack, are in FrCodes.h).
enum : uint32_t {
    kFrCodeScreenSize = 69,  // broadcast: the window's pixel size changed
};

struct FrHitRecord {
    float x;
    float y;
    float width;
    float height;
    int32_t* result;  // starts 1 inside the rect, 0 outside
};

// The frame rect relative to the parent's client rect, and the parent's client size.
struct FrMovedRecord {
    float x0;
    float y0;
    float width;
    float height;
    float parentWidth;
    float parentHeight;
};

// The client size, and the frame rect relative to the client rect's lower-left corner.
struct FrLaidOutRecord {
    float clientWidth;
    float clientHeight;
    FrRect frame;
};

// Available sizes without the insets; the answer goes to *size (zeroed).
struct FrMeasureRecord {
    float availableWidth;
    float availableHeight;
    Vec2* size;
};

void FrSetPlacement(HFrame frame, const FrPlacement* placement);
void FrGetPlacement(HFrame frame, FrPlacement* placement);
// The edge values that put the frame's lower-left corner at position with
// that size in the parent's current client rect. Nothing for the root.
void FrSetRectAnchored(HFrame frame, Vec2 position, Vec2 size, uint32_t anchors);
// Anchored left and bottom.
void FrSetRect(HFrame frame, Vec2 position, Vec2 size);
// Anchored left and bottom, keeping the size the placement gives.
void FrSetPosition(HFrame frame, Vec2 position);
// Anchored left and top: y runs down from the parent's client top edge to
// the frame's top edge.
void FrSetPositionFromTop(HFrame frame, Vec2 position);
Vec2 FrGetPositionFromTop(HFrame frame);
// Keep the anchored side (a negative value becomes 1); an axis anchored on
// both sides does not change.
void FrSetSize(HFrame frame, Vec2 size);
void FrSetWidth(HFrame frame, float width);
void FrSetHeight(HFrame frame, float height);
// 0 = none; the minimum otherwise comes from the frame's form control.
void FrSetMinSize(HFrame frame, uint16_t width, uint16_t height);
// The default size is the least a layout or a resize gives the frame (the
// minimum above), set in layout units and rounded to whole ones; a width
// that rounds to 0 keeps the width set before, so a window can change its
// default height alone. A changed size lays the frame out again.
void FrSetDefaultSize(HFrame frame, Vec2 size);
void FrSetMaxSize(HFrame frame, uint16_t width, uint16_t height);
void FrGetMinSize(Vec2* size, HFrame frame);
void FrGetMaxSize(Vec2* size, HFrame frame);
// Rounded to whole units. The first call makes the frame clip its children
// to its client rect.
void FrSetScrollOffset(HFrame frame, Vec2 offset);
// The frame hears code 51 at the next layout even without a change.
void FrRequestLayout(HFrame frame);
void FrInvalidateSize(HFrame frame);
// The preferred outer size; an available value of 0 means no limit.
void FrMeasure(Vec2* size, HFrame frame, Vec2 available);
void FrGetMeasuredSize(Vec2* size, HFrame frame);
// frame 0 = the root; every out pointer may be null.
void FrGetPlacementInfo(HFrame frame, Vec2* position, Vec2* size, Vec2* parentSize, uint32_t* anchors);
void FrGetInsets(float insets[4], HFrame frame);
void FrGetClipRect(FrRect* rect, HFrame frame);
// 0 miss, 1 inside, or the nonclient part code the frame's code 21 set.
int32_t FrHitTest(HFrame frame, Vec2 point);
// The layout pass of the draw.
void FrLayoutAll();
// Forgets every rect and queues every frame, after a change of the screen size.
void FrRelayoutAll();

// Screen size and UI scale. The window's client size in pixels gives the
// screen size in layout units and the UI scale (layout units per pixel);
// a new pixel size is broadcast with code 69.
void FrSetScreenSize(uint32_t width, uint32_t height);
float FrGetUiScale();
void FrGetScreenSize(Vec2* size);

// Pixel snapping: up to whole pixels with a tolerance of 0.01 pixel, and a
// point to the nearest whole pixels.
float FrScaleRound(float value);
void FrSnapPoint(Vec2* out, Vec2 point);
// From the client rect of one frame to another's (0 = the root); the two
// must differ.
void FrScreenToFrame(Vec2* out, HFrame from, Vec2 point, HFrame to);
// From -1..1 across the client rect to client coordinates.
void FrFromViewCoords(Vec2* out, HFrame frame, Vec2 point);
// The projection slot becomes a perspective over the frame's clip rect, or
// an identity when the clip rect is empty. fov is in radians, measured as
// kind 0 of a 4:3 picture whatever the kind.
void FrSetViewProjection(HFrame frame, uint32_t fovKind, float fov, float distance);
// Projection: the clip rect snapped outward to pixels onto -1..1; view: a
// translation by the client rect's lower-left corner in whole pixels. The
// second uses the clip rect that the parent gives.
void FrSetDrawTransforms(HFrame frame);
void FrSetDrawTransformsParentClip(HFrame frame);

// Docking: stack frames inside a container rect and cut off the used strip.
enum : uint32_t {
    kFrDockBottom = 0x1,
    kFrDockCentre = 0x2,
    kFrDockLeft = 0x4,
    kFrDockRight = 0x8,
    kFrDockTop = 0x10,
    kFrDockFullWidth = 0x20,
    kFrDockFullHeight = 0x40,
    kFrDockCutWidth = 0x80,
    kFrDockCutHeight = 0x100,
};

// In: the flags and the values they name; out: where the frame went.
enum : uint32_t {
    kFrDockWidthFixed = 0x1,
    kFrDockWidthAtMost = 0x2,
    kFrDockWidthAtLeast = 0x4,
    kFrDockHeightFixed = 0x8,
    kFrDockHeightAtMost = 0x10,
    kFrDockHeightAtLeast = 0x20,
};
struct FrDockSize {
    uint32_t flags;
    float width;
    float height;
    float x;
    float y;
    float outWidth;
    float outHeight;
};

// Edges 0x1 bottom, 0x4 left, 0x8 right, 0x10 top; an edge never passes the
// opposite one.
void FrRectInset(uint32_t edges, FrRect* rect, float amount);
// Adds what the rect lost on each axis to size.
void FrRectInsetAccumulate(uint32_t edges, FrRect* rect, float amount, Vec2* size);
// size may be null.
void FrDock(HFrame frame, uint32_t flags, FrRect* container, FrDockSize* size);
// The same without placing; the measured size adds up along the cut axes and
// keeps the largest along the others.
void FrDockMeasure(HFrame frame, uint32_t flags, FrRect* container, Vec2* total, FrDockSize* size);

// A measure handler for a frame that is as large as its child 0 (nothing
// without one): the child measured in what the frame is offered.
void FrGetChildRect(HFrame frame, const FrMeasureRecord* measure);
// A measure handler for a frame of one 64 x 64 cell, whatever it is offered.
void FrMeasure64(const FrMeasureRecord* measure);
