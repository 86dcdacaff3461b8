#include "MapVis.h"
#include "EdError.h"
#include "GrCull.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Map.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Terrain cells are 96 units; a block is 2 x 2 cells; a chunk 16 x 16
// blocks. The window is 25 x 25 chunks around the eye's chunk.
constexpr float kCellSize = 96;
constexpr float kChunkSize = 3072;
constexpr int32_t kCellsPerChunk = 32;
constexpr int32_t kBlocksPerChunk = 16;
constexpr int32_t kWindowChunks = 25;
constexpr int32_t kBlocks = int32_t(kMapVisBlocks);
constexpr int32_t kBlockStride = 416;  // rows padded
constexpr int32_t kCacheSide = 26;
constexpr float kDefaultMargin = 240;
constexpr float kEyeRise = 50;       // the sight line starts this far above the eye
constexpr int32_t kNearHidden = 10;  // blocks
constexpr float kWall = -3.4028235e38f;
constexpr uint32_t kChunkSamples = 33;

struct BlockHeights {
    float top;     // highest point less the margin
    float bottom;  // lowest point
};

struct CacheEntry {
    BlockHeights blocks[kBlocksPerChunk * kBlocksPerChunk];
    float chunkTop;
    uint32_t valid;
    uint32_t column;
    uint32_t row;
};

static constexpr uint32_t LevelSide(uint32_t level) { return kMapVisBlocks >> level; }
static constexpr uint32_t LevelWords(uint32_t level) { return (LevelSide(level) + 31) / 32; }
static constexpr uint32_t LevelOffset(uint32_t level) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < level; ++i)
        offset += LevelWords(i) * LevelSide(i);
    return offset;
}
constexpr uint32_t kSetWords = LevelOffset(kMapVisLevels);

// The large tables are zero at start-up, so they take no room in the
// program file; the few words that start otherwise are set on first use.
static struct {
    BlockHeights blocks[kBlocks * kBlockStride];
    CacheEntry cache[kCacheSide * kCacheSide];
    uint32_t swept[2][kMapVisBlocks * LevelWords(0)];
    uint32_t sets[2][kSetWords];
    float highest;  // smallest chunk top of the window
    uint32_t stale;  // forces a rebuild and a sweep
    int32_t column0, row0;
    int32_t eyeBlockX, eyeBlockY;
    float eyeValue;  // the remembered eye z less kEyeRise
    float threshold;
    float marginLess240;     // the margin is this plus 240
    uint32_t visDataDisabled;
    MapVisHeightsProc heights;
    MapVisCullRowsProc cullRows;
    int32_t spans[kMapVisBlocks][2];
    int32_t builtSpans[kMapVisBlocks][2];  // of the levels as they stand
    uint32_t levelsStale;
} s_vis;

void MapVisSetHeightSource(MapVisHeightsProc proc) { s_vis.heights = proc; }
void MapVisSetRowCulling(MapVisCullRowsProc proc) { s_vis.cullRows = proc; }
// The cached chunks hold merged values: all are built again.
void MapVisSetVisDataEnabled(uint32_t enabled) {
    s_vis.visDataDisabled = enabled ? 0 : 1;
    for (CacheEntry& entry : s_vis.cache)
        entry.valid = 0;
    s_vis.stale = 1;
}
float MapVisGetMargin() { return s_vis.marginLess240 + kDefaultMargin; }
static void SetMargin(float margin) { s_vis.marginLess240 = margin - kDefaultMargin; }

void MapVisReset() {
    for (CacheEntry& entry : s_vis.cache)
        entry.valid = 0;
    // The current map's VisData, imported before the map became current,
    // keeps its margin.
    const MapRecord* map = static_cast<const MapRecord*>(PropGet(kPropSlotMap));
    SetMargin(map && map->visData ? MapVisDataMargin(static_cast<const MapVisData*>(map->visData))
                                  : kDefaultMargin);
    s_vis.stale = 1;
}

// ---- Debug view ----------------------------------------------------------
// A picture of both sets around the eye: a 64 x 64 texture whose texel
// (16 + dx, 16 + dy) paints the block dx, dy from the eye block (|dx|,
// |dy| <= 16), on a quad of 64 x 64 blocks 300 units under the eye, and
// the outline of the window as four strips one block wide.

