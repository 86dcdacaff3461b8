/*
 * Keeps strip models for the map chunks around the camera and animates their waves. ShrUpdate
 * first moves the window. MoveWindow clamps the camera to the map and finds its chunk; when that
 * chunk changes, Recentre releases the cells that leave, moves the kept ones to their new grid
 * slots and builds the entering ones with BuildCell. BuildCell makes one textured part per
 * overlapping chain, a model A and its clone B. Animate then advances the time and sets each
 * part's texture offset and colour from ShrWave, using the colour that ShrSetLighting stores. The
 * collect functions hand out the window's models that a visibility mask shows, and the kind
 * functions keep the context in the map record's shore slot.
 */
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "ImgMem.h"
#include "Log.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "Mem.h"
#include "RtlMath.h"
#include "ShrLocal.h"
#include "Str.h"
#include <cmath>

// Bits of materialFlags: the probe not yet done, and the staged material accepted.
constexpr uint32_t kMaterialUnprobed = 1, kMaterialStagedWorks = 2;
constexpr uint32_t kMaterialFlags = 64, kMaterialSort = 6;
constexpr float kLayerBShift = -0.65f;  // layer B's texture runs beside layer A's
constexpr float kVisCell = 96;          // the visibility's sample step
constexpr int32_t kVisHalf = 12;        // the camera's chunk in the 25 x 25 grid
constexpr uint32_t kVisSide = 25;

ShrContext* ShrCreate(const float rect[4]) {
    ASSERT(rect);
    auto* context = new ShrContext;
    ShrMap& m = context->map;
    MemCopy(m.rect, rect, sizeof(m.rect));
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // A 12288-unit-wide map has 4 columns.
    m.columns = int32_t(std::lround(width / kShrChunkSize));
    m.rows = int32_t(std::lround(height / kShrChunkSize));
    // Outside the map, so that the first update builds the window.
    m.camera[0] = rect[0] - width;
    m.camera[1] = rect[3] + height;
    m.camera[2] = 0;
    // An empty window, so the first Recentre releases nothing.
    m.window = {0, 0, 0, 0};
    for (ShrCell& cell : m.cells)
        cell.layerA = cell.layerB = nullptr;
    m.time = 0;
    m.colour[0] = m.colour[1] = m.colour[2] = 255;
    m.lightDirection[0] = m.lightDirection[1] = m.lightDirection[2] = 0;
    m.materialFlags = kMaterialUnprobed;
    return context;
}

// Leaves the cell as BuildCell expects to find it.
static void ReleaseCell(ShrCell* cell) {
    HandleCloseIfSet(cell->layerA);
    HandleCloseIfSet(cell->layerB);
    cell->layerA = cell->layerB = nullptr;
    cell->periods.Clear();
}

void ShrDestroy(ShrContext* context) {
    if (!context)
        return;
    for (ShrCell& cell : context->map.cells)
        ReleaseCell(&cell);
    ShrFreeChains(context);
    delete context;
}

// Cells are indexed from the window's south-west corner. The window spans at most 10 chunks a
// side, which fits the 11-slot grid.
static ShrCell* CellAt(ShrMap* m, int32_t x, int32_t y) {
    const int32_t cx = x - m->window.x0, cy = y - m->window.y0;
    ASSERT(cx >= 0 && cy >= 0 && cx < int32_t(kShrGridSide) && cy < int32_t(kShrGridSide));
    return &m->cells[uint32_t(cx) + uint32_t(cy) * kShrGridSide];
}

// Reads the image once per chain. On failure the 128 fallback keeps ShrBuildStrip's nonzero size
// precondition.
static void TextureSize(ShrChain* chain) {
    if (chain->textureWidth)
        return;
    ImgBuffer image = nullptr;
    uint32_t* palette = nullptr;
    ImgFormat format;
    ImgSize size = {0, 0};
    uint32_t levels = 0;
    if (GrImageReadFile(chain->texture, &image, &palette, &format, &size, &levels) && size.width && size.height) {
        chain->textureWidth = size.width;
        chain->textureHeight = size.height;
    } else {
        LogPrintfA(2, "Could not get texture dimensions for shore texture.\n");
        chain->textureWidth = chain->textureHeight = kShrFallbackTextureSide;
    }
    ImgFree(image);
    ImgFree(palette);
}

