/*
 * Runs the map window's frame procedure: on creation it builds a CMapWindowFrame with a camera (a
 * free camera, or an inset camera for the inset style) and a stack of layers, and records it in
 * s_windows so MapWindowGet can find it by frame. Each draw-update broadcast calls MapWindowStep,
 * which advances the camera's smoothing, makes the view follow the player and places the arrow.
 * Render then sets the view transform from the camera and draws the layers, their overlays and the
 * arrow. Mouse input first goes to the layers from the top down, and otherwise pans or zooms the
 * camera. Every message other than the pre-create ones depends on the pointer that creation stores
 * in the frame's user data, and destruction clears that pointer.
 */
#include "GmMapWindow.h"
#include "Compass.h"
#include "FrCodes.h"
#include "GmMapHelpers.h"
#include "GmMapLayers.h"
#include "GmMapView.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ConstMission.h"
#include "ConstWorld.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GmCam.h"
#include "GmContext.h"
#include "GuCli.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Map.h"
#include "MsCli.h"
#include "PyCli.h"
#include "TextApi.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "UiApi.h"

namespace {

// Game units per world-map unit. A map 4800 game units wide spans 50 world-map units.
constexpr float kGameUnitsPerUnit = 96;
constexpr uint32_t kFlagLocalImage = 0x40000;
constexpr uint32_t kCaptionText = 699, kCaptionWithName = 55784;
constexpr uint32_t kDragCursor = 89821;
constexpr uint32_t kArrowFile = 23867, kArrowFileObserver = 158487;
// The zoom that creation sets in local mode; MapWindowSetZoom still clamps it to
// kMapZoomMin..kMapZoomMax.
constexpr float kZoomLocal = 2.5f;
constexpr float kWheelStep = 0.004166667f;  // 1/240 per unit
constexpr float kDragZoomStep = 0.25f;
// Both modifier bits must be held, because the test is (modifiers & mask) == mask; either bit
// alone does not send the point.
constexpr uint32_t kPositionKeys = 0x2 | 0x4;
// The map's layers hear the UI events up to the district counts'.
constexpr uint32_t kEventFirst = 0x10000000;
// Every window registers these broadcasts at creation; MapWindow passes them on to each layer's
// UiEvent when their code lies between kEventFirst and the district counts' code.
const uint32_t kEvents[] = {kChCliEventExplored.code,    kChCliEventHeroMoveTo.code,    kChCliEventMapFocus.code,
                            kGuCliEventHolders.code,     kChCliEventQuest.code,         kChCliEventActiveQuestCleared.code,
                            kChCliEventQuestMove.code,   kChCliEventQuestActivated.code, kChCliEventQuestRemoved.code,
                            kChCliEventQuestMarker.code};

// Null when the current map id lies past the mission table, so callers must check the result
// before reading any field.
const ConstMission::CMap* CurrentMap() {
    const uint32_t id = MsCliGetMapId();
    return id < ConstMissionTable().Count() ? ConstMissionGet(id) : nullptr;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap ({0,0,10,10}
// against {10,0,20,10} gives 10 < 10, false). A degenerate point rectangle never overlaps
// anything.
bool Overlap(const uint32_t a[4], const uint32_t b[4]) {
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) && std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

// The live windows, for those who hold only the frame (the world map's
// inset, the tests).
Array<CMapWindowFrame*> s_windows{4};

// ---- Cameras ---------------------------------------------------------------------

class CFreeCamera : public CMapCamera {
public:
    // The zoom lives in the game context, so every free camera reads the same value and
    // MapWindowSetZoom changes it for all of them.
    float Zoom() const override { return GmGetContext()->worldMapZoom; }
    uint32_t IsFreeStanding() const override { return 1; }
    // On each axis the centre is clamped so the visible span stays inside the bounds, or centred
    // when the bounds are narrower. With bounds x 0..100, frameSize 40 and zoom 2, the visible
    // span is 20, so the centre stays within 10..90 and a point at 5 becomes 10. With bounds
    // 0..10, the centre is 5.
    void SetCentre(const float point[2], bool immediate) override {
        const float zoom = Zoom();
        const float visible[2] = {frameSize[0] / zoom, frameSize[1] / zoom};
        float clamped[2];
        for (int axis = 0; axis < 2; ++axis) {
            const float lo = float(bounds[axis]), hi = float(bounds[axis + 2]);
            clamped[axis] = hi - lo > visible[axis]
                                ? std::clamp(point[axis], lo + visible[axis] / 2, hi - visible[axis] / 2)
                                : (lo + hi) / 2;
        }
        // Only the target moves unless immediate is set; otherwise MapSmoothStep eases the current
        // centre toward it.
        smooth.target[0] = clamped[0], smooth.target[1] = clamped[1];
        if (immediate)
            smooth.current[0] = clamped[0], smooth.current[1] = clamped[1];
    }
};

// A camera fixed at zoom 1 that reports itself as not free-standing, so wheel and right-drag
// zooming ignore it. Its centre stays pinned to the middle of the map rectangle.
class CInsetCamera : public CMapCamera {
public:
    float Zoom() const override { return 1.0f; }
    uint32_t IsFreeStanding() const override { return 0; }
    // Always the middle of the map.
    void SetCentre(const float[2], bool) override {
        // The sums are taken in integers before halving: mapRect {10,20,30,40} gives centre
        // (20,30).
        const float c[2] = {float(mapRect[0] + mapRect[2]) / 2, float(mapRect[1] + mapRect[3]) / 2};
        // Target and current are both set, so the inset never glides.
        smooth.target[0] = smooth.current[0] = c[0];
        smooth.target[1] = smooth.current[1] = c[1];
    }
    // Shrinks the visible size to the frame's clip rectangle when a parent cuts the frame, and
    // shifts the centre toward the part still shown. With w 100 and vw 60, the centre moves +20 in
    // x when clip.x0 < 1 (+40 then −20) and −20 otherwise; y works the same way with the signs
    // mirrored.
    void Adjust(float size[2], float centre[2]) override {
        FrRect clip{};
        FrGetClipRect(&clip, frame);
        Vec2 position{}, placed{};
        FrGetPlacementInfo(frame, &position, &placed, nullptr, nullptr);
        const float w = size[0], h = size[1];
        // The clip extents are floored at 0, so an inverted clip gives an empty size rather than a
        // negative one.
        const float vw = std::max(0.0f, clip.x1 - clip.x0), vh = std::max(0.0f, clip.y1 - clip.y0);
        if (vw >= w && vh >= h)
            return;
        size[0] = vw, size[1] = vh;
        if (clip.x0 < 1)
            centre[0] += w - vw;
        if (clip.y1 < 1)
            centre[1] -= h - vh;
        if (vw < w)
            centre[0] += (vw - w) * 0.5f;
        if (vh < h)
            centre[1] += (h - vh) * 0.5f;
    }
};

// The caller owns the returned camera; Destroy deletes it. With no current map the world is 9, and
// the later test against the world table decides whether that world is used.
CMapCamera* MakeCamera(HFrame frame, bool inset) {
    CMapCamera* c = inset ? static_cast<CMapCamera*>(new CInsetCamera) : new CFreeCamera;
    c->frame = frame;
    c->localMode = MapWindowIsLocalMode();
    const ConstMission::CMap* map = CurrentMap();
    c->world = map ? map->world : 9;
    // In local mode the rectangle starts at the origin and takes the loaded map's size in
    // world-map units. It stays all zero when no map is loaded. The spans are floored at 0 and
    // capped at 1e6 before conversion to uint32.
    if (c->localMode) {
        float g[4] = {};
        if (MapIsLoaded())
            MapGetRect(g);
        const float w = std::max(0.0f, (g[2] - g[0]) / kGameUnitsPerUnit);
        const float h = std::max(0.0f, (g[3] - g[1]) / kGameUnitsPerUnit);
        c->mapRect[2] = uint32_t(std::floor(std::min(w, 1.0e6f)));
        c->mapRect[3] = uint32_t(std::floor(std::min(h, 1.0e6f)));
    } else if (map) {
        MapRectOnWorld(MsCliGetMapId(), c->mapRect);
        // A map with no rectangle on the world falls back to the degenerate point at its world
        // position.
        if (!(c->mapRect[0] | c->mapRect[1] | c->mapRect[2] | c->mapRect[3])) {
            c->mapRect[0] = c->mapRect[2] = map->worldX;
            c->mapRect[1] = c->mapRect[3] = map->worldY;
        }
    }
    // The bounds start as the map rectangle and widen to the world's rectangle only when the two
    // overlap strictly, which a point rectangle never does.
    memcpy(c->bounds, c->mapRect, sizeof c->bounds);
    if (c->world < ConstWorldTable().Count()) {
        const uint32_t* worldRect = ConstWorldGet(c->world)->rect;
        if (Overlap(worldRect, c->mapRect))
            memcpy(c->bounds, worldRect, sizeof c->bounds);
    }
    return c;
}

// ---- The player arrow ------------------------------------------------------------

HGrModel MakeArrow() {
    wchar_t name[4];
    // The observer flag picks a different arrow image.
    FileIdToName(MsCliGetMapEntryFlag() ? kArrowFileObserver : kArrowFile, name);
    HGrTexture texture = GrTextureLoad(name, 16);
    const uint32_t op = 7, stageFlags = 402;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 0);
    // A 32-unit-wide quad whose nose is at +20.5 and tail at −11.5, so it rotates about a point
    // nearer the tail. Its UVs are inset by 1/64 from each texture edge.
    struct V {
        float x, y, z, u, v;
    } v[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f}, {16, 20.5f, 0, 0.984375f, 0.015625f},
              {-16, -11.5f, 0, 0.015625f, 0.984375f}, {16, -11.5f, 0, 0.984375f, 0.984375f}};
    // Two triangles, (0,3,2) and (0,1,3), cover the quad.
    uint16_t indices[6] = {0, 3, 2, 0, 1, 3};
    HHandle geoset = GrGeosetCreate(4, 0x101, v, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(texture);
    // The caller owns the model; Destroy closes it with HandleCloseIfSet.
    return model;
}

// Reads the camera's look vector, keeps only its ground part and normalises it. A vertical or zero
// look falls back to facing north.
void PlaceArrow(CMapWindowFrame* w, const float p[2]) {
    float look[3] = {0, 1, 0};
    GmCamGetLookVector(look, 0);
    float dx = look[0], dy = look[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0)
        dx /= length, dy /= length;
    else
        dx = 0, dy = 1;
    // Game y grows northwards, the model's y too: the arrow's nose (+y)
    // turns to the look direction.
    const float angle = std::atan2(-dx, dy);
    GrTransformIdentity(kGrTransformWorld);
    // p is in world-map units with y southwards, so y is negated to match the models.
    GrTransformTranslate(kGrTransformWorld, {p[0], -p[1], 0});
    GrTransformRotate(kGrTransformWorld, {0, 0, 1}, angle);
    // Scaling by 1/zoom keeps the arrow the same size on screen at every zoom.
    GrTransformScale(kGrTransformWorld, 1 / w->camera->Zoom());
    GrModelSetTransform(w->arrow, 0);
    const float alpha = std::clamp(FrGetAlpha(w->frame) * w->arrowOpacity, 0.0f, 1.0f);
    // The alpha goes into the top byte of a white colour: 0.5 gives floor(127.5) = 127, so
    // 0x7FFFFFFF.
    GrModelSetColor(w->arrow, uint32_t(std::floor(alpha * 255)) << 24 | 0xFFFFFF);
}

// The transform of map-view units onto the frame: an orthographic view of
// the visible rectangle, y upwards (models are built with y negated).
void ViewTransform(const float size[2], const float centre[2]) {
    // (x0, y0) is the top-left corner of the visible rectangle in map-view units.
    const float x0 = centre[0] - size[0] / 2, y0 = centre[1] - size[1] / 2;
    GrTransformIdentity(kGrTransformView);
    // A model point (x, −y) moves to (x − x0, y0 + h − y), so the top row y0 lands at h and the
    // bottom row y0 + h at 0, matching the orthographic range 0..size.
    GrTransformTranslate(kGrTransformView, {-x0, y0 + size[1], 0});
    GrTransformIdentity(kGrTransformProjection);
    const float ortho[4] = {0, 0, size[0], size[1]};
    // An empty size skips the orthographic projection, so the projection stays identity.
    if (size[0] > 0 && size[1] > 0)
        GrTransformOrtho(kGrTransformProjection, ortho, 1);
}

// ---- Creation and teardown -------------------------------------------------------

void SetCaption(HFrame frame) {
    const ConstMission::CMap* map = CurrentMap();
    if (map && map->nameId && map->nameId != 100298) {
        const uint16_t* plain = TextEncodeString(kCaptionText);
        // Both strings are copied into local buffers that live until TextEncodeStringArgs has used
        // them.
        std::vector<uint16_t> copy;
        for (const uint16_t* p = plain; *p; ++p)
            copy.push_back(*p);
        copy.push_back(0);
        const uint16_t* name = TextEncodeString(map->nameId);
        std::vector<uint16_t> nameCopy;
        for (const uint16_t* p = name; *p; ++p)
            nameCopy.push_back(*p);
        nameCopy.push_back(0);
        FrSetCaption(frame, TextEncodeStringArgs(kCaptionWithName, 10, copy.data(), 11, nameCopy.data(), 0));
    } else {
        FrSetCaption(frame, TextEncodeString(kCaptionText));
    }
}

// The window is added to s_windows first so MapWindowGet can find it. Layers are added in drawing
// order; MouseDown asks them in reverse, so the last added gets the first chance at a click.
CMapWindowFrame* Create(HFrame frame, uint32_t style) {
    auto* w = new CMapWindowFrame;
    w->frame = frame;
    s_windows.Add(w);
    w->camera = MakeCamera(frame, (style & kMapWindowInsetStyle) != 0);
    if (w->camera->localMode)
        MapWindowSetZoom(w, kZoomLocal);
    if (w->camera->localMode)
        w->layers.Add(new CMapLayerImage(w->camera));
    else if (w->camera->world < ConstWorldTable().Count())
        w->layers.Add(new CMapLayerWorld(w->camera));
    if (MapWindowShowsFlags())
        w->layers.Add(new CMapLayerFlags(w->camera));
    w->layers.Add(new CMapLayerMarkers(w->camera));
    FrRegisterBroadcast(frame, kChCliEventMarker.code);
    if (MsCliGetMapEntryFlag())
        w->layers.Add(new CMapLayerAgents(w->camera));
    FrMouseSetFlags(frame, 34, 0);
    SetCaption(frame);
    FrMouseSetFlags(frame, 8, 0);
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(frame, code);
    FrRegisterBroadcast(frame, kFrEvtDrawUpdate);
    w->arrow = MakeArrow();
    float p[2];
    // The first position seeds previousPlayer so the first step does not count as movement, and
    // the camera is centred on it at once.
    MapCameraPlayerPos(w->camera, p);
    w->previousPlayer[0] = p[0], w->previousPlayer[1] = p[1];
    PlaceArrow(w, p);
    w->camera->SetCentre(p, true);
    return w;
}

void Destroy(CMapWindowFrame* w) {
    // RemoveAtUnordered moves another entry into slot i, so i is decremented to test that entry
    // too.
    for (uint32_t i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i] == w)
            s_windows.RemoveAtUnordered(i--);
    // The layers are deleted before the camera they were built with.
    for (CMapLayer* layer : w->layers)
        delete layer;
    w->layers.Free();
    delete w->camera;
    HandleCloseIfSet(w->arrow);
    delete w;
}

// ---- Per frame and input ---------------------------------------------------------

void Update(CMapWindowFrame* w, float dt) {
    float p[2];
    // MapCameraPlayerPos falls back to the camera's last known position when no agent has a view.
    MapCameraPlayerPos(w->camera, p);
    MapWindowStep(w, p, dt);
}

}  // namespace

