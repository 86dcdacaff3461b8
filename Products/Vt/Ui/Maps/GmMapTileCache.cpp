/*
 * Keeps the world map's detail tiles in a hash table keyed by tile column and row, reading each
 * tile's picture from its file and turning it into a textured model whose vertex values darken
 * unexplored cells through a lookup texture. Touch creates or refreshes an entry and starts its
 * file read. Update finishes at most one ready read per frame and runs the fade-ins, and DrawTile
 * turns the fade into alpha and queues the model. Evict frees entries left untouched for
 * kMapTileKeep, and RebuildRange remakes meshes when the explored grid changes. The first built
 * material decides whether the cache turns on or off for good; once off, Touch adds no entries.
 * Init must come before Touch.
 */
#include "GmMapTileCache.h"
#include "GmMapHelpers.h"
#include "ConstWorld.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include <cmath>

namespace {

constexpr uint32_t kLookupFile = 52024;
constexpr uint32_t kMaterialFlags = 0x3E0;
constexpr uint32_t kTileFormat = 0x301;  // position and two texture pairs
constexpr uint32_t kCellUnits = kMapTileSize / kMapTileCells;

// Hashes the key's raw bytes, while Find compares only x and y.
uint32_t KeyHash(MapTileKey key) { return HashBytes(&key, sizeof key); }

// v & (v - 1) clears the lowest set bit: 8 & 7 = 0 passes, 12 & 11 = 8 fails, and 0 is rejected on
// its own.
bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
// The archive's pictures are outside data: a texture needs power-of-two
// sides of at least 4.
bool TextureSizeFits(ImgSize size) {
    return PowerOfTwo(size.width) && PowerOfTwo(size.height) && size.width >= 4 && size.height >= 4;
}

}  // namespace

// Emits one quad per cell, with four vertices and six indices each. A vertex's explored value is
// the mean of the four cells meeting at that corner, so the shading blends across cell edges
// instead of stepping.
void MapTileMesh(const MapExploredGrid& grid, MapTileKey key, Array<MapTileVertex>* vertices,
                 Array<uint16_t>* indices) {
    vertices->Clear();
    indices->Clear();
    // Indices are 16-bit, so a tile's vertex count must stay below 65536.
    vertices->SetCapacity(1024);
    indices->SetCapacity(1536);
    for (uint32_t r = 0; r < kMapTileCells; ++r)
        for (uint32_t c = 0; c < kMapTileCells; ++c) {
            // Computed in 64 bits so the neighbour at dx = -1 of cell 0 is -1 rather than a
            // wrapped unsigned value.
            const int64_t cx = int64_t(key.x) * kMapTileCells + c, cy = int64_t(key.y) * kMapTileCells + r;
            // The 3 × 3 neighbourhood of the quad's cell, row by row.
            uint32_t n[3][3];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    n[dy + 1][dx + 1] = MapExploredCell(grid, cx + dx, cy + dy) ? 1 : 0;
            // Corner (i, j) of the quad shares the cells n[j..j+1][i..i+1].
            auto e = [&](int i, int j) {
                // A corner touching explored cells 1, 1, 0, 0 gets (1 + 1 + 0 + 0) / 4 = 0.5.
                return float(n[j][i] + n[j][i + 1] + n[j + 1][i] + n[j + 1][i + 1]) / 4;
            };
            const float x0 = float(key.x * kMapTileSize + c * kCellUnits);
            const float y0 = float(key.y * kMapTileSize + r * kCellUnits);
            const uint16_t base = uint16_t(vertices->Count());
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const float value = e(i, j);
                    // y is stored negated. The first texture pair spans 0..1 across the tile, and
                    // the explored value fills both parts of the second pair.
                    vertices->Add({x0 + float(i * kCellUnits), -(y0 + float(j * kCellUnits)), 0,
                                   float(c + i) / kMapTileCells, float(r + j) / kMapTileCells, value, value});
                }
            // The loops emit the corners as 0 top-left, 1 top-right, 2 bottom-left, 3
            // bottom-right, so the triangles (0, 3, 2) and (0, 1, 3) share the 0–3 diagonal.
            const uint16_t quad[6] = {base, uint16_t(base + 3), uint16_t(base + 2),
                                      base, uint16_t(base + 1), uint16_t(base + 3)};
            indices->AddRange(quad, 6);
        }
}

void MapTileCache::Init(uint32_t world) {
    ASSERT(!m_initialised);
    m_tiles.Init(HASH_OFFSET(MapTile, link), kHashDefaultBuckets, kHashDefaultMaxBuckets);
    // Left untried so that the first BuildModel decides whether the device can draw tiles.
    m_state = kMapTileCacheUntried;
    m_world = world;
    wchar_t name[4];
    FileIdToName(kLookupFile, name);
    m_lookup = GrTextureLoad(name, 16);
    m_initialised = true;
}

