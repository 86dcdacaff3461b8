#include "MeshReduce.h"
#include "MeshReduceLocal.h"
#include "LogWatch.h"
#include "RtlMath.h"
#include "Crc.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

// Expected results follow from the collapse rules by hand: which triangles
// a collapse removes, how the others are renumbered, and which collapses
// the error measure can tell apart. Costs are never read back: where a
// threshold matters it comes from the formulas (on a flat mesh with zero
// border weight every plane passes through every vertex, so the error is
// the table estimate of sqrt(0), s0, and a penalised collapse costs 4 s0).

namespace {

struct P {
    float x, y, z;
};
struct PUv {
    float x, y, z, u, v;
};

using Indices = std::vector<uint16_t>;

template <class V>
void Adjacency(const std::vector<V>& vertices, const Indices& indices, MeshAdjacency* adjacency) {
    MeshBuildAdjacency(sizeof(V), uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                       indices.data(), 0.1f, adjacency);
}

constexpr GrFvf kFormat = GR_FVF_POSITION;
constexpr GrFvf kFormatUv = GR_FVF_POSITION | 0x100;

template <class V>
Indices ToCount(GrFvf format, const std::vector<V>& vertices, const Indices& indices, const Indices& locked,
                uint32_t target, float borderWeight = 1, float seamWeight = 1) {
    MeshAdjacency adjacency;
    Adjacency(vertices, indices, &adjacency);
    Array<uint16_t> out;
    MeshReduceToCount(format, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()), indices.data(),
                      uint32_t(locked.size()), locked.data(), &adjacency, target, borderWeight, seamWeight, &out);
    return {out.begin(), out.end()};
}

template <class V>
Indices ToError(GrFvf format, const std::vector<V>& vertices, const Indices& indices, const Indices& locked,
                float threshold, float borderWeight = 1, float seamWeight = 1) {
    MeshAdjacency adjacency;
    Adjacency(vertices, indices, &adjacency);
    Array<uint16_t> out;
    MeshReduceToError(format, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()), indices.data(),
                      uint32_t(locked.size()), locked.data(), &adjacency, threshold, borderWeight, seamWeight, &out);
    return {out.begin(), out.end()};
}

// Outward-wound: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
const std::vector<P> kOctahedron = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const Indices kOctahedronFaces = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};

// Vertex (x, y) of a flat 3 x 3 grid is 3y + x; two triangles per cell.
std::vector<P> Grid() {
    std::vector<P> v;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            v.push_back({float(x), float(y), 0});
    return v;
}
Indices GridFaces() {
    Indices f;
    for (uint16_t y = 0; y < 2; ++y) {
        for (uint16_t x = 0; x < 2; ++x) {
            uint16_t i = uint16_t(3 * y + x);
            f.insert(f.end(), {i, uint16_t(i + 1), uint16_t(i + 4), i, uint16_t(i + 4), uint16_t(i + 3)});
        }
    }
    return f;
}

// The input after collapsing r into k: triangles holding both go, r becomes
// k in the others, order and winding kept.
Indices Collapsed(const Indices& in, uint16_t r, uint16_t k) {
    Indices out;
    for (size_t t = 0; t < in.size(); t += 3) {
        bool hasR = false, hasK = false;
        for (size_t c = 0; c < 3; ++c)
            hasR |= in[t + c] == r, hasK |= in[t + c] == k;
        if (hasR && hasK)
            continue;
        for (size_t c = 0; c < 3; ++c)
            out.push_back(in[t + c] == r ? k : in[t + c]);
    }
    return out;
}

std::set<uint16_t> Missing(const Indices& in, const Indices& out) {
    std::set<uint16_t> missing(in.begin(), in.end());
    for (uint16_t i : out)
        missing.erase(i);
    return missing;
}

// The kept vertex of a single collapse of r, found by matching the output.
int KeptFor(const Indices& in, const Indices& out, uint16_t r) {
    int found = -1;
    for (uint16_t k = 0; k <= *std::max_element(in.begin(), in.end()); ++k) {
        if (k != r && Collapsed(in, r, k) == out)
            found = k;
    }
    return found;
}

float S0() { return MathSqrtEstimate(0); }

}  // namespace

TEST(Mesh, InteriorCollapseOfClosedMesh) {
    // One collapse allowed: (8 - 6) >> 1.
    Indices out = ToCount(kFormat, kOctahedron, kOctahedronFaces, {}, 6);
    std::set<uint16_t> missing = Missing(kOctahedronFaces, out);
    ASSERT_EQ(1u, missing.size());
    uint16_t r = *missing.begin();
    EXPECT_NE(-1, KeptFor(kOctahedronFaces, out, r));
}

