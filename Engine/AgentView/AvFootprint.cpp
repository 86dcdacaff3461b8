/*
 * Builds ground footprints as textured quads and stores them in per-cell dynamic vertex sets, and
 * keeps a coarse grid of walked-trail marks. AvFootprintAdd filters a step by map bounds, spacing,
 * plane and surface, then finds or creates the cell under it. It builds a slope-aligned quad, cuts
 * it along terrain-square edges with AvFootprintSplitQuad, and appends or ring-overwrites the
 * vertices before uploading the changed range. Cells are held both in a hash by position and in a
 * list ordered by last drawing. AvFootprintCollect moves the cells around the camera to the back
 * of that list, and the front cell is freed when the count passes kAvFootMaxCells. AvFootprintInit
 * picks the plain or shader form from device caps and must run before adds.
 */
#include "AvFoot.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "EdError.h"
#include "File.h"
#include "GrDevice.h"
#include "GrDyn.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Hash.h"
#include "List.h"
#include "Map.h"
#include "Random.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These are file ids, turned into texture names by FileIdToName in Init, one for each form.
constexpr uint32_t kPlainTexture = 87548;
constexpr uint32_t kShaderTexture = 191423;
constexpr uint32_t kTextureFlags = 16;
constexpr GrFvf kPlainFormat = 257;   // position, u, v
constexpr GrFvf kShaderFormat = 309;  // position, normal, tangent, bitangent, u, v
constexpr uint32_t kMaterialFlags = 64;  // no depth writes
constexpr uint32_t kSortOrder = 4;
// Capability bits of the device's setting 19: pixel and vertex shaders,
// and materials made of programs (which the shader form is not).
constexpr uint32_t kCapsPixelShaders = 0x8000, kCapsVertexShaders = 0x800000, kCapsProgramMaterials = 0x200;
// Both are multiplied by shape.scale, so scale 1 gives a quad 14 units long and 7 wide.
constexpr float kHalfLength = 7.0f;
constexpr float kHalfWidth = 3.5f;
constexpr float kMinDistance2 = 9.0f;  // 3 units between footprints
constexpr float kLift = 1.0f;          // footprints lie this far above the ground
// The cell's z bounds are widened by this much around each step height, because the print's
// corners sit on ground that can differ from f.z.
constexpr float kZMargin = 7.0f;
// This is sqrt(1/2), the size of each component of the unit normal of the 45° diagonal planes.
constexpr float kRootHalf = 0.70710677f;
// Side values within this of zero count as on the plane. A polygon that only touches the plane is
// therefore not cut.
constexpr float kSideEpsilon = 1e-8f;

// Holds the vertex and index counts of one print, kept in each cell's queue so that ring mode can
// give back the oldest print's room.
struct Footprint {
    uint32_t vertices;
    uint32_t indices;
};

// Covers one square of kAvFootCellSize and owns its vertex set and model. Vertices are appended
// until kAvFootMaxVertices, after which the array keeps its size and is reused as a ring.
struct Cell {
    ListLink ageLink{};  // first: the age list links through it
    HashLink placeLink{};
    int32_t x = 0, y = 0;
    HHandle vertexSet = nullptr;
    HHandle model = nullptr;
    Array<Footprint> queue{16};  // oldest first, from queueHead on
    uint32_t queueHead = 0;
    uint32_t ringStart = 0;  // vertices of dropped footprints not yet overwritten, from the cursor on
    // The bounds start empty, so the first step's min and max take its values.
    float zLow = INFINITY, zHigh = -INFINITY;
    Array<AvFootVertex> vertices{64};
    Array<AvFootFrame> frames{64};  // beside the vertices, shader form only
    Array<uint16_t> indices{96};
    uint32_t ringCursor = 0;
    bool ring = false;  // full once: new footprints overwrite the oldest
};

