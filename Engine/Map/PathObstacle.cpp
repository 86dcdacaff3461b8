/*
 * Holds a map's obstacle circles in a grid of cells, each cell naming a run of circles in one
 * shared array. PathObstacleRead fills the store from a byte stream. PathObstacleTest asks whether
 * a point lies inside a circle listed in its cell. PathQueryObstacle sweeps a circle along a
 * direction through the cells to find the first circle it would touch. Rows count down from the
 * top edge mapRect[3] and columns right from mapRect[0], so the test and the query must be given
 * the rectangle the store was built over.
 */
#include "EdError.h"
#include "GridWalker.h"
#include "Mem.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include "Str.h"
#include <cmath>

// Obstacle circles: the scattered objects of the zones that stand on
// walkable ground, bucketed in 1024-unit cells over the map rectangle.

constexpr float kPathObstacleCell = 1024;

void PathObstacleFree(PathObstacleStore* store) {
    ASSERT(store);
    MemFree(store->cells);
    MemFree(store->circles);
    *store = PathObstacleStore();
}

// Reads a 6-byte header of columns, rows and circle count, then 3 bytes per cell (a u8 count and a
// u16 first index), then 12 bytes per circle (x, y, radius), in the machine's byte order. Returns
// 1 and moves *cursor past the data. Returns 0 with *cursor unmoved; the store is left untouched
// when the bytes are too short, and emptied when a cell's run is out of range.
uint32_t PathObstacleRead(PathObstacleStore* store, const uint8_t** cursor, const uint8_t* end) {
    ASSERT(store && cursor && *cursor && end);
    const uint8_t* p = *cursor;
    auto u16 = [&p] {
        uint16_t v;
        MemCopy(&v, p, 2);
        p += 2;
        return uint32_t(v);
    };
    if (end - p < 6)
        return 0;
    uint32_t columns = u16(), rows = u16(), n = u16();
    // Checked in 64 bits so that 3 * 65535 * 65535 plus the circles cannot wrap before the length
    // test.
    uint64_t cellBytes = 3ull * columns * rows;
    if (uint64_t(end - p) < cellBytes + 12ull * n)
        return 0;
    PathObstacleFree(store);
    store->columns = columns;
    store->rows = rows;
    store->circleCount = n;
    const uint32_t cellCount = columns * rows;
    // An empty grid or circle list still gets an 8-byte block, so the pointers are not null.
    store->cells = static_cast<PathObstacleCell*>(
        MEM_ALLOC(cellCount ? cellCount * uint32_t(sizeof(PathObstacleCell)) : 8, kMemZero));
    store->circles = static_cast<PathObstacleCircle*>(
        MEM_ALLOC(n ? n * uint32_t(sizeof(PathObstacleCircle)) : 8, kMemZero));
    bool ok = true;
    for (uint32_t i = 0; i < cellCount; ++i) {
        uint32_t count = *p++;
        uint32_t first = u16();
        // A cell's run must lie among the circles that follow.
        if (count && first + count > n)
            ok = false;
        // Once one cell is bad, every later cell is also left empty, since ok never turns back to
        // true.
        store->cells[i].count = ok ? count : 0;
        store->cells[i].first = ok ? store->circles + first : store->circles;
    }
    // The circles are read even on failure; the length check above already covered their bytes.
    for (uint32_t i = 0; i < n; ++i) {
        MemCopy(&store->circles[i].x, p, 4);
        MemCopy(&store->circles[i].y, p + 4, 4);
        MemCopy(&store->circles[i].radius, p + 8, 4);
        p += 12;
    }
    if (!ok) {
        // The import that reads the store logs the refusal.
        PathObstacleFree(store);
        return 0;
    }
    *cursor = p;
    return 1;
}

