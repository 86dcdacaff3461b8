/*
 * Builds the instances of one zone-map cell. ZnPopulateCell collects, from the zones over the cell
 * with coverage 1 or 3, each definition entry of the cell's level. It then runs them in order
 * through RunItem against one shared ZnZonePop, so an entry only sees the points that earlier
 * entries left free. For each free point RunItem draws a position and a model, checks it with
 * ClearOfCoarser and ZnTerrainTest, and hands it to MakeInstance, which orients it with ZnOrient
 * and may create a model or record a placement. The kept instances come back packed in point
 * order, with a bit mask of their points.
 */
#include "EdError.h"
#include "Log.h"
#include "Random.h"
#include "Trn.h"
#include "TrnQuery.h"
#include "Zn.h"
#include <cmath>

// The population of a zone-map cell. Every zone over the cell tries five
// fixed points per entry of its definition on the cell's level, jittered by
// a generator seeded from the zone, the level and the cell, so that a cell
// always receives the same objects however often it is filled. A point
// keeps the first object that passes the density, outline, clearance and
// ground tests.

static const float kPoints[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
constexpr float kTwoPi = 6.2831855f;

// Smooth variation across cells: values between 0 and 1, fixed for good
// since placements depend on every one of them.
static const float kNoise[256] = {
#include "ZnNoise.inc"
};

// Bilinear interpolation over a 16 by 16 table that repeats, sampled at (seed^x)*q, (seed^y)*q;
// with q 0.5 and seed^x 3, X is 1.5, so the column is 1 and u is 0.5, halfway between columns 1
// and 2.
float ZnNoise(uint32_t seed, int32_t x, int32_t y, float q) {
    const float X = float(int32_t(seed) ^ x) * q, Y = float(int32_t(seed) ^ y) * q;
    const float fx = std::floor(X), fy = std::floor(Y);
    const int32_t xi = int32_t(fx), yi = int32_t(fy);
    const float u = X - fx, v = Y - fy;
    // The & 15 wraps negative indices too: -1 gives 15.
    const auto at = [](int32_t column, int32_t row) { return kNoise[(row & 15) * 16 + (column & 15)]; };
    const float top = at(xi, yi) + u * (at(xi + 1, yi) - at(xi, yi));
    const float bottom = at(xi, yi + 1) + u * (at(xi + 1, yi + 1) - at(xi, yi + 1));
    return top + v * (bottom - top);
}

// ---- Ground tests ----

uint32_t ZnTerrainTest(const ZnZones* zones, const float p[2], float h, float altitude, uint32_t flags,
                       float normal[3]) {
    // Returns 2 to reject, otherwise 1 or 0 (see the last line); normal stays zero unless a slope
    // flag queries it.
    ASSERT(zones && p && normal);
    normal[0] = normal[1] = normal[2] = 0;
    const float* rect = zones->rect;
    if (!(p[0] >= rect[0] && p[0] <= rect[2] && p[1] >= rect[1] && p[1] <= rect[3]))
        return 2;
    auto* terrain = static_cast<TrnTerrain*>(zones->terrain);
    if (!terrain)
        return 2;  // nothing stands without ground
    uint32_t size[2];
    TrnGetSize(terrain, size);
    // Terrain columns are 96 units wide, so the window grows by h on every side plus one column
    // towards +x and towards -y.
    const float x0 = std::fmax(p[0] - h, rect[0]), x1 = std::fmin(p[0] + h + 96, rect[2]);
    const float y0 = std::fmax(p[1] - h - 96, rect[1]), y1 = std::fmin(p[1] + h, rect[3]);
    if (!(x0 < x1 && y0 < y1))
        return 0;
    const auto column = [](float v, bool up) {
        const float c = up ? std::ceil(v / 96) : std::floor(v / 96);
        return c < 0 ? 0u : uint32_t(c);
    };
    uint32_t i0 = column(x0 - rect[0], false), i1 = column(x1 - rect[0], true);
    // Rows are counted down from rect[3], so y1 gives the first row and y0 the last; e.g. offsets
    // 100 and 300 give indices 1 and 4.
    uint32_t j0 = column(rect[3] - y1, false), j1 = column(rect[3] - y0, true);
    // Clamped to size+1 so the map reads never pass the terrain's edge.
    i1 = i1 < size[0] + 1 ? i1 : size[0] + 1;
    j1 = j1 < size[1] + 1 ? j1 : size[1] + 1;
    if (i0 >= i1 || j0 >= j1)
        return 0;
    for (uint32_t j = j0; j < j1; ++j) {
        for (uint32_t i = i0; i < i1; ++i) {
            const uint32_t surface = TrnMapSurfaceFlagsAt(terrain, i, j);
            // Surface bit 0x02 rejects unless flag 0x200 allows it; flag 0x400 demands bit 0x40
            // under the whole window.
            if ((surface & 0x02) && !(flags & 0x200))
                return 2;
            if ((flags & 0x400) && !(surface & 0x40))
                return 2;
        }
    }
    // Flag 0x001 skips the height test. With 0x100 every height must be at least altitude+120,
    // with 0x040 or 0x080 at least altitude, and otherwise at most altitude-16.
    if (!(flags & 0x001)) {
        MapIter<float> it = TrnMapIterHeights(terrain, {i0, j0, i1, j1});
        for (uint32_t j = j0; j < j1; ++j) {
            for (uint32_t i = i0; i < i1; ++i) {
                MapIterSeek(&it, i, j);
                const float z = *it.cursor;
                if (flags & 0x100) {
                    if (z < altitude + 120)
                        return 2;
                } else if (flags & (0x040 | 0x080)) {
                    if (z < altitude)
                        return 2;
                } else if (z > altitude - 16) {
                    return 2;
                }
            }
        }
    }
    // 0x010 takes precedence over 0x008. 0x010 keeps normals whose z² is at least about 2.99 times
    // their horizontal part squared. 0x008 keeps only those whose horizontal part squared is at
    // least about three times z².
    if (flags & (0x010 | 0x008)) {
        TrnQueryNormal(terrain, p, normal);
        const float across = normal[0] * normal[0] + normal[1] * normal[1], z2 = normal[2] * normal[2];
        if (flags & 0x010) {
            if (z2 < 2.9929001f * across)
                return 2;
        } else if (across * 0.332929f < z2) {
            return 2;
        }
    }
    // A window of zero width returns 0 early, with no surface or height test.
    return h <= 76.8f && TrnQueryLit(terrain, p) ? 1 : 0;
}

// ---- Orientation ----

static void Plain(float t, float forward[3], float up[3]) {
    // t exactly zero faces +y, while the formula would give +x; up is always -z.
    if (t == 0) {
        forward[0] = 0, forward[1] = 1, forward[2] = 0;
    } else {
        forward[0] = std::cos(t), forward[1] = std::sin(t), forward[2] = 0;
    }
    up[0] = 0, up[1] = 0, up[2] = -1;
}

static bool Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as !(length > 0) so a NaN length also fails; v is then left unchanged.
    if (!(length > 0))
        return false;
    v[0] /= length, v[1] /= length, v[2] /= length;
    return true;
}