TEST(Mesh, NoCollapseLeavesTheInput) {
    static const struct {
        const char* name;
        bool toError;
        float threshold;
        uint32_t target;
        Indices locked;
    } kCases[] = {
        {"error threshold 0", true, 0.0f, 0, {}},
        {"error threshold below s0", true, 0.5f, 0, {}},  // scaled by s0 below
        {"target equal to the triangle count", false, 0, 8, {}},
        {"every vertex locked", false, 0, 0, {0, 1, 2, 3, 4, 5}},
        {"every vertex locked, target wraps", false, 0, 9, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Indices out = c.toError ? ToError(kFormat, kOctahedron, kOctahedronFaces, c.locked, c.threshold * S0())
                                : ToCount(kFormat, kOctahedron, kOctahedronFaces, c.locked, c.target);
        EXPECT_EQ(kOctahedronFaces, out);
    }
}

TEST(Mesh, OutputIsAppended) {
    MeshAdjacency adjacency;
    Adjacency(kOctahedron, kOctahedronFaces, &adjacency);
    Array<uint16_t> out;
    out.Add(42);
    MeshReduceToError(kFormat, 6, kOctahedron.data(), 24, kOctahedronFaces.data(), 0, nullptr, &adjacency, 0, 1, 1,
                      &out);
    Indices expected = {42};
    expected.insert(expected.end(), kOctahedronFaces.begin(), kOctahedronFaces.end());
    EXPECT_EQ(expected, Indices(out.begin(), out.end()));
}

TEST(Mesh, DuplicateTrianglesBothSurvive) {
    Indices faces = kOctahedronFaces;
    faces.insert(faces.end(), {0, 2, 4, 2, 4, 0});
    EXPECT_EQ(faces, ToError(kFormat, kOctahedron, faces, {}, 0));
}

TEST(Mesh, TargetAboveTheCountRunsUntilOnlyLockedEdgesRemain) {
    // Corners locked: every edge with another endpoint can go, so the run
    // ends only when each remaining edge joins two corners.
    Indices out = ToCount(kFormat, Grid(), GridFaces(), {0, 2, 6, 8}, 9, 0, 0);
    for (uint16_t i : out)
        EXPECT_TRUE(i == 0 || i == 2 || i == 6 || i == 8) << i;
}

TEST(Mesh, TieKeepsTheFirstVertexOfTheEdge) {
    // Flat, no texture, no border weight: both sides of every edge cost s0,
    // so the collapse keeps the start of the edge's first use.
    Indices faces = GridFaces();
    Indices out = ToCount(kFormat, Grid(), faces, {}, 6, 0, 0);
    std::set<uint16_t> missing = Missing(faces, out);
    ASSERT_EQ(1u, missing.size());
    uint16_t r = *missing.begin();
    int k = KeptFor(faces, out, r);
    ASSERT_NE(-1, k);
    for (size_t t = 0; t < faces.size(); t += 3) {
        for (size_t c = 0; c < 3; ++c) {
            uint16_t a = faces[t + c], b = faces[t + (c + 1) % 3];
            if ((a == k && b == r) || (a == r && b == k)) {
                EXPECT_EQ(k, a) << "first use runs " << a << " -> " << b;
                return;
            }
        }
    }
    ADD_FAILURE() << "no triangle joins " << r << " and " << k;
}

TEST(Mesh, FailedValidityIsPenalisedOnce) {
    // Vertex 0 is the only one free and every way to remove it fails the
    // validity test, so each costs 4 s0: not below 2 s0, below 8 s0
    // (penalised once, not forbidden).
    static const struct {
        const char* name;
        std::vector<P> vertices;
    } kCases[] = {
        // Into 1 or 2 the triangle 0-3-4 flips; into 3 or 4 the flat
        // triangle 0-1-2 (normal zero) becomes one whose normal has dot
        // product 0 with it.
        {"flip", {{0, 0, 0}, {2, 2, 0}, {3, 3, 0}, {1, 0, 0}, {0, 1, 0}}},
        // 1 to 4 lie on one line: whichever way it goes, the surviving
        // triangle is squashed onto that line.
        {"squash", {{0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {-2, 0, 0}, {-1, 0, 0}}},
    };
    Indices faces = {0, 1, 2, 0, 3, 4};
    Indices locked = {1, 2, 3, 4};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faces, ToError(kFormat, c.vertices, faces, locked, 2 * S0(), 0, 0));
        Indices out = ToError(kFormat, c.vertices, faces, locked, 8 * S0(), 0, 0);
        EXPECT_EQ(1u, Missing(faces, out).count(0));
        EXPECT_NE(-1, KeptFor(faces, out, 0));
    }
}

