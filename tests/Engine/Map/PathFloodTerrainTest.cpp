#include "PathBuild.h"
#include "PathChunk.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

// The lattice over small height grids. Heights fall along x only, so both
// triangles of a cell column share one slope, atan(drop / 96); heights go
// negative (upward) so that nothing is deep water unless a case says so.
// Slopes come from a reciprocal square-root estimate, so every case keeps
// two degrees or more from a threshold.

static const float kOrigin[2] = {0, 960};  // x0, y1: the lattice's left is -96, its top 1056

static float Drop(float degrees) { return 96 * std::tan(degrees * 3.14159265f / 180); }

// A w x h grid whose cell column c (1 .. w - 1) has the slope angles[c - 1].
static std::vector<float> Profile(uint32_t w, uint32_t h, const std::vector<float>& angles, float base = 0,
                                  float sign = -1) {
    std::vector<float> z(w * h);
    for (uint32_t r = 0; r < h; ++r) {
        float at = base;
        for (uint32_t c = 0; c < w; ++c) {
            z[r * w + c] = at;
            if (c < angles.size())
                at += sign * Drop(angles[c]);
        }
    }
    return z;
}

static uint32_t Flags(const PathLattice& l, uint32_t column, uint32_t row, uint32_t second) {
    return l.triangles[row * 2 * l.columns + 2 * column + second].flags;
}

// The centre of a lattice cell in world units.
static PathFloodPoint CellCentre(uint32_t column, uint32_t row) {
    return PathFloodPoint{-96 + 96 * float(column) + 30, 1056 - 96 * float(row) - 30};
}

TEST(PathFloodTerrain, ClassesUnderEachVersionsThresholds) {
    const struct {
        const char* name;
        uint32_t version;
        float angle;
        float base, sign;  // heights: base, then sign x drop per column
        uint32_t flags;
        uint32_t expected;
    } kCases[] = {
        {"version 0, 25 degrees", 0, 25, 0, -1, 0, kPathClassWalkable},
        {"version 0, 32 degrees", 0, 32, 0, -1, 0, kPathClassSteep},
        {"version 0, 37 degrees", 0, 37, 0, -1, 0, kPathClassBlocked},
        {"version 1, 37 degrees", 1, 37, 0, -1, 0, kPathClassBlocked},
        {"version 2, 37 degrees", 2, 37, 0, -1, 0, kPathClassWalkable},
        {"version 2, 42 degrees", 2, 42, 0, -1, 0, kPathClassSteep},
        {"version 2, 47 degrees", 2, 47, 0, -1, 0, kPathClassBlocked},
        {"version 2, flat under deep water", 2, 0, 40.5f, -1, 0, kPathClassBlocked},
        {"version 2, flat at depth 40", 2, 0, 40, -1, 0, kPathClassWalkable},
        {"flags bit 0, 47 degrees, first vertex at z >= 0", 2, 47, 0, 1, 1, kPathClassWalkable},
        {"flags bit 0, 47 degrees, first vertex above 0", 2, 47, -1, -1, 1, kPathClassBlocked},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint32_t size[2] = {6, 6};
        std::vector<float> z = Profile(6, 6, std::vector<float>(5, c.angle), c.base, c.sign);
        PathLattice l;
        PathLatticeInit(&l, c.version, size, z.data(), kOrigin, c.flags, 0, nullptr, 0, nullptr);
        ASSERT_EQ(8u, l.columns);
        ASSERT_EQ(8u, l.rows);
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(c.expected, Flags(l, 2, 3, s));
            EXPECT_EQ(c.expected, Flags(l, 6, 6, s));  // the copied last column and row
        }
        // The border ring is blocked whatever the heights.
        EXPECT_EQ(kPathClassBlocked, Flags(l, 0, 3, 0));
        EXPECT_EQ(kPathClassBlocked, Flags(l, 7, 3, 1));
        EXPECT_EQ(kPathClassBlocked, Flags(l, 3, 0, 1));
        EXPECT_EQ(kPathClassBlocked, Flags(l, 3, 7, 0));
    }
}