// A single global instance holds all footprint state, from Init until Shutdown.
struct FootState {
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    bool shader = false;
    List cells{0};  // least recently drawn first
    Hash<Cell> byPlace;
    uint32_t cellCount = 0;
    Vec3 last{INFINITY, INFINITY, INFINITY};  // one for every character
    // These are scratch buffers reused between calls, so a step allocates nothing once they have
    // grown. The split pair is AvFootprintSplitQuad's working copy.
    Array<AvFootVertex> scratch{64};
    Array<uint32_t> sizes{16};
    Array<AvFootVertex> split{64};
    Array<uint32_t> splitSizes{16};
    Array<uint16_t> newIndices{96};
    // Holds one entry per trail square, row by row. Zero means unmarked. A mark holds
    // kAvFootTrailMarked plus the position inside the square as 6-bit x in the low bits and 6-bit
    // y above them.
    Array<uint16_t> trail{64};
    uint32_t trailSize[2] = {0, 0};
    // Holds the map rectangle as filled by MapGetRect: min x, min y, max x, max y. It bounds both
    // footprint adds and trail marks.
    float rect[4] = {0, 0, 0, 0};
};
FootState s_foot;

// Hashes the bytes of the two coordinates. FindCell still compares x and y, because different
// places can share a hash.
uint32_t PlaceHash(int32_t x, int32_t y) {
    const int32_t key[2] = {x, y};
    return HashBytes(key, sizeof key);
}

Cell* FindCell(int32_t x, int32_t y) {
    return s_foot.byPlace.Find(PlaceHash(x, y), [x, y](const Cell* c) { return c->x == x && c->y == y; });
}

// Unlinks the cell from both containers before deleting it, and keeps cellCount in step.
void FreeCell(Cell* c) {
    ListUnlink(&c->ageLink);
    s_foot.byPlace.Remove(c);
    HandleCloseIfSet(c->model);
    HandleCloseIfSet(c->vertexSet);
    delete c;
    --s_foot.cellCount;
}

// Uses the same insertion as AvFootprintCollect, so a new cell counts as just drawn and is not the
// next to be evicted.
Cell* NewCell(int32_t x, int32_t y) {
    auto* c = new Cell;
    c->x = x;
    c->y = y;
    c->vertexSet = GrDynasetCreate(s_foot.shader ? kShaderFormat : kPlainFormat, 0);
    HHandle geometry = c->vertexSet;
    HGrMaterial material = s_foot.material;
    c->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetLayer(c->model, 2);
    // The model gets an identity world transform, because the vertices are stored in world
    // coordinates. The push and pop leave the caller's world transform as it was.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(c->model, 0);
    GrTransformPop(kGrTransformWorld, 1);
    ListInsert(&s_foot.cells, c, kListBefore, nullptr);
    s_foot.byPlace.Insert(c, PlaceHash(x, y));
    ++s_foot.cellCount;
    return c;
}

// Every corner and cut point takes its height from here, so all vertices of a print share the same
// offset from the map altitude.
float Ground(float x, float y) { return MapGetAltitude({x, y, 0, nullptr}, 0) - kLift; }

struct Surface {
    int32_t row;      // of the texture; -1: no footprint (water, planks, stone floors)
    float intensity;  // shader form: how far the print's relief tilts the light
};

// The surface code of the point, read as the material's form reads it.
Surface SurfaceOf(const AgPos& at) {
    const AvGameState& g = AvGetGameState();
    // A surface callback in the game state, when set, takes the place of the map's own surface
    // type.
    const uint32_t code = g.surface ? g.surface(at) : MapGetSurfaceType({at.x, at.y, at.plane, nullptr});
    switch (code) {
    case 8:
    case 12:
    case 28:
    case 40: return {-1, 0};
    default: break;
    }
    // In the plain form, codes 24, 44 and 48 use texture row 0 and everything else uses row 1.
    // Intensity only feeds the shader form's frames.
    if (!s_foot.shader)
        return {code == 24 || code == 44 || code == 48 ? 0 : 1, 1};
    switch (code) {
    case 0: return {0, 0.0f};  // bare ground: flat prints
    case 16: return {0, 4.0f};
    case 24: return {0, 0.1f};
    case 44: return {0, 0.15f};
    case 48: return {1, 4.0f};
    default: return {0, 1.0f};
    }
}

