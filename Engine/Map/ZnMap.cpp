/*
 * Maintains, for each level, a window of cells around the camera whose cells each point at a run
 * of one to five instance records. A replaceable populate callback fills the cells, and emptied
 * runs go to free lists kept per run size. ZnMapBuild sizes the levels and allocates storage.
 * ZnUpdate recentres windows as the camera crosses cells and, once anything has changed, rebuilds
 * the view direction and the two visible lists from the map's visibility sets. ZnCollect then
 * walks one list, animating models through replaceable model operations and, for list 0, updating
 * the distance and blocking fades. ZnCollectPlacements sweeps the whole map tile by tile while
 * recording.
 */
#include "EdError.h"
#include "GrModel.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "RtlMath.h"
#include "Str.h"
#include "Zn.h"
#include <cmath>
#include <cstddef>

// The zone map keeps, per level, a window of cells centred on the camera's
// cell; the storage is a ring, so a move by a few cells empties and fills
// only the strips that leave and enter. A cell's instances are one run of
// records in the pool for runs of their count.

static const int32_t kReach[kZnLevelCount] = {1920, 4416, 7296, 12288, 15360};
// Extra cells kept beyond the reach on each side. Half-width = margin + reach / cellSize: at
// factor 1, level 0 is 20 + 4 = 24, level 1 is 23 + 1 = 24, level 2 is 19 + 1 = 20, level 3 is 16
// + 1 = 17 and level 4 is 10 + 1 = 11.
static const int32_t kMargin[kZnLevelCount] = {4, 1, 1, 1, 1};
// Time-step jitter so that neighbouring instances do not move in step.
static const float kStepJitter[4] = {1.0f, 1.01f, 0.99f, 1.005f};

// Null disables cell population: PopulateCell then leaves every cell empty.
static ZnPopulateProc s_populate = ZnPopulateCell;

static void CloseModel(HModel model) {
    HandleClose(model);
}

static void SetDetail(HModel model, uint32_t level) {
    ModelSetAlpha(model, level);
}

static uint32_t Intersect(uint32_t count, const HGrModel* models, const float origin[3], const float direction[3],
                          float reach) {
    // Returns 1 at the first graphics model hit within reach; the distance is reset before each
    // test because the call writes to it.
    for (uint32_t i = 0; i < count; ++i) {
        float distance = reach;
        if (GrModelIntersect(models[i], {origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]},
                             0, &distance, 0))
            return 1;
    }
    return 0;
}

// Mode 2 keeps the detail level the fades set (the model layer's update
// flag 0x02).
static void Animate(HModel model, uint32_t mode, float timeStep, Array<HGrModel>* out) {
    ModelUpdateAnimation(model, out, timeStep, mode);
}

static HModel CreateModel(const wchar_t* name, const float position[3], uint32_t flags) {
    const HModel model = ModelCreate(name, {position[0], position[1], position[2]}, flags, nullptr);
    if (model)
        ModelSetLayer(model, 8);
    return model;
}

static void PlaceModel(HModel model, const float position[3], const float forward[3], const float up[3], float scale,
                       float viewDistance, uint32_t detail) {
    ModelSetPositionEx(model, {position[0], position[1], position[2]}, {forward[0], forward[1], forward[2]},
                       {up[0], up[1], up[2]});
    ModelSetScale(model, scale);
    ModelSetDistanceLimit(model, viewDistance);
    ModelSetAlpha(model, detail);
}

// Each use of a member checks it for null first, so callers may replace or clear single members
// through ZnGetModelOps.
static ZnModelOps s_modelOps = {Animate, SetDetail, CloseModel, Intersect, CreateModel, PlaceModel};

ZnModelOps* ZnGetModelOps() {
    return &s_modelOps;
}

ZnPopulateProc ZnSetPopulate(ZnPopulateProc populate) {
    const ZnPopulateProc previous = s_populate;
    s_populate = populate;
    return previous;
}

static int32_t Side(const ZnLevel* level) {
    return 2 * level->half;
}