// Movement counts only beyond 0.02 world-map units per step (0.0004 is its square). During a drag,
// the map-entry flag pauses following for 6 s; otherwise a drag pauses it for 1 s only when the
// player moved.
void MapWindowStep(CMapWindowFrame* w, const float p[2], float dt) {
    CMapCamera* c = w->camera;
    // followPause is floored at 0 so the later == 0 tests become true once it runs out.
    if (w->followPause != 0)
        w->followPause = std::max(0.0f, w->followPause - dt);
    MapSmoothStep(&c->smooth, dt);
    const float mx = p[0] - w->previousPlayer[0], my = p[1] - w->previousPlayer[1];
    const bool moved = mx * mx + my * my > 0.0004f;
    // previousPlayer is refreshed every step, drags included, so each comparison covers only one
    // step.
    w->previousPlayer[0] = p[0], w->previousPlayer[1] = p[1];
    const bool entry = MsCliGetMapEntryFlag() != 0;
    if (w->dragging) {
        if (entry)
            w->followPause = 6.0f;
        else if (moved)
            w->followPause = 1.0f;
    } else if (entry) {
        float size[2], centre[2];
        c->Visible(size, centre);
        // With the entry flag the view recentres only when the player comes within an eighth of
        // the shorter side of an edge. For an 80×40 view centred at (50,50), m is 5, so x must
        // stay within 15..85 and a player at 86 triggers it.
        const float m = std::min(size[0], size[1]) * 0.125f;
        const bool outside = p[0] < centre[0] - size[0] / 2 + m || p[0] > centre[0] + size[0] / 2 - m ||
                             p[1] < centre[1] - size[1] / 2 + m || p[1] > centre[1] + size[1] / 2 - m;
        if (outside && w->followPause == 0)
            c->SetCentre(p, false);
    } else if (moved && w->followPause == 0) {
        c->SetCentre(p, false);
    }
    for (CMapLayer* layer : w->layers)
        layer->Update(dt);
    PlaceArrow(w, p);
}

