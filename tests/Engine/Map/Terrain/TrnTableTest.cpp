/*
 * Checks the precomputed tables that TrnTableGet returns against plain geometry on the 33 x 33
 * grid of a terrain tile. The tests cover vertex numbering, the bintree triangle nodes (right
 * isosceles shape, nesting, border flags, hypotenuse neighbours, orientation codes), the quadtree
 * squares (size, interleaved offset, border bits, wrapping neighbours, triangle pairs) and the
 * closed path through each quadtree level. Each test reads the same shared table, turns ids into
 * grid points with V and node indices into levels with TriLevel, and compares the stored fields
 * with values worked out from those points.
 */
#include "TrnTable.h"
#include <gtest/gtest.h>
#include <set>

// Every property below is checked by geometry on the grid points, not by
// the rules that built the tables.

struct Point {
    int x, y;
};

// Maps a vertex id to its grid point through the table's vertexX and vertexY arrays.
static Point V(const TrnTable* t, uint32_t id) {
    return {t->vertexX[id], t->vertexY[id]};
}

// Returns the deepest level whose first node is at or below n, stepping up while the next level
// still starts at or before n; this relies on TrnTriLevelFirst increasing with the level.
static uint32_t TriLevel(uint32_t n) {
    uint32_t level = 0;
    while (TrnTriLevelFirst(level + 1) <= n)
        ++level;
    return level;
}

TEST(Trn, TableFirstBintreeNodes) {
    const TrnTable* t = TrnTableGet();
    // Nodes 0 and 1 split the tile along the diagonal from vertex 2 to vertex 0 and name each
    // other as neighbours. Nodes 2 to 5 all have the centre, vertex 4, as apex and one tile edge
    // as hypotenuse; 2 pairs with 4 and 3 with 5, which are the opposite edges.
    static const uint16_t kVertices[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    static const uint8_t kOrientation[6] = {0, 1, 4, 5, 6, 7};
    static const uint32_t kNeighbour[6] = {1, 0, 4, 5, 2, 3};
    for (uint32_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kVertices[n][0], t->tri[n].apex);
        EXPECT_EQ(kVertices[n][1], t->tri[n].h1);
        EXPECT_EQ(kVertices[n][2], t->tri[n].h2);
        EXPECT_EQ(kOrientation[n], t->tri[n].orientation);
        EXPECT_EQ(kNeighbour[n], t->tri[n].neighbour);
        EXPECT_EQ(1, t->tri[n].border);
    }
    // Vertices 0 to 4 are the four tile corners and then the centre.
    static const int kCorners[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (uint32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(kCorners[id][0], V(t, id).x);
        EXPECT_EQ(kCorners[id][1], V(t, id).y);
    }
}

TEST(Trn, TableVerticesNumberTheGrid) {
    const TrnTable* t = TrnTableGet();
    std::set<int> seen;
    for (uint32_t id = 0; id < kTrnVertexCount; ++id) {
        const Point p = V(t, id);
        ASSERT_LE(p.x, 32);
        ASSERT_LE(p.y, 32);
        // The key x + 33 * y is unique for coordinates 0 to 32, so a repeated key means two ids
        // share a point; 1089 = 33 * 33 then shows every grid point is named exactly once.
        EXPECT_TRUE(seen.insert(p.x + 33 * p.y).second) << id;
        EXPECT_EQ(id, t->vertexId[p.x + 33 * p.y]);
    }
    EXPECT_EQ(1089u, seen.size());
}

TEST(Trn, TableTrianglesAreRightAndNested) {
    const TrnTable* t = TrnTableGet();
    for (uint32_t n = 0; n < kTrnTriNodes; ++n) {
        SCOPED_TRACE(n);
        const TrnTriNode& tri = t->tri[n];
        const Point a = V(t, tri.apex), b = V(t, tri.h1), c = V(t, tri.h2);
        // Right angle at the apex, legs of equal length.
        EXPECT_EQ(0, (b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y));
        EXPECT_EQ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y),
                  (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y));
        const uint32_t level = TriLevel(n);
        // The extent halves every second level, for example 32 at levels 0 and 1, 16 at levels 2
        // and 3, and 8 at level 5.
        EXPECT_EQ(32 >> (level / 2), tri.extent);
        if (n >= 2) {
            // The children of node p are 2p + 2 and 2p + 3, so nodes 2 and 3 both come from node
            // 0.
            const TrnTriNode& parent = t->tri[n / 2 - 1];
            const Point pb = V(t, parent.h1), pc = V(t, parent.h2);
            EXPECT_EQ((pb.x + pc.x) / 2, a.x);  // apex on the parent's hypotenuse
            EXPECT_EQ((pb.y + pc.y) / 2, a.y);
        }
        // Border flag: an edge lying on the tile's edge.
        bool onEdge = false;
        const Point e[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const Point p = e[k], q = e[(k + 1) % 3];
            // An edge lies on the border when both ends share x = 0 or 32, or both share y = 0 or
            // 32.
            onEdge |= (p.x == q.x && (p.x == 0 || p.x == 32)) || (p.y == q.y && (p.y == 0 || p.y == 32));
        }
        EXPECT_EQ(onEdge ? 1 : 0, tri.border);
    }
}