void MapTileCache::Destroy() {
    if (!m_initialised)
        return;
    // DestroyTile unlinks the tile from the table, so First moves on each pass until the table is
    // empty.
    while (MapTile* tile = m_tiles.First())
        DestroyTile(tile);
    m_fading.Free();
    m_loading.Free();
    HandleCloseIfSet(m_lookup);
    m_lookup = nullptr;
    m_tiles.Clear();
    m_state = kMapTileCacheOff;
    m_initialised = false;
}

const MapTile* MapTileCache::Find(MapTileKey key) const {
    if (!m_initialised)
        return nullptr;
    return m_tiles.Find(KeyHash(key), [key](const MapTile* t) { return t->key.x == key.x && t->key.y == key.y; });
}

bool MapTileCache::IsLoading(const MapTile* tile) const {
    for (const MapTile* t : m_loading)
        if (t == tile)
            return true;
    return false;
}

bool MapTileCache::IsFading(const MapTile* tile) const {
    for (const MapTile* t : m_fading)
        if (t == tile)
            return true;
    return false;
}

// Shifts later entries down to keep the order and removes only the first match. It does nothing
// when the tile is absent.
void MapTileCache::RemoveFrom(Array<MapTile*>* list, const MapTile* tile) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == tile) {
            for (uint32_t j = i + 1; j < list->Count(); ++j)
                (*list)[j - 1] = (*list)[j];
            list->SetCount(list->Count() - 1);
            return;
        }
}

void MapTileCache::Touch(MapTileKey key, float now, bool loadNow) {
    ASSERT(m_initialised);
    // Any existing entry counts as found, including one whose load failed, so an empty tile is not
    // retried until it is evicted.
    if (MapTile* found = const_cast<MapTile*>(Find(key))) {
        found->lastUsed = now;
        return;
    }
    if (m_state == kMapTileCacheOff)
        return;
    // Inserted before the checks below, so a tile outside the world or without a file stays cached
    // as empty and is not probed on every Touch.
    MapTile* tile = new (MEM_ALLOC(sizeof(MapTile), kMemZero)) MapTile{};
    tile->key = key;
    tile->fade = kMapTileFade;
    tile->lastUsed = now;
    m_tiles.Insert(tile, KeyHash(key));
    const ConstWorld::CWorld* row = ConstWorldGet(m_world);
    if (key.x >= row->level0.columns || key.y >= row->level0.rows)
        return;
    const wchar_t* name = ConstWorldMapTile(m_world, {key.x, key.y}, 0);
    if (!name)
        return;
    tile->file = FileOpen(name, kFileRead, nullptr);
    if (!tile->file)
        return;
    m_loading.Add(tile);
    // A blocking load skips the fading list and sets fade to 0, so the tile draws at full alpha at
    // once.
    if (loadNow) {
        FinishLoad(tile, true);
        RemoveFrom(&m_loading, tile);
        tile->fade = 0;
    }
}

bool MapTileCache::FinishLoad(MapTile* tile, bool wait) {
    ASSERT(!tile->model && tile->file);
    // When false, the tile stays on the loading list; once the cache is off it never completes.
    if (m_state == kMapTileCacheOff || (!wait && !FileIsReady(tile->file)))
        return false;
    uint32_t size = 0;
    const void* bytes = FileReadAll(tile->file, &size);
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize imageSize{};
    uint32_t levels = 0;
    // Data that does not decode leaves the tile without imagery until it is
    // evicted; either way the read is over and the file goes.
    if (bytes && size && GrImageRead(size, bytes, &image, nullptr, &format, &imageSize, &levels)) {
        if (TextureSizeFits(imageSize)) {
            // The image's memory goes to the texture (flag 0x1).
            HGrTexture texture = GrTextureCreate(image, format, imageSize, 1, 33);
            BuildModel(tile, texture);
            HandleClose(texture);
        } else {
            LogPrintfA(2, "MapTileCache::Update(): detail tile %u, %u is %u x %u, not a texture size; not shown",
                       tile->key.x, tile->key.y, imageSize.width, imageSize.height);
            GrImageFree(image);
        }
    }
    if (bytes)
        FileFreeData(tile->file, bytes);
    HandleClose(tile->file);
    // Cleared so that DestroyTile does not close the file a second time.
    tile->file = nullptr;
    return true;
}

