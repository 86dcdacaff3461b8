#pragma once
#include "RtlMath.h"
#include "TrnLocal.h"
#include "TrnQuery.h"
#include "TrnTable.h"
#include <cstdint>

// Pieces the terrain's query files share.

inline float TrnHeightAt(const TrnTerrain* terrain, uint32_t i, uint32_t j) {
    return TrnTileGridAt(&terrain->map.heights, i, j);
}

// A triangle of the tile's bintree is split when either of its children's
// bits is set (the two are always set together).
inline bool TrnTriangleSplit(const TrnChunkBox* box, uint32_t t) {
    if (t >= kTrnTriNodes / 2 - 1)
        return false;
    const uint32_t c = 2 * t + 2;
    return ((box->triangles[c / 8] >> (c % 8)) | (box->triangles[(c + 1) / 8] >> ((c + 1) % 8))) & 1;
}

// Triangle p (corners relative to the disc's centre) against the disc of
// radius r: true when it touches. With altitude, the smallest height of the
// triangle over the disc is folded into *altitude and the triangle's
// up-facing normal (not unit length) added to *normalSum (may be null).
bool TrnDiscTriangle(const Vec3 p[3], float r, float* altitude, Vec3* normalSum);

// World position of sample (i, j) of the terrain with its height.
inline Vec3 TrnSamplePoint(const TrnTerrain* terrain, uint32_t i, uint32_t j) {
    return {terrain->rect[0] + 96.0f * float(i), terrain->rect[3] - 96.0f * float(j), TrnHeightAt(terrain, i, j)};
}

// The world corners of bintree triangle t of the chunk: apex, h1, h2.
void TrnBintreeCorners(const TrnTerrain* terrain, const TrnChunk* chunk, uint32_t t, Vec3 out[3]);

// Frees the buffers the decal and line queries keep between calls.
void TrnQueryFreeBuffers();

// The corners and edges of bintree triangle t of the chunk in world
// coordinates.
void TrnTriangleFromBintree(const TrnTerrain* terrain, const TrnChunk* chunk, uint32_t t, TrnTriangle* out);
// The line query's working array, kept between calls.
Array<Vec3>* TrnQueryLineWork();
// Whether (x, y) lies in the triangle, edges included, either winding.
bool TrnTriangleContains(const Vec3 p[3], float x, float y);
