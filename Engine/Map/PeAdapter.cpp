/*
 * Wraps a path-finding kit loaded at run time in a PeObject. PeCreate loads the library, gets its
 * factory by ordinal, and makes an error handler, a kit and a six-corner shape. PeImport then
 * loads a mesh from chunk bytes and prepares collision and paths for that shape. The queries round
 * float points to integers, locate them on the mesh from above, and return MapPlanePos records
 * with plane 0 and no trapezoid. The MapRecord entry points keep the adapter in map->pathEngine,
 * created or imported once and destroyed once.
 */
#include "Pe.h"
#include "EdError.h"
#include "Log.h"
#include "MapData.h"
#include "MapLocal.h"
#include "OsLibrary.h"
#include "OsPath.h"
#include "Path.h"
#include "PeKit.h"
#include "Str.h"
#include <cmath>

using namespace IPathKit;

namespace {

// The kit asks this object what to do about its errors: they are logged
// and the kit goes on.
class CPeErrorHandler final : public IErrorHandler {
public:
    // Flag bit 1 deletes the object; the pointer is returned either way.
    void* Delete(uint32_t flags) override {
        if (flags & 1)
            delete this;
        return this;
    }
    int32_t HandleError(const wchar_t* type, const wchar_t* description, const void*) override {
        // Null type or description strings are logged as empty.
        LogPrintfA(2, "Path error (%S): %S", type ? type : L"", description ? description : L"");
        return 0;
    }
    void* DeleteAgain(uint32_t flags) override { return Delete(flags); }
    void Reserved() override {}
};

// The agent's footprint, corners in order.
constexpr int32_t kPeShapeCorners[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t kPeProbeHeight = 50000;  // points are looked up from above the mesh
// PeMove tries the move at most this many times: first directly, then once sliding along the
// obstacle.
constexpr uint32_t kPeMoveRounds = 2;
// The factory is looked up by ordinal, not by name.
constexpr uint32_t kPeFactoryOrdinal = 1;
// Arguments of the refinement.
constexpr int32_t kPeRefinePoints = 20;
constexpr float kPeRefineSpacing = 0.3f;
constexpr float kPeRefineTolerance = 0.4f;

// Empty means the program's own folder; PeTestSetKitFolder sets it.
wchar_t s_testFolder[kPathMax];

bool AcceptLibrary(void*, const void*, uint32_t) {
    return true;  // our own folder's file: nothing to check beyond its place
}

}  // namespace

// Any member may be null: without a library, factory, kit or mesh the adapter still exists, and
// the queries check only for the mesh.
struct PeObject {
    IKit* kit = nullptr;
    IMesh* mesh = nullptr;
    IShape* shape = nullptr;
    IErrorHandler* handler = nullptr;
    OsLibrary* library = nullptr;
    PeKitFactory factory = nullptr;
};

void PeTestSetKitFolder(const wchar_t* folder) {
    if (!folder) {
        s_testFolder[0] = 0;
        return;
    }
    ASSERT(StrLenW(folder) < kPathMax);
    StrCopyW(s_testFolder, folder, kPathMax);
}

// The kit by full path from the program's folder, so that the library
// search order cannot put another file of that name in its place. A path
// that does not fit is not cut short: nothing is loaded.
static OsLibrary* LoadKit() {
    static const wchar_t kName[] = L"PathEngine.dll";
    wchar_t folder[kPathMax];
    if (s_testFolder[0])
        StrCopyW(folder, s_testFolder, kPathMax);
    else
        PathGetProgramDir(folder, kPathMax);
    // The joined path needs room for both parts and the terminator.
    if (StrLenW(folder) + StrLenW(kName) >= kPathMax) {
        LogPrintfA(2, "PeCreate(): the kit's path is too long");
        return nullptr;
    }
    wchar_t path[kPathMax];
    PathJoin(path, folder, kName, kPathMax);
    uint32_t error = 0;
    // The error code is not read; a null library is enough to go on without the kit.
    return OsLibraryLoadChecked(path, AcceptLibrary, nullptr, &error);
}

// Each failing step ends creation and returns the adapter as built so far; PeDestroy releases
// whatever it holds.
PeObject* PeCreate() {
    auto* pe = new PeObject;
    pe->library = LoadKit();
    if (!pe->library)
        return pe;
    pe->factory = reinterpret_cast<PeKitFactory>(OsLibraryGetOrdinal(pe->library, kPeFactoryOrdinal));
    if (!pe->factory) {
        OsLibraryFree(pe->library);
        pe->library = nullptr;
        return pe;
    }
    pe->handler = new CPeErrorHandler;
    pe->kit = pe->factory(pe->handler);
    if (pe->kit)
        pe->shape = pe->kit->NewShape(6, kPeShapeCorners);
    return pe;
}

PeObject* PeImport(uint32_t size, const uint8_t* data) {
    PeObject* pe = PeCreate();
    if (pe->mesh) {
        pe->kit->DeleteAllObjects();
        pe->mesh = nullptr;
    }
    // The payload is loaded in the kit's token format, then prepared for collision and path
    // queries with the adapter's shape.
    if (pe->kit && data) {
        pe->mesh = pe->kit->LoadMesh("tok", data, size, nullptr);
        if (pe->mesh) {
            pe->mesh->PrepareCollision(pe->shape, nullptr);
            pe->mesh->PreparePaths(pe->shape, nullptr);
        }
    }
    // Failure only when both a kit and data were present but no mesh came out; the adapter is then
    // destroyed and null returned.
    if (pe->mesh || !pe->kit || !data)
        return pe;
    PeDestroy(pe);
    return nullptr;
}

// The kit is asked to delete all its objects before the handler is deleted and the library is
// freed.
void PeDestroy(PeObject* pe) {
    ASSERT(pe);
    if (pe->kit)
        pe->kit->DeleteAllObjects();
    if (pe->handler)
        pe->handler->Delete(1);
    if (pe->library)
        OsLibraryFree(pe->library);
    delete pe;
}

uint32_t PeBloat(uint32_t form, uint32_t size, const uint8_t* data, Array<uint8_t>* out) {
    ASSERT(out && (data || !size));
    // Only the bloated form copies bytes, but every form returns 1.
    if (form == kMapFormBloated && size)
        out->AddRange(data, size);
    return 1;
}

uint32_t PeHasMesh(const PeObject* pe) {
    return pe && pe->mesh ? 1 : 0;
}

// Rounds halves away from zero: 2.5 gives 3, and -2.5 gives -3.
static int32_t Round(double v) {
    return int32_t(std::lround(v));
}

// The mesh position under (x, y); cell -1 off the mesh or without one.
static Position Locate(const PeObject* pe, int32_t x, int32_t y) {
    Position p{x, y, -1};
    if (!pe || !pe->mesh)
        return p;
    const Point point{x, y, kPeProbeHeight};
    pe->mesh->PositionFor3D(&p, &point);
    return p;
}

static MapPlanePos Record(float x, float y) {
    return MapPlanePos{x, y, 0, nullptr};
}

uint32_t PeQueryHeight(const PeObject* pe, const MapPlanePos* point, float* altitude) {
    ASSERT(point && altitude);
    const Position p = Locate(pe, Round(point->x), Round(point->y));
    if (p.cell == -1) {
        *altitude = 0;
        return 0;
    }
    *altitude = -pe->mesh->HeightAt(&p);
    return 1;
}

void PeFindPath(const PeObject* pe, const MapPlanePos* start, const MapPlanePos* goal, uint32_t refine,
                uint32_t maxCount, uint32_t* count, MapPlanePos* records) {
    ASSERT(start && goal && count && (records || !maxCount));
    *count = 0;
    const Position from = Locate(pe, Round(start->x), Round(start->y));
    const Position to = Locate(pe, Round(goal->x), Round(goal->y));
    if (from.cell == -1 || to.cell == -1)
        return;
    IPath* path = pe->mesh->FindShortestPath(pe->shape, nullptr, &from, &to);
    if (!path)
        return;
    if (refine) {
        // The refined path replaces the first one only when refinement succeeds; the first path is
        // deleted then.
        if (IPath* better = pe->mesh->RefinePath(pe->shape, path, nullptr, 0, 0, kPeRefinePoints, kPeRefineSpacing,
                                                 kPeRefineTolerance)) {
            path->Delete(1);
            path = better;
        }
    }
    const uint32_t n = path->Size();
    const Position* positions = path->Positions();
    // Positions past maxCount are dropped; for example, a path of 7 positions with maxCount 5
    // gives records 0 to 4 and count 5.
    for (uint32_t i = 0; i < n && i < maxCount; ++i)
        records[i] = Record(float(positions[i].x), float(positions[i].y));
    *count = n < maxCount ? n : maxCount;
    path->Delete(1);
}

// +1 beyond the edge, -1 on the mover's side, 0 on its line.
static int Side(double px, double py, const Line& l) {
    // The cross product is computed in double so integer coordinates cannot overflow; for example,
    // the line (0,0) to (0,10) and the point (1,5) give 10, side +1.
    const double s = (px - l.x0) * (double(l.y1) - l.y0) - (double(l.x1) - l.x0) * (py - l.y0);
    return s > 0 ? 1 : s < 0 ? -1 : 0;
}

// One unit back towards the mover's side, along the axis across the edge.
static void Nudge(const Line& l, int32_t* x, int32_t* y) {
    const int64_t ex = int64_t(l.x1) - l.x0, ey = int64_t(l.y1) - l.y0;
    if (std::llabs(ex) < std::llabs(ey))
        *x += ey <= 0 ? 1 : -1;
    else
        *y += ex < 0 ? -1 : 1;
}

// Where the line from the position to the target meets the edge's line.
static void Contact(const Position& p, int32_t tx, int32_t ty, const Line& l, int32_t* cx, int32_t* cy) {
    // For parallel lines the contact is the position itself. Otherwise t is the parameter along
    // the move and the result is truncated toward zero; a point pushed past the edge by truncation
    // is nudged back.
    const double dx = double(tx) - p.x, dy = double(ty) - p.y;
    const double ex = double(l.x1) - l.x0, ey = double(l.y1) - l.y0;
    const double denominator = dx * ey - dy * ex;
    if (denominator == 0) {
        *cx = p.x;
        *cy = p.y;
        return;
    }
    const double t = ((double(l.x0) - p.x) * ey - (double(l.y0) - p.y) * ex) / denominator;
    *cx = int32_t(p.x + t * dx);
    *cy = int32_t(p.y + t * dy);
    if (Side(*cx, *cy, l) > 0)
        Nudge(l, cx, cy);
}

void PeMove(const PeObject* pe, const MapPlanePos* start, const float move[2], uint32_t stop, uint32_t maxCount,
            uint32_t* count, MapPlanePos* records) {
    ASSERT(start && move && count && (records || !maxCount));
    *count = 0;
    Position at = Locate(pe, Round(start->x), Round(start->y));
    if (at.cell == -1)
        return;
    double dx = move[0], dy = move[1];
    // Each round adds one record, so PeMove writes at most kPeMoveRounds records and never more
    // than maxCount.
    for (uint32_t round = 0; round < kPeMoveRounds && *count < maxCount; ++round) {
        const int32_t tx = Round(at.x + dx), ty = Round(at.y + dy);
        int32_t cell = -1;
        ICollisionInfo* hit = pe->mesh->FirstCollision(pe->shape, nullptr, &at, tx, ty, &cell);
        // With no obstacle, the target itself is the last record.
        if (!hit) {
            records[(*count)++] = Record(float(tx), float(ty));
            return;
        }
        Line edge{};
        hit->GetBlockingLine(&edge);
        // The collision info is deleted once its line has been read.
        hit->Delete(1);
        int32_t cx, cy;
        Contact(at, tx, ty, edge, &cx, &cy);
        records[(*count)++] = Record(float(cx), float(cy));
        // In stop mode the contact is the only record.
        if (stop)
            return;
        at = Locate(pe, cx, cy);
        if (at.cell == -1)
            return;
        // What is left of the move after the contact, along the edge.
        const double ex = double(edge.x1) - edge.x0, ey = double(edge.y1) - edge.y0;
        const double rx = double(tx) - cx, ry = double(ty) - cy;
        // g projects the rest of the move onto the edge; for example, the edge (0,0) to (10,0)
        // with a rest of (3,4) gives g 0.3 and a slide of (3,0).
        const double g = (ex * rx + ey * ry) / (ex * ex + ey * ey);
        dx = g * ex;
        dy = g * ey;
        int32_t sx = Round(at.x + dx), sy = Round(at.y + dy);
        // If the rounded slide target lands beyond the edge, the move is shifted by the nudge so
        // the next round aims at the mover's side.
        if (Side(sx, sy, edge) > 0) {
            const int32_t nx = sx, ny = sy;
            Nudge(edge, &sx, &sy);
            dx += sx - nx;
            dy += sy - ny;
        }
    }
}

// Creation always succeeds, even when the adapter has no kit.
uint32_t PeKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->pathEngine);
    map->pathEngine = PeCreate();
    return 1;
}

void PeKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map && map->pathEngine);
    PeDestroy(static_cast<PeObject*>(map->pathEngine));
    map->pathEngine = nullptr;
}

uint32_t PeKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                      const wchar_t*, MsProgress*, MapRecord* map) {
    // Only the bloated form is imported; a null adapter from PeImport fails the import and leaves
    // pathEngine unset.
    ASSERT(map && !map->pathEngine && form == kMapFormBloated);
    PeObject* pe = PeImport(size, data);
    if (!pe)
        return 0;
    map->pathEngine = pe;
    return 1;
}

uint32_t PeKindBloat(uint32_t targetForm, uint32_t, uint32_t size, const uint8_t* data, const wchar_t*, MapBloatState*,
                     MsProgress*, Array<uint8_t>* out) {
    // The bloat step goes straight to PeBloat; the other arguments are not used.
    return PeBloat(targetForm, size, data, out);
}
