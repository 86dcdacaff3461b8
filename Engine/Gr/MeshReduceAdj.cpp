#include "MeshReduce.h"
#include "MeshReduceLocal.h"
#include "EdError.h"
#include "Log.h"
#include "ScratchPool.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#define MESH_ASSERT(cond) ASSERT_AS(cond, "MeshReduceAdj")

namespace {

// One welded position: that of the vertex that created it, never averaged,
// so a chain of vertices each within the tolerance of the next does not
// drift into one record. Its number is its place in creation order, which
// also names it in the welded edges.
struct PositionRecord {
    int32_t key;       // the coordinate-sum key: which vertices may weld to it
    float position[3];
    uint32_t cellNext;  // next record of the same grid cell, or kNone
    uint32_t vertices;  // the most recent vertex at this position
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A cube of the grid that finds the records within reach of a vertex.
struct Cell {
    int32_t x, y, z;
    uint32_t records;  // the most recent record in the cell, or kNone when the slot is free
};

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

// Open-addressed tables at most half full: a power of two of at least
// twice the entries.
uint32_t SlotCount(uint32_t entries) {
    uint32_t n = 16;
    while (n < 2ull * entries)
        n <<= 1;
    return n;
}

// The triangles' directed edges listed by their start: each start's list
// sorted by end and, for one end, in the triangles' order, so that the
// first match is the first triangle that holds the edge. A mesh's
// neighbours lie near each other in its index list, so building and
// searching the lists read memory near the last read; a search in a
// start's list is a binary one, so a vertex of any valence stays cheap.
class EdgeLists {
public:
    // nodeOf gives a vertex's node: the vertex itself, or its position.
    // The lists live in first and entries; next is scratch.
    template <class NodeOf>
    EdgeLists(Array<uint32_t>* first, Array<uint64_t>* entries, Array<uint32_t>* next, uint32_t nodeCount,
              uint32_t indexCount, const uint16_t* indices, NodeOf&& nodeOf)
        : m_first(*first), m_entries(*entries) {
        MeshScratchFit(&m_first, nodeCount + 1, nodeCount + 1);
        for (uint32_t& n : m_first)
            n = 0;
        for (uint32_t i = 0; i < indexCount; ++i)
            ++m_first[nodeOf(indices[i]) + 1];
        for (uint32_t n = 0; n < nodeCount; ++n)
            m_first[n + 1] += m_first[n];
        // Entries: the end above, the place of the edge (3 t + k) below.
        MeshScratchFit(next, nodeCount, nodeCount);
        for (uint32_t n = 0; n < nodeCount; ++n)
            (*next)[n] = m_first[n];
        MeshScratchFit(&m_entries, indexCount, indexCount);
        for (uint32_t t = 0; t < indexCount / 3; ++t) {
            for (uint32_t k = 0; k < 3; ++k) {
                uint32_t from = nodeOf(indices[3 * t + k]), to = nodeOf(indices[3 * t + (k + 1) % 3]);
                m_entries[(*next)[from]++] = uint64_t(to) << 32 | (3 * t + k);
            }
        }
        for (uint32_t n = 0; n < nodeCount; ++n)
            std::sort(m_entries.data + m_first[n], m_entries.data + m_first[n + 1]);
    }

    // The first triangle that holds the edge, or -1.
    int32_t Find(uint32_t from, uint32_t to) const {
        const uint64_t* begin = m_entries.data + m_first.data[from];
        const uint64_t* end = m_entries.data + m_first.data[from + 1];
        const uint64_t* at = std::lower_bound(begin, end, uint64_t(to) << 32);
        return at != end && uint32_t(*at >> 32) == to ? int32_t(uint32_t(*at) / 3) : -1;
    }