static bool WindowEmpty(const ZnWindow& w) {
    return w.x1 <= w.x0 || w.y1 <= w.y0;
}

static bool Inside(const ZnWindow& w, int32_t x, int32_t y) {
    return x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1;
}

// ox and oy are the ring position of the window's west and south cell, and one wrap is enough
// because the cell must lie inside the window. With side 48, ox 40 and x − x0 = 10, column 50
// wraps to 2.
static uint32_t* CellSlot(ZnLevel* level, int32_t x, int32_t y) {
    const int32_t side = Side(level);
    int32_t column = level->ox + x - level->window.x0;
    int32_t row = level->oy + y - level->window.y0;
    if (column >= side)
        column -= side;
    if (row >= side)
        row -= side;
    return &level->cells[uint32_t(row * side + column)];
}

// Storage 0 sets up level geometry without cell arrays; ZnUpdate and ZnCollectPlacements require
// storage.
void ZnMapBuild(ZnZones* zones, uint32_t storage) {
    ZnMap* map = &zones->map;
    map->storage = storage;
    const int32_t f = int32_t(zones->rangeFactor);
    for (uint32_t l = 0; l < kZnLevelCount; ++l) {
        ZnLevel* level = &map->levels[l];
        level->cellSize = 96 << l;
        level->reach = l == 0 && f >= 2 ? 3840 * f : kReach[l] * f;
        level->margin = kMargin[l];
        level->half = level->margin + level->reach / level->cellSize;
        for (int k = 0; k < 4; ++k)
            level->rect[k] = int32_t(std::lround(zones->rect[k] / float(level->cellSize)));
        level->window = {0, 0, 0, 0};
        level->ox = level->oy = 0;
        if (storage) {
            const uint32_t side = uint32_t(Side(level));
            level->cells.Make(side * side);
            // A zero cell word means an empty cell.
            MemZero(level->cells.Data(), side * side * 4);
        }
    }
    if (storage) {
        // One cluster slot per 4×4 block of level-0 cells: a side of 48 gives 12 × 12 = 144.
        const uint32_t blocks = uint32_t(Side(&map->levels[0]) / 4);
        map->clusters.Make(blocks * blocks);
        for (void*& c : map->clusters)
            c = nullptr;
    }
    for (int32_t& head : map->freeRuns)
        head = -1;
    // A camera off the map, so that the first update is a jump.
    const float width = zones->rect[2] - zones->rect[0], height = zones->rect[3] - zones->rect[1];
    map->camera[0] = zones->rect[0] - width;
    map->camera[1] = zones->rect[3] + height;
    map->camera[2] = 0;
    for (int k = 0; k < 3; ++k)
        map->target[k] = map->direction[k] = 0;
    map->distance = 0;
    map->outOfDate = 1;
}

static void EmptyCell(ZnMap* map, ZnLevel* level, int32_t x, int32_t y, uint32_t levelIndex) {
    uint32_t* slot = CellSlot(level, x, y);
    const uint32_t word = *slot;
    if (!word)
        return;
    // Cell word layout: count in the top three bits and the run's first pool index in the low 24.
    const uint32_t n = word >> 29, first = word & 0xffffff;
    ASSERT(n >= 1 && n <= 5);
    Array<ZnInstance>& pool = map->pools[n - 1];
    for (uint32_t i = 0; i < n; ++i) {
        ZnInstance& inst = pool[first + i];
        // Models are closed here only for levels above 0.
        if (levelIndex > 0 && inst.model && s_modelOps.close)
            s_modelOps.close(inst.model);
        inst.model = 0;
    }
    // The freed run is pushed on its size's free list by storing the old head in the first
    // record's stamp field; StoreCell pops it the same way.
    pool[first].stamp = map->freeRuns[n - 1];
    map->freeRuns[n - 1] = int32_t(first);
    *slot = 0;
}

