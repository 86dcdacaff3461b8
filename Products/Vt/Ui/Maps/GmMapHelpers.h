#pragma once
#include <cstdint>

// Where a map lies on its world map, whether the world map shows it, which
// side of the contested world holds it, and which hub maps a world offers
// for travel. Nothing is kept: every answer is read again from the map
// table and the client libraries. Main event context only.

constexpr uint32_t kMapNone = 877;
constexpr uint32_t kMapSideNone = 4;
constexpr uint32_t kMapContestedWorld = 2;
constexpr uint32_t kMapHubMax = 8;

enum : uint32_t {
    kMapTagTravel = 0x1,  // the map may be travelled to from its tag
    kMapTagPlace = 0x2,   // a place of its own
    kMapTagShown = 0x4,
};

// The map's rectangle on its world map (left, top, right, bottom in
// world-map units); all zero for a map without a row.
void MapRectOnWorld(uint32_t map, uint32_t out[4]);
// kMapNone when no quest is active.
uint32_t MapActiveQuestMap();
// The map a redirecting map stands for, else the map itself.
uint32_t MapRedirect(uint32_t map);
uint32_t MapTagState(uint32_t map);
// 0 or 1, the side that holds the map; kMapSideNone for none.
uint32_t MapGuildRankState(uint32_t map);
uint32_t MapTagKindFromFlag(uint32_t value);
// Fills out (room for kMapHubMax) with the world's hub maps; their count.
uint32_t MapChapterHubs(uint32_t world, uint32_t out[kMapHubMax]);

// Non-zero when the current character is a PvP character.
uint32_t MapIsPvpCharacter();

// The explored area of the current map as the character client holds it:
// cells of 32 world-map units, bit x + y · width. The grid's size and words
// come from the server, so every read is bounded: a cell outside the grid
// or past the words held counts as unexplored.
struct MapExploredGrid {
    const uint32_t* words;
    uint32_t wordCount;
    uint32_t width, height;
};
MapExploredGrid MapExploredGridGet();
bool MapExploredCell(const MapExploredGrid& grid, int64_t x, int64_t y);
