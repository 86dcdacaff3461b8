/*
 * Tests CGridWalker, which steps cell by cell through a grid along a ray, a segment or a ray
 * clipped to a limit rectangle. Init fixes the grid rectangle and the cell counts and drops any
 * limit. Begin, BeginSegment or BeginClipped put the walker on its first cell and return false
 * when no cell is reached. Next then advances until it returns false, and between calls column,
 * row, remaining, position and GetCellRect describe the current cell. Rows count from the north,
 * so row 0 holds the largest y.
 */
#include "GridWalker.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;  // {column, row}

namespace {

// A 4 x 3 grid of 100-unit cells over (0, 0)-(400, 300): row 0 is the
// northern row, 200 <= y < 300.
class GridWalker : public testing::Test {
protected:
    // One walker per test: SetUp runs Init on it before each test, so no walk carries over.
    CGridWalker walker;
    void SetUp() override {
        static const float kRect[4] = {0, 0, 400, 300};
        static const uint32_t kSize[2] = {4, 3};
        // 400 / 4 and 300 / 3 give 100-unit cells in both directions.
        walker.Init(kRect, kSize);
    }
    Cells Walk(bool first) {
        Cells cells;
        // The 20-cell cap keeps a walk that never ends from looping forever; every expected walk
        // here is far shorter.
        for (bool more = first; more && cells.size() < 20; more = walker.Next())
            cells.push_back({walker.column, walker.row});
        return cells;
    }
    Cells Ray(float x, float y, float dx, float dy, float distance) {
        const float origin[2] = {x, y}, direction[2] = {dx, dy};
        // Rays tests pass a distance of 1000, more than the grid's extent, so those rays run to
        // the grid's edge.
        return Walk(walker.Begin(origin, direction, distance));
    }
    Cells Segment(float ax, float ay, float bx, float by) {
        const float a[2] = {ax, ay}, b[2] = {bx, by};
        return Walk(walker.BeginSegment(a, b));
    }
};

}  // namespace

