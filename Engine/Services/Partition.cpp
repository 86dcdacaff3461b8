/*
 * Files opaque objects into a grid of square cells laid over a world rectangle, so a query gathers
 * only the occupied cells that a rectangle touches. Each object has an Entry, found through
 * PartitionEntryOf, that holds its cell rectangle and a list of pooled Tags. Each Tag sits both in
 * that entry list and in one cell's list, so it can be unlinked from either side. PartitionSetup
 * must run before Update, Query or CellRect, all of which assert setUp. Update compares the old
 * and new cell rectangles so that tags in cells the object keeps stay where they are in their
 * lists.
 */
#include "Partition.h"
#include "EdError.h"
#include "RtlMath.h"
#include <algorithm>
#include <cstring>

using IPartition::Cell;
using IPartition::CellRect;
using IPartition::Entry;
using IPartition::Rect;
using IPartition::Tag;

// The cell side is cellSteps times this spacing: cellSteps 4 gives 384 world units.
static constexpr float kSampleSpacing = 96.0f;

// An inverted rectangle also counts as empty.
static bool Empty(const CellRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

static bool Contains(const CellRect& r, uint32_t column, uint32_t row) {
    return column >= r.x0 && column < r.x1 && row >= r.y0 && row < r.y1;
}

static CellRect StoredRect(const Entry* entry) {
    return {entry->cellRect[0], entry->cellRect[1], entry->cellRect[2], entry->cellRect[3]};
}

// A zeroed cellRect reads back as empty, so the next Update treats the object as new.
static void ResetEntry(Entry* entry) {
    memset(entry->cellRect, 0, sizeof entry->cellRect);
    entry->stamp = -1;
    entry->stamp2 = -1;
}

// The tag leaves both the entry list and the cell list before its memory goes back to the pool.
static void FreeTag(CPartition* partition, Tag* tag) {
    ListUnlink(&tag->entryLink);
    ListUnlink(&tag->cellLink);
    PoolFree(&partition->tagPool, tag);
}

static void InitCell(Cell* cell) {
    ListConstruct(&cell->tags);
    ListInit(&cell->tags, LIST_OFFSET(Tag, cellLink));
    cell->rect = {};
    cell->marks = 0;
}

void PartitionConstruct(CPartition* partition) {
    ASSERT(partition);
    partition->setUp = 0;
    partition->columns = partition->rows = 0;
    partition->inverseSide = 0;
    partition->gridBounds = {};
    partition->rect = {};
    partition->cells.Free();
    partition->tagPool = Pool{};
    partition->result.Free();
    partition->result.step = 64;
    partition->collectStamp = 0;
}

void PartitionDestroy(CPartition* partition) {
    ASSERT(partition);
    partition->result.Free();
    PoolFreeAll(&partition->tagPool);
    partition->cells.Free();
    partition->setUp = 0;
}

void PartitionClear(CPartition* partition) {
    ASSERT(partition);
    for (Cell& cell : partition->cells) {
        // An object that covers several cells has its entry reset once per tag; the cells and
        // setUp are kept.
        while (auto* tag = ListFirstAs<Tag>(&cell.tags)) {
            ResetEntry(PartitionEntryOf(partition, tag->object));
            FreeTag(partition, tag);
        }
    }
}

void PartitionSetup(CPartition* partition, const Rect& rect, uint32_t cellSteps) {
    ASSERT(partition);
    // cellSteps must be a power of two from 2 to 32.
    ASSERT(cellSteps >= 2 && cellSteps < 64 && !(cellSteps & (cellSteps - 1)));
    if (partition->setUp)
        PartitionClear(partition);
    partition->setUp = 1;
    const float side = float(cellSteps) * kSampleSpacing;
    partition->rect = rect;
    partition->inverseSide = 1.0f / side;
    // A rectangle turned inside out has no cells (and MathRoundU's range
    // starts at -0.5).
    float width = std::max(0.0f, (rect.maxX - rect.minX) * partition->inverseSide);
    float height = std::max(0.0f, (rect.maxY - rect.minY) * partition->inverseSide);
    ASSERT(width < 256 && height < 256);
    // Sides are rounded, not floored. For example, a width of 2.6 cells gives 3 columns, and the
    // last column reaches past rect.maxX.
    partition->columns = MathRoundU(width);
    partition->rows = MathRoundU(height);
    ASSERT(partition->columns < 256 && partition->rows < 256);
    partition->gridBounds = {0, 0, partition->columns, partition->rows};
    // Every cell is empty now; the heads are built again wherever the array
    // put them.
    partition->cells.Make(partition->columns * partition->rows);
    for (uint32_t row = 0; row < partition->rows; ++row) {
        for (uint32_t column = 0; column < partition->columns; ++column) {
            // Cells are stored row by row, and row 0 is the northern row at rect.maxY.
            Cell* cell = &partition->cells[row * partition->columns + column];
            InitCell(cell);
            cell->rect.minX = rect.minX + float(column) * side;
            cell->rect.maxX = cell->rect.minX + side;
            cell->rect.maxY = rect.maxY - float(row) * side;
            cell->rect.minY = cell->rect.maxY - side;
        }
    }
}

// The cells of a rectangle clamped to the partition, and clamped to the
// grid too: a partition whose sides are not whole cells can have a last
// cell that the rectangle reaches past.
static CellRect CellsOf(const CPartition* partition, const Rect& rect) {
    const Rect& world = partition->rect;
    float left = std::max(rect.minX, world.minX);
    float bottom = std::max(rect.minY, world.minY);
    float right = std::min(rect.maxX, world.maxX);
    float top = std::min(rect.maxY, world.maxY);
    // Written as negated comparisons, so NaN bounds also give an empty result.
    if (!(right > left) || !(top > bottom))
        return {};
    const float inverse = partition->inverseSide;
    // Example: with world minX 0, maxY 768, side 384, and the rectangle spanning x 100 to 500 and
    // y 300 to 700, the cells are x0 = 0, y0 = floor(68 / 384) = 0, x1 = ceil(500 / 384) = 2 and
    // y1 = ceil(468 / 384) = 2.
    CellRect cells = {MathFloorU((left - world.minX) * inverse), MathFloorU((world.maxY - top) * inverse),
                      MathCeilU((right - world.minX) * inverse), MathCeilU((world.maxY - bottom) * inverse)};
    // Only the upper ends need this clamp, because the lower ends start from coordinates already
    // clamped to the world.
    cells.x1 = std::min(cells.x1, partition->gridBounds.x1);
    cells.y1 = std::min(cells.y1, partition->gridBounds.y1);
    if (Empty(cells))
        return {};
    return cells;
}

CellRect PartitionCellRect(const CPartition* partition, const Rect& rect) {
    ASSERT(partition && partition->setUp);
    return CellsOf(partition, rect);
}

void PartitionQuery(CPartition* partition, const CellRect& cells) {
    ASSERT(partition && partition->setUp);
    partition->result.Clear();
    // The upper ends are clamped here, but the lower ends are used as given. The result is cleared
    // on each call and receives only cells whose tag list is not empty.
    uint32_t x1 = std::min(cells.x1, partition->gridBounds.x1);
    uint32_t y1 = std::min(cells.y1, partition->gridBounds.y1);
    for (uint32_t row = cells.y0; row < y1; ++row) {
        for (uint32_t column = cells.x0; column < x1; ++column) {
            Cell* cell = &partition->cells[row * partition->columns + column];
            if (!ListEmpty(&cell->tags))
                partition->result.Add(cell);
        }
    }
}

static void AddTags(CPartition* partition, void* object, Entry* entry, const CellRect& cells) {
    for (uint32_t row = cells.y0; row < cells.y1; ++row) {
        for (uint32_t column = cells.x0; column < cells.x1; ++column) {
            // Each covered cell gets its own zeroed tag, which is linked into the entry's list and
            // that cell's list.
            auto* tag = static_cast<Tag*>(PoolAlloc(&partition->tagPool, sizeof(Tag), "IPartition::Tag"));
            memset(tag, 0, sizeof *tag);
            tag->object = object;
            tag->column = uint8_t(column);
            tag->row = uint8_t(row);
            ListInsert(&entry->tags, tag, kListBefore, nullptr);
            ListInsert(&partition->cells[row * partition->columns + column].tags, tag, kListBefore, nullptr);
        }
    }
}

void PartitionRemove(CPartition* partition, void* object) {
    ASSERT(partition && partition->setUp && object);
    Entry* entry = PartitionEntryOf(partition, object);
    // The stored rectangle is reset first, so a later Update sees no old cells.
    ResetEntry(entry);
    while (auto* tag = ListFirstAs<Tag>(&entry->tags))
        FreeTag(partition, tag);
}

void PartitionUpdate(CPartition* partition, void* object, const Rect& rect) {
    ASSERT(partition && partition->setUp && object);
    CellRect next = CellsOf(partition, rect);
    if (Empty(next)) {
        PartitionRemove(partition, object);
        return;
    }
    Entry* entry = PartitionEntryOf(partition, object);
    CellRect old = StoredRect(entry);
    // An unchanged cell rectangle leaves every list untouched.
    if (memcmp(&next, &old, sizeof next) == 0)
        return;
    // The intersection of the old and new cell rectangles.
    CellRect both = {std::max(next.x0, old.x0), std::max(next.y0, old.y0), std::min(next.x1, old.x1),
                     std::min(next.y1, old.y1)};
    if (Empty(both) || memcmp(&both, &old, sizeof both) == 0) {
        // The old cells lie inside the new ones (or apart from them): the
        // member goes to the end of every cell list it is in.
        if (!Empty(old))
            PartitionRemove(partition, object);
        AddTags(partition, object, entry, next);
    } else {
        // Only the cells that leave or enter change; the tags of the cells
        // kept stay where they are in their cell lists.
        for (auto* tag = ListFirstAs<Tag>(&entry->tags); tag;) {
            // The next tag is taken before FreeTag unlinks the current one.
            auto* following = ListNextAs<Tag>(&entry->tags, tag);
            if (!Contains(both, tag->column, tag->row))
                FreeTag(partition, tag);
            tag = following;
        }
        // Four strips cover the new cells outside the intersection: full-height strips to the west
        // and east, then the north and south parts of the middle columns. Empty strips add
        // nothing. Example: going from old {0,0,2,2} to next {1,0,3,2} gives both {1,0,2,2}. Only
        // the east strip {2,0,3,2} adds tags, and the loop above freed column 0.
        AddTags(partition, object, entry, {next.x0, next.y0, both.x0, next.y1});
        AddTags(partition, object, entry, {both.x1, next.y0, next.x1, next.y1});
        AddTags(partition, object, entry, {both.x0, next.y0, both.x1, both.y0});
        AddTags(partition, object, entry, {both.x0, both.y1, both.x1, next.y1});
    }
    // These fit in a byte because PartitionSetup asserts fewer than 256 columns and rows.
    entry->cellRect[0] = uint8_t(next.x0);
    entry->cellRect[1] = uint8_t(next.y0);
    entry->cellRect[2] = uint8_t(next.x1);
    entry->cellRect[3] = uint8_t(next.y1);
}

void PartitionUpdateCircle(CPartition* partition, void* object, float x, float y, float radius) {
    // The circle is filed by its bounding square.
    PartitionUpdate(partition, object, {x - radius, y - radius, x + radius, y + radius});
}

// One coordinate: the chunk relative to the window's first, in cells, plus
// the cell within its chunk; nothing west or north of the window.
static uint32_t WindowCoordinate(uint32_t cell, int32_t camera, uint32_t shift) {
    // A chunk index that comes out negative clamps the whole coordinate to 0.
    int32_t chunk = int32_t(cell >> shift) - camera + 12;
    if (chunk < 0)
        return 0;
    // Example: shift 2, cell 9 and camera 1 give chunk 2 - 1 + 12 = 13, so the result is 13 * 4 +
    // 1 = 53.
    return (uint32_t(chunk) << shift) + (cell & ((1u << shift) - 1));
}

CellRect PartitionWindowRect(const CellRect& cells, int32_t cameraX, int32_t cameraY, uint32_t level) {
    ASSERT(level <= 4);
    // Level 0 puts 16 cells in a chunk, and level 4 puts one.
    uint32_t shift = 4 - level;
    CellRect out;
    out.x0 = WindowCoordinate(cells.x0, cameraX, shift);
    out.y0 = WindowCoordinate(cells.y0, cameraY, shift);
    // The width and height are kept, so a clamped start moves the rectangle instead of shrinking
    // it.
    out.x1 = out.x0 + (cells.x1 - cells.x0);
    out.y1 = out.y0 + (cells.y1 - cells.y0);
    return out;
}
