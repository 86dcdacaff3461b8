#pragma once
#include "Array.h"
#include "File.h"
#include "Handle.h"
#include "Hash.h"
#include <cstdint>

// The world map's finest imagery, its 512-unit detail tiles, streamed from
// the content archive only where the player looks: each tile becomes a mesh
// whose corners carry the explored state, new tiles fade in, and tiles not
// looked at for ten seconds are forgotten. One cache per tile view, for one
// world. Main event context only; file reads finish on worker threads and
// are polled.

using HGrModel = HHandle;
using HGrTexture = HHandle;
struct MapExploredGrid;

constexpr float kMapTileFade = 0.25f;  // seconds
constexpr float kMapTileKeep = 10.0f;  // seconds without a touch
constexpr uint32_t kMapTileCells = 16;  // explored cells along a tile's side
constexpr uint32_t kMapTileSize = 512;  // world-map units

enum MapTileCacheState : uint32_t {
    kMapTileCacheOff = 0,       // the device cannot draw tiles: nothing more is made
    kMapTileCacheUntried = 1,   // not yet tried on the device
    kMapTileCacheOn = 2,
};

struct MapTileKey {
    uint32_t x, y;
};

struct MapTile {
    MapTileKey key;
    HashLink link;
    float fade;  // seconds left to fade in
    HFile file;  // while the read is pending, or null
    float lastUsed;
    HGrModel model;  // or null
};

// The mesh of one detail tile: 16 × 16 quads, one per explored cell, each
// vertex {map x, −map y, 0, tile u, v, explored e, e}.
struct MapTileVertex {
    float x, y, z;
    float u, v;
    float e0, e1;
};
static_assert(sizeof(MapTileVertex) == 28);
void MapTileMesh(const MapExploredGrid& grid, MapTileKey key, Array<MapTileVertex>* vertices,
                 Array<uint16_t>* indices);

class MapTileCache {
public:
    MapTileCache() = default;
    ~MapTileCache() { Destroy(); }
    MapTileCache(const MapTileCache&) = delete;
    MapTileCache& operator=(const MapTileCache&) = delete;

    void Init(uint32_t world);
    void Destroy();
    // now: seconds on the owning view's clock.
    void Touch(MapTileKey key, float now, bool loadNow);
    void Update(float dt);
    void Evict(float now);
    // Appends the tile's model coloured for alpha (0 to 1); nothing for a
    // tile that is missing or has no imagery.
    void DrawTile(MapTileKey key, float alpha, Array<HGrModel>* renderList);
    // Half-open rectangle of tile indices; only tiles with a model change.
    void RebuildRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    MapTileCacheState State() const { return m_state; }
    const MapTile* Find(MapTileKey key) const;
    uint32_t TileCount() const { return m_tiles.Count(); }
    bool IsLoading(const MapTile* tile) const;
    bool IsFading(const MapTile* tile) const;

private:
    bool FinishLoad(MapTile* tile, bool wait);
    void BuildModel(MapTile* tile, HGrTexture texture);
    void DestroyTile(MapTile* tile);
    static void RemoveFrom(Array<MapTile*>* list, const MapTile* tile);

    HGrTexture m_lookup = nullptr;
    Hash<MapTile> m_tiles;
    Array<MapTile*> m_fading{16};
    Array<MapTile*> m_loading{16};
    MapTileCacheState m_state = kMapTileCacheOff;
    uint32_t m_world = 0;
    bool m_initialised = false;
};