TEST(Mesh, ValidCollapseWithoutTextureIsNotPenalised) {
    // The centre of the flat grid folds into a vertex of the rim without
    // flipping anything; without texture coordinates the area rule passes.
    Indices out = ToError(kFormat, Grid(), GridFaces(), {0, 1, 2, 3, 5, 6, 7, 8}, 2 * S0(), 0, 0);
    EXPECT_EQ(std::set<uint16_t>{4}, Missing(GridFaces(), out));
}

namespace {

// Two islands of a flat 2 x 2 grid, split along x = 1: vertex a(y) = y at
// x = 0, l(y) = 3 + y and r(y) = 6 + y at x = 1 (the left and right copies),
// c(y) = 9 + y at x = 2.
std::vector<P> SplitGrid() {
    std::vector<P> v;
    for (float x : {0.0f, 1.0f, 1.0f, 2.0f})
        for (int y = 0; y < 3; ++y)
            v.push_back({x, float(y), 0});
    return v;
}
// The same with texture coordinates: u = 0, 0.5, 2 and 2.5 down the
// columns a, l, r and c, so the two copies along the split lie apart in u;
// v = y / 2 throughout.
std::vector<PUv> SplitGridUv() {
    std::vector<PUv> v;
    const float x[4] = {0, 1, 1, 2}, u[4] = {0, 0.5f, 2, 2.5f};
    for (int column = 0; column < 4; ++column)
        for (int y = 0; y < 3; ++y)
            v.push_back({x[column], float(y), 0, u[column], y * 0.5f});
    return v;
}
Indices SplitGridFaces() {
    Indices faces;
    for (uint16_t y = 0; y < 2; ++y) {
        uint16_t a = y, l = uint16_t(3 + y), r = uint16_t(6 + y), c = uint16_t(9 + y);
        faces.insert(faces.end(), {a, l, uint16_t(l + 1), a, uint16_t(l + 1), uint16_t(a + 1)});
        faces.insert(faces.end(), {r, c, uint16_t(c + 1), r, uint16_t(c + 1), uint16_t(r + 1)});
    }
    return faces;
}

}  // namespace

TEST(Mesh, SeamVerticesCollapseTogether) {
    // The middle column is split: left triangles use 3-5, right ones 6-8,
    // with texture coordinates apart. Only the split vertices are free. The
    // two copies of a seam edge differ in their texture terms, so the cheaper
    // one comes first, goes back at its copy's price, and the one collapse
    // allowed still follows.
    std::vector<PUv> v = SplitGridUv();
    Indices faces = SplitGridFaces();
    for (float seamWeight : {0.0f, 1.0f, 100.0f}) {
        SCOPED_TRACE(seamWeight);
        Indices out = ToCount(kFormatUv, v, faces, {0, 1, 2, 9, 10, 11}, 6, 1, seamWeight);
        std::set<uint16_t> missing = Missing(faces, out);
        ASSERT_EQ(2u, missing.size());
        uint16_t first = *missing.begin();
        ASSERT_TRUE(first >= 3 && first <= 5);
        EXPECT_EQ(1u, missing.count(uint16_t(first + 3)));
    }
}

