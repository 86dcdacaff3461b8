/*
 * Owns a map's path chunk: a set of path maps with their search state, plane keys, obstacles and
 * stale flag. PathImport reads the bloated form through a fixed list of readers, each taking the
 * next sub-chunk through one shared cursor. The per-map readers carve every array of a map out of
 * one zeroed block and turn file indices into pointers, refusing any out-of-range value. Portals
 * are paired across maps through a temporary hash. The kind operations create, destroy or import
 * the chunk for a map record, falling back to an empty stale set for the shipped form.
 */
#include "PathChunk.h"
#include "EdError.h"
#include "Log.h"
#include "MapData.h"
#include "MapLocal.h"
#include "MapReader.h"
#include "Mem.h"
#include "MsChunk.h"
#include "Str.h"
#include <cmath>
#include <new>

constexpr uint32_t kPathSignature = 0xeefe704c;
constexpr uint32_t kPathVersion = 12;
// The header is three 32-bit words: signature, version and a carried word.
constexpr uint32_t kPathHeaderSize = 12;
// Initial size hint for the visited set created by SizeSearchState.
constexpr uint32_t kPathVisitedHint = 512;

// Bytes per record in the file. A trapezoid is four 32-bit neighbour indices, two 16-bit portal
// indices and six floats: 16 + 4 + 24 = 44.
constexpr uint32_t kPathTrapezoidRecord = 44;
// A segment node is two vertex indices and two child references (16 bytes), a vertex node is one
// vertex and two children (12), and a portal is four 16-bit values and a flag byte (9).
constexpr uint32_t kPathSegmentRecord = 16;
constexpr uint32_t kPathVertexNodeRecord = 12;
constexpr uint32_t kPathPortalRecord = 9;

// Child reference encoding, tested in this order by ResolveChild. All ones means no child, a set
// top bit means a leaf index, a value at or above 0x40000000 means a vertex node index, and
// anything lower means a segment node index. The no-child value has both high bits set, so it must
// be tested first.
constexpr uint32_t kPathNoChild = 0xffffffff;
constexpr uint32_t kPathLeafRef = 0x80000000;
constexpr uint32_t kPathVertexRef = 0x40000000;

// The import's working state: the pairing table of portals read so far.
struct PathPairing {
    HashLink link;
    // Portals pair when each names the other's plane and both carry the same portal key. A portal
    // on plane 1 with key 5 naming plane 2 registers 1 << 16 | 5 and looks up 2 << 16 | 5, which
    // the matching portal on plane 2 registered.
    uint32_t key;  // plane << 16 | portal key
    PathPortal* portal;
};

// Import state shared by every reader. cursor and end bound the bytes not yet consumed at the
// current nesting level, and the two counters hand out ids across all maps.
struct PathImportState {
    PathChunk* chunk;
    const uint8_t* cursor;
    const uint8_t* end;
    // Trapezoid ids run from 0 upward over all maps and end as the set's trapezoid total. Node ids
    // are pre-incremented, so the first node gets 1.
    uint32_t trapezoidIds = 0;
    uint32_t nodeIds = 0;
    Hash<PathPairing> pairings;
    // Owns the pairing records, so they can be removed and freed once the import ends, whether it
    // succeeded or not.
    Array<PathPairing*> pairingRecords{16};
};

// Logs a refusal at level 2 with up to two values; callers still return failure themselves.
static void Refuse(const char* what, uint32_t a = 0, uint32_t b = 0) {
    LogPrintfA(2, "PathImport(): %s (%u, %u)", what, a, b);
}

// ---- Path maps -------------------------------------------------------

static void FreeMap(PathMap* map) {
    // Every map array except the vertices lives in the one storage block, so a single free
    // releases them all.
    MemFree(map->storage);
    MemFree(map->vertices);
    map->storage = nullptr;
    map->vertices = nullptr;
}

static void DestroySet(PathMapSet* set) {
    for (PathMap& map : set->maps)
        FreeMap(&map);
    // The next key is fetched before the current one is removed and freed.
    for (PathMapKey* key = set->keys.First(); key;) {
        PathMapKey* next = set->keys.Next(key);
        set->keys.Remove(key);
        MemFree(key);
        key = next;
    }
    PathObstacleFree(&set->obstacles);
    // The set was built with placement new on raw memory, so it is destroyed explicitly before its
    // memory is freed.
    set->~PathMapSet();
    MemFree(set);
}