// The ground normal for orienting: the ground test's, else a query.
static void GroundNormal(const ZnZones* zones, const float p[2], const float kept[3], float n[3]) {
    // A zero z marks a normal that ZnTerrainTest did not query.
    if (kept && kept[2] != 0) {
        n[0] = kept[0], n[1] = kept[1], n[2] = kept[2];
    } else if (zones->terrain) {
        TrnQueryNormal(static_cast<TrnTerrain*>(zones->terrain), p, n);
    } else {
        n[0] = 0, n[1] = 0, n[2] = -1;
    }
}

// Turned by t about the normal and leaning with it.
static void Tilt(const float n[3], float t, float forward[3], float up[3]) {
    const float st = std::sin(t), ct = std::cos(t);
    // s stays level with n turned by t; if it has no length, the plain facing is used.
    float s[3] = {-st * n[2], ct * n[2], st * n[0] - ct * n[1]};
    if (!Normalise(s)) {
        Plain(t, forward, up);
        return;
    }
    float w[3] = {s[1] * n[2] - s[2] * n[1], s[2] * n[0] - s[0] * n[2], s[0] * n[1] - s[1] * n[0]};
    Normalise(w);
    // forward and up take the second and third components of w, s and n, the rows of the matrix
    // whose columns are w, s and n.
    forward[0] = w[1], forward[1] = s[1], forward[2] = n[1];
    up[0] = w[2], up[1] = s[2], up[2] = n[2];
}

