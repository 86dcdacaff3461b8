#include "Coll.h"
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Str.h"

// Vertex flags of the chunk.
constexpr uint32_t kCollPortalSide = 0x1;
constexpr uint32_t kCollPortalOther = 0x2;
// Portal numbers of the collision outlines, apart from those of the props.
constexpr uint32_t kCollFirstPortal = 0x8000;

CollRecord* CollCreate() {
    return new CollRecord;
}

static CollRecord* Parse(uint32_t size, const uint8_t* data) {
    if (size < kCollHeaderSize || !data) {
        LogPrintfA(2, "CollImport(): chunk of %u bytes", size);
        return nullptr;
    }
    uint32_t signature;
    MemCopy(&signature, data, 4);
    if (signature != kCollSignature || data[4] != kCollVersion) {
        LogPrintfA(2, "CollImport(): signature %#x version %u", signature, data[4]);
        return nullptr;
    }
    const uint32_t polygonCount = uint32_t(data[5]) | uint32_t(data[6]) << 8;
    const uint32_t vertexTotal = uint32_t(data[7]) | uint32_t(data[8]) << 8;
    CollRecord* record = CollCreate();
    record->polygons.SetCapacity(polygonCount);
    record->vertices.SetCapacity(vertexTotal);
    const uint8_t* p = data + kCollHeaderSize;
    const uint8_t* end = data + size;
    for (uint32_t i = 0; i < polygonCount; ++i) {
        // Compared by subtraction: nothing from the file is added to a
        // pointer before it is known to fit.
        const bool counted = p < end;
        const uint32_t n = counted ? *p++ : 0;
        if (!counted || n * kCollVertexSize > uint32_t(end - p) || n > vertexTotal - record->vertices.Count()) {
            LogPrintfA(2, "CollImport(): polygon %u runs past the chunk or its %u vertices", i, vertexTotal);
            CollDestroy(record);
            return nullptr;
        }
        record->polygons.Add({i, n, record->vertices.Count(), 1});
        for (uint32_t k = 0; k < n; ++k, p += kCollVertexSize) {
            int32_t xy[2];
            MemCopy(xy, p, sizeof(xy));
            record->vertices.Add({float(xy[0]), float(xy[1]), p[8]});
        }
    }
    return record;
}

CollRecord* CollImport(uint32_t size, const uint8_t* data, uint32_t parse) {
    // The client's load keeps no outlines: only the path-map build needs
    // them, and it parses the chunk it bloats.
    return parse ? Parse(size, data) : CollCreate();
}

void CollDestroy(CollRecord* record) {
    ASSERT(record);
    delete record;
}

void CollAddToPathBuild(const CollRecord* record, Array<PathOutlineVertex>* vertices, Array<Vec2>* segments) {
    ASSERT(record && vertices && segments);
    uint32_t portal = kCollFirstPortal;
    for (const CollPolygon& polygon : record->polygons) {
        const CollVertex* chain = record->vertices.Data() + polygon.first;
        for (uint32_t k = 0; k < polygon.vertexCount; ++k) {
            const CollVertex& v = chain[k];
            PathOutlineVertex out = {v.x, v.y, 0, 0, 0, 0, 0};
            // Either side flag makes the edge a portal; both open it to
            // both sides.
            if (v.flags & kCollPortalSide)
                out.flags |= kPathOutlinePortal | kPathOutlineSideStart;
            if (v.flags & kCollPortalOther)
                out.flags |= kPathOutlinePortal | kPathOutlineSideOther;
            if (v.flags & (kCollPortalSide | kCollPortalOther)) {
                out.portal = uint16_t(portal++);
                // The edge's far end is the next vertex; the last vertex's
                // edge closes the polygon at its first.
                const CollVertex& next = chain[k + 1 < polygon.vertexCount ? k + 1 : 0];
                segments->Add({v.x, v.y});
                segments->Add({next.x, next.y});
            }
            if (k + 1 == polygon.vertexCount)
                out.flags |= kPathOutlineChainEnd;
            vertices->Add(out);
        }
    }
}

static CollRecord* Record(void* object) {
    return static_cast<CollRecord*>(object);
}

uint32_t CollKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->collision);
    map->collision = CollCreate();
    return 1;
}

void CollKindDestroy(uint32_t form, MapRecord* map) {
    ASSERT(map && map->collision && form == kMapFormBloated);
    CollDestroy(Record(map->collision));
    map->collision = nullptr;
}

uint32_t CollKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                        const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map && form == kMapFormBloated);
    if (map->collision)
        CollDestroy(Record(map->collision));
    map->collision = CollImport(size, data, 0);
    return 1;
}

uint32_t CollKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data, const wchar_t*,
                       MapBloatState* state, MsProgress*, Array<uint8_t>*) {
    ASSERT(state);
    if (targetForm != kMapFormBloated)
        return 1;
    if (context == kMapContextServerRaw || context == kMapContextServer) {
        ASSERT(!"Cannot bloat server collision data");
        return 0;
    }
    // The chunk is copied unchanged (nothing written here); the path-map
    // bloat after it reads the outlines from the state.
    ASSERT(!state->collision);
    state->collision = CollImport(size, data, 1);
    return state->collision ? 1 : 0;
}
