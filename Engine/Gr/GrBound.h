#pragma once
#include "RtlMath.h"
#include <cstdint>

// The bounding volume every piece of geometry carries: a sphere and an
// axis-aligned box around one centre. All seven fields zero means no bounds.
// Radii come from the square-root estimate: close to the true length, not
// exact.
struct GrBounds {
    Vec3 centre;
    float radius;
    Vec3 halfExtent;
};
static_assert(sizeof(GrBounds) == 7 * 4);

// A plane (a, b, c, d): points with a x + b y + c z + d > 0 lie outside.
using GrPlane = float[4];

void GrBoundsClear(GrBounds* bounds);
void GrBoundsFromBox(GrBounds* bounds, Vec3 min, Vec3 max);
// stride is the byte distance between points (a vertex's stride); no
// points clears.
void GrBoundsFromPoints(GrBounds* bounds, uint32_t count, const void* points, uint32_t stride);
// The box around count (at least 1) spheres of four floats (centre x, y, z,
// radius). Cleared when the result cannot be right: a radius that has not
// kept up with the extents (they overflowed).
void GrBoundsMerge(GrBounds* bounds, uint32_t count, const float* spheres);
// 1 when the bounds' box and [min, max] overlap by a positive length on all
// three axes: boxes that only touch do not.
uint32_t GrBoundsOverlapBox(const GrBounds* bounds, Vec3 min, Vec3 max);
// 1 when the sphere may reach into the cone from origin along the unit
// direction whose radius grows by spread per unit of distance.
uint32_t GrBoundsHitCone(const GrBounds* bounds, Vec3 origin, Vec3 direction, float spread);
// Distance along the unit direction to where the ray enters the sphere: 0
// from inside, +infinity when it misses.
float GrBoundsRayDistance(const GrBounds* bounds, Vec3 origin, Vec3 direction);
// Culls the bounds against the five view planes (0 and 2, 1 and 3 the
// opposite sides, 4 along the view direction) and against occluders of five
// planes each (occluderPlaneCount planes in all). Returns 1 and writes the
// depth (0.0009765625 at the near side, 1 at the far one) when the bounds
// may be visible; 0, leaving the depth alone, when they are not.
uint32_t GrBoundsCull(const GrBounds* bounds, const GrPlane planes[5], float farDistance, uint32_t occluderPlaneCount,
                      const GrPlane* occluderPlanes, float* depth);