static void StoreCell(ZnMap* map, uint32_t* slot, uint32_t n, uint32_t mask, const ZnInstance* records) {
    ASSERT(n >= 1 && n <= 5);
    Array<ZnInstance>& pool = map->pools[n - 1];
    uint32_t first;
    if (map->freeRuns[n - 1] >= 0) {
        first = uint32_t(map->freeRuns[n - 1]);
        // The popped run's stamp field holds the next free run.
        map->freeRuns[n - 1] = pool[first].stamp;
    } else {
        first = pool.Count();
        // Growing the pool can move its records; SetWindowCells marks the map out of date before
        // any cell changes, so visible lists holding old pointers are rebuilt before ZnCollect
        // uses them.
        pool.Grow(n);
    }
    ASSERT(first < (1u << 24));
    *slot = ZnCellWord(n, mask & 31, first);
    for (uint32_t i = 0; i < n; ++i)
        pool[first + i] = records[i];
}

static void PopulateCell(ZnZones* zones, ZnLevel* level, uint32_t levelIndex, int32_t x, int32_t y) {
    if (!s_populate)
        return;
    ZnInstance made[5];
    uint32_t mask = 0;
    const uint32_t n = s_populate(zones, levelIndex, x, y, made, &mask);
    ASSERT(n <= 5);
    // A callback result of zero leaves the slot empty.
    if (n)
        StoreCell(&zones->map, CellSlot(level, x, y), n, mask, made);
}

// Cells of a outside b: the column strip first, then the row strip.
template <class Visit>
static void ForDifference(const ZnWindow& a, const ZnWindow& b, Visit&& visit) {
    for (int32_t y = a.y0; y < a.y1; ++y) {
        for (int32_t x = a.x0; x < a.x1; ++x) {
            if (x < b.x0 || x >= b.x1)
                visit(x, y);
        }
    }
    for (int32_t y = a.y0; y < a.y1; ++y) {
        if (y >= b.y0 && y < b.y1)
            continue;
        // The row pass covers only the columns shared with b, so cells already visited by the
        // column pass are not visited twice.
        for (int32_t x = a.x0 > b.x0 ? a.x0 : b.x0; x < (a.x1 < b.x1 ? a.x1 : b.x1); ++x)
            visit(x, y);
    }
}

static void SetWindowCells(ZnZones* zones, uint32_t l, ZnWindow next);

// Ground cover follows the level-0 window a block at a time.
static void SetWindow(ZnZones* zones, uint32_t l, ZnWindow next) {
    // After any level-0 change, ground cover clusters are synced to the new window.
    SetWindowCells(zones, l, next);
    if (l == 0)
        ZnClusterSync(zones);
}

static void SetWindowCells(ZnZones* zones, uint32_t l, ZnWindow next) {
    ZnMap* map = &zones->map;
    ZnLevel* level = &map->levels[l];
    if (WindowEmpty(next))
        next = {0, 0, 0, 0};
    const ZnWindow old = level->window;
    if (old.x0 == next.x0 && old.y0 == next.y0 && old.x1 == next.x1 && old.y1 == next.y1)
        return;
    map->outOfDate = 1;
    const int32_t side = Side(level);
    ASSERT(next.x1 - next.x0 <= side && next.y1 - next.y0 <= side);
    const bool overlap = !WindowEmpty(old) && !WindowEmpty(next) && old.x0 < next.x1 && next.x0 < old.x1 &&
                         old.y0 < next.y1 && next.y0 < old.y1;
    if (overlap) {
        // Order matters: leaving cells are emptied while CellSlot still maps through the old
        // origin, then the origin moves so shared cells keep their slots, and only then are
        // entering cells populated. With side 48 and ox 0, a move of one cell east gives ox 1, and
        // the freed ring column 0 becomes the new east column.
        ForDifference(old, next, [&](int32_t x, int32_t y) { EmptyCell(map, level, x, y, l); });
        level->ox = ((level->ox + next.x0 - old.x0) % side + side) % side;
        level->oy = ((level->oy + next.y0 - old.y0) % side + side) % side;
        level->window = next;
        ForDifference(next, old, [&](int32_t x, int32_t y) { PopulateCell(zones, level, l, x, y); });
    } else {
        for (int32_t y = old.y0; y < old.y1; ++y) {
            for (int32_t x = old.x0; x < old.x1; ++x)
                EmptyCell(map, level, x, y, l);
        }
        // With no overlap every cell is emptied and the ring restarts at origin 0.
        level->ox = level->oy = 0;
        level->window = next;
        for (int32_t y = next.y0; y < next.y1; ++y) {
            for (int32_t x = next.x0; x < next.x1; ++x)
                PopulateCell(zones, level, l, x, y);
        }
    }
}