TEST(Trn, TableHypotenuseNeighbours) {
    const TrnTable* t = TrnTableGet();
    for (uint32_t n = 0; n < kTrnTriNodes; ++n) {
        SCOPED_TRACE(n);
        const TrnTriNode& tri = t->tri[n];
        const TrnTriNode& other = t->tri[tri.neighbour];
        EXPECT_EQ(TriLevel(n), TriLevel(tri.neighbour));
        EXPECT_EQ(n, other.neighbour);
        const Point b = V(t, tri.h1), c = V(t, tri.h2);
        const Point ob = V(t, other.h1), oc = V(t, other.h2);
        // A hypotenuse on a tile edge has its neighbour across the tile, on the mirrored edge:
        // node 2 lies on x = 0 and pairs with node 4 on x = 32.
        const bool onLeft = b.x == 0 && c.x == 0, onRight = b.x == 32 && c.x == 32;
        const bool onTop = b.y == 0 && c.y == 0, onBottom = b.y == 32 && c.y == 32;
        if (onLeft || onRight || onTop || onBottom) {
            // Across the tile: the same hypotenuse on the opposite edge.
            Point wb = b, wc = c;
            if (onLeft || onRight)
                wb.x = wc.x = 32 - b.x;
            else
                wb.y = wc.y = 32 - b.y;
            // Either endpoint order is accepted, since h1 and h2 may be swapped in the neighbour.
            EXPECT_TRUE((ob.x == wb.x && ob.y == wb.y && oc.x == wc.x && oc.y == wc.y) ||
                        (ob.x == wc.x && ob.y == wc.y && oc.x == wb.x && oc.y == wb.y));
        } else {
            EXPECT_TRUE((ob.x == b.x && ob.y == b.y && oc.x == c.x && oc.y == c.y) ||
                        (ob.x == c.x && ob.y == c.y && oc.x == b.x && oc.y == b.y));
        }
    }
}

TEST(Trn, TableOrientations) {
    const TrnTable* t = TrnTableGet();
    for (uint32_t n = 0; n < kTrnTriNodes; ++n) {
        SCOPED_TRACE(n);
        const TrnTriNode& tri = t->tri[n];
        const Point a = V(t, tri.apex), b = V(t, tri.h1), c = V(t, tri.h2);
        // Doubled coordinates: unit triangles have their midpoint off the grid.
        const Point mid = {b.x + c.x, b.y + c.y};
        const Point a2 = {2 * a.x, 2 * a.y};
        int expected;
        if (b.x != c.x && b.y != c.y) {  // diagonal hypotenuse: the apex's corner
            const bool left = a2.x < mid.x, top = a2.y < mid.y;
            // Node 0 has apex (0, 0) and doubled midpoint (32, 32), so its apex is top-left and
            // gives 0; node 1 has apex (32, 32), which is bottom-right and gives 1.
            expected = top ? (left ? 0 : 3) : (left ? 2 : 1);
        } else {  // axis-parallel: the hypotenuse's side of the apex
            // Node 2 has its hypotenuse midpoint left of the apex and gives 4; node 3 has it above
            // the apex and gives 5.
            expected = mid.x < a2.x ? 4 : mid.y < a2.y ? 5 : mid.x > a2.x ? 6 : 7;
        }
        EXPECT_EQ(expected, tri.orientation);
    }
}

// Interleaves five bits of x into the even bits and of y into the odd bits, for example x = 3 and
// y = 1 gives 1 + 2 + 4 = 7.
static uint32_t Morton(int x, int y) {
    uint32_t m = 0;
    for (int b = 0; b < 5; ++b)
        m |= uint32_t((x >> b & 1) << (2 * b)) | uint32_t((y >> b & 1) << (2 * b + 1));
    return m;
}

