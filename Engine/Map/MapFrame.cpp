/*
 * Updates and renders the current map each frame through a table of optional module hooks, s_ops,
 * which MapFrameGetOps hands out to be filled; every hook is skipped while null. MapUpdateFrame
 * runs first: it stores the camera on the map, updates visibility, sets the water-seen render flag
 * and places the sound listener. MapRenderReflection and MapRender then read that stored camera
 * and flag to collect models, and each gives the sky and water models a second, sky view.
 * MapRenderToTexture runs a whole update and render for another camera, then restores the saved
 * camera and updates again. MapFreeze and MapThaw switch the modules in and out of their cinematic
 * behaviour.
 */
#include "MapFrame.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "MdlDetail.h"
#include "MdlFrame.h"
#include "PostProc.h"
#include "Prop.h"
#include "Props.h"
#include "SndApi.h"
#include "SoundApi.h"
#include "Trn.h"
#include "Zn.h"
#include <cmath>
#include <cstring>

constexpr float kListenerBehind = 360;  // units behind the target at most
constexpr uint32_t kFrameUpdated = 1;     // updated since the last render-to-texture reset
constexpr uint32_t kFrameDeviceReady = 2; // the device's one-time map setup done
constexpr uint32_t kRenderOverlays = 1;
constexpr uint32_t kRenderWater = 2;      // water seen this frame
constexpr uint32_t kViewSky = 1, kViewFlat = 2, kViewMirror = 4;
constexpr uint32_t kBlackOpaque = 0xff000000;

// Hook table shared by every function here; each use tests its hook for null first.
static MapFrameOps s_ops;

MapFrameOps* MapFrameGetOps() {
    return &s_ops;
}

static MapRecord* Need() {
    MapRecord* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return map;
}

static Vec3 V(const float p[3]) {
    return {p[0], p[1], p[2]};
}

// The comparison is bytewise, so a coordinate that changes from 0.0 to -0.0 counts as a camera
// move.
static bool SameCamera(const MapRecord* map, const float eye[3], const float target[3], const float up[3]) {
    return !memcmp(map->eye, eye, sizeof map->eye) && !memcmp(map->target, target, sizeof map->target) &&
           !memcmp(map->up, up, sizeof map->up);
}

// Terrain work budget floors while frozen and after (Trn update modes).
constexpr uint32_t kTerrainModeNormal = 0, kTerrainModeFrozen = 1;

void MapFreeze() {
    MapRecord* map = Need();
    // While frozen, MapUpdateFrame puts the sound listener at the eye.
    map->frozen = 1;
    // A larger work budget lets the terrain keep up with the cinematic's
    // cuts; props and zones hold their fades; the chosen emitter's sound
    // stops while every emitter's own sound plays on.
    if (map->terrain)
        TrnSetUpdateMode(map->terrain, kTerrainModeFrozen);
    if (map->props)
        PropsSetFade(static_cast<PropsContext*>(map->props), 0);
    if (map->zones)
        ZnSetFrozen(map->zones, 0);
    if (map->sound)
        SoundEnableLayers(static_cast<SoundContext*>(map->sound), 0, 1);
}

void MapThaw() {
    // The cinematics may end after their map went.
    MapRecord* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    if (!map)
        return;
    map->frozen = 0;
    if (map->terrain) {
        TrnSetUpdateMode(map->terrain, kTerrainModeNormal);
        // Thaw also turns terrain updates on, whatever had turned them off.
        TrnSetUpdateEnabled(map->terrain, 1);
    }
    if (map->props)
        PropsSetFade(static_cast<PropsContext*>(map->props), 1);
    if (map->zones)
        ZnSetFrozen(map->zones, 1);
    if (map->sound)
        SoundEnableLayers(static_cast<SoundContext*>(map->sound), 1, 1);
}

void TrnSetCinematicValue(uint32_t value) {
    // Only modes 0 to 2 are accepted; without a map or terrain, an accepted value is dropped
    // silently.
    if (value > 2) {
        LogPrintfA(2, "TrnSetCinematicValue(): no terrain update mode %u", value);
        return;
    }
    MapRecord* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    if (map && map->terrain)
        TrnSetUpdateMode(map->terrain, value);
}

