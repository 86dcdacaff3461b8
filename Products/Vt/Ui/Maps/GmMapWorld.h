#pragma once
#include "FrApi.h"
#include "GmMapView.h"
#include "GmMapWindow.h"
#include <cstdint>
#include "UiDistrict.h"
#include "UiGame.h"

// The world map window: one world as a large, zoomable picture with a
// location tag for every map, the player's position, the explored area,
// the territory frontier and the active quest's markers, and, for a map
// that lies off the drawn world, the map window as an inset. The player
// travels from its tags. The game view makes it as its child 133 (creation
// parameter: the world of the map the player came from). Main event
// context only.

enum : uint32_t {
    kWorldMapDragging = 0,
    kWorldMapDragEnding = 1,
    kWorldMapZoomedIn = 2,
    kWorldMapZoomedOut = 3,
    kWorldMapZoomingIn = 4,
    kWorldMapZoomingOut = 5,
    kWorldMapCreating = 6,
};

enum : int32_t {
    kWorldMapChildClose = 0,
    kWorldMapChildHall = 1,
    kWorldMapChildInsetToggle = 2,
    kWorldMapChildSource = 3,
    kWorldMapChildMarker = 4,
    kWorldMapChildInfo = 5,
    kWorldMapChildInset = 6,
    kWorldMapChildTitle = 7,
    kWorldMapChildTagFirst = 8,  // + map id
};

enum : uint32_t {
};

// The view of the world in world-map units (y downwards): the whole world
// fitted at blend 0, one unit a pixel at blend 1.
struct CWorldMapView {
    MapSmooth smooth = {0.25f, {0, 0}, {0, 0}, {0, 0}};
    float size[2] = {1, 1};  // pixels
    float blend = 0;
    float rect[4] = {};
    bool valid = false;
    float worldSize[2] = {};
    float bounds[4] = {};

    const float* Visible();
    void SetTarget(const float point[2], bool immediate);
    void SetSize(float w, float h);
    void SetBlend(float t);
    // True when the view moved.
    bool Step(float dt);
    float MarkerScale() { return std::min(1.0f, (Visible()[2] - Visible()[0]) / size[0]); }
};

struct CWorldMapWindow {
    HFrame frame = 0;
    uint32_t world = 0;
    bool bigWorld = false;
    bool offWorld = false;
    bool insetAvailable = false;
    float press[2] = {0, 0};
    float lastMouse[2] = {INFINITY, INFINITY};
    CWorldMapView view;
    GmMapView tiles;
    uint32_t state = kWorldMapCreating;
    float time = 0;
    uint32_t phase = 3;
    uint32_t mapRect[4] = {};
    float player[2] = {0, 0};
};

uintptr_t GmMapWorldProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The window object of a world map frame, null for another frame.
CWorldMapWindow* GmMapWorldGet(HFrame frame);
// Travel to a map as the tags and the panel ask for it; redirect false for
// a choice that names its map already.
void WorldMapTravel(CWorldMapWindow* w, uint32_t map, uint32_t district, uint32_t region, uint32_t extra,
                    bool redirect);
// The world-map point of a frame point (-1..1 across the frame, y up).
void WorldMapFrameToWorld(CWorldMapWindow* w, float x, float y, float out[2]);
// The anchor of a map: its point, else the middle of its rectangle.
void MapAnchorOnWorld(uint32_t map, float out[2]);
