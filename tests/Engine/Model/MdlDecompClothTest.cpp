/*
 * Tests how a shipped cloth section is converted into its working layout, and tests the cloth
 * validator. ConvertCloth wraps the pieces in a geometry chunk flagged kMdlGeoCloth and runs
 * ModelDecompGeometry on it. It then walks the output with Take, filling one Working record per
 * piece, and checks that the walk ends exactly at the end of the output. The tests check spring
 * sets, weights, the renumbering of vertices and the bindings of vertices outside the simulation
 * mesh, and that one bad piece fails the whole section with a logged line. MdlClothValidate is
 * called directly with a vertex count, an index count, the indices and a locked count.
 */
#include "MdlClothValidate.h"
#include "MdlDecompChunk.h"
#include "MdlFileWriter.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// A working piece read back by its layout.
struct Working {
    // Counts read from each piece's head. b is not stored but derived while reading. The vectors
    // hold the arrays that follow the head, in the order ConvertCloth takes them.
    uint32_t flags, bend, texSets, v, i, locked, r, f, s, q, m, j, b;
    std::vector<uint32_t> values;
    std::vector<float> vertices, weights, renderLengths, simLengths, bindWeights;
    std::vector<uint16_t> indices, renderSprings, simSprings, simIndices, bindVertices;
};

// Copies n values of T from *p and moves *p past them, so consecutive calls read consecutive
// arrays. The memcpy is skipped for n of 0, where out.data() may be null, and the cursor then
// moves by 0.
template <class T>
std::vector<T> Take(const uint8_t** p, uint32_t n) {
    std::vector<T> out(n);
    if (n)
        memcpy(out.data(), *p, n * sizeof(T));
    *p += n * sizeof(T);
    return out;
}

// Converts a chunk holding only the cloth section and reads its pieces.
bool ConvertCloth(const std::vector<MdlClothPiece>& pieces, std::vector<Working>* out) {
    // Only the cloth flag is set, so the reader skips the first 84 bytes of output and treats
    // everything after them as the cloth section.
    MdlGeometry g;
    g.flags = kMdlGeoCloth;
    g.cloth = MdlShippedClothSection(pieces);
    MdlBytes chunk = MdlShippedGeometry(g);
    Array<uint8_t> bytes;
    uint32_t word;
    if (!ModelDecompGeometry(chunk.bytes.data(), chunk.Size(), &bytes, &word))
        return false;
    // After the skipped bytes come a size word and a piece count. The size word counts the bytes
    // after these two words, which the first check compares with the remainder of the output.
    const uint8_t* p = bytes.Data() + 84;
    uint32_t size, count;
    memcpy(&size, p, 4);
    memcpy(&count, p + 4, 4);
    EXPECT_EQ(bytes.Count() - 84 - 8, size);
    EXPECT_EQ(pieces.size(), count);
    p += 8;
    for (uint32_t k = 0; k < count; ++k) {
        Working w;
        // These are little-endian readers at byte offsets from the current piece's start; u16 of
        // the bytes 0x31, 0x00 gives 49.
        auto u16 = [&](int at) { return uint32_t(p[at] | p[at + 1] << 8); };
        auto u32 = [&](int at) {
            uint32_t v;
            memcpy(&v, p + at, 4);
            return v;
        };
        // g and h only size the block skipped after the head.
        uint32_t g = u32(0), h = u32(4);
        w.flags = p[12];
        w.bend = p[18];
        w.texSets = p[19];
        w.v = u16(20);
        w.i = u32(22);
        w.locked = u32(26);
        w.r = u32(30);
        w.f = u16(34);
        w.s = u16(36);
        w.q = u16(38);
        w.m = u16(40);
        w.j = u32(42);
        // With flag 0x02 no vertex is bound; otherwise every vertex past the first m is bound, so
        // a 49-vertex piece with an m of 30 has 19 bindings.
        w.b = (w.flags & 0x02) ? 0 : w.v - w.m;
        // The head is 46 bytes, followed by 4 bytes for each unit of g and of h, which are skipped
        // unread.
        p += 46 + 4 * g + 4 * h;
        // The value array has one entry per vertex when the input piece has flag 0x40, and one per
        // locked vertex otherwise; this tests the input piece's flags, not the written ones.
        w.values = Take<uint32_t>(&p, (pieces[k].flags & 0x40) ? w.v : w.locked);
        // Each vertex record is three position floats plus two per texture set: 3 floats with no
        // sets, and 5 with one, as the grid test builds them.
        w.vertices = Take<float>(&p, w.v * (3 + 2 * w.texSets));
        w.indices = Take<uint16_t>(&p, w.i);
        // 36 bytes for each unit of r are skipped unread.
        p += 36 * w.r;
        w.weights = Take<float>(&p, w.f);
        w.renderSprings = Take<uint16_t>(&p, 2 * w.s);
        w.renderLengths = Take<float>(&p, w.s);
        w.simSprings = Take<uint16_t>(&p, 2 * w.q);
        w.simLengths = Take<float>(&p, w.q);
        w.simIndices = Take<uint16_t>(&p, w.j);
        // Each bound vertex has three weights and three corner numbers.
        w.bindWeights = Take<float>(&p, 3 * w.b);
        w.bindVertices = Take<uint16_t>(&p, 3 * w.b);
        out->push_back(w);
    }
    // Every array must be consumed exactly; a wrong count anywhere in the walk moves this pointer
    // off the end.
    EXPECT_EQ(bytes.Data() + bytes.Count(), p);
    return true;
}