// The staged material is offered to the device once per context; when
// the device turns it down (or there is none) every later strip takes the
// plain one.
static HGrMaterial MakeMaterial(ShrMap* m, HGrTexture texture, uint32_t part) {
    // Both transform indices are the part number.
    const int32_t transform[2] = {int32_t(part), int32_t(part)};
    // Nonzero while unprobed or after a successful probe; a failed probe clears it, and every
    // later strip takes the plain material.
    if (m->materialFlags) {
        static const uint32_t kBlends[1] = {7}, kCounts[1] = {2}, kArgs[2] = {3075, 12}, kColour[2] = {13, 13},
                              kAlpha[2] = {13, 13}, kStageFlags[2] = {10496, 0};
        const HGrTexture textures[2] = {texture, nullptr};
        HGrMaterial staged = GrMaterialCreateStaged(1, kBlends, kCounts, 2, kArgs, textures, kColour, kAlpha,
                                                    kStageFlags, nullptr, transform, kMaterialFlags, kMaterialSort);
        if (m->materialFlags & kMaterialUnprobed) {
            m->materialFlags &= ~kMaterialUnprobed;
            if (staged && GrDeviceExists() && GrDevicePreloadMaterial(nullptr, staged)) {
                m->materialFlags |= kMaterialStagedWorks;
            } else {
                HandleCloseIfSet(staged);
                staged = nullptr;
                m->materialFlags &= ~kMaterialStagedWorks;
            }
        }
        // A staged material that fails to be created after a good probe also falls back to the
        // plain one.
        if (staged)
            return staged;
    }
    static const uint32_t kOps[1] = {7}, kStageFlags[1] = {0x2962};
    return GrMaterialCreate(1, &texture, kOps, kStageFlags, nullptr, transform, kMaterialFlags, kMaterialSort);
}

static void BuildCell(ShrContext* context, int32_t x, int32_t y) {
    ShrMap* m = &context->map;
    ShrCell* cell = CellAt(m, x, y);
    ASSERT(!cell->layerA && !cell->layerB && cell->periods.Empty());
    // The chunk's rectangle; for example, x = 2 spans from rect[0] + 6144 to rect[0] + 9216.
    const float rect[4] = {float(x) * kShrChunkSize + m->rect[0], float(y) * kShrChunkSize + m->rect[1],
                           float(x) * kShrChunkSize + m->rect[0] + kShrChunkSize,
                           float(y) * kShrChunkSize + m->rect[1] + kShrChunkSize};
    Array<HGrGeoset> geosets(8);
    Array<HGrMaterial> materials(8);
    for (ShrChain* chain : context->chains) {
        // Overlap with area: a chain whose points share one x or one y has
        // none and makes no strip.
        const float w = std::fmin(chain->rect[2], rect[2]) - std::fmax(chain->rect[0], rect[0]);
        const float h = std::fmin(chain->rect[3], rect[3]) - std::fmax(chain->rect[1], rect[1]);
        if (!(w > 0 && h > 0))
            continue;
        TextureSize(chain);
        Array<ShrVertex> vertices(64);
        Array<uint16_t> indices(192);
        if (!ShrBuildStrip(chain, rect, &vertices, &indices))
            continue;
        HGrGeoset geoset = GrGeosetCreate(vertices.Count(), kShrVertexFormat, vertices.Data(), indices.Count(),
                                          indices.Data(), 0);
        HGrTexture texture = GrTextureLoad(chain->texture, 0);
        // The part number is the count of parts made so far, so materials, transforms and periods
        // stay in part order.
        HGrMaterial material = geoset && texture ? MakeMaterial(m, texture, geosets.Count()) : nullptr;
        HandleCloseIfSet(texture);
        if (!material) {
            HandleCloseIfSet(geoset);
            continue;
        }
        geosets.Add(geoset);
        materials.Add(material);
        // The period is 1 / rate: a rate of 0.25 gives 4, and a rate of 0 gives 0, no motion.
        cell->periods.Add(chain->waveRate != 0 ? 1 / chain->waveRate : 0);
    }
    if (!geosets.Empty()) {
        cell->layerA = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
        if (cell->layerA) {
            cell->layerB = GrModelClone(cell->layerA);
            GrModelSetTransform(cell->layerA, 0);
            if (cell->layerB)
                GrModelSetTransform(cell->layerB, 0);
        } else {
            // With no model the cell stays empty, which keeps periods in step with its parts.
            cell->periods.Clear();
        }
    }
    // The models hold what they need.
    for (HGrGeoset g : geosets)
        HandleClose(g);
    for (HGrMaterial material : materials)
        HandleClose(material);
}

static bool Inside(const ShrWindow& w, int32_t x, int32_t y) {
    return x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1;
}

// Arrays move bitwise (Array.h), so a cell's record can change places.
static void SwapCells(ShrCell* a, ShrCell* b) {
    // Swapping as bytes runs no Array copy or destructor, so each cell's arrays keep one owner.
    uint8_t t[sizeof(ShrCell)];
    MemCopy(t, a, sizeof(ShrCell));
    MemCopy(a, b, sizeof(ShrCell));
    MemCopy(b, t, sizeof(ShrCell));
}

