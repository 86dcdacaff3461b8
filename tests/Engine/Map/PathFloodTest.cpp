#include "PathTestMaps.h"
#include <set>
#include <utility>

class PathFlood : public PathMapTest {};

// The test rectangle -3072 .. 3072 is 64 x 64 cells; a point's cell is
// column floor((x + 3072) / 96), row floor((3072 - y) / 96). Each
// trapezoid's cells worked out by hand beside it.
TEST_F(PathFlood, GridClearsTheCellsEachTrapezoidReaches) {
    PathTestMap m;
    // Width 50, height 50: t = 22, one byte (0, 32) and one row.
    m.trapezoids.push_back(PathBox(0, 3000, 50, 3050));
    // Width 100: t = 222, row 2, two bytes.
    m.trapezoids.push_back(PathBox(0, 2800, 100, 2850));
    // Width 191: still two bytes (row 4).
    m.trapezoids.push_back(PathBox(0, 2600, 191, 2650));
    // Width 192: three bytes (row 6).
    m.trapezoids.push_back(PathBox(0, 2400, 192, 2450));
    // Height 200 from t = 872: rows 9, 10 and 11 (t = 1064 < 1072).
    m.trapezoids.push_back(PathBox(0, 2000, 50, 2200));
    // Flat: skipped.
    m.trapezoids.push_back(PathBox(0, 1500, 50, 1500));
    // Past the last column: column 63 (6062 / 96) of row 21 only; the
    // five bytes the run would spill into row 22 stay set.
    m.trapezoids.push_back(PathBox(2990, 1000, 3500, 1050));
    // Leaning east 192 over 200 high: left moves 92.16 a row, from column
    // 32 (rows 13 and 14, left 3072 and 3164.16) to 33 (row 15, 3256.32).
    PathTestTrapezoid lean = PathBox(0, 1600, 50, 1800);
    lean.xlLo = 192;
    lean.xrLo = 242;
    m.trapezoids.push_back(lean);
    m.LocateInOrder();
    Load(PathChunkOf({m}));
    const std::set<std::pair<uint32_t, uint32_t>> cleared = {
        {0, 32}, {2, 32}, {2, 33}, {4, 32}, {4, 33}, {6, 32}, {6, 33}, {6, 34}, {9, 32},
        {10, 32}, {11, 32}, {21, 63}, {13, 32}, {14, 32}, {15, 33},
    };
    uint32_t size[2] = {};
    Array<uint8_t> grid{64};
    PathFloodGrid(Chunk(), size, &grid);
    ASSERT_EQ(64u, size[0]);
    ASSERT_EQ(64u, size[1]);
    ASSERT_EQ(64u * 64u, grid.Count());
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint32_t column = 0; column < 64; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            EXPECT_EQ(cleared.count({row, column}) ? 0 : 1, grid[row * 64 + column]);
        }
    }
}

TEST_F(PathFlood, GridOfAMapWithoutPathMapsIsAllSet) {
    LoadWithout();
    uint32_t size[2] = {};
    Array<uint8_t> grid{64};
    PathFloodGrid(Chunk(), size, &grid);
    ASSERT_EQ(64u * 64u, grid.Count());
    for (uint8_t b : grid)
        EXPECT_EQ(1, b);
}
