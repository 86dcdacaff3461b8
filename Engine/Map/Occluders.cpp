/*
 * Loads author-placed occluder quads from the map's Occluders chunk, keeps them in a two-pivot
 * tree of their centres, and each frame passes the corners of those near the eye to the view.
 * Import reads the signature and version, then the polygon list, then the end tag, and the first
 * bad field fails the whole set. Adding polygons only marks the tree dirty; the next query frees
 * the tree and rebuilds it from every polygon in list order. The kind-table functions own the set
 * through the map's occluders pointer, and ToView is hooked into the frame operations during
 * static initialisation.
 */
#include "Occluders.h"
#include "GrView.h"
#include "Log.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "Mem.h"
#include "MsChunk.h"
#include "Str.h"
#include <cmath>

enum : uint32_t {
    kTagPolygons = 0,
    kTagEnd = 255,
};

constexpr uint32_t kEntryHeadSize = 5;  // u8 n, u32 id
constexpr uint32_t kVertexSize = 12;

// Pivot k's subtree holds polygons no farther than radius k from pivot k's
// centre, so a query can pass over a subtree that cannot reach its range.
struct OccluderNode {
    const OccluderPolygon* pivot[2] = {};
    float radius[2] = {};
    OccluderNode* child[2] = {};
};

OccluderSet* OccludersCreate() {
    return new OccluderSet;
}

// Post-order recursion frees the children before their parent, so the stack depth equals the
// tree's height.
static void FreeNodes(OccluderNode* node) {
    if (!node)
        return;
    FreeNodes(node->child[0]);
    FreeNodes(node->child[1]);
    delete node;
}

void OccludersDestroy(OccluderSet* set) {
    ASSERT(set);
    // The set owns each polygon while the nodes only point at them, so the polygons are deleted
    // here and the nodes after.
    for (OccluderPolygon* polygon : set->polygons)
        delete polygon;
    FreeNodes(set->root);
    delete set;
}

static float DistanceSq(Vec3 a, Vec3 b) {
    Vec3 d = Vec3Sub(a, b);
    return Vec3Dot(d, d);
}

static bool ReadHeader(const uint8_t** cursor, const uint8_t* end) {
    uint32_t words[2];
    // Two u32 words, signature then version; the cursor moves only when both are present.
    if (uint32_t(end - *cursor) < sizeof(words)) {
        LogPrintfA(2, "OccludersImport(): no header");
        return false;
    }
    MemCopy(words, *cursor, sizeof(words));
    *cursor += sizeof(words);
    if (words[0] != kOccludersSignature || words[1] != kOccludersVersion) {
        LogPrintfA(2, "OccludersImport(): signature %#x version %u", words[0], words[1]);
        return false;
    }
    return true;
}

static bool ReadPolygons(const uint8_t** cursor, const uint8_t* end, OccluderSet* set) {
    if (!MsChunkExpect(kMapFormStripped, cursor, end, kTagPolygons, nullptr) || end - *cursor < 2) {
        LogPrintfA(2, "OccludersImport(): no polygons");
        return false;
    }
    const uint8_t* p = *cursor;
    // A little-endian u16 assembled byte by byte, so at most 65535 polygons.
    const uint32_t count = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    p += 2;
    set->polygons.SetCapacity(set->polygons.Count() + count);
    for (uint32_t i = 0; i < count; ++i) {
        if (uint32_t(end - p) < kEntryHeadSize) {
            LogPrintfA(2, "OccludersImport(): polygon %u runs past the chunk", i);
            return false;
        }
        const uint32_t n = p[0];
        uint32_t id;
        MemCopy(&id, p + 1, 4);
        p += kEntryHeadSize;
        // The culling takes the collected corners four at a time, and a
        // polygon without corners has no centre.
        if (n != kOccluderCorners) {
            LogPrintfA(2, "OccludersImport(): polygon %u has %u vertices", i, n);
            return false;
        }
        if (uint32_t(end - p) < n * kVertexSize) {
            LogPrintfA(2, "OccludersImport(): vertices of polygon %u run past the chunk", i);
            return false;
        }
        // The polygon is allocated only after both checks pass, so a failure never leaves one
        // outside the set. Polygons already added are freed by OccludersDestroy in the caller.
        auto* polygon = new OccluderPolygon;
        polygon->id = id;
        Vec3 sum = {0, 0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            Vec3 v;
            MemCopy(&v, p, kVertexSize);
            p += kVertexSize;
            polygon->vertices.Add(v);
            Vec3AddAssign(sum, v);
        }
        // The centre is the mean of the corners. Example: (0,0,0), (2,0,0), (2,2,0) and (0,2,0)
        // give (1,1,0), and the tree sorts polygons by this point.
        polygon->centroid = Vec3Scale(sum, 1.0f / float(n));
        set->polygons.Add(polygon);
        set->treeDirty = 1;
    }
    *cursor = p;
    return true;
}