constexpr uint32_t kDebugSide = 64;
constexpr int32_t kDebugReach = 16;
constexpr float kDebugBelowEye = 300;
constexpr uint16_t kDebugNone = 0xF800, kDebugLand = 0x07E0, kDebugWater = 0x001F;
constexpr uint32_t kDebugOutline = 0xFFFFFF00;  // yellow, opaque

static struct {
    HGrTexture texture;
    HGrModel models[5];  // the painted quad, then the outline
} s_debug;

static void ReleaseDebugModels() {
    for (HGrModel& m : s_debug.models) {
        if (m)
            HandleClose(m);
        m = nullptr;
    }
    if (s_debug.texture)
        HandleClose(s_debug.texture);
    s_debug.texture = nullptr;
}

void MapVisRelease() {
    ReleaseDebugModels();
}

static bool LevelZeroBit(uint32_t set, int32_t bx, int32_t by) {
    if (bx < 0 || by < 0 || bx >= kBlocks || by >= kBlocks)
        return false;
    const uint32_t* words = MapVisGetLevel(set, 0, nullptr) + uint32_t(by) * LevelWords(0);
    return words[uint32_t(bx) / 32] >> (uint32_t(bx) % 32) & 1;
}

void MapVisDebugUpdate(float eyeZ) {
    const MapRecord* map = static_cast<const MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);
    if (!GrDeviceExists())
        return;
    ReleaseDebugModels();
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_RGB_565, {kDebugSide, kDebugSide}, 1, nullptr);
    auto* texels = reinterpret_cast<uint16_t*>(image[0]);
    memset(texels, 0, kDebugSide * kDebugSide * sizeof(uint16_t));
    for (int32_t dy = -kDebugReach; dy <= kDebugReach; ++dy)
        for (int32_t dx = -kDebugReach; dx <= kDebugReach; ++dx) {
            const int32_t bx = s_vis.eyeBlockX + dx, by = s_vis.eyeBlockY + dy;
            const bool land = LevelZeroBit(0, bx, by), water = LevelZeroBit(1, bx, by);
            texels[uint32_t(dy + kDebugReach) * kDebugSide + uint32_t(dx + kDebugReach)] =
                uint16_t((land ? kDebugLand : 0) | (water ? kDebugWater : 0) | (!land && !water ? kDebugNone : 0));
        }
    s_debug.texture = GrTextureCreate(image, IMG_FORMAT_RGB_565, {kDebugSide, kDebugSide}, 1, 0x10);
    GrImageFree(image);
    if (!s_debug.texture)
        return;
    const uint32_t op = 0;
    HGrMaterial painted = GrMaterialCreate(1, &s_debug.texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HGrMaterial outline = GrBuildSolidMaterialDefault(kDebugOutline);
    const float* rect = map->params.rect;
    const float block = 2 * kCellSize, z = eyeZ + kDebugBelowEye;
    // West and north edges of window block (bx, by).
    auto x = [&](int32_t bx) { return rect[0] + float(s_vis.column0 + 2 * bx) * kCellSize; };
    auto y = [&](int32_t by) { return rect[3] - float(s_vis.row0 + 2 * by) * kCellSize; };
    const float qx = x(s_vis.eyeBlockX - kDebugReach), qy = y(s_vis.eyeBlockY - kDebugReach);
    if (painted)
        s_debug.models[0] = GrBuildQuadModel(qx, qy - block * kDebugSide, qx + block * kDebugSide, qy, 1, z, painted);
    if (outline) {
        const float w0 = x(0), w1 = x(kBlocks), n = y(0), so = y(kBlocks);
        s_debug.models[1] = GrBuildQuadModel(w0, so, w0 + block, n, 1, z, outline);
        s_debug.models[2] = GrBuildQuadModel(w1 - block, so, w1, n, 1, z, outline);
        s_debug.models[3] = GrBuildQuadModel(w0, n - block, w1, n, 1, z, outline);
        s_debug.models[4] = GrBuildQuadModel(w0, so, w1, so + block, 1, z, outline);
    }
    // The models hold their materials.
    if (painted)
        HandleClose(painted);
    if (outline)
        HandleClose(outline);
}

