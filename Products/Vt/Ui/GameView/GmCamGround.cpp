#include "GmCamLocal.h"
#include "EdError.h"
#include "Map.h"
#include <algorithm>
#include <cmath>

// The checks that keep the eye out of the ground: the eye line is raised
// over the terrain between target and eye, and the eye itself is lifted
// when a sphere around it would cut into the terrain.

float GmCamRigAimPitch(CGmCamRig* rig, const float dir[2], float pitch, float distance, const float target[3]) {
    if ((dir[0] == 0.0f && dir[1] == 0.0f) || (rig->flags & kGmRigNoGround))
        return pitch;
    float slope = -tanf(pitch);
    float cleared = GmCamRigClearProfile(rig, dir, slope, distance, target);
    return cleared != slope ? -atanf(cleared) : pitch;
}

// slope: the eye line's change of z per unit of horizontal distance from
// the target (negative rises).
float GmCamRigClearProfile(CGmCamRig* rig, const float dir[2], float slope, float distance, const float target[3]) {
    if (distance == 0.0f || !MapIsLoaded())
        return slope;
    const float a[2] = {target[0], target[1]};
    const float b[2] = {target[0] + distance * dir[0], target[1] + distance * dir[1]};
    Array<Vec3>& samples = rig->profile;
    samples.Clear();
    MapQueryLine(a, b, &samples);
    ASSERT(samples.count >= 2);

    // (r, h): horizontal distance from the target, and the height over the
    // target with a margin growing to 40 units at the eye.
    auto r = [&](uint32_t i) {
        float dx = samples.data[i].x - target[0], dy = samples.data[i].y - target[1];
        return sqrtf(dx * dx + dy * dy);
    };
    auto h = [&](uint32_t i) { return samples.data[i].z - r(i) * 40.0f / distance - target[2]; };
    const float d2 = distance * distance;

    uint32_t stop = samples.count;
    for (uint32_t j = 1; j < samples.count; ++j) {
        float rj = r(j), hj = h(j);
        float m = fminf(slope * rj, hj);
        if (m * m + rj * rj >= d2) {
            stop = j;
            break;
        }
        // Samples near the target would tilt the line steeply for little.
        if (rj >= 25.0f && hj / rj <= slope)
            slope = hj / rj;
    }
    if (stop == samples.count)
        return slope;

    // The eye would be beyond the circle of the distance: the segment that
    // crosses it decides where the eye sits.
    uint32_t i = stop - 1;
    uint32_t j = stop;
    while (j < samples.count && r(j) == r(i))
        ++j;
    if (j == samples.count)
        return slope;
    float ri = r(i), hi = h(i), rj = r(j), hj = h(j);
    ASSERT(rj > ri);
    if (!(hj < slope * rj))
        return slope;
    float as = (hj - hi) / (rj - ri);
    float bs = hj - as * rj;
    float x = as == slope ? rj : bs / (slope - as);
    if (x * x + (slope * x) * (slope * x) < d2) {
        float twoAb = 2.0f * as * bs;
        float q = 1.0f + as * as;
        float root = twoAb * twoAb - 4.0f * q * (bs * bs - d2);
        x = (sqrtf(fmaxf(root, 0.0f)) - twoAb) / (2.0f * q);
        if (x > 0.0f)
            slope = (as * x + bs) / x;
    }
    return slope;
}

// ---- Terrain clearance ---------------------------------------------------------