// Splits every polygon of in by the plane n . (x, y) = offset into out.
void SplitAll(Vec2 n, float offset, const Array<AvFootVertex>& in, const Array<uint32_t>& inSizes,
              Array<AvFootVertex>* out, Array<uint32_t>* outSizes) {
    out->Clear();
    outSizes->Clear();
    uint32_t first = 0;
    for (uint32_t size : inSizes) {
        const AvFootVertex* p = in.Data() + first;
        first += size;
        // A cut adds at most one point per crossing edge, which is why the assert caps the polygon
        // size at this buffer.
        float side[64];
        ASSERT(size <= 64);
        bool front = false, back = false;
        for (uint32_t i = 0; i < size; ++i) {
            side[i] = n.x * p[i].position.x + n.y * p[i].position.y - offset;
            front |= side[i] > kSideEpsilon;
            back |= side[i] < -kSideEpsilon;
        }
        // A polygon lying wholly on one side, or on the plane, is copied unchanged.
        if (!front || !back) {
            out->AddRange(p, size);
            outSizes->Add(size);
            continue;
        }
        // The first half keeps the front side. The second half flips the sign and keeps the back.
        // Vertices on the plane go into both halves.
        for (int half = 0; half < 2; ++half) {
            const uint32_t start = out->Count();
            const float sign = half == 0 ? 1.0f : -1.0f;
            for (uint32_t i = 0; i < size; ++i) {
                const uint32_t j = (i + 1) % size;
                const float a = side[i] * sign, b = side[j] * sign;
                if (a >= -kSideEpsilon)
                    out->Add(p[i]);
                if ((a > kSideEpsilon && b < -kSideEpsilon) || (a < -kSideEpsilon && b > kSideEpsilon)) {
                    // For example, side values 2 and −1 give t = 2/3, the point two thirds of the
                    // way from p[i] to p[j]. It is inserted right after p[i].
                    const float t = side[i] / (side[i] - side[j]);
                    AvFootVertex v;
                    v.position.x = p[i].position.x + t * (p[j].position.x - p[i].position.x);
                    v.position.y = p[i].position.y + t * (p[j].position.y - p[i].position.y);
                    // The height is read from the ground again rather than interpolated, so the
                    // new point lies on the terrain under the cut.
                    v.position.z = Ground(v.position.x, v.position.y);
                    v.u = p[i].u + t * (p[j].u - p[i].u);
                    v.v = p[i].v + t * (p[j].v - p[i].v);
                    out->Add(v);
                }
            }
            outSizes->Add(out->Count() - start);
        }
    }
}

// Writes the cell's vertices from slot first on (count of them) and all
// of its indices into its vertex set.
void Upload(Cell* c, uint32_t first, uint32_t count) {
    // Locks at the cell's full vertex count but writes only slots first to first+count. The shader
    // form widens each vertex with its frame.
    void* locked = GrDynasetLockVertices(c->vertexSet, c->vertices.Count());
    if (s_foot.shader) {
        auto* v = static_cast<AvFootShaderVertex*>(locked);
        for (uint32_t i = first; i < first + count; ++i)
            v[i] = {c->vertices[i].position, c->frames[i], c->vertices[i].u, c->vertices[i].v};
    } else {
        std::memcpy(static_cast<AvFootVertex*>(locked) + first, c->vertices.Data() + first,
                    count * sizeof(AvFootVertex));
    }
    // The bounds are the cell's square in x and y, plus the running z range of its steps.
    const float x0 = float(c->x) * kAvFootCellSize, y0 = float(c->y) * kAvFootCellSize;
    GrDynasetUnlockVertices(c->vertexSet, {x0, y0, c->zLow},
                            {x0 + kAvFootCellSize, y0 + kAvFootCellSize, c->zHigh});
    // The indices are sent whole each time, because dropping old prints shifts every remaining
    // index.
    GrDynasetSetIndices(c->vertexSet, c->indices.Count(), c->indices.Data());
}

}  // namespace