// A seed's cell and the cells along a portal edge are forced walkable
// (0x30); the 5 x 5 cells around them only take mark 0x20.
TEST(PathFloodTerrain, ForcedCellsAndTheirSurroundings) {
    const uint32_t size[2] = {10, 10};
    std::vector<float> z = Profile(10, 10, std::vector<float>(9, 42));
    const PathFloodPoint seed = CellCentre(3, 3);
    // A portal edge down cell column 8, rows 3 to 6.
    const PathFloodPoint portal[2] = {CellCentre(8, 3), CellCentre(8, 6)};
    PathLattice l;
    PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 1, &seed, 2, portal);
    const uint32_t forced = kPathMarkForced | kPathMarkNear;
    const uint32_t near = kPathClassSteep | kPathMarkNear;
    const struct { uint32_t column, row, flags; } kCells[] = {
        {3, 3, forced}, {1, 1, near}, {5, 5, near}, {1, 5, near}, {6, 3, near}, {3, 6, kPathClassSteep},
        {8, 3, forced}, {8, 4, forced}, {8, 5, forced}, {8, 6, forced}, {6, 7, near}, {10, 4, near},
        {8, 8, near}, {8, 9, kPathClassSteep}, {5, 9, kPathClassSteep},
        {1, 0, kPathClassBlocked}, {11, 5, kPathClassBlocked},  // the border overrides marks
    };
    for (const auto& c : kCells) {
        SCOPED_TRACE(testing::Message() << "cell " << c.column << ", " << c.row);
        EXPECT_EQ(c.flags, Flags(l, c.column, c.row, 0));
        EXPECT_EQ(c.flags, Flags(l, c.column, c.row, 1));
    }
}

static std::vector<uint32_t> FloodedColumns(const PathLattice& l, uint32_t row) {
    std::vector<uint32_t> columns;
    for (uint32_t c = 0; c < l.columns; ++c)
        if (Flags(l, c, row, 0) & Flags(l, c, row, 1) & kPathFlooded)
            columns.push_back(c);
    return columns;
}