static PathMapSet* MakeSet(const uint32_t guid[4]) {
    // Constructed in place in memory allocated with kMemZero; the guid is copied only when one is
    // given.
    auto* set = new (MEM_ALLOC(sizeof(PathMapSet), kMemZero)) PathMapSet;
    if (guid)
        MemCopy(set->guid, guid, sizeof(set->guid));
    set->keys.Init(HASH_OFFSET(PathMapKey, link));
    return set;
}

static PathChunk* MakeChunk(PathMapSet* set) {
    auto* chunk = new (MEM_ALLOC(sizeof(PathChunk), kMemZero)) PathChunk;
    chunk->set = set;
    return chunk;
}

// Sizes the search state to the path maps: flags all 0, no search nodes.
static void SizeSearchState(PathChunk* chunk) {
    // Must run after the maps are in place: it keeps one flag word per map and one node slot for
    // each trapezoid id handed out across all maps.
    const PathMapSet* set = chunk->set;
    chunk->planeFlags.Make(set->maps.Count());
    for (uint32_t& flags : chunk->planeFlags)
        flags = 0;
    chunk->nodes.Make(set->trapezoidTotal);
    for (IPath::PathNode*& node : chunk->nodes)
        node = nullptr;
    HashSetU32Create(&chunk->visited, kPathVisitedHint);
}

// Builds a chunk without path maps, holding only the given seeds, with its search state sized at
// once.
PathChunk* PathCreate(const uint32_t guid[4], uint32_t seedCount, const PathSeedPoint* seeds) {
    ASSERT(!seedCount || seeds);
    PathMapSet* set = MakeSet(guid);
    set->seeds.AddRange(seeds, seedCount);
    PathChunk* chunk = MakeChunk(set);
    SizeSearchState(chunk);
    return chunk;
}

void PathDestroy(PathChunk* chunk) {
    ASSERT(chunk);
    HandleCloseIfSet(chunk->debugModel);
    // Search nodes go back to their pool before the pool itself is released, and the set is
    // destroyed after that.
    for (IPath::PathNode* node : chunk->nodeList)
        PoolFree(&chunk->nodePool, node);
    PoolFreeAll(&chunk->nodePool);
    DestroySet(chunk->set);
    chunk->~PathChunk();
    MemFree(chunk);
}

// ---- Import ----------------------------------------------------------

static bool OpenSub(PathImportState* state, uint32_t tag, MapReader* reader) {
    // Reads the next sub-chunk's header, which must carry tag, and points the reader at exactly
    // its contents. The cursor moves past the whole sub-chunk, so a reader need not consume all of
    // it.
    uint32_t size = 0;
    if (!MsChunkExpect(kMapFormBloated, &state->cursor, state->end, tag, &size)) {
        Refuse("sub-chunk missing or cut short", tag);
        return false;
    }
    reader->p = state->cursor;
    reader->end = state->cursor + size;
    state->cursor += size;
    return true;
}

// A child reference: no child, a leaf, a vertex node or a segment node.
static bool ResolveChild(PathMap* map, uint32_t ref, PathQueryNode** out) {
    // Each index is checked against its array's count. A reference may point to a node not read
    // yet, since every array was carved in ReadCounts.
    if (ref == kPathNoChild) {
        *out = nullptr;
        return true;
    }
    if (ref & kPathLeafRef) {
        uint32_t index = ref - kPathLeafRef;
        if (index >= map->leafCount)
            return false;
        *out = &map->leaves[index];
        return true;
    }
    if (ref >= kPathVertexRef) {
        uint32_t index = ref - kPathVertexRef;
        if (index >= map->vertexNodeCount)
            return false;
        *out = &map->vertexNodes[index];
        return true;
    }
    if (ref >= map->segmentCount)
        return false;
    *out = &map->segments[ref];
    return true;
}

template <class T>
static T* Carve(uint8_t** cursor, uint32_t count) {
    // Slices count elements off the storage block and advances the cursor rounded up to 8 bytes,
    // matching the sizing in ReadCounts so the slices stay inside the block.
    auto* at = reinterpret_cast<T*>(*cursor);
    *cursor += (uint64_t(count) * sizeof(T) + 7) & ~uint64_t(7);
    return at;
}