    // Whether some directed edge is held by more than one triangle.
    bool Repeats() const {
        for (uint32_t n = 0; n + 1 < m_first.count; ++n) {
            for (uint32_t i = m_first.data[n] + 1; i < m_first.data[n + 1]; ++i) {
                if (m_entries.data[i] >> 32 == m_entries.data[i - 1] >> 32)
                    return true;
            }
        }
        return false;
    }

private:
    Array<uint32_t>& m_first;  // node n's entries lie from m_first[n] to m_first[n + 1]
    Array<uint64_t>& m_entries;
};

// Scratch kept from one build to the next, so that a later build writes
// memory an earlier one has already faulted in. Builds run on any thread,
// several at once: each takes a set of its own for the call.
struct AdjacencyScratch {
    Array<uint32_t> first[2];
    Array<uint64_t> entries[2];
    Array<uint32_t> next;
    Array<PositionRecord> records;
    Array<Cell> cells;
    Array<uint32_t> recordOf;
    Array<uint32_t> nextVertex;
};

CScratchPool<AdjacencyScratch> s_adjacencyScratch;

uint64_t KeptBytes(const AdjacencyScratch& s) {
    auto bytes = [](const auto& a) { return uint64_t(a.capacity) * sizeof(*a.data); };
    return bytes(s.first[0]) + bytes(s.first[1]) + bytes(s.entries[0]) + bytes(s.entries[1]) + bytes(s.next) +
           bytes(s.records) + bytes(s.cells) + bytes(s.recordOf) + bytes(s.nextVertex);
}

void TrimScratch(AdjacencyScratch* s) {
    if (KeptBytes(*s) <= kMeshAdjacencyKeptBytes)
        return;
    s->first[0].Free(), s->first[1].Free(), s->entries[0].Free(), s->entries[1].Free(), s->next.Free();
    s->records.Free(), s->cells.Free(), s->recordOf.Free(), s->nextVertex.Free();
}


}  // namespace

// Records weld a vertex when their coordinate-sum key lies in T..T + 2 (T
// the vertex's own key, trunc(sum / width) - 1 with the width ten times
// the tolerance) and they lie within the tolerance; of several, the lowest
// key wins, and of one key the oldest record. A grid of cubes several
// tolerances wide finds every record within reach in the few cubes that the
// vertex's neighbourhood touches, so the welding is linear in the vertices.
namespace {

class Welder {
public:
    Welder(AdjacencyScratch* scratch, float tolerance, uint32_t vertexCount)
        : m_toleranceSq(tolerance * tolerance), m_records(scratch->records), m_cells(scratch->cells) {
        m_bucketWidth = 10 * tolerance;
        m_reach = 1.5f * fabsf(tolerance);
        float width = 8 * fabsf(tolerance);
        // Without a usable width every record shares one cube: slow but
        // still exact.
        m_oneCell = !(width > 0 && width < 1e30f && m_reach < 1e30f);
        m_cellWidth = m_oneCell ? 1 : width;
        MeshScratchFit(&m_records, vertexCount, 0);
        MeshScratchFit(&m_cells, SlotCount(vertexCount), SlotCount(vertexCount));
        m_cellMask = m_cells.Count() - 1;
        for (Cell& c : m_cells)
            c.records = kNone;
    }

    // trunc(s / width) - 1. Sums from absurd positions (huge, infinite,
    // NaN) are pinned to a far key so that the conversion stays defined.
    int32_t Key(const float* p) const {
        float q = (p[0] + p[1] + p[2]) / m_bucketWidth;
        if (!(q > -1e9f && q < 1e9f))
            q = q > 0 ? 1e9f : -1e9f;
        return int32_t(q) - 1;
    }

    // The record p welds to, or kNone.
    uint32_t Find(const float* p, int32_t key) {
        int32_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = CellOf(p[k] - m_reach);
            hi[k] = CellOf(p[k] + m_reach);
        }
        uint32_t best = kNone;
        int32_t bestKey = 0;
        for (int32_t z = lo[2]; z <= hi[2]; ++z)
            for (int32_t y = lo[1]; y <= hi[1]; ++y)
                for (int32_t x = lo[0]; x <= hi[0]; ++x) {
                    const Cell* cell = FindCell(x, y, z);
                    for (uint32_t r = cell->records; r != kNone; r = m_records.data[r].cellNext) {
                        const PositionRecord& rec = m_records.data[r];
                        if (rec.key < key || rec.key - key > 2)
                            continue;
                        if (best != kNone && (rec.key > bestKey || (rec.key == bestKey && r > best)))
                            continue;
                        float dx = rec.position[0] - p[0], dy = rec.position[1] - p[1], dz = rec.position[2] - p[2];
                        if (dx * dx + dy * dy + dz * dz <= m_toleranceSq) {
                            best = r;
                            bestKey = rec.key;
                        }
                    }
                }
        return best;
    }

