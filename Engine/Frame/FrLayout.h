#pragma once
#include <cstdint>
#include "FrApi.h"

// Dock items: an ordered list per frame, each placing one child (by child
// id) against an edge or corner of the frame's client area, or beside,
// aligned with or centred on an item placed before it. They run whenever
// the frame is laid out, and measure it when neither its answer to code 52
// nor its form gives a size. Main event context only.

// Dock flags of an item.
enum : uint32_t {
    kFrItemAbove = 0x1,         // y = reference top + gap
    kFrItemRightOf = 0x2,       // x = reference right + gap
    kFrItemLeftOf = 0x4,        // x = reference left - width - gap
    kFrItemBelow = 0x8,         // y = reference bottom - height - gap
    kFrItemWholeRegion = 0x10,  // those edges of the reference's column or row of regions
    kFrItemFontGap = 0x20,      // the gap is font 0's line height, else 0
    kFrItemBottom = 0x40,
    kFrItemCentre = 0x80,
    kFrItemLeft = 0x100,
    kFrItemRight = 0x200,
    kFrItemTop = 0x400,
    kFrItemArea = 0x800,        // against the whole area; always on a frame's first item
    kFrItemFillWidth = 0x10000,
    kFrItemFillHeight = 0x20000,
    kFrItemMeasureNoHeight = 0x40000,
    kFrItemMeasureNoWidth = 0x80000,
    kFrItemSameSize = 0x100000,      // across the neighbour axis, as the reference
    kFrItemLimitToRef = 0x200000,
    kFrItemAtLeastRef = 0x400000,
    kFrItemMaxSize = 0x800000,       // pair A (pair B with 0x1000000) limits; 0 = none
    kFrItemMinSize = 0x1000000,      // pair A is a minimum
    kFrItemOffset = 0x2000000,       // pair A is added to the position
    kFrItemSkipHidden = 0x4000000,   // a child with a state bit of 0x20202 takes no space
};

// reference: the child id of the item to place against, -1 the item added
// just before. Re-measures the frame and queues its layout.
void FrLayoutAddItem(HFrame frame, int32_t childId, uint32_t flags, int32_t reference);
