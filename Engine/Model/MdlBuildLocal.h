#pragma once
#include "Array.h"
#include "MdlInstance.h"
#include <cstdint>

// The part records of a geometry as the build hands them to the graphics
// layer: word indices (u32 or f32) into each record. The loader checks what
// the build would otherwise have to trust.

// Cloud emitter, 88 bytes.
enum : uint32_t {
    kEmitFlags = 0,         // kGrCloudQuads, kGrCloudFlat
    kEmitBone = 1,          // -1: the geometry's default bone
    kEmitMaterial = 2,
    kEmitScaleKey = 3,      // 0: no size track
    kEmitSize = 4,          // f32, not negative
    kEmitForce = 5,         // 3 x f32
    kEmitAcceleration = 8,  // 3 x f32
    kEmitDrag = 11,
    kEmitLifetime = 12,     // min, max seconds
    kEmitSources = 14,      // 0: particles spawn from the shapes alone
    kEmitSourceGeoset = 15, // with sources: the geoset whose vertices seed particles
    kEmitSourceWeight = 18, // f32
    kEmitShapeCount = 20,
    kEmitWords = 22,
};

// Emitter shape, 80 bytes, owned by the emitters in record order.
enum : uint32_t {
    kShapeCode = 0,
    kShapeInterval = 1,
    kShapeSize = 2,          // 2 x f32
    kShapeKey = 4,           // its low byte sorts the shapes
    kShapeVelocity = 5,      // 3 x f32
    kShapePathSpeed = 8,     // pairs (min, max) from here on
    kShapeOutwardSpeed = 10,
    kShapeRandomSpeed = 12,
    kShapeMass = 14,
};

// Lightning bolt, 48 bytes; its start points (24 bytes) and end points (16
// bytes) follow all the bolts, each bolt taking the next of them in order.
enum : uint32_t {
    kBoltFlags = 0,     // bit 2: each bolt scrolls from a phase of its own
    kBoltMaterial = 1,
    kBoltLifetime = 2,  // min, max seconds
    kBoltRejag = 4,
    kBoltSegments = 5,  // u32
    kBoltScroll = 6,
    kBoltTextureLength = 7,
    kBoltWidth = 8,
    kBoltJag = 9,
    kBoltStarts = 10,  // u32
    kBoltEnds = 11,    // u32
    kStartShape = 0, kStartPeriod = 1, kStartRange = 2, kStartTargets = 4,
    kStartLocation = 5,  // the link location the point follows
    kEndShape = 0, kEndRange = 1,
    kEndLocation = 3,
};
// Bolt flags read each frame.
enum : uint32_t {
    kBoltEndHeight = 0x01,  // ends take their height from colour parameter 2
    kBoltParamPoints = 0x02,  // starts and ends at colour parameters 1 and 2
};

// Streak group, 16 bytes, then the streak records of 84 bytes.
enum : uint32_t {
    kGroupMaterial = 0,
    kGroupBone = 2,  // -1: the geometry's default bone
    kStreakGroup = 0,
    kStreakFlags = 1,  // low three bits: kGrStreakNoFade ...
    kStreakDuration = 2,
    kStreakInterval = 3,
    kStreakTextureScale = 4,
    kStreakColourKey = 5,
    kStreakLocationA = 6,  // the two link locations the segment runs between
    kStreakLocationB = 7,
    kStreakEnds = 8,  // 2 x 3 f32: the drift of the samples at each end, in the bone's axes
};
constexpr uint32_t kStreakMainTime = 0x08;  // record flag: the colour follows the sequence

// Light animation head, 24 bytes: the 1-based light it drives, a word the
// update does not read, then the key counts of its four tracks (colour as
// three bytes, intensity, range, and a fourth the update does not read).
enum : uint32_t {
    kLightAnimLight = 0,
    kLightAnimKeys = 2,
    kLightAnimHead = 24,
};

// Cloth piece head offsets (bytes; the piece layout is the bloat's).
enum : uint32_t {
    kClothMaterial = 8,  // u32
    kClothFlags = 12,    // u8: 0x01 double-sided, 0x02 no simulation mesh, 0x40 blended
};

// Light, 28 bytes: u32 type, 3 colour bytes and a pad byte, f32 intensity,
// f32 range (0: none), three f32 of position.
enum : uint32_t {
    kLightType = 0,
    kLightColour = 4,
    kLightIntensity = 8,
    kLightRange = 12,
};

// The palette entry of parts that hang on the model itself (bone -1): the
// one after every bone the geometry names.
uint32_t MdlDefaultBone(const ModelGeometry* geometry);

// Resolves the geometry's keys into the data's tracks, once per geometry.
void MdlBindTracks(ModelGeometry* geometry, const ModelData* data);
// The 1-based index of the data's keyed track with the key, 0 when none.
uint32_t MdlFindKeyedTrack(const Array<const uint8_t*>& tracks, uint32_t key);

// Appends the part of every emitter, cloth piece, bolt and streak group of
// the instance to parts, in that order. False when the graphics layer
// refused one of them (logged with the model's name); what was made stays in
// the instance for its release.
bool MdlBuildEffectParts(ModelInstance* instance, Array<HHandle>* parts);
// Lights and ambient sounds, after the graphics model.
void MdlBuildLights(ModelInstance* instance);
void MdlStartAmbientSounds(ModelInstance* instance);
// A point of the model's own space in world space (position, turn, scale).
void MdlInstanceWorldPoint(const ModelInstance* instance, const float local[3], float world[3]);
