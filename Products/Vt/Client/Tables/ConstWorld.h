#pragma once
#include "ConstTable.h"
#include <cstdint>

// The world maps: each world's picture is a grid of 512 × 512 pixel tiles
// kept at three levels (0 the finest). Read-only static data.

namespace ConstWorld {

struct CGrid {
    uint32_t columns;
    uint32_t rows;
};

struct CWorld {
    CGrid level0;
    CGrid level1;
    uint32_t tileEdge;  // pixels
    CGrid level2;
    uint32_t rect[4];  // the world's part of the picture in level-0 pixels: left, top, right, bottom
};
static_assert(sizeof(CWorld) == 44);

struct CPoint {
    uint32_t x;
    uint32_t y;
};

// The tiles of one world's levels in row-major order (entry = y × columns +
// x): archive names of the tile images, null where the picture has none.
struct CWorldTiles {
    const wchar_t* const* levels[3];
    uint32_t counts[3];  // at most the level's columns × rows
};

}  // namespace ConstWorld

constexpr uint32_t kConstWorldCount = 9;       // worlds 0..8 shipped
constexpr uint32_t kConstWorldTiledCount = 7;  // worlds 0..6 have tiles
constexpr uint32_t kConstWorldLevelCount = 3;

// The rows behind the lookups: worlds by world, tiles by world (worlds past
// the tile rows have none).
ConstTable<ConstWorld::CWorld>& ConstWorldTable();
ConstTable<ConstWorld::CWorldTiles>& ConstWorldTileTable();

// World below its table's Count() (asserted).
const ConstWorld::CWorld* ConstWorldGet(uint32_t world);

// The archive name of the tile's image, or null where the picture has no
// tile and for worlds without tiles (7 and 8). Asserts a world with a row,
// level <= 2 and a position inside the level's grid.
const wchar_t* ConstWorldMapTile(uint32_t world, ConstWorld::CPoint position, uint32_t level);

// The tiles of a level in row-major order (entry = y × columns + x); count
// receives their number (0 and null for worlds 7 and 8). Asserts a world
// with a row and level <= 2.
const wchar_t* const* ConstWorldMapTiles(uint32_t world, uint32_t level, uint32_t* count);