TEST(Trn, TableQuadtreeSquares) {
    const TrnTable* t = TrnTableGet();
    for (uint32_t level = 0; level < 6; ++level) {
        const int size = 32 >> level;
        for (uint32_t n = TrnQuadLevelFirst(level); n < TrnQuadLevelFirst(level + 1); ++n) {
            SCOPED_TRACE(n);
            const TrnQuadNode& q = t->quad[n];
            EXPECT_EQ(size, q.size);
            EXPECT_EQ(4 * Morton(q.x, q.y), q.offset);
            // The border bits are 1 for the left edge, 2 for the right, 4 for the top and 8 for
            // the bottom.
            const uint32_t border = (q.x == 0 ? 1 : 0) | (q.x + size == 32 ? 2 : 0) | (q.y == 0 ? 4 : 0) |
                                    (q.y + size == 32 ? 8 : 0);
            EXPECT_EQ(border, q.border);
            const TrnQuadNode& l = t->quad[q.left];
            const TrnQuadNode& r = t->quad[q.right];
            const TrnQuadNode& u = t->quad[q.up];
            const TrnQuadNode& d = t->quad[q.down];
            // Neighbours wrap modulo 32, so a square on the left edge finds its left neighbour at
            // the right edge of the same level.
            EXPECT_EQ((q.x - size + 32) % 32, l.x);
            EXPECT_EQ(q.y, l.y);
            EXPECT_EQ((q.x + size) % 32, r.x);
            EXPECT_EQ(q.y, r.y);
            EXPECT_EQ(q.x, u.x);
            EXPECT_EQ((q.y - size + 32) % 32, u.y);
            EXPECT_EQ(q.x, d.x);
            EXPECT_EQ((q.y + size) % 32, d.y);
            // The pair of triangles covers the square along one diagonal.
            for (uint32_t k = 0; k < 2; ++k) {
                const TrnTriNode& tri = t->tri[q.tris[k]];
                // The square's two triangles sit at bintree level 2 * level, so each quadtree
                // level matches every second bintree level.
                EXPECT_EQ(2 * level, TriLevel(q.tris[k]));
                EXPECT_EQ(n, tri.square);
                for (uint16_t id : {tri.apex, tri.h1, tri.h2}) {
                    const Point p = V(t, id);
                    EXPECT_TRUE((p.x == q.x || p.x == q.x + size) && (p.y == q.y || p.y == q.y + size));
                }
            }
            EXPECT_EQ(t->tri[q.tris[0]].neighbour, q.tris[1]);
        }
    }
}

TEST(Trn, TableQuadtreePaths) {
    const TrnTable* t = TrnTableGet();
    EXPECT_EQ(2u, t->quad[1].next);  // top-left, top-right, bottom-right, bottom-left
    EXPECT_EQ(4u, t->quad[2].next);
    EXPECT_EQ(3u, t->quad[4].next);
    EXPECT_EQ(1u, t->quad[3].next);
    for (uint32_t level = 1; level < 6; ++level) {
        SCOPED_TRACE(level);
        const uint32_t first = TrnQuadLevelFirst(level);
        const uint32_t count = TrnQuadLevelFirst(level + 1) - first;
        std::set<uint32_t> seen;
        uint32_t n = first;
        for (uint32_t k = 0; k < count; ++k) {
            ASSERT_TRUE(seen.insert(n).second) << n;
            const TrnQuadNode& q = t->quad[n];
            const TrnQuadNode& next = t->quad[q.next];
            ASSERT_GE(q.next, first);
            ASSERT_LT(q.next, first + count);
            // The Manhattan step equals the square size only for adjacent squares; a wrapping step
            // would measure 32 - size instead.
            EXPECT_EQ(q.size, abs(next.x - q.x) + abs(next.y - q.y)) << n;  // shares an edge, no wrap
            n = q.next;
        }
        EXPECT_EQ(first, n);  // closed
        EXPECT_EQ(count, seen.size());
        if (level >= 2) {
            // Each square's four children follow one another, and the groups
            // come in the order of their parents.
            uint32_t m = first;
            // Find a node whose predecessor has another parent.
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t nx = t->quad[m].next;
                // A node m has parent (m - 1) / 4, so the children of p are 4p + 1 to 4p + 4; this
                // loop stops at the last node of a group.
                if ((nx - 1) / 4 != (m - 1) / 4)
                    break;
                m = nx;
            }
            m = t->quad[m].next;  // first of a group
            for (uint32_t g = 0; g < count / 4; ++g) {
                const uint32_t parent = (m - 1) / 4;
                for (uint32_t k = 0; k < 3; ++k) {
                    m = t->quad[m].next;
                    ASSERT_EQ(parent, (m - 1) / 4);
                }
                m = t->quad[m].next;
                // After four steps the path must enter the group whose parent follows this parent
                // on the level above.
                EXPECT_EQ(t->quad[parent].next, (m - 1) / 4);
            }
            // From the top-left square: right, down, right, up, right.
            const uint32_t s = uint32_t(t->quad[first].size);
            // These steps are in units of the level's square size, so at level 2 with size 8 they
            // visit (0, 0), (8, 0), (8, 8), (16, 8), (16, 0) and (24, 0).
            static const int kSteps[6][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}};
            uint32_t c = first;  // node of origin (0, 0) is the level's first
            for (const auto& step : kSteps) {
                EXPECT_EQ(step[0] * int(s), t->quad[c].x);
                EXPECT_EQ(step[1] * int(s), t->quad[c].y);
                c = t->quad[c].next;
            }
        }
    }
}
