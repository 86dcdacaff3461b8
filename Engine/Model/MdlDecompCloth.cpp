/*
 * Converts the cloth section of a shipped geometry chunk into its working form.
 * ModelDecompClothSection reads the section's size and piece count and walks each piece with
 * ReadPiece. ConvertPiece checks the piece's indices and weights and, when it simulates, reduces
 * the render triangles to a simulation mesh. It then renumbers the vertices so that locked ones
 * come first, then simulation ones, then render ones, and binds every later vertex to a simulation
 * triangle. It builds springs over both meshes and appends the working piece. The section's size
 * word is written last; any failure returns 0 and leaves the output partly written.
 */
#include "MdlClothValidate.h"
#include "MdlDecompLocal.h"
#include "MeshReduce.h"
#include "Log.h"
#include <cmath>
#include <initializer_list>

// Shipped cloth piece: 31-byte head, then G u32, H u32, C u32 per-vertex
// values, V vertices (position and T texture pairs), I u16 indices, R x 36
// bytes, W weight records {u16 vertex, u8 weight}. The working piece adds
// weights, springs, a simulation mesh and bindings (46-byte head).
constexpr uint32_t kShippedHead = 31;
// The first 26 bytes are copied from the shipped head. After them come u32 locked, u32 R, u16
// weight count, u16 render springs, u16 simulation springs, u16 m and u32 simulation index count,
// which totals 46 bytes.
constexpr uint32_t kWorkingHead = 46;
// A bit of head byte 12 that is set on output whenever the piece ends up with no simulation mesh,
// whatever the shipped byte held.
constexpr uint32_t kNoSimulation = 0x02;
// With this bit set, the C per-vertex values cover all V vertices; without it they cover only the
// locked ones.
constexpr uint32_t kAllVertexValues = 0x40;

namespace {

// Its pointers point into the section's bytes and stay valid only while those bytes do.
struct Piece {
    const uint8_t* head;
    uint32_t g, h, flags, bend, texSets, v, i, locked, r, w, c, stride;
    const uint8_t *gArray, *hArray, *values, *vertices, *indices, *records, *weights;
};

// Each array is taken only if the one before it was, so one short read makes every later pointer
// null. Sizes are widened to 64 bits so that a count times a record size cannot wrap.
bool ReadPiece(MdlCursor* c, Piece* p) {
    p->head = c->Take(kShippedHead);
    if (!p->head)
        return false;
    p->g = MdlGet32(p->head);
    p->h = MdlGet32(p->head + 4);
    p->flags = p->head[12];
    p->bend = p->head[18];
    p->texSets = p->head[19];
    p->v = MdlGet16(p->head + 20);
    p->i = MdlGet32(p->head + 22);
    p->locked = MdlGet16(p->head + 26);
    p->r = p->head[28];
    p->w = MdlGet16(p->head + 29);
    p->c = (p->flags & kAllVertexValues) ? p->v : p->locked;
    // Position is 12 bytes, plus 8 per texture set; for example, 2 sets give a 28-byte vertex.
    p->stride = 12 + 8 * p->texSets;
    p->gArray = c->Take(4ull * p->g);
    p->hArray = p->gArray ? c->Take(4ull * p->h) : nullptr;
    p->values = p->hArray ? c->Take(4ull * p->c) : nullptr;
    p->vertices = p->values ? c->Take(uint64_t(p->stride) * p->v) : nullptr;
    p->indices = p->vertices ? c->Take(2ull * p->i) : nullptr;
    p->records = p->indices ? c->Take(36ull * p->r) : nullptr;
    p->weights = p->records ? c->Take(3ull * p->w) : nullptr;
    return p->weights != nullptr;
}

// Vertex pairs (smaller first) in the order first met, without repeats.
struct PairSet {
    // The table uses open addressing, storing key + 1 so that 0 can mark a free slot while pair
    // (0, 1), whose key is 1, still fits.
    Array<uint32_t> slots;  // pair + 1, or 0 when free
    Array<uint32_t> order;