// ---- Start and stop --------------------------------------------------------------

void AvFootprintInit() {
    // Calling Shutdown first makes Init safe to run again.
    AvFootprintShutdown();
    // The hash's link offset is set only on the first Init.
    if (s_foot.byPlace.offset == kListOffsetUnset)
        s_foot.byPlace.Init(HASH_OFFSET(Cell, placeLink));
    if (GrDeviceExists()) {
        const uint32_t caps = GrDeviceGetCurrentSetting(nullptr, 19);
        // The shader form needs both shader bits and no program-materials bit.
        s_foot.shader = (caps & kCapsPixelShaders) && (caps & kCapsVertexShaders) && !(caps & kCapsProgramMaterials);
        wchar_t name[16];
        FileIdToName(s_foot.shader ? kShaderTexture : kPlainTexture, name);
        s_foot.texture = GrTextureLoad(name, kTextureFlags);
        // Without a texture no material is made, and AvFootprintAdd then returns at once.
        if (s_foot.texture && s_foot.shader) {
            Array<uint8_t> image(1024);
            AvFootShaderImage(&image);
            s_foot.material = GrMaterialCreateCompiled(image.Count(), image.Data(), 1, &s_foot.texture, 0, nullptr,
                                                       kMaterialFlags);
        } else if (s_foot.texture) {
            // Mid-grey art scaled by twice its colour: grey leaves the ground.
            const uint32_t op = 14;
            const uint32_t stageFlags = 384;
            s_foot.material = GrMaterialCreate(1, &s_foot.texture, &op, &stageFlags, nullptr, nullptr,
                                               kMaterialFlags, kSortOrder);
        }
    }
    if (MapIsLoaded()) {
        MapGetRect(s_foot.rect);
        const float w = s_foot.rect[2] - s_foot.rect[0], h = s_foot.rect[3] - s_foot.rect[1];
        // Each axis gets floor(extent / square) + 1 squares. For example, an extent of exactly 10
        // squares gives 11.
        s_foot.trailSize[0] = uint32_t(std::floor(w / kAvFootTrailSquare)) + 1;
        s_foot.trailSize[1] = uint32_t(std::floor(h / kAvFootTrailSquare)) + 1;
        s_foot.trail.Make(s_foot.trailSize[0] * s_foot.trailSize[1]);
        std::fill(s_foot.trail.begin(), s_foot.trail.end(), uint16_t(0));
    }
}

void AvFootprintShutdown() {
    // FreeCell unlinks the front cell, so this loop empties the list.
    while (!ListEmpty(&s_foot.cells))
        FreeCell(ListFirstAs<Cell>(&s_foot.cells));
    HandleCloseIfSet(s_foot.material);
    HandleCloseIfSet(s_foot.texture);
    s_foot.material = s_foot.texture = nullptr;
    s_foot.shader = false;
    s_foot.scratch.Free();
    s_foot.sizes.Free();
    s_foot.split.Free();
    s_foot.splitSizes.Free();
    s_foot.newIndices.Free();
    s_foot.trail.Free();
    s_foot.trailSize[0] = s_foot.trailSize[1] = 0;
    // Resetting last means the first step after Init is never filtered by the spacing test.
    s_foot.last = {INFINITY, INFINITY, INFINITY};
    ASSERT(s_foot.cellCount == 0);
}

// ---- Geometry ----------------------------------------------------------------------