// Sub-chunk 0 holds eight 32-bit counts: seeds, vertices, trapezoids, segment nodes, vertex nodes,
// leaves, portals and the portal list. The map's storage is then sized from them.
static bool ReadCounts(PathImportState* state, PathMap* map) {
    MapReader r;
    if (!OpenSub(state, 0, &r))
        return false;
    if (!r.Has(32)) {
        Refuse("counts cut short");
        return false;
    }
    uint32_t counts[8];
    for (uint32_t& c : counts)
        c = r.U32();
    // Every record takes bytes in the file, so counts the rest of the maps
    // cannot hold are refused before anything is sized from them.
    static const uint32_t kRecordBytes[8] = {8, 8, kPathTrapezoidRecord, kPathSegmentRecord, kPathVertexNodeRecord,
                                             4, kPathPortalRecord, 4};
    // The products are taken in 64 bits, so a huge count cannot wrap. Example: 1000 trapezoids
    // alone need 44000 bytes still unread in sub-chunk 8. This check also bounds the vertex
    // allocation below, whose byte count therefore fits in 32 bits.
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < 8; ++i)
        bytes += uint64_t(counts[i]) * kRecordBytes[i];
    if (bytes > uint64_t(state->end - state->cursor)) {
        Refuse("counts larger than the chunk", uint32_t(bytes), uint32_t(state->end - state->cursor));
        return false;
    }
    map->seedCount = counts[0];
    map->vertexCount = counts[1];
    map->trapezoidCount = counts[2];
    map->segmentCount = counts[3];
    map->vertexNodeCount = counts[4];
    map->leafCount = counts[5];
    map->portalCount = counts[6];
    map->portalListCount = counts[7];
    uint64_t storage = 0;
    // Each array's size is rounded up to 8 bytes, just as Carve advances, so the slices exactly
    // fill the block. An empty map still gets an 8-byte block.
    auto add = [&](uint64_t n, uint64_t size) { storage += (n * size + 7) & ~uint64_t(7); };
    add(map->seedCount, sizeof(PathSeedPoint));
    add(map->trapezoidCount, sizeof(PathTrapezoid));
    add(map->leafCount, sizeof(PathLeafNode));
    add(map->segmentCount, sizeof(PathSegmentNode));
    add(map->vertexNodeCount, sizeof(PathVertexNode));
    add(map->portalListCount, sizeof(PathTrapezoid*));
    add(map->portalCount, sizeof(PathPortal));
    if (storage > 0x40000000) {
        Refuse("path map too large", uint32_t(storage >> 32), uint32_t(storage));
        return false;
    }
    map->storage = MEM_ALLOC(uint32_t(storage ? storage : 8), kMemZero);
    auto* at = static_cast<uint8_t*>(map->storage);
    map->seeds = Carve<PathSeedPoint>(&at, map->seedCount);
    map->trapezoids = Carve<PathTrapezoid>(&at, map->trapezoidCount);
    map->leaves = Carve<PathLeafNode>(&at, map->leafCount);
    map->segments = Carve<PathSegmentNode>(&at, map->segmentCount);
    map->vertexNodes = Carve<PathVertexNode>(&at, map->vertexNodeCount);
    map->portalList = Carve<PathTrapezoid*>(&at, map->portalListCount);
    map->portals = Carve<PathPortal>(&at, map->portalCount);
    // Vertices get their own block, not zero-filled, since ReadMaps frees it once the segment and
    // vertex nodes have copied their coordinates.
    map->vertices = static_cast<PathSeedPoint*>(
        MEM_ALLOC(map->vertexCount ? map->vertexCount * uint32_t(sizeof(PathSeedPoint)) : 8, 0));
    return true;
}

