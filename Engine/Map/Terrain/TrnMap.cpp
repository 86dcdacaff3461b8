/*
 * Builds, loads and frees the terrain's data model and answers queries on it. Each per-sample grid
 * keeps its 32 x 32 tiles in one block, with an apron column and row past its far edges that
 * GridFillApron fills from the last real column and row. A terrain comes either from a map
 * rectangle, with flat heights, one surface entry and a blank shadow per tile, or from an import.
 * The import runs a fixed list of steps over the sub-chunks in order, each under its own progress
 * weight, and any failing step destroys the partly built terrain and returns null.
 */
#include "Log.h"
#include "MapData.h"
#include "MsChunk.h"
#include "Mem.h"
#include "RtlMath.h"
#include "Str.h"
#include "TrnLocal.h"
#include "TrnQueryLocal.h"
#include "TrnTex.h"
#include <cmath>
#include <limits>

// ---- Grids --------------------------------------------------------------

// One block holds a grid's real tiles, then the apron column (32 tile rows
// share a page, each row of a page 32 elements apart so that element 0 of
// every row is stored), then the apron row (row 0 of each column's tile).
template <typename T>
static void GridInit(TrnTileGrid<T>* grid, uint32_t width, uint32_t height, bool ranges) {
    // Example: 64 x 96 samples give 2 x 3 real tiles of 1024 elements (6144), one apron page of
    // 1024 and a 3 x 32 apron row, 7264 elements in all, and a 3 x 4 table of tile pointers.
    const uint32_t tilesX = width / 32;
    const uint32_t tilesY = height / 32;
    grid->width = width;
    grid->height = height;
    grid->columns = tilesX + 1;
    grid->rows = tilesY + 1;
    const size_t real = size_t(tilesX) * tilesY * 1024;
    const size_t pages = (tilesY + 31) / 32;
    const size_t total = real + pages * 1024 + size_t(grid->columns) * 32;
    // Zeroed: TrnCreateDefault writes no surface indices, so in that terrain every sample has
    // surface index 0; the byte count is passed as 32 bits.
    grid->storage = static_cast<T*>(MEM_ALLOC(uint32_t(total * sizeof(T)), kMemZero));
    grid->tiles = static_cast<T**>(MEM_ALLOC(grid->columns * grid->rows * uint32_t(sizeof(T*)), 0));
    T* apronColumn = grid->storage + real;
    T* apronRow = apronColumn + pages * 1024;
    // The last pointer row and column address the apron; a real tile sits at (ty x tilesX + tx) x
    // 1024, the same order GridReadTiles copies in.
    for (uint32_t ty = 0; ty <= tilesY; ++ty)
        for (uint32_t tx = 0; tx <= tilesX; ++tx) {
            T*& tile = grid->tiles[ty * grid->columns + tx];
            if (ty == tilesY)
                tile = apronRow + tx * 32;
            else if (tx == tilesX)
                tile = apronColumn + (ty / 32) * 1024 + ty % 32;
            else
                tile = grid->storage + (size_t(ty) * tilesX + tx) * 1024;
        }
    grid->ranges = nullptr;
    if (ranges) {
        // Only the height grid asks for ranges; each starts as the empty range, +infinity to
        // -infinity, so the first value compared replaces both ends.
        grid->ranges = static_cast<TrnTileRange*>(MEM_ALLOC(tilesX * tilesY * uint32_t(sizeof(TrnTileRange)), 0));
        for (uint32_t t = 0; t < tilesX * tilesY; ++t)
            grid->ranges[t] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    }
}

template <typename T>
static void GridFree(TrnTileGrid<T>* grid) {
    MemFree(grid->storage);
    MemFree(grid->tiles);
    MemFree(grid->ranges);
    *grid = {};
}