void AvFootprintSplitQuad(const AvFootVertex corners[4], Array<AvFootVertex>* out, Array<uint32_t>* sizes) {
    ASSERT(corners && out && sizes);
    float minX = corners[0].position.x, maxX = minX, minY = corners[0].position.y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].position.x);
        maxX = std::max(maxX, corners[i].position.x);
        minY = std::min(minY, corners[i].position.y);
        maxY = std::max(maxY, corners[i].position.y);
    }
    // These are the terrain-square indices bounding the quad's box. Box edges that fall on grid
    // lines are floored and ceiled to those same lines.
    const int32_t x0 = int32_t(std::floor(minX / kAvFootTerrainSquare)), x1 = int32_t(std::ceil(maxX / kAvFootTerrainSquare));
    const int32_t y0 = int32_t(std::floor(minY / kAvFootTerrainSquare)), y1 = int32_t(std::ceil(maxY / kAvFootTerrainSquare));
    Array<AvFootVertex>& a = s_foot.split;
    Array<uint32_t>& aSizes = s_foot.splitSizes;
    a.Clear();
    aSizes.Clear();
    a.AddRange(corners, 4);
    aSizes.Add(4);
    const Vec2 diagonal{-kRootHalf, kRootHalf};
    // Each pass cuts every polygon of a into out, which a then takes over
    // for the next pass.
    auto pass = [&](Vec2 n, float offset) {
        SplitAll(n, offset, a, aSizes, out, sizes);
        a.Clear();
        aSizes.Clear();
        a.AddRange(out->Data(), out->Count());
        aSizes.AddRange(sizes->Data(), sizes->Count());
    };
    // When the box spans at most one square on each axis, only that square's diagonal can cross
    // it. The plane y − x = (y0 − x0) × square passes through the square's corner. For example, x0
    // = 2 and y0 = 5 give y = x + 3 squares.
    if (x1 - x0 < 2 && y1 - y0 < 2) {
        // Inside one terrain square: only its diagonal.
        pass(diagonal, float(y0 - x0) * kAvFootTerrainSquare * kRootHalf);
    } else {
        // Only the grid lines strictly inside the box cut the quad.
        for (int32_t i = x0 + 1; i < x1; ++i)
            pass({1, 0}, float(i) * kAvFootTerrainSquare);
        for (int32_t i = y0 + 1; i < y1; ++i)
            pass({0, 1}, float(i) * kAvFootTerrainSquare);
        // These are all diagonals y − x = k × square that can reach the box, from minY − maxX up
        // to maxY − minX.
        const int32_t k0 = int32_t(std::ceil((minY - maxX) / kAvFootTerrainSquare));
        const int32_t k1 = int32_t(std::floor((maxY - minX) / kAvFootTerrainSquare));
        for (int32_t k = k0; k <= k1; ++k)
            pass(diagonal, float(k) * kAvFootTerrainSquare * kRootHalf);
    }
    // The last pass leaves its result in a, so it is copied to out here.
    out->Clear();
    sizes->Clear();
    out->AddRange(a.Data(), a.Count());
    sizes->AddRange(aSizes.Data(), aSizes.Count());
}