void ZnOrient(const ZnZones* zones, const float p[2], float t, uint32_t flags, const float normal[3],
              float forward[3], float up[3]) {
    ASSERT(zones && p && forward && up);
    float n[3];
    // The flags are checked in the order 0x008, 0x004, 0x020. With 0x008, forward follows the
    // normal's horizontal part and ignores t, unless the normal has none.
    if (flags & 0x008) {
        GroundNormal(zones, p, normal, n);
        if (n[0] != 0 || n[1] != 0) {
            float f[3] = {n[0], n[1], 0};
            Normalise(f);
            forward[0] = f[0], forward[1] = f[1], forward[2] = 0;
            up[0] = 0, up[1] = 0, up[2] = -1;
        } else {
            Plain(t, forward, up);
        }
    } else if (flags & 0x004) {
        GroundNormal(zones, p, normal, n);
        Tilt(n, t, forward, up);
    } else if (flags & 0x020) {
        GroundNormal(zones, p, normal, n);
        // Blends 35 percent of the normal with 65 percent of -z; a normal of (0,0,-1) gives
        // (0,0,-1).
        float m[3] = {0.35f * n[0], 0.35f * n[1], 0.35f * n[2] - 0.65f};
        if (!Normalise(m)) {
            Plain(t, forward, up);
            return;
        }
        Tilt(m, t, forward, up);
    } else {
        Plain(t, forward, up);
    }
}

// ---- One cell ----

