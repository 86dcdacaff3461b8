/*
 * Holds each world's grids and builds, at compile time, one flat array of tile names covering
 * every level of the tiled worlds, with per-world views that point into it. kTileTotal checks that
 * each level's entry count equals its grid's columns × rows and sums the counts. kLevelFirst gives
 * each level's offset into the flat array, and kWorldTiles pairs those offsets with the counts.
 * Lookups go through the s_worlds and s_tiles views, so a world that has a world row but no tile
 * row answers with no tiles.
 */
#include "ConstWorld.h"
#include "ConstFileNameLocal.h"
#include "EdError.h"
#include <array>
#include <iterator>

using ConstWorld::CGrid;
using ConstWorld::CPoint;
using ConstWorld::CWorld;
using ConstWorld::CWorldTiles;

// Worlds 7 and 8 repeat worlds 0 and 3.
static constexpr CWorld kWorlds[] = {
    {{16, 32}, {4, 8}, 512, {2, 4}, {0, 0, 8192, 9216}},
    {{4, 8}, {1, 2}, 512, {1, 2}, {286, 190, 1536, 1440}},
    {{16, 12}, {4, 3}, 512, {2, 2}, {0, 0, 6144, 4608}},
    {{4, 8}, {2, 4}, 512, {1, 2}, {416, 256, 1632, 1280}},
    {{16, 12}, {4, 3}, 512, {2, 2}, {0, 0, 6144, 4608}},
    {{4, 8}, {2, 4}, 512, {1, 2}, {384, 0, 1664, 960}},
    {{8, 16}, {2, 4}, 512, {2, 4}, {0, 0, 4096, 3072}},
    {{16, 32}, {4, 8}, 512, {2, 4}, {0, 0, 8192, 9216}},
    {{4, 8}, {2, 4}, 512, {1, 2}, {416, 256, 1632, 1280}},
};
static_assert(std::size(kWorlds) == kConstWorldCount);

// Entries of each tiled world's levels.
static constexpr uint32_t kTileCounts[kConstWorldTiledCount][kConstWorldLevelCount] = {
    {512, 32, 8}, {32, 2, 2}, {192, 12, 4}, {32, 8, 2}, {192, 12, 4}, {32, 8, 2}, {128, 8, 8},
};

// Any level above 1 reads level2; the callers assert level <= 2 first.
static constexpr const CGrid& GridOf(const CWorld& w, uint32_t level) {
    return level == 0 ? w.level0 : level == 1 ? w.level1 : w.level2;
}

static constexpr uint32_t kTileTotal = [] {
    uint32_t total = 0;
    for (uint32_t w = 0; w < kConstWorldTiledCount; ++w)
        for (uint32_t l = 0; l < kConstWorldLevelCount; ++l) {
            const CGrid& g = GridOf(kWorlds[w], l);
            // A throw during constant evaluation stops compilation, so a count that does not match
            // its grid cannot build. The shipped counts sum to 1232.
            if (g.columns * g.rows != kTileCounts[w][l])
                throw "a level's entries do not fill its grid";
            total += kTileCounts[w][l];
        }
    return total;
}();

// Placeholder: the tile images are content of the archive. Every entry
// gets its own file id, counted up from kTileFileFirst in world, level and
// entry order; the content leaves some entries empty (null).
static constexpr uint32_t kTileFileFirst = 920001;

static constexpr auto kTileNames = [] {
    std::array<ConstFileName, kTileTotal> t{};
    // Names come from consecutive ids starting at kTileFileFirst, so world 0's level 0 uses
    // 920001..920512.
    for (uint32_t i = 0; i < kTileTotal; ++i)
        t[i] = ConstFileNameOf(kTileFileFirst + i);
    return t;
}();

static constexpr auto kTiles = [] {
    std::array<const wchar_t*, kTileTotal> t{};
    // The pointers aim into kTileNames' static storage, so they stay valid for the whole program.
    for (uint32_t i = 0; i < kTileTotal; ++i)
        t[i] = kTileNames[i].data();
    return t;
}();

static constexpr auto kLevelFirst = [] {
    std::array<std::array<uint32_t, kConstWorldLevelCount>, kConstWorldTiledCount> t{};
    uint32_t next = 0;
    for (uint32_t w = 0; w < kConstWorldTiledCount; ++w)
        for (uint32_t l = 0; l < kConstWorldLevelCount; ++l) {
            // Offsets run on across worlds: world 0's levels start at 0, 512 and 544, and world 1
            // starts at 552.
            t[w][l] = next;
            next += kTileCounts[w][l];
        }
    return t;
}();

static constexpr auto kWorldTiles = [] {
    std::array<CWorldTiles, kConstWorldTiledCount> t{};
    for (uint32_t w = 0; w < kConstWorldTiledCount; ++w)
        for (uint32_t l = 0; l < kConstWorldLevelCount; ++l) {
            t[w].levels[l] = kTiles.data() + kLevelFirst[w][l];
            t[w].counts[l] = kTileCounts[w][l];
        }
    return t;
}();

static constinit ConstTable<CWorld> s_worlds{kWorlds};
static constinit ConstTable<CWorldTiles> s_tiles{kWorldTiles};

ConstTable<CWorld>& ConstWorldTable() {
    return s_worlds;
}

ConstTable<CWorldTiles>& ConstWorldTileTable() {
    return s_tiles;
}

const CWorld* ConstWorldGet(uint32_t world) {
    ASSERT(world < s_worlds.Count());
    return &s_worlds[world];
}

const wchar_t* const* ConstWorldMapTiles(uint32_t world, uint32_t level, uint32_t* count) {
    ASSERT(world < s_worlds.Count());
    ASSERT(level < kConstWorldLevelCount);
    ASSERT(count);
    // Worlds 7 and 8 have world rows but no tile rows, so they get a count of 0 and null.
    if (world >= s_tiles.Count()) {
        *count = 0;
        return nullptr;
    }
    *count = s_tiles[world].counts[level];
    return s_tiles[world].levels[level];
}

const wchar_t* ConstWorldMapTile(uint32_t world, CPoint position, uint32_t level) {
    uint32_t count;
    const wchar_t* const* tiles = ConstWorldMapTiles(world, level, &count);
    if (!tiles)
        return nullptr;
    const CGrid& grid = GridOf(s_worlds[world], level);
    ASSERT(position.x < grid.columns && position.y < grid.rows);
    // Row-major: in world 0, level 1 is a 4 × 8 grid, and position (2, 3) is entry 3 × 4 + 2 = 14.
    uint32_t entry = position.y * grid.columns + position.x;
    // The grid comes from the world view but the count comes from the tile view, and the two can
    // hold different rows.
    ASSERT(entry < count);
    return tiles[entry];
}