TEST(Mesh, ReductionRefusesIndicesPastTheVertices) {
    static const struct {
        const char* name;
        uint16_t bad;
        bool inLocked;
    } kCases[] = {{"index", 6, false}, {"index 0xffff", 0xFFFF, false}, {"locked", 6, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Indices faces = kOctahedronFaces;
        Indices locked = {1};
        (c.inLocked ? locked[0] : faces[5]) = c.bad;
        MeshAdjacency adjacency;
        Adjacency(kOctahedron, faces, &adjacency);
        for (bool toError : {false, true}) {
            Array<uint16_t> out;
            out.Add(42);
            LogWatch log;
            if (toError)
                MeshReduceToError(kFormat, 6, kOctahedron.data(), 24, faces.data(), 1, locked.data(), &adjacency,
                                  1e30f, 1, 1, &out);
            else
                MeshReduceToCount(kFormat, 6, kOctahedron.data(), 24, faces.data(), 1, locked.data(), &adjacency, 0,
                                  1, 1, &out);
            EXPECT_EQ(1, log.Count(toError ? L"MeshReduceToError()" : L"MeshReduceToCount()"));
            EXPECT_EQ(Indices{42}, Indices(out.begin(), out.end()));
        }
    }
}

TEST(MeshDeathTest, ReductionPreconditions) {
    MeshAdjacency adjacency;
    Adjacency(kOctahedron, kOctahedronFaces, &adjacency);
    Array<uint16_t> out;
    // An adjacency of another list.
    EXPECT_EXIT(MeshReduceToCount(kFormat, 6, kOctahedron.data(), 21, kOctahedronFaces.data(), 0, nullptr,
                                  &adjacency, 0, 1, 1, &out),
                testing::ExitedWithCode(1), "MeshReduce");
    // Groups naming a vertex twice.
    MeshAdjacency twice;
    Adjacency(kOctahedron, kOctahedronFaces, &twice);
    for (uint16_t g : {2, 0, 1, 2, 1, 3})
        twice.groups.Add(g);
    EXPECT_EXIT(MeshReduceToCount(kFormat, 6, kOctahedron.data(), 24, kOctahedronFaces.data(), 0, nullptr, &twice, 0,
                                  1, 1, &out),
                testing::ExitedWithCode(1), "MeshReduce");
}

// ---- error measures, against the formulas worked exactly (the table
// estimates are good to about 1 part in 256)

TEST(Mesh, PlaneQuadric) {
    const float plane[4] = {1, 2, 3, 4};
    MeshQuadric q;
    MeshQuadricFromPlane(&q, plane, 2);
    const float expected[11] = {2, 4, 6, 8, 8, 12, 16, 18, 24, 32, 2};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(expected[i], q.q[i]) << i;
    MeshQuadricScale(&q, 0.5f);
    EXPECT_EQ(1, q.q[0]);
    EXPECT_EQ(16, q.q[9]);
    EXPECT_EQ(2, q.q[10]);
    MeshQuadricAdd(&q, q);
    EXPECT_EQ(2, q.q[0]);
    EXPECT_EQ(4, q.q[10]);
}

TEST(Mesh, TriangleQuadricAndError) {
    const float p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {0, 2, 0};
    MeshQuadric q;
    MeshQuadricFromTriangle(&q, p0, p1, p2);
    // Normal (0, 0, 1), d = 0, area 2: only cc = 2 is non-zero.
    for (int i = 0; i < 10; ++i) {
        if (i != 7) {
            EXPECT_EQ(0, q.q[i]) << i;
        }
    }
    EXPECT_NEAR(2, q.q[7], 2 * 0.01);
    EXPECT_EQ(2, q.q[10]);
    // sqrt(cc z^2 / area) at height 3.
    const float above[3] = {5, -1, 3};
    EXPECT_NEAR(3, MeshQuadricEvaluate(q, above), 3 * 0.01);
    MeshQuadric empty{};
    EXPECT_EQ(0, MeshQuadricEvaluate(empty, above));
}

TEST(Mesh, TriangleArea) {
    static const struct {
        float a[3], b[3], c[3];
        float area;
    } kCases[] = {
        {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, 6},
        {{1, 2, 3}, {4, 6, 8}, {2, 0, 5}, 10.307764f},  // 0.5 |(18, -1, -10)|
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, 0},
    };
    for (const auto& c : kCases)
        EXPECT_FLOAT_EQ(c.area, MeshTriangleArea(c.a, c.b, c.c));
}

TEST(Mesh, TextureTerms) {
    MeshUvMoments m, other;
    MeshUvMomentsMake(&m, 0, 0, 1);
    MeshUvMomentsMake(&other, 1, 0, 1);
    MeshUvMomentsAdd(&m, other);
    EXPECT_EQ(2, m.m[0]);
    EXPECT_EQ(1, m.m[1]);
    EXPECT_EQ(0, m.m[2]);
    EXPECT_EQ(1, m.m[3]);
    // D = 0.5: sqrt(sqrt(0.5) * 2 * sqrt(2) / (2 pi)).
    EXPECT_NEAR(0.5641896f, MeshUvError(0, 0, m), 0.5641896f * 0.01f);
    MeshUvMoments none{};
    EXPECT_EQ(0, MeshUvError(0.3f, 0.7f, none));

    static const struct {
        float t0[2], t1[2], t2[2];
        float area;
    } kAreas[] = {
        {{0, 0}, {2, 0}, {0, 3}, 3},
        {{0, 0}, {1, 1}, {2, 2}, 0},
        {{1, 1}, {4, 2}, {1, 1}, 0},  // no segment t0-t2
        {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1}, 0.125f},
    };
    for (const auto& c : kAreas)
        EXPECT_NEAR(c.area, MeshUvArea(c.t0, c.t1, c.t2), c.area * 0.01f + 1e-6f);
}