namespace {
struct V3 {
    float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Mul(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

V3 NearestOnSegment(V3 p, V3 a, V3 b) {
    V3 ab = Sub(b, a);
    float len2 = Dot(ab, ab);
    float t = len2 > 0.0f ? Dot(Sub(p, a), ab) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return Add(a, Mul(ab, t));
}

// A sphere at p of radius r moving down (+z) at most limit: the distance
// it travels before touching the triangle, or -1 for none.
float SweepSphere(V3 p, float r, float limit, V3 a, V3 b, V3 c) {
    const V3 dir = {0, 0, 1};
    V3 n = Cross(Sub(c, b), Sub(a, b));
    float len = sqrtf(Dot(n, n));
    if (len == 0.0f)
        return -1.0f;
    n = Mul(n, 1.0f / len);
    float offset = Dot(n, a);
    if (Dot(n, p) - offset < r)
        return -1.0f;  // already touching, or behind the plane
    V3 lead = Sub(p, Mul(n, r));
    float q = Dot(n, lead) - offset;
    float d = Dot(n, dir);
    if (q / limit > -d)
        return -1.0f;  // the plane lies out of reach, or the sphere leaves it
    float t = -q / d;
    V3 contact = Add(lead, Mul(dir, t));

    V3 v0 = Sub(b, a), v1 = Sub(c, a), v2 = Sub(contact, a);
    float d00 = Dot(v0, v0), d01 = Dot(v0, v1), d11 = Dot(v1, v1), d20 = Dot(v2, v0), d21 = Dot(v2, v1);
    float denominator = d00 * d11 - d01 * d01;
    if (denominator != 0.0f) {
        float u = (d11 * d20 - d01 * d21) / denominator;
        float v = (d00 * d21 - d01 * d20) / denominator;
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f)
            return t < limit ? t : -1.0f;
    }

    // Outside the triangle: the nearest edge point, cast back up at the sphere.
    V3 candidates[3] = {NearestOnSegment(contact, a, b), NearestOnSegment(contact, b, c),
                        NearestOnSegment(contact, c, a)};
    V3 edge = candidates[0];
    float best = Dot(Sub(contact, edge), Sub(contact, edge));
    for (uint32_t k = 1; k < 3; ++k) {
        float e2 = Dot(Sub(contact, candidates[k]), Sub(contact, candidates[k]));
        if (e2 < best) {
            best = e2;
            edge = candidates[k];
        }
    }
    V3 w = Sub(edge, p);
    float cw = -Dot(w, dir);
    float e = Dot(w, w) - r * r;
    if ((e > 0.0f && cw > 0.0f) || cw * cw - e < 0.0f)
        return -1.0f;
    t = -cw - sqrtf(cw * cw - e);
    return t >= 0.0f && t < limit ? t : -1.0f;
}
}  // namespace

void GmCamTerrainClearance(float point[3], float radius) {
    if (!MapIsLoaded())
        return;
    float rect[4];
    MapGetRect(rect);
    if (!(point[0] >= rect[0] && point[0] <= rect[2] && point[1] >= rect[1] && point[1] <= rect[3]))
        return;
    uint32_t size[2];
    if (!MapGetTerrainExtent(size) || size[0] < 2 || size[1] < 2)
        return;
    constexpr float kStep = 96.0f;
    auto first = [&](float v) { return uint32_t(floorf(fmaxf(v - radius, 0.0f) / kStep)); };
    auto end = [&](float v) { return uint32_t(ceilf(fmaxf(v + radius, 0.0f) / kStep)); };
    const float fromLeft = point[0] - rect[0], fromTop = rect[3] - point[1];
    // The last sample column and row start no cell.
    uint32_t c0 = first(fromLeft), c1 = std::min(end(fromLeft), size[0] - 1);
    uint32_t r0 = first(fromTop), r1 = std::min(end(fromTop), size[1] - 1);
    if (c0 >= c1 || r0 >= r1)
        return;
    constexpr uint32_t kMaxCells = 4;  // a radius of 50 spans at most three
    ASSERT(c1 - c0 <= kMaxCells && r1 - r0 <= kMaxCells);

    float heights[kMaxCells + 1][kMaxCells + 1];
    MapIter<float> it;
    if (!MapTerrainIterInit(&it, {c0, r0, c1 + 1, r1 + 1}))
        return;
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c)
            heights[r - r0][c - c0] = MapIterNext(&it);

    constexpr float kTravel = 10000.0f;
    const V3 start = {point[0], point[1], point[2] - kTravel};
    float nearest = -1.0f;
    auto at = [&](uint32_t c, uint32_t r) {
        return V3{rect[0] + kStep * float(c), rect[3] - kStep * float(r), heights[r - r0][c - c0]};
    };
    for (uint32_t r = r0; r < r1; ++r) {
        for (uint32_t c = c0; c < c1; ++c) {
            float t1 = SweepSphere(start, radius, kTravel, at(c, r), at(c + 1, r), at(c, r + 1));
            float t2 = SweepSphere(start, radius, kTravel, at(c, r + 1), at(c + 1, r), at(c + 1, r + 1));
            for (float t : {t1, t2})
                if (t >= 0.0f && (nearest < 0.0f || t < nearest))
                    nearest = t;
        }
    }
    if (nearest >= 0.0f)
        point[2] = point[2] - kTravel + nearest;
}