void MapVisDebugAddModels(Array<HHandle>* list) {
    ASSERT(list);
    for (HGrModel m : s_debug.models)
        if (m)
            list->Add(m);
}

HHandle MapVisDebugTexture() {
    return s_debug.texture;
}

const uint32_t* MapGetVisibility(uint32_t set, uint32_t level, const uint32_t** end) {
    return MapVisGetLevel(set, level, end);
}

void MapToggleVisDebug() {
    MapVisSetVisDataEnabled(s_vis.visDataDisabled);
    MapVisReset();
}

void MapVisFillAll() {
    memset(s_vis.sets, 0xff, sizeof s_vis.sets);
    s_vis.levelsStale = 1;
}

void MapVisClearAll() {
    memset(s_vis.sets, 0, sizeof s_vis.sets);
    s_vis.levelsStale = 1;
}

uint32_t MapVisRowWords(uint32_t level) {
    ASSERT(level < kMapVisLevels);
    return LevelWords(level);
}

const uint32_t* MapVisGetLevel(uint32_t set, uint32_t level, const uint32_t** end) {
    ASSERT(set < 2 && level < kMapVisLevels);
    const uint32_t* words = s_vis.sets[set] + LevelOffset(level);
    if (end)
        *end = words + LevelWords(level) * LevelSide(level);
    return words;
}

// ---- VisData ---------------------------------------------------------

struct MapVisData {
    float margin;
    uint32_t columns, rows;
    uint32_t size;  // of the table
    uint8_t* table;
};

constexpr uint32_t kVisDataSignature = 0x44534956;  // "VISD"
constexpr uint32_t kVisDataHeader = 16;
constexpr uint32_t kNoEntry = 0xffffffff;

static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static float ReadF32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

// Walks the run-length bytes of the entry at offset, calling put for each
// run of blocks (first block, count, byte). False when the bytes run past
// the table or do not describe exactly 256 blocks.
template <class Put>
static bool DecodeEntry(const uint8_t* table, uint32_t size, uint32_t offset, Put put) {
    if (offset >= size || size - offset < 8)
        return false;
    uint32_t p = offset + 8;
    uint32_t blocks = 0;
    int32_t previous = -1;  // no byte that a repetition could match
    while (blocks < 256) {
        if (p >= size)
            return false;
        uint8_t b = table[p++];
        if (int32_t(b) == previous) {
            if (p >= size)
                return false;
            uint32_t run = 1u + table[p++];
            if (run > 256 - blocks)
                return false;
            put(blocks, run, b);
            blocks += run;
            previous = -1;  // the byte after a count is never a repetition
        } else {
            put(blocks, 1, b);
            blocks += 1;
            previous = b;
        }
    }
    return true;
}

MapVisData* MapVisDataImport(const float rect[4], uint32_t size, const uint8_t* data, bool* refused) {
    ASSERT(rect && (data || !size) && refused);
    *refused = false;
    if (size < kVisDataHeader) {
        LogPrintfA(2, "MapVisDataImport(): chunk of %u bytes", size);
        return nullptr;
    }
    if (ReadU32(data) != kVisDataSignature || ReadU32(data + 4) != 0) {
        LogPrintfA(2, "MapVisDataImport(): signature %#x, version %u", ReadU32(data), ReadU32(data + 4));
        return nullptr;
    }
    uint32_t n = ReadU32(data + 12);
    if (n > size - kVisDataHeader) {
        LogPrintfA(2, "MapVisDataImport(): table of %u bytes runs past the chunk's %u", n, size);
        return nullptr;
    }
    float margin = ReadF32(data + 8);
    if (!std::isfinite(margin)) {
        LogPrintfA(2, "MapVisDataImport(): margin is not a number");
        return nullptr;
    }
    const uint8_t* table = data + kVisDataHeader;
    // The chunk grid of the map, rounded up; a rectangle that gives no
    // sensible count is the map's fault, but the table must still fit it.
    float width = std::max(0.0f, std::ceil((rect[2] - rect[0]) / kChunkSize));
    float height = std::max(0.0f, std::ceil((rect[3] - rect[1]) / kChunkSize));
    uint64_t chunks = uint64_t(width) * uint64_t(height);
    // Every entry is checked here once, so that the merge, which runs in
    // the frame, never meets a bad one.
    if (chunks > n / 4) {
        LogPrintfA(2, "MapVisDataImport(): %u bytes hold no offset table for %u chunks", n, uint32_t(chunks));
        *refused = true;
        return nullptr;
    }
    for (uint32_t i = 0; i < chunks; ++i) {
        uint32_t offset = ReadU32(table + 4 * i);
        if (offset == kNoEntry)
            continue;
        if (!DecodeEntry(table, n, offset, [](uint32_t, uint32_t, uint8_t) {})) {
            LogPrintfA(2, "MapVisDataImport(): entry %u at %u does not describe 256 blocks within the table", i,
                       offset);
            *refused = true;
            return nullptr;
        }
    }
    auto* visData = static_cast<MapVisData*>(MEM_ALLOC(sizeof(MapVisData), 2));
    visData->margin = margin;
    visData->columns = uint32_t(width);
    visData->rows = uint32_t(height);
    visData->size = n;
    visData->table = n ? static_cast<uint8_t*>(MEM_ALLOC_COPY(table, n, 0)) : nullptr;
    SetMargin(margin);
    return visData;
}