// Springs are flat pairs of vertex numbers. Each pair is kept as written, not sorted, so the
// expected sets list each pair lower number first, in the order the converter writes them. A
// trailing odd entry is dropped.
std::set<std::pair<int, int>> Pairs(const std::vector<uint16_t>& springs) {
    std::set<std::pair<int, int>> s;
    for (size_t i = 0; i + 1 < springs.size(); i += 2)
        s.insert({springs[i], springs[i + 1]});
    return s;
}

// Three vertices, all of them locked. The piece is written with flag 0x02 and no simulation data,
// and its vertices, indices and values come back unchanged.
TEST(MdlDecompCloth, AllLockedHasNoSimulationMesh) {
    MdlClothPiece p;
    p.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    p.indices = {0, 1, 2};
    p.locked = 3;
    p.values = {7, 8, 9};
    std::vector<Working> w;
    ASSERT_TRUE(ConvertCloth({p}, &w));
    ASSERT_EQ(1u, w.size());
    EXPECT_EQ(0x02u, w[0].flags);
    EXPECT_EQ(0u, w[0].m);
    EXPECT_EQ(0u, w[0].j);
    EXPECT_EQ(0u, w[0].b);
    EXPECT_EQ(0u, w[0].f);
    EXPECT_EQ(0u, w[0].s);  // every edge joins two locked vertices
    EXPECT_EQ(p.vertices, w[0].vertices);
    EXPECT_EQ(p.indices, w[0].indices);
    EXPECT_EQ(p.values, w[0].values);
}

// Two triangles sharing the edge (1, 2), two of four vertices locked: the
// edge (0, 1) joins locked vertices and is no spring; the bend flag adds
// (0, 3) across the shared edge.
TEST(MdlDecompCloth, RenderSpringsAndBendSprings) {
    // With flag 0x02 on the input there is no simulation mesh, and the zero q count below checks
    // this for both bend settings.
    MdlClothPiece p;
    p.flags = 0x02;
    p.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Triangles (0, 1, 2) and (2, 1, 3) share the edge (1, 2), and vertices 0 and 3 are the only
    // pair across it.
    p.indices = {0, 1, 2, 2, 1, 3};
    p.locked = 2;
    p.values = {0, 0};
    for (uint8_t bend : {0, 1}) {
        SCOPED_TRACE(bend);
        p.bend = bend;
        std::vector<Working> w;
        ASSERT_TRUE(ConvertCloth({p}, &w));
        std::set<std::pair<int, int>> expected = {{0, 2}, {1, 2}, {1, 3}, {2, 3}};
        if (bend)
            expected.insert({0, 3});
        EXPECT_EQ(expected, Pairs(w[0].renderSprings));
        ASSERT_EQ(expected.size(), w[0].renderLengths.size());
        for (size_t i = 0; i < w[0].renderLengths.size(); ++i) {
            uint16_t a = w[0].renderSprings[2 * i], b = w[0].renderSprings[2 * i + 1];
            // Lengths are measured in the plane because every z is 0. Spring (0, 3) joins (0, 0)
            // and (1, 1), so its length is sqrt(2); spring (0, 2) has length 1.
            float dx = p.vertices[3 * a] - p.vertices[3 * b], dy = p.vertices[3 * a + 1] - p.vertices[3 * b + 1];
            EXPECT_FLOAT_EQ(std::sqrt(dx * dx + dy * dy), w[0].renderLengths[i]);
        }
        EXPECT_EQ(0u, w[0].q);
    }
}

