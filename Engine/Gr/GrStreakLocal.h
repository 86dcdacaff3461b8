/*
 * Shared layout of the streak object: each trail's state with its ring of samples, and the
 * dynamic-geometry subclass that owns the trails and keeps a running total of their live samples.
 */
#pragma once
#include "Array.h"
#include "GrDyn.h"
#include "GrStreak.h"

struct GrStreakSample {
    Vec3 a, b;
    Vec3 velocityA, velocityB;
    float fade;   // 1 when dropped, down to 0
    float stamp;  // total + accumulator where the sample stands
};
// Fourteen floats: four Vec3s, fade and stamp.
static_assert(sizeof(GrStreakSample) == 14 * 4);

struct GrStreakTrail {
    uint32_t colour = 0xFFFFFFFFu;  // ARGB
    float accumulator = 0;
    float interval = 1;
    uint32_t first = 1;
    uint32_t flags = 0;
    Vec3 olderA{}, olderB{};
    Vec3 previousA{}, previousB{};
    float duration = 1;
    Vec3 boxMax{}, boxMin{};
    bool boxEmpty = true;
    // A ring: live samples from oldest on, wrapping at capacity.
    uint32_t capacity = 0;
    uint32_t live = 0;
    GrStreakSample* samples = nullptr;
    uint32_t oldest = 0;
    float textureScale = 1;
    float total = 0;

    // k counts from the oldest live sample. capacity stays 0 until GrStreakAddTrail sizes the
    // ring.
    GrStreakSample& At(uint32_t k) { return samples[(oldest + k) % capacity]; }
};

class CIGrStreak final : public CIGrDynGeometry {
public:
    explicit CIGrStreak(uint32_t matrixIndex) : CIGrDynGeometry(matrixIndex) {}
    ~CIGrStreak() override;

    GrFvf GetVertexFormat() override { return 265; }
    void OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        const GrXform* palette, const GrXform* view, uint32_t* preTransformed,
                        uint32_t extra) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override { return 2 * liveSamples; }

    Array<GrStreakTrail*> trails;
    // The sum of live over all trails, kept by GrStreakUpdateTrail; each sample yields two
    // vertices.
    uint32_t liveSamples = 0;
};

CIGrStreak* GrStreakFromHandle(HGrStreak streak);
