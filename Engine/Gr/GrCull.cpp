#include "GrCull.h"
#include "EdError.h"
#include "GrView.h"
#include "RtlMath.h"
#include <iterator>

// The eight edges of the view volume: two planes and two points each, and
// for each plane two points that tell, when the plane stands upright,
// whether this edge spans the plane's whole trace on the ground.
static const struct {
    uint8_t planeA, planeB, p, q;
    uint8_t testsA[2], testsB[2];
} kEdges[] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};
static_assert(std::size(kEdges) == 8);

namespace {

struct CLine {
    float a, b, c;  // a x + b y + c <= 0 inside
};

float Distance2(Vec3 u, Vec3 v) {
    float dx = u.x - v.x, dy = u.y - v.y;
    return dx * dx + dy * dy;
}

int Sign(float v) { return v > 0.0f ? 1 : v < 0.0f ? -1 : 0; }

// An upright plane's trace is bounded by whichever of its edges covers it
// whole; an edge whose test points lie beyond its own ends does not.
bool FallsShort(const GrPlane& plane, const uint8_t tests[2], const Vec3* points, Vec3 p, Vec3 q) {
    if (plane[2] != 0.0f)
        return false;
    float length = Distance2(p, q);
    for (int i = 0; i < 2; ++i) {
        Vec3 t = points[tests[i]];
        if (Distance2(t, p) > length || Distance2(t, q) > length)
            return true;
    }
    return false;
}

// The lines of the footprint's outline seen from above: the silhouette
// edges of the volume, each facing out.
uint32_t CollectLines(const GrPlane* planes, const Vec3* points, CLine lines[5]) {
    uint32_t count = 0;
    for (const auto& e : kEdges) {
        Vec3 p = points[e.p], q = points[e.q];
        if (p.x == q.x && p.y == q.y)
            continue;  // upright: no extent on the ground
        float za = planes[e.planeA][2], zb = planes[e.planeB][2];
        if ((za < 0.0f && zb < 0.0f) || (za > 0.0f && zb > 0.0f))
            continue;  // both faces look the same way: not on the outline
        if (FallsShort(planes[e.planeA], e.testsA, points, p, q) ||
            FallsShort(planes[e.planeB], e.testsB, points, p, q))
            continue;
        float a = p.y - q.y, b = q.x - p.x;
        float scale = MathRsqrtEstimate(a * a + b * b);
        a *= scale;
        b *= scale;
        float c = -(a * p.x + b * p.y);
        float dx = q.x - p.x, dy = q.y - p.y;
        float nx = planes[e.planeA][0] + planes[e.planeB][0], ny = planes[e.planeA][1] + planes[e.planeB][1];
        if (Sign(nx * dy - ny * dx) != Sign(a * dy - b * dx)) {
            a = -a;
            b = -b;
            c = -c;
        }
        if (a == 0.0f)
            continue;  // along x: bounds no column
        bool known = false;
        for (uint32_t i = 0; i < count; ++i)
            known = known || (lines[i].a == a && lines[i].b == b && lines[i].c == c);
        if (known)
            continue;
        ASSERT(count < 5);
        lines[count++] = {a, b, c};
    }
    return count;
}

}  // namespace

int32_t* GrCullGrid(const float cellSize[2], const int32_t rows[2], int32_t (*spans)[2], int32_t rect[4]) {
    ASSERT(cellSize && rows && cellSize[0] > 0.0f && cellSize[1] > 0.0f);
    ASSERT(spans || (rows[0] == rows[1] && rect));
    GrPlane planes[5];
    Vec3 points[5];
    GrViewGetFrustum(GrViewGetCurrent(), planes, points);
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Vec3& p : points) {
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    }
    const float cellX = cellSize[0], cellY = cellSize[1];
    int32_t box[4] = {MathFloorI(minX / cellX), MathFloorI(minY / cellY), MathCeilI(maxX / cellX),
                      MathCeilI(maxY / cellY)};
    if (spans) {
        CLine lines[5];
        uint32_t count = CollectLines(planes, points, lines);
        for (int32_t row = rows[0]; row < rows[1]; ++row) {
            int32_t* span = spans[row - rows[0]];
            if (row < box[1] || row >= box[3]) {
                span[0] = span[1] = 0;
                continue;
            }
            // Each line is taken at the band edge where it lies farther
            // out, so that the run covers the whole band.
            float bottom = float(row) * cellY, top = float(row + 1) * cellY;
            float left = minX, right = maxX;
            for (uint32_t i = 0; i < count; ++i) {
                const CLine& l = lines[i];
                float y = l.b > 0.0f ? bottom : top;
                float x = (-(l.b * y) - l.c) / l.a;
                if (l.a >= 0.0f) {
                    if (x < right)
                        right = x;
                } else if (x > left) {
                    left = x;
                }
            }
            ASSERT(!(right + 0.1f < left));
            span[0] = MathFloorI(left / cellX);
            span[1] = MathCeilI(right / cellX);
        }
    }
    if (!rect)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        rect[i] = box[i];
    return rect;
}
