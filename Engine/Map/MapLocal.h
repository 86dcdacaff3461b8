#pragma once
#include "Array.h"
#include "Handle.h"
#include "Map.h"
#include <cstdint>

// The records of a loaded map, shared by the map's own modules. Callers
// outside the map module hold none of them: they go through Map.h.

struct TrnTerrain;
struct ZnZones;
struct PathChunk;

struct MapParams {
    float rect[4];  // minX, minY, maxX, maxY
    uint32_t flags;  // bits 24-31 version; bit 5 set above version 2
    uint32_t guid[4];
};

constexpr uint32_t kMapParamsVersionShift = 24;
constexpr uint32_t kMapParamsNewFormat = 0x20;

inline uint32_t MapParamsVersion(const MapParams* params) {
    return params->flags >> kMapParamsVersionShift;
}


struct MapMission {
    Array<MapMissionPoint> lists[kMapMissionListCount] = {Array<MapMissionPoint>(16), Array<MapMissionPoint>(16),
                                                          Array<MapMissionPoint>(16)};
    float start[3];
    float direction[3];
};

// Module objects of kinds whose module this client does not carry stay
// null; their create and import keep nothing.
struct MapRecord {
    uint32_t context = 0;
    MapParams params = {};
    void* locations = nullptr;
    MapMission mission;
    PathChunk* path = nullptr;
    void* pathEngine = nullptr;
    void* props = nullptr;
    void* sight = nullptr;
    TrnTerrain* terrain = nullptr;
    void* collision = nullptr;
    uint32_t id = 0;
    uint32_t frame = 0;
    float eye[3] = {};
    float target[3] = {};
    float up[3] = {};
    uint32_t frozen = 0;
    uint32_t frameFlags = 0;
    void* cubeMap = nullptr;
    uint32_t pathOverlayShown = 0;
    void* environment = nullptr;
    void* light = nullptr;
    void* overlays = nullptr;
    uint32_t overlaysDirty = 0;
    uint32_t renderFlags = ~0u;  // bit 0 draw overlays, bit 1 water seen this frame
    Array<HHandle> renderList{64};
    void* occluders = nullptr;
    void* shore = nullptr;
    void* sound = nullptr;
    void* visData = nullptr;
    void* water = nullptr;
    ZnZones* zones = nullptr;
};

// Shared by the bloats of one file, so that later kinds can use what the
// earlier ones built; the bloat destroys the objects when it ends.
struct MapBloatState {
    MapParams params;
    void* props;
    ZnZones* zones;
    TrnTerrain* terrain;
    void* collision;
};

// The path overlay's picture of a grid of cells (1 where no trapezoid
// reaches, row 0 the north): 5-6-5 texels, red 15 where the ground is not
// reached. Each side is raised to a power of two (at least 4); the picture
// is max(columns', rows') wide and rows' high, and a grid of another size
// is resampled bilinearly. size receives the picture's width and height.
void MapPathOverlayTexels(const uint8_t* grid, uint32_t columns, uint32_t rows, uint32_t size[2],
                          Array<uint16_t>* texels);

// Test seam: puts another row in the kind table and answers the row it
// replaced (null restores the built-in row).
const struct MapChunkKindOps* MapTestSetKindOps(uint32_t kind, const struct MapChunkKindOps* ops);