void MapVisDataDestroy(MapVisData* visData) {
    if (!visData)
        return;
    MemFree(visData->table);
    MemFree(visData);
}

float MapVisDataMargin(const MapVisData* visData) {
    ASSERT(visData);
    return visData->margin;
}

void MapVisDataMerge(const MapVisData* visData, uint32_t chunkColumn, uint32_t chunkRow, float tops[256]) {
    ASSERT(visData && tops);
    if (chunkColumn >= visData->columns || chunkRow >= visData->rows)
        return;
    uint32_t offset = ReadU32(visData->table + 4 * (chunkColumn + visData->columns * chunkRow));
    if (offset == kNoEntry)
        return;
    float base = ReadF32(visData->table + offset);
    float scale = ReadF32(visData->table + offset + 4);
    bool whole = DecodeEntry(visData->table, visData->size, offset, [&](uint32_t first, uint32_t count, uint8_t b) {
        if (!b)
            return;
        float value = float(b) * scale + base;
        for (uint32_t i = first; i < first + count; ++i)
            tops[i] = std::min(tops[i], value);
    });
    ASSERT(whole);  // the import checked every entry
}

uint32_t MapVisDataKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map);
    map->visData = nullptr;
    return 1;
}

void MapVisDataKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    MapVisDataDestroy(static_cast<MapVisData*>(map->visData));
    map->visData = nullptr;
}

// A chunk whose entries do not hold together loads without VisData: the
// land is then tested from the terrain alone, which is only less tight.
uint32_t MapVisDataKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                              const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map);
    MapVisDataDestroy(static_cast<MapVisData*>(map->visData));
    map->visData = nullptr;
    if (!data)
        return 1;
    bool refused = false;
    map->visData = MapVisDataImport(map->params.rect, size, data, &refused);
    return map->visData || refused ? 1 : 0;
}

// ---- Block heights ---------------------------------------------------

static BlockHeights& Block(int32_t x, int32_t y) { return s_vis.blocks[y * kBlockStride + x]; }

static const CacheEntry& CachedChunk(const MapRecord* map, uint32_t column, uint32_t row) {
    CacheEntry& entry = s_vis.cache[(row % kCacheSide) * kCacheSide + column % kCacheSide];
    if (entry.valid && entry.column == column && entry.row == row)
        return entry;
    static float samples[kChunkSamples * kChunkSamples];
    if (!s_vis.heights || !s_vis.heights(map, column, row, samples))
        std::fill(std::begin(samples), std::end(samples), 0.0f);
    const float margin = MapVisGetMargin();
    float tops[kBlocksPerChunk * kBlocksPerChunk];
    for (int32_t by = 0; by < kBlocksPerChunk; ++by) {
        for (int32_t bx = 0; bx < kBlocksPerChunk; ++bx) {
            // A block spans 3 x 3 samples, its edges shared with the next.
            float top = INFINITY, bottom = -INFINITY;
            for (int32_t sy = 2 * by; sy <= 2 * by + 2; ++sy) {
                for (int32_t sx = 2 * bx; sx <= 2 * bx + 2; ++sx) {
                    // Below the water plane the land counts as the plane.
                    float z = std::min(samples[sy * kChunkSamples + sx], 0.0f);
                    top = std::min(top, z);
                    bottom = std::max(bottom, z);
                }
            }
            tops[by * kBlocksPerChunk + bx] = top - margin;
            entry.blocks[by * kBlocksPerChunk + bx].bottom = bottom;
        }
    }
    if (!s_vis.visDataDisabled && map->visData)
        MapVisDataMerge(static_cast<const MapVisData*>(map->visData), column, row, tops);
    entry.chunkTop = INFINITY;
    for (int32_t i = 0; i < kBlocksPerChunk * kBlocksPerChunk; ++i) {
        entry.blocks[i].top = tops[i];
        entry.chunkTop = std::min(entry.chunkTop, tops[i]);
    }
    entry.valid = 1;
    entry.column = column;
    entry.row = row;
    return entry;
}