static void Recentre(ZnZones* zones, uint32_t l, int32_t cx, int32_t cy) {
    const ZnLevel* level = &zones->map.levels[l];
    const int32_t h = level->half;
    ZnWindow next;
    // The window spans half cells on each side of the centre, cut to the level's rect; uncut, it
    // is exactly Side cells wide.
    next.x0 = cx - h > level->rect[0] ? cx - h : level->rect[0];
    next.y0 = cy - h > level->rect[1] ? cy - h : level->rect[1];
    next.x1 = cx + h < level->rect[2] ? cx + h : level->rect[2];
    next.y1 = cy + h < level->rect[3] ? cy + h : level->rect[3];
    SetWindow(zones, l, next);
}

void ZnMapRelease(ZnZones* zones) {
    ZnMap* map = &zones->map;
    if (map->storage) {
        // Emptying each window first closes instance models and lets level 0 sync its clusters
        // before the arrays are freed.
        for (uint32_t l = 0; l < kZnLevelCount; ++l)
            SetWindow(zones, l, {0, 0, 0, 0});
    }
    for (uint32_t l = 0; l < kZnLevelCount; ++l)
        map->levels[l].cells.Free();
    for (Array<ZnInstance>& pool : map->pools)
        pool.Free();
    map->clusters.Free();
    map->visible[0].Free();
    map->visible[1].Free();
}

static uint32_t PlacementCellKey(uint32_t level, int32_t x, int32_t y) {
    // Only a hash key; equality is checked on all three fields in ZnPlacementCellSeen.
    return uint32_t(y) ^ ((uint32_t(x) ^ (level << 8)) << 8);
}

// During one ZnCollectPlacements sweep, returns 0 the first time a cell is seen and 1 after that;
// the set is rebuilt for each sweep.
uint32_t ZnPlacementCellSeen(ZnZones* zones, uint32_t level, int32_t x, int32_t y) {
    ASSERT(zones && zones->recording);
    HashTable* cells = &zones->recording->cells;
    const uint32_t key = PlacementCellKey(level, x, y);
    if (HashFind(cells, key, [&](void* e) {
            const auto* c = static_cast<const IZones::CPlacementChunk*>(e);
            return c->level == level && c->x == x && c->y == y;
        }))
        return 1;
    auto* cell = new IZones::CPlacementChunk{};
    cell->level = level;
    cell->x = x;
    cell->y = y;
    HashInsert(cells, cell, key);
    return 0;
}

static ZnWindow Clip(const ZnLevel* level, ZnWindow w) {
    w.x0 = w.x0 > level->rect[0] ? w.x0 : level->rect[0];
    w.y0 = w.y0 > level->rect[1] ? w.y0 : level->rect[1];
    w.x1 = w.x1 < level->rect[2] ? w.x1 : level->rect[2];
    w.y1 = w.y1 < level->rect[3] ? w.y1 : level->rect[3];
    return w;
}