    uint32_t Add(const float* p, int32_t key) {
        MESH_ASSERT(m_records.count < m_records.capacity);
        uint32_t id = m_records.count;
        Cell* cell = FindCell(CellOf(p[0]), CellOf(p[1]), CellOf(p[2]));
        *m_records.Grow(1) = PositionRecord{key, {p[0], p[1], p[2]}, cell->records, kNone};
        cell->records = id;
        return id;
    }

    Array<PositionRecord>& Records() { return m_records; }

private:
    // floor(v / width), pinned like the keys; monotonic in v, so that the
    // cubes of a vertex's reach hold every record within it.
    int32_t CellOf(float v) const {
        if (m_oneCell)
            return 0;
        float q = v / m_cellWidth;
        if (!(q > -1e9f && q < 1e9f))
            q = q > 0 ? 1e9f : -1e9f;
        int32_t i = int32_t(q);
        return float(i) > q ? i - 1 : i;
    }

    // The cube's slot, or the free slot where it would go (an empty cube:
    // Add then fills it). The table is never more than half full.
    Cell* FindCell(int32_t x, int32_t y, int32_t z) {
        uint32_t h = Mix(uint32_t(x) * 0x9e3779b1u ^ Mix(uint32_t(y) * 0x85ebca77u ^ Mix(uint32_t(z))));
        for (uint32_t i = h & m_cellMask;; i = (i + 1) & m_cellMask) {
            Cell* c = &m_cells.data[i];
            if (c->records == kNone) {
                c->x = x, c->y = y, c->z = z;
                return c;
            }
            if (c->x == x && c->y == y && c->z == z)
                return c;
        }
    }

    float m_toleranceSq;
    float m_bucketWidth;
    float m_reach;
    float m_cellWidth;
    bool m_oneCell;
    Array<PositionRecord>& m_records;
    Array<Cell>& m_cells;
    uint32_t m_cellMask;
};

void FillMinusOne(Array<int32_t>* a) {
    for (int32_t& n : *a)
        n = -1;
}

}  // namespace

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

    AdjacencyScratch* set = s_adjacencyScratch.Take();
    int32_t result;
    {
        AdjacencyScratch& scratch = *set;
        Welder welder(&scratch, tolerance, vertexCount);
        Array<uint32_t>& recordOf = scratch.recordOf;
        Array<uint32_t>& nextVertex = scratch.nextVertex;
        MeshScratchFit(&recordOf, vertexCount, vertexCount);
        MeshScratchFit(&nextVertex, vertexCount, vertexCount);
        Array<PositionRecord>& records = welder.Records();
        const char* base = static_cast<const char*>(positions);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const float* p = reinterpret_cast<const float*>(base + size_t(v) * positionStride);
            int32_t key = welder.Key(p);
            uint32_t r = welder.Find(p, key);
            if (r == kNone)
                r = welder.Add(p, key);
            nextVertex[v] = records[r].vertices;
            records[r].vertices = v;
            recordOf[v] = r;
        }

        EdgeLists welded(&scratch.first[0], &scratch.entries[0], &scratch.next, records.count, indexCount, indices,
                         [&](uint16_t v) { return recordOf.data[v]; });
        EdgeLists raw(&scratch.first[1], &scratch.entries[1], &scratch.next, vertexCount, indexCount, indices,
                      [](uint16_t v) { return uint32_t(v); });
        for (uint32_t t = 0; t < indexCount / 3; ++t) {
            for (uint32_t k = 0; k < 3; ++k) {
                uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
                adjacency->welded[3 * t + k] = welded.Find(recordOf[b], recordOf[a]);
                adjacency->raw[3 * t + k] = raw.Find(b, a);
            }
        }
        result = welded.Repeats() ? 1 : 0;

        // Runs in the order the positions were first met.
        for (const PositionRecord& r : records) {
            if (nextVertex[r.vertices] == kNone)
                continue;
            uint32_t placeholder = adjacency->groups.count;
            adjacency->groups.Add(0);
            uint16_t n = 0;
            for (uint32_t v = r.vertices; v != kNone; v = nextVertex[v], ++n)
                adjacency->groups.Add(uint16_t(v));
            adjacency->groups[placeholder] = n;
        }
    }
    TrimScratch(set);
    s_adjacencyScratch.Give(set);
    return result;
}

uint64_t MeshAdjacencyHeldBytes() { return s_adjacencyScratch.SumIdle(KeptBytes); }

void MeshAdjacencyReleaseScratch() { s_adjacencyScratch.Clear(); }