TEST(Mesh, HalfTargetAllowsAQuarterOfTheCount) {
    // (8 - 4) >> 1 = 2 collapses; on a closed mesh each removes the two
    // triangles on its edge.
    Indices out = ToCount(kFormat, kOctahedron, kOctahedronFaces, {}, 4);
    EXPECT_EQ(12u, out.size());
}

TEST(Mesh, BorderPlanesCarryTheBorderWeight) {
    // Only the grid's corner 0 is free. Its border edges add the planes
    // x = 0 and y = 0 (face area 0.5 each) times the weight W; folding it
    // into 1 or 3 then measures sqrt(0.5 W / 4.5) = sqrt(W) / 3 against the
    // 4.5 of area around the edge, into 4 sqrt(W / 5). With W = 0 every plane
    // passes through every vertex and the cost is s0.
    static const struct {
        float weight, threshold;
        bool collapses;
    } kCases[] = {
        {9, 0.97f, false}, {9, 1.03f, true}, {36, 1.94f, false}, {36, 2.06f, true}, {0, 0, false}, {0, -2, true},
    };
    Indices locked = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.weight << " " << c.threshold);
        // A negative threshold here stands for 2 s0.
        float threshold = c.threshold < 0 ? 2 * S0() : c.threshold;
        Indices out = ToError(kFormat, Grid(), GridFaces(), locked, threshold, c.weight, 0);
        EXPECT_EQ(c.collapses, Missing(GridFaces(), out).count(0) == 1);
    }
}

TEST(Mesh, SeamPlanesCarryTheSeamWeight) {
    // Only the middle pair 4/7 is free. Folding it along the seam into the
    // locked 3/6 squashes the right copy's triangles onto 3 (penalised: 4 s0);
    // folding it off the seam costs s0 with no seam weight, and with a seam
    // weight S the plane x = 1 of its seam edges makes that sqrt(2 S / 7.5)
    // at the least, far above 4 s0. One collapse allowed, border weight 0.
    Indices locked = {0, 1, 2, 9, 10, 11, 3, 5};
    std::vector<P> v = SplitGrid();
    for (float weight : {0.0f, 1.0f, 100.0f}) {
        SCOPED_TRACE(weight);
        Indices out = ToCount(kFormat, v, SplitGridFaces(), locked, 6, 0, weight);
        int kept = -1;
        for (uint16_t k4 = 0; k4 < 12; ++k4) {
            for (uint16_t k7 = 0; k7 < 12; ++k7) {
                if (k4 != 4 && k4 != 7 && k7 != 4 && k7 != 7 && Collapsed(Collapsed(SplitGridFaces(), 4, k4), 7, k7) == out)
                    kept = k4;
            }
        }
        ASSERT_NE(-1, kept);
        EXPECT_EQ(weight > 0, v[kept].x == 1) << "4 went into " << kept;
    }
}

TEST(Mesh, LockedCopyHoldsItsWholePosition) {
    // As above with no limit on the cost: the pair goes unless one of its
    // copies is locked, which holds the other one as well.
    Indices locked = {0, 1, 2, 9, 10, 11, 3, 5};
    Indices out = ToCount(kFormat, SplitGrid(), SplitGridFaces(), locked, 9, 0, 1);
    EXPECT_EQ(1u, Missing(SplitGridFaces(), out).count(7));
    for (uint16_t copy : {4, 7}) {
        SCOPED_TRACE(copy);
        Indices all = locked;
        all.push_back(copy);
        EXPECT_EQ(SplitGridFaces(), ToCount(kFormat, SplitGrid(), SplitGridFaces(), all, 9, 0, 1));
    }
}

TEST(Mesh, GroupMergeGoesToTheNearestTextureCopy) {
    // The split grid with texture coordinates (left copies at u = 0.5, right
    // ones at u = 2) and a third copy 12 of the middle pair, in a tall
    // triangle of its own in the plane x = 1 that meets the grid nowhere, so
    // it has no copy of any grid edge. With the whole seam weighted heavily
    // the pair folds along the seam into 3/6 or 5/8; 12 then follows the
    // member of that group whose texture coordinate lies nearest its own.
    std::vector<PUv> v = SplitGridUv();
    v.push_back({1, 1, 0, 0, 0.5f});
    v.push_back({1, 1, 10, 0, 0});
    v.push_back({1, 0, 10, 0, 0});
    Indices faces = SplitGridFaces();
    faces.insert(faces.end(), {12, 13, 14});
    Indices locked = {0, 1, 2, 9, 10, 11, 3, 5, 13, 14};
    static const struct {
        float u;
        bool left;
    } kCases[] = {{0.4f, true}, {2.1f, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.u);
        v[12].u = c.u;
        Indices out = ToCount(kFormatUv, v, faces, locked, 7, 0, 1000);
        ASSERT_GE(out.size(), 3u);
        uint16_t k = out[out.size() - 3];
        EXPECT_EQ((Indices{k, 13, 14}), Indices(out.end() - 3, out.end()));
        if (c.left)
            EXPECT_TRUE(k == 3 || k == 5) << k;
        else
            EXPECT_TRUE(k == 6 || k == 8) << k;
    }
}