namespace {

// coverage is 1 or 3; 3 skips the outline test in RunItem.
struct WorkItem {
    const IZones::Zone* zone;
    ZnDefEntry* entry;
    uint32_t coverage;
};

// The population of one cell: its place, the candidate points taken and
// the instances made there.
struct ZnZonePop {
    ZnZones* zones;
    uint32_t level;
    int32_t x, y;
    float cellSize;
    bool recorded;  // the cell's placements were written before
    // Indexed by point and shared by all items of the cell, so a point filled by one item is
    // skipped by later ones.
    bool taken[5];
    ZnInstance made[5];
};

float Draw(RandomMinStd* g) {
    return RandomNextFloat(g);
}

bool Conflicts(const ZnInstance& inst, const float p[2], float h) {
    const float reach = inst.entry->clearance + h;
    const float dx = inst.position[0] - p[0], dy = inst.position[1] - p[1];
    // Strict comparison: a distance exactly equal to clearance plus h does not conflict, e.g. 10 +
    // 5 at distance 15.
    return reach * reach > dx * dx + dy * dy;
}

// The instance at candidate point k of a cell word, stored in point order.
const ZnInstance* AtPoint(const ZnZones* zones, uint32_t level, int32_t x, int32_t y, uint32_t k) {
    const uint32_t word = ZnMapCellWord(zones, level, x, y);
    // Bits 24 to 28 of the word mark the filled points; instances are packed, so point 4 with mask
    // 0b10110 is instance popcount(0b0110) = 2.
    const uint32_t mask = word >> 24 & 31;
    if (!(mask >> k & 1))
        return nullptr;
    uint32_t n = 0;
    const ZnInstance* inst = ZnMapCellInstances(zones, level, x, y, &n);
    return inst + __builtin_popcount(mask & ((1u << k) - 1));
}

// Whether a point of spacing h keeps clear of the coarser levels'
// instances.
bool ClearOfCoarser(const ZnZones* zones, uint32_t level, int32_t x, int32_t y, const float p[2], float h) {
    int32_t fx = x, fy = y;
    for (uint32_t l = level + 1; l < kZnLevelCount; ++l) {
        // The arithmetic shift halves coordinates towards minus infinity, so -1 maps to -1.
        const int32_t cx = fx >> 1, cy = fy >> 1;
        uint32_t n = 0;
        const ZnInstance* inst = ZnMapCellInstances(zones, l, cx, cy, &n);
        for (uint32_t i = 0; i < n; ++i) {
            if (Conflicts(inst[i], p, h))
                return false;
        }
        // Points near a coarse cell's edge can reach into the cell before.
        const ZnInstance* near = nullptr;
        // The parity of the finer cell picks which neighbouring coarse point can reach it: point 0
        // of the cell below for odd x and even y, point 1 of the cell to the left when both are
        // even.
        if ((fx & 1) && !(fy & 1))
            near = AtPoint(zones, l, cx, cy - 1, 0);
        else if (!(fx & 1) && !(fy & 1))
            near = AtPoint(zones, l, cx - 1, cy, 1);
        if (near && Conflicts(*near, p, h))
            return false;
        fx = cx;
        fy = cy;
    }
    return true;
}

void Record(ZnZonePop* run, const ZnInstance& inst, const wchar_t* name) {
    ZnRecording* rec = run->zones->recording;
    const ZnModelInfo* info = ZnModelInfoGet(&run->zones->models, name);
    const float size = inst.scale * info->radius;
    // size is the instance scale times the model's radius.
    if (rec->skipZeroSize && size == 0)
        return;
    ZnPlacement placement;
    placement.model = name;
    for (int k = 0; k < 3; ++k) {
        placement.position[k] = inst.position[k];
        placement.forward[k] = inst.forward[k];
        placement.up[k] = inst.up[k];
    }
    placement.size = size;
    placement.scale = inst.scale;
    rec->list->Add(placement);
}

void MakeInstance(ZnZonePop* run, RandomMinStd* g, const WorkItem& item, uint32_t index, const float p[2],
                  uint32_t ground, const float normal[3], ZnInstance* inst) {
    ZnZones* zones = run->zones;
    ZnDefEntry* entry = item.entry;
    const uint32_t flags = entry->modelFlags[index];
    const wchar_t* name = entry->names[index];
    ASSERT(index <= 255);
    *inst = {};
    inst->position[0] = p[0];
    inst->position[1] = p[1];
    // Flag 0x040 sets the height to the zone's altitude instead of the ground's.
    if (flags & 0x040) {
        inst->position[2] = item.zone->altitude;
    } else {
        float z = 0;
        TrnQueryAltitude(static_cast<TrnTerrain*>(zones->terrain), {p[0], p[1], 0}, &z, nullptr);
        inst->position[2] = z;
    }
    inst->level = uint8_t(run->level);
    inst->modelIndex = uint8_t(index);
    inst->delay = 1.5f;
    inst->fade = 1.0f;
    inst->entry = entry;
    inst->stamp = -1;
    inst->scale = 1.0f;
    const ZnModelOps* ops = ZnGetModelOps();
    if (run->level > 0) {
        HModel model = nullptr;
        // Models are only created when not recording; a lit ground result (1) passes 64.
        if (!zones->recording && ops->create)
            model = ops->create(name, inst->position, ground == 1 ? 64 : 0);
        // The rotation draw comes before any scale draw; g is shared across the points of an item,
        // so changing the number or order of draws moves every later placement.
        const float t = Draw(g) * kTwoPi;
        ZnOrient(zones, p, t, flags, normal, inst->forward, inst->up);
        const float q = entry->scaleVariation;
        if (q != 0) {
            const float x = (flags & 0x800) ? Draw(g) : 2 * Draw(g);
            // One draw with 0x800, doubled otherwise, then rounded to steps of 0.004; q 0.5 and x
            // 1.5 give 1.25*250 = 312.5, which rounds to 313, so the scale is 1.252.
            inst->scale = std::round(((x - 1) * q + 1) * 250) * 0.004f;
        }
        inst->fade = ZnMapDistanceFade(zones, inst);
        if (model && ops->place)
            ops->place(model, inst->position, inst->forward, inst->up, inst->scale,
                       entry->modelViewDistances[index], uint32_t(std::lround(inst->fade * 255)));
        inst->model = model;
    } else {
        const float t = Draw(g) * kTwoPi;
        ZnOrient(zones, p, t, flags, normal, inst->forward, inst->up);
        const ZnGroundModel* cover = ZnGroundModelFind(&zones->models, name);
        // At level 0 no model is made; the handle holds the ground cover's number, or 0 when none
        // is found.
        inst->model = reinterpret_cast<HModel>(uintptr_t(cover ? cover->number : 0));
    }
    // Placements are written only for cells not recorded before, and never for entries with flag
    // 0x002.
    if (zones->recording && !run->recorded && !(flags & 0x002))
        Record(run, *inst, name);
}

float NoiseOf(uint8_t kind, RandomMinStd* g, uint32_t seed, int32_t x, int32_t y) {
    switch (kind) {
        // Kind 0 consumes a draw; kinds 1 to 3 come from cell noise and take none. Any value above
        // 1, including the default 2, skips the point.
        case 0: return Draw(g);
        case 1: return ZnNoise(seed, x, y, 0.5f) + ZnNoise(seed, x, y, 0.125f);
        case 2: return 2 * ZnNoise(seed, x, y, 0.5f);
        case 3: return 2.5f * ZnNoise(seed, x, y, 0.5f);
        case 4: return 1.0f;
        default: ASSERT(!"noise kind above 4"); return 2;
    }
}

void RunItem(ZnZonePop* run, const WorkItem& item) {
    ZnDefEntry* entry = item.entry;
    const uint32_t seed = item.zone->seed;
    const uint32_t L = run->level;
    RandomMinStd g;
    // The seed mixes the zone seed, level and cell but not the entry, so entries of one zone start
    // from the same sequence.
    RandomSetSeed(&g, seed ^ ((L ^ ((uint32_t(run->y) ^ (uint32_t(run->x) << 4)) << 8)) << 12));
    const float h = entry->spacing, C = run->cellSize;
    // Offsets lie between h and h+J. For point (0.8, 0.2) the x offset reaches 0.8C + 0.4C - h,
    // past the cell's edge, which is why ClearOfCoarser checks neighbours.
    const float J = 0.4f * C - 2 * h;
    for (uint32_t k = 0; k < 5; ++k) {
        if (run->taken[k])
            continue;
        const float v = NoiseOf(entry->noise, &g, seed, run->x, run->y);
        if (v > 1)
            continue;
        if (Draw(&g) > v * entry->density)
            continue;
        // Kind 4 uses the far offset and makes no draws.
        float ox = h + J, oy = h + J;
        if (entry->noise != 4) {
            ox = h + Draw(&g) * J;
            oy = h + Draw(&g) * J;
        }
        const float p[2] = {float(run->x) * C + C * kPoints[k][0] + ox, float(run->y) * C + C * kPoints[k][1] + oy};
        if (item.coverage != 3 && !ZnZoneContainsWithMargin(run->zones, item.zone, p, h))
            continue;
        if (L <= 3 && !ClearOfCoarser(run->zones, L, run->x, run->y, p, h))
            continue;
        const float r = Draw(&g);
        uint32_t index = entry->modelCount - 1;
        // Takes the first weight not below r, so the weights must rise; if none does, the last
        // model is used.
        for (uint32_t i = 0; i < entry->modelCount; ++i) {
            if (r <= entry->weights[i]) {
                index = i;
                break;
            }
        }
        float normal[3];
        const uint32_t ground = ZnTerrainTest(run->zones, p, h, item.zone->altitude, entry->modelFlags[index], normal);
        if (ground == 2)
            continue;
        // Its result is ignored here; the call comes before the instance is built.
        ZnEntryModelViewDistance(run->zones, entry, index);
        MakeInstance(run, &g, item, index, p, ground, normal, &run->made[k]);
        run->taken[k] = true;
    }
}

}  // namespace

