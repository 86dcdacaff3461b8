#pragma once
#include "Array.h"
#include "GrCloud.h"
#include "GrDyn.h"

// The cloud's records, and the random numbers and colour tables that the
// other particle effects share with it.

struct GrCloudEmitter {
    uint32_t type;
    float accumulator;
    float interval;
    float shapeMin, shapeRange;
    Vec3 baseVelocity;
    float pathMin, pathRange;
    float outwardMin, outwardRange;
    float randomMin, randomRange;
    float massMin, massRange;
    Vec3 position;
    Vec3 velocity;
    GrModel* model;  // one reference, or null
    uint32_t* parts;  // new[], or null: records move bitwise, so no Array here
    uint32_t partCount;
    GrXform matrix;
};

struct GrCloudParticle {
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;
    float inverseMass;
    float age;
    float lifetime;
    uint32_t rotation;
};
static_assert(sizeof(GrCloudParticle) == 13 * 4);

struct GrCloudPlane {
    Vec3 normal;
    float d;
    uint32_t mode;
    float friction;
};
static_assert(sizeof(GrCloudPlane) == 6 * 4);

struct GrCloudFrames {
    uint32_t columns, rows, firstCell, count;
    float fps;
    Array<float> coords;  // 8 per frame: the four corners' (u, v)
};

class CIGrCloud final : public CIGrDynGeometry {
public:
    explicit CIGrCloud(uint32_t matrixIndex) : CIGrDynGeometry(matrixIndex) {}
    ~CIGrCloud() override;

    GrFvf GetVertexFormat() override { return 265; }
    void OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        const GrXform* palette, const GrXform* view, uint32_t* preTransformed,
                        uint32_t extra) override;
    uint32_t GetIndexCount() override { return flags & kGrCloudQuads ? 6 * particles.count : 0; }
    uint32_t GetVertexCount() override { return (flags & kGrCloudQuads ? 4 : 3) * particles.count; }

    uint32_t updated = 0;
    Vec3 force{};
    Vec3 acceleration{};
    float drag = 0;
    float lifeMin = 0, lifeRange = 0;
    uint32_t sourceWeight = 0;
    CRefObject* source = nullptr;
    uint32_t flags = 0;
    GrCloudFrames* frames = nullptr;
    Array<GrCloudEmitter> emitters;
    Array<GrCloudParticle> particles;
    Array<GrCloudPlane> planes;
    Array<uint32_t> colorTable;
    Array<float> sizeTable;
    float size = 0;
    float tableRate = 0;
};

CIGrCloud* GrCloudFromHandle(HGrCloud cloud);

// min + range x rand() / 32767.
float GrRandomUniform(float min, float range);
// With min 0: a point in the ball of radius range; else a direction times a
// length uniform in (min, range).
Vec3 GrRandomVector(float min, float range);
// The same, negated when it points away from side.
Vec3 GrRandomVectorOnSide(float min, float range, Vec3 side);
// Entries for a lifetime of maxLife: min(limit, floor(maxLife x 60) + 1).
uint32_t GrEffectTableSize(float maxLife, uint32_t limit);
// The table of entries sampled at 1 / rate apart from the keys: before the
// first key its colour, after the last the last, between two keys each
// 8-bit channel interpolated and truncated.
void GrEffectColorTable(Array<uint32_t>* table, uint32_t entries, float rate, uint32_t count, const float* times,
                        const uint32_t* colours);