namespace {

// A vertex whose welded position is shared with a vertex of another group
// is locked; inside one group, or with one group, nothing is.
TEST(Mesh, GroupSeamsAreLockedByTheIndicesReduction) {
    std::vector<P> vertices = Grid();
    vertices.push_back(vertices[4]);  // vertex 9: the centre again, used by no triangle
    Indices faces = GridFaces();
    static const struct {
        const char* name;
        std::vector<uint16_t> groups;
        Indices locked;
    } kCases[] = {
        {"centre and its copy in two groups", {9, 1}, {4, 9}},
        {"runs past the vertices are cut", {9, 100}, {4, 9}},
        {"one group", {10}, {}},
        {"centre and copy in one group", {3, 7}, {}},
        {"no groups", {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MeshAdjacency adjacency;
        Adjacency(vertices, faces, &adjacency);
        Array<uint16_t> out;
        MeshReduceIndices(kFormat, uint32_t(vertices.size()), vertices.data(), uint32_t(faces.size()), faces.data(),
                          uint32_t(c.groups.size()), c.groups.data(), &adjacency, 2 * S0(), 1, 1, &out);
        Indices got(out.begin(), out.end());
        EXPECT_EQ(ToError(kFormat, vertices, faces, c.locked, 2 * S0()), got);
        // The lock shows: the centre stays where it would otherwise go.
        EXPECT_EQ(!c.locked.empty(), got != ToError(kFormat, vertices, faces, {}, 2 * S0()));
    }
}

}  // namespace

namespace {

// A rolling height field with a texture seam every 9 columns (the lattice
// points there are split in two) and positions shaken by less and by more
// than the welding tolerance, so that positions weld to the first of
// several records within reach.
void SeamedField(int w, int h, std::vector<PUv>* vertices, Indices* indices) {
    uint32_t seed = 5;
    auto shake = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int(seed >> 24) - 128) * (seed & 0x100 ? 0.0009f : 0.00004f);
    };
    std::vector<uint16_t> left((w + 1) * (h + 1)), right(left.size());
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
            size_t at = size_t(y) * (w + 1) + x;
            float z = std::sin(x * 0.3f) * std::cos(y * 0.2f) * 2;
            left[at] = right[at] = uint16_t(vertices->size());
            vertices->push_back({float(x) + shake(), float(y), z, float(x % 9) / 9, float(y) / h});
            if (x % 9 == 0 && x > 0 && x < w) {
                right[at] = uint16_t(vertices->size());
                vertices->push_back({float(x), float(y) + shake(), z + shake(), 0, float(y) / h});
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto at = [&](int cx, int cy) {
                size_t i = size_t(cy) * (w + 1) + cx;
                return cx == x ? right[i] : left[i];
            };
            indices->insert(indices->end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1),
                                             at(x, y + 1)});
        }
    }
}

template <class T>
uint32_t Checksum(uint32_t crc, const Array<T>& a) {
    return CrcCompute(crc, a.Data(), a.Count() * uint32_t(sizeof(T)));
}

// A seamed field's adjacency (the checksum of its arrays) and its reduction
// to a fifth of its triangles, or to an error of 0.5.
struct FieldResult {
    uint32_t adjacency;
    Indices indices;
    bool operator==(const FieldResult&) const = default;
};

FieldResult ReduceField(int w, int h, bool toError) {
    std::vector<PUv> vertices;
    Indices indices;
    SeamedField(w, h, &vertices, &indices);
    MeshAdjacency adjacency;
    MeshBuildAdjacency(sizeof(PUv), uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                       indices.data(), 0.1f, &adjacency);
    Array<uint16_t> out;
    if (toError) {
        MeshReduceToError(kFormatUv, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0, nullptr, &adjacency, 0.5f, 1, 10, &out);
    } else {
        MeshReduceToCount(kFormatUv, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0, nullptr, &adjacency, uint32_t(indices.size() / 3 / 5), 100, 100, &out);
    }
    return FieldResult{Checksum(Checksum(Checksum(0, adjacency.raw), adjacency.welded), adjacency.groups),
                       Indices(out.begin(), out.end())};
}

}  // namespace