static void Recentre(ShrContext* context, int32_t cx, int32_t cy) {
    ShrMap* m = &context->map;
    const int32_t reach = int32_t(kShrWindowReach);
    // Five chunks on each side of the camera's chunk, ends exclusive, clamped to the map. For
    // example, cx = 1 with 4 columns gives 0 to 4.
    ShrWindow next = {cx - reach > 0 ? cx - reach : 0, cy - reach > 0 ? cy - reach : 0,
                      cx + reach < m->columns ? cx + reach : m->columns, cy + reach < m->rows ? cy + reach : m->rows};
    if (next.x0 >= next.x1 || next.y0 >= next.y1)
        next = {0, 0, 0, 0};
    const ShrWindow old = m->window;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    // Release what leaves, move the kept cells to their new places in the
    // grid, then build what enters.
    for (int32_t y = old.y0; y < old.y1; ++y)
        for (int32_t x = old.x0; x < old.x1; ++x)
            if (!Inside(next, x, y))
                ReleaseCell(CellAt(m, x, y));
    // The kept cells are swapped into a scratch grid at their new slots, and then the whole grid
    // is exchanged. The scratch grid ends up holding only released or empty cells, so deleting it
    // frees no handles.
    ShrCell* moved = new ShrCell[kShrGridSide * kShrGridSide];
    for (uint32_t i = 0; i < kShrGridSide * kShrGridSide; ++i)
        moved[i].layerA = moved[i].layerB = nullptr;
    for (int32_t y = next.y0; y < next.y1; ++y)
        for (int32_t x = next.x0; x < next.x1; ++x)
            if (Inside(old, x, y))
                SwapCells(&moved[uint32_t(x - next.x0) + uint32_t(y - next.y0) * kShrGridSide], CellAt(m, x, y));
    for (uint32_t i = 0; i < kShrGridSide * kShrGridSide; ++i)
        SwapCells(&moved[i], &m->cells[i]);
    delete[] moved;
    // Set before building, since CellAt indexes by the current window.
    m->window = next;
    for (int32_t y = next.y0; y < next.y1; ++y)
        for (int32_t x = next.x0; x < next.x1; ++x)
            if (!Inside(old, x, y))
                BuildCell(context, x, y);
}

static int32_t ChunkOf(float value, float origin) {
    // Floor sends positions west or south of the map to negative chunks.
    return int32_t(std::floor((value - origin) / kShrChunkSize));
}

static void MoveWindow(ShrContext* context, const float camera[3]) {
    ShrMap* m = &context->map;
    const float x = std::fmin(std::fmax(camera[0], m->rect[0]), m->rect[2]);
    const float y = std::fmin(std::fmax(camera[1], m->rect[1]), m->rect[3]);
    // An unchanged x and y also leaves the stored z as it was.
    if (x == m->camera[0] && y == m->camera[1])
        return;
    const int32_t oldX = ChunkOf(m->camera[0], m->rect[0]), oldY = ChunkOf(m->camera[1], m->rect[1]);
    m->camera[0] = x;
    m->camera[1] = y;
    m->camera[2] = camera[2];
    const int32_t cx = ChunkOf(x, m->rect[0]), cy = ChunkOf(y, m->rect[1]);
    if (cx != oldX || cy != oldY)
        Recentre(context, cx, cy);
}

static uint32_t PartColour(const ShrMap* m, float alpha) {
    // Alpha 0 to 1 becomes a byte: 0.5 gives 127.
    const float a = std::fmin(std::fmax(alpha * 255, 0.0f), 255.0f);
    // The graphics layer's colour word: blue, green, red, alpha bytes.
    return uint32_t(std::floor(a)) << 24 | uint32_t(m->colour[0]) << 16 | uint32_t(m->colour[1]) << 8 |
           m->colour[2];
}

static void ApplyWave(const ShrMap* m, HGrModel model, uint32_t part, double phase, float shift) {
    float offset = 0, alpha = 0;
    ShrWave(phase, &offset, &alpha);
    // Pushed and popped so that the caller's texture matrix survives; the model takes the matrix
    // current at GrModelSetTextureTransform.
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    GrTransformTranslate(kGrTransformTexture, {shift, offset, 0});
    GrModelSetTextureTransform(model, part);
    GrTransformPop(kGrTransformTexture, 1);
    GrModelSetPartColor(model, part, PartColour(m, alpha));
}