namespace {

void Render(CMapWindowFrame* w) {
    float size[2], centre[2];
    w->camera->Visible(size, centre);
    // The transform is set again before each pass so every pass starts from the camera's view,
    // whatever the previous pass left.
    ViewTransform(size, centre);
    for (CMapLayer* layer : w->layers)
        layer->Draw();
    ViewTransform(size, centre);
    for (CMapLayer* layer : w->layers)
        layer->DrawOverlay();
    const uint32_t* r = w->camera->mapRect;
    // An empty map rectangle (all zero from an unloaded local map, or a point fallback) shows no
    // arrow, and neither does a missing device.
    if (w->arrow && r[0] < r[2] && r[1] < r[3] && GrDeviceExists()) {
        ViewTransform(size, centre);
        GrModelAttachCurrentView(w->arrow);
        GrDeviceRender(nullptr, 1, &w->arrow, 0);
    }
}

// The inset's callout: a translucent wedge from its nearer edge to the
// current map's point on the world map (given by code 70 in the parent's
// coordinates).
void PaintCallout(CMapWindowFrame* w, const FrPaintInfo* paint) {
    // Only the inset draws a callout, and only on the paint pass that has layer bit 0 set.
    if (w->camera->IsFreeStanding() || !(paint->layers & 0x1))
        return;
    Vec2 at{};
    // The callout point is stored in the parent's coordinates and converted into this frame's.
    FrScreenToFrame(&at, FrGetParent(w->frame), {w->callout[0], w->callout[1]}, w->frame);
    const float left = paint->own.x0 + 5, right = paint->own.x1 - 4, top = paint->own.y1 - 4,
                bottom = paint->own.y0 - 3;
    float v[3][3] = {{at.x, at.y, 0}, {0, 0, 0}, {0, 0, 0}};
    // A point above or below the inset gets a wedge to the top or bottom edge spanning
    // left..right; otherwise the wedge goes to the left or right edge spanning bottom..top (y
    // grows upwards here).
    if (at.y > top || at.y < bottom) {
        const float y = at.y > top ? top : bottom;
        v[1][0] = left, v[1][1] = y, v[2][0] = right, v[2][1] = y;
    } else if (at.x < left || at.x > right) {
        const float x = at.x < left ? left : right;
        v[1][0] = x, v[1][1] = bottom, v[2][0] = x, v[2][1] = top;
    } else {
        return;  // the point lies under the inset
    }
    uint16_t indices[3] = {0, 1, 2};
    // The model is rebuilt on each paint and handed to the frame with FrAddModels; the local
    // handles are closed afterwards.
    HHandle geoset = GrGeosetCreate(3, 0x1, v, 3, indices, 0);
    HGrTexture texture = GrBuildSolidTextureDefault(0x60000000u);
    const uint32_t op = 7, stage = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    FrAddModels(w->frame, 1, &model, 0);
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

void WorldPosition(CMapWindowFrame* w, float x, float y, float out[2]);

void MouseDown(CMapWindowFrame* w, const FrMouseMsg* mouse) {
    // The server's developer switch: the clicked point goes to it.
    if (MsCliGetMapFlag4() && (mouse->modifiers & kPositionKeys) == kPositionKeys) {
        float p[2];
        WorldPosition(w, mouse->x, mouse->y, p);
        ChCliSendMapPoint(ChCliPoint{p[0], p[1], 0});
        return;
    }
    // Layers are asked from the last added down, and the first that handles the click ends it.
    for (uint32_t i = w->layers.Count(); i-- > 0;)
        if (w->layers[i]->MouseDown(mouse))
            return;
    // A click no layer takes starts a drag whichever button was pressed; the button is checked in
    // MouseMove.
    w->dragging = true;
    w->lastMouse[0] = mouse->x, w->lastMouse[1] = mouse->y;
    wchar_t name[4];
    FileIdToName(kDragCursor, name);
    FrSetCursorImage(w->frame, name, 6, 6);
}

void MouseMove(CMapWindowFrame* w, const FrMouseMsg* mouse) {
    // Outside a drag, the movement goes to every layer as hover.
    if (!w->dragging) {
        for (CMapLayer* layer : w->layers)
            layer->MouseMove(mouse);
        return;
    }
    CMapCamera* c = w->camera;
    if (mouse->pressed & 0x1) {
        // The map follows the mouse: the point under it stays there.
        const float zoom = c->Zoom();
        // The delta is in frame units spanning −1..1, so one unit moves the view by half the
        // visible span. With frameSize 200 and zoom 2, a mouse move of 0.1 right shifts the target
        // 5 units left. The y sign is opposite because frame y grows upwards.
        const float target[2] = {
            c->smooth.target[0] - (mouse->x - w->lastMouse[0]) * c->frameSize[0] / zoom * 0.5f,
            c->smooth.target[1] + (mouse->y - w->lastMouse[1]) * c->frameSize[1] / zoom * 0.5f};
        c->SetCentre(target, true);
    } else if ((mouse->pressed & 0x2) && c->IsFreeStanding()) {
        MapWindowSetZoom(w, c->Zoom() + (mouse->y - w->lastMouse[1]) * kDragZoomStep);
        for (CMapLayer* layer : w->layers)
            layer->ZoomChanged();
    }
    // lastMouse is updated on every dragged move, so each delta is measured from the previous
    // event.
    w->lastMouse[0] = mouse->x, w->lastMouse[1] = mouse->y;
}

void MouseUp(CMapWindowFrame* w) {
    if (!w->dragging)
        return;
    w->dragging = false;
    FrClearCursor(w->frame);
}

// The inset keeps its zoom of 1 whatever the input.
void Wheel(CMapWindowFrame* w, const FrMouseMsg* mouse) {
    if (!w->camera->IsFreeStanding())
        return;
    // The button field carries the signed wheel delta, so it is read through int32_t: a value of
    // 120 adds 0.5 zoom, and −120 removes 0.5.
    MapWindowSetZoom(w, w->camera->Zoom() + float(int32_t(mouse->button)) * kWheelStep);
    for (CMapLayer* layer : w->layers)
        layer->ZoomChanged();
}

// The game position under a frame point (game y grows northwards).
void WorldPosition(CMapWindowFrame* w, float x, float y, float out[2]) {
    // The point goes to map-view units, then becomes an offset from the map rectangle's corner
    // scaled to game units. With an offset (2,3) and g {1000, 0, …, 5000}, the result is (1192,
    // 4712), because y is counted down from g[3].
    float u[2];
    w->camera->FrameToMap(x, y, u);
    float g[4] = {};
    if (MapIsLoaded())
        MapGetRect(g);
    out[0] = (u[0] - float(w->camera->mapRect[0])) * kGameUnitsPerUnit + g[0];
    out[1] = g[3] - (u[1] - float(w->camera->mapRect[1])) * kGameUnitsPerUnit;
}

// The test is half-open, and it is false when no map is loaded.
bool InsideMap(const float p[2]) {
    float g[4] = {};
    if (!MapIsLoaded())
        return false;
    MapGetRect(g);
    return p[0] >= g[0] && p[1] >= g[1] && p[0] < g[2] && p[1] < g[3];
}

}  // namespace

// ---- Public ----------------------------------------------------------------------

void MapSmoothStep(MapSmooth* s, float dt) {
    // A damped spring toward the target: omega is 2/time, and e is a cubic polynomial
    // approximation of exp(−omega·dt). With time 0.5, dt 0.1, zero velocity and an offset of 10,
    // omega is 4 and e ≈ 0.671, so velocity becomes ≈ −10.7 and the offset becomes ≈ 9.39.
    const float omega = 2 / s->time, x = omega * dt;
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    for (int axis = 0; axis < 2; ++axis) {
        const float change = s->current[axis] - s->target[axis];
        const float temp = (s->velocity[axis] + omega * change) * dt;
        s->velocity[axis] = (s->velocity[axis] - omega * temp) * e;
        s->current[axis] = s->target[axis] + (change + temp) * e;
    }
}

void CMapCamera::Visible(float size[2], float centre[2]) {
    const float zoom = Zoom();
    // The span is frameSize/zoom around the smoothed centre; Adjust then lets the inset shrink it
    // to its clip.
    size[0] = frameSize[0] / zoom, size[1] = frameSize[1] / zoom;
    centre[0] = smooth.current[0], centre[1] = smooth.current[1];
    Adjust(size, centre);
}

void CMapCamera::FrameToMap(float x, float y, float out[2]) {
    const float zoom = Zoom();
    // Frame x of ±1 reaches the visible edges, and frame y grows upwards while map y grows
    // southwards.
    out[0] = x * (frameSize[0] / zoom * 0.5f) + smooth.current[0];
    out[1] = smooth.current[1] - y * (frameSize[1] / zoom * 0.5f);
}

bool MapWindowIsLocalMode() {
    // The map-entry flag alone makes local mode; otherwise it needs a current map with words28[0]
    // set, the local-image flag and a mission map other than 0.
    if (MsCliGetMapEntryFlag())
        return true;
    const ConstMission::CMap* map = CurrentMap();
    return map && map->words28[0] && (MsCliGetMapFlags() & kFlagLocalImage) && MsCliGetMissionMap() != 0;
}

bool MapWindowShowsFlags() {
    // Not in a town, and not without a map (2).
    if (MsCliGetMissionMap() != 1)
        return false;
    const uint32_t party = PyCliGetOwnPartyId();
    // Flags show only for an own party with at least one henchman or hero.
    return party && (PyCliGetPartyHenchmanCount(party) > 0 || PyCliGetPartyHeroCount(party) > 0);
}

void MapWindowSetZoom(CMapWindowFrame* w, float zoom) {
    // The zoom is clamped into the shared context, then SetCentre runs again on the current target
    // so the bounds clamp uses the new visible span.
    GmGetContext()->worldMapZoom = std::clamp(zoom, kMapZoomMin, kMapZoomMax);
    const float target[2] = {w->camera->smooth.target[0], w->camera->smooth.target[1]};
    w->camera->SetCentre(target, true);
}

void MapCameraPlayerPos(CMapCamera* c, float out[2]) {
    // The player's agent is tried before the observed agent, and the first one that has a view
    // wins.
    for (AgentId agent : {AvGetPlayerAgent(), AvGetObservedAgent()}) {
        if (!agent || !AvHasView(agent))
            continue;
        const Vec3 p = AvGetPosition(agent);
        const float game[2] = {p.x, p.y};
        GmMapGamePosToWorld(c->mapRect, game, c->lastPlayer);
        break;
    }
    out[0] = c->lastPlayer[0], out[1] = c->lastPlayer[1];
}

CMapWindowFrame* MapWindowGet(HFrame frame) {
    // A linear search of the live windows; null when the frame has none.
    for (CMapWindowFrame* w : s_windows)
        if (w->frame == frame)
            return w;
    return nullptr;
}

uintptr_t MapWindow(const FrMessage* m, uintptr_t wparam, uintptr_t lparam) {
    switch (m->code) {
    // These codes arrive before any window exists, so they are handled before the user data is
    // read.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, wparam)->style |= 0x40;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, wparam, lparam);
    case kFrCodeCreate.code:
        *m->userData = uintptr_t(Create(m->frame, m->style));
        return FrDefProc(m, wparam, lparam);
    default:
        break;
    }
    auto* w = reinterpret_cast<CMapWindowFrame*>(*m->userData);
    // The pointer is null before creation and after destruction, and those messages get the
    // default handling only.
    if (!w)
        return FrDefProc(m, wparam, lparam);
    switch (m->code) {
    case kFrCodeDestroy.code:
        Destroy(w);
        *m->userData = 0;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeRender.code:
        Render(w);
        return 0;
    case kFrCodePaint.code:
        PaintCallout(w, FrWParam(kFrCodePaint, wparam));
        return FrDefProc(m, wparam, lparam);
    case kFrCodeMouseDown.code:
        MouseDown(w, FrWParam(kFrCodeMouseDown, wparam));
        return 0;
    case kFrCodeMouseMove.code:
        MouseMove(w, FrWParam(kFrCodeMouseMove, wparam));
        return 0;
    case kFrCodeMouseUp.code:
        MouseUp(w);
        return 0;
    case kFrCodeMouseWheel.code:
        Wheel(w, FrWParam(kFrCodeMouseWheel, wparam));
        return 0;
    case kFrCodeDrop.code: {
        const auto* drag = FrWParam(kFrCodeDrop, wparam);
        float p[2];
        WorldPosition(w, drag->x, drag->y, p);
        if (InsideMap(p))
            FrNotify(w->frame, kGmMapWindowNotifyDropped, p);
        return 0;
    }
    case kFrCodeDragOver.code: {
        const auto* drag = FrWParam(kFrCodeDragOver, wparam);
        float p[2];
        WorldPosition(w, drag->x, drag->y, p);
        if (FrDragIs(kCompassDrag, drag))
            FrDragAnswer(drag, InsideMap(p) ? 1 : 0);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        const auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        // frameSize is floored at 1, and the camera is recentred at once so the bounds clamp uses
        // the new size.
        w->camera->frameSize[0] = std::max(1.0f, laid->clientWidth);
        w->camera->frameSize[1] = std::max(1.0f, laid->clientHeight);
        const float target[2] = {w->camera->smooth.target[0], w->camera->smooth.target[1]};
        w->camera->SetCentre(target, true);
        return FrDefProc(m, wparam, lparam);
    }
    case kFrEvtDrawUpdate.code:
        // The draw-update broadcast carries the frame time in its wparam.
        Update(w, *FrWParam(kFrEvtDrawUpdate, wparam));
        return 0;
    case kGmMapWindowSetCallout.code:
        w->callout[0] = float(FrWParam(kGmMapWindowSetCallout, wparam));
        w->callout[1] = float(FrLParam(kGmMapWindowSetCallout, lparam));
        return 0;
    default:
        // Any code from kEventFirst to the district counts' code goes to every layer and is not
        // passed to the default procedure.
        if (m->code >= kEventFirst && m->code <= kUiEvtDistrictCounts.code) {
            for (CMapLayer* layer : w->layers)
                layer->UiEvent(m->code, wparam);
            return 0;
        }
        return FrDefProc(m, wparam, lparam);
    }
}
