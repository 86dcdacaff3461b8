#pragma once
#include "Env.h"
#include "Handle.h"
#include <cstdint>

// The lights of the world's models, fed by the environment's blended light
// values every frame. Main thread only.

using HGrLight = HHandle;
using HGrLightZone = HHandle;

struct EnvLight {
    HGrLight fill;  // white, in zone 0, from behind the camera
    HGrLightZone zone0;
    HGrLight sun;  // in the default zone
    float sunDirection[3];
    HGrLight zone1Sun;
    HGrLightZone zone1;
    EnvLightRecord last;  // the values the lights hold
};

// rect: the map rectangle, for the default zone's partition.
EnvLight* EnvLightCreate(const EnvLightRecord* record, const float rect[4]);
void EnvLightDestroy(EnvLight* light);
// direction: the unit view direction.
void EnvLightUpdate(EnvLight* light, const float direction[3], const EnvLightRecord* result);
// The fill light's vector for the unit view direction d.
void EnvLightFillDirection(const float d[3], float out[3]);
// 0 the default zone (made current), 1 zone 0 (the fill light), 2 zone 1.
HGrLightZone EnvLightGet(EnvLight* light, uint32_t which);