    void Add(uint32_t a, uint32_t b) {
        if (a == b)
            return;
        // The smaller vertex goes in the high half, so (5, 3) and (3, 5) both give 0x30005.
        uint32_t key = a < b ? (a << 16 | b) : (b << 16 | a);
        // The table is rebuilt before it passes about half full. The first Add makes 64 slots, and
        // the 25th distinct pair grows the table to 160. The old pairs are reinserted in their
        // first-met order, so order is unchanged.
        if (slots.Count() < 2 * (order.Count() + 1) + 16) {
            Array<uint32_t> old;
            old.AddRange(order.Data(), order.Count());
            slots.Make(4 * (order.Count() + 16));
            for (uint32_t k = 0; k < slots.Count(); ++k)
                slots[k] = 0;
            order.Clear();
            for (uint32_t pair : old)
                Insert(pair);
        }
        Insert(key);
    }
    void Insert(uint32_t key) {
        uint32_t mask = slots.Count();
        // A multiplicative hash with linear probing. A key already present returns early, so only
        // its first occurrence is recorded.
        uint32_t at = (key * 2654435761u) % mask;
        while (slots[at]) {
            if (slots[at] == key + 1)
                return;
            at = (at + 1) % mask;
        }
        slots[at] = key + 1;
        order.Add(key);
    }
};

struct Springs {
    Array<uint16_t> pairs;
    Array<float> lengths;
};

// The position is the vertex record's leading three floats.
const float* Position(const Array<uint8_t>& vertices, uint32_t stride, uint32_t v) {
    return reinterpret_cast<const float*>(vertices.Data() + uint64_t(stride) * v);
}

// Edges of the triangles, then (with bend) the pairs of opposite vertices of
// neighbouring triangles; only pairs with an unlocked vertex become springs.
bool BuildSprings(const Array<uint16_t>& indices, const Array<uint8_t>& vertices, uint32_t stride, uint32_t v,
                  uint32_t locked, bool bend, Springs* out) {
    PairSet set;
    uint32_t n = indices.Count();
    // Each edge of each whole triangle is recorded; trailing indices short of a triangle are
    // ignored.
    for (uint32_t t = 0; t + 3 <= n; t += 3)
        for (int k = 0; k < 3; ++k)
            set.Add(indices[t + k], indices[t + (k + 1) % 3]);
    if (bend && n) {
        MeshAdjacency adjacency;
        MeshBuildAdjacency(stride, v, vertices.Data(), n, indices.Data(), 0.1f, &adjacency);
        for (uint32_t t = 0; t + 3 <= n; t += 3) {
            for (int k = 0; k < 3; ++k) {
                // The code treats this as the triangle across edge k (from t + k to the next
                // corner), with a negative value meaning none. It pairs the far corner of this
                // triangle with the neighbour's corner that is off the shared edge.
                int32_t other = adjacency.raw[t + k];
                if (other < 0)
                    continue;
                uint16_t a = indices[t + k], b = indices[t + (k + 1) % 3];
                uint16_t off = indices[t + (k + 2) % 3];
                for (int j = 0; j < 3; ++j) {
                    uint16_t x = indices[3 * uint32_t(other) + j];
                    if (x != a && x != b)
                        set.Add(off, x);
                }
            }
        }
    }
    for (uint32_t key : set.order) {
        uint32_t a = key >> 16, b = key & 0xFFFF;
        // A pair of two locked vertices gives no spring. With locked = 4, (2, 3) is skipped but
        // (3, 4) is kept.
        if (a < locked && b < locked)
            continue;
        const float* p = Position(vertices, stride, a);
        const float* q = Position(vertices, stride, b);
        float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        float length = sqrtf(dx * dx + dy * dy + dz * dz);
        // The negated test also rejects NaN. Near-coincident vertices fail the whole mesh.
        if (!(length > 0.001f)) {
            LogPrintfA(2, "ModelDecompGeometry(): cloth spring (%u, %u) of length %f", a, b, double(length));
            return false;
        }
        out->pairs.Add(uint16_t(a));
        out->pairs.Add(uint16_t(b));
        out->lengths.Add(length);
    }
    // The spring count must fit in a 16-bit head field.
    if (out->lengths.Count() > 0xFFFF) {
        LogPrintfA(2, "ModelDecompGeometry(): %u cloth springs", out->lengths.Count());
        return false;
    }
    return true;
}

int ConvertPiece(const Piece& p, Array<uint8_t>* out) {
    // Indices must form whole triangles, and locked vertices are a prefix of the V vertices.
    if (p.locked > p.v || p.i % 3) {
        LogPrintfA(2, "ModelDecompGeometry(): cloth piece of %u vertices, %u locked, %u indices", p.v, p.locked, p.i);
        return 0;
    }
    Array<uint16_t> render;
    render.Make(p.i);
    for (uint32_t k = 0; k < p.i; ++k) {
        render[k] = uint16_t(MdlGet16(p.indices + 2 * k));
        if (render[k] >= p.v) {
            LogPrintfA(2, "ModelDecompGeometry(): cloth index %u past %u vertices", render[k], p.v);
            return 0;
        }
    }
    // Weights may name only unlocked vertices inside the piece.
    for (uint32_t k = 0; k < p.w; ++k) {
        uint32_t vertex = MdlGet16(p.weights + 3 * k);
        if (vertex < p.locked || vertex >= p.v) {
            LogPrintfA(2, "ModelDecompGeometry(): cloth weight for vertex %u (%u locked of %u)", vertex, p.locked, p.v);
            return 0;
        }
    }
    Array<uint8_t> vertices;
    vertices.AddRange(p.vertices, p.stride * p.v);
    Array<uint8_t> values;
    values.AddRange(p.values, 4 * p.c);
    uint32_t flags = p.flags;
    // Simulation is attempted only when some vertex is unlocked and the shipped flags allow it.
    bool simulated = p.v != p.locked && !(flags & kNoSimulation);
    if (simulated && !p.i) {
        // The simulation mesh is reduced from the render triangles: without
        // any there is none, and the adjacency it is reduced over needs
        // triangles. The piece goes on as one without a simulation mesh,
        // as when a simulation mesh fails validation.
        LogPrintfA(2, "ModelDecompGeometry(): cloth piece of %u vertices, %u locked, has no triangles to simulate",
                   p.v, p.locked);
        simulated = false;
    }
    Array<uint16_t> remap;  // old number -> new number
    remap.Make(p.v);
    for (uint32_t k = 0; k < p.v; ++k)
        remap[k] = uint16_t(k);
    Array<uint16_t> simulation;
    uint32_t m = 0;
    Array<float> bindWeights;
    Array<uint16_t> bindVertices;
    Springs simSprings;

    if (simulated) {
        GrFvf format = GR_FVF_POSITION;
        for (uint32_t s = 0; s < p.texSets && s < 8; ++s)
            format |= GrFvfTexcoord(s);
        MeshAdjacency adjacency;
        MeshBuildAdjacency(p.stride, p.v, vertices.Data(), p.i, render.Data(), 0.1f, &adjacency);
        Array<uint16_t> lockedList;
        for (uint32_t k = 0; k < p.locked; ++k)
            lockedList.Add(uint16_t(k));
        if (p.texSets <= 8)
            MeshReduceToCount(format, p.v, vertices.Data(), p.i, render.Data(), lockedList.Count(), lockedList.Data(),
                              &adjacency, p.i / 6, 100.0f, 100.0f, &simulation);

        // Locked vertices keep their numbers, then the simulation mesh's in
        // order of first use, then the render mesh's, then any unused.
        const uint16_t kUnset = 0xFFFF;
        // Example: with V = 6, 2 locked, simulation indices 4 2 and render indices 5 3 2, the map
        // becomes 4→2, 2→3, 5→4, 3→5.
        for (uint32_t k = p.locked; k < p.v; ++k)
            remap[k] = kUnset;
        uint32_t next = p.locked;
        for (const Array<uint16_t>* list : {&simulation, &render})
            for (uint16_t x : *list)
                if (remap[x] == kUnset)
                    remap[x] = uint16_t(next++);
        for (uint32_t k = p.locked; k < p.v; ++k)
            if (remap[k] == kUnset)
                remap[k] = uint16_t(next++);
        for (uint16_t& x : simulation)
            x = remap[x];
        for (uint16_t& x : render)
            x = remap[x];
        // Vertices are copied from the shipped bytes, not moved in place, so no record is
        // overwritten before it is read. Values are permuted only when they cover every vertex;
        // otherwise they belong to locked vertices, whose numbers stay the same.
        for (uint32_t k = 0; k < p.v; ++k)
            memcpy(vertices.Data() + uint64_t(p.stride) * remap[k], p.vertices + uint64_t(p.stride) * k, p.stride);
        if (p.c == p.v)
            for (uint32_t k = 0; k < p.v; ++k)
                memcpy(values.Data() + 4 * remap[k], p.values + 4 * k, 4);
        // m is one past the highest simulation vertex number. Every vertex from m up gets a
        // binding, three weights and three vertices each.
        for (uint16_t x : simulation)
            if (x + 1u > m)
                m = x + 1u;

        // Every vertex outside the simulation mesh follows the simulation
        // triangle that reproduces it best (the first one on ties).
        for (uint32_t v = m; v < p.v; ++v) {
            const float* pv = Position(vertices, p.stride, v);
            float best = INFINITY, bestW[3] = {1, 0, 0};
            uint16_t bestT[3] = {0, 0, 0};
            for (uint32_t t = 0; t + 3 <= simulation.Count(); t += 3) {
                const float* c0 = Position(vertices, p.stride, simulation[t]);
                const float* c1 = Position(vertices, p.stride, simulation[t + 1]);
                const float* c2 = Position(vertices, p.stride, simulation[t + 2]);
                // The weights are the areas of the sub-triangles opposite each corner, divided by
                // their sum (equal thirds when the sum is 0). A point at c0 gives (1, 0, 0) and a
                // distance of 0.
                float w[3] = {MeshTriangleArea(pv, c1, c2), MeshTriangleArea(pv, c2, c0), MeshTriangleArea(pv, c0, c1)};
                float s = w[0] + w[1] + w[2];
                for (float& x : w)
                    x = s > 0 ? x / s : 1.0f / 3;
                float d2 = 0;
                for (int a = 0; a < 3; ++a) {
                    float r = w[0] * c0[a] + w[1] * c1[a] + w[2] * c2[a] - pv[a];
                    d2 += r * r;
                }
                if (d2 < best) {
                    best = d2;
                    for (int a = 0; a < 3; ++a) {
                        bestW[a] = w[a];
                        bestT[a] = simulation[t + a];
                    }
                }
            }
            bindWeights.AddRange(bestW, 3);
            bindVertices.AddRange(bestT, 3);
        }
        // Validation first: the springs' bend pairs come from an adjacency
        // that needs the whole triangles it checks for.
        bool valid = MdlClothValidate(p.v, simulation.Count(), simulation.Data(), p.locked) &&
                     BuildSprings(simulation, vertices, p.stride, p.v, p.locked, p.bend != 0, &simSprings);
        if (!valid) {
            simulation.Clear();
            simSprings.pairs.Clear();
            simSprings.lengths.Clear();
            bindWeights.Clear();
            bindVertices.Clear();
            simulated = false;
        }
    }
    if (!simulated)
        flags |= kNoSimulation;
    Springs renderSprings;
    // Unlike the simulation springs, a failure here fails the whole piece.
    if (!BuildSprings(render, vertices, p.stride, p.v, p.locked, p.bend != 0, &renderSprings))
        return 0;
    // There is one weight per unlocked vertex, in renumbered order, but only when the piece has
    // weight records; unlisted vertices keep 0. The byte is scaled so that 255 becomes 1.0.
    uint32_t f = p.w ? p.v - p.locked : 0;
    Array<float> weights;
    weights.Make(f);
    for (uint32_t k = 0; k < f; ++k)
        weights[k] = 0;
    for (uint32_t k = 0; k < p.w; ++k) {
        uint32_t vertex = remap[MdlGet16(p.weights + 3 * k)];
        weights[vertex - p.locked] = p.weights[3 * k + 2] / 255.0f;
    }

    uint8_t* head = out->Grow(kWorkingHead);
    // Bytes 26 to 30 of the shipped head, which hold locked, R and W, are rewritten below in their
    // wider working fields.
    memcpy(head, p.head, 26);
    head[12] = uint8_t(flags);
    MdlSet32(head + 26, p.locked);
    MdlSet32(head + 30, p.r);
    MdlSet16(head + 34, f);
    MdlSet16(head + 36, renderSprings.lengths.Count());
    MdlSet16(head + 38, simSprings.lengths.Count());
    MdlSet16(head + 40, m);
    MdlSet32(head + 42, simulation.Count());
    // Output order: G, H, values, vertices, render indices, R records, weights, render springs,
    // simulation springs (each as pairs, then lengths), simulation indices, bind weights, then
    // bind vertices.
    MdlPutBytes(out, p.gArray, 4 * p.g);
    MdlPutBytes(out, p.hArray, 4 * p.h);
    MdlPutBytes(out, values.Data(), values.Count());
    MdlPutBytes(out, vertices.Data(), vertices.Count());
    MdlPutBytes(out, render.Data(), 2 * render.Count());
    MdlPutBytes(out, p.records, 36 * p.r);
    MdlPutBytes(out, weights.Data(), 4 * f);
    for (Springs* s : {&renderSprings, &simSprings}) {
        MdlPutBytes(out, s->pairs.Data(), 2 * s->pairs.Count());
        MdlPutBytes(out, s->lengths.Data(), 4 * s->lengths.Count());
    }
    MdlPutBytes(out, simulation.Data(), 2 * simulation.Count());
    MdlPutBytes(out, bindWeights.Data(), 4 * bindWeights.Count());
    MdlPutBytes(out, bindVertices.Data(), 2 * bindVertices.Count());
    return 1;
}

}  // namespace

