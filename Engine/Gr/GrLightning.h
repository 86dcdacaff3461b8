#pragma once
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Lightning: sources fire bolts at a fixed period at targets drawn at
// random among those they may reach. A bolt is a jagged ribbon (random
// midpoint displacement, re-drawn at a fixed rate) with pointed ends that
// faces the viewer and scrolls its texture; its ends follow their source
// and target when they move. Drawn through the dynamic geometry interface
// (format 265). The randomness is the C runtime's rand(). Descriptions
// come from model files: what does not fit is logged and refused. Created
// on the interactive thread; used on the drawing thread.

using HGrLightning = HHandle;  // type "HGrLightning", access key 'grgm'

enum : uint32_t {
    kGrLightningPhase = 0x1,  // each bolt adds its own random phase to its texture coordinate
};

enum : uint32_t {
    kGrLightningDisc = 0,        // in the x-y plane
    kGrLightningHemisphere = 1,  // on the side of the bolt
    kGrLightningBall = 2,
};

// lifetime: (min, max) seconds; segments: interior points per bolt (at
// least 1). Null on refusal.
HGrLightning GrLightningCreate(uint32_t matrixIndex, const float lifetime[2], uint32_t flags, float rejagRate,
                               uint32_t segments, float scrollRate, float textureLength, float width,
                               float jagAmplitude);
// range: (min, max) of the shape's radius. The index, or -1 on refusal.
int32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const float range[2],
                             Vec3 position, uint32_t targetMask);
// At most 32 targets.
int32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const float range[2], Vec3 position);
// Live bolts of the source (target) move their starts (ends) with it.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period, const float range[2],
                          Vec3 position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const float range[2],
                          Vec3 position);
// Masks: bit i enables source (target) i. Non-zero while bolts live.
uint32_t GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask);
void GrLightningSetColorKeys(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colours);
