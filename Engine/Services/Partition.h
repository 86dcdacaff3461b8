#pragma once
#include "Array.h"
#include "List.h"
#include "Pool.h"
#include <cstdint>

// A broad-phase index of things with an extent on the ground plane (lights,
// environments, props, zones, agent views). A uniform grid of square cells
// lies over a world rectangle; a member is linked into every cell its
// rectangle touches, and a query returns the occupied cells of a rectangle,
// whose members the owner lists once each by the collection stamp. Moving a
// member relinks only the cells that change. Coordinates are world units,
// x to the east, y to the north; cell sides are multiples of 96 units.
// One thread (the main event context's); no lock. Misuse asserts.

namespace IPartition {

struct Rect {  // world units
    float minX, minY, maxX, maxY;
};

struct CellRect {  // cells, ends exclusive
    uint32_t x0, y0, x1, y1;
};

// One member in one cell: in the member's tag list and in the cell's.
struct Tag {
    void* object;
    uint8_t column;
    uint8_t row;
    ListLink entryLink;
    ListLink cellLink;
};

struct Cell {
    List tags;  // through Tag::cellLink, in order of arrival
    Rect rect;
    uint32_t marks;  // the owner's, for masked queries; never touched here
};

// Embedded in every member object, at the same place in each (the
// partition's entryOffset). The owner calls PartitionRemove before the
// member goes away.
struct Entry {
    List tags{LIST_OFFSET(Tag, entryLink)};  // in the order they were added
    uint8_t cellRect[4] = {};                // x0, y0, x1, y1; all 0 while in no cell
    int32_t stamp = -1;                      // the last collection that listed the member
    int32_t stamp2 = -1;                     // the owner's own; -1 while in no cell
};

}  // namespace IPartition

#if UINTPTR_MAX == 0xffffffffu
// Cell coordinates are bytes so that a tag stays this small.
static_assert(sizeof(IPartition::Tag) == 24);
#endif

struct CPartition {
    uint32_t setUp = 0;  // 1 from the first PartitionSetup on
    uint32_t columns = 0;
    uint32_t rows = 0;  // both below 256
    float inverseSide = 0;
    IPartition::CellRect gridBounds{};  // {0, 0, columns, rows}
    IPartition::Rect rect{};
    Array<IPartition::Cell> cells;  // row-major, row 0 the northern row
    Pool tagPool;
    uint32_t entryOffset = 0;  // of the Entry inside the members; set by the owner
    Array<IPartition::Cell*> result{64};  // filled by PartitionQuery
    uint32_t collectStamp = 0;  // counts PartitionCollect calls
    // Set by the owner for the masked view query: the visibility level
    // whose blocks are this partition's cells, and how many cells around
    // the eye's the query reaches.
    uint32_t levelDifference = 0;
    uint32_t cellRadius = 0;
};

// An empty partition with no grid; the owner then sets entryOffset.
void PartitionConstruct(CPartition* partition);
// Frees the grid, the tags and the result list. Members must have been
// removed or must no longer be used.
void PartitionDestroy(CPartition* partition);
// cellSteps: the cell side in units of 96, a power of two from 2 to 32. A
// second setup first takes every member out. The rectangle's sides are
// meant to be whole multiples of the cell side; the grid is the rounded
// quotient, below 256 a side.
void PartitionSetup(CPartition* partition, const IPartition::Rect& rect, uint32_t cellSteps);
// Takes every member out of every cell; the grid stays.
void PartitionClear(CPartition* partition);
// The cells a world rectangle covers, clamped to the grid; {0, 0, 0, 0}
// when nothing of it lies inside. Ending exactly on a cell edge does not
// reach into the next cell.
IPartition::CellRect PartitionCellRect(const CPartition* partition, const IPartition::Rect& rect);
// The occupied cells of the cell rectangle (clamped to the grid) into the
// result list, row by row from the north, west to east within a row.
void PartitionQuery(CPartition* partition, const IPartition::CellRect& cells);
// Moves the member to the cells the rectangle covers; a rectangle with
// nothing inside the partition takes it out.
void PartitionUpdate(CPartition* partition, void* object, const IPartition::Rect& rect);
void PartitionUpdateCircle(CPartition* partition, void* object, float x, float y, float radius);
void PartitionRemove(CPartition* partition, void* object);

inline IPartition::Entry* PartitionEntryOf(const CPartition* partition, void* object) {
    return reinterpret_cast<IPartition::Entry*>(static_cast<char*>(object) + partition->entryOffset);
}

// The members of the last query's cells, each once, in the order first
// met. Owners that walk the cells themselves apply the same stamp rule.
template <class T>
void PartitionCollect(CPartition* partition, Array<T*>* out) {
    int32_t stamp = int32_t(++partition->collectStamp);
    for (IPartition::Cell* cell : partition->result) {
        for (auto* tag = ListFirstAs<IPartition::Tag>(&cell->tags); tag;
             tag = ListNextAs<IPartition::Tag>(&cell->tags, tag)) {
            IPartition::Entry* entry = PartitionEntryOf(partition, tag->object);
            if (entry->stamp != stamp) {
                entry->stamp = stamp;
                out->Add(static_cast<T*>(tag->object));
            }
        }
    }
}

// For the agent views' masked query: a rectangle of partition cells, where
// one 3072-unit chunk holds 2^(4 - level) cells a side, in the coordinates
// of the visibility grid of that level, whose window of 25 chunks is
// centred on the camera's chunk (cameraX, cameraY).
IPartition::CellRect PartitionWindowRect(const IPartition::CellRect& cells, int32_t cameraX, int32_t cameraY,
                                         uint32_t level);
