/*
 * Builds and tests bounding volumes that pair a sphere with an axis-aligned box on one shared
 * centre. Each builder first finds a min and a max corner. It takes their midpoint as the centre
 * and half their difference as the half extent, then sets the radius with the square-root
 * estimate. The ray, cone and side-plane tests use only the sphere. GrBoundsCull sends on to the
 * box test only the planes its sphere test marked, then checks the occluders by sphere.
 */
#include "GrBound.h"
#include "EdError.h"
#include <cmath>
#include <cstring>
#include <limits>

void GrBoundsClear(GrBounds* bounds) { *bounds = {}; }

// The radius reaches past every half extent unless the sums overflowed.
static bool RadiusFallsShort(const GrBounds* b) {
    // True only when the radius plus one unit is still below all three half extents, so an
    // estimate a little short of the true length passes. A box with one flat axis, such as half
    // extents (5, 5, 0), can never fail.
    float r = b->radius + 1;
    return r < b->halfExtent.x && r < b->halfExtent.y && r < b->halfExtent.z;
}

void GrBoundsFromBox(GrBounds* bounds, Vec3 min, Vec3 max) {
    // Example: min (0, 0, 0) and max (2, 4, 4) give centre (1, 2, 2), half extent (1, 2, 2) and a
    // radius near 3, the half diagonal.
    bounds->centre = Vec3Scale(Vec3Add(min, max), 0.5f);
    bounds->halfExtent = Vec3Scale(Vec3Sub(max, min), 0.5f);
    bounds->radius = MathSqrtEstimate(Vec3Dot(bounds->halfExtent, bounds->halfExtent));
    ASSERT(!RadiusFallsShort(bounds));
}

static Vec3 PointAt(const void* points, uint32_t stride, uint32_t i) {
    Vec3 p;
    // Reads sizeof(Vec3) bytes at byte offset i * stride, so points may sit unaligned inside
    // larger vertices; widening to size_t keeps the offset from wrapping in 32 bits.
    std::memcpy(&p, static_cast<const uint8_t*>(points) + size_t(i) * stride, sizeof p);
    return p;
}