void AvFootprintAdd(const AgPos& point, Vec3 f, const AvFootprintShape& shape) {
    // A missing material also covers the case where Init has not run or no device exists.
    if (!s_foot.material || !MapIsLoaded())
        return;
    const float k = shape.scale;
    const float half = kHalfLength * k;
    const float* r = s_foot.rect;
    // The quad's full extent, using the half length on both axes, must lie inside the map
    // rectangle.
    if (!(f.x - half >= r[0] && f.x + half < r[2] && f.y - half >= r[1] && f.y + half < r[3]))
        return;
    // One last position for every character: footsteps of two characters
    // side by side leave one print.
    const float dx = f.x - s_foot.last.x, dy = f.y - s_foot.last.y, dz = f.z - s_foot.last.z;
    // The squared 3D distance is compared, so steps closer than 3 units to the last accepted one
    // are dropped.
    if (dx * dx + dy * dy + dz * dz < kMinDistance2)
        return;
    // Last is updated before the plane and surface checks, so a step that leaves no print still
    // counts for spacing.
    s_foot.last = f;
    if (point.plane != 0)
        return;
    const Surface surface = SurfaceOf(point);
    if (surface.row < 0)
        return;
    const int32_t row = surface.row;

    const int32_t cx = int32_t(std::floor(f.x / kAvFootCellSize)), cy = int32_t(std::floor(f.y / kAvFootCellSize));
    Cell* c = FindCell(cx, cy);
    if (!c) {
        c = NewCell(cx, cy);
        // The front cell is the least recently drawn. The new cell sits at the back, so it is not
        // the one freed.
        if (s_foot.cellCount > kAvFootMaxCells)
            FreeCell(ListFirstAs<Cell>(&s_foot.cells));
    }

    // The forward axis follows the terrain's slope; the side axis lies in
    // the same plane.
    float normal[3];
    // The normal is taken at the character's map point, not at the step position f.
    MapGetNormal({point.x, point.y, 0, nullptr}, normal, 0);
    const Vec3 nrm{normal[0], normal[1], normal[2]};
    Vec3 a{shape.facing.x, shape.facing.y, 0};
    const float along = a.x * nrm.x + a.y * nrm.y + a.z * nrm.z;
    // Removes the facing's component along the normal, which projects it onto the slope.
    a = {a.x - along * nrm.x, a.y - along * nrm.y, a.z - along * nrm.z};
    const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A facing that is zero or parallel to the normal leaves no forward axis, so no print is made.
    if (!(len > 0))
        return;
    a = {a.x / len, a.y / len, a.z / len};
    // b = a × normal gives the side axis, perpendicular to both.
    Vec3 b{a.y * nrm.z - a.z * nrm.y, a.z * nrm.x - a.x * nrm.z, a.x * nrm.y - a.y * nrm.x};
    const float blen = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    b = {b.x / blen, b.y / blen, b.z / blen};

    const float L = half, W = kHalfWidth * k;
    // Kinds 0 and 1 use the right half of the texture and kinds 2 and 3 the left. A random bit
    // picks a quarter within that half. For example, kind 3 with the bit set gives u0 = 0.25, and
    // the odd-kind swap makes uLeft 0.5 and uRight 0.25, mirroring the picture.
    float u0 = (shape.kind < 2 ? 0.5f : 0.0f) + ((RandomU32() & 1) ? 0.25f : 0.0f);
    float uLeft = u0, uRight = u0 + 0.25f;
    if (shape.kind & 1)
        std::swap(uLeft, uRight);
    // Row 0 is the top half of the texture and row 1 the bottom half.
    const float vTop = float(row) * 0.5f, vBottom = vTop + 0.5f;
    auto corner = [&](float side, float forward, float u, float v) {
        AvFootVertex out;
        out.position.x = f.x + side * W * b.x + forward * L * a.x;
        out.position.y = f.y + side * W * b.y + forward * L * a.y;
        out.position.z = Ground(out.position.x, out.position.y);
        out.u = u;
        out.v = v;
        return out;
    };
    // The light frame of every vertex of the print: the side axis (turned
    // for the other foot) and the backward one, scaled by the intensity.
    const float side = (shape.kind & 1) ? -surface.intensity : surface.intensity;
    const AvFootFrame frame = {nrm, {b.x * side, b.y * side, b.z * side},
                               {-a.x * surface.intensity, -a.y * surface.intensity, -a.z * surface.intensity}};
    // The corners run front-left, front-right, back-right, back-left around one convex polygon,
    // which the fan triangulation below relies on.
    const AvFootVertex corners[4] = {corner(-1, 1, uLeft, vTop), corner(1, 1, uRight, vTop),
                                     corner(1, -1, uRight, vBottom), corner(-1, -1, uLeft, vBottom)};
    AvFootprintSplitQuad(corners, &s_foot.scratch, &s_foot.sizes);
    const uint32_t n = s_foot.scratch.Count();
    // A print larger than the cell's ring never fits.
    const bool ring = c->ring || c->vertices.Count() + n > kAvFootMaxVertices;
    if (ring && n > c->vertices.Count())
        return;

    c->zLow = std::min(c->zLow, f.z - kZMargin);
    c->zHigh = std::max(c->zHigh, f.z + kZMargin);

    // Slot of each new vertex: appended, or from the ring cursor on.
    uint32_t base;
    // Starting the ring with start and cursor at 0 means there is no free room yet, so the oldest
    // prints are dropped first.
    if (!c->ring && ring) {
        c->ring = true;
        c->ringCursor = 0;
        c->ringStart = 0;
    }
    if (!c->ring) {
        base = c->vertices.Count();
        c->vertices.AddRange(s_foot.scratch.Data(), n);
        if (s_foot.shader)
            for (uint32_t i = 0; i < n; ++i)
                c->frames.Add(frame);
    } else {
        uint32_t dropIndices = 0;
        // Drops the oldest prints until the freed room covers n. Their indices lead the index
        // array, because indices are appended in queue order. For example, n = 6 with two oldest
        // prints of 4 vertices each pops both, and ringStart goes 0 → 8 → 2 after the write.
        while (c->ringStart < n) {
            ASSERT(c->queueHead < c->queue.Count());
            const Footprint old = c->queue[c->queueHead++];
            c->ringStart += old.vertices;
            dropIndices += old.indices;
        }
        ASSERT(dropIndices <= c->indices.Count());
        std::memmove(c->indices.Data(), c->indices.Data() + dropIndices,
                     (c->indices.Count() - dropIndices) * sizeof(uint16_t));
        c->indices.SetCount(c->indices.Count() - dropIndices);
        base = c->ringCursor;
    }
    const uint32_t count = c->vertices.Count();
    s_foot.newIndices.Clear();
    uint32_t first = 0;
    // Each convex polygon of k vertices becomes a fan of k − 2 triangles. In ring mode the indices
    // wrap modulo the fixed vertex count.
    for (uint32_t size : s_foot.sizes) {
        for (uint32_t i = 2; i < size; ++i) {
            const uint32_t tri[3] = {first, first + i - 1, first + i};
            for (uint32_t v : tri)
                s_foot.newIndices.Add(uint16_t(c->ring ? (base + v) % count : base + v));
        }
        first += size;
    }
    if (c->ring) {
        for (uint32_t i = 0; i < n; ++i) {
            c->vertices[(base + i) % count] = s_foot.scratch[i];
            if (s_foot.shader)
                c->frames[(base + i) % count] = frame;
        }
        c->ringCursor = (base + n) % count;
        c->ringStart -= n;
    }
    c->indices.AddRange(s_foot.newIndices.Data(), s_foot.newIndices.Count());
    // Footprints dropped from the queue leave room at its front.
    if (c->queueHead > 64 && c->queueHead * 2 > c->queue.Count()) {
        const uint32_t left = c->queue.Count() - c->queueHead;
        std::memmove(c->queue.Data(), c->queue.Data() + c->queueHead, left * sizeof(Footprint));
        c->queue.SetCount(left);
        c->queueHead = 0;
    }
    c->queue.Add({n, s_foot.newIndices.Count()});
    // A write that wraps is uploaded in two parts. For example, count 100, base 97 and n 6 upload
    // slots 97–99 and then 0–2.
    if (c->ring && base + n > count) {
        Upload(c, base, count - base);
        Upload(c, 0, base + n - count);
    } else {
        Upload(c, base, n);
    }
}