void ZnCollectPlacements(ZnZones* zones, uint32_t firstLevel, uint32_t skipZeroSize, Array<ZnPlacement>* out) {
    ASSERT(zones && out && firstLevel < kZnLevelCount && zones->map.storage && !zones->recording);
    ZnRecording recording;
    recording.list = out;
    recording.skipZeroSize = skipZeroSize;
    HashInit(&recording.cells, int32_t(offsetof(IZones::CPlacementChunk, link)));
    zones->recording = &recording;
    ZnMap* map = &zones->map;
    ZnWindow saved[kZnLevelCount];
    // Windows are saved and cleared from firstLevel up, and the levels below firstLevel are left
    // as they are.
    for (uint32_t l = firstLevel; l < kZnLevelCount; ++l) {
        saved[l] = map->levels[l].window;
        SetWindow(zones, l, {0, 0, 0, 0});
    }
    const ZnLevel* first = &map->levels[firstLevel];
    const int32_t side = Side(first);
    for (int32_t y = first->rect[1]; y < first->rect[3]; y += side) {
        for (int32_t x = first->rect[0]; x < first->rect[2]; x += side) {
            ZnWindow windows[kZnLevelCount];
            windows[firstLevel] = Clip(first, {x, y, x + side, y + side});
            for (uint32_t l = firstLevel + 1; l < kZnLevelCount; ++l) {
                const ZnWindow& f = windows[l - 1];
                // Each coarser window is the finer one halved with rounding outward plus one more
                // cell on the low sides: x 10 to 58 gives 4 to 29.
                windows[l] = Clip(&map->levels[l], {(f.x0 >> 1) - 1, (f.y0 >> 1) - 1, (f.x1 + 1) >> 1, (f.y1 + 1) >> 1});
            }
            // Each tile is populated from the coarsest level down and then cleared, so only one
            // tile's cells are held at a time.
            for (uint32_t l = kZnLevelCount; l-- > firstLevel;)
                SetWindow(zones, l, windows[l]);
            for (uint32_t l = kZnLevelCount; l-- > firstLevel;)
                SetWindow(zones, l, {0, 0, 0, 0});
        }
    }
    // The recording is a local variable, so the pointer is cleared before the function returns;
    // the saved windows are then restored and the visible lists forced to rebuild.
    zones->recording = nullptr;
    while (void* e = HashFirst(&recording.cells)) {
        HashRemove(&recording.cells, e);
        delete static_cast<IZones::CPlacementChunk*>(e);
    }
    for (uint32_t l = kZnLevelCount; l-- > firstLevel;)
        SetWindow(zones, l, saved[l]);
    map->outOfDate = 1;
}

static int32_t CellOf(float v) {
    // Level-0 cell of a coordinate; floor keeps negative coordinates in the cell below: −1 gives
    // −1.
    return int32_t(std::floor(v / 96));
}

// The visibility sets count cells from the north of a window that starts
// 12 chunks before the camera's chunk; a zone-map window of level L >= 1 is
// made map-relative and moved there, at visibility level L - 1.
static void GatherVisible(ZnZones* zones) {
    ZnMap* map = &zones->map;
    map->visible[0].Clear();
    map->visible[1].Clear();
    // The camera's 3072-unit chunk, counted from the map's west and north,
    // with the camera clamped into the map.
    float x = map->camera[0], y = map->camera[1];
    x = x < zones->rect[0] ? zones->rect[0] : (x > zones->rect[2] ? zones->rect[2] : x);
    y = y < zones->rect[1] ? zones->rect[1] : (y > zones->rect[3] ? zones->rect[3] : y);
    // Chunks are 32 level-0 cells: a camera 5000 units from the west edge is in cell 52, chunk 1.
    const int32_t chunkX = int32_t(std::floor((x - zones->rect[0]) / 96)) / 32;
    const int32_t chunkY = int32_t(std::floor((zones->rect[3] - y) / 96)) / 32;
    for (uint32_t l = 1; l < kZnLevelCount; ++l) {
        ZnLevel* level = &map->levels[l];
        const ZnWindow& w = level->window;
        if (WindowEmpty(w))
            continue;
        // A chunk spans 1 << (5 − L) cells at level L, so at level 1 and chunk 1 the shift is 11 ×
        // 16 = 176.
        const int32_t s = 5 - int32_t(l);
        const int32_t shiftX = (12 - chunkX) << s, shiftY = (12 - chunkY) << s;
        // Columns from the map's west, rows from its north (cell y is row
        // y1 - 1 - y), then into the visibility window.
        const int32_t c0 = w.x0 - level->rect[0] + shiftX, c1 = w.x1 - level->rect[0] + shiftX;
        const int32_t r0 = level->rect[3] - w.y1 + shiftY, r1 = level->rect[3] - w.y0 + shiftY;
        ASSERT(c1 - c0 == w.x1 - w.x0 && r1 - r0 == w.y1 - w.y0);
        const int32_t visSide = int32_t(kMapVisBlocks >> (l - 1));
        const uint32_t words = MapVisRowWords(l - 1);
        for (uint32_t set = 0; set < 2; ++set) {
            const uint32_t* bits = MapVisGetLevel(set, l - 1, nullptr);
            if (!bits)
                continue;
            // Rows and columns are clipped to the visibility window; each set with bits fills its
            // own list, and a set without bits is skipped.
            for (int32_t r = r0 < 0 ? 0 : r0; r < r1 && r < visSide; ++r) {
                for (int32_t c = c0 < 0 ? 0 : c0; c < c1 && c < visSide; ++c) {
                    if (!(bits[uint32_t(r) * words + uint32_t(c) / 32] >> (c % 32) & 1))
                        continue;
                    // Converts the visibility row back to a cell y counted from the south.
                    const int32_t x = w.x0 + (c - c0), y = w.y1 - 1 - (r - r0);
                    uint32_t n = 0;
                    const ZnInstance* inst = ZnMapCellInstances(zones, l, x, y, &n);
                    for (uint32_t i = 0; i < n; ++i)
                        map->visible[set].Add(const_cast<ZnInstance*>(inst + i));
                }
            }
        }
    }
}