// Version 2: steep above 40 degrees, a steep step of 10. A ramp that rises
// by 6 degrees a column reaches its steep top; a ledge from flat to steep is
// not climbed.
TEST(PathFloodTerrain, SmoothRampIsWalkableALedgeIsNot) {
    const uint32_t size[2] = {12, 6};
    const struct {
        const char* name;
        std::vector<float> angles;
        std::vector<uint32_t> flooded;  // cell columns of row 3
    } kCases[] = {
        {"ramp", {0, 0, 6, 12, 18, 24, 30, 36, 42, 42, 42}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"ledge", {0, 0, 0, 0, 42, 42, 42, 42, 42, 42, 42}, {1, 2, 3, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> z = Profile(12, 6, c.angles);
        const PathFloodPoint seed = CellCentre(2, 3);
        PathLattice l;
        PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 1, &seed, 0, nullptr);
        PathLatticeFlood(&l, seed);
        EXPECT_EQ(c.flooded, FloodedColumns(l, 3));
        EXPECT_EQ(c.flooded, FloodedColumns(l, 6));
    }
}

static std::vector<std::array<double, 4>> Ends(const Array<PathBuildSegment>& segments) {
    std::vector<std::array<double, 4>> ends;
    for (const PathBuildSegment& s : segments)
        ends.push_back({s.x0, s.y0, s.x1, s.y1});
    return ends;
}

// Two flat basins in deep water, walled by slopes of 64 degrees: sample
// columns 1 .. 5 and 8 .. 12 of a 14 x 8 grid, joined by nothing.
static std::vector<float> TwoBasins() {
    std::vector<float> z(14 * 8, 200);
    for (uint32_t r = 1; r < 7; ++r)
        for (uint32_t c = 1; c < 13; ++c)
            if (c != 6 && c != 7)
                z[r * 14 + c] = 0;
    return z;
}

TEST(PathFloodTerrain, LaterSeedsTraceWhatIsFloodedAgain) {
    const uint32_t size[2] = {14, 8};
    std::vector<float> z = TwoBasins();
    // Lattice cell (3, 4) lies on samples 2 .. 3: in the first basin; cell
    // (3, 5) in it too; cell (7, 4) on samples 6 .. 7: deep water.
    const PathFloodPoint seeds[3] = {CellCentre(3, 4), CellCentre(3, 5), CellCentre(7, 4)};
    PathLattice l;
    PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 3, seeds, 0, nullptr);
    Array<PathBuildSegment> first{16}, again{16}, blocked{16};
    PathLatticeFlood(&l, seeds[0]);
    PathLatticeTrace(&l, &first);
    ASSERT_LT(0u, first.Count());
    std::vector<uint32_t> flags;
    for (const PathLatticeTriangle& t : l.triangles)
        flags.push_back(t.flags);
    // A second seed in the same basin floods nothing new; the trace gives
    // the same boundary again.
    PathLatticeFlood(&l, seeds[1]);
    PathLatticeTrace(&l, &again);
    for (uint32_t i = 0; i < l.triangles.Count(); ++i)
        ASSERT_EQ(flags[i], l.triangles[i].flags);
    EXPECT_EQ(Ends(first), Ends(again));
    // A seed in deep water forces its own cell walkable and floods it
    // alone. Its corners lie beside a forced cell, so none is cut off: the
    // trace gives the basin again and the cell's square, x and y 576 .. 672.
    PathLatticeFlood(&l, seeds[2]);
    EXPECT_TRUE(Flags(l, 7, 4, 0) & kPathFlooded);
    EXPECT_FALSE(Flags(l, 9, 4, 0) & kPathFlooded);
    PathLatticeTrace(&l, &blocked);
    std::vector<std::array<double, 4>> expected = Ends(first);
    expected.push_back({672, 672, 576, 672});
    expected.push_back({672, 672, 672, 576});
    expected.push_back({672, 576, 576, 576});
    expected.push_back({576, 672, 576, 576});
    std::vector<std::array<double, 4>> got = Ends(blocked);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(expected, got);
}

// A square of one cell, clockwise, with no marks: the chord from its first
// corner to the third cuts the second off (68 units away), the one to the
// fourth both others (96 each); closing the polygon would cost 96 + 136 +
// 96 > 300. Kept: the first, the fourth and the closing point; the fourth,
// between two copies of the first, is then smoothed onto them and dropped
// as a repeat, leaving the first point alone.
TEST(PathFloodTerrain, PolygonOfFewerThanFourPointsIsDropped) {
    PathLattice l;
    Array<PathPolygonPoint> square{8};
    const float kCorners[5][2] = {{0, 96}, {96, 96}, {96, 0}, {0, 0}, {0, 96}};
    for (const auto& c : kCorners)
        square.Add(PathPolygonPoint{c[0], c[1], kPathFlooded});
    EXPECT_FALSE(PathSimplifyPolygon(&l, &square));
    ASSERT_EQ(1u, square.Count());
    EXPECT_EQ(0.0f, square[0].x);
    EXPECT_EQ(96.0f, square[0].y);
    // A square of four cells a side keeps its corners: cutting one would
    // pass 3 x 96 of points, more than 136 from the chord.
    Array<PathPolygonPoint> big{32};
    const float kBig[5][2] = {{0, 384}, {384, 384}, {384, 0}, {0, 0}, {0, 384}};
    for (uint32_t side = 0; side < 4; ++side)
        for (uint32_t k = 0; k < 4; ++k) {
            const float t = float(k) / 4;
            big.Add(PathPolygonPoint{kBig[side][0] + t * (kBig[side + 1][0] - kBig[side][0]),
                                     kBig[side][1] + t * (kBig[side + 1][1] - kBig[side][1]), kPathFlooded});
        }
    big.Add(PathPolygonPoint{0, 384, kPathFlooded});
    EXPECT_TRUE(PathSimplifyPolygon(&l, &big));
}

