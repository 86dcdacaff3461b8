#include "GridWalker.h"
#include "RtlMath.h"
#include <algorithm>
#include <cmath>

enum { kTop, kBottom, kLeft, kRight };

void CGridWalker::Init(const float gridRect[4], const uint32_t size[2]) {
    limited = 0;
    columns = size[0];
    rows = size[1];
    std::copy(gridRect, gridRect + 4, rect);
    cellWidth = (rect[2] - rect[0]) / float(columns);
    cellHeight = (rect[3] - rect[1]) / float(rows);
}

bool CGridWalker::Begin(const float origin[2], const float unitDirection[2], float maxDistance) {
    position[0] = origin[0];
    position[1] = origin[1];
    direction[0] = unitDirection[0];
    direction[1] = unitDirection[1];
    remaining = maxDistance;
    return Locate();
}

bool CGridWalker::BeginSegment(const float a[2], const float b[2]) {
    float d[2] = {b[0] - a[0], b[1] - a[1]};
    if (d[0] == 0 && d[1] == 0) {
        static const float kNone[2] = {0, 0};
        return Begin(a, kNone, 0);
    }
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    float unit[2] = {d[0] / length, d[1] / length};
    return Begin(a, unit, length);
}

bool CGridWalker::BeginClipped(const float origin[2], const float unitDirection[2], const float limitRect[4]) {
    // Each side is clamped on its own, so that a rectangle beside the grid
    // gives an empty range rather than a rounding out of range.
    float left = std::clamp(limitRect[0], rect[0], rect[2]);
    float bottom = std::clamp(limitRect[1], rect[1], rect[3]);
    float right = std::clamp(limitRect[2], rect[0], rect[2]);
    float top = std::clamp(limitRect[3], rect[1], rect[3]);
    limit[0] = MathFloorU((left - rect[0]) / cellWidth);
    limit[1] = MathFloorU((rect[3] - top) / cellHeight);
    limit[2] = MathCeilU((right - rect[0]) / cellWidth);
    limit[3] = MathCeilU((rect[3] - bottom) / cellHeight);
    limited = 1;
    position[0] = origin[0];
    position[1] = origin[1];
    direction[0] = unitDirection[0];
    direction[1] = unitDirection[1];
    remaining = INFINITY;
    return Locate();
}

bool CGridWalker::Locate() {
    const float minX = rect[0], minY = rect[1], maxX = rect[2], maxY = rect[3];
    bool inside = minX <= position[0] && position[0] < maxX && minY <= position[1] && position[1] < maxY;
    if (!inside) {
        if (direction[0] == 0 && direction[1] == 0)
            return false;
        // The grid's sides in the edge form, in the order top, bottom,
        // right, left: the nearest wins, and of equal ones the later.
        const Edge sides[4] = {
            {{minX, maxY}, {maxX - minX, 0}},
            {{maxX, minY}, {minX - maxX, 0}},
            {{maxX, maxY}, {0, minY - maxY}},
            {{minX, minY}, {0, maxY - minY}},
        };
        float best = remaining;
        bool found = false;
        for (const Edge& side : sides) {
            float t, s;
            if (!MathIntersectLines2d(position, direction, side.start, side.vector, &t, &s))
                continue;
            if (s >= 0 && s <= 1 && t >= 0 && t <= best) {
                best = t;
                found = true;
            }
        }
        if (!found)
            return false;
        remaining -= best;
        position[0] += direction[0] * best;
        position[1] += direction[1] * best;
    }
    float x = std::clamp(position[0], minX, maxX);
    float y = std::clamp(position[1], minY, maxY);
    column = std::min(MathFloorU((x - minX) / cellWidth), columns - 1);
    row = std::min(MathFloorU((maxY - y) / cellHeight), rows - 1);
    if (limited && !(column >= limit[0] && column < limit[2] && row >= limit[1] && row < limit[3]))
        return false;
    float x0 = minX + float(column) * cellWidth;
    float x1 = minX + float(column + 1) * cellWidth;
    float y0 = maxY - float(row + 1) * cellHeight;
    float y1 = maxY - float(row) * cellHeight;
    edges[kTop] = {{x0, y1}, {cellWidth, 0}};
    edges[kBottom] = {{x1, y0}, {-cellWidth, 0}};
    edges[kLeft] = {{x0, y0}, {0, cellHeight}};
    edges[kRight] = {{x1, y1}, {0, -cellHeight}};
    return true;
}