// ---- Drawing -------------------------------------------------------------------------

void AvFootprintCollect(Array<HHandle>* list) {
    ASSERT(list);
    if (!s_foot.cellCount)
        return;
    const Vec3* eye = AvCameraGetEye();
    // Collects the camera's cell and its eight neighbours.
    const int32_t cx = int32_t(std::floor(eye->x / kAvFootCellSize));
    const int32_t cy = int32_t(std::floor(eye->y / kAvFootCellSize));
    for (int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            Cell* c = FindCell(x, y);
            if (!c)
                continue;
            // The list receives a duplicated handle, which the caller then holds.
            list->Add(HandleDuplicate(c->model));
            // Moving the cell to the back keeps recently seen cells away from eviction.
            ListUnlink(&c->ageLink);
            ListInsert(&s_foot.cells, c, kListBefore, nullptr);
        }
    }
}

// ---- Inspection ------------------------------------------------------------------------

uint32_t AvFootprintCellCount() { return s_foot.cellCount; }

// Walks from the least recently drawn cell, so ageIndex 0 is the next to be evicted. The returned
// pointers point into the cell's arrays and change when the cell does.
bool AvFootprintGetCell(uint32_t ageIndex, AvFootCellInfo* out) {
    ASSERT(out);
    const Cell* c = ListFirstAs<Cell>(&s_foot.cells);
    for (uint32_t i = 0; i < ageIndex && c; ++i)
        c = ListNextAs<Cell>(&s_foot.cells, c);
    if (!c)
        return false;
    *out = {c->x,        c->y,       c->vertices.Count(), c->ringCursor,     c->queue.Count() - c->queueHead,
            c->zLow,     c->zHigh,   c->vertices.Data(),  c->indices.Data(), c->indices.Count(),
            c->model,    c->vertexSet, s_foot.shader ? c->frames.Data() : nullptr};
    return true;
}

