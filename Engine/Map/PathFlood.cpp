#include "EdError.h"
#include "Map.h"
#include "Mem.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include <cmath>

// The ground seen coarsely: which 96-unit cells the ground's path map
// reaches, for the map's path overlay.

constexpr float kPathGridCell = 96;
constexpr float kPathGridScale = 0.010416667f;  // 1 / 96

void PathFloodGrid(PathChunk* chunk, uint32_t size[2], Array<uint8_t>* out) {
    ASSERT(chunk && size && out);
    float rect[4];
    MapGetRect(rect);
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    const uint32_t columns = width > 0 ? MathRoundU(width * kPathGridScale) : 0;
    const uint32_t rows = height > 0 ? MathRoundU(height * kPathGridScale) : 0;
    size[0] = columns;
    size[1] = rows;
    out->Make(columns * rows);
    for (uint8_t& b : *out)
        b = 1;
    // A map loaded without path maps (the shipped form) has no ground to draw.
    if (!chunk->set->maps.Count() || !columns || !rows)
        return;
    const PathMap& map = chunk->set->maps[0];
    for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
        const PathTrapezoid& t = map.trapezoids[i];
        if (t.yHi == t.yLo || !std::isfinite(t.xlHi) || !std::isfinite(t.xrHi) || !std::isfinite(t.yHi) ||
            !std::isfinite(t.yLo))
            continue;
        const float stepLeft = kPathGridCell * (t.xlLo - t.xlHi) / (t.yHi - t.yLo);
        const float stepRight = kPathGridCell * (t.xrLo - t.xrHi) / (t.yHi - t.yLo);
        float left = t.xlHi - rect[0], right = t.xrHi - rect[0];
        for (float y = rect[3] - t.yHi; y < rect[3] - t.yLo; y += kPathGridCell) {
            // Rows and runs outside the rectangle have no bytes; a run is
            // cut at its row's end rather than spill into the next row.
            if (right - left >= 0 && y >= 0 && left >= 0) {
                const float rowF = y * kPathGridScale, columnF = left * kPathGridScale;
                if (rowF < float(rows) && columnF < float(columns)) {
                    const uint32_t row = MathFloorU(rowF), column = MathFloorU(columnF);
                    const float runF = (right - left) / kPathGridCell;
                    const uint32_t run = runF < float(columns) ? uint32_t(runF) : columns;
                    const uint32_t last = column + run < columns ? column + run : columns - 1;
                    for (uint32_t c = column; c <= last; ++c)
                        (*out)[row * columns + c] = 0;
                }
            }
            left += stepLeft;
            right += stepRight;
        }
    }
}