// Whether the ray leaves through the edge within the distance left; the
// position then moves to the crossing.
bool CGridWalker::Crosses(const Edge& edge) {
    float d, s;
    if (!MathIntersectLines2d(position, direction, edge.start, edge.vector, &d, &s))
        return false;
    if (!(s >= 0 && s <= 1 && d >= 0 && d <= remaining))
        return false;
    position[0] += direction[0] * d;
    position[1] += direction[1] * d;
    remaining -= d;
    return true;
}

void CGridWalker::MoveEdges(float dx, float dy) {
    for (Edge& edge : edges) {
        edge.start[0] += dx;
        edge.start[1] += dy;
    }
}

// A ray through a cell corner reaches it with rounding to one side or the
// other: the edge that starts at the corner is then met a hair behind the
// position, or a hair past the edge's end, and the tests in Next see no way
// out although the ray goes on. The ray leaves through whichever edge ahead
// it meets first, already passed or not.
bool CGridWalker::LeavePastCorner() {
    float dRow = INFINITY, dColumn = INFINITY;
    if (direction[1] > 0)
        dRow = (edges[kTop].start[1] - position[1]) / direction[1];
    else if (direction[1] < 0)
        dRow = (edges[kBottom].start[1] - position[1]) / direction[1];
    if (direction[0] > 0)
        dColumn = (edges[kRight].start[0] - position[0]) / direction[0];
    else if (direction[0] < 0)
        dColumn = (edges[kLeft].start[0] - position[0]) / direction[0];
    const bool byRow = dRow <= dColumn;  // row before column, as at a corner
    float d = byRow ? dRow : dColumn;
    if (!std::isfinite(d) || !(d <= remaining))
        return false;  // the ray ends in this cell, or goes nowhere
    d = std::max(d, 0.0f);
    position[0] += direction[0] * d;
    position[1] += direction[1] * d;
    remaining -= d;
    if (byRow) {
        const float step = direction[1] > 0 ? cellHeight : -cellHeight;
        row += direction[1] > 0 ? uint32_t(-1) : 1u;  // off the north side wraps, as in Next
        MoveEdges(0, step);
    } else {
        const float step = direction[0] > 0 ? cellWidth : -cellWidth;
        column += direction[0] > 0 ? 1u : uint32_t(-1);
        MoveEdges(step, 0);
    }
    return true;
}

bool CGridWalker::Next() {
    // A ray through a corner changes row before column.
    if (direction[1] > 0 && Crosses(edges[kTop])) {
        --row;  // off the north side wraps and fails the test below
        MoveEdges(0, cellHeight);
    } else if (direction[1] < 0 && Crosses(edges[kBottom])) {
        ++row;
        MoveEdges(0, -cellHeight);
    } else if (direction[0] > 0 && Crosses(edges[kRight])) {
        ++column;
        MoveEdges(cellWidth, 0);
    } else if (direction[0] < 0 && Crosses(edges[kLeft])) {
        --column;
        MoveEdges(-cellWidth, 0);
    } else if (!LeavePastCorner()) {
        return false;
    }
    if (limited)
        return column >= limit[0] && column < limit[2] && row >= limit[1] && row < limit[3];
    return column < columns && row < rows;
}

void CGridWalker::GetCellRect(float out[4]) const {
    out[0] = edges[kTop].start[0];
    out[1] = edges[kBottom].start[1];
    out[2] = edges[kBottom].start[0];
    out[3] = edges[kTop].start[1];
}
