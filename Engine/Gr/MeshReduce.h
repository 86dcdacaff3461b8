#pragma once
#include "Array.h"
#include "GrFvf.h"
#include <cstdint>

// Level-of-detail and cloth meshes made at load time from indexed triangle
// lists with 16-bit indices. Neither routine changes the vertex data: the
// adjacency describes the list, the reductions write a new index list over
// the same vertices. Any thread may call them, several at once: each call
// takes working storage of its own from a few sets kept from call to call
// (bounded in size), so that the levels of detail of one model
// after another reuse memory already in place.

// Filled by MeshBuildAdjacency. Entry 3t + k of each neighbour array is the
// triangle across edge k of triangle t (edge 0 runs from corner 0 to corner 1,
// edge 1 from 1 to 2, edge 2 from 2 to 0), or -1: by shared vertex indices in
// raw, by welded positions in welded. An edge with no welded neighbour is an
// open border; one whose welded and raw neighbours differ is a seam where the
// vertices were split (for texture coordinates, say).
struct MeshAdjacency {
    Array<int32_t> raw;
    Array<int32_t> welded;
    // Runs of a count n >= 2 followed by n vertex indices: the vertices of
    // one welded position. Only shared positions get a run; appended to.
    Array<uint16_t> groups;
};

// Positions are three floats at the start of each vertex, stride bytes apart
// (at least 12). Vertices weld when their positions lie within tolerance of
// the first vertex of a position (callers pass 0.1). Returns 1 when a welded
// directed edge occurs in more than one triangle (non-manifold geometry or
// inconsistent winding): the later triangle's edge then finds no neighbour of
// its own and neighbours across it point to the first. An index at or beyond
// the vertex count is refused and logged: both neighbour arrays are then -1
// throughout, no group is added and the result is 1.
int32_t MeshBuildAdjacency(uint32_t positionStride, uint32_t vertexCount, const void* positions,
                           uint32_t indexCount, const uint16_t* indices, float tolerance,
                           MeshAdjacency* adjacency);

// Simplification by edge collapse under a quadric error with a texture term
// (texture coordinate set 0 when the format has it). The adjacency must have
// been built over the same vertices and indices. Locked vertices are never
// removed. The surviving triangles, in input order, are appended to out.
// Border and seam planes are weighted by borderWeight and seamWeight.
// An index or a locked index at or beyond the vertex count is refused and
// logged, and nothing is appended.
//
// Collapses while the cheapest collapse costs less than threshold.
void MeshReduceToError(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, float threshold, float borderWeight, float seamWeight,
                       Array<uint16_t>* out);
// Performs at most (indexCount / 3 - targetTriangles) >> 1 collapses (each
// interior collapse removes two triangles), in unsigned arithmetic: a target
// above the triangle count runs until no finite collapse is left.
void MeshReduceToCount(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, Array<uint16_t>* out);

// MeshReduceToError for meshes whose vertices are numbered in groups (runs
// of groupCounts[g] consecutive vertices, one per bone group): a vertex
// that shares its welded position with a vertex of another group is locked,
// so that the seams between groups stay closed; target is the error
// threshold. Runs past the vertex count are cut there. One group, or none,
// locks nothing.
void MeshReduceIndices(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t groupCount, const uint16_t* groupCounts,
                       const MeshAdjacency* adjacency, float target, float borderWeight, float seamWeight,
                       Array<uint16_t>* out);

// Half the length of (b - a) x (c - a), with an exact square root.
float MeshTriangleArea(const float a[3], const float b[3], const float c[3]);
