#pragma once
#include "Array.h"
#include "FrApi.h"
#include "GmMapCodes.h"
#include "FrMouse.h"
#include "FrPayload.h"
#include "Handle.h"
#include <cstdint>

// The map of the map the player is in: a free-standing, resizable window
// (the "MapWindow" row of the game view's registry) and the small inset of
// the world map window (creation style 0x1000). It draws a stack of layers
// through one camera in map-view units (96 game units each, y southwards).
// Local mode shows the map's own image; world mode the world's tile view
// around the map's rectangle there. Main event context only.

using HGrModel = HHandle;

constexpr float kMapZoomMin = 1.0f, kMapZoomMax = 3.5f;
constexpr uint32_t kMapWindowInsetStyle = 0x1000;

// A critically damped approach of a centre to its target.
struct MapSmooth {
    float time;
    float current[2], target[2], velocity[2];
};
void MapSmoothStep(MapSmooth* smooth, float dt);

class CMapCamera {
public:
    virtual ~CMapCamera() = default;
    // The visible size and centre the layers draw with (the inset clips
    // them to the frame's visible part).
    virtual void Adjust(float size[2], float centre[2]) {}
    virtual float Zoom() const = 0;
    virtual uint32_t IsFreeStanding() const = 0;
    virtual void SetCentre(const float point[2], bool immediate) = 0;

    HFrame frame = 0;
    float frameSize[2] = {1, 1};  // pixels
    MapSmooth smooth = {1.0f, {0, 0}, {0, 0}, {0, 0}};
    float lastPlayer[2] = {0, 0};  // map-view units
    uint32_t bounds[4] = {};       // map-view units: left, top, right, bottom
    uint32_t world = 9;
    uint32_t mapRect[4] = {};
    bool localMode = false;

    // The visible size (frame size / zoom, after Adjust) and centre.
    void Visible(float size[2], float centre[2]);
    // The map-view point of a frame point in -1..1 across the frame.
    void FrameToMap(float x, float y, float out[2]);
};

class CMapLayer {
public:
    explicit CMapLayer(CMapCamera* camera) : m_camera(camera) {}
    virtual ~CMapLayer() = default;
    virtual void Update(float dt) {}
    virtual uint32_t MouseDown(const FrMouseMsg* mouse) { return 0; }
    virtual void MouseMove(const FrMouseMsg* mouse) {}
    virtual uintptr_t UiEvent(uint32_t code, uintptr_t payload) { return code; }
    virtual void ZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawOverlay() {}

protected:
    CMapCamera* m_camera;
};

struct CMapWindowFrame {
    HFrame frame = 0;
    float previousPlayer[2] = {0, 0};
    Array<CMapLayer*> layers{64};
    bool dragging = false;
    float lastMouse[2] = {0, 0};
    float arrowOpacity = 1.0f;
    float followPause = 0;
    CMapCamera* camera = nullptr;
    float callout[2] = {0, 0};
    HGrModel arrow = nullptr;
};

uintptr_t MapWindow(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The map has its own image to show (or the entry flag asks for it).
bool MapWindowIsLocalMode();
bool MapWindowShowsFlags();
// Clamped into [1, 3.5], kept in the in-game context for every map window;
// the camera re-clamps its target at once.
void MapWindowSetZoom(CMapWindowFrame* window, float zoom);
// The per-frame step with the player's map-view position: the follow
// pause, the smoothing, the recentring on a walking player and the layers.
void MapWindowStep(CMapWindowFrame* window, const float player[2], float dt);
// The window object of a map window frame, null for another frame.
CMapWindowFrame* MapWindowGet(HFrame frame);
// The map-view position of the player (or the observed agent), else the
// last one known.
void MapCameraPlayerPos(CMapCamera* camera, float out[2]);