bool AvFootprintShaderForm() { return s_foot.shader; }

// ---- The walked trail ------------------------------------------------------------------

void AvFootprintTrailMark(Vec3 p) {
    const float* r = s_foot.rect;
    // Nothing is marked until Init has run on a loaded map.
    if (s_foot.trail.Empty() || !(p.x >= r[0] && p.x < r[2] && p.y >= r[1] && p.y < r[3]))
        return;
    const float gx = (p.x - r[0]) / kAvFootTrailSquare, gy = (p.y - r[1]) / kAvFootTrailSquare;
    const int32_t cx = int32_t(std::floor(gx)), cy = int32_t(std::floor(gy));
    const int32_t nx = int32_t(s_foot.trailSize[0]), ny = int32_t(s_foot.trailSize[1]);
    // Each square holds at most one mark.
    if (cx < 0 || cy < 0 || cx >= nx || cy >= ny || s_foot.trail[uint32_t(cy * nx + cx)])
        return;
    // The in-square fraction is scaled to 0–63 so that it fits the 6-bit fields.
    const uint32_t sx = uint32_t(std::floor((gx - float(cx)) * 63));
    const uint32_t sy = uint32_t(std::floor((gy - float(cy)) * 63));
    // Checks the 3 × 3 neighbourhood. If any mark lies within one square size of p, no new mark is
    // made, so marks stay at least a square apart.
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, ny - 1); ++y) {
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, nx - 1); ++x) {
            const uint16_t cell = s_foot.trail[uint32_t(y * nx + x)];
            if (!(cell & kAvFootTrailMarked))
                continue;
            // Decodes a neighbour's stored position back into map coordinates.
            const float px = (float(cell & 63) / 63 + float(x)) * kAvFootTrailSquare + r[0];
            const float py = (float((cell >> 6) & 63) / 63 + float(y)) * kAvFootTrailSquare + r[1];
            const float ddx = px - p.x, ddy = py - p.y;
            if (ddx * ddx + ddy * ddy < kAvFootTrailSquare * kAvFootTrailSquare)
                return;
        }
    }
    s_foot.trail[uint32_t(cy * nx + cx)] = uint16_t(kAvFootTrailMarked | (sy << 6) | sx);
}

// The sizes are written even when no trail exists, and they are zero after Shutdown.
const uint16_t* AvFootprintTrailGet(uint32_t size[2]) {
    ASSERT(size);
    size[0] = s_foot.trailSize[0];
    size[1] = s_foot.trailSize[1];
    return s_foot.trail.Empty() ? nullptr : s_foot.trail.Data();
}