// Only the camera's x and y are compared with the stored camera. A change in height alone does not
// mark the map out of date, but a changed target does.
void ZnUpdate(ZnZones* zones, const float camera[3], const float target[3]) {
    ASSERT(zones && camera && target && zones->map.storage);
    ZnMap* map = &zones->map;
    if (camera[0] != map->camera[0] || camera[1] != map->camera[1]) {
        const int32_t oldX = CellOf(map->camera[0]), oldY = CellOf(map->camera[1]);
        const int32_t x = CellOf(camera[0]), y = CellOf(camera[1]);
        for (int k = 0; k < 3; ++k)
            map->camera[k] = camera[k];
        map->outOfDate = 1;
        if (x != oldX || y != oldY) {
            // A move of more than 32 level-0 cells on either axis recentres every level.
            const bool jump = x - oldX > 32 || oldX - x > 32 || y - oldY > 32 || oldY - y > 32;
            for (uint32_t l = kZnLevelCount - 1; l >= 1; --l) {
                // A level recentres only when the camera's cell at that level changes: moving from
                // cell 7 to 8 changes levels 1 to 3 but not level 4, since 7 >> 4 and 8 >> 4 are
                // both 0.
                if (jump || (x >> l) != (oldX >> l) || (y >> l) != (oldY >> l))
                    Recentre(zones, l, x >> l, y >> l);
            }
            if (jump || (x >> 2) != (oldX >> 2) || (y >> 2) != (oldY >> 2))
                Recentre(zones, 0, x & ~3, y & ~3);
        }
    } else if (target[0] != map->target[0] || target[1] != map->target[1] || target[2] != map->target[2]) {
        map->outOfDate = 1;
    }
    map->camera[2] = camera[2];
    for (int k = 0; k < 3; ++k)
        map->target[k] = target[k];
    if (map->outOfDate) {
        float d[3] = {target[0] - camera[0], target[1] - camera[1], target[2] - camera[2]};
        map->distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            map->direction[k] = map->distance > 0 ? d[k] / map->distance : 0;
        GatherVisible(zones);
        map->outOfDate = 0;
    }
}

uint32_t ZnMapCellWord(const ZnZones* zones, uint32_t level, int32_t x, int32_t y) {
    ASSERT(zones && level < kZnLevelCount);
    ZnLevel* l = const_cast<ZnLevel*>(&zones->map.levels[level]);
    // 0 without storage or outside the window, which reads as an empty cell.
    if (!zones->map.storage || !Inside(l->window, x, y))
        return 0;
    return *CellSlot(l, x, y);
}

