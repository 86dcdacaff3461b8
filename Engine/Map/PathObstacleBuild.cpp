/*
 * Builds the obstacle store from a list of placements and writes it out in the byte layout that
 * PathObstacleRead takes. PathObstacleBuild covers the map rectangle with 1024-unit cells and
 * counts how many circles each cell gets. It lays the cells' runs end to end in one circle array
 * by those counts, then copies each circle into each cell it reaches. A circle reaching several
 * cells is stored once per cell, so the circle count is the sum of the cells' counts, and it must
 * fit the u16 and u8 limits below.
 */
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include <cmath>

// Baking the obstacle circles: a circle goes into every 1024-unit cell that
// its square, widened by 100 units, touches, so that a point or a moving
// circle near a cell border finds it from either side.

constexpr float kPathObstacleCellSize = 1024;
constexpr float kPathObstacleMargin = 100;
constexpr uint32_t kPathObstacleMaxPerCell = 255;    // a u8 in the file
constexpr uint32_t kPathObstacleMaxCircles = 65535;  // a u16 in the file

struct PathObstacleSpan {
    uint32_t column0, column1, row0, row1;  // ends excluded
};

// The cells of one placement; false when it adds nothing.
static bool Span(const float rect[4], const PathObstaclePlacement& p, PathObstacleSpan* span) {
    // Zero and NaN radii fail this test.
    if (!(p.radius > 0))
        return false;
    // The circle's square, widened by the margin, is clipped to the rectangle, so a circle wholly
    // outside the rectangle adds nothing.
    const float reach = p.radius + kPathObstacleMargin;
    const float left = std::fmax(p.x - reach, rect[0]), right = std::fmin(p.x + reach, rect[2]);
    const float bottom = std::fmax(p.y - reach, rect[1]), top = std::fmin(p.y + reach, rect[3]);
    if (!(left < right && bottom < top))
        return false;
    // Rows run down from the top edge. For rectangle {0, 0, 4096, 4096} and a circle of radius 50
    // at (1000, 3000), the square spans 850..1150 by 2850..3150. That gives columns 0 up to 2 and
    // rows floor(946/1024) = 0 up to ceil(1246/1024) = 2, which is four cells.
    span->column0 = MathFloorU((left - rect[0]) / kPathObstacleCellSize);
    span->column1 = MathCeilU((right - rect[0]) / kPathObstacleCellSize);
    span->row0 = MathFloorU((rect[3] - top) / kPathObstacleCellSize);
    span->row1 = MathCeilU((rect[3] - bottom) / kPathObstacleCellSize);
    return true;
}