void MapTileCache::BuildModel(MapTile* tile, HGrTexture texture) {
    ASSERT(m_state != kMapTileCacheOff);
    // Stage 0: the tile image times the model colour; stage 1: times the
    // lookup texture at the explored pair. Blended over the coarser levels.
    static const uint32_t kBlends[1] = {7}, kCounts[1] = {2}, kArgs[2] = {0x303, 0x1}, kColour[2] = {13, 13},
                          kAlpha[2] = {13, 16}, kStageFlags[2] = {0x180, 0x180};
    static const int32_t kSets[2] = {0, 1}, kNoTransforms[2] = {-1, -1};
    const HGrTexture textures[2] = {texture, m_lookup};
    // Without a lookup texture there is no material, which turns an untried cache off.
    HGrMaterial material = m_lookup ? GrMaterialCreateStaged(1, kBlends, kCounts, 2, kArgs, textures, kColour, kAlpha,
                                                             kStageFlags, kSets, kNoTransforms, kMaterialFlags, 0)
                                    : nullptr;
    // Only the first tile to reach here tests the material; a failure switches the cache off until
    // Destroy and Init.
    if (m_state == kMapTileCacheUntried) {
        if (!material || !GrDeviceExists() || !GrDevicePreloadMaterial(nullptr, material)) {
            m_state = kMapTileCacheOff;
            HandleCloseIfSet(material);
            return;
        }
        m_state = kMapTileCacheOn;
    }
    if (!material)
        return;
    MapExploredGrid grid = MapExploredGridGet();
    Array<MapTileVertex> vertices;
    Array<uint16_t> indices;
    MapTileMesh(grid, tile->key, &vertices, &indices);
    HHandle mesh = GrGeosetCreate(vertices.Count(), kTileFormat, vertices.Data(), indices.Count(), indices.Data(), 0);
    ASSERT(mesh);
    tile->model = GrModelCreate(1, &mesh, &material, nullptr, nullptr);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(tile->model, 0);
    HandleClose(mesh);
    HandleClose(material);
}

void MapTileCache::Update(float dt) {
    // The loop breaks right after RemoveFrom shifts the list, so the stale index is never used
    // again.
    for (uint32_t i = 0; i < m_loading.Count(); ++i) {
        MapTile* tile = m_loading[i];
        if (!FinishLoad(tile, false))
            continue;
        RemoveFrom(&m_loading, tile);
        // A tile whose picture did not decode has no model and is never faded or drawn.
        if (tile->model)
            m_fading.Add(tile);
        break;  // at most one tile completes per frame
    }
    // i advances only when the tile stays; after a removal the next tile moves down into slot i.
    for (uint32_t i = 0; i < m_fading.Count();) {
        MapTile* tile = m_fading[i];
        tile->fade -= dt;
        if (tile->fade > 0) {
            ++i;
            continue;
        }
        RemoveFrom(&m_fading, tile);
    }
}

void MapTileCache::Evict(float now) {
    if (!m_initialised)
        return;
    for (MapTile* tile = m_tiles.First(); tile;) {
        // Fetched first, because DestroyTile frees the current tile.
        MapTile* next = m_tiles.Next(tile);
        // Tiles still loading are evicted too, and their open files are closed.
        if (now - tile->lastUsed >= kMapTileKeep)
            DestroyTile(tile);
        tile = next;
    }
}

void MapTileCache::DestroyTile(MapTile* tile) {
    // Taken off both lists first so that Update never reaches freed memory.
    RemoveFrom(&m_loading, tile);
    RemoveFrom(&m_fading, tile);
    m_tiles.Remove(tile);
    HandleCloseIfSet(tile->file);
    HandleCloseIfSet(tile->model);
    tile->~MapTile();
    MemFree(tile);
}

void MapTileCache::DrawTile(MapTileKey key, float alpha, Array<HGrModel>* renderList) {
    const MapTile* tile = Find(key);
    if (!tile || !tile->model)
        return;
    float a = alpha;
    // fade counts down from kMapTileFade to 0, so a tile with half its fade left draws at half the
    // given alpha.
    if (tile->fade > 0)
        a *= 1 - tile->fade / kMapTileFade;
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    // Alpha goes in the top byte with white RGB, so the texture colour is unchanged: a = 0.5 gives
    // floor(127.5) = 127, that is 0x7FFFFFFF.
    GrModelSetColor(tile->model, uint32_t(std::floor(a * 255)) << 24 | 0xFFFFFF);
    renderList->Add(tile->model);
}

// Covers the half-open range [x0, x1) × [y0, y1), with negative starts clamped to 0. Only tiles
// that have models get new geometry, swapped into part 0 so the material stays.
void MapTileCache::RebuildRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!m_initialised)
        return;
    MapExploredGrid grid = MapExploredGridGet();
    Array<MapTileVertex> vertices;
    Array<uint16_t> indices;
    for (int32_t y = y0 < 0 ? 0 : y0; y < y1; ++y)
        for (int32_t x = x0 < 0 ? 0 : x0; x < x1; ++x) {
            const MapTile* tile = Find({uint32_t(x), uint32_t(y)});
            if (!tile || !tile->model)
                continue;
            MapTileMesh(grid, tile->key, &vertices, &indices);
            HHandle mesh =
                GrGeosetCreate(vertices.Count(), kTileFormat, vertices.Data(), indices.Count(), indices.Data(), 0);
            ASSERT(mesh);
            GrModelSetPartGeometry(tile->model, 0, mesh);
            HandleClose(mesh);
        }
}