uint32_t ZnPopulateCell(ZnZones* zones, uint32_t level, int32_t x, int32_t y, ZnInstance out[5], uint32_t* mask) {
    ASSERT(zones && out && mask && level < kZnLevelCount);
    *mask = 0;
    ZnZonePop run;
    run.zones = zones;
    run.level = level;
    run.x = x;
    run.y = y;
    // A cell at level L is 96·2^L units wide.
    run.cellSize = float(96 << level);
    // When not recording, recorded is true, so Record never runs.
    run.recorded = zones->recording ? ZnPlacementCellSeen(zones, level, x, y) != 0 : true;
    // Returns with mask 0 and out untouched when there are no zones.
    if (!zones->zones.Count())
        return 0;
    const float rect[4] = {float(x) * run.cellSize, float(y) * run.cellSize, float(x + 1) * run.cellSize,
                           float(y + 1) * run.cellSize};
    Array<uint32_t> found{8};
    ZnZonesQuery(zones, rect, &found);
    Array<WorkItem> items{8};
    for (uint32_t index : found) {
        const IZones::Zone* zone = &zones->zones[index];
        if (!zone->definition)
            continue;
        const uint32_t coverage = ZnZoneCoverage(zones, zone, level, x, y);
        // Coverages other than 1 and 3 add no work for the zone.
        if (coverage != 1 && coverage != 3)
            continue;
        for (uint32_t e = 0; e < zone->definition->entryCount; ++e) {
            ZnDefEntry* entry = &zone->definition->entries[e];
            if (entry->level == level && entry->modelCount)
                items.Add({zone, entry, coverage});
        }
    }
    for (uint32_t k = 0; k < 5; ++k)
        run.taken[k] = false;
    for (const WorkItem& item : items)
        RunItem(&run, item);
    uint32_t n = 0;
    // Packed in point order with bit k per point, the same layout AtPoint reads.
    for (uint32_t k = 0; k < 5; ++k) {
        if (run.taken[k]) {
            out[n++] = run.made[k];
            *mask |= 1u << k;
        }
    }
    return n;
}
