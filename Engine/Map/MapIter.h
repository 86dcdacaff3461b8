#pragma once
#include "EdError.h"
#include <cstdint>

// The terrain's sample grids, paged by tiles of 32 x 32 samples, and the
// iterator over a rectangle of samples. Sample (i, j) of a grid is element
// (j mod 32) x 32 + (i mod 32) of tile pointer (j / 32) x columns + i / 32.
// Beyond the tiles an apron column (only element 0 of each row stored) and
// an apron row (only row 0 stored) repeat the last column and row, so that
// every quad (i, j)-(i + 1, j + 1) of the grid reads without bounds tests.

struct TrnTileRange {
    float min;  // +infinity while no sample was folded in
    float max;  // -infinity likewise
};

template <typename T>
struct TrnTileGrid {
    uint32_t width = 0;  // samples
    uint32_t height = 0;
    uint32_t columns = 0;  // tiles across + 1 (the apron column)
    uint32_t rows = 0;     // tiles down + 1 (the apron row)
    T** tiles = nullptr;   // columns x rows, row-major
    TrnTileRange* ranges = nullptr;  // height grid only: one per real tile
    T* storage = nullptr;            // every tile's elements, owned by the grid
};

struct MapIterRect {
    uint32_t i0, j0, i1, j1;  // exclusive ends
};

// The caller reads the element under the cursor and counts the elements of
// the rectangle itself; the iterator does not stop at j1. A walk whose next
// tile slot lies beyond the pointer table restarts at sample (0, 0).
template <typename T>
struct MapIter {
    TrnTileGrid<T>* grid;
    MapIterRect rect;
    uint32_t i, j;
    uint32_t slot;
    T* cursor;
    uint32_t runLength;
    T* runEnd;  // last element of the current run
};

template <typename T>
void MapIterStartRun(MapIter<T>* it, uint32_t i, uint32_t j, uint32_t slot) {
    it->i = i;
    it->j = j;
    it->slot = slot;
    const uint32_t inTile = 32 - i % 32;
    const uint32_t left = it->rect.i1 > i ? it->rect.i1 - i : 0;
    it->runLength = left < inTile ? left : inTile;
    it->cursor = it->grid->tiles[slot] + (j % 32) * 32 + i % 32;
    it->runEnd = it->cursor + it->runLength - 1;
}

template <typename T>
void MapIterSeek(MapIter<T>* it, uint32_t i, uint32_t j) {
    const TrnTileGrid<T>* grid = it->grid;
    uint32_t slot = (j / 32) * grid->columns + i / 32;
    if (i / 32 >= grid->columns || j / 32 >= grid->rows) {
        i = 0;
        j = 0;
        slot = 0;
    }
    MapIterStartRun(it, i, j, slot);
}

template <typename T>
void MapIterInit(MapIter<T>* it, TrnTileGrid<T>* grid, const MapIterRect& rect) {
    ASSERT_AS(grid && rect.i1 <= grid->width + 1 && rect.j1 <= grid->height + 1, "MapIter.h");
    ASSERT_AS(rect.i0 <= rect.i1 && rect.j0 <= rect.j1, "MapIter.h");
    it->grid = grid;
    it->rect = rect;
    MapIterSeek(it, rect.i0, rect.j0);
}

template <typename T>
void MapIterNextRun(MapIter<T>* it) {
    const TrnTileGrid<T>* grid = it->grid;
    const uint32_t i = it->i + it->runLength;
    if (i < it->rect.i1) {
        MapIterStartRun(it, i, it->j, it->slot + 1);
        return;
    }
    const uint32_t j = it->j + 1;
    const uint32_t i0 = it->rect.i0;
    if (j / 32 < grid->rows && i0 / 32 < grid->columns)
        MapIterStartRun(it, i0, j, (j / 32) * grid->columns + i0 / 32);
    else
        MapIterSeek(it, 0, 0);
}

// The element under the cursor; the cursor then moves on.
template <typename T>
T& MapIterNext(MapIter<T>* it) {
    T& value = *it->cursor;
    if (it->cursor == it->runEnd)
        MapIterNextRun(it);
    else
        ++it->cursor;
    return value;
}

// Any sample (i <= width, j <= height) without an iterator.
template <typename T>
T& TrnTileGridAt(const TrnTileGrid<T>* grid, uint32_t i, uint32_t j) {
    return grid->tiles[(j / 32) * grid->columns + i / 32][(j % 32) * 32 + i % 32];
}
