/*
 * Tests points against polygons by winding number and fits a circle around a polygon's vertices.
 * MathPolyContainsPoint closes a copy of the polygon by repeating its first vertex, then passes
 * the copy to MathPolyWinding.
 */
#include "MathPoly.h"
#include "EdError.h"
#include <algorithm>

int32_t MathPolyWinding(Vec2 point, const Vec2* vertices, uint32_t n) {
    ASSERT(vertices || !n);
    int32_t winding = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // This reads vertices[i + 1], so n edges need n + 1 vertices.
        Vec2 a = vertices[i], b = vertices[i + 1];
        // The cross product counts as its value truncated toward zero: a
        // magnitude below 1 is 0. Comparing with 1 keeps huge values from
        // overflowing an integer conversion.
        float c = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
        // The half-open y tests let a vertex shared by two edges count once. Example: a 4 by 4
        // square counter-clockwise from the origin, with point (2, 2). The right edge runs upward
        // with c = 8 and adds 1. The left edge runs downward, also with c = 8, but a downward edge
        // needs c <= -1, so the result is 1.
        if (a.y <= point.y && point.y < b.y && c >= 1)
            ++winding;
        else if (a.y > point.y && point.y >= b.y && c <= -1)
            --winding;
    }
    return winding;
}

bool MathPolyContainsPoint(Vec2 point, const Array<Vec2>& polygon) {
    ASSERT(!polygon.Empty());
    Array<Vec2> closed(32);
    closed.AddRange(polygon.Data(), polygon.Count());
    closed.Add(polygon[0]);
    // Passes the original count as the number of edges, because the closed copy holds one more
    // vertex.
    return MathPolyWinding(point, closed.Data(), polygon.Count()) != 0;
}

void MathPolyBoundingCircle(const Array<Vec2>& polygon, Vec2* centre, float* radiusSquared) {
    ASSERT(centre && radiusSquared);
    *centre = {0, 0};
    *radiusSquared = 0;
    if (polygon.Empty())
        return;
    Vec2 sum = {0, 0};
    for (const Vec2& v : polygon)
        sum = Vec2Add(sum, v);
    *centre = Vec2Scale(sum, 1.0f / float(polygon.Count()));
    for (const Vec2& v : polygon) {
        float dx = v.x - centre->x, dy = v.y - centre->y;
        *radiusSquared = std::max(*radiusSquared, dx * dx + dy * dy);
    }
}