static bool ReadEnd(const uint8_t** cursor, const uint8_t* end) {
    if (!MsChunkExpect(kMapFormStripped, cursor, end, kTagEnd, nullptr)) {
        LogPrintfA(2, "OccludersImport(): no end");
        return false;
    }
    return true;
}

OccluderSet* OccludersImport(uint32_t size, const uint8_t* data, const wchar_t*) {
    if (!data) {
        LogPrintfA(2, "OccludersImport(): no data");
        return nullptr;
    }
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    OccluderSet* set = OccludersCreate();
    // Short-circuit order reads the sections in file order, and any failure destroys the partial
    // set.
    if (!ReadHeader(&cursor, end) || !ReadPolygons(&cursor, end, set) || !ReadEnd(&cursor, end)) {
        OccludersDestroy(set);
        return nullptr;
    }
    return set;
}

// Equal distances go to pivot 1's side. The radii take exact roots: a
// radius that came out short would let a query pass over a polygon in range.
static void Insert(OccluderSet* set, const OccluderPolygon* polygon) {
    if (!set->root)
        set->root = new OccluderNode;
    OccluderNode* node = set->root;
    // Descends from the root. An empty pivot slot takes the polygon; otherwise the polygon goes
    // toward the nearer pivot, widening that pivot's radius to cover it. Example: centres 3 and 5
    // away send it to pivot 0's side and raise radius[0] to at least 3.
    for (;;) {
        if (!node->pivot[0]) {
            node->pivot[0] = polygon;
            return;
        }
        if (!node->pivot[1]) {
            node->pivot[1] = polygon;
            return;
        }
        const float d0 = DistanceSq(polygon->centroid, node->pivot[0]->centroid);
        const float d1 = DistanceSq(polygon->centroid, node->pivot[1]->centroid);
        const uint32_t k = d0 >= d1 ? 1 : 0;
        const float d = k ? d1 : d0;
        if (d > node->radius[k] * node->radius[k])
            node->radius[k] = std::sqrt(d);
        if (!node->child[k])
            node->child[k] = new OccluderNode;
        node = node->child[k];
    }
}

static void Search(const OccluderNode* node, Vec3 point, Array<const OccluderPolygon*>* out) {
    for (uint32_t k = 0; k < 2; ++k) {
        const OccluderPolygon* pivot = node->pivot[k];
        if (!pivot)
            continue;
        const float d = DistanceSq(pivot->centroid, point);
        if (d <= kOccludersRange * kOccludersRange)
            out->Add(pivot);
        // By the triangle inequality, a subtree whose polygons all lie within radius of the pivot
        // can hold one in range only if range + radius >= distance. Example: with radius 500 and
        // the pivot 21000 away, 20500 < 21000, so the subtree is skipped.
        if (node->child[k] && kOccludersRange + node->radius[k] >= std::sqrt(d))
            Search(node->child[k], point, out);
    }
}

void OccludersQuery(OccluderSet* set, Array<const OccluderPolygon*>* out, const float point[3]) {
    ASSERT(set && out && point);
    // The rebuild happens here, on the first query after any import, and not at import time.
    if (set->treeDirty) {
        set->treeDirty = 0;
        FreeNodes(set->root);
        set->root = nullptr;
        for (const OccluderPolygon* polygon : set->polygons)
            Insert(set, polygon);
    }
    if (set->root)
        Search(set->root, {point[0], point[1], point[2]}, out);
}

void OccludersCollectVertices(OccluderSet* set, const float point[3], Array<Vec3>* vertices, uint32_t* count) {
    ASSERT(set && point && vertices && count);
    // count is the number of polygons found; with four corners each, vertices grows by 4 * count.
    Array<const OccluderPolygon*> found(64);
    OccludersQuery(set, &found, point);
    *count = found.Count();
    for (const OccluderPolygon* polygon : found)
        vertices->AddRange(polygon->vertices.Data(), polygon->vertices.Count());
}

uint32_t OccludersKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    // Create and Import each expect no set yet; Destroy expects one and clears the pointer.
    ASSERT(map && !map->occluders);
    map->occluders = OccludersCreate();
    return 1;
}

void OccludersKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map && map->occluders);
    OccludersDestroy(static_cast<OccluderSet*>(map->occluders));
    map->occluders = nullptr;
}

uint32_t OccludersKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                             const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->occluders);
    // A failed import leaves the pointer null and reports 0.
    map->occluders = OccludersImport(size, data, dependencies);
    return map->occluders ? 1 : 0;
}

// Every pass hands the view its occluders, none included, so that the
// planes of an earlier view do not linger.
static void ToView(MapRecord* map, const float eye[3]) {
    auto* set = static_cast<OccluderSet*>(map->occluders);
    if (!set)
        return;
    Array<Vec3> corners(64);
    uint32_t count = 0;
    OccludersCollectVertices(set, eye, &corners, &count);
    GrTransformAddOccluders(count, corners.Data());
}

// Assigns the hook during static initialisation; the bool exists only to carry that side effect.
static const bool s_frameOpsRegistered = (MapFrameGetOps()->occludersToView = ToView, true);