// The apron column repeats column width - 1 and the apron row repeats row
// height - 1, the corner included.
template <typename T>
static void GridFillApron(TrnTileGrid<T>* grid) {
    // The column is filled first, over the real rows only; the row then runs to i = w, so the
    // corner (w, h) copies (w, h - 1), which already holds the value of (w - 1, h - 1).
    const uint32_t w = grid->width;
    const uint32_t h = grid->height;
    for (uint32_t j = 0; j < h; ++j)
        TrnTileGridAt(grid, w, j) = TrnTileGridAt(grid, w - 1, j);
    for (uint32_t i = 0; i <= w; ++i)
        TrnTileGridAt(grid, i, h) = TrnTileGridAt(grid, i, h - 1);
}

// Copies width x height elements given tile by tile into the real tiles.
template <typename T>
static void GridReadTiles(TrnTileGrid<T>* grid, const uint8_t* bytes) {
    // The source is tile-major, 1024 elements per tile, the same order as the real tiles, so one
    // copy fills them; the aprons are then derived from it.
    const uint32_t tiles = (grid->width / 32) * (grid->height / 32);
    MemCopy(grid->storage, bytes, tiles * 1024 * uint32_t(sizeof(T)));
    GridFillApron(grid);
}

void TrnMapComputeRanges(TrnTerrain* terrain, uint32_t tx0, uint32_t ty0, uint32_t tx1, uint32_t ty1) {
    TrnTileGrid<float>* grid = &terrain->map.heights;
    for (uint32_t ty = ty0; ty < ty1; ++ty)
        for (uint32_t tx = tx0; tx < tx1; ++tx) {
            TrnTileRange range = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
            MapIter<float> it;
            // Each tile's range covers 33 x 33 samples, its own plus the first column and row of
            // its east and south neighbours or of the apron, so two tiles sharing an edge both
            // count it; the aprons must already be filled.
            MapIterInit(&it, grid, {32 * tx, 32 * ty, 32 * tx + 33, 32 * ty + 33});
            for (uint32_t k = 0; k < 33 * 33; ++k) {
                const float v = MapIterNext(&it);
                range.min = v < range.min ? v : range.min;
                range.max = v > range.max ? v : range.max;
            }
            grid->ranges[ty * terrain->tilesX + tx] = range;
        }
}

// ---- Records ------------------------------------------------------------

bool TrnSizeFromRect(const float rect[4], uint32_t size[2], float terrainRect[4]) {
    ASSERT(rect && size && terrainRect);
    uint32_t sides[2];
    for (uint32_t k = 0; k < 2; ++k) {
        // Checked before rounding: the rounding helper takes a bounded range.
        const float samples = (rect[k + 2] - rect[k]) * 0.010416667f;
        // The negated test also turns NaN away, since every comparison with it is false;
        // 0.010416667 is 1/96.
        if (!(samples >= 0) || samples > float(kTrnMaxDefaultSide)) {
            LogPrintfA(2, "TrnSizeFromRect(): map rectangle %g x %g is beyond the terrain's range",
                       double(rect[2] - rect[0]), double(rect[3] - rect[1]));
            return false;
        }
        const uint32_t n = uint32_t(MathRoundI(samples));
        // Rounds to the nearest count, then up to a multiple of 32; a side that rounds to 0
        // becomes 64. Example: 10000 units give 104.17, so 104, so 128 samples.
        sides[k] = n == 0 ? 64 : (n + 31) & ~31u;
        if (sides[k] > kTrnMaxDefaultSide) {
            LogPrintfA(2, "TrnSizeFromRect(): %u samples exceed %u", sides[k], kTrnMaxDefaultSide);
            return false;
        }
    }
    size[0] = sides[0];
    size[1] = sides[1];
    // The north-west corner stays where rect puts it; the east and south edges move to fit the
    // rounded sample counts, so terrainRect may differ from rect.
    terrainRect[0] = rect[0];
    terrainRect[1] = rect[3] - kTrnSpacing * float(sides[1]);
    terrainRect[2] = rect[0] + kTrnSpacing * float(sides[0]);
    terrainRect[3] = rect[3];
    return true;
}

