#pragma once
#include "GrModel.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Particle clouds: emitters spawn particles at a fixed interval from a
// shape (ring, line, model vertices, box, ball), the cloud moves them under
// a force, a constant acceleration and linear drag and bounces them off
// planes; colour and size follow per-age tables. Drawn as camera-facing
// quads or triangles through the dynamic geometry interface (format 265).
// The randomness is the C runtime's rand(): seed it with srand on the
// thread that updates. Descriptions come from model files: bad ranges are
// logged and refused. Created on the interactive thread; used on the
// drawing thread.

using HGrCloud = HHandle;  // type "HGrCloud", access key 'grgm'

enum : uint32_t {
    kGrCloudQuads = 0x1,  // else one triangle per particle
    kGrCloudFlat = 0x2,   // quads in the x-y plane, turned by the particle's rotation (implies quads)
};

enum : uint32_t {
    kGrCloudRing = 0,
    kGrCloudLine = 1,
    kGrCloudModelVertices = 2,
    kGrCloudBox = 3,
    kGrCloudBall = 4,
};

enum : uint32_t {
    kGrCloudBounce = 0,
    kGrCloudSlide = 1,
    kGrCloudStop = 2,
    kGrCloudKill = 3,
};

// lifetime: (min, max) seconds. source: any 'grgm' handle or null, held for
// the cloud's life; required when sourceWeight is not 0. Null on refusal.
HGrCloud GrCloudCreate(uint32_t matrixIndex, Vec3 force, float size, Vec3 acceleration, float drag,
                       const float lifetime[2], float sourceWeight, HHandle source, uint32_t flags);
// Pairs are (min, max). The emitter's index, or -1 on refusal.
int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t type, float interval, const float shape[2], Vec3 baseVelocity,
                          const float pathSpeed[2], const float outwardSpeed[2], const float randomSpeed[2],
                          const float mass[2]);
// parts: count part indices of model, one drawn per spawning frame. model
// may be null; held until replaced or the emitters are stopped.
void GrCloudSetEmitterSource(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t count, const uint32_t* parts);
// The emitter takes the world transform slot's current matrix.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
// times in seconds of particle age; colours ARGB.
void GrCloudSetColorKeys(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colours);
void GrCloudSetSizeKeys(HGrCloud cloud, uint32_t count, const float* times, const float* sizes);
void GrCloudSetTextureFrames(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell, uint32_t frameCount,
                             float framesPerSecond);
// planes: (n, d) with particles where n . x + d > 0; modes kGrCloudBounce..
void GrCloudSetPlanes(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* modes,
                      const float* factors);
// enable: flagCount words, word i enabling emitter i. Non-zero while the
// cloud has particles. unused is not read.
uint32_t GrCloudUpdate(HGrCloud cloud, uint32_t unused, float dt, uint32_t flagCount, const uint32_t* enable);
// Removes every emitter; returns the longest time a particle has left.
float GrCloudStopEmitters(HGrCloud cloud);
