#pragma once
#include "GrModel.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Cloth: capes, banners and loose clothing hanging from a model's bones. A
// particle mesh stepped at a fixed 30 steps per second (Verlet integration,
// distance constraints relaxed a given number of times, colliders on
// bones); the first pinnedCount particles follow their bones exactly. The
// back end pulls the vertices like any dynamic geometry, interpolated
// between the last two steps so that any frame rate looks smooth.
// Descriptions come from model files: counts and indices that do not fit
// are logged and refused. Interactive thread only.

using HGrCloth = HHandle;  // type "HGrCloth", access key 'grgm'

enum : uint32_t {
    kGrClothDoubleSided = 0x1,  // a second copy of every vertex, reversed and with negated normals
    kGrClothNormalize = 0x2,    // vertex normals made unit length
    kGrClothBlend = 0x4,        // every vertex has a bone; free vertices blend towards it by weight
};

enum : uint32_t {
    kGrClothHalfCylinder = 0,
    kGrClothPlane = 1,
    kGrClothSphere = 2,
};

// vertices: per vertex a position then texSets (1 to 4) pairs of floats.
// pinnedBones: pinnedCount entries (vertexCount with kGrClothBlend), or null
// for all 0; the first is the root bone. Null when the description does not
// fit.
HGrCloth GrClothCreate(uint32_t texSets, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* pinnedBones,
                       uint32_t groupCount, const uint32_t* matrixCounts, uint32_t matrixIndexCount,
                       const uint32_t* matrixIndices, uint32_t flags);
// centre and axis in the bone's space; the axis of a plane is its normal.
void GrClothAddCollider(HGrCloth cloth, uint32_t kind, uint32_t bone, Vec3 centre, Vec3 axis, float radius);
// pairs: 2 x count particle indices of the set; replaces its constraints.
void GrClothSetConstraints(HGrCloth cloth, uint32_t set, uint32_t count, const uint16_t* pairs, const float* rest);
// Set 1 is the first particleCount particles of set 0; each particle of set
// 0 beyond them is rebuilt from three of set 1 (3 weights, 3 indices each).
void GrClothSetLowDetail(HGrCloth cloth, uint32_t particleCount, uint32_t indexCount, const uint16_t* indices,
                         const float* weights, const uint16_t* reconstruction);
// One weight per free particle of set 0 (0: simulation only, 1: skin only).
void GrClothSetBlendWeights(HGrCloth cloth, uint32_t count, const float* weights);
void GrClothSetDetail(HGrCloth cloth, uint32_t set);
// elapsed and dragTime in seconds; part: the model's part whose records
// are the bones of the pinned particles.
void GrClothStep(HGrCloth cloth, uint32_t iterations, float elapsed, HGrModel model, uint32_t part,
                 Vec3 acceleration, float dragTime);
// The module switch: while 0 no cloth steps or draws.
void GrClothEnable(uint32_t value);