static void TrnMapInit(TrnMap* map, uint32_t width, uint32_t height) {
    map->width = width;
    map->height = height;
    GridInit(&map->heights, width, height, true);
    GridInit(&map->surface, width, height, false);
    GridInit(&map->intensity, width, height, false);
    const uint32_t tiles = (width / 32) * (height / 32);
    // Entries and blocks are zeroed, and each entry is tied to its own block of
    // kTrnShadowBlockSize bytes in tile order; size and data stay zero until the store is filled.
    map->shadows.entries = static_cast<TrnShadowEntry*>(MEM_ALLOC(tiles * uint32_t(sizeof(TrnShadowEntry)), kMemZero));
    map->shadows.blocks = static_cast<uint8_t*>(MEM_ALLOC(tiles * kTrnShadowBlockSize, kMemZero));
    for (uint32_t t = 0; t < tiles; ++t)
        map->shadows.entries[t].block = map->shadows.blocks + t * kTrnShadowBlockSize;
    map->blend.width = width;
    map->blend.height = height;
    // Two bits per sample make width / 4 bytes per row; both creation paths give a width that is a
    // multiple of 32, so the division is exact.
    map->blend.bytes = static_cast<uint8_t*>(MEM_ALLOC(width / 4 * height, kMemZero));
}

static void TrnMapFree(TrnMap* map) {
    GridFree(&map->heights);
    GridFree(&map->surface);
    GridFree(&map->intensity);
    MemFree(map->shadows.entries);
    MemFree(map->shadows.blocks);
    map->shadows.store.Free();
    MemFree(map->blend.bytes);
    map->surfaceFlags.Free();
    map->surfaceTextures.Free();
}

// Record and data model of a terrain of the given size; the terrain keeps
// rect as given.
static TrnTerrain* NewTerrain(const float rect[4], uint32_t flags, uint32_t width, uint32_t height) {
    // Callers pass multiples of 32, so tilesX and tilesY count whole tiles with no remainder.
    auto* terrain = new TrnTerrain;
    terrain->width = width;
    terrain->height = height;
    terrain->tilesX = width / 32;
    terrain->tilesY = height / 32;
    terrain->flags = flags;
    for (uint32_t k = 0; k < 4; ++k)
        terrain->rect[k] = rect[k];
    TrnMapInit(&terrain->map, width, height);
    TrnChunkTableInit(&terrain->chunks, terrain->tilesX, terrain->tilesY);
    // Flag 0x20 selects material variant 1; other flags are only stored here.
    if (flags & 0x20)
        TrnSetMaterialVariant(terrain, 1);
    return terrain;
}

void TrnDestroy(TrnTerrain* terrain) {
    ASSERT(terrain);
    // Queued work is flushed before any record is freed; the update state then goes before the
    // chunk table and the map.
    TrnFlushWork(terrain);
    TrnFreeUpdateState(&terrain->update);
    TrnChunkTableDestroy(&terrain->chunks);
    TrnMapFree(&terrain->map);
    TrnQueryFreeBuffers();
    delete terrain;
}

