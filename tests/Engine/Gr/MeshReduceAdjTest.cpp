#include "MeshReduce.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <vector>

// Expected neighbours and groups are worked out by hand from the welding and
// edge rules: edge k of triangle t runs from corner k to corner k + 1, a
// neighbour is the triangle that holds the reversed directed edge, and a
// group lists the vertices of one position most recent first.

namespace {

struct P {
    float x, y, z;
};

int32_t Build(const std::vector<P>& positions, const std::vector<uint16_t>& indices, MeshAdjacency* adjacency,
              float tolerance = 0.1f) {
    return MeshBuildAdjacency(sizeof(P), uint32_t(positions.size()), positions.data(), uint32_t(indices.size()),
                              indices.data(), tolerance, adjacency);
}

std::vector<int32_t> Values(const Array<int32_t>& a) { return {a.begin(), a.end()}; }
std::vector<uint16_t> Values(const Array<uint16_t>& a) { return {a.begin(), a.end()}; }

}  // namespace

TEST(Mesh, SharedEdgeThroughSameIndices) {
    // A unit square split along 1-2; both triangles wound counter-clockwise.
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    MeshAdjacency adjacency;
    EXPECT_EQ(0, Build(positions, {0, 1, 2, 2, 1, 3}, &adjacency));
    std::vector<int32_t> expected = {-1, 1, -1, 0, -1, -1};
    EXPECT_EQ(expected, Values(adjacency.raw));
    EXPECT_EQ(expected, Values(adjacency.welded));
    EXPECT_TRUE(adjacency.groups.Empty());
}

TEST(Mesh, SharedEdgeThroughSplitVertices) {
    // Vertices 4 and 5 repeat 1 and 2 (split for texture coordinates): the
    // triangles meet in space only.
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
    MeshAdjacency adjacency;
    EXPECT_EQ(0, Build(positions, {0, 1, 2, 5, 4, 3}, &adjacency));
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, -1, -1, -1}), Values(adjacency.raw));
    EXPECT_EQ((std::vector<int32_t>{-1, 1, -1, 0, -1, -1}), Values(adjacency.welded));
    // Positions in the order first met: 1's, then 2's; newest vertex first.
    EXPECT_EQ((std::vector<uint16_t>{2, 4, 1, 2, 5, 2}), Values(adjacency.groups));
}

TEST(Mesh, IsolatedTriangleHasNoNeighbours) {
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    MeshAdjacency adjacency;
    EXPECT_EQ(0, Build(positions, {0, 1, 2, 3, 4, 5}, &adjacency));
    EXPECT_EQ(std::vector<int32_t>(6, -1), Values(adjacency.raw));
    EXPECT_EQ(std::vector<int32_t>(6, -1), Values(adjacency.welded));
    EXPECT_TRUE(adjacency.groups.Empty());
}

TEST(Mesh, RepeatedDirectedEdgeKeepsTheFirstTriangle) {
    // Triangles 0 and 1 both run 0 -> 1; triangle 2 runs 1 -> 0.
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.5f, 2, 1}};
    MeshAdjacency adjacency;
    EXPECT_EQ(1, Build(positions, {0, 1, 2, 0, 1, 3, 1, 0, 4}, &adjacency));
    // Across 0 -> 1 both find triangle 2; across 1 -> 0 only the first.
    std::vector<int32_t> expected = {2, -1, -1, 2, -1, -1, 0, -1, -1};
    EXPECT_EQ(expected, Values(adjacency.welded));
    EXPECT_EQ(expected, Values(adjacency.raw));
}

TEST(Mesh, WeldProbesThreeBucketsUpward) {
    // Tolerance 0.1: buckets 1.0 wide, a vertex probes keys T..T + 2 with
    // T = trunc(x + y + z) - 1. Sums 0.99 and 1.01 lie 0.02 apart.
    static const struct {
        const char* name;
        float first, second;
        bool welded;
    } kCases[] = {
        // The later vertex's T (0) is one above the record's key (-1).
        {"later crosses upward", 0.99f, 1.01f, false},
        // The record's key (0) is one above the later vertex's T (-1).
        {"later crosses downward", 1.01f, 0.99f, true},
        {"same bucket", 0.95f, 0.99f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<P> positions = {{c.first, 0, 0}, {5, 0, 0}, {0, 5, 0}, {c.second, 0, 0}, {0, -5, 0}};
        MeshAdjacency adjacency;
        Build(positions, {0, 1, 2, 3, 4, 1}, &adjacency);
        std::vector<uint16_t> expected;
        if (c.welded)
            expected = {2, 3, 0};
        EXPECT_EQ(expected, Values(adjacency.groups));
    }
}

TEST(Mesh, WeldsAgainstTheFirstPositionOnly) {
    // 0.08 from the first vertex, then 0.16: the record keeps the first
    // position, so the third stays apart although it is near the second.
    std::vector<P> positions = {{0.2f, 0, 0}, {0.28f, 0, 0}, {0.36f, 0, 0}};
    MeshAdjacency adjacency;
    Build(positions, {0, 1, 2}, &adjacency);
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), Values(adjacency.groups));
}

TEST(Mesh, GroupsAreAppended) {
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    MeshAdjacency adjacency;
    adjacency.groups.Add(7);
    Build(positions, {0, 1, 2, 3, 2, 1}, &adjacency);
    EXPECT_EQ((std::vector<uint16_t>{7, 2, 3, 1}), Values(adjacency.groups));
}

TEST(Mesh, AdjacencyRefusesIndexPastTheVertices) {
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (uint16_t bad : {uint16_t(4), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(bad);
        MeshAdjacency adjacency;
        adjacency.groups.Add(9);
        LogWatch log;
        EXPECT_EQ(1, Build(positions, {0, 1, 2, 2, 1, bad}, &adjacency));
        EXPECT_EQ(1, log.Count(L"MeshBuildAdjacency()"));
        EXPECT_EQ(std::vector<int32_t>(6, -1), Values(adjacency.raw));
        EXPECT_EQ(std::vector<int32_t>(6, -1), Values(adjacency.welded));
        EXPECT_EQ(std::vector<uint16_t>{9}, Values(adjacency.groups));
    }
}

TEST(MeshDeathTest, AdjacencyPreconditions) {
    std::vector<P> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<uint16_t> indices = {0, 1, 2, 0};
    MeshAdjacency adjacency;
    EXPECT_EXIT(MeshBuildAdjacency(8, 3, positions.data(), 3, indices.data(), 0.1f, &adjacency),
                testing::ExitedWithCode(1), "MeshReduceAdj");
    EXPECT_EXIT(MeshBuildAdjacency(12, 3, positions.data(), 4, indices.data(), 0.1f, &adjacency),
                testing::ExitedWithCode(1), "MeshReduceAdj");
    EXPECT_EXIT(MeshBuildAdjacency(12, 3, positions.data(), 3, indices.data(), 0.1f, nullptr),
                testing::ExitedWithCode(1), "MeshReduceAdj");
}
