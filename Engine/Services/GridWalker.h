#pragma once
#include <cstdint>

// Visits, in order, the cells of a regular grid that a ray or a segment on
// the ground plane passes through. Row 0 is the northern row, column 0 the
// western column. The loop: Init, one of the Begin forms, and while the
// answer is true, handle the current cell and call Next. Every end of the
// walk answers false; nothing asserts and nothing is allocated.
struct CGridWalker {
    struct Edge {
        float start[2];
        float vector[2];
    };

    uint32_t limited;
    uint32_t limit[4];  // cells {x0, y0, x1, y1}, ends exclusive
    float remaining;    // how far the walk may still go along the ray
    uint32_t columns;
    uint32_t rows;
    float rect[4];  // minX, minY, maxX, maxY
    float position[2];
    float direction[2];  // unit length, or zero
    uint32_t column;
    uint32_t row;
    // The current cell's edges: top from the north-west corner eastward,
    // bottom from the south-east corner westward, left from the south-west
    // corner northward, right from the north-east corner southward.
    Edge edges[4];
    float cellWidth;
    float cellHeight;

    // size: {columns, rows}.
    void Init(const float gridRect[4], const uint32_t size[2]);
    // direction: unit length or zero. A point lies in the grid when
    // minX <= x < maxX and minY <= y < maxY; a ray from outside starts in
    // the cell where it enters, its distance reduced by the way there.
    bool Begin(const float origin[2], const float unitDirection[2], float maxDistance);
    bool BeginSegment(const float a[2], const float b[2]);
    // An unbounded ray that visits only the cells of limitRect (clamped to
    // the grid).
    bool BeginClipped(const float origin[2], const float unitDirection[2], const float limitRect[4]);
    bool Next();
    // minX, minY, maxX, maxY of the current cell.
    void GetCellRect(float out[4]) const;

private:
    bool Locate();
    bool Crosses(const Edge& edge);
    bool LeavePastCorner();
    void MoveEdges(float dx, float dy);
};