TrnTerrain* TrnCreateDefault(const float rect[4], uint32_t flags) {
    ASSERT(rect);
    uint32_t size[2];
    float terrainRect[4];
    if (!TrnSizeFromRect(rect, size, terrainRect))
        return nullptr;
    TrnTerrain* terrain = NewTerrain(terrainRect, flags, size[0], size[1]);
    TrnMap* map = &terrain->map;
    const uint32_t tiles = terrain->tilesX * terrain->tilesY;
    // Every real sample starts at height -100; the aprons copy it, and each range is set to {-100,
    // -100} directly rather than scanned.
    for (uint32_t k = 0; k < tiles * 1024; ++k)
        map->heights.storage[k] = -100.0f;
    GridFillApron(&map->heights);
    for (uint32_t t = 0; t < tiles; ++t)
        map->heights.ranges[t] = {-100.0f, -100.0f};
    // One surface entry, texture 0 with flags 0, matches the zeroed surface grid whose every index
    // is 0.
    map->surfaceTextures.Add(0);
    map->surfaceFlags.Add(0);
    const TrnTexState& tex = terrain->tex;
    // The flat intensity is ambient plus sun level times the sine of the sun's elevation, capped
    // at 1. With the starting values, 0.55 + 0.7 x 0.643 is about 0.99995, which gives level 255.
    float v = tex.ambient + tex.sunLevel * std::sin(tex.sunElevation);
    v = v < 1 ? v : 1;
    const uint8_t level = uint8_t(MathRoundI(v * 255.0f));
    for (uint32_t k = 0; k < tiles * 1024; ++k)
        map->intensity.storage[k] = level;
    GridFillApron(&map->intensity);
    // One blank image serves every tile.
    static const uint8_t kBlank[kTrnShadowBytes] = {};
    // The blank image is compressed once into a 1024-byte buffer and stored once in the shared
    // store.
    uint8_t packed[1024];
    uint32_t packedSize = 0;
    ASSERT(TrnCodecShadowCompress(kBlank, kTrnShadowSide, kTrnShadowStride, kTrnShadowSide, packed,
                                  packed + sizeof(packed), &packedSize));
    map->shadows.store.AddRange(packed, packedSize);
    for (uint32_t t = 0; t < tiles; ++t)
        map->shadows.entries[t] = {packedSize, map->shadows.store.Data(), map->shadows.entries[t].block};
    TrnSetTextures(terrain, 0, nullptr);
    static const uint8_t kBlack[3] = {0, 0, 0};
    TrnSetLightColourRgb(terrain, kBlack);
    TrnApplyPrefs(terrain);
    return terrain;
}

// ---- Import -------------------------------------------------------------

namespace {
// Shared by the import steps: cursor moves forward through data up to end, and terrain stays null
// until the header step makes it.
struct ImportState {
    const float* rect;
    uint32_t flags;
    const uint8_t* cursor;
    const uint8_t* end;
    TrnTerrain* terrain;
    bool shinyRead;
};
}  // namespace

// Values are copied rather than read through a cast, so p needs no alignment; the bytes are taken
// in host order.
static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

static float ReadF32(const uint8_t* p) {
    float v;
    MemCopy(&v, p, 4);
    return v;
}

static bool Expect(ImportState* s, uint32_t tag, uint32_t* size) {
    if (!MsChunkExpect(kMapFormBloated, &s->cursor, s->end, tag, size)) {
        LogPrintfA(2, "TrnImport(): sub-chunk %u missing or cut short", tag);
        return false;
    }
    return true;
}

static bool StepSignature(ImportState* s) {
    TrnChunkSignature head;
    // The signature is raw bytes at the start of data, not a tagged sub-chunk.
    if (s->end - s->cursor < ptrdiff_t(sizeof head)) {
        LogPrintfA(2, "TrnImport(): %d bytes", int(s->end - s->cursor));
        return false;
    }
    MemCopy(&head, s->cursor, sizeof head);
    s->cursor += sizeof head;
    if (head.magic != kTrnChunkSignature.magic || head.version != kTrnChunkSignature.version) {
        LogPrintfA(2, "TrnImport(): signature %#x version %u", head.magic, head.version);
        return false;
    }
    return true;
}