const ZnInstance* ZnMapCellInstances(const ZnZones* zones, uint32_t level, int32_t x, int32_t y, uint32_t* count) {
    ASSERT(count);
    const uint32_t word = ZnMapCellWord(zones, level, x, y);
    *count = word >> 29;
    if (!word)
        return nullptr;
    ASSERT(*count <= 5);
    return &zones->map.pools[*count - 1][word & 0xffffff];
}

float ZnMapOuterDistance(const ZnZones* zones, uint32_t level) {
    ASSERT(zones && level < kZnLevelCount);
    const ZnLevel* l = &zones->map.levels[level];
    // Worked at factor 1: level 0 gives (20 + 4 − 1) × 96 = 2208, level 1 gives (23 + 1 − 1) × 192
    // = 4416 and level 2 gives 7296.
    return float((l->reach / l->cellSize + l->margin - 1) * l->cellSize);
}

static float HorizontalDistance(const ZnMap* map, const ZnInstance* inst) {
    const float dx = inst->position[0] - map->camera[0], dy = inst->position[1] - map->camera[1];
    return MathSqrtEstimate(dx * dx + dy * dy);
}

static float InnerDistance(const ZnInstance* inst) {
    const float entry = inst->entry->viewDistance;
    const float model = inst->entry->modelViewDistances[inst->modelIndex];
    if (std::isinf(model))
        return entry;
    // A model distance not yet computed is zero, so the entry's distance is used.
    return model > entry ? model : entry;
}

static float FadeAt(const ZnZones* zones, const ZnInstance* inst, float d) {
    const float inner = InnerDistance(inst), outer = ZnMapOuterDistance(zones, inst->level);
    // Both bounds are checked before dividing, so an inner distance at or past the outer one never
    // reaches the division. For level 1, outer 4416 and inner 3416 with d = 3916 give 0.5.
    if (d >= outer)
        return 0;
    if (d <= inner)
        return 1;
    const float fade = (outer - d) / (outer - inner);
    return fade < 0 ? 0 : (fade > 1 ? 1 : fade);
}

float ZnMapDistanceFade(const ZnZones* zones, const ZnInstance* instance) {
    ASSERT(zones && instance && instance->entry);
    return FadeAt(zones, instance, HorizontalDistance(&zones->map, instance));
}

// Whether the instance stands in the way from the camera to its target.
static bool Blocks(const ZnZones* zones, const ZnInstance* inst, uint32_t count, const HGrModel* models) {
    const ZnMap* map = &zones->map;
    const ZnModelInfo* info = inst->entry->models[inst->modelIndex];
    // Only while active, only for cached model info without flag 0x40 and only for models larger
    // than 36.
    if (!zones->active || !info || (info->flags & 0x40) || !(info->size > 36))
        return false;
    // Horizontal distance from the instance to the camera-target segment.
    const float sx = map->target[0] - map->camera[0], sy = map->target[1] - map->camera[1];
    const float px = inst->position[0] - map->camera[0], py = inst->position[1] - map->camera[1];
    const float length2 = sx * sx + sy * sy;
    float t = length2 > 0 ? (px * sx + py * sy) / length2 : 0;
    // Clamping t measures to the nearest point of the segment, so an instance behind the camera or
    // past the target is measured from that end.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float ex = px - t * sx, ey = py - t * sy;
    const float spacing = inst->entry->spacing;
    if (ex * ex + ey * ey > spacing * spacing)
        return false;
    // The ray runs from the camera along the unit direction for the camera–target distance and is
    // tested against the instance's own graphics models.
    return s_modelOps.intersect && s_modelOps.intersect(count, models, map->camera, map->direction, map->distance);
}