// The adjacency and both reductions of a larger mesh are held by checksums
// of their results, taken from a run of the plain implementation: the
// welding choices, the order of equal costs and every surviving index
// must not move.
TEST(Mesh, LargeMeshGivesTheSameResults) {
    std::vector<PUv> vertices;
    Indices indices;
    SeamedField(60, 40, &vertices, &indices);
    MeshAdjacency adjacency;
    int32_t result = MeshBuildAdjacency(sizeof(PUv), uint32_t(vertices.size()), vertices.data(),
                                        uint32_t(indices.size()), indices.data(), 0.1f, &adjacency);
    EXPECT_EQ(0, result);
    EXPECT_EQ(507u, adjacency.groups.Count());
    EXPECT_EQ(0x26e02566u, Checksum(Checksum(Checksum(0, adjacency.raw), adjacency.welded), adjacency.groups));
    Array<uint16_t> toCount, toError;
    MeshReduceToCount(kFormatUv, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                      indices.data(), 0, nullptr, &adjacency, uint32_t(indices.size() / 3 / 5), 100, 100,
                      &toCount);
    EXPECT_EQ(3567u, toCount.Count());
    EXPECT_EQ(0xcc3087b8u, Checksum(0, toCount));
    const uint16_t locked[] = {0, 17, 300};
    MeshReduceToError(kFormatUv, uint32_t(vertices.size()), vertices.data(), uint32_t(indices.size()),
                      indices.data(), 3, locked, &adjacency, 0.05f, 1, 10, &toError);
    EXPECT_EQ(14370u, toError.Count());
    EXPECT_EQ(0x42b13009u, Checksum(0, toError));
}

// The reduction keeps its storage from one call to the next: a call after
// a larger or a smaller mesh, or after one that stopped early on a
// threshold, gives what the same call gave before them, and the large mesh
// still gives its checksum.
TEST(Mesh, LaterCallsGiveTheSameResults) {
    auto reduce = [](int w, int h, bool toError) { return ReduceField(w, h, toError).indices; };
    const Indices small = reduce(13, 7, false);
    const Indices smallByError = reduce(13, 7, true);
    const Indices large = reduce(60, 40, false);
    Array<uint16_t> held;
    held.AddRange(large.data(), uint32_t(large.size()));
    EXPECT_EQ(0xcc3087b8u, Checksum(0, held));
    EXPECT_EQ(small, reduce(13, 7, false));
    EXPECT_EQ(smallByError, reduce(13, 7, true));
    EXPECT_EQ(large, reduce(60, 40, false));
    EXPECT_EQ(small, reduce(13, 7, false));
    EXPECT_LT(small.size(), 13u * 7u * 6u);
    EXPECT_LT(smallByError.size(), 13u * 7u * 6u);
    EXPECT_NE(small, smallByError);
}

// Reductions run on several threads at once (models are bloated on more
// than one): each call's working storage is its own, so three threads
// building adjacencies and reducing over and over, in different orders,
// get what one thread got for each mesh, whatever the interleaving. Three
// are more than the reducers kept, so calls also meet storage made for them
// alone, and kept storage left by a larger or a smaller mesh. The 60 x 40
// mesh's result is the one the checksums above hold.
TEST(Mesh, ReductionsOnThreeThreadsAtOnceGiveTheSingleThreadResults) {
    struct Case {
        int w, h;
        bool toError;
    };
    static const Case kCases[] = {{13, 7, false}, {13, 7, true}, {60, 40, false}, {40, 60, true}, {120, 100, false}};
    auto reduce = [](const Case& c) { return ReduceField(c.w, c.h, c.toError); };
    constexpr size_t kCount = std::size(kCases);
    std::vector<FieldResult> expected;
    for (const Case& c : kCases)
        expected.push_back(reduce(c));
    Array<uint16_t> held;
    held.AddRange(expected[2].indices.data(), uint32_t(expected[2].indices.size()));
    EXPECT_EQ(0xcc3087b8u, Checksum(0, held));
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(expected[i].indices.size(), size_t(kCases[i].w) * kCases[i].h * 6);
        EXPECT_FALSE(expected[i].indices.empty());
    }

    // Thread t takes the meshes from the t-th on, wrapping round.
    constexpr int kRounds = 2, kThreads = 3;
    std::vector<FieldResult> got[kThreads];
    auto run = [&](int thread) {
        for (int round = 0; round < kRounds; ++round)
            for (size_t k = 0; k < kCount; ++k)
                got[thread].push_back(reduce(kCases[(k + thread) % kCount]));
    };
    std::thread others[kThreads - 1] = {std::thread(run, 1), std::thread(run, 2)};
    run(0);
    for (std::thread& t : others)
        t.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        ASSERT_EQ(kRounds * kCount, got[thread].size());
        for (size_t at = 0; at < got[thread].size(); ++at) {
            const size_t c = (at % kCount + thread) % kCount;
            SCOPED_TRACE(testing::Message() << "thread " << thread << ", call " << at << ", mesh " << c);
            EXPECT_TRUE(got[thread][at] == expected[c]);
        }
    }
}