// Steps apply in order sky, flat, mirror. Example: eye (100,50,30), target (110,50,20), level 10
// with sky and mirror: sky gives target (10,0,20) and eye (0,0,30); mirroring about 10 gives eye z
// -10 and target z 0.
void MapSetView(uint32_t flags, const float eye[3], const float target[3], const float up[3], float level) {
    ASSERT(flags && eye && target && up);
    Vec3 e = V(eye), t = V(target);
    if (flags & kViewSky) {
        t = {t.x - e.x, t.y - e.y, t.z};
        e = {0, 0, e.z};
    }
    if (flags & kViewFlat) {
        t.z -= e.z;
        e.z = 0;
    }
    if (flags & kViewMirror) {
        e.z = level - (e.z - level);
        t.z = level - (t.z - level);
    }
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, e, t, V(up));
}

void MapUpdateFrame(const float eye[3], const float target[3], float timeStep, const float up[3],
                    float direction[3]) {
    ASSERT(eye && target && up);
    MapRecord* map = Need();
    // The frame count is what props and zones get for their animation.
    ++map->frame;
    if (s_ops.soundUpdate)
        s_ops.soundUpdate(map, target);
    float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // An eye on the target looks nowhere: the direction stays zero.
    float unit[3] = {};
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            unit[i] = dir[i] / length;
    if (direction)
        memcpy(direction, unit, sizeof unit);
    if (s_ops.envUpdateFrame)
        s_ops.envUpdateFrame(map, timeStep, target, unit);
    float waterLevel = s_ops.waterGetLevel ? s_ops.waterGetLevel(map) : 0;
    if (s_ops.shoreUpdate)
        s_ops.shoreUpdate(map, eye, timeStep, waterLevel);

    // Visibility gets the negated water altitude; its water-seen answer gates the reflection pass
    // and the water and shore models in MapRender.
    uint32_t changed = 0, waterVisible = 0;
    float waterAltitude = s_ops.envGetWaterAltitude ? s_ops.envGetWaterAltitude(map) : 0;
    MapVisUpdate(&changed, &waterVisible, eye[0], eye[1], eye[2], -waterAltitude);
    map->renderFlags = (map->renderFlags & ~kRenderWater) | (waterVisible ? kRenderWater : 0);
    // The first update after a render-to-texture reset, or ever, marks everything visible.
    if (!(map->frameFlags & kFrameUpdated))
        MapVisFillAll();
    // The flag lives on the map, so each newly loaded map does its device setup once.
    if (!(map->frameFlags & kFrameDeviceReady)) {
        GrDeviceMapSetup(nullptr);
        map->frameFlags |= kFrameDeviceReady;
    }
    if (s_ops.envPassLighting)
        s_ops.envPassLighting(map);
    // Terrain work waits only on a frame after a normal update whose
    // visibility changed; after a render-to-texture reset it goes ahead.
    uint32_t allowWork = !((map->frameFlags & kFrameUpdated) && changed);
    if (s_ops.terrainUpdateFrame)
        s_ops.terrainUpdateFrame(map, eye, target, allowWork);
    if (s_ops.propsSetView)
        s_ops.propsSetView(map, eye, target, s_ops.envGetPropDistance ? s_ops.envGetPropDistance(map) : 0);
    if (s_ops.zonesUpdate)
        s_ops.zonesUpdate(map, eye, target);

    // Unless frozen, the listener sits on the line from the target back toward the eye, at most
    // 360 units behind the target: an eye 100 units away puts it at the eye, one 500 units away
    // puts it 360 units back.
    float listener[3];
    for (int i = 0; i < 3; ++i) {
        if (map->frozen)
            listener[i] = eye[i];
        else if (length <= kListenerBehind)
            listener[i] = target[i] - dir[i];
        else
            listener[i] = target[i] - unit[i] * kListenerBehind;
    }
    SndSetListener(listener, unit);
    SndUpdate();

    // The stored camera is what the render passes and MapGetCamera use; a change also marks
    // overlays dirty.
    if (!SameCamera(map, eye, target, up)) {
        map->overlaysDirty = 1;
        memcpy(map->eye, eye, sizeof map->eye);
        memcpy(map->target, target, sizeof map->target);
        memcpy(map->up, up, sizeof map->up);
    }
    map->frameFlags |= kFrameUpdated;
    if (MapGetPreference(kMapPrefDebug) == 1)
        MapVisDebugUpdate(eye[2]);
}

// The models from first on get the current view.
static void AttachFrom(Array<HGrModel>* list, uint32_t first) {
    // Nothing is attached when the list has no models past first.
    if (list->Count() > first)
        GrModelsAttachCurrentView(list->Count() - first, list->Data() + first);
}

