#pragma once
#include "Array.h"
#include "GrBound.h"
#include "GrFvf.h"
#include "GrMatrix.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Geometry sets: immutable indexed triangle lists in one vertex format, the
// static geometry models are made of. The back end fetches a set by id
// (type 4) and keeps it resident; replacing the indices swaps in new data
// and tells the devices to upload again. Vertices may be grouped: with
// GR_FVF_MATRIX_INDEX a vertex's index word is its group, each group drawn
// with its own palette entries (matrixCounts[g] of them, taken in order from
// matrixIndices).
//
// Geometry comes from model files: a matrix index word or a triangle index
// out of range, a matrixCounts entry of 0 or above 4, more palette entries
// asked for than matrixIndices holds, or a palette index of 0xffffffff is
// refused with a log line (null, or no change). What the calling code
// chooses (the position bit, groups without the matrix index bit, block
// sizes, overlapping copies) is asserted.
using HGrGeoset = HHandle;  // type "HGrGeoset", access key 'grgm'
class GrGeoset;

// Ownership bits: adopt the caller's heap block (its MemSize must hold the
// data) instead of copying it. An adopted block is freed by the geoset,
// also when the geometry is refused.
enum : uint32_t {
    kGrGeosetAdoptIndices = 1,
    kGrGeosetAdoptVertices = 2,
};

// One group, palette index 0. Interactive thread only.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount, uint16_t* indices,
                         uint32_t ownership);
// groupCount 0 means 1. Missing matrixCounts are all 1; missing
// matrixIndices all 0; max(groupCount, matrixIndexCount) palette entries.
HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t groupCount, const uint32_t* matrixCounts,
                           uint32_t matrixIndexCount, const uint32_t* matrixIndices, uint32_t ownership);
// A new geoset with a copy of the geoset's data and other indices.
HGrGeoset GrGeosetCreateDerived(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t ownership);
// A geoset without a handle, holding one reference for the caller (models
// and fonts); null when refused.
GrGeoset* GrGeosetCreateObject(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount,
                               uint16_t* indices, uint32_t ownership);
GrGeoset* GrGeosetFromHandle(HGrGeoset geoset);
void GrGeosetAddRef(GrGeoset* geoset);
void GrGeosetRelease(GrGeoset* geoset);
uint32_t GrGeosetGetId(const GrGeoset* geoset);

// New indices and the number of leading vertices in use; the active groups
// are counted again. 0, changing nothing, when refused.
uint32_t GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t activeVertexCount,
                            uint32_t ownership);

// Appends the vertices converted into outFormat at vertex *vertexBase of
// outVertices (placed by matrix when given), texture set 0 moved by
// textureTransform when the output has texture sets and one is given, and
// the indices rebased at *indexPosition; then advances both positions.
void GrGeosetAppendTo(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint16_t* outIndices,
                      uint32_t* vertexBase, uint32_t* indexPosition, const GrXform* matrix,
                      const GrXform* textureTransform);
// One bounds record per group; returns the group count.
uint32_t GrGeosetGroupBounds(const GrGeoset* geoset, GrBounds* out);
// For a texture set the geoset lacks (and the output has): every one of the
// geoset's output vertices gets uv, or without one the average x and y of
// their positions. Nothing when the geoset has the set itself.
void GrGeosetFillTexCoords(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint32_t stride,
                           const float* uv, uint32_t textureSet);
// The same with (0, 0).
void GrGeosetClearTexCoords(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint32_t stride,
                            uint32_t textureSet);

uint32_t GrGeosetGetActiveGroupCount(const GrGeoset* geoset);
uint32_t GrGeosetGetIndexCount(const GrGeoset* geoset);
uint32_t GrGeosetGetMatrixLimit(const GrGeoset* geoset);  // palette entries the geoset needs
uint32_t GrGeosetGetActiveVertexCount(const GrGeoset* geoset);
uint32_t GrGeosetGetVertexCount(const GrGeoset* geoset);
GrFvf GrGeosetGetFormat(const GrGeoset* geoset);
const uint32_t* GrGeosetGetMatrixCounts(const GrGeoset* geoset);  // one per group
const uint32_t* GrGeosetGetMatrixIndices(const GrGeoset* geoset);
const void* GrGeosetGetVertices(const GrGeoset* geoset);
const uint16_t* GrGeosetGetIndices(const GrGeoset* geoset);

// Casts in world space from origin along the unit direction. slope 0 casts
// a ray, else a cone whose radius grows by slope per unit of distance;
// radius 0 a ray, else a cylinder. Triangles facing away are skipped. The
// distance comes in as the furthest that counts and goes out lowered to
// the nearest hit; nonzero when it was lowered.
// groupMatrices: one record per group, placing that group's vertices.
uint32_t GrGeosetIntersect(const GrGeoset* geoset, const GrXform* groupMatrices, Vec3 origin, Vec3 direction,
                           float slope, float* distance);
// Every group placed by the world matrix (transform slot 2).
uint32_t GrGeosetIntersectCone(HGrGeoset geoset, Vec3 origin, Vec3 direction, float slope, float* distance);
uint32_t GrGeosetIntersectCylinder(HGrGeoset geoset, Vec3 origin, Vec3 direction, float radius, float* distance);
// Appends the three stored positions of every triangle that the ray or
// cylinder hits at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, Vec3 origin, Vec3 direction, float radius, Array<Vec3>* out);

// Back-end callbacks 16 and 17, by geoset id.
void DdiGetGeosetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices, uint32_t* activeVertexCount);
void DdiGetGeosetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* format);