uint32_t PathObstacleBuild(const float mapRect[4], uint32_t count, const PathObstaclePlacement* placements,
                           PathObstacleStore* store) {
    ASSERT(mapRect && (placements || !count) && store);
    // The store is emptied first, so it is left empty whenever the build returns 0.
    PathObstacleFree(store);
    // Doubles hold the sizes and cell counts exactly for the limit test, and a NaN size fails
    // every comparison there.
    const double width = double(mapRect[2]) - mapRect[0], height = double(mapRect[3]) - mapRect[1];
    const double columns = std::ceil(width / kPathObstacleCellSize), rows = std::ceil(height / kPathObstacleCellSize);
    // Columns and rows are u16 in the file, and the product of the cell counts is capped at
    // 0xffffff.
    if (!(columns >= 0 && columns <= 0xffff && rows >= 0 && rows <= 0xffff && columns * rows <= 0xffffff)) {
        LogPrintfA(2, "PathObstacleBuild(): the map rectangle needs more cells than the store counts");
        return 0;
    }
    const uint32_t cellCount = uint32_t(columns) * uint32_t(rows);
    // Two passes over the placements, counting and then filling, keep each
    // cell's circles in placement order without a list per cell.
    auto* counts = static_cast<uint32_t*>(MEM_ALLOC(cellCount ? cellCount * 4 : 4, kMemZero));
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PathObstaclePlacement& p = placements[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.radius) || p.radius < 0) {
            LogPrintfA(2, "PathObstacleBuild(): placement %u has no usable circle; skipped", i);
            continue;
        }
        PathObstacleSpan s;
        if (!Span(mapRect, placements[i], &s))
            continue;
        // The bound on rows and columns keeps a span's rounded-up end inside the grid.
        for (uint32_t r = s.row0; r < s.row1 && r < uint32_t(rows); ++r)
            for (uint32_t c = s.column0; c < s.column1 && c < uint32_t(columns); ++c) {
                ++counts[r * uint32_t(columns) + c];
                ++total;
            }
    }
    // The build stops without a store if any cell would hold more than 255 circles or if the
    // copies in all would exceed 65535, since neither would fit the file.
    for (uint32_t i = 0; i < cellCount; ++i) {
        if (counts[i] > kPathObstacleMaxPerCell) {
            LogPrintfA(2, "PathObstacleBuild(): cell %u would hold %u circles", i, counts[i]);
            MemFree(counts);
            return 0;
        }
    }
    if (total > kPathObstacleMaxCircles) {
        LogPrintfA(2, "PathObstacleBuild(): %u circles are more than the store counts", uint32_t(total));
        MemFree(counts);
        return 0;
    }
    store->columns = uint32_t(columns);
    store->rows = uint32_t(rows);
    store->circleCount = uint32_t(total);
    store->cells = static_cast<PathObstacleCell*>(
        MEM_ALLOC(cellCount ? cellCount * uint32_t(sizeof(PathObstacleCell)) : 8, kMemZero));
    store->circles = static_cast<PathObstacleCircle*>(
        MEM_ALLOC(total ? uint32_t(total) * uint32_t(sizeof(PathObstacleCircle)) : 8, kMemZero));
    // Each cell's run starts right after the previous one's: counts {2, 0, 3} give first indices
    // 0, 2 and 2. Every count starts at zero because the block is zeroed, and the fill pass raises
    // it back to counts[i].
    uint32_t next = 0;
    for (uint32_t i = 0; i < cellCount; ++i) {
        store->cells[i].first = store->circles + next;
        next += counts[i];
    }
    for (uint32_t i = 0; i < count; ++i) {
        const PathObstaclePlacement& p = placements[i];
        PathObstacleSpan s;
        // This repeats exactly the counting pass's checks and Span, so the circles written match
        // the runs laid out from those counts.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.radius) || p.radius < 0 ||
            !Span(mapRect, p, &s))
            continue;
        for (uint32_t r = s.row0; r < s.row1 && r < store->rows; ++r)
            for (uint32_t c = s.column0; c < s.column1 && c < store->columns; ++c) {
                PathObstacleCell& cell = store->cells[r * store->columns + c];
                auto* at = const_cast<PathObstacleCircle*>(cell.first + cell.count++);
                *at = PathObstacleCircle{p.x, p.y, p.radius};
            }
    }
    MemFree(counts);
    return 1;
}

// Writes the header, then each cell's count and the index of its first circle (0 for an empty
// cell), then each circle's x, y and radius, all as raw bytes in the machine's order.
void PathObstacleWrite(Array<uint8_t>* out, const PathObstacleStore* store) {
    ASSERT(out && store && store->columns <= 0xffff && store->rows <= 0xffff &&
           store->circleCount <= kPathObstacleMaxCircles);
    auto put = [out](const void* bytes, uint32_t n) { out->AddRange(static_cast<const uint8_t*>(bytes), n); };
    const uint16_t head[3] = {uint16_t(store->columns), uint16_t(store->rows), uint16_t(store->circleCount)};
    put(head, 6);
    for (uint32_t i = 0; i < store->columns * store->rows; ++i) {
        const PathObstacleCell& cell = store->cells[i];
        ASSERT(cell.count <= kPathObstacleMaxPerCell);
        const uint8_t n = uint8_t(cell.count);
        const uint16_t first = uint16_t(cell.count ? cell.first - store->circles : 0);
        put(&n, 1);
        put(&first, 2);
    }
    for (uint32_t i = 0; i < store->circleCount; ++i) {
        const PathObstacleCircle& c = store->circles[i];
        put(&c.x, 4);
        put(&c.y, 4);
        put(&c.radius, 4);
    }
}