// Reads count pairs of x and y floats from sub-chunk tag; the size check covers all of them before
// any is stored.
static bool ReadPoints(PathImportState* state, uint32_t tag, uint32_t count, PathSeedPoint* out) {
    MapReader r;
    if (!OpenSub(state, tag, &r))
        return false;
    if (!r.Has(uint64_t(count) * 8)) {
        Refuse("points cut short", tag, count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        out[i].x = r.F32();
        out[i].y = r.F32();
    }
    return true;
}

// Sub-chunk 2. Each trapezoid gets the next global id, and its four neighbour indices become
// pointers into the same map. Its portal indices are kept as read and range-checked later by
// ReadPortals.
static bool ReadTrapezoids(PathImportState* state, PathMap* map) {
    MapReader r;
    if (!OpenSub(state, 2, &r))
        return false;
    if (!r.Has(uint64_t(map->trapezoidCount) * kPathTrapezoidRecord)) {
        Refuse("trapezoids cut short", map->trapezoidCount);
        return false;
    }
    for (uint32_t i = 0; i < map->trapezoidCount; ++i) {
        PathTrapezoid* t = &map->trapezoids[i];
        t->id = state->trapezoidIds++;
        PathTrapezoid** links[4] = {&t->hi[0], &t->hi[1], &t->lo[0], &t->lo[1]};
        for (PathTrapezoid** link : links) {
            uint32_t index = r.U32();
            if (index == kPathNoChild) {
                *link = nullptr;
            } else if (index < map->trapezoidCount) {
                *link = &map->trapezoids[index];
            } else {
                Refuse("trapezoid neighbour out of range", i, index);
                return false;
            }
        }
        t->leftPortal = r.U16();
        t->rightPortal = r.U16();
        t->yHi = r.F32();
        t->yLo = r.F32();
        t->xlHi = r.F32();
        t->xrHi = r.F32();
        t->xlLo = r.F32();
        t->xrLo = r.F32();
        // Reversed or non-finite edges would break the nearest-point and
        // walking rules, which take them as ordered.
        if (!(t->yLo <= t->yHi && t->xlHi <= t->xrHi && t->xlLo <= t->xrLo) || !std::isfinite(t->xlHi) ||
            !std::isfinite(t->xrHi) || !std::isfinite(t->xlLo) || !std::isfinite(t->xrLo)) {
            Refuse("trapezoid with reversed edges", i);
            return false;
        }
    }
    return true;
}

// Sub-chunk 3 is one kind byte. The root is the first node of that kind, so the kind's array must
// not be empty.
static bool ReadRoot(PathImportState* state, PathMap* map) {
    MapReader r;
    if (!OpenSub(state, 3, &r))
        return false;
    if (!r.Has(1)) {
        Refuse("root kind missing");
        return false;
    }
    uint32_t kind = r.U8();
    if (kind == QuerySegment && map->segmentCount) {
        map->root = &map->segments[0];
    } else if (kind == QueryVertex && map->vertexNodeCount) {
        map->root = &map->vertexNodes[0];
    } else if (kind == QueryLeaf && map->leafCount) {
        map->root = &map->leaves[0];
    } else {
        Refuse("root kind without nodes", kind);
        return false;
    }
    return true;
}

// Sub-chunk 4. Each segment node stores its first vertex and the offset to the second, so the
// vertices in sub-chunk 1 must already be read.
static bool ReadSegments(PathImportState* state, PathMap* map) {
    MapReader r;
    if (!OpenSub(state, 4, &r))
        return false;
    if (!r.Has(uint64_t(map->segmentCount) * kPathSegmentRecord)) {
        Refuse("segment nodes cut short", map->segmentCount);
        return false;
    }
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        PathSegmentNode* node = &map->segments[i];
        node->kind = QuerySegment;
        node->id = ++state->nodeIds;
        uint32_t a = r.U32(), b = r.U32();
        if (a >= map->vertexCount || b >= map->vertexCount) {
            Refuse("segment vertex out of range", a, b);
            return false;
        }
        node->x = map->vertices[a].x;
        node->y = map->vertices[a].y;
        node->dx = map->vertices[b].x - map->vertices[a].x;
        node->dy = map->vertices[b].y - map->vertices[a].y;
        uint32_t negative = r.U32(), positive = r.U32();
        if (!ResolveChild(map, negative, &node->negative) || !ResolveChild(map, positive, &node->positive)) {
            Refuse("segment child out of range", negative, positive);
            return false;
        }
    }
    return true;
}

