#pragma once
#include "Array.h"
#include "RtlMath.h"
#include <cstdint>

// Planar polygon tests on the ground plane.

// The winding number of the closed polygon of n edges whose n + 1 vertices
// are given, the first repeated at the end. Counter-clockwise turns count
// positive. An edge whose cross product with the point is below 1 in
// magnitude does not count, so points on an edge may fall either way.
int32_t MathPolyWinding(Vec2 point, const Vec2* vertices, uint32_t n);
// polygon: its vertices once each, not empty.
bool MathPolyContainsPoint(Vec2 point, const Array<Vec2>& polygon);
// The centre is the mean of the vertices, the radius (squared) the largest
// distance of a vertex from it. An empty polygon gives the origin and 0.
void MathPolyBoundingCircle(const Array<Vec2>& polygon, Vec2* centre, float* radiusSquared);