static bool StepHeader(ImportState* s) {
    uint32_t size = 0;
    if (!Expect(s, TrnTagHeader, &size))
        return false;
    if (s->end - s->cursor < ptrdiff_t(kTrnHeaderSize)) {
        LogPrintfA(2, "TrnImport(): header cut short");
        return false;
    }
    const uint8_t* p = s->cursor;
    s->cursor += kTrnHeaderSize;
    // Header layout in bytes: width 0, height 4, view distance 8, sun elevation 12, light colour
    // 16 as a little-endian 16-bit value, ambient 18, sun level 22; the cursor moves by
    // kTrnHeaderSize whatever size says.
    const uint32_t width = ReadU32(p);
    const uint32_t height = ReadU32(p + 4);
    const float viewDistance = ReadF32(p + 8);
    const float elevation = ReadF32(p + 12);
    const uint16_t colour = uint16_t(p[16] | p[17] << 8);
    const float ambient = ReadF32(p + 18);
    const float sunLevel = ReadF32(p + 22);
    // A terrain without samples has no tile to fill its aprons from.
    if (!width || !height || width % 32 || height % 32 || uint64_t(width) * height > kTrnMaxSamples) {
        LogPrintfA(2, "TrnImport(): terrain of %u x %u samples", width, height);
        return false;
    }
    // These negated tests turn NaN away too; the elevation must lie in 0 to 1.5707964, pi / 2 as a
    // float.
    if (!(viewDistance >= 0)) {
        LogPrintfA(2, "TrnImport(): view distance %g", double(viewDistance));
        return false;
    }
    if (!(elevation >= 0 && elevation <= 1.5707964f)) {
        LogPrintfA(2, "TrnImport(): sun elevation %g", double(elevation));
        return false;
    }
    // The terrain exists only once every header check has passed, so an earlier failure leaves
    // nothing to destroy; it keeps rect as given, unlike TrnCreateDefault.
    s->terrain = NewTerrain(s->rect, s->flags, width, height);
    TrnSetViewDistance(s->terrain, viewDistance);
    // Ambient and sun level below 0.01 are raised to 0.01, and a NaN also ends up as 0.01 because
    // its comparison fails.
    TrnSetAmbient(s->terrain, ambient >= 0.01f ? ambient : 0.01f);
    TrnSetSunElevation(s->terrain, elevation);
    TrnSetLightColour(s->terrain, colour);
    TrnSetSunLevel(s->terrain, sunLevel >= 0.01f ? sunLevel : 0.01f);
    return true;
}

// A tiled sub-chunk of width x height elements of elementSize bytes.
static const uint8_t* TiledPayload(ImportState* s, uint32_t tag, uint32_t elementSize) {
    uint32_t size = 0;
    if (!Expect(s, tag, &size))
        return nullptr;
    // Computed in 64 bits so that the product cannot wrap before it is compared with size.
    const uint64_t needed = uint64_t(s->terrain->width) * s->terrain->height * elementSize;
    if (needed > size) {
        LogPrintfA(2, "TrnImport(): sub-chunk %u holds %u of %llu bytes", tag, size,
                   static_cast<unsigned long long>(needed));
        return nullptr;
    }
    const uint8_t* payload = s->cursor;
    // The cursor advances by the bytes used, not by size, so the next step starts right after
    // them.
    s->cursor += needed;
    return payload;
}

static bool StepHeights(ImportState* s) {
    const uint8_t* payload = TiledPayload(s, TrnTagHeights, 4);
    if (!payload)
        return false;
    TrnTerrain* terrain = s->terrain;
    const uint32_t count = terrain->width * terrain->height;
    // Later steps round heights; a value that is no number never gets there.
    for (uint32_t k = 0; k < count; ++k)
        if (!std::isfinite(ReadF32(payload + 4 * k))) {
            LogPrintfA(2, "TrnImport(): height %u is not a number", k);
            return false;
        }
    GridReadTiles(&terrain->map.heights, payload);
    // Ranges come after the copy, because the copy also fills the aprons that the ranges read.
    TrnMapComputeRanges(terrain, 0, 0, terrain->tilesX, terrain->tilesY);
    return true;
}

static bool StepSurface(ImportState* s) {
    const uint8_t* payload = TiledPayload(s, TrnTagSurface, 1);
    if (!payload)
        return false;
    GridReadTiles(&s->terrain->map.surface, payload);
    return true;
}

static bool ReadTable(ImportState* s, uint32_t tag, uint32_t* count, const uint8_t** values) {
    uint32_t size = 0;
    if (!Expect(s, tag, &size))
        return false;
    // First at least one byte for the count, then count more bytes; a table holds at most 255
    // entries, and size is not used.
    if (s->end - s->cursor < 1 || uint32_t(s->end - s->cursor - 1) < s->cursor[0]) {
        LogPrintfA(2, "TrnImport(): table %u cut short", tag);
        return false;
    }
    *count = s->cursor[0];
    *values = s->cursor + 1;
    s->cursor += 1 + *count;
    return true;
}

