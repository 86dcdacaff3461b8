#pragma once
#include "Array.h"
#include <cstdint>

// Room for n elements with count set to used, for the scratch that the
// simplifier and the adjacency build keep from one call to the next: the
// storage only grows (up to a bound), so a later call writes pages an
// earlier one has already faulted in, which on a large mesh cost as much as
// the work itself. Contents are not kept.
template <class T>
void MeshScratchFit(Array<T>* a, uint32_t n, uint32_t used) {
    if (a->capacity < n) {
        a->Free();
        a->SetCapacity(n, used);
    } else {
        a->count = used;
    }
}

// Storage a reducer, and a set of the adjacency build, keeps for its next
// call at most: enough for a model mesh of some 16,000 triangles, larger
// than the game's models, so that loading them finds its pages already
// faulted in (on a large mesh that costs as much as the work itself). A
// larger mesh gives its blocks back rather than hold them for the process's
// life in the 32-bit client's address space, which the map, the textures
// and the archive share; and so does every set beyond a pool's slots when
// more threads than that reduce at once.
constexpr uint64_t kMeshReduceKeptBytes = 8u << 20;
constexpr uint64_t kMeshAdjacencyKeptBytes = 2u << 20;

// The storage the idle reducers and adjacency sets hold now, and a hand-back
// of all of it (a call running meanwhile keeps its own set to the end).
uint64_t MeshReduceHeldBytes();
uint64_t MeshAdjacencyHeldBytes();
void MeshReduceReleaseScratch();
void MeshAdjacencyReleaseScratch();

// The error measures of the simplifier, shared with its tests.

// Entries 0-9: the upper triangle of the outer product of a plane
// (a, b, c, d), in the order aa, ab, ac, ad, bb, bc, bd, cc, cd, dd, each
// weighted; entry 10: the accumulated area (weight).
struct MeshQuadric {
    float q[11];
};

// (w, w u, w v, w (u^2 + v^2)) of texture coordinates weighted by area.
struct MeshUvMoments {
    float m[4];
};

// Entries 0-9 from the plane scaled by weight, entry 10 = weight.
void MeshQuadricFromPlane(MeshQuadric* quadric, const float plane[4], float weight);
// The plane of the triangle (normal (p2 - p1) x (p0 - p1), unit length by
// the table estimate) weighted by its area.
void MeshQuadricFromTriangle(MeshQuadric* quadric, const float p0[3], const float p1[3], const float p2[3]);
void MeshQuadricAdd(MeshQuadric* quadric, const MeshQuadric& other);
// Entries 0-9 only: the area stays.
void MeshQuadricScale(MeshQuadric* quadric, float s);
// sqrt(|P^T Q P| / area) by the table estimate; 0 with no area (nothing to
// measure against).
float MeshQuadricEvaluate(const MeshQuadric& quadric, const float point[3]);

void MeshUvMomentsMake(MeshUvMoments* moments, float u, float v, float w);
void MeshUvMomentsAdd(MeshUvMoments* moments, const MeshUvMoments& other);
// sqrt(sqrt(D) w sqrt(2) / (2 pi)), D the mean squared distance of the
// accumulated coordinates from (u, v); 0 with no weight.
float MeshUvError(float u, float v, const MeshUvMoments& moments);
// Area of the texture-space triangle; estimates throughout.
float MeshUvArea(const float t0[2], const float t1[2], const float t2[2]);