static void Animate(ShrContext* context, float timeStep, float waterLevel) {
    ShrMap* m = &context->map;
    m->time += double(timeStep);
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    // z grows downwards: water above height 0 lifts the strips to it.
    GrTransformTranslate(kGrTransformWorld, {0, 0, waterLevel < 0 ? waterLevel : 0});
    for (ShrCell& cell : m->cells) {
        if (!cell.layerA)
            continue;
        // The world matrix, with the water lift, is applied to every model each frame.
        GrModelSetTransform(cell.layerA, 0);
        if (cell.layerB)
            GrModelSetTransform(cell.layerB, 0);
        for (uint32_t i = 0; i < cell.periods.Count(); ++i) {
            double a = 0, b = 0;
            // Layer B runs half a period behind and is shifted sideways by kLayerBShift.
            ShrPhases(m->time, cell.periods[i], &a, &b);
            ApplyWave(m, cell.layerA, i, a, 0);
            if (cell.layerB)
                ApplyWave(m, cell.layerB, i, b, kLayerBShift);
        }
    }
    GrTransformPop(kGrTransformWorld, 1);
}

void ShrUpdate(ShrContext* context, const float camera[3], float timeStep, float waterLevel) {
    ASSERT(context && camera);
    MoveWindow(context, camera);
    Animate(context, timeStep, waterLevel);
}

void ShrSetLighting(ShrContext* context, const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                    const uint8_t ambient[3], float ambientIntensity) {
    ASSERT(context && direction && diffuse && ambient);
    ShrMap* m = &context->map;
    MemCopy(m->lightDirection, direction, sizeof(m->lightDirection));
    for (int i = 0; i < 3; ++i) {
        // Ambient plus diffuse weighted by the light's z. For ambient 128 and diffuse 255 at
        // intensity 1 with z 0.5: c ≈ 0.502 + 0.5, and floor(c · 255) is above 255, so the channel
        // clamps to 255.
        const float c = float(ambient[i]) * ambientIntensity / 255 +
                        float(diffuse[i]) * diffuseIntensity / 255 * direction[2];
        // The light comes from the environment's data: a channel below 0
        // is taken as black rather than trusted.
        const float scaled = std::floor(c * 255);
        m->colour[i] = uint8_t(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    }
}

uint32_t ShrCollectModelsMasked(ShrContext* context, const uint32_t mask[25], Array<HGrModel>* out) {
    ASSERT(context && mask && out);
    ShrMap* m = &context->map;
    const ShrWindow& w = m->window;
    // The camera's chunk in visibility terms: 96-unit samples, 32 to a chunk (3072), counted from
    // the west and north edges.
    const int32_t cx = MathFloorI((m->camera[0] - m->rect[0]) / kVisCell) / 32;
    const int32_t cy = MathFloorI((m->rect[3] - m->camera[1]) / kVisCell) / 32;
    const uint32_t before = out->Count();
    // Rows counted from the north, as the visibility counts them.
    for (int32_t north = m->rows - w.y1; north < m->rows - w.y0; ++north) {
        // The row relative to the camera's row, which sits at 12 in the mask.
        const int32_t vy = north - cy + kVisHalf;
        ASSERT(vy >= 0 && vy < int32_t(kVisSide));
        // Window rows count from the south, so the northern index is turned back.
        const int32_t y = m->rows - 1 - north;
        for (int32_t x = w.x0; x < w.x1; ++x) {
            const int32_t vx = x - cx + kVisHalf;
            ASSERT(vx >= 0 && vx < int32_t(kVisSide));
            // Bit vx of word vy.
            if (!(mask[vy] >> vx & 1))
                continue;
            const ShrCell* cell = CellAt(m, x, y);
            if (cell->layerA)
                out->Add(cell->layerA);
            if (cell->layerB)
                out->Add(cell->layerB);
        }
    }
    return out->Count() - before;
}

uint32_t ShrCollectModels(ShrContext* context, Array<HGrModel>* out) {
    ASSERT(context && out);
    return ShrCollectModelsMasked(context, MapVisGetLevel(0, 4, nullptr), out);
}

static ShrContext* Of(MapRecord* map) {
    return static_cast<ShrContext*>(map->shore);
}

// Starts empty of chains; it always succeeds.
uint32_t ShrKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->shore);
    map->shore = ShrCreate(map->params.rect);
    return 1;
}

void ShrKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    ShrDestroy(Of(map));
    map->shore = nullptr;
}

uint32_t ShrKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                       const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->shore);
    map->shore = ShrImport(map->params.rect, size, data, dependencies);
    // 0 when the chunk is malformed.
    return map->shore ? 1 : 0;
}

static void FrameUpdate(MapRecord* map, const float eye[3], float timeStep, float waterLevel) {
    if (Of(map))
        ShrUpdate(Of(map), eye, timeStep, waterLevel);
}

static void FrameCollect(MapRecord* map, Array<HGrModel>* list) {
    if (Of(map))
        ShrCollectModels(Of(map), list);
}

// The hooks are set during static initialization; both skip maps without a shore context.
static const bool s_frameOpsRegistered =
    (MapFrameGetOps()->shoreUpdate = FrameUpdate, MapFrameGetOps()->shoreCollectModels = FrameCollect, true);
