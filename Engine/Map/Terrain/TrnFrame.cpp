#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "TrnLocal.h"

// The terrain's part in the map's frame: the per-frame update with the
// map's allow-work flag, and its models for the main and reflection
// passes. A map without terrain skips both.

void TrnRegisterFrameOps() {
    MapFrameOps* ops = MapFrameGetOps();
    ops->terrainUpdateFrame = [](MapRecord* map, const float eye[3], const float target[3], uint32_t allowWork) {
        if (map->terrain)
            TrnUpdateFrame(map->terrain, eye, target, allowWork);
    };
    ops->terrainCollectModels = [](MapRecord* map, uint32_t set, Array<HGrModel>* list) {
        if (map->terrain)
            TrnCollectModels(map->terrain, set, list);
    };
}

// The map's visibility reads the ground's heights chunk by chunk.
static bool VisHeights(const MapRecord* map, uint32_t column, uint32_t row, float heights[33 * 33]) {
    const TrnTerrain* terrain = map ? map->terrain : nullptr;
    if (!terrain || column >= terrain->tilesX || row >= terrain->tilesY)
        return false;
    // The last chunk's far edge reads the grid's apron.
    for (uint32_t j = 0; j < 33; ++j)
        for (uint32_t i = 0; i < 33; ++i)
            heights[33 * j + i] = TrnTileGridAt(&terrain->map.heights, 32 * column + i, 32 * row + j);
    return true;
}

void TrnRegisterVisibilityHeights() {
    MapVisSetHeightSource(VisHeights);
}
