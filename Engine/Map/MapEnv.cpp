/*
 * Answers environment, water and lighting queries for the map held in the map prop slot by passing
 * them to that map's environment and water modules. Calls built on Environment assert that a map
 * is loaded, but still cope with a map that has no environment by falling back to defaults; the
 * fireworks calls and MapGetSurfaceLevel also cope with no map at all.
 */
#include "EdError.h"
#include "Env.h"
#include "EnvLight.h"
#include "GrLight.h"
#include "Map.h"
#include "MapLocal.h"
#include "Prop.h"
#include "Water.h"
#include <cstring>

static EnvContext* Environment() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return static_cast<EnvContext*>(map->environment);
}

void MapEnvFade(uint32_t target, uint32_t source, float seconds) {
    if (EnvContext* context = Environment())
        EnvFade(context, target, source, seconds);
}

// The server starts and stops fireworks whenever it likes: without a map
// (or its environment) there is nothing to light.
static EnvContext* EnvironmentIfAny() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    return map ? static_cast<EnvContext*>(map->environment) : nullptr;
}

void MapEnvFireworksStart(const wchar_t* const textures[4], const wchar_t* skyTexture, const wchar_t* sound,
                          uint32_t palette) {
    if (EnvContext* context = EnvironmentIfAny())
        EnvFireworksStart(context, textures, skyTexture, sound, palette);
}

void MapEnvFireworksStop() {
    if (EnvContext* context = EnvironmentIfAny())
        EnvFireworksStop(context);
}

// Answers 1 when the map has no environment.
uint32_t MapGetWaterKind() {
    EnvContext* context = Environment();
    return context ? EnvGetWaterKind(context) : 1;
}

// Unlike MapGetSurfaceLevel this asserts that a map exists; both answer 0 when the map has no
// water module.
float MapGetWaterLevel() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);
    return map->water ? MapWaterGetLevel(static_cast<MapWater*>(map->water)) : 0.0f;
}

float MapGetSurfaceLevel() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    return map && map->water ? MapWaterGetLevel(static_cast<MapWater*>(map->water)) : 0.0f;
}

// The world mode, or a map without an environment or without its light, resets the current light
// zone; any other mode up to kMapLightingSky selects that mode's zone from the environment's
// light.
void MapSetModelLighting(uint32_t mode) {
    ASSERT(mode <= kMapLightingSky);
    EnvContext* context = Environment();
    if (mode == kMapLightingWorld || !context || !context->light) {
        GrLightZoneResetCurrent();
        return;
    }
    GrLightZoneSetCurrent(EnvLightGet(context->light, mode));
}

// A which of 0 asks for the current light record, and 1 for the environment's default one.
void MapGetSkyColors(uint32_t which, EnvLightRecord* out) {
    ASSERT(which <= 1 && out);
    if (const EnvContext* context = Environment()) {
        if (which == 0)
            EnvGetLightRecord(context, out);
        else
            EnvGetDefaultLightRecord(context, out);
        return;
    }
    // Without an environment the answer comes from a freshly built default record, of which only
    // the ambient and sun colours, their intensities and the sun angle are copied.
    EnvRecord record;
    EnvDefaultRecord(&record);
    memcpy(out->ambient, record.light.ambient, sizeof out->ambient);
    out->ambientIntensity = record.light.ambientIntensity;
    memcpy(out->sun, record.light.sun, sizeof out->sun);
    out->sunIntensity = record.light.sunIntensity;
    out->sunAngle = record.sunAngle;
}