// Three triangles over five vertices, two of them locked. That leaves three unlocked vertices, so
// there are three weights once any weight record is given.
TEST(MdlDecompCloth, WeightsOfTheUnlockedVertices) {
    MdlClothPiece p;
    p.flags = 0x02;
    p.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0};
    p.indices = {0, 1, 2, 2, 1, 3, 3, 1, 4};
    p.locked = 2;
    p.values = {0, 0};
    std::vector<Working> w;
    ASSERT_TRUE(ConvertCloth({p}, &w));
    EXPECT_EQ(0u, w[0].f);  // no weight records: no weights
    // Each record is a vertex number and a byte. Weights are listed for vertices 2, 3 and 4 in
    // order, with the byte scaled to 0..1: 255 on vertex 2 gives 1.0, vertex 3 has no record and
    // gets 0, and 51 on vertex 4 gives 0.2.
    p.weights = {{4, 51}, {2, 255}};
    w.clear();
    ASSERT_TRUE(ConvertCloth({p}, &w));
    ASSERT_EQ(3u, w[0].f);
    EXPECT_FLOAT_EQ(1.0f, w[0].weights[0]);
    EXPECT_FLOAT_EQ(0.0f, w[0].weights[1]);
    EXPECT_FLOAT_EQ(0.2f, w[0].weights[2]);
}

