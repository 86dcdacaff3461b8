#pragma once
#include "GrBound.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Lights and the zones that hold them. A model asks, per draw batch, which
// lights touch its bounds; the chosen lights are bound to the device's 32
// light slots and sent (packet 29) only when they take a slot they do not
// already hold, and the model gets the mask of its slots. Point lights of
// finite range can live in a zone's spatial partition, so that a model only
// looks at the lights near it. Interactive thread only; nothing is locked.
// Wrong light types and unresolved handles are fatal.

using HGrLight = HHandle;      // type "HGrLight", access key 'grlt'
using HGrLightZone = HHandle;  // type "HGrLightZone", access key 'grlz'
class CIGrLightZone;

enum : uint32_t {
    kGrLightDirectional = 0,
    kGrLightPoint = 1,
    kGrLightZoneExclusive = 0x1,  // the default zone's lights stay out of its models
    kGrLightSlotCount = 32,
};

// Colours are three bytes (x, y, z channels in that order), each taken as
// byte x intensity / 255. The first light ever made also makes the default
// zone, which becomes current when no zone is.
HGrLight GrLightCreate(uint32_t type, const uint8_t colour[3], float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t colour[3], float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint8_t colour[3], float intensity);
// The second colour: the back end's ambient term of the light.
void GrLightSetColor2(HGrLight light, const uint8_t colour[3], float intensity);
// Directional lights. With throughTransform the vector is first turned by
// the current world matrix (transform slot 2); it is stored unit length.
void GrLightSetVector(HGrLight light, Vec3 vector, uint32_t throughTransform);
// Places a point light's volume by its centre (through slot 2's current
// matrix when throughTransform is non-zero); the range stays.
void GrLightSetVolume(HGrLight light, Vec3 centre, uint32_t throughTransform);
// Point lights; with throughTransform the point goes through slot 2.
void GrLightSetPosition(HGrLight light, Vec3 position, uint32_t throughTransform);
// Point lights. An infinite start lights every model of the zone; else the
// box of half side end around the position must meet a model's bounds. A
// finite end files the light in the zone's partition, when it has one.
void GrLightSetRange(HGrLight light, float start, float end);

HGrLightZone GrLightZoneCreate(uint32_t flags);
// A new zone with the flags, partition set-up and a copy of every light.
HGrLightZone GrLightZoneClone(HGrLightZone zone);
void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();  // the default zone becomes current
// Null when there is none. Borrowed: a caller that keeps it adds a reference.
CIGrLightZone* GrLightZoneGetCurrent();
// The module's own handle of the default zone, null before the first light;
// closing it ends the default zone once its lights are gone.
HGrLightZone GrLightZoneGetDefault();
// zone null: the default zone (which must exist). rect: minX, minY, maxX,
// maxY in world units; cellSteps: the cell side in units of 96, a power of
// two from 2 to 32. The zone's point lights of finite range move into the
// new partition, those of an earlier partition too.
void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t cellSteps);

CIGrLightZone* GrLightZoneFromHandle(HGrLightZone zone);
void GrLightZoneAddRef(CIGrLightZone* zone);
void GrLightZoneRelease(CIGrLightZone* zone);  // null is ignored
// A copy of the zone with its lights, holding one reference for the caller.
CIGrLightZone* GrLightZoneCloneObject(CIGrLightZone* zone);

// Chooses the lights of one model for a device's draw batch: the second
// zone's, then the model zone's (the current zone's when null), then the
// default zone's unless that zone is the default one or exclusive.
// modelMask gets the slots of the model's lights; batchMask (the slots the
// batch has used so far) gains them. 0 when the device's slots ran out: the
// caller starts a new batch.
uint32_t GrLightSelect(uint32_t deviceId, CIGrLightZone* modelZone, CIGrLightZone* secondZone,
                       const GrBounds* bounds, uint32_t allowPointLights, uint32_t* modelMask, uint32_t* batchMask);
// After every batch's flush the slots lose their owners, so every light is
// sent again when next chosen.
void GrLightReleaseSlots();
// The ambient colour of the draw batches (ARGB): black; nothing changes it.
uint32_t GrLightGetAmbient();
// Once per frame: the frame's largest light choice joins the running total.
void GrLightEndFrame();
// For diagnostics and tests: the largest number of lights one zone choice
// took this frame, and the total of those maxima over the ended frames.
void GrLightGetStats(uint32_t* frameMax, uint32_t* total);