// A long thin triangle (0, 0), (0, 768), (1920, 384), the flooded side on
// the right of each edge. Its tip is sharp enough (cos^2 = 0.852 > 0.75) to
// be cut back: moved along the edge to (0, 0) by the projection of the
// other edge, 0.923077 of it, to (147.69, 29.54), rounded (148, 30). The cut
// takes the triangle between the tip, its new place and (0, 768); a forced
// cell inside it, cell (12, 6) at x 960..1056, y 288..384 on a lattice
// whose left is -192 and top 960, keeps the tip where it is.
TEST(PathFloodTerrain, CuttingACornerBackSparesForcedCells) {
    static const struct {
        const char* what;
        bool forced;
        float tip[2];
    } kCases[] = {
        {"no forced cell", false, {148, 30}},
        {"a forced cell in the cut", true, {1920, 384}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        PathLattice l;
        l.columns = 24;
        l.rows = 12;
        l.left = -192;
        l.top = 960;
        l.triangles.Make(2 * l.columns * l.rows);
        for (PathLatticeTriangle& t : l.triangles)
            t = PathLatticeTriangle{0, kPathClassWalkable | kPathFlooded};
        if (k.forced)
            for (uint32_t s = 0; s < 2; ++s)
                l.triangles[6 * 2 * l.columns + 2 * 12 + s].flags = kPathMarkForced | kPathMarkNear | kPathFlooded;
        Array<PathPolygonPoint> tri{8};
        const float kPoints[4][2] = {{0, 0}, {0, 768}, {1920, 384}, {0, 0}};
        for (const auto& p : kPoints)
            tri.Add(PathPolygonPoint{p[0], p[1], kPathFlooded});
        ASSERT_TRUE(PathSimplifyPolygon(&l, &tri));
        ASSERT_EQ(4u, tri.Count());
        const float kExpected[4][2] = {{0, 0}, {0, 768}, {k.tip[0], k.tip[1]}, {0, 0}};
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kExpected[i][0], tri[i].x);
            EXPECT_EQ(kExpected[i][1], tri[i].y);
        }
    }
}

