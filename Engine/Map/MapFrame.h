#pragma once
#include "Array.h"
#include "Handle.h"
#include <cstdint>

// The map's frame: once per frame the game view calls MapUpdateFrame, then
// MapRenderReflection, then MapRender, on the current map. The update moves
// every module of the map to the new camera; the passes gather the world's
// graphics models into a render list for the graphics device.
//
// The chunk modules take part through the operations below, which each
// module fills in for itself at static initialisation; an operation left
// null is a module this client does not carry, and its step is skipped.
// The model layer, the graphics device, the post-processing and the
// freeze of the terrain, props, zones and sound are called directly.
// Points are {x, y, z} world units, z down.

struct MapRecord;
using HGrModel = HHandle;
using HGrTexture = HHandle;

struct MapFrameOps {
    // Sound emitters: per frame, at the target.
    void (*soundUpdate)(MapRecord* map, const float target[3]);
    // Environment.
    void (*envUpdateFrame)(MapRecord* map, float timeStep, const float target[3], const float direction[3]);
    float (*envGetWaterAltitude)(MapRecord* map);  // height above the plane z = 0; 0 without
    uint32_t (*envGetWaterReflects)(MapRecord* map);
    uint32_t (*envGetWaterFlags)(MapRecord* map);  // bit 0 extras, bit 1 props and zones, bit 2 terrain
    float (*envGetPropDistance)(MapRecord* map);
    float (*envGetWindFactor)(MapRecord* map);
    uint32_t (*envGetFogColor)(MapRecord* map);  // bytes blue, green, red, alpha
    // The environment's light record and sun direction handed to the
    // terrain and the shore.
    void (*envPassLighting)(MapRecord* map);
    void (*envRender)(MapRecord* map, Array<HGrModel>* list);
    // Water and shore.
    float (*waterGetLevel)(MapRecord* map);
    void (*waterRender)(MapRecord* map, Array<HGrModel>* list);
    void (*waterRenderReflection)(MapRecord* map, Array<HGrModel>* list);
    void (*shoreUpdate)(MapRecord* map, const float eye[3], float timeStep, float waterLevel);
    void (*shoreCollectModels)(MapRecord* map, Array<HGrModel>* list);
    // Terrain; visibilitySet 0 the land seen, 1 the land where water is seen.
    void (*terrainUpdateFrame)(MapRecord* map, const float eye[3], const float target[3], uint32_t allowWork);
    void (*terrainCollectModels)(MapRecord* map, uint32_t visibilitySet, Array<HGrModel>* list);
    // Props and zones; reflection 1 for the reflection pass.
    void (*propsSetView)(MapRecord* map, const float eye[3], const float target[3], float distance);
    void (*propsAnimate)(MapRecord* map, uint32_t reflection, float timeStep, uint32_t frame, Array<HGrModel>* list,
                         Array<HGrModel>* second);
    void (*zonesUpdate)(MapRecord* map, const float eye[3], const float target[3]);
    void (*zonesCollect)(MapRecord* map, uint32_t reflection, float timeStep, float wind, uint32_t frame,
                         Array<HGrModel>* list);
    // Overlays: rebuilt when the map's overlay list is dirty; timeStep in
    // seconds drives their animation.
    void (*overlaysRenderAll)(MapRecord* map, float timeStep, Array<HGrModel>* list);
    // Occluders near the eye handed to the view culling; debug models.
    void (*occludersToView)(MapRecord* map, const float eye[3]);
    void (*occludersCollectDebugModels)(MapRecord* map, Array<HGrModel>* list);
    void (*pathAddDebugModel)(MapRecord* map, Array<HGrModel>* list);
};

// The one table, filled field by field by the modules (and by tests).
MapFrameOps* MapFrameGetOps();

// direction (may be null) receives the unit view direction. timeStep:
// seconds since the last frame. up: (0, 0, -1) for the game view.
void MapUpdateFrame(const float eye[3], const float target[3], float timeStep, const float up[3],
                    float direction[3]);
// extra: the caller's models, drawn in the reflection at high detail.
void MapRenderReflection(uint32_t extraCount, const HGrModel* extra, float timeStep);
// Appends the world's models to list. fogFlag (may be null; then fogColour
// may be too) receives 1 and fogColour the fog colour (red, green, blue in
// the device's byte order, alpha 255): the colour the caller clears the
// screen to, since the models need not cover all of it.
void MapRender(Array<HGrModel>* list, Array<HGrModel>* second, float timeStep, uint32_t* fogFlag,
               uint32_t* fogColour);
// One complete update and render at another camera, into texture (or, with
// null, through post-processing); the map's modules and cached camera are
// back at the camera of the last update afterwards. The texture is cleared
// to the fog colour.
void MapRenderToTexture(const float eye[3], const float target[3], const float up[3], HGrTexture texture);
// The camera of the current map's last update.
void MapGetCamera(float eye[3], float target[3], float up[3]);
// Loads the view transform. flags: bit 0 the eye to (0, 0, eye z) and the
// target by as much (the sky's view), bit 1 the eye to z = 0 and the target
// by as much, bit 2 both mirrored about the plane z = level.
void MapSetView(uint32_t flags, const float eye[3], const float target[3], const float up[3], float level);
// The cinematics hold the map still around themselves: while frozen the
// listener stays at the eye, the terrain works to a larger budget, props
// and zones do not fade and the sound emitters keep only their A layer.
// MapThaw without a current map does nothing.
void MapFreeze();
void MapThaw();
// A cinematic script's terrain setting: the current map's terrain update
// mode (0 normal, 1 the larger budget, 2 unlimited). A larger value, from
// the game server's script, is logged and dropped; nothing without a map.
void TrnSetCinematicValue(uint32_t value);