static void OccludersToView(MapRecord* map) {
    if (s_ops.occludersToView)
        s_ops.occludersToView(map, map->eye);
}

void MapRenderReflection(uint32_t extraCount, const HGrModel* extra, float timeStep) {
    ASSERT(extra || !extraCount);
    MapRecord* map = Need();
    // Draws only when the last update saw water and the environment says the water reflects.
    if (!(map->renderFlags & kRenderWater) || !s_ops.envGetWaterReflects || !s_ops.envGetWaterReflects(map))
        return;
    const uint32_t flags = s_ops.envGetWaterFlags ? s_ops.envGetWaterFlags(map) : 0;
    const uint32_t detail = MapGetPreference(kMapPrefReflection);
    const float level = s_ops.waterGetLevel ? s_ops.waterGetLevel(map) : 0;
    static const float kUp[3] = {0, 0, -1};
    Array<HGrModel>* list = &map->renderList;
    // The shared list must be empty on entry; it is cleared again before returning.
    ASSERT(list->Empty());

    GrTransformPush(kGrTransformView);
    MapSetView(kViewMirror, map->eye, map->target, kUp, level);
    // Models that face the camera turn to the mirrored one.
    Vec3 centre;
    GrTransformScreenToWorld(&centre, 0, 0, 0);
    const Vec3 ray = GrTransformScreenRay(0, 0);
    ModelViewChanged(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);
    // Water flag bit 0 admits the extra models, bit 1 props and zones, and bit 2 terrain; detail 3
    // admits all three. Example: detail 2 with flags 4 collects only terrain, and detail 1
    // collects at most terrain.
    if (detail > 1) {
        if (extraCount && ((flags & 1) || detail == 3))
            list->AddRange(extra, extraCount);
        if ((flags & 2) || detail == 3) {
            if (s_ops.propsAnimate)
                s_ops.propsAnimate(map, 1, timeStep, map->frame, list, nullptr);
            if (s_ops.zonesCollect)
                s_ops.zonesCollect(map, 1, timeStep, s_ops.envGetWindFactor ? s_ops.envGetWindFactor(map) : 0,
                                   map->frame, list);
        }
    }
    if (((detail > 0 && (flags & 4)) || detail == 3) && s_ops.terrainCollectModels)
        s_ops.terrainCollectModels(map, 1, list);
    OccludersToView(map);
    AttachFrom(list, 0);
    // Models from index sky on, the environment's, are attached to the mirrored sky view instead
    // of the mirrored world view.
    MapSetView(kViewSky | kViewMirror, map->eye, map->target, kUp, level);
    uint32_t sky = list->Count();
    if (s_ops.envRender)
        s_ops.envRender(map, list);
    AttachFrom(list, sky);
    if (s_ops.waterRenderReflection)
        s_ops.waterRenderReflection(map, list);
    list->Clear();
    // Popping restores the caller's view transform.
    GrTransformPop(kGrTransformView, 1);
}