static void BuildWindow(const MapRecord* map) {
    const float* rect = map->params.rect;
    const int32_t chunkColumns = int32_t(std::ceil((rect[2] - rect[0]) / kChunkSize));
    const int32_t chunkRows = int32_t(std::ceil((rect[3] - rect[1]) / kChunkSize));
    s_vis.highest = INFINITY;
    for (int32_t cy = 0; cy < kWindowChunks; ++cy) {
        for (int32_t cx = 0; cx < kWindowChunks; ++cx) {
            int32_t column = s_vis.column0 / kCellsPerChunk + cx;
            int32_t row = s_vis.row0 / kCellsPerChunk + cy;
            bool inside = column >= 0 && column < chunkColumns && row >= 0 && row < chunkRows;
            const CacheEntry* entry = inside ? &CachedChunk(map, uint32_t(column), uint32_t(row)) : nullptr;
            if (entry)
                s_vis.highest = std::min(s_vis.highest, entry->chunkTop);
            for (int32_t by = 0; by < kBlocksPerChunk; ++by) {
                BlockHeights* out = &Block(cx * kBlocksPerChunk, cy * kBlocksPerChunk + by);
                for (int32_t bx = 0; bx < kBlocksPerChunk; ++bx)
                    out[bx] = entry ? entry->blocks[by * kBlocksPerChunk + bx] : BlockHeights{kWall, kWall};
            }
        }
    }
    for (int32_t i = 0; i < kBlocks; ++i) {
        Block(i, 0) = Block(i, kBlocks - 1) = Block(0, i) = Block(kBlocks - 1, i) = {-INFINITY, -INFINITY};
    }
}

// ---- Sweep -----------------------------------------------------------

static void Mark(uint32_t set, int32_t x, int32_t y) {
    s_vis.swept[set][y * LevelWords(0) + x / 32] |= 1u << (x % 32);
}

struct Line {
    float h;      // the sight line's height at the last step
    float slope;  // per block
    float eye;
    float limit;
    int32_t d;
    int32_t nearestHidden;
    bool water;
    bool done;
};

// Tests one block against the line; false when the line has risen above
// all terrain.
static bool TestBlock(Line* line, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= kBlocks || y >= kBlocks)
        return false;
    const BlockHeights& block = Block(x, y);
    if (line->h <= block.top) {
        // Wholly below the sight line.
        line->nearestHidden = std::min(line->nearestHidden, line->d);
        return true;
    }
    if (line->h > block.bottom) {
        // The line runs below the block's lowest point: it now grazes it.
        line->h = block.bottom;
        line->slope = (block.bottom - line->eye) / float(line->d);
        if (line->h <= line->limit)
            return false;
    }
    if (line->h >= s_vis.threshold)
        line->water = true;
    Mark(0, x, y);
    if (line->water)
        Mark(1, x, y);
    return true;
}