// Cells are half-open: a point on minX or minY is inside, one on maxX or maxY is outside. So (0,
// 0) lands in column 0, row 2, the southern row, and (150, 300) yields nothing.
TEST_F(GridWalker, Segments) {
    static const struct {
        const char* what;
        float a[2], b[2];
        Cells cells;
    } kCases[] = {
        {"zero length inside", {150, 150}, {150, 150}, {{1, 1}}},
        {"zero length outside", {500, 150}, {500, 150}, {}},
        {"zero length on maxX", {400, 150}, {400, 150}, {}},
        {"zero length on maxY", {150, 300}, {150, 300}, {}},
        {"zero length on minX and minY", {0, 0}, {0, 0}, {{0, 2}}},
        {"ends inside a cell", {10, 150}, {250, 150}, {{0, 1}, {1, 1}, {2, 1}}},
        {"runs south across the rows", {350, 290}, {350, 50}, {{3, 0}, {3, 1}, {3, 2}}},
        {"from outside into the grid", {-100, 250}, {150, 250}, {{0, 0}, {1, 0}}},
        {"from outside, stopping short of it", {-100, 250}, {-10, 250}, {}},
        {"passes beside the grid", {-100, 350}, {500, 350}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Comparing whole vectors checks the order of the cells, not only which ones are visited.
        EXPECT_EQ(c.cells, Segment(c.a[0], c.a[1], c.b[0], c.b[1]));
    }
}

// A ray that starts or enters exactly on maxX or maxY with a direction into the grid is taken into
// the last column or row. A zero direction at the same points yields nothing.
TEST_F(GridWalker, Rays) {
    static const struct {
        const char* what;
        float origin[2], direction[2];
        Cells cells;
    } kCases[] = {
        {"north from row 0 ends", {50, 250}, {0, 1}, {{0, 0}}},
        {"west from column 0 ends", {50, 250}, {-1, 0}, {{0, 0}}},
        {"east to the far side", {50, 150}, {1, 0}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"starting on the north boundary", {150, 300}, {0, -1}, {{1, 0}, {1, 1}, {1, 2}}},
        {"entering on the north boundary", {150, 350}, {0, -1}, {{1, 0}, {1, 1}, {1, 2}}},
        {"starting on maxX", {400, 150}, {-1, 0}, {{3, 1}, {2, 1}, {1, 1}, {0, 1}}},
        {"entering on maxX", {450, 50}, {-1, 0}, {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},
        {"zero direction on maxX", {400, 150}, {0, 0}, {}},
        {"zero direction on maxY", {150, 300}, {0, 0}, {}},
        {"zero direction outside", {-1, 150}, {0, 0}, {}},
        {"pointing away from the grid", {-50, 150}, {-1, 0}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cells, Ray(c.origin[0], c.origin[1], c.direction[0], c.direction[1], 1000));
    }
}

TEST_F(GridWalker, EnteringCostsTheWayThere) {
    const float origin[2] = {-50, 150}, east[2] = {1, 0};
    ASSERT_TRUE(walker.Begin(origin, east, 1000));
    EXPECT_EQ(0u, walker.column);
    EXPECT_EQ(1u, walker.row);
    // The 50 units from x = -50 to the grid's edge at x = 0 are charged on entry: 1000 - 50 = 950,
    // and the position is moved to that edge.
    EXPECT_FLOAT_EQ(950, walker.remaining);
    EXPECT_FLOAT_EQ(0, walker.position[0]);
    // Each step costs the distance to the edge crossed.
    ASSERT_TRUE(walker.Next());
    // Crossing from column 0 into column 1 at x = 100 costs another 100 units: 950 - 100 = 850.
    EXPECT_FLOAT_EQ(850, walker.remaining);
    float cell[4];
    // The rectangle is minX, minY, maxX, maxY; column 1, row 1 is the middle row, spanning 100 to
    // 200 on both axes.
    walker.GetCellRect(cell);
    EXPECT_EQ(100, cell[0]);
    EXPECT_EQ(100, cell[1]);
    EXPECT_EQ(200, cell[2]);
    EXPECT_EQ(200, cell[3]);
    // A distance that ends before the grid yields nothing.
    EXPECT_FALSE(walker.Begin(origin, east, 40));
}

TEST_F(GridWalker, ClippedToOneCellVisitsAtMostIt) {
    const float limit[4] = {120, 110, 180, 190};  // inside cell (1, 1)
    const float east[2] = {1, 0}, north[2] = {0, 1};
    const float inside[2] = {150, 150}, before[2] = {-50, 150}, below[2] = {150, 10};
    EXPECT_EQ((Cells{{1, 1}}), Walk(walker.BeginClipped(inside, east, limit)));
    // In these cases an origin outside the limit gives no cells, even where the ray would go on to
    // cross it.
    EXPECT_EQ(Cells{}, Walk(walker.BeginClipped(before, east, limit)));
    // (150, 10) lies below the limit's minY of 110, and the walk is empty.
    EXPECT_EQ(Cells{}, Walk(walker.BeginClipped(below, north, limit)));
    // The limit goes on beyond the grid: it is clamped to it.
    const float wide[4] = {-1000, 100, 1000, 200};
    // This limit contains the origin (-50, 150). Its y range of 100 to 200 keeps the walk in row
    // 1, and its x range, clamped to 0 to 400, lets it cross all four columns.
    EXPECT_EQ((Cells{{0, 1}, {1, 1}, {2, 1}, {3, 1}}), Walk(walker.BeginClipped(before, east, wide)));
    // Init drops the limit again.
    const float rect[4] = {0, 0, 400, 300};
    const uint32_t size[2] = {4, 3};
    // After a fresh Init the same northward ray covers all three rows, going from row 2 up to row
    // 0.
    walker.Init(rect, size);
    EXPECT_EQ((Cells{{1, 2}, {1, 1}, {1, 0}}), Ray(150, 10, 0, 1, 1000));
}

// Diagonals through cell corners on a grid of 96-unit cells far from the
// origin, where single precision reaches each corner a hair to one side:
// the walk still goes on to the cell of the segment's end. At each corner
// the row changes before the column.
TEST(GridWalkerCorners, DiagonalsThroughCornersReachTheirEnd) {
    // 6336 / 66 and 3264 / 34 both give 96-unit cells. For (-336, -1296) the column is (-336 +
    // 3168) / 96 = 29.5, which is column 29. The row is (1632 + 1296) / 96 = 30.5, which is row
    // 30. Each case moves 288 on each axis, so the walk passes exactly through cell corners.
    static const float kRect[4] = {-3168, -1632, 3168, 1632};
    static const uint32_t kSize[2] = {66, 34};
    static const struct {
        const char* what;
        float a[2], b[2];
        Cells cells;
    } kCases[] = {
        {"south-east, centre to centre",
         {-336, -1296},
         {-48, -1584},
         {{29, 30}, {29, 31}, {30, 31}, {30, 32}, {31, 32}, {31, 33}, {32, 33}}},
        {"north-west, centre to centre",
         {-48, -1584},
         {-336, -1296},
         {{32, 33}, {32, 32}, {31, 32}, {31, 31}, {30, 31}, {30, 30}, {29, 30}}},
        {"north-west, from a corner",
         {192, -96},
         {-48, 144},
         {{35, 18}, {35, 17}, {34, 17}, {34, 16}, {33, 16}, {33, 15}, {32, 15}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CGridWalker walker;
        walker.Init(kRect, kSize);
        Cells cells;
        // The third case starts exactly on a corner, (192 + 3168) / 96 = 35 and (1632 + 96) / 96 =
        // 18. It begins in column 35, row 18 and ends in column (-48 + 3168) / 96 = 32.5, which is
        // column 32.
        for (bool more = walker.BeginSegment(c.a, c.b); more && cells.size() < 20; more = walker.Next())
            cells.push_back({walker.column, walker.row});
        EXPECT_EQ(c.cells, cells);
    }
}
