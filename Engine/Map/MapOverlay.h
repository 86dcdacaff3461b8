#pragma once
#include "Array.h"
#include "Handle.h"
#include "Map.h"
#include <cstdint>

// Map overlays: textured decals laid on the ground or on a prop's surface
// (agent shadows, selection circles, footprints, area markers). Agent views
// make them through HMapOverlay handles, place them each frame and change
// their colour, textures and animation; the map keeps them in creation
// order and, while it renders, rebuilds the geometry of those that moved,
// animates their texture layers and adds their models to the frame. Main
// event context only.

struct MapRecord;
using HMapOverlay = HHandle;  // type "HMapOverlay", key 'ovrl'
using HGrTexture = HHandle;
using HGrGeoset = HHandle;
using HGrModel = HHandle;

enum : uint32_t {  // layer flags
    kMapOverlayPulseAlpha = 0x1,
    kMapOverlayAdditive = 0x2,
    kMapOverlayPulseScale = 0x4,
    kMapOverlayStageFlag8 = 0x8,
    kMapOverlaySpin = 0x10,
};

enum : uint32_t {  // layer parameters
    kMapOverlayPulseAmount = 0,
    kMapOverlayPulsePhase = 1,
    kMapOverlayPulseFrequency = 2,  // cycles per second
    kMapOverlayScaleAmount = 3,
    kMapOverlayScalePhase = 4,
    kMapOverlayScaleFrequency = 5,
    kMapOverlaySpinSpeed = 6,       // radians per second
    kMapOverlayParamCount = 7,
};

struct MapOverlayParam {
    uint32_t layer;
    uint32_t index;  // kMapOverlay...Amount and the others
    float value;
};

// A current map must exist. A circle's radius below 1 becomes 1. textures
// (layerCount of them, each referenced) and flags (null: all 0) give the
// texture layers. Neither has geometry before it is placed.
HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags);
// rect {minX, minY, maxX, maxY} around the position, max above min; each
// side is widened to at least 1.
HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags);
// direction {dx, dy}: (0, 1) leaves the overlay unrotated. Nothing
// happens when position, plane and direction are unchanged.
void MapOverlaySetPosition(HMapOverlay overlay, const MapPlanePos& position, const float direction[2]);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]);
// scale at most 1: the texture grows by 1 / scale.
void MapOverlaySetTextureScale(HMapOverlay overlay, float scale);
// Bytes R, G, B, A; the alpha is the overlay's opacity (0 not drawn).
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// Every layer with a pulse must keep an amount in (0, 1] and a frequency
// of at least 0, and alpha pulses must agree in amount, phase and
// frequency.
void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
void MapOverlaySetTexture(HMapOverlay overlay, uint32_t layer, HGrTexture texture);
// A new handle the caller closes.
HGrTexture MapOverlayGetTexture(HMapOverlay overlay, uint32_t layer);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);

// The map's per-frame pass over its overlays (timeStep in seconds):
// appends the models of those drawn.
void MapOverlayRenderAll(MapRecord* map, float timeStep, Array<HGrModel>* list);
// At the map's destruction: the overlays leave the map and give up their
// graphics; their handles stay valid until closed.
void MapOverlayDetachAll(MapRecord* map);

// Decal geometry under an overlay. The ground's builders answer from the
// terrain; the caller keeps geoset and signature between calls, and
// changed is 1 when a new geoset (or none) was stored. The prop builder
// asks the model layer for the triangles of the prop model's collision
// mesh sub index + 1 under the disc at (x, y, altitude); while the prop
// has no model yet (it gets one when a frame first sees it) the overlay
// keeps the geometry it had.
struct MapOverlayDecalBuilders {
    void (*disc)(MapRecord* map, float x, float y, float radius, HGrGeoset* geoset, uint32_t* signature,
                 uint32_t* changed);
    void (*quad)(MapRecord* map, const float corners[4][2], HGrGeoset* geoset, uint32_t* signature,
                 uint32_t* changed);
    void (*prop)(MapRecord* map, int32_t propIndex, int32_t subIndex, const float point[3], float radius,
                 HGrGeoset* geoset, uint32_t* signature, uint32_t* changed);
};
// Replaces the builders (null restores the terrain's and the props').
void MapOverlaySetDecalBuilders(const MapOverlayDecalBuilders* builders);

// For tests: how often an overlay's geometry was rebuilt, its model, and
// whether it is drawn as a circle.
uint32_t MapOverlayTestRebuildCount(HMapOverlay overlay);
HGrModel MapOverlayTestGetModel(HMapOverlay overlay);
void MapOverlayTestGetShape(HMapOverlay overlay, float* radius, float extents[4], float textureScale[2],
                            uint32_t* flags);