static bool StepSurfaceTextures(ImportState* s) {
    uint32_t count = 0;
    const uint8_t* values = nullptr;
    if (!ReadTable(s, TrnTagSurfaceTextures, &count, &values))
        return false;
    Array<uint8_t>& table = s->terrain->map.surfaceTextures;
    table.Clear();
    table.AddRange(values, count);
    return true;
}

static bool StepSurfaceFlags(ImportState* s) {
    uint32_t count = 0;
    const uint8_t* values = nullptr;
    if (!ReadTable(s, TrnTagSurfaceFlags, &count, &values))
        return false;
    TrnMap* map = &s->terrain->map;
    map->surfaceFlags.Clear();
    for (uint32_t k = 0; k < count; ++k)
        map->surfaceFlags.Add(values[k] & 0x7fu);
    // Both tables are indexed by a sample's surface index: they must agree,
    // and every index of the grid must have its entry.
    if (map->surfaceFlags.Count() != map->surfaceTextures.Count()) {
        LogPrintfA(2, "TrnImport(): surface tables of %u and %u entries", map->surfaceTextures.Count(),
                   map->surfaceFlags.Count());
        return false;
    }
    const uint32_t tiles = s->terrain->tilesX * s->terrain->tilesY;
    // This needs the surface step to have run first, as kSteps orders it; only real tiles are
    // checked, since the aprons are copied from them.
    for (uint32_t k = 0; k < tiles * 1024; ++k)
        if (map->surface.storage[k] >= count) {
            LogPrintfA(2, "TrnImport(): surface index %u of %u entries", map->surface.storage[k], count);
            return false;
        }
    return true;
}

static bool StepBlendBits(ImportState* s) {
    uint32_t size = 0;
    if (!Expect(s, TrnTagBlendBits, &size))
        return false;
    TrnTerrain* terrain = s->terrain;
    // Each input tile is 32 rows of 8 bytes (32 samples x 2 bits), tile after tile; they are
    // spread into the row-major bits at width / 4 bytes per row.
    const uint32_t needed = terrain->width / 4 * terrain->height;
    if (size < needed) {
        LogPrintfA(2, "TrnImport(): blend bits of %u bytes", size);
        return false;
    }
    const uint8_t* p = s->cursor;
    s->cursor += needed;
    const uint32_t stride = terrain->width / 4;
    // Example: row 3 of tile (1, 0) goes to byte 3 x stride + 8.
    for (uint32_t ty = 0; ty < terrain->tilesY; ++ty)
        for (uint32_t tx = 0; tx < terrain->tilesX; ++tx)
            for (uint32_t r = 0; r < 32; ++r, p += 8)
                MemCopy(terrain->map.blend.bytes + (32 * ty + r) * stride + 8 * tx, p, 8);
    return true;
}

static bool StepIntensity(ImportState* s) {
    const uint8_t* payload = TiledPayload(s, TrnTagIntensity, 1);
    if (!payload)
        return false;
    GridReadTiles(&s->terrain->map.intensity, payload);
    return true;
}