// The build locates a seed rounded to a multiple of 4 toward zero. A seed
// within 4 units of its cell's side forces the cell across that side too,
// so that the rounded point lies inside the forced cells: 2 units right of
// a column line forces the cell on its left, 2 units below a row line the
// cell above, and near a corner all four.
TEST(PathFloodTerrain, SeedsNearACellSideForceTheCellAcross) {
    const uint32_t size[2] = {10, 10};
    std::vector<float> z = Profile(10, 10, std::vector<float>(9, 42));
    static const struct {
        const char* what;
        PathFloodPoint seed;
        std::vector<std::pair<uint32_t, uint32_t>> forced;  // {column, row}
    } kCases[] = {
        {"inside", {-96 + 96 * 3 + 30, 1056 - 96 * 3 - 30}, {{3, 3}}},
        {"beside a column line", {-96 + 96 * 3 + 2, 1056 - 96 * 3 - 30}, {{2, 3}, {3, 3}}},
        {"below a row line", {-96 + 96 * 3 + 30, 1056 - 96 * 3 - 2}, {{3, 2}, {3, 3}}},
        {"by a corner", {-96 + 96 * 3 + 3, 1056 - 96 * 4 + 3}, {{2, 3}, {3, 3}, {2, 4}, {3, 4}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        PathLattice l;
        PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 1, &k.seed, 0, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> forced;
        for (uint32_t r = 0; r < l.rows; ++r)
            for (uint32_t c = 0; c < l.columns; ++c)
                if (Flags(l, c, r, 0) == (kPathMarkForced | kPathMarkNear) &&
                    Flags(l, c, r, 1) == (kPathMarkForced | kPathMarkNear))
                    forced.push_back({c, r});
        std::sort(forced.begin(), forced.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        EXPECT_EQ(k.forced, forced);
    }
}

TEST(PathFloodTerrain, SeedOnABlockedTriangleFloodsNothing) {
    const uint32_t size[2] = {14, 8};
    std::vector<float> z = TwoBasins();
    PathLattice l;
    const PathFloodPoint basin = CellCentre(3, 4);
    PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 1, &basin, 0, nullptr);
    std::vector<uint32_t> before;
    for (const PathLatticeTriangle& t : l.triangles)
        before.push_back(t.flags);
    // Not a seed of the lattice: its deep-water cell keeps its class.
    PathLatticeFlood(&l, CellCentre(7, 4));
    for (uint32_t i = 0; i < l.triangles.Count(); ++i)
        ASSERT_EQ(before[i], l.triangles[i].flags);
    Array<PathBuildSegment> none{4};
    PathLatticeTrace(&l, &none);
    EXPECT_EQ(0u, none.Count());
}

// The boundary of a flooded basin is closed: every end of a wall is the end
// of an even number of walls; and every wall runs from its upper point.
TEST(PathFloodTerrain, WallsCloseAndRunDownward) {
    const uint32_t size[2] = {14, 8};
    std::vector<float> z = TwoBasins();
    const PathFloodPoint seeds[2] = {CellCentre(3, 4), CellCentre(10, 4)};
    Array<PathBuildSegment> walls{16};
    PathFloodTerrain(2, size, z.data(), kOrigin, 0, 2, seeds, 0, nullptr, &walls);
    ASSERT_LT(0u, walls.Count());
    std::map<std::pair<double, double>, uint32_t> degree;
    for (const PathBuildSegment& s : walls) {
        EXPECT_TRUE(s.y0 > s.y1 || (s.y0 == s.y1 && s.x0 > s.x1));
        EXPECT_EQ(0, s.plane);
        EXPECT_EQ(kPathNoPortal, s.portal);
        EXPECT_EQ(s.x1 - s.x0, s.dx);
        EXPECT_EQ(s.y1 - s.y0, s.dy);
        ++degree[{s.x0, s.y0}];
        ++degree[{s.x1, s.y1}];
    }
    for (const auto& d : degree)
        EXPECT_EQ(0u, d.second % 2);
}

// The walls of all traces, shuffled by the client's Park-Miller step from
// its default seed 0x2545f491: for each position from the last, a swap with
// the element at state mod count. The step is written out here in its
// 32-bit wrap-around form, which after ten draws parts from the textbook
// modulus (0x80000000 is added where the modulus would add 2^31 - 1).
TEST(PathFloodTerrain, ShuffleIsFixed) {
    const uint32_t size[2] = {14, 8};
    std::vector<float> z = TwoBasins();
    const PathFloodPoint seeds[2] = {CellCentre(3, 4), CellCentre(10, 4)};
    PathLattice l;
    PathLatticeInit(&l, 2, size, z.data(), kOrigin, 0, 2, seeds, 0, nullptr);
    Array<PathBuildSegment> traced{16};
    for (const PathFloodPoint& s : seeds) {
        PathLatticeFlood(&l, s);
        PathLatticeTrace(&l, &traced);
    }
    std::vector<std::array<double, 4>> expected = Ends(traced);
    uint32_t state = 0x2545f491;
    for (size_t i = expected.size(); i-- > 0;) {
        state = 48271u * state - (state / 44488u) * 0x7fffffffu;
        if (state > 0x7fffffffu)
            state += 0x80000000u;
        if (!state)
            state = 0x2545f491;
        std::swap(expected[i], expected[size_t(state % expected.size())]);
    }
    Array<PathBuildSegment> walls{16}, twice{16};
    PathFloodTerrain(2, size, z.data(), kOrigin, 0, 2, seeds, 0, nullptr, &walls);
    PathFloodTerrain(2, size, z.data(), kOrigin, 0, 2, seeds, 0, nullptr, &twice);
    EXPECT_EQ(expected, Ends(walls));
    EXPECT_EQ(Ends(walls), Ends(twice));
}