// A flat grid hanging from its top row: the simulation mesh is a reduced
// copy; the numbering puts locked vertices first, then the simulation
// mesh's, then the rest, and every other vertex is bound to a simulation
// triangle that reproduces it.
TEST(MdlDecompCloth, SimulationMeshRenumberingAndBindings) {
    // The grid is 7 by 7 vertices, 49 in all, each holding x, y, z and one texture pair, with 72
    // triangles over 36 cells.
    const int n = 6;
    MdlClothPiece p;
    p.texSets = 1;
    // Rows are written from y = 6 downward, so the first 7 vertices are the top row.
    for (int y = n; y >= 0; --y)  // the top row first: it is locked
        for (int x = 0; x <= n; ++x)
            p.vertices.insert(p.vertices.end(), {float(x), float(y), 0, x / float(n), y / float(n)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // i is the top-left corner of a cell, and the cell's two triangles reach the row below
            // through i + n + 1 and i + n + 2.
            uint16_t i = uint16_t(y * (n + 1) + x);
            p.indices.insert(p.indices.end(), {i, uint16_t(i + n + 1), uint16_t(i + 1), uint16_t(i + 1),
                                               uint16_t(i + n + 1), uint16_t(i + n + 2)});
        }
    // Only the top row is locked. Flag 0x40 asks for a value per vertex, so each vertex carries
    // 1000 plus its input number and can be traced through the renumbering.
    p.locked = n + 1;
    p.flags = 0x40;
    for (uint32_t v = 0; v < (n + 1) * (n + 1); ++v)
        p.values.push_back(1000 + v);
    std::vector<Working> out;
    ASSERT_TRUE(ConvertCloth({p}, &out));
    const Working& w = out[0];
    ASSERT_EQ(0u, w.flags & 0x02);
    ASSERT_GT(w.j, 0u);
    // The simulation mesh has some indices, but fewer than the render mesh's 216.
    EXPECT_LT(w.j, p.indices.size());
    EXPECT_EQ(w.v - w.m, w.b);
    // Locked vertices keep their numbers; vertices and values move together.
    for (uint32_t v = 0; v < w.v; ++v) {
        // values[v] - 1000 is the input number of the vertex now at v, and its five floats must
        // have moved with it.
        uint32_t old = w.values[v] - 1000;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(p.vertices[5 * old + k], w.vertices[5 * v + k]);
        if (v < p.locked)
            EXPECT_EQ(v, old);
    }
    // The simulation mesh uses exactly the numbers below M, in order of
    // first use after the locked ones.
    uint32_t next = p.locked, highest = 0;
    // next is the lowest number above the locked ones not yet seen, and any new number must equal
    // it. Unlocked simulation vertices are therefore numbered in order of first use, starting at
    // the locked count.
    for (uint16_t x : w.simIndices) {
        highest = std::max<uint32_t>(highest, x);
        if (x >= p.locked && x == next)
            ++next;
        EXPECT_LT(x, next);
    }
    // Since the numbers are dense from 0, the highest plus one equals m.
    EXPECT_EQ(highest + 1, w.m);
    // The render mesh's vertices beyond the simulation mesh in order of
    // first use.
    for (uint16_t x : w.indices) {
        // Numbers below m belong to the simulation mesh and were checked above; the remaining
        // numbers must continue from next in order of first use.
        if (x < w.m)
            continue;
        EXPECT_LE(x, next);
        if (x == next)
            ++next;
    }
    // Bound vertices lie in the plane of the grid, inside it: reproduced.
    for (uint32_t k = 0; k < w.b; ++k) {
        // Bound vertex k sits at m + k, and its weights and corners are the kth triple.
        SCOPED_TRACE(k);
        const float* v = &w.vertices[5 * (w.m + k)];
        float sum = 0, point[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            float weight = w.bindWeights[3 * k + c];
            uint16_t corner = w.bindVertices[3 * k + c];
            // Every corner must be a simulation vertex.
            EXPECT_LT(corner, w.m);
            sum += weight;
            for (int a = 0; a < 3; ++a)
                point[a] += weight * w.vertices[5 * corner + a];
        }
        // The weights must sum to 1, and the weighted corners must rebuild the vertex position to
        // within 1e-4.
        EXPECT_NEAR(1.0f, sum, 1e-5);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(v[a], point[a], 1e-4);
    }
    EXPECT_EQ(w.q, w.simLengths.size());
}

// Unlocked vertices but no triangles: nothing to reduce a simulation mesh
// from. The piece is written as one without a simulation mesh, as when a
// simulation mesh fails validation, and says why.
TEST(MdlDecompCloth, NoTrianglesToSimulate) {
    // Each case has four vertices, two locked and no indices. The cases vary the input flags and
    // the bend setting, and under 0x40 there is one value per vertex.
    static const struct {
        const char* name;
        uint8_t flags, bend;
    } kCases[] = {
        {"plain", 0x00, 0},
        {"bend springs", 0x00, 1},
        {"values for every vertex", 0x40, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlClothPiece p;
        p.flags = c.flags;
        p.bend = c.bend;
        p.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        p.locked = 2;
        p.values = (c.flags & 0x40) ? std::vector<uint32_t>{5, 6, 7, 8} : std::vector<uint32_t>{5, 6};
        // The single weight record names vertex 3 with the full byte, so the weights read back as
        // 0 for vertex 2 and 1 for vertex 3.
        p.weights = {{3, 255}};
        MdlTestLog log;
        std::vector<Working> w;
        ASSERT_TRUE(ConvertCloth({p}, &w));
        // Exactly one warning names the vertex and locked counts, and the conversion still
        // succeeds.
        EXPECT_EQ(1, log.Count(L"ModelDecompGeometry(): cloth piece of 4 vertices, 2 locked, has no triangles", 2));
        ASSERT_EQ(1u, w.size());
        // Flag 0x02 is added to whatever flags the piece already had.
        EXPECT_EQ(c.flags | 0x02u, w[0].flags);
        EXPECT_EQ(0u, w[0].i);
        EXPECT_EQ(0u, w[0].m);
        EXPECT_EQ(0u, w[0].j);
        EXPECT_EQ(0u, w[0].s);
        EXPECT_EQ(0u, w[0].q);
        EXPECT_EQ(p.vertices, w[0].vertices);
        EXPECT_EQ(p.values, w[0].values);
        EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), w[0].weights);
    }
}