// Bresenham over the major axis from one block to another; answers the
// distance of the nearest hidden block met (large when none).
static int32_t Trace(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Line line = {INFINITY, INFINITY, s_vis.eyeValue, std::min(s_vis.highest - 1, s_vis.eyeValue), 0, INT32_MAX,
                 false, false};
    int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    bool xMajor = dx >= dy;
    int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int32_t x = x0, y = y0, error = 0;
    for (int32_t i = 0; i < major; ++i) {
        if (xMajor)
            x += sx;
        else
            y += sy;
        line.d += 1;
        line.h += line.slope;
        if (line.h <= line.limit)
            break;
        if (!TestBlock(&line, x, y))
            break;
        error += minor;
        if (2 * error >= major) {
            error -= major;
            if (xMajor)
                y += sy;
            else
                x += sx;
            // The block beside the line at the new minor position.
            if (!TestBlock(&line, x, y))
                break;
        }
    }
    return line.nearestHidden;
}

static void Sweep() {
    memset(s_vis.swept, 0, sizeof s_vis.swept);
    const int32_t ex = s_vis.eyeBlockX, ey = s_vis.eyeBlockY;
    const int32_t last = kBlocks - 1;
    // Once around the border, from the eye's row on the east side, north,
    // west, south, east and north again.
    const int32_t steps = 4 * last;
    int32_t bx = last, by = ey;
    bool previousNear = false;
    for (int32_t step = 0; step < steps; ++step) {
        int32_t a = (bx > ex || (bx == ex && by < ey)) ? 1 : 0;
        int32_t b = (by < ey || (by == ey && bx < ex)) ? 1 : 0;
        bool near = Trace(ex + 1 - b, ey + 1 - a, bx + b, by + a) < kNearHidden;
        if (near || previousNear)
            Trace(ex + b, ey + a, bx + 1 - b, by + 1 - a);
        previousNear = near;
        // The next border block, counter-clockwise on the map.
        if (bx == last && by > 0)
            --by;
        else if (by == 0 && bx > 0)
            --bx;
        else if (bx == 0 && by < last)
            ++by;
        else
            ++bx;
    }
}

// The bits of [first, end) that fall in word w of a row.
static uint32_t SpanMask(int32_t first, int32_t end, int32_t w) {
    int32_t lo = std::max(first, 32 * w), hi = std::min(end, 32 * w + 32);
    if (hi <= lo)
        return 0;
    uint32_t count = uint32_t(hi - lo);
    uint32_t bits = count == 32 ? ~0u : (1u << count) - 1;
    return bits << (lo - 32 * w);
}

// 16 bits, each the OR of a pair of neighbouring bits of v.
static uint32_t PairsOr(uint32_t v) {
    uint32_t t = (v | (v >> 1)) & 0x55555555u;
    t = (t | (t >> 1)) & 0x33333333u;
    t = (t | (t >> 2)) & 0x0f0f0f0fu;
    t = (t | (t >> 4)) & 0x00ff00ffu;
    return (t | (t >> 8)) & 0x0000ffffu;
}

// Level 0 is the swept bits within the rows' spans of the view; each level
// above ORs 2 x 2 bits of the one below. Bits past a level's side stay 0.
static void BuildLevels() {
    for (uint32_t set = 0; set < 2; ++set) {
        uint32_t* level0 = s_vis.sets[set];
        const uint32_t rowWords = LevelWords(0);
        for (int32_t row = 0; row < kBlocks; ++row) {
            const int32_t first = std::max(0, s_vis.spans[row][0]);
            const int32_t end = std::min(kBlocks, s_vis.spans[row][1]);
            for (uint32_t w = 0; w < rowWords; ++w)
                level0[row * rowWords + w] = s_vis.swept[set][row * rowWords + w] & SpanMask(first, end, int32_t(w));
        }
        for (uint32_t level = 1; level < kMapVisLevels; ++level) {
            const uint32_t* below = s_vis.sets[set] + LevelOffset(level - 1);
            uint32_t* out = s_vis.sets[set] + LevelOffset(level);
            const uint32_t side = LevelSide(level), words = LevelWords(level), belowWords = LevelWords(level - 1);
            for (uint32_t y = 0; y < side; ++y) {
                const uint32_t* a = below + 2 * y * belowWords;
                const uint32_t* b = a + belowWords;
                for (uint32_t w = 0; w < words; ++w) {
                    uint32_t lo = 2 * w < belowWords ? a[2 * w] | b[2 * w] : 0;
                    uint32_t hi = 2 * w + 1 < belowWords ? a[2 * w + 1] | b[2 * w + 1] : 0;
                    out[y * words + w] = PairsOr(lo) | PairsOr(hi) << 16;
                }
            }
        }
    }
}