// Returns 1 when the point lies strictly inside a circle listed in its own cell, else 0; points on
// the rectangle's edges return 0. For rectangle {0, 0, 4096, 2048} and point (1500, 1800), cx =
// 1.46 and cy = (2048 - 1800) / 1024 = 0.24, so the point falls in row 0, column 1, cell index 1.
uint32_t PathObstacleTest(const PathObstacleStore* store, const float mapRect[4], const float point[2]) {
    ASSERT(store && mapRect && point);
    float x = point[0], y = point[1];
    if (!(mapRect[0] < x && x < mapRect[2] && mapRect[1] < y && y < mapRect[3]))
        return 0;
    float cx = (x - mapRect[0]) / kPathObstacleCell;
    float cy = (mapRect[3] - y) / kPathObstacleCell;
    // Cells past the grid hold nothing, however far.
    if (cx >= float(store->columns) || cy >= float(store->rows))
        return 0;
    const PathObstacleCell& cell = store->cells[uint32_t(std::floor(cy)) * store->columns + uint32_t(std::floor(cx))];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacleCircle& c = cell.first[i];
        float dx = c.x - x, dy = c.y - y;
        if (c.radius * c.radius > dx * dx + dy * dy)
            return 1;
    }
    return 0;
}

// Sweeps a circle of the given radius from start along direction and returns the parameter s, in
// multiples of direction, at which it first touches an obstacle. It also writes that obstacle's
// centre and radius. INFINITY, with the centre at INFINITY and radius 0, means no hit, and 0 means
// start already overlaps a circle.
float PathQueryObstacle(const PathChunk* chunk, const float mapRect[4], const float start[2],
                        const float direction[2], float radius, const float limitRect[4], float hitCentre[2],
                        float* hitRadius) {
    ASSERT(chunk && mapRect && start && direction && limitRect && hitCentre && hitRadius);
    hitCentre[0] = INFINITY;
    hitCentre[1] = INFINITY;
    *hitRadius = 0;
    if (direction[0] == 0 && direction[1] == 0)
        return INFINITY;
    const PathObstacleStore& store = chunk->set->obstacles;
    if (!store.columns || !store.rows)
        return INFINITY;
    // The walker visits cells along the unit direction, clipped to limitRect, in the order the
    // line crosses them.
    CGridWalker walker;
    const uint32_t size[2] = {store.columns, store.rows};
    walker.Init(mapRect, size);
    float unit[2];
    MathVec2Normalize(unit, direction);
    float best = INFINITY;
    const float a = direction[0] * direction[0] + direction[1] * direction[1];
    for (bool inCell = walker.BeginClipped(start, unit, limitRect); inCell; inCell = walker.Next()) {
        if (walker.column >= store.columns || walker.row >= store.rows)
            continue;
        const PathObstacleCell& cell = store.cells[walker.row * store.columns + walker.column];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacleCircle& c = cell.first[i];
            float o[2] = {start[0] - c.x, start[1] - c.y};
            // t is (start minus centre) dotted with direction, and it is negative only when the
            // centre lies ahead.
            float t = o[0] * direction[0] + o[1] * direction[1];
            if (t >= 0)
                continue;  // the circle does not lie ahead
            float reach = radius + c.radius;
            float oo = o[0] * o[0] + o[1] * o[1];
            if (oo < reach * reach) {
                hitCentre[0] = c.x;
                hitCentre[1] = c.y;
                *hitRadius = c.radius;
                return 0;
            }
            // Contact is where |o + s * direction| = reach, that is a*s^2 + 2*t*s + cc = 0, whose
            // smaller root is (-t - sqrt(t*t - a*cc)) / a. For start (0,0), direction (2,0),
            // radius 10 and a circle of radius 20 at (100,0): t = -200, a = 4, cc = 9100,
            // discriminant = 3600, s = (200 - 60) / 4 = 35, which is the point (70,0).
            float cc = oo - reach * reach;
            float discriminant = t * t - a * cc;
            float s = INFINITY;
            if (a > 0 && discriminant > 0) {
                s = (-t - std::sqrt(discriminant)) / a;
                if (s < 0)
                    s = INFINITY;
            }
            if (s < best) {
                best = s;
                hitCentre[0] = c.x;
                hitCentre[1] = c.y;
                *hitRadius = c.radius;
            }
        }
        // The walk stops at the first cell that gives a hit and returns the nearest circle of that
        // cell.
        if (best != INFINITY)
            break;
    }
    return best;
}