// Sub-chunk 5. Each vertex node copies the coordinates of its vertex and resolves its children
// above and below.
static bool ReadVertexNodes(PathImportState* state, PathMap* map) {
    MapReader r;
    if (!OpenSub(state, 5, &r))
        return false;
    if (!r.Has(uint64_t(map->vertexNodeCount) * kPathVertexNodeRecord)) {
        Refuse("vertex nodes cut short", map->vertexNodeCount);
        return false;
    }
    for (uint32_t i = 0; i < map->vertexNodeCount; ++i) {
        PathVertexNode* node = &map->vertexNodes[i];
        node->kind = QueryVertex;
        node->id = ++state->nodeIds;
        uint32_t v = r.U32();
        if (v >= map->vertexCount) {
            Refuse("vertex node vertex out of range", v);
            return false;
        }
        node->x = map->vertices[v].x;
        node->y = map->vertices[v].y;
        uint32_t above = r.U32(), below = r.U32();
        if (!ResolveChild(map, above, &node->above) || !ResolveChild(map, below, &node->below)) {
            Refuse("vertex node child out of range", above, below);
            return false;
        }
    }
    return true;
}

// Leaves (tag 6) and the portal list (tag 10): trapezoid indices.
static bool ReadTrapezoidRefs(PathImportState* state, PathMap* map, uint32_t tag) {
    // One reader serves both lists, which share a record shape; only the leaves become query nodes
    // with ids.
    MapReader r;
    if (!OpenSub(state, tag, &r))
        return false;
    uint32_t count = tag == 6 ? map->leafCount : map->portalListCount;
    if (!r.Has(uint64_t(count) * 4)) {
        Refuse("trapezoid list cut short", tag, count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = r.U32();
        if (index >= map->trapezoidCount) {
            Refuse("trapezoid reference out of range", tag, index);
            return false;
        }
        if (tag == 6) {
            map->leaves[i].kind = QueryLeaf;
            map->leaves[i].id = ++state->nodeIds;
            map->leaves[i].trapezoid = &map->trapezoids[index];
        } else {
            map->portalList[i] = &map->trapezoids[index];
        }
    }
    return true;
}

// Sub-chunk 9. Each portal takes count trapezoids from the portal list, starting at first, and
// names the plane it leads to. Pairing only looks back, so the second portal of a pair links both,
// and a portal found already paired refuses the chunk.
static bool ReadPortals(PathImportState* state, PathMap* map, uint32_t plane, uint32_t mapCount) {
    MapReader r;
    if (!OpenSub(state, 9, &r))
        return false;
    if (!r.Has(uint64_t(map->portalCount) * kPathPortalRecord)) {
        Refuse("portals cut short", map->portalCount);
        return false;
    }
    for (uint32_t i = 0; i < map->portalCount; ++i) {
        PathPortal* portal = &map->portals[i];
        uint32_t count = r.U16(), first = r.U16(), other = r.U16(), key = r.U16();
        portal->flags = r.U8();
        if (uint64_t(first) + count > map->portalListCount || other >= mapCount) {
            Refuse("portal out of range", i, other);
            return false;
        }
        portal->plane = uint16_t(plane);
        portal->otherPlane = uint16_t(other);
        portal->trapezoidCount = count;
        portal->trapezoids = map->portalList + first;
        portal->partner = nullptr;
        uint32_t partnerKey = other << 16 | key;
        PathPairing* pairing =
            state->pairings.Find(HashU32(partnerKey), [&](const PathPairing* p) { return p->key == partnerKey; });
        if (pairing) {
            if (pairing->portal->partner) {
                Refuse("portal paired twice", plane, key);
                return false;
            }
            pairing->portal->partner = portal;
            portal->partner = pairing->portal;
        }
        // Every portal registers under its own plane and key, paired or not, so a later portal can
        // find it.
        auto* own = static_cast<PathPairing*>(MEM_ALLOC(sizeof(PathPairing), kMemZero));
        own->key = plane << 16 | key;
        own->portal = portal;
        state->pairings.Insert(own, HashU32(own->key));
        state->pairingRecords.Add(own);
    }
    // Portal indices are known now that the portals are.
    for (uint32_t i = 0; i < map->trapezoidCount; ++i) {
        const PathTrapezoid& t = map->trapezoids[i];
        if ((t.leftPortal != kPathNoPortal && t.leftPortal >= map->portalCount) ||
            (t.rightPortal != kPathNoPortal && t.rightPortal >= map->portalCount)) {
            Refuse("trapezoid portal out of range", t.leftPortal, t.rightPortal);
            return false;
        }
    }
    return true;
}

// Sub-chunk 8 holds a map count and then, for each map, the sub-chunks 0, 11, 1, 2, 3, 4, 5, 6, 10
// and 9 in exactly that order. The && chain stops at the first refusal.
static uint32_t ReadMaps(PathImportState* state) {
    MapReader r;
    if (!OpenSub(state, 8, &r))
        return 0;
    if (!r.Has(4)) {
        Refuse("path-map count missing");
        return 0;
    }
    uint32_t n = r.U32();
    // Each path map takes at least its ten sub-chunk headers and counts.
    if (uint64_t(n) * (10 * kMsChunkHeaderSize + 33) > uint64_t(r.end - r.p)) {
        Refuse("path-map count larger than the chunk", n);
        return 0;
    }
    PathMapSet* set = state->chunk->set;
    set->maps.Make(n);
    for (PathMap& map : set->maps)
        new (&map) PathMap;
    // The per-map sub-chunks lie inside sub-chunk 8.
    const uint8_t* outerEnd = state->end;
    // The cursor and end are narrowed to sub-chunk 8 for the per-map readers and restored
    // afterwards. The cursor ends just past sub-chunk 8 whether or not reading succeeded.
    state->cursor = r.p;
    state->end = r.end;
    bool ok = true;
    for (uint32_t m = 0; ok && m < n; ++m) {
        PathMap* map = &set->maps[m];
        ok = ReadCounts(state, map) && ReadPoints(state, 11, map->seedCount, map->seeds) &&
             ReadPoints(state, 1, map->vertexCount, map->vertices) && ReadTrapezoids(state, map) &&
             ReadRoot(state, map) && ReadSegments(state, map) && ReadVertexNodes(state, map) &&
             ReadTrapezoidRefs(state, map, 6) && ReadTrapezoidRefs(state, map, 10) &&
             ReadPortals(state, map, m, n);
        // Vertices are freed after every map, whether it was read in full or not, since only the
        // node records needed them.
        MemFree(map->vertices);
        map->vertices = nullptr;
    }
    state->cursor = r.end;
    state->end = outerEnd;
    // The total covers every trapezoid id handed out, including those of a map that was then
    // refused.
    set->trapezoidTotal = state->trapezoidIds;
    return ok ? 1 : 0;
}

// Sub-chunk 12 holds a 16-bit count c, at most the number of maps, then c prop indices, one per
// map from map 0. Map 0 gets -1 for both indices and no key. Maps 1 to c - 1 get their prop and a
// sub index counting earlier consecutive maps with the same prop. Example: props x, 7, 7, 9 give
// (7, 0), (7, 1) and (9, 0).
static uint32_t ReadMapKeys(PathImportState* state) {
    MapReader r;
    if (!OpenSub(state, 12, &r))
        return 0;
    PathMapSet* set = state->chunk->set;
    if (!r.Has(2)) {
        Refuse("map props missing");
        return 0;
    }
    uint32_t c = r.U16();
    if (c > set->maps.Count() || !r.Has(uint64_t(c) * 2)) {
        Refuse("map props beyond the path maps", c, set->maps.Count());
        return 0;
    }
    if (set->maps.Count()) {
        set->maps[0].propIndex = -1;
        set->maps[0].subIndex = -1;
    }
    // Map 0's prop value is read only to move past it; at i == 1 the sub index is 0 whatever that
    // value was.
    uint32_t previous = c ? r.U16() : 0;
    for (uint32_t i = 1; i < c; ++i) {
        uint32_t prop = r.U16();
        PathMap& map = set->maps[i];
        map.propIndex = int32_t(prop);
        map.subIndex = i == 1 || prop != previous ? 0 : set->maps[i - 1].subIndex + 1;
        previous = prop;
        auto* key = static_cast<PathMapKey*>(MEM_ALLOC(sizeof(PathMapKey), kMemZero));
        // Keyed as prop << 16 | sub, the same packing PathFindPlane looks up.
        key->key = uint32_t(map.propIndex) << 16 | uint32_t(map.subIndex);
        key->plane = i;
        set->keys.Insert(key, key->key);
    }
    return 1;
}

// The header is read directly, not as a sub-chunk. The carried word is only checked for
// 0xffffffff, and that check comes before the signature and version are compared.
static uint32_t ReadHeader(PathImportState* state) {
    if (uint32_t(state->end - state->cursor) < kPathHeaderSize) {
        Refuse("header cut short");
        return 0;
    }
    MapReader r{state->cursor, state->end};
    uint32_t signature = r.U32(), version = r.U32(), carried = r.U32();
    state->cursor += kPathHeaderSize;
    if (carried == 0xffffffff) {
        Refuse("header value 0xffffffff");
        return 0;
    }
    if (signature != kPathSignature || version != kPathVersion) {
        Refuse("not a path chunk of version 12", signature, version);
        return 0;
    }
    return 1;
}

// Steps over whatever sub-chunk follows the header without reading its contents or checking its
// tag.
static uint32_t ReadSkip(PathImportState* state) {
    if (!MsChunkSkip(kMapFormBloated, &state->cursor, state->end)) {
        Refuse("seed sub-chunk cut short");
        return 0;
    }
    return 1;
}

static uint32_t ReadObstacles(PathImportState* state) {
    MapReader r;
    if (!OpenSub(state, 13, &r))
        return 0;
    if (!PathObstacleRead(&state->chunk->set->obstacles, &r.p, r.end)) {
        Refuse("obstacles malformed");
        return 0;
    }
    return 1;
}

// Sub-chunk 14 holds a 32-bit word that is skipped, then a byte whose nonzero value marks the set
// stale.
static uint32_t ReadStale(PathImportState* state) {
    MapReader r;
    if (!OpenSub(state, 14, &r))
        return 0;
    if (!r.Has(5)) {
        Refuse("stale flag cut short");
        return 0;
    }
    r.U32();
    state->chunk->set->stale = r.U8() ? 1 : 0;
    return 1;
}

// Sub-chunk 255 must come next; its contents are not read.
static uint32_t ReadEnd(PathImportState* state) {
    MapReader r;
    return OpenSub(state, 255, &r) ? 1 : 0;
}

// Runs the readers in their fixed order over one cursor, and any refusal stops the run. The
// pairing records are freed either way. On failure the half-built chunk is destroyed and null is
// returned; otherwise the search state is sized from the maps just read.
PathChunk* PathImport(const uint32_t guid[4], uint32_t size, const uint8_t* data, MsProgress* progress) {
    ASSERT(!size || data);
    PathImportState state;
    state.chunk = MakeChunk(MakeSet(guid));
    state.cursor = data;
    state.end = data + size;
    state.pairings.Init(HASH_OFFSET(PathPairing, link), 16);
    // The shares split the progress range: 0.9 for the path maps and 0.1 for the map keys.
    static const struct {
        uint32_t (*read)(PathImportState*);
        float share;
    } kReaders[] = {
        {ReadHeader, 0}, {ReadSkip, 0}, {ReadMaps, 0.9f}, {ReadMapKeys, 0.1f},
        {ReadObstacles, 0}, {ReadStale, 0}, {ReadEnd, 0},
    };
    bool ok = true;
    for (const auto& reader : kReaders) {
        // A share of 0 moves nothing; only the weighted steps are pushed.
        if (progress && reader.share > 0)
            MsProgressPush(progress, reader.share);
        if (!reader.read(&state)) {
            ok = false;
            break;
        }
        if (progress && reader.share > 0)
            MsProgressPop(progress);
    }
    for (PathPairing* pairing : state.pairingRecords) {
        state.pairings.Remove(pairing);
        MemFree(pairing);
    }
    if (!ok) {
        PathDestroy(state.chunk);
        return nullptr;
    }
    SizeSearchState(state.chunk);
    return state.chunk;
}

// ---- Queries ---------------------------------------------------------

uint32_t PathGetMapCount(const PathChunk* chunk) {
    ASSERT(chunk);
    return chunk->set->maps.Count();
}

// Packs the key as ReadMapKeys does, masking the sub index to 16 bits. A key that is not found
// gives plane 0, the map that has no key.
uint32_t PathFindPlane(const PathChunk* chunk, int32_t propIndex, int32_t subIndex) {
    ASSERT(chunk);
    uint32_t key = uint32_t(propIndex) << 16 | (uint32_t(subIndex) & 0xffff);
    const PathMapKey* found = chunk->set->keys.Find(key, [&](const PathMapKey* k) { return k->key == key; });
    return found ? found->plane : 0;
}

void PathGetProp(const PathChunk* chunk, uint32_t plane, int32_t* propIndex, int32_t* subIndex) {
    ASSERT(chunk && propIndex && subIndex);
    const PathMapSet* set = chunk->set;
    // An out-of-range plane logs the set's guid and the loaded mission before asserting.
    if (plane >= set->maps.Count()) {
        LogPrintfA(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", plane, set->guid[0], set->guid[1],
                   set->guid[2], set->guid[3]);
        LogPrintfA(1, "PathGetProp: mission=%d map=%d", MapIsLoaded() ? MapGetId() : 0, plane);
        ASSERT(plane < set->maps.Count());
    }
    *propIndex = set->maps[plane].propIndex;
    *subIndex = set->maps[plane].subIndex;
}

void PathDisablePlane(PathChunk* chunk, uint32_t plane) {
    ASSERT(chunk && plane < chunk->planeFlags.Count());
    // Only the disabled bit of the plane's flag word changes; its other bits are kept.
    chunk->planeFlags[plane] |= kPathPlaneDisabled;
}

void PathEnablePlane(PathChunk* chunk, uint32_t plane) {
    ASSERT(chunk && plane < chunk->planeFlags.Count());
    chunk->planeFlags[plane] &= ~kPathPlaneDisabled;
}

uint32_t PathIsCurrent(const PathChunk* chunk) {
    ASSERT(chunk);
    // Returns 1 unless sub-chunk 14's flag byte was set or the shipped form was loaded.
    return chunk->set->stale ? 0 : 1;
}

// A point is open only if snapping it to the path maps leaves it exactly where it was and the
// obstacle test over mapRect finds nothing at it.
uint32_t PathIsPointOpen(PathChunk* chunk, const float mapRect[4], const MapPlanePos* point) {
    ASSERT(chunk && mapRect && point);
    MapPlanePos snapped;
    if (!PathSnapPoint(chunk, point, &snapped) || snapped.x != point->x || snapped.y != point->y)
        return 0;
    const float p[2] = {point->x, point->y};
    return PathObstacleTest(&chunk->set->obstacles, mapRect, p) ? 0 : 1;
}

// ---- Kind operations -------------------------------------------------

uint32_t PathKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map);
    // The chunk for a new map has no path maps and a single seed at the origin.
    const PathSeedPoint origin = {0, 0};
    map->path = PathCreate(map->params.guid, 1, &origin);
    PathRegisterFrameOps();
    return 1;
}

void PathKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    // With no chunk on the record, only the pointer is cleared.
    if (map->path)
        PathDestroy(map->path);
    map->path = nullptr;
}

// The shipped (Stripped) chunk: the signature, a version byte of 12, the
// carried word, then the seed points under the one-byte tag 7.
static bool IsShippedForm(uint32_t size, const uint8_t* data) {
    // Called only after PathImport has refused the chunk. Fewer than 10 bytes cannot hold the
    // bytes tested here.
    uint32_t signature;
    if (size < 10)
        return false;
    MemCopy(&signature, data, 4);
    return signature == kPathSignature && data[4] == kPathVersion && data[9] == 7;
}

uint32_t PathKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                        const wchar_t*, MsProgress* progress, MapRecord* map) {
    ASSERT(map);
    // Any chunk already on the record is destroyed first, so a failed import leaves map->path
    // null.
    PathKindDestroy(0, map);
    if (!data) {
        // Only the Dependencies chunk: the map has no path data.
        return PathKindCreate(nullptr, 0, 0, progress, map);
    }
    PathRegisterFrameOps();
    map->path = PathImport(map->params.guid, size, data, progress);
    // A refused chunk that is not in the shipped form returns 0 with no chunk on the record.
    if (!map->path && IsShippedForm(size, data)) {
        // The shipped form holds only seed points: the bloat builds the
        // path maps from the terrain and the props, and copies the chunk
        // as it is when the map has no terrain to flood or no Props chunk.
        // The map then loads without path maps, marked stale.
        LogPrintfA(2, "PathImport(): the chunk is in its shipped form; the map has no path maps");
        map->path = PathCreate(map->params.guid, 0, nullptr);
        map->path->set->stale = 1;
    }
    return map->path ? 1 : 0;
}