static bool StepShadows(ImportState* s) {
    uint32_t size = 0;
    if (!Expect(s, TrnTagShadows, &size))
        return false;
    TrnTerrain* terrain = s->terrain;
    TrnShadowTable* table = &terrain->map.shadows;
    const uint32_t tiles = terrain->tilesX * terrain->tilesY;
    // Every blob and block lies inside the sub-chunk.
    const uint8_t* p = s->cursor;
    const uint8_t* end = s->cursor + size;
    // Reserves the sub-chunk's size less one 4-byte length per tile, which is at least the total
    // of all blobs when the sub-chunk is well formed.
    if (size / 4 >= tiles)
        table->store.SetCapacity(size - 4 * tiles);
    Array<uint32_t> offsets(64);
    // Per tile: a 4-byte length n, n compressed bytes, then kTrnShadowBlockSize bytes copied into
    // the tile's block.
    for (uint32_t t = 0; t < tiles; ++t) {
        if (end - p < 4) {
            LogPrintfA(2, "TrnImport(): shadow of tile %u cut short", t);
            return false;
        }
        const uint32_t n = ReadU32(p);
        p += 4;
        // Tested by subtracting from the remaining count, never by adding to p, so a huge n cannot
        // carry a pointer past end.
        if (uint32_t(end - p) < n || uint32_t(end - p) - n < kTrnShadowBlockSize) {
            LogPrintfA(2, "TrnImport(): shadow of tile %u runs past its sub-chunk", t);
            return false;
        }
        // Offsets are kept rather than pointers because AddRange may move the store's buffer while
        // later tiles are appended.
        offsets.Add(table->store.Count());
        table->store.AddRange(p, n);
        p += n;
        table->entries[t].size = n;
        MemCopy(table->entries[t].block, p, kTrnShadowBlockSize);
        p += kTrnShadowBlockSize;
    }
    // The store has stopped growing: offsets become pointers.
    for (uint32_t t = 0; t < tiles; ++t)
        table->entries[t].data = table->store.Data() + offsets[t];
    s->cursor = p;
    return true;
}

static float Shiny(const uint8_t* p, uint32_t offset) {
    return ReadF32(p + offset);
}

static bool StepShiny(ImportState* s) {
    // Only a tag byte at the cursor, with room for a whole header, says the sub-chunk is there.
    if (s->end - s->cursor < ptrdiff_t(kMsChunkHeaderSize) || s->cursor[0] != TrnTagShiny)
        return true;  // optional: the cursor stays
    uint32_t size = 0;
    if (!Expect(s, TrnTagShiny, &size))
        return false;
    if (s->end - s->cursor < ptrdiff_t(kTrnShinySize)) {
        LogPrintfA(2, "TrnImport(): shiny record cut short");
        return false;
    }
    const uint8_t* p = s->cursor;
    s->cursor += kTrnShinySize;
    // Record layout: normal scale at byte 1, height 5, scale 9, strength 13; the texture name
    // comes later from the name list.
    TrnSetShiny(s->terrain, nullptr, Shiny(p, 13), Shiny(p, 9), Shiny(p, 1), Shiny(p, 5));
    s->shinyRead = true;
    return true;
}

static bool StepEnd(ImportState* s) {
    uint32_t size = 0;
    return Expect(s, TrnTagEnd, &size);
}

TrnTerrain* TrnImport(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data,
                      const wchar_t* names, MsProgress* progress) {
    ASSERT(rect && size && data && names && progress);
    // The steps run in this order and each expects its sub-chunk next; the weight is the share of
    // progress pushed around that step.
    static const struct {
        bool (*step)(ImportState*);
        float weight;
    } kSteps[] = {
        {StepSignature, 0.04f}, {StepHeader, 0.1f},         {StepHeights, 0.1f},      {StepSurface, 0.1f},
        {StepSurfaceTextures, 0.1f}, {StepSurfaceFlags, 0.1f}, {StepBlendBits, 0.1f}, {StepIntensity, 0.12f},
        {StepShadows, 0.12f},   {StepShiny, 0.04f},         {StepEnd, 0.12f},
    };
    ImportState s = {rect, flags, data, data + size, nullptr, false};
    for (const auto& step : kSteps) {
        MsProgressPush(progress, step.weight);
        const bool ok = step.step(&s);
        MsProgressPop(progress);
        if (!ok) {
            // A failure after the header step destroys the half-built terrain.
            if (s.terrain)
                TrnDestroy(s.terrain);
            return nullptr;
        }
    }
    TrnTerrain* terrain = s.terrain;
    // The names: with flag 0x08 the first is the shiny texture. An empty
    // list ends at its first NUL whatever the flag says.
    const wchar_t* name = names;
    if ((flags & 0x08) && *name) {
        const TrnShiny& shiny = terrain->tex.shiny;
        // The shiny values read by StepShiny, or the starting zeros when it found none, are kept;
        // only the texture name is added.
        TrnSetShiny(terrain, name, shiny.strength, shiny.scale, shiny.normalScale, shiny.height);
        name += StrLenW(name) + 1;
    }
    Array<const wchar_t*> list(64);
    // The remaining names, up to the empty one that ends the list, become the texture list; the
    // pointers point into names.
    for (; *name; name += StrLenW(name) + 1)
        list.Add(name);
    TrnSetTextures(terrain, list.Count(), list.Data());
    TrnApplyPrefs(terrain);
    return terrain;
}

