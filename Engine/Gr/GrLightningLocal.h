/*
 * Declares the records and the dynamic-geometry class behind a lightning effect: sources and
 * targets give each bolt its ends, and every live bolt keeps its own array of jag displacements.
 * The geometry sizes its buffers per bolt from the segment count.
 */
#pragma once
#include "Array.h"
#include "GrDyn.h"
#include "GrLightning.h"

struct GrLightningSource {
    Vec3 position;
    uint32_t shape;
    float shapeMin, shapeRange;
    float phase;
    float period;
    uint32_t targetMask;
};
// The build fails if Vec3 is not three 4-byte floats or if padding enters the record.
static_assert(sizeof(GrLightningSource) == 9 * 4);

struct GrLightningTarget {
    Vec3 position;
    uint32_t shape;
    float shapeMin, shapeRange;
};
static_assert(sizeof(GrLightningTarget) == 6 * 4);

struct GrLightningBolt {
    Vec3 start;
    Vec3 end;
    float age;
    float lifetime;
    float* points;  // S + 2 pairs: displacement along the side axes, in bolt lengths
    float phase;
    uint32_t source;
    uint32_t target;
};

class CIGrLightning final : public CIGrDynGeometry {
public:
    explicit CIGrLightning(uint32_t matrixIndex) : CIGrDynGeometry(matrixIndex) {}
    ~CIGrLightning() override;

    GrFvf GetVertexFormat() override { return 265; }
    void OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        const GrXform* palette, const GrXform* view, uint32_t* preTransformed,
                        uint32_t extra) override;
    // Each segment is a quad of two triangles, so 6 indices: 4 segments and 3 bolts give 72
    // indices.
    uint32_t GetIndexCount() override { return 6 * segments * bolts.count; }
    // Each of the segments+1 points along a bolt has two vertices, one on each side. With 4
    // segments and 3 bolts that is 30 vertices.
    uint32_t GetVertexCount() override { return 2 * (segments + 1) * bolts.count; }

    Array<GrLightningBolt> bolts;
    float rejagTimer = 0;
    Array<float*> freePoints;
    float lifeMin = 0, lifeMax = 0;
    uint32_t flags = 0;
    float rejagRate = 0;
    // The default of 1 keeps a fresh object's per-bolt counts above zero.
    uint32_t segments = 1;
    float scrollRate = 0;
    float textureLength = 1;
    float width = 0;
    float jagAmplitude = 0;
    Array<uint32_t> colorTable;
    float tableRate = 0;
    Array<GrLightningSource> sources;
    Array<GrLightningTarget> targets;
    float textureOffset = 0;
};

CIGrLightning* GrLightningFromHandle(HGrLightning lightning);
// The bolt's points drawn again (midpoint displacement, then its phase).
void GrLightningJag(CIGrLightning* lightning, GrLightningBolt* bolt);
