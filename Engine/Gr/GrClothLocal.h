/*
 * Declares the records behind a cloth handle. CIGrCloth is a dynamic geometry that the back end
 * queries through its overrides for tag, vertex format, counts and vertices. It keeps two particle
 * sets, each with its own index list and vertex count, next to the colliders, reconstruction
 * entries, normals and blend data that the cloth functions fill.
 */
#pragma once
#include "Array.h"
#include "GrCloth.h"
#include "GrDyn.h"

// The cloth's records, for the module and its tests.

namespace GrCloth {

// One distance constraint: particle indices a and b within a set and the rest length between them,
// as GrClothSetConstraints takes them in pairs and rest.
struct Constraint {
    uint32_t a, b;
    float rest;
};

struct Collider {
    uint32_t kind;
    uint32_t bone;
    Vec3 centre;
    Vec3 axis;
    float radius;
};

// Rebuilds one particle of set 0 that lies beyond the low detail count from three particles of set
// 1, using the three weights and three indices GrClothSetLowDetail passes per particle.
struct Reconstruction {
    float weights[3];
    uint16_t indices[3];
};

// positions and previous hold the current and last step of each particle for Verlet integration;
// count is the number of particles the set uses.
struct ParticleSet {
    Array<Vec3> positions;
    Array<Vec3> previous;
    uint32_t count = 0;
    Array<Constraint> constraints{21};
    Array<Vec3> pinnedRest{21};
    Array<Vec3> pinnedWorld{21};
};

}  // namespace GrCloth

// The fixed step: 1/30 s as a float.
constexpr float kGrClothStep = 0.033333335f;

class CIGrCloth final : public CIGrDynGeometry {
public:
    CIGrCloth(uint32_t groups, const uint32_t* counts, uint32_t indexCount, const uint32_t* indices)
        : CIGrDynGeometry(groups, counts, indexCount, indices) {}

    uint32_t GetModelTag() override { return modelTag; }
    GrFvf GetVertexFormat() override { return format; }
    void OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        const GrXform* palette, const GrXform* view, uint32_t* preTransformed,
                        uint32_t extra) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override;

    // Entry 0 is the full set and entry 1 the one GrClothSetLowDetail fills; indexLists and
    // vertexCounts are indexed the same way.
    GrCloth::ParticleSet sets[2];
    uint32_t modelTag = 0;
    uint32_t doubleSided = 0;
    uint32_t firstStep = 1;
    uint32_t flags = 0;
    GrFvf format = 0;
    Array<uint16_t> indexLists[2]{Array<uint16_t>(128), Array<uint16_t>(128)};
    GrXform rootMatrix{};
    GrXform prevRootMatrix{};
    float scale = 1;
    uint32_t activeSet = 0;
    float timeLeft = 0;
    Array<Vec3> normals{21};
    Array<Vec3> prevNormals{21};
    uint32_t pinnedCount = 0;
    uint32_t setCount = 1;
    Array<GrCloth::Collider> colliders{7};
    uint32_t stride = 0;
    Array<float> texCoords;
    uint32_t texSets = 1;
    Array<GrCloth::Reconstruction> reconstruction{12};
    uint32_t vertexCounts[2] = {};
    Array<uint32_t> pinnedBones;
    Array<Vec3> bindPositions;
    Array<float> blendWeights;
};

CIGrCloth* GrClothFromHandle(HGrCloth cloth);
uint32_t GrClothIsEnabled();
