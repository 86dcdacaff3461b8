/*
 * Narrows a partition query around an eye point to the cells that either of two bit masks shows,
 * then stamps the objects in those cells. PartitionStampMarkedCells reads the marks that
 * PartitionMaskedViewQuery leaves on each kept cell, so it must run after that query.
 */
#include "AgentView.h"
#include "EdError.h"
#include <algorithm>
#include <cmath>

// Terrain chunks are 3072 units a side; the visibility window spans 25.
static constexpr float kChunkSide = 3072.0f;

// Tests bit x % 32 of word y * rowWords + x / 32; a missing mask, or a point off its side, shows
// nothing.
static bool Shows(const AvMaskSet& set, uint32_t x, uint32_t y) {
    if (!set.words || x >= set.side || y >= set.side)
        return false;
    return (set.words[y * set.rowWords + x / 32] >> (x % 32)) & 1;
}

void PartitionMaskedViewQuery(CPartition* partition, const float eye[2], const AvMaskSet& first,
                              const AvMaskSet& second) {
    ASSERT(partition && partition->setUp && eye);
    ASSERT(partition->levelDifference <= 4);
    partition->result.Clear();
    if (!partition->columns || !partition->rows)
        return;
    const IPartition::Rect& r = partition->rect;
    const float x = std::clamp(eye[0], r.minX, r.maxX);
    const float y = std::clamp(eye[1], r.minY, r.maxY);
    // Rows count down from maxY. The min puts an eye clamped onto maxX or minY in the last column
    // or row instead of one past it.
    const uint32_t column = std::min(uint32_t((x - r.minX) * partition->inverseSide), partition->columns - 1);
    const uint32_t row = std::min(uint32_t((r.maxY - y) * partition->inverseSide), partition->rows - 1);
    const uint32_t radius = partition->cellRadius;
    IPartition::CellRect cells;
    // Takes the square of cells within radius of the eye's cell, clipped to the grid; x1 and y1
    // are exclusive.
    cells.x0 = column > radius ? column - radius : 0;
    cells.y0 = row > radius ? row - radius : 0;
    cells.x1 = std::min(partition->columns, column + radius + 1);
    cells.y1 = std::min(partition->rows, row + radius + 1);
    const int32_t chunkX = int32_t(std::floor((x - r.minX) / kChunkSide));
    const int32_t chunkY = int32_t(std::floor((r.maxY - y) / kChunkSide));
    const IPartition::CellRect window = PartitionWindowRect(cells, chunkX, chunkY, partition->levelDifference);
    PartitionQuery(partition, cells);
    // Keep the cells that either set shows, in order.
    uint32_t kept = 0;
    IPartition::Cell* const base = partition->cells.Data();
    for (uint32_t i = 0; i < partition->result.Count(); ++i) {
        IPartition::Cell* cell = partition->result[i];
        // Gets the cell's position from its index in the row-major cell array, then shifts it from
        // the query rectangle into the window. With 10 columns, index 23 is column 3, row 2; with
        // cells.x0 = 1, y0 = 0 and the window at (5, 7), it reads mask bit (7, 9).
        const uint32_t index = uint32_t(cell - base);
        const uint32_t wx = window.x0 + (index % partition->columns - cells.x0);
        const uint32_t wy = window.y0 + (index / partition->columns - cells.y0);
        cell->marks = (Shows(first, wx, wy) ? 1u : 0u) | (Shows(second, wx, wy) ? 2u : 0u);
        // Compacts in place. kept never passes i, so no entry is overwritten before it is read.
        if (cell->marks)
            partition->result[kept++] = cell;
    }
    partition->result.SetCount(kept);
}

void PartitionStampMarkedCells(CPartition* partition, int32_t stamp) {
    ASSERT(partition);
    for (IPartition::Cell* cell : partition->result) {
        for (auto* tag = ListFirstAs<IPartition::Tag>(&cell->tags); tag;
             tag = ListNextAs<IPartition::Tag>(&cell->tags, tag)) {
            IPartition::Entry* entry = PartitionEntryOf(partition, tag->object);
            if (cell->marks & 1)
                entry->stamp = stamp;
            if (cell->marks & 2)
                entry->stamp2 = stamp;
        }
    }
}
