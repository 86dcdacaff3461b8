#include "EnvLight.h"
#include "GrLight.h"
#include "Handle.h"
#include <cmath>
#include <cstring>

// The world's lights: the sun with the ambient light in the default zone
// for the models of the map, a copy of it in zone 1, and in zone 0 a
// white fill light that follows the camera for models that want only it.
// A light's first colour is what it shines along its vector, its second
// the ambient term the device adds to every face: the sun's colour goes
// first and the environment's ambient second, or faces the sun does not
// reach would be black and the lit ones would take the ambient's colour.

static const uint8_t kWhite[3] = {255, 255, 255};

static Vec3 SunVector(float angle) {
    return {std::cos(angle), 0, std::sin(angle)};
}

EnvLight* EnvLightCreate(const EnvLightRecord* record, const float rect[4]) {
    ASSERT(record && rect);
    auto* light = new EnvLight{};
    light->last = *record;
    const Vec3 sun = SunVector(record->sunAngle);
    light->sunDirection[0] = sun.x, light->sunDirection[1] = sun.y, light->sunDirection[2] = sun.z;
    light->sun = GrLightCreate(0, record->sun, record->sunIntensity);
    GrLightSetVector(light->sun, sun, 0);
    GrLightSetColor2(light->sun, record->ambient, record->ambientIntensity);
    light->zone0 = GrLightZoneCreate(0);
    light->fill = GrLightCreateInZone(light->zone0, 0, kWhite, record->sunIntensity * 0.35f);
    light->zone1 = GrLightZoneCreate(1);
    light->zone1Sun = GrLightCreateInZone(light->zone1, 0, record->sun, record->sunIntensity);
    GrLightSetVector(light->zone1Sun, sun, 0);
    GrLightSetColor2(light->zone1Sun, record->ambient, record->ambientIntensity);
    GrLightZoneSetPartition(nullptr, rect, 32);
    return light;
}

void EnvLightDestroy(EnvLight* light) {
    ASSERT(light);
    for (HHandle h : {light->fill, light->sun, light->zone1Sun, light->zone0, light->zone1})
        HandleCloseIfSet(h);
    delete light;
}

void EnvLightUpdate(EnvLight* light, const float direction[3], const EnvLightRecord* result) {
    ASSERT(light && direction && result);
    const Vec3 sun = SunVector(result->sunAngle);
    light->sunDirection[0] = sun.x, light->sunDirection[1] = sun.y, light->sunDirection[2] = sun.z;
    EnvLightRecord& was = light->last;
    if (memcmp(was.sun, result->sun, 3) || was.sunIntensity != result->sunIntensity) {
        GrLightSetColor(light->sun, result->sun, result->sunIntensity);
        GrLightSetColor(light->zone1Sun, result->sun, result->sunIntensity);
        GrLightSetColor(light->fill, kWhite, result->sunIntensity * 0.35f);
    }
    if (memcmp(was.ambient, result->ambient, 3) || was.ambientIntensity != result->ambientIntensity) {
        GrLightSetColor2(light->sun, result->ambient, result->ambientIntensity);
        GrLightSetColor2(light->zone1Sun, result->ambient, result->ambientIntensity);
    }
    if (was.sunAngle != result->sunAngle) {
        GrLightSetVector(light->sun, sun, 0);
        GrLightSetVector(light->zone1Sun, sun, 0);
    }
    was = *result;
    float fill[3];
    EnvLightFillDirection(direction, fill);
    if (fill[0] != 0 || fill[1] != 0 || fill[2] != 0)  // an eye on its target looks nowhere
        GrLightSetVector(light->fill, {fill[0], fill[1], fill[2]}, 0);
}

// The fill light comes from behind the camera, turned 60 degrees about
// the horizontal axis across the view; a camera looking straight up or
// down has no such axis and takes -d as it is.
void EnvLightFillDirection(const float d[3], float out[3]) {
    ASSERT(d && out);
    float axis[2] = {d[1], -d[0]};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    const float v[3] = {-d[0], -d[1], -d[2]};
    if (length == 0) {
        memcpy(out, v, sizeof v);
        return;
    }
    axis[0] /= length, axis[1] /= length;
    // Rodrigues' rotation of v about the unit axis k = (axis, 0).
    const float c = std::cos(1.0472f), s = std::sin(1.0472f);
    const float kv = axis[0] * v[0] + axis[1] * v[1];
    const float cross[3] = {axis[1] * v[2], -axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
    out[0] = v[0] * c + cross[0] * s + axis[0] * kv * (1 - c);
    out[1] = v[1] * c + cross[1] * s + axis[1] * kv * (1 - c);
    out[2] = v[2] * c + cross[2] * s;
}

HGrLightZone EnvLightGet(EnvLight* light, uint32_t which) {
    ASSERT(light && which <= 2);
    if (which == 0) {
        GrLightZoneResetCurrent();
        return GrLightZoneGetDefault();
    }
    return which == 1 ? light->zone0 : light->zone1;
}