static void UpdateFade(ZnZones* zones, ZnInstance* inst, float timeStep, uint32_t count, const HGrModel* models) {
    const float before = inst->fade;
    const float d = HorizontalDistance(&zones->map, inst);
    // Past the inner distance only the distance fade applies; inside it, levels 0 and 1 are fully
    // shown.
    if (d > InnerDistance(inst)) {
        inst->fade = FadeAt(zones, inst, d);
    } else if (inst->level < 2) {
        inst->fade = 1;
    } else if (Blocks(zones, inst, count, models)) {
        // A blocker first waits out its delay, then fades at 2 per second down to 0.2. From 1 with
        // steps of 0.1 this takes four steps, and a fade already below 0.2 is kept rather than
        // raised.
        if (inst->delay > 0) {
            inst->delay -= timeStep;
            if (inst->delay < 0)
                inst->delay = 0;
        } else {
            inst->fade -= 2 * timeStep;
            if (inst->fade < 0.2f)
                inst->fade = 0.2f > before ? before : 0.2f;
        }
    } else if (inst->delay >= 0.5f) {
        if (inst->fade < 1) {
            inst->fade += 4 * timeStep;
            if (inst->fade >= 1) {
                inst->fade = 1;
                inst->delay = 1.5f;
            }
        }
    } else {
        inst->delay += timeStep;
        if (inst->delay > 0.5f)
            inst->delay = 0.5f;
    }
    ASSERT(inst->fade >= 0 && inst->fade <= 1);
    if (inst->fade != before && inst->model && s_modelOps.setDetail)
        s_modelOps.setDetail(inst->model, uint32_t(std::lround(inst->fade * 255)));
}

void ZnCollect(ZnZones* zones, uint32_t list, float timeStep, float wind, uint32_t stamp, Array<HGrModel>* out) {
    ASSERT(zones && out && list < 2);
    ZnMap* map = &zones->map;
    ASSERT(!map->outOfDate);  // an update rebuilds the lists after every move
    uint32_t k = 0;
    for (ZnInstance* inst : map->visible[list]) {
        ASSERT(inst->level >= 1 && inst->entry);
        // List 0 skips instances beyond their level's outer distance.
        if (list == 0 && HorizontalDistance(map, inst) > ZnMapOuterDistance(zones, inst->level))
            continue;
        float step = 0;
        // An instance already stamped with this frame gets a zero step, so one that appears in
        // both lists advances only once per frame. Other instances cycle through the four jitter
        // factors.
        if (inst->stamp != int32_t(stamp))
            step = timeStep * kStepJitter[(stamp + ++k) % 4];
        const uint32_t first = out->Count();
        if (s_modelOps.animate && inst->model)
            s_modelOps.animate(inst->model, list == 1 ? 2 : 0, step, out);
        // The graphics models that animate just appended are the instance's own, and they are
        // passed on for the blocking test.
        if (list == 0)
            UpdateFade(zones, inst, step, out->Count() - first, out->Data() + first);
        inst->stamp = int32_t(stamp);
    }
    if (list == 0)
        ZnClusterCollect(zones, timeStep, wind, out);
}

static void FrameUpdate(MapRecord* map, const float eye[3], const float target[3]) {
    if (!map->zones || !map->zones->map.storage)
        return;
    // The map's freeze stops the blocking fade; its thaw brings it back.
    ZnSetFrozen(map->zones, map->frozen ? 0 : 1);
    // Terrain is synced before the update so that repopulated cells use the map's current terrain.
    if (map->zones->terrain != map->terrain)
        ZnSetTerrain(map->zones, map->terrain);
    ZnUpdate(map->zones, eye, target);
}

static void FrameCollect(MapRecord* map, uint32_t reflection, float timeStep, float wind, uint32_t frame,
                         Array<HGrModel>* list) {
    // Skipped while out of date, which keeps ZnCollect's requirement.
    if (map->zones && map->zones->map.storage && !map->zones->map.outOfDate)
        ZnCollect(map->zones, reflection ? 1 : 0, timeStep, wind, frame, list);
}

void ZnRegisterFrameOps() {
    MapFrameGetOps()->zonesUpdate = FrameUpdate;
    MapFrameGetOps()->zonesCollect = FrameCollect;
}

// Runs the registration during static initialisation, so the map frame calls into the zones
// without an explicit setup call.
static const bool s_frameOpsRegistered = (ZnRegisterFrameOps(), true);
