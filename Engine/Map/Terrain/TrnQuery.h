#pragma once
#include "Array.h"
#include "GrGeoset.h"
#include "Handle.h"
#include "MapIter.h"
#include "RtlMath.h"
#include <cstdint>

// What the rest of the client asks of the ground of a terrain: where a ray
// meets it, the highest ground under a disc (on the full grid and on the
// mesh as it is drawn), normals, decal triangles that lie on the drawn
// mesh and the profile of the drawn ground along a segment. z grows
// downward: the highest ground has the smallest z and the up normal is
// (0, 0, -1). Main thread only: the displayed-surface, line and decal
// queries share module-wide buffers and must not overlap.

struct TrnTerrain;

// A disc on the ground plane.
struct TrnDisc {
    float x, y, radius;
};

// ---- Points, rays and altitudes -----------------------------------------

// distance: the ray's length on entry (at most 40000 units are tested),
// the distance from the origin to the hit on a hit. direction: unit length.
bool TrnQueryRay(TrnTerrain* terrain, const float origin[3], const float direction[3], float* distance);
// fraction: in [0, 1] along a-b, at least minimum. With the terrain's flag
// 0x01 the plane z = 0 inside the rectangle is ground as well. A segment
// coming from below the ground never hits it.
bool TrnQuerySegment(TrnTerrain* terrain, const float a[3], const float b[3], float minimum, float* fraction);
// The highest ground over the disc (radius at least 1) and the normalised
// sum of the normals of the triangles that touch it; both may be null.
// False with altitude 0 when the disc misses the terrain. Positions come
// from the game: a negative radius counts as 0, a point that is no number
// is refused; both are logged.
bool TrnQueryAltitude(TrnTerrain* terrain, const TrnDisc& disc, float* altitude, float normal[3]);
// The same over the triangles the level of detail draws now.
bool TrnQueryAltitudeShown(TrnTerrain* terrain, const TrnDisc& disc, float* altitude);
// kind 0: the tile (3072, 3072); kind 1: the sample spacing (96, 96).
void TrnGetSpacing(float out[2], uint32_t kind);
// True when the light map's alpha at the point is 255 (full shadow: the
// light map keeps 255 - light in its alpha).
bool TrnQueryLit(TrnTerrain* terrain, const float point[2]);
// The sample nearest the point, when the point lies within 48 units of the
// grid's edge samples.
bool TrnQueryNearestSample(const TrnTerrain* terrain, const float point[2], uint32_t sample[2]);
// {0, 0, width + 1, height + 1}: every sample, apron included.
void TrnFullSampleRect(MapIterRect* out, const TrnTerrain* terrain);
// The samples of a world rectangle {x0, y0, x1, y1} whose centre is snapped
// to the grid; with alignment a (a power of two) above 1 the ends go out to
// multiples of a within the grid. centre and size may be null. True when
// the sample rectangle is not empty.
bool TrnRectToSamples(const TrnTerrain* terrain, const float rect[4], uint32_t alignment, MapIterRect* out,
                      int32_t centre[2], int32_t size[2]);

// ---- Decals and normals -------------------------------------------------

// Decal geometry: the triangles the level of detail draws (the full grid
// where a tile has no chunk record) that touch the shape, within the
// window of built chunks, as a position-only geoset. The caller keeps
// geoset and signature between calls: when the triangles did not change,
// both stay and changed is 0; otherwise the old geoset is closed, a new
// one (null without triangles) stored and changed is 1. At most 16383
// vertices: further triangles are left out.
void TrnQueryDecalDisc(TrnTerrain* terrain, const TrnDisc& disc, HGrGeoset* geoset, uint32_t* signature,
                       uint32_t* changed);
// corners: clockwise with x east and y north; convex.
void TrnQueryDecalQuad(TrnTerrain* terrain, const float corners[4][2], HGrGeoset* geoset, uint32_t* signature,
                       uint32_t* changed);
constexpr uint32_t kTrnDecalMaxVertices = 16383;

// The unit normal (to the reciprocal square root estimate's precision) of
// the full-resolution triangle under the point.
void TrnQueryNormal(TrnTerrain* terrain, const float point[2], float normal[3]);
// Below radius 96 TrnQueryNormal; else the weighted average of the sample
// normals within the disc.
void TrnQueryNormalDisc(TrnTerrain* terrain, const TrnDisc& disc, float normal[3]);

// ---- Ground profile -----------------------------------------------------

// Appends the points where a-b, followed over the drawn terrain, crosses
// the edges of its triangles; tiles without a chunk record add none. When
// the array then holds fewer than two points it holds (a, 0) and (b, 0).
// True when the segment meets the terrain's rectangle.
bool TrnQueryLine(TrnTerrain* terrain, const float a[2], const float b[2], Array<Vec3>* out);

// {P0, P1 - P0, P1, P2 - P1, P2, P0 - P2}.
struct TrnTriangle {
    Vec3 p0, e0, p1, e1, p2, e2;
};
// The point of the triangle's plane above or below (x, y).
Vec3 TrnTriangleHeightAt(const TrnTriangle& triangle, const float point[2]);
// Appends the points; of more than two, a point within 0.1 of the next one
// in each of x, y and z is left out (the last one always stays).
void TrnPolylineDedupe(const Vec3* points, uint32_t count, Array<Vec3>* out);

struct Vec2i {
    int32_t x, y;
};
// Scales v in place and returns the result.
Vec2i Vec2iScale(Vec2i* v, int32_t factor);