// The view's spans, as window columns per window row (row 0 the north).
static void CullRows() {
    for (auto& span : s_vis.spans) {
        span[0] = 0;
        span[1] = kBlocks;
    }
    if (!s_vis.cullRows && !GrDeviceExists())
        return;
    const MapRecord* map = static_cast<const MapRecord*>(PropGet(kPropSlotMap));
    const float* rect = map->params.rect;
    const float blockSize = 2 * kCellSize;
    float originX = rect[0] + float(s_vis.column0) * kCellSize;
    float topY = rect[3] - float(s_vis.row0) * kCellSize;
    int32_t originColumn = int32_t(std::lround(originX / blockSize));
    int32_t top = int32_t(std::lround(topY / blockSize));
    static int32_t south[kMapVisBlocks][2];
    if (s_vis.cullRows) {
        s_vis.cullRows(originColumn, top - kBlocks, top, south);
    } else {
        const float cell[2] = {blockSize, blockSize};
        const int32_t rows[2] = {top - kBlocks, top};
        GrCullGrid(cell, rows, south, nullptr);
    }
    for (int32_t i = 0; i < kBlocks; ++i) {
        // An end beyond the window keeps the rest of the row; an empty
        // span clears it.
        const int32_t* span = south[kBlocks - 1 - i];
        if (span[1] <= span[0]) {
            s_vis.spans[i][0] = s_vis.spans[i][1] = 0;
            continue;
        }
        s_vis.spans[i][0] = std::max(0, span[0] - originColumn);
        s_vis.spans[i][1] = std::max(0, span[1] - originColumn);
    }
}

uint32_t MapVisUpdate(uint32_t* changed, uint32_t* waterVisible, float eyeX, float eyeY, float eyeZ,
                      float waterThreshold) {
    ASSERT(changed && waterVisible);
    const MapRecord* map = static_cast<const MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);
    const float* rect = map->params.rect;
    *changed = 0;
    float x = std::clamp(eyeX, rect[0], rect[2]);
    float y = std::clamp(eyeY, rect[1], rect[3]);
    int32_t eyeColumn = int32_t(std::floor((x - rect[0]) / kCellSize));
    int32_t eyeRow = int32_t(std::floor((rect[3] - y) / kCellSize));
    int32_t column0 = (eyeColumn / kCellsPerChunk - 12) * kCellsPerChunk;
    int32_t row0 = (eyeRow / kCellsPerChunk - 12) * kCellsPerChunk;
    bool sweep = s_vis.stale != 0;
    if (s_vis.stale || column0 != s_vis.column0 || row0 != s_vis.row0) {
        s_vis.column0 = column0;
        s_vis.row0 = row0;
        BuildWindow(map);
        *changed = 1;
    }
    int32_t bx = std::clamp((eyeColumn - column0) / 2, 1, kBlocks - 2);
    int32_t by = std::clamp((eyeRow - row0) / 2, 1, kBlocks - 2);
    ASSERT(bx >= 192 && bx <= 207 && by >= 192 && by <= 207);
    if (sweep || bx != s_vis.eyeBlockX || by != s_vis.eyeBlockY || eyeZ < s_vis.eyeValue ||
        waterThreshold != s_vis.threshold) {
        s_vis.eyeBlockX = bx;
        s_vis.eyeBlockY = by;
        s_vis.eyeValue = eyeZ - kEyeRise;
        s_vis.threshold = waterThreshold;
        *changed = 1;
        Sweep();
    }
    s_vis.stale = 0;
    CullRows();
    // A camera standing still, seen the same way, leaves the sets alone.
    if (*changed || s_vis.levelsStale || memcmp(s_vis.spans, s_vis.builtSpans, sizeof s_vis.spans)) {
        BuildLevels();
        memcpy(s_vis.builtSpans, s_vis.spans, sizeof s_vis.spans);
        s_vis.levelsStale = 0;
    }
    const uint32_t* end;
    const uint32_t* words = MapVisGetLevel(1, 0, &end);
    *waterVisible = std::any_of(words, end, [](uint32_t w) { return w != 0; }) ? 1 : 0;
    return *waterVisible;
}