void GrBoundsFromPoints(GrBounds* bounds, uint32_t count, const void* points, uint32_t stride) {
    if (!count) {
        GrBoundsClear(bounds);
        return;
    }
    ASSERT(points);
    Vec3 min = PointAt(points, stride, 0), max = min;
    for (uint32_t i = 1; i < count; ++i) {
        Vec3 p = PointAt(points, stride, i);
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    bounds->centre = Vec3Scale(Vec3Add(min, max), 0.5f);
    bounds->halfExtent = Vec3Scale(Vec3Sub(max, min), 0.5f);
    // The farthest point, not the box's corner: a tighter sphere.
    float farthestSq = 0;
    // Example: points (1, 0, 0), (0, 1, 0), (2, 1, 0) and (1, 2, 0) give centre (1, 1, 0) and
    // radius 1, where the box corner would give about 1.41.
    for (uint32_t i = 0; i < count; ++i) {
        Vec3 d = Vec3Sub(PointAt(points, stride, i), bounds->centre);
        farthestSq = std::fmax(farthestSq, Vec3Dot(d, d));
    }
    bounds->radius = MathSqrtEstimate(farthestSq);
    ASSERT(!RadiusFallsShort(bounds));
}

void GrBoundsMerge(GrBounds* bounds, uint32_t count, const float* spheres) {
    ASSERT(count >= 1 && spheres);
    // Each sphere widens to centre minus and plus its radius on every axis. Example: spheres (0,
    // 0, 0, 1) and (4, 0, 0, 1) give centre (2, 0, 0), half extent (3, 1, 1) and a radius near
    // 3.32.
    Vec3 min = {spheres[0] - spheres[3], spheres[1] - spheres[3], spheres[2] - spheres[3]};
    Vec3 max = {spheres[0] + spheres[3], spheres[1] + spheres[3], spheres[2] + spheres[3]};
    for (uint32_t i = 1; i < count; ++i) {
        const float* s = spheres + 4 * size_t(i);
        min = {std::fmin(min.x, s[0] - s[3]), std::fmin(min.y, s[1] - s[3]), std::fmin(min.z, s[2] - s[3])};
        max = {std::fmax(max.x, s[0] + s[3]), std::fmax(max.y, s[1] + s[3]), std::fmax(max.z, s[2] + s[3])};
    }
    bounds->centre = Vec3Scale(Vec3Add(min, max), 0.5f);
    bounds->halfExtent = Vec3Scale(Vec3Sub(max, min), 0.5f);
    bounds->radius = MathSqrtEstimate(Vec3Dot(bounds->halfExtent, bounds->halfExtent));
    if (RadiusFallsShort(bounds))
        GrBoundsClear(bounds);
}

uint32_t GrBoundsOverlapBox(const GrBounds* bounds, Vec3 min, Vec3 max) {
    Vec3 lo = Vec3Sub(bounds->centre, bounds->halfExtent), hi = Vec3Add(bounds->centre, bounds->halfExtent);
    return lo.x < max.x && min.x < hi.x && lo.y < max.y && min.y < hi.y && lo.z < max.z && min.z < hi.z;
}

// The distance e of the centre along the direction (0 when behind the
// origin) and the centre's offset d from the ray, which keeps its part
// along the direction when the centre is behind.
static float AlongRay(const GrBounds* bounds, Vec3 origin, Vec3 direction, Vec3* d) {
    *d = Vec3Sub(bounds->centre, origin);
    float e = Vec3Dot(*d, direction);
    if (e < 0)
        return 0;
    // Taking off the part along the direction assumes a unit direction. Example: centre (3, 4, 0)
    // seen from the origin along x gives e = 3 and d = (0, 4, 0).
    Vec3SubAssign(*d, Vec3Scale(direction, e));
    return e;
}

uint32_t GrBoundsHitCone(const GrBounds* bounds, Vec3 origin, Vec3 direction, float spread) {
    Vec3 d;
    float e = AlongRay(bounds, origin, direction, &d);
    // The cone's radius at distance e is e * spread. Example: spread 0.5, e = 3, radius 1 and |d|
    // = 2 give 2.5 >= 2, a hit. Behind the origin e is 0, so the test asks whether the sphere
    // reaches the origin.
    return e * spread + bounds->radius >= MathSqrtEstimate(Vec3Dot(d, d));
}

float GrBoundsRayDistance(const GrBounds* bounds, Vec3 origin, Vec3 direction) {
    Vec3 d;
    float e = AlongRay(bounds, origin, direction, &d);
    float rSq = bounds->radius * bounds->radius, dSq = Vec3Dot(d, d);
    if (dSq > rSq)
        return std::numeric_limits<float>::infinity();
    // Entry lies half a chord, sqrt(r² - d²), before the closest approach. Example: centre (5, 0,
    // 0) and radius 2 along x give 5 - 2 = 3. From inside the difference goes negative and fmax
    // makes it 0.
    return std::fmax(0.0f, e - MathSqrtEstimate(rSq - dSq));
}

static float PlaneDot(const GrPlane plane, Vec3 p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; }

// The box corner farthest on the inner side of the plane.
static float InnerCornerDot(const GrPlane plane, const GrBounds* b) {
    const Vec3& c = b->centre;
    const Vec3& h = b->halfExtent;
    // Each axis takes the min side where the normal component is >= 0 and the max side otherwise,
    // giving the corner with the lowest plane value. If even that value is positive, every corner
    // is outside.
    Vec3 corner = {plane[0] >= 0 ? c.x - h.x : c.x + h.x, plane[1] >= 0 ? c.y - h.y : c.y + h.y,
                   plane[2] >= 0 ? c.z - h.z : c.z + h.z};
    return PlaneDot(plane, corner);
}

// One pair of opposite side planes. The opposite plane is looked at only
// when the sphere lies wholly inside the first. Returns false when the sphere lies outside; marks a plane for the box test
// when the sphere straddles it by more than the box's smallest half extent.
static bool SidePair(const GrPlane* planes, int first, float r, float l, Vec3 c, uint32_t* marks) {
    float v = PlaneDot(planes[first], c);
    if (v > r)
        return false;
    // Example with r = 5 and l = 2: v = 3 straddles and marks the plane, v = 1 straddles without
    // marking, and v = -6 moves on to the opposite plane.
    if (v >= -r) {
        if (v > l)
            *marks |= 1u << first;
        return true;
    }
    float opposite = PlaneDot(planes[first + 2], c);
    if (opposite > r)
        return false;
    if (opposite > l)
        *marks |= 1u << (first + 2);
    return true;
}

uint32_t GrBoundsCull(const GrBounds* bounds, const GrPlane planes[5], float farDistance, uint32_t occluderPlaneCount,
                      const GrPlane* occluderPlanes, float* depth) {
    ASSERT(bounds && planes && depth && (occluderPlanes || !occluderPlaneCount));
    const Vec3& c = bounds->centre;
    float r = bounds->radius;
    float l = std::fmin(bounds->halfExtent.x, std::fmin(bounds->halfExtent.y, bounds->halfExtent.z));
    ASSERT(l <= r);

    uint32_t marks = 0;
    float along = PlaneDot(planes[4], c);
    if (along > r || along < -farDistance - r)
        return 0;
    if (l < along)
        marks |= 16;
    // w runs from 0 at along = r - farDistance to farDistance at along = r. This maps the depth
    // from 0.0009765625 up to 0.9990234375 + 0.0009765625 = 1.
    float w = along + farDistance - r;
    if (!SidePair(planes, 0, r, l, c, &marks) || !SidePair(planes, 1, r, l, c, &marks))
        return 0;
    for (int i = 0; i < 5; ++i)
        if ((marks & (1u << i)) && InnerCornerDot(planes[i], bounds) > 0)
            return 0;
    // A trailing group of fewer than five planes is skipped. To be culled, the sphere must lie
    // wholly inside all five planes of one group.
    for (uint32_t o = 0; o + 5 <= occluderPlaneCount; o += 5) {
        bool inside = true;
        for (uint32_t i = 0; i < 5 && inside; ++i)
            inside = PlaneDot(occluderPlanes[o + i], c) <= -r;
        if (inside)
            return 0;
    }
    *depth = w * 0.9990234375f / farDistance + 0.0009765625f;
    return 1;
}
