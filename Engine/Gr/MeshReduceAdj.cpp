#include "MeshReduce.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"

#define MESH_ASSERT(cond) ASSERT_AS(cond, "MeshReduceAdj")

namespace {

struct VertexNode {
    uint16_t index;
    VertexNode* next;
};

// One welded position: that of the vertex that created it, never averaged,
// so a chain of vertices each within the tolerance of the next does not
// drift into one record.
struct PositionRecord {
    int32_t key;
    float position[3];
    VertexNode* vertices;  // most recent first
    uint32_t id;           // its place in the pool: the directed-edge key's half
    HashLink hash;
};

struct WeldedEdge {
    PositionRecord* start;
    PositionRecord* end;
    int32_t triangle;
    HashLink hash;
};

struct RawEdge {
    uint16_t start;
    uint16_t end;
    int32_t triangle;
    HashLink hash;
};

}  // namespace

// Set at the start of every call: one call at a time.
static float gToleranceSq;
static float gBucketWidth;

// The table grows while chains stay long, up to about one bucket per entry.
static uint32_t BucketLimit(uint32_t entries) {
    uint32_t limit = kHashDefaultMaxBuckets;
    while (limit < entries && limit < (1u << 20))
        limit <<= 1;
    return limit;
}

// trunc(s / width) - 1. Sums from absurd positions (huge, infinite, NaN)
// are pinned to a far key so that the conversion stays defined.
static int32_t BucketKey(float s) {
    float q = s / gBucketWidth;
    if (!(q > -1e9f && q < 1e9f))
        q = q > 0 ? 1e9f : -1e9f;
    return int32_t(q) - 1;
}

static uint32_t EdgeKey(uint32_t start, uint32_t end) { return start << 16 | end; }

static void FillMinusOne(Array<int32_t>* a) {
    for (int32_t& n : *a)
        n = -1;
}

int32_t MeshBuildAdjacency(uint32_t positionStride, uint32_t vertexCount, const void* positions,
                           uint32_t indexCount, const uint16_t* indices, float tolerance,
                           MeshAdjacency* adjacency) {
    MESH_ASSERT(positionStride >= 12);
    MESH_ASSERT(indexCount % 3 == 0);
    MESH_ASSERT(vertexCount && positions);
    MESH_ASSERT(indexCount && indices);
    MESH_ASSERT(adjacency);

    adjacency->raw.Resize(indexCount);
    adjacency->welded.Resize(indexCount);

    // Indices come from model files: one out of range would index past the
    // vertices. Vertex indices are 16-bit, so no more vertices can be named.
    bool bad = vertexCount > 0x10000;
    for (uint32_t i = 0; i < indexCount && !bad; ++i)
        bad = indices[i] >= vertexCount;
    if (bad) {
        LogPrintfA(2, "MeshBuildAdjacency(): an index lies at or beyond the vertex count %u", vertexCount);
        FillMinusOne(&adjacency->raw);
        FillMinusOne(&adjacency->welded);
        return 1;
    }

    gToleranceSq = tolerance * tolerance;
    gBucketWidth = 10 * tolerance;

    // Every record lives in a pool sized up front: the tables link into them.
    Array<PositionRecord> records;
    records.SetCapacity(vertexCount, 0);
    Array<VertexNode> nodes;
    nodes.Make(vertexCount);
    Array<PositionRecord*> recordOf;
    recordOf.Make(vertexCount);
    Hash<PositionRecord> positionTable;
    positionTable.Init(HASH_OFFSET(PositionRecord, hash), kHashDefaultBuckets, BucketLimit(vertexCount));

    const char* base = static_cast<const char*>(positions);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const float* p = reinterpret_cast<const float*>(base + size_t(v) * positionStride);
        int32_t t = BucketKey(p[0] + p[1] + p[2]);
        PositionRecord* match = nullptr;
        for (int32_t probe = t; probe <= t + 2 && !match; ++probe) {
            match = positionTable.Find(HashU32(uint32_t(probe)), [&](const PositionRecord* r) {
                if (r->key != probe)
                    return false;
                float dx = r->position[0] - p[0], dy = r->position[1] - p[1], dz = r->position[2] - p[2];
                return dx * dx + dy * dy + dz * dz <= gToleranceSq;
            });
        }
        if (!match) {
            MESH_ASSERT(records.count < records.capacity);
            match = records.Grow(1);
            *match = PositionRecord{t, {p[0], p[1], p[2]}, nullptr, records.count - 1, {}};
            positionTable.Insert(match, HashU32(uint32_t(t)));
        }
        nodes[v] = VertexNode{uint16_t(v), match->vertices};
        match->vertices = &nodes[v];
        recordOf[v] = match;
    }

    int32_t result = 0;
    Array<WeldedEdge> weldedEdges;
    weldedEdges.SetCapacity(indexCount, 0);
    Array<RawEdge> rawEdges;
    rawEdges.SetCapacity(indexCount, 0);
    Hash<WeldedEdge> weldedTable;
    weldedTable.Init(HASH_OFFSET(WeldedEdge, hash), kHashDefaultBuckets, BucketLimit(indexCount));
    Hash<RawEdge> rawTable;
    rawTable.Init(HASH_OFFSET(RawEdge, hash), kHashDefaultBuckets, BucketLimit(indexCount));

    auto findWelded = [&](const PositionRecord* a, const PositionRecord* b) {
        return weldedTable.Find(HashU32(EdgeKey(a->id, b->id)),
                                [&](const WeldedEdge* e) { return e->start == a && e->end == b; });
    };
    auto findRaw = [&](uint16_t a, uint16_t b) {
        return rawTable.Find(HashU32(EdgeKey(a, b)),
                             [&](const RawEdge* e) { return e->start == a && e->end == b; });
    };

    for (uint32_t t = 0; t < indexCount / 3; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            PositionRecord* ra = recordOf[a];
            PositionRecord* rb = recordOf[b];
            if (findWelded(ra, rb)) {
                result = 1;
            } else {
                MESH_ASSERT(weldedEdges.count < weldedEdges.capacity);
                WeldedEdge* e = weldedEdges.Grow(1);
                *e = WeldedEdge{ra, rb, int32_t(t), {}};
                weldedTable.Insert(e, HashU32(EdgeKey(ra->id, rb->id)));
            }
            if (!findRaw(a, b)) {
                MESH_ASSERT(rawEdges.count < rawEdges.capacity);
                RawEdge* e = rawEdges.Grow(1);
                *e = RawEdge{a, b, int32_t(t), {}};
                rawTable.Insert(e, HashU32(EdgeKey(a, b)));
            }
        }
    }

    for (uint32_t t = 0; t < indexCount / 3; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            const WeldedEdge* w = findWelded(recordOf[b], recordOf[a]);
            adjacency->welded[3 * t + k] = w ? w->triangle : -1;
            const RawEdge* r = findRaw(b, a);
            adjacency->raw[3 * t + k] = r ? r->triangle : -1;
        }
    }

    // Runs in the order the positions were first met.
    for (PositionRecord* r = positionTable.First(); r; r = positionTable.Next(r)) {
        if (!r->vertices->next)
            continue;
        uint32_t placeholder = adjacency->groups.count;
        adjacency->groups.Add(0);
        uint16_t n = 0;
        for (const VertexNode* node = r->vertices; node; node = node->next, ++n)
            adjacency->groups.Add(node->index);
        adjacency->groups[placeholder] = n;
    }

    weldedTable.Clear();
    rawTable.Clear();
    positionTable.Clear();
    return result;
}
