#include "EdError.h"
#include "GrGeoset.h"
#include "GrGeosetLocal.h"
#include "GrTransform.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

// Casts work in ray space: the origin at (0, 0, 0) and the cast along +z.
// Whole geosets and single triangles are rejected by outcodes before any
// exact test.

namespace {

enum : uint8_t {
    kLeft = 1,
    kRight = 2,
    kBelow = 4,
    kAbove = 8,
    kBehind = 16,
    kBeyond = 32,  // further than the distance that still counts
};

enum Shape { kRay, kCone, kCylinder };

// Drawing thread only; they grow as needed and are freed at exit.
Array<Vec3> s_rayVertices{256};
Array<uint8_t> s_outcodes{256};

struct Cast {
    Shape shape;
    float size;  // cone slope or cylinder radius
};

uint8_t Outcode(const Cast& c, Vec3 p, float distance) {
    uint8_t code = 0;
    switch (c.shape) {
    case kRay:
        code = (p.x < 0 ? kLeft : kRight) | (p.y >= 0 ? kAbove : kBelow);
        break;
    case kCylinder: {
        float r = c.size;
        code = (p.x < -r ? kLeft : 0) | (p.x > r ? kRight : 0) | (p.y < -r ? kBelow : 0) | (p.y > r ? kAbove : 0);
        break;
    }
    case kCone:
        if (p.z > 0) {
            float g = c.size * p.z;
            code = (p.x < -g ? kLeft : 0) | (p.x > g ? kRight : 0) | (p.y < -g ? kBelow : 0) |
                   (p.y > g ? kAbove : 0);
        } else {
            code = kBehind | (p.x >= 0 ? kRight : kLeft) | (p.y >= 0 ? kAbove : kBelow);
        }
        break;
    }
    if (p.z < 0)
        code |= kBehind;
    if (p.z > distance)
        code |= kBeyond;
    return code;
}

// Twice the signed area of (a, b, q) in the xy plane: not positive on the
// inner side of edge a -> b of a triangle that faces the cast.
float EdgeFunction(Vec3 a, Vec3 b, float qx, float qy) { return (b.x - a.x) * (qy - a.y) - (b.y - a.y) * (qx - a.x); }

bool InsideXy(const Vec3 p[3], float x, float y) {
    return EdgeFunction(p[0], p[1], x, y) <= 0 && EdgeFunction(p[1], p[2], x, y) <= 0 &&
           EdgeFunction(p[2], p[0], x, y) <= 0;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The nearest depth of the part of edge p -> q inside the cone or cylinder;
// false when no part of it is inside.
bool EdgeDepth(const Cast& c, Vec3 p, Vec3 q, float* depth) {
    Vec3 d = Vec3Sub(q, p);
    float a, b, cc;
    if (c.shape == kCylinder) {
        float r = c.size;
        a = d.x * d.x + d.y * d.y;
        b = 2 * (p.x * d.x + p.y * d.y);
        cc = p.x * p.x + p.y * p.y - r * r;
        if (a == 0) {
            // Parallel to the axis: only an edge within the radius touches.
            if (cc > 0)
                return false;
            *depth = std::fmin(p.z, q.z);
            return true;
        }
    } else {
        float s2 = c.size * c.size;
        a = d.x * d.x + d.y * d.y - s2 * d.z * d.z;
        b = 2 * (p.x * d.x + p.y * d.y - s2 * p.z * d.z);
        cc = p.x * p.x + p.y * p.y - s2 * p.z * p.z;
    }
    float r1, r2;
    if (a == 0) {
        if (b == 0)
            return false;
        r1 = r2 = -cc / b;
    } else {
        float disc = b * b - 4 * a * cc;
        if (disc < 0)
            return false;
        float root = std::sqrt(disc);
        r1 = (-b - root) / (2 * a);
        r2 = (-b + root) / (2 * a);
        if (r1 > r2)
            std::swap(r1, r2);
    }
    bool in1 = r1 >= 0 && r1 <= 1, in2 = r2 >= 0 && r2 <= 1;
    if (in1 && in2)
        *depth = d.z > 0 ? p.z + r1 * d.z : p.z + r2 * d.z;
    else if (in2)
        *depth = d.z >= 0 ? p.z : p.z + r2 * d.z;
    else if (in1)
        *depth = d.z >= 0 ? p.z + r1 * d.z : q.z;
    else
        return false;
    return true;
}

// The triangle's hit depth, lowering *distance; false when it is not hit
// nearer than *distance.
bool HitTriangle(const Cast& c, const Vec3 p[3], float* distance) {
    float minZ = std::fmin(p[0].z, std::fmin(p[1].z, p[2].z));
    float maxZ = std::fmax(p[0].z, std::fmax(p[1].z, p[2].z));
    Vec3 n = Vec3Cross(Vec3Sub(p[1], p[0]), Vec3Sub(p[2], p[0]));
    if (c.shape == kRay) {
        if (!InsideXy(p, 0, 0))
            return false;
        float t = n.z != 0 ? Vec3Dot(n, p[0]) / n.z : minZ;
        // The geometry comes from files: a depth outside the triangle's own
        // range (rounding on a sliver) is brought back into it.
        t = Clamp(t, minZ, maxZ);
        if (!(t < *distance))
            return false;
        *distance = t;
        return true;
    }
    float e = minZ;
    if (e >= *distance)
        return false;
    float s = c.size;
    bool allInside = true;
    for (int i = 0; i < 3; ++i) {
        float rr = p[i].x * p[i].x + p[i].y * p[i].y;
        float limit = c.shape == kCone ? (s * p[i].z) * (s * p[i].z) : s * s;
        allInside = allInside && rr <= limit;
    }
    if (allInside) {
        *distance = e;
        return true;
    }
    float before = *distance;
    float len = std::sqrt(Vec3Dot(n, n));
    if (len > 0 && n.z != 0) {
        n = Vec3Scale(n, 1 / len);
        float d = -Vec3Dot(n, p[0]);
        Vec3 touch;
        float f = std::sqrt(n.x * n.x + n.y * n.y);
        if (f == 0) {
            touch = {0, 0, -d * n.z};
        } else if (c.shape == kCone) {
            float dp = -d / n.z, g = f / n.z;
            float k = dp * s / (1 - s * g);
            touch = {-n.x * k / f, -n.y * k / f, g * k + dp};
        } else {
            float x = -n.x / f * s, y = -n.y / f * s;
            touch = {x, y, -(x * n.x + y * n.y + d) / n.z};
        }
        // A touch depth far outside the triangle's range is numerical noise
        // (a plane nearly along the axis): the edges decide then.
        const float kSlack = 0.1f;
        if (std::isfinite(touch.z) && touch.z >= minZ - kSlack && touch.z <= maxZ + kSlack) {
            if (touch.z >= *distance)
                return false;
            if (InsideXy(p, touch.x, touch.y)) {
                *distance = Clamp(touch.z, minZ, maxZ);
                return *distance < before;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        float depth;
        if (EdgeDepth(c, p[i], p[(i + 1) % 3], &depth) && depth < *distance)
            *distance = Clamp(depth, minZ, maxZ);
    }
    return *distance < before;
}

// The geoset's vertices in ray space with their outcodes; false when every
// vertex shares an outcode bit (nothing can be hit). perGroup: one matrix
// per group, else matrices[0] for all.
bool ToRaySpace(const GrGeosetData* d, const GrXform* matrices, bool perGroup, Vec3 origin, Vec3 direction,
                const Cast& c, float distance, uint32_t* vertexCount) {
    GrXform ray;
    Vec3 up = std::fabs(direction.y) > std::fabs(direction.x) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    GrMatrixLookAlong(&ray, origin, direction, up);
    uint32_t n = d->activeVertices < d->vertexCount ? d->activeVertices : d->vertexCount;
    s_rayVertices.Resize(n);
    s_outcodes.Resize(n);
    uint32_t done = 0;
    uint8_t all = 0xff;
    for (uint32_t g = 0; g < d->groupSizes.count && done < n; ++g) {
        GrXform m;
        GrMatrixMultiply(&m, &ray, &matrices[perGroup ? g : 0]);
        uint32_t end = done + d->groupSizes[g];
        end = end < n ? end : n;
        for (; done < end; ++done) {
            Vec3 p;
            memcpy(&p, d->vertices.data + size_t(done) * d->stride, 12);
            GrXformTransformPoint(&m, &s_rayVertices[done], p);
            uint8_t code = Outcode(c, s_rayVertices[done], distance);
            s_outcodes[done] = code;
            all &= code;
        }
    }
    *vertexCount = n;
    return n && !all;
}

// Calls hit(triangle, first index) for every triangle hit nearer than
// *distance; collect restarts each triangle from +infinity.
template <class Hit>
bool CastAll(const GrGeosetData* d, const GrXform* matrices, bool perGroup, Vec3 origin, Vec3 direction,
             const Cast& c, float* distance, bool collect, Hit&& hit) {
    ASSERT(distance);
    const float infinity = std::numeric_limits<float>::infinity();
    uint32_t n;
    if (!ToRaySpace(d, matrices, perGroup, origin, direction, c, *distance, &n))
        return false;
    float before = *distance;
    const uint16_t* indices = d->indices.data;
    for (uint32_t t = 0; t + 3 <= d->indices.count; t += 3) {
        uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // Triangles reaching past the active vertices have no ray-space
        // corners to test.
        if (i0 >= n || i1 >= n || i2 >= n)
            continue;
        if (s_outcodes[i0] & s_outcodes[i1] & s_outcodes[i2] & 63)
            continue;
        Vec3 p[3] = {s_rayVertices[i0], s_rayVertices[i1], s_rayVertices[i2]};
        if ((p[2].x - p[1].x) * (p[0].y - p[1].y) - (p[2].y - p[1].y) * (p[0].x - p[1].x) > 0)
            continue;  // facing away
        if (collect) {
            float depth = infinity;
            if (HitTriangle(c, p, &depth))
                hit(t);
        } else if (HitTriangle(c, p, distance)) {
            hit(t);
        }
    }
    return *distance < before;
}

Cast MakeCast(Shape shape, float size) { return {size == 0 ? kRay : shape, size}; }

const GrGeosetData* DataOfHandle(HGrGeoset geoset) {
    GrGeoset* g = GrGeosetFromHandle(geoset);
    ASSERT(g->data);
    return g->data;
}

}  // namespace

uint32_t GrGeosetIntersect(const GrGeoset* geoset, const GrXform* groupMatrices, Vec3 origin, Vec3 direction,
                           float slope, float* distance) {
    ASSERT(geoset && geoset->data && groupMatrices);
    return CastAll(geoset->data, groupMatrices, true, origin, direction, MakeCast(kCone, slope), distance, false,
                   [](uint32_t) {});
}

uint32_t GrGeosetIntersectCone(HGrGeoset geoset, Vec3 origin, Vec3 direction, float slope, float* distance) {
    return CastAll(DataOfHandle(geoset), GrTransformGetCurrent(kGrTransformWorld), false, origin, direction,
                   MakeCast(kCone, slope), distance, false, [](uint32_t) {});
}

uint32_t GrGeosetIntersectCylinder(HGrGeoset geoset, Vec3 origin, Vec3 direction, float radius, float* distance) {
    return CastAll(DataOfHandle(geoset), GrTransformGetCurrent(kGrTransformWorld), false, origin, direction,
                   MakeCast(kCylinder, radius), distance, false, [](uint32_t) {});
}

void GrGeosetCollectTriangles(HGrGeoset geoset, Vec3 origin, Vec3 direction, float radius, Array<Vec3>* out) {
    ASSERT(out);
    const GrGeosetData* d = DataOfHandle(geoset);
    float distance = std::numeric_limits<float>::infinity();
    CastAll(d, GrTransformGetCurrent(kGrTransformWorld), false, origin, direction, MakeCast(kCylinder, radius),
            &distance, true, [&](uint32_t t) {
                for (int k = 0; k < 3; ++k) {
                    Vec3 p;
                    memcpy(&p, d->vertices.data + size_t(d->indices.data[t + k]) * d->stride, 12);
                    out->Add(p);
                }
            });
}