TEST(MdlDecompCloth, ValidationNamesAnEdgeNotReachedFromALockedVertex) {
    MdlTestLog log;
    // Triangle (0, 1, 2) hangs from vertex 0; (3, 4, 5) floats alone.
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    // The arguments are 6 vertices, 6 indices and 1 locked vertex. Only vertex 0 is locked, so the
    // second triangle has no path to it and validation returns 0.
    EXPECT_EQ(0, MdlClothValidate(6, 6, indices, 1));
    auto lines = log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    static const wchar_t* kEdges[] = {L"Cloth edge (3, 4) is not connected to a locked vertex.",
                                      L"Cloth edge (4, 5) is not connected to a locked vertex.",
                                      L"Cloth edge (3, 5) is not connected to a locked vertex."};
    // Any one of the second triangle's three edges may be named, and the test accepts each.
    EXPECT_NE(std::end(kEdges), std::find(std::begin(kEdges), std::end(kEdges), lines[0].text));
    // With only the first triangle's three indices the mesh is connected, so validation passes.
    EXPECT_EQ(1, MdlClothValidate(6, 3, indices, 1));
}

TEST(MdlDecompCloth, ValidationRules) {
    // Two triangles share the edge (1, 2), and each case uses a prefix of them through its index
    // count.
    const uint16_t chain[] = {0, 1, 2, 2, 1, 3};
    static const struct {
        const char* name;
        uint32_t vertices, indices, locked;
        int ok;
    } kCases[] = {
        {"connected", 4, 6, 1, 1},
        {"no indices", 4, 0, 1, 0},
        {"not whole triangles", 4, 5, 1, 0},
        {"nothing locked", 4, 6, 0, 0},
        {"a locked vertex on no triangle", 5, 3, 4, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlTestLog log;
        // Failures of these kinds never produce the edge message. In the last case vertices 0 to 3
        // of five are locked while only triangle (0, 1, 2) is indexed, which leaves vertex 3 on no
        // triangle.
        EXPECT_EQ(c.ok, MdlClothValidate(c.vertices, c.indices, chain, c.locked));
        EXPECT_EQ(0, log.Count(L"Cloth edge"));
    }
}

TEST(MdlDecompCloth, BadPiecesFailTheSection) {
    MdlClothPiece good;
    // This piece converts: two triangles over four vertices, two of them locked, with no
    // simulation mesh.
    good.flags = 0x02;
    good.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    good.indices = {0, 1, 2, 2, 1, 3};
    good.locked = 2;
    good.values = {0, 0};
    static const struct {
        const char* name;
        // Each case changes one thing in a copy of the good piece and names text whose count in
        // the log must be at least 1.
        void (*spoil)(MdlClothPiece*);
        const wchar_t* line;
    } kCases[] = {
        {"index past the vertices", [](MdlClothPiece* p) { p->indices[5] = 4; }, L"cloth index 4 past 4 vertices"},
        {"weight for a locked vertex", [](MdlClothPiece* p) { p->weights = {{1, 9}}; }, L"cloth weight for vertex 1"},
        {"weight past the vertices", [](MdlClothPiece* p) { p->weights = {{4, 9}}; }, L"cloth weight for vertex 4"},
        {"spring of no length", [](MdlClothPiece* p) { p->vertices[9] = 0, p->vertices[10] = 1; }, L"cloth spring"},
        {"more vertices than the piece holds", [](MdlClothPiece* p) { p->vertexCount = 5; }, L"runs past"},
        {"fewer vertices than the piece holds", [](MdlClothPiece* p) { p->vertexCount = 3; }, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlClothPiece p = good;
        // The spring case moves vertex 3 to (0, 1), onto vertex 2, so the spring (2, 3) has length
        // 0.
        c.spoil(&p);
        MdlTestLog log;
        std::vector<Working> w;
        // One bad piece makes the whole conversion return false.
        EXPECT_FALSE(ConvertCloth({p}, &w));
        EXPECT_LE(1, log.Count(c.line, 2));
    }
    std::vector<Working> w;
    // The unchanged piece converts, even when it appears twice in one section.
    EXPECT_TRUE(ConvertCloth({good, good}, &w));
}

}  // namespace