void MapRender(Array<HGrModel>* list, Array<HGrModel>* second, float timeStep, uint32_t* fogFlag,
               uint32_t* fogColour) {
    // A fogFlag needs a fogColour to write; props alone may also fill second.
    ASSERT(list && (!fogFlag || fogColour));
    MapRecord* map = Need();
    if (s_ops.propsAnimate)
        s_ops.propsAnimate(map, 0, timeStep, map->frame, list, second);
    if (s_ops.zonesCollect)
        s_ops.zonesCollect(map, 0, timeStep, s_ops.envGetWindFactor ? s_ops.envGetWindFactor(map) : 0, map->frame,
                           list);
    // Models collected up to here, including the second list, get the caller's current view.
    if ((map->renderFlags & kRenderOverlays) && s_ops.overlaysRenderAll)
        s_ops.overlaysRenderAll(map, timeStep, list);
    if (s_ops.terrainCollectModels)
        s_ops.terrainCollectModels(map, 0, list);
    if ((map->renderFlags & kRenderWater) && s_ops.shoreCollectModels)
        s_ops.shoreCollectModels(map, list);
    if (MapGetPreference(kMapPrefDebug) == 1)
        MapVisDebugAddModels(list);
    if (s_ops.pathAddDebugModel)
        s_ops.pathAddDebugModel(map, list);
    if (s_ops.occludersCollectDebugModels)
        s_ops.occludersCollectDebugModels(map, list);
    OccludersToView(map);

    AttachFrom(list, 0);
    if (second)
        AttachFrom(second, 0);

    // The pushed view keeps the sky view from leaking past this call.
    GrTransformPush(kGrTransformView);
    MapSetView(kViewSky, map->eye, map->target, map->up, 0);
    uint32_t sky = list->Count();
    if (s_ops.envRender)
        s_ops.envRender(map, list);
    if ((map->renderFlags & kRenderWater) && s_ops.waterRender)
        s_ops.waterRender(map, list);
    AttachFrom(list, sky);
    // The sky and the water take the sun's zone, not the agents' lights.
    MapSetModelLighting(kMapLightingSky);
    if (list->Count() > sky)
        GrModelsSetCurrentLightZone(list->Count() - sky, list->Data() + sky);
    MapSetModelLighting(kMapLightingWorld);
    GrTransformPop(kGrTransformView, 1);

    // The caller clears the screen's colour to the fog colour whether or not
    // water is seen: nothing promises that the pass's models cover the
    // view (past a map's edge, below the sky, none lies), and what no
    // model covers would keep the pixels of whatever the screen showed
    // last, a closed window's picture among them.
    if (fogFlag) {
        // The environment's colour is blue, green, red, alpha: keep the
        // colour bytes and make it opaque.
        uint32_t colour = s_ops.envGetFogColor ? s_ops.envGetFogColor(map) : 0;
        *fogColour = (colour & 0x00ffffff) | 0xff000000;
        *fogFlag = 1;
    }
}

// Gives the camera stored by the last MapUpdateFrame.
void MapGetCamera(float eye[3], float target[3], float up[3]) {
    const MapRecord* map = Need();
    memcpy(eye, map->eye, sizeof map->eye);
    memcpy(target, map->target, sizeof map->target);
    memcpy(up, map->up, sizeof map->up);
}

void MapRenderToTexture(const float eye[3], const float target[3], const float up[3], HGrTexture texture) {
    ASSERT(eye && target && up);
    MapRecord* map = Need();
    // Clearing the flag makes the next update mark everything visible and lets terrain work go
    // ahead.
    map->frameFlags &= ~kFrameUpdated;
    // MapUpdateFrame overwrites the stored camera, so the main camera is kept to restore
    // afterwards.
    float savedEye[3], savedTarget[3], savedUp[3];
    memcpy(savedEye, map->eye, sizeof savedEye);
    memcpy(savedTarget, map->target, sizeof savedTarget);
    memcpy(savedUp, map->up, sizeof savedUp);
    ASSERT(map->renderList.Empty());

    float direction[3];
    MapUpdateFrame(eye, target, 0, up, direction);
    // One still picture: the same detail at any distance.
    ModelPushFullDetail(1);
    ModelPushTextureCounter(1);
    MapRenderReflection(0, nullptr, 0);
    ModelViewChanged(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
    // Overlays are left out of the still picture and the flags are restored right after.
    const uint32_t savedFlags = map->renderFlags;
    map->renderFlags &= ~kRenderOverlays;
    uint32_t fogFlag = 0, fogColour = kBlackOpaque;
    MapRender(&map->renderList, nullptr, 0, &fogFlag, &fogColour);
    map->renderFlags = savedFlags;
    ModelPushFullDetail(0);
    ModelPushTextureCounter(0);

    // With a texture, the list renders into it after a clear with the fog colour; without one, it
    // goes through PostProcRender.
    if (texture) {
        GrDeviceSetRenderTarget(nullptr, texture, 1);
        GrDeviceClear(nullptr, 3, &fogColour);
        GrDeviceRender(nullptr, map->renderList.Count(), map->renderList.Data(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    } else {
        PostProcRender(map->renderList.Count(), map->renderList.Data(), 0, nullptr, fogFlag, fogColour);
    }

    map->renderList.Clear();
    map->frameFlags &= ~kFrameUpdated;
    // The camera is restored before the final update, so SameCamera matches and the restore does
    // not mark overlays dirty; the update brings visibility, listener and modules back to the main
    // camera.
    memcpy(map->eye, savedEye, sizeof savedEye);
    memcpy(map->target, savedTarget, sizeof savedTarget);
    memcpy(map->up, savedUp, sizeof savedUp);
    MapUpdateFrame(savedEye, savedTarget, 0, savedUp, nullptr);
}