// The input is a u32 byte size, a nonzero u32 count, then the pieces, which must use exactly that
// many bytes. The output repeats this shape with a placeholder size.
int ModelDecompClothSection(MdlCursor* c, Array<uint8_t>* out) {
    uint32_t size, count;
    if (!c->U32(&size) || !c->U32(&count) || !count)
        return 0;
    const uint8_t* pieces = c->Take(size);
    if (!pieces)
        return 0;
    uint32_t sizeAt = out->Count();
    MdlPut32(out, 0);
    MdlPut32(out, count);
    MdlCursor section(pieces, size);
    for (uint32_t k = 0; k < count; ++k) {
        Piece piece;
        if (!ReadPiece(&section, &piece)) {
            LogPrintfA(2, "ModelDecompGeometry(): cloth piece %u runs past its section", k);
            return 0;
        }
        if (!ConvertPiece(piece, out))
            return 0;
    }
    if (section.Left()) {
        LogPrintfA(2, "ModelDecompGeometry(): %u bytes left after the cloth pieces", uint32_t(section.Left()));
        return 0;
    }
    // The size counts the bytes after the two words; pieces writing 100 bytes grow the output by
    // 108 and store 100.
    MdlSet32(out->Data() + sizeAt, out->Count() - sizeAt - 8);
    return 1;
}