// ---- Queries ------------------------------------------------------------

void TrnGetSize(const TrnTerrain* terrain, uint32_t size[2]) {
    ASSERT(terrain && size);
    size[0] = terrain->width;
    size[1] = terrain->height;
}

void TrnGetRect(const TrnTerrain* terrain, float rect[4]) {
    ASSERT(terrain && rect);
    for (uint32_t k = 0; k < 4; ++k)
        rect[k] = terrain->rect[k];
}

MapIter<float> TrnMapIterHeights(TrnTerrain* terrain, const MapIterRect& rect) {
    ASSERT(terrain);
    MapIter<float> it;
    MapIterInit(&it, &terrain->map.heights, rect);
    return it;
}

MapIter<uint8_t> TrnMapIterSurface(TrnTerrain* terrain, const MapIterRect& rect) {
    ASSERT(terrain);
    MapIter<uint8_t> it;
    MapIterInit(&it, &terrain->map.surface, rect);
    return it;
}

void TrnMapReadHeights(const TrnTerrain* terrain, uint32_t size[2], Array<float>* out) {
    ASSERT(terrain && size && out);
    size[0] = terrain->width;
    size[1] = terrain->height;
    out->Clear();
    // Row-major, width x height values read through the tiles; the aprons are left out.
    float* p = out->Grow(terrain->width * terrain->height);
    for (uint32_t j = 0; j < terrain->height; ++j)
        for (uint32_t i = 0; i < terrain->width; ++i)
            *p++ = TrnTileGridAt(&terrain->map.heights, i, j);
}

const uint32_t* TrnMapGetSurfaceTable(const TrnTerrain* terrain, uint32_t* count) {
    ASSERT(terrain && count);
    *count = terrain->map.surfaceTextures.Count();
    return terrain->map.surfaceFlags.Data();
}

uint32_t TrnMapSurfaceFlagsAt(const TrnTerrain* terrain, uint32_t i, uint32_t j) {
    // i = width or j = height reaches the apron, which repeats the last column or row.
    ASSERT(terrain && i <= terrain->width && j <= terrain->height);
    const uint32_t index = TrnTileGridAt(&terrain->map.surface, i, j);
    ASSERT(index < terrain->map.surfaceFlags.Count());
    return terrain->map.surfaceFlags[index];
}

void TrnMapTileBounds(const TrnTerrain* terrain, uint32_t tx, uint32_t ty, float bounds[6]) {
    ASSERT(terrain && bounds && tx < terrain->tilesX && ty < terrain->tilesY);
    // A tile spans 32 x 96 = 3072 units: x grows east from rect[0] and y falls south from rect[3],
    // giving {x0, y0, x1, y1, min height, max height}. Example: tx 1 spans rect[0] + 3072 to
    // rect[0] + 6144.
    bounds[0] = terrain->rect[0] + 96.0f * 32 * float(tx);
    bounds[2] = bounds[0] + 3072.0f;
    bounds[3] = terrain->rect[3] - 96.0f * 32 * float(ty);
    bounds[1] = bounds[3] - 3072.0f;
    const TrnTileRange& range = terrain->map.heights.ranges[ty * terrain->tilesX + tx];
    bounds[4] = range.min;
    bounds[5] = range.max;
}