// Each case starts with nothing held and hands everything back at its end,
// so that what one case leaves kept cannot show in the next.
class MeshScratch : public testing::Test {
protected:
    void SetUp() override { Release(); }
    void TearDown() override { Release(); }
    static void Release() {
        MeshReduceReleaseScratch();
        MeshAdjacencyReleaseScratch();
    }
};

// A model-sized mesh leaves its storage kept for the next call, and the same
// mesh again keeps it (nothing is handed back); a mesh of 38,400 triangles,
// whose storage is over twice the bound, hands all of it back, and a small
// mesh after it is kept again.
TEST_F(MeshScratch, ModelSizedStorageIsKeptLargerIsHandedBack) {
    EXPECT_EQ(0u, MeshReduceHeldBytes());
    EXPECT_EQ(0u, MeshAdjacencyHeldBytes());
    static const struct {
        int w, h;
        bool kept;
    } kCases[] = {{13, 7, true}, {100, 50, true}, {160, 120, false}, {13, 7, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_FALSE(ReduceField(c.w, c.h, false).indices.empty());
        const uint64_t reducer = MeshReduceHeldBytes(), adjacency = MeshAdjacencyHeldBytes();
        if (c.kept) {
            EXPECT_GT(reducer, 0u);
            EXPECT_LE(reducer, kMeshReduceKeptBytes);
            EXPECT_GT(adjacency, 0u);
            EXPECT_LE(adjacency, kMeshAdjacencyKeptBytes);
            EXPECT_FALSE(ReduceField(c.w, c.h, false).indices.empty());
            EXPECT_GE(MeshReduceHeldBytes(), reducer);
            EXPECT_LE(MeshReduceHeldBytes(), kMeshReduceKeptBytes);
            EXPECT_GE(MeshAdjacencyHeldBytes(), adjacency);
            EXPECT_LE(MeshAdjacencyHeldBytes(), kMeshAdjacencyKeptBytes);
        } else {
            EXPECT_EQ(0u, reducer);
            EXPECT_EQ(0u, adjacency);
        }
    }
}

// The hand-back frees what the idle sets hold, and a reduction after it
// gives the same result as before.
TEST_F(MeshScratch, ReleaseHandsBackWhatIsHeld) {
    const FieldResult before = ReduceField(60, 40, false);
    EXPECT_GT(MeshReduceHeldBytes(), 0u);
    EXPECT_GT(MeshAdjacencyHeldBytes(), 0u);
    Release();
    EXPECT_EQ(0u, MeshReduceHeldBytes());
    EXPECT_EQ(0u, MeshAdjacencyHeldBytes());
    EXPECT_TRUE(before == ReduceField(60, 40, false));
}

// On a flat grid without texture or border planes every collapse costs
// nothing, so the order of equal costs alone picks the collapses: held by
// checksums taken from a run of the plain implementation (the runtime's
// queue), for a few targets and sizes.
TEST(Mesh, EqualCostsLeaveInTheSameOrder) {
    struct Case {
        int w, h;
        uint32_t divisor;
        uint32_t triangles;
        uint32_t checksum;
    };
    const Case cases[] = {
        {30, 20, 2, 651, 0xab8ebcfcu},
        {30, 20, 7, 240, 0x01d79f5bu},
        {17, 41, 3, 554, 0xe905a9b5u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", a " << c.divisor << "th");
        std::vector<P> vertices;
        Indices indices;
        for (int y = 0; y <= c.h; ++y)
            for (int x = 0; x <= c.w; ++x)
                vertices.push_back({float(x), float(y), 0});
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint16_t a = uint16_t(y * (c.w + 1) + x), b = uint16_t(a + 1), d = uint16_t(a + c.w + 1);
                indices.insert(indices.end(), {a, b, uint16_t(d + 1), a, uint16_t(d + 1), d});
            }
        Indices out = ToCount(kFormat, vertices, indices, {}, uint32_t(indices.size() / 3 / c.divisor), 0, 0);
        Array<uint16_t> held;
        held.AddRange(out.data(), uint32_t(out.size()));
        EXPECT_EQ(c.triangles, out.size() / 3);
        EXPECT_EQ(c.checksum, Checksum(0, held));
    }
}
