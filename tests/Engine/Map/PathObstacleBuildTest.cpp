/*
 * Tests PathObstacleBuild, which bakes circle placements into a gridded PathObstacleStore. It
 * compares the written store with bytes built by hand from a PathTestObstacles, reads stores back
 * with PathObstacleRead, and checks the limits on circle counts. The fixture adds a log sink in
 * SetUp that copies level-2 lines into lines, where Logged searches them, and TearDown removes the
 * sink and frees the store. Several tests build into the same store again and again, and each
 * expects only the latest build's counts.
 */
#include "Log.h"
#include "PathChunk.h"
#include "PathChunkWriter.h"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Obstacle stores baked from placements, checked against stores written
// out by hand cell by cell.

static const float kRect[4] = {-3072, -3072, 3072, 3072};

// Serialises the store into a string; when nothing is written it returns an empty string, so
// &out[0] is never taken on an empty array.
static std::string Written(const PathObstacleStore& store) {
    Array<uint8_t> out{64};
    PathObstacleWrite(&out, &store);
    return out.Count() ? std::string(reinterpret_cast<const char*>(&out[0]), out.Count()) : std::string();
}

// A global, because the sink is a plain function with no context pointer. It is null outside a
// test, so log lines written then are dropped.
static std::vector<std::string>* gLines;
static void Collect(int level, const wchar_t* text) {
    if (gLines && level == 2) {
        std::string line;
        for (const wchar_t* c = text; *c; ++c)
            line += char(*c);
        gLines->push_back(line);
    }
}

class PathObstacleBake : public testing::Test {
protected:
    PathObstacleStore store;
    std::vector<std::string> lines;
    // The pointer is set before the sink is added, and TearDown removes the sink before clearing
    // the pointer, so Collect never sees a pointer to a finished test's lines.
    void SetUp() override {
        gLines = &lines;
        LogAddSink(Collect);
    }
    void TearDown() override {
        LogRemoveSink(Collect);
        gLines = nullptr;
        PathObstacleFree(&store);
    }
    bool Logged(const char* text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Circle A (50, 50, r 20) widens to x and y -70 .. 170: columns 2 and 3,
// rows 2 and 3. Circle B (1020, 50, r 10) widens to x 910 .. 1130, y -60 ..
// 160: columns 3 and 4, rows 2 and 3. Cells fill row by row.
TEST_F(PathObstacleBake, CirclesGoToEveryCellTheirWidenedSquareTouches) {
    // Each cell stores a circle count and the index of its first circle. Row 2 gives A at 0, then
    // A and B at 1 and 2, then B at 3, and row 3 repeats the pattern at 4 to 7.
    const PathObstaclePlacement placements[] = {{50, 50, 20}, {1020, 50, 10}};
    ASSERT_EQ(1u, PathObstacleBuild(kRect, 2, placements, &store));
    PathTestObstacles expected;
    expected.columns = 6;
    expected.rows = 6;
    expected.cells.assign(36, {0, 0});
    expected.cells[2 * 6 + 2] = {1, 0};
    expected.cells[2 * 6 + 3] = {2, 1};
    expected.cells[2 * 6 + 4] = {1, 3};
    expected.cells[3 * 6 + 2] = {1, 4};
    expected.cells[3 * 6 + 3] = {2, 5};
    expected.cells[3 * 6 + 4] = {1, 7};
    const std::array<float, 3> a = {50, 50, 20}, b = {1020, 50, 10};
    expected.circles = {a, a, b, b, a, a, b, b};
    EXPECT_EQ(PathObstacleBytes(expected), Written(store));
    // Near the cell border at x 0 B is found from either side.
    static const struct { float x, y; uint32_t inside; } kCases[] = {
        {1015, 50, 1}, {1025, 50, 1}, {1031, 50, 0}, {50, 50, 1}, {70, 50, 0}, {69.9f, 50, 1},
        {-3072, 50, 0}, {3072, 3072, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(c.inside, PathObstacleTest(&store, kRect, p));
    }
}

// "Centre off the map, square reaching in": the widened square for -3200 with radius 50 runs from
// x -3350 to -3050, which crosses -3072 into column 0, and from y -150 to 150, which covers rows 2
// and 3. That makes 2 circles. From -3300 the square stops at -3150 and touches nothing.
TEST_F(PathObstacleBake, WhatAddsNoCircle) {
    const struct {
        const char* name;
        PathObstaclePlacement placement;
        uint32_t circles;  // one per cell touched
    } kCases[] = {
        {"radius 0", {0, 0, 0}, 0},
        {"widened square wholly west of the map", {-3300, 0, 50}, 0},
        {"widened square wholly north of the map", {0, 3300, 50}, 0},
        {"centre off the map, square reaching in", {-3200, 0, 50}, 2},
        {"negative radius", {10, 10, -5}, 0},
        {"radius not a number", {10, 10, NAN}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1u, PathObstacleBuild(kRect, 1, &c.placement, &store));
        EXPECT_EQ(6u, store.columns);
        EXPECT_EQ(6u, store.rows);
        EXPECT_EQ(c.circles, store.circleCount);
    }
    // The log names placement 0 because each case passes its one placement as index 0.
    EXPECT_TRUE(Logged("placement 0 has no usable circle"));
}

TEST_F(PathObstacleBake, WrittenStoreReadsBack) {
    const PathObstaclePlacement placements[] = {{50, 50, 20}, {1020, 50, 10}, {-2000, 2500, 300}};
    ASSERT_EQ(1u, PathObstacleBuild(kRect, 3, placements, &store));
    const std::string bytes = Written(store);
    PathObstacleStore read;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = cursor + bytes.size();
    // The read must succeed and consume exactly the written bytes, leaving the cursor at the end.
    ASSERT_EQ(1u, PathObstacleRead(&read, &cursor, end));
    EXPECT_EQ(end, cursor);
    ASSERT_EQ(store.columns, read.columns);
    ASSERT_EQ(store.rows, read.rows);
    ASSERT_EQ(store.circleCount, read.circleCount);
    for (uint32_t i = 0; i < store.columns * store.rows; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(store.cells[i].count, read.cells[i].count);
        for (uint32_t k = 0; k < store.cells[i].count; ++k) {
            EXPECT_EQ(store.cells[i].first[k].x, read.cells[i].first[k].x);
            EXPECT_EQ(store.cells[i].first[k].y, read.cells[i].first[k].y);
            EXPECT_EQ(store.cells[i].first[k].radius, read.cells[i].first[k].radius);
        }
    }
    // Writing the store that was read back must give the same bytes again.
    EXPECT_EQ(bytes, Written(read));
    PathObstacleFree(&read);
}

// The file counts a cell's circles in a byte and the store's in a u16.
TEST_F(PathObstacleBake, MoreThanTheFieldsCountIsRefused) {
    // Every circle sits at (512, 512) with radius 1, so all of them fall in a single cell. 255
    // fits the file's byte count, while 256 is refused and leaves the store empty.
    std::vector<PathObstaclePlacement> same(256, PathObstaclePlacement{512, 512, 1});
    const float rect[4] = {0, 0, 1024, 1024};
    ASSERT_EQ(1u, PathObstacleBuild(rect, 255, same.data(), &store));
    EXPECT_EQ(255u, store.circleCount);
    EXPECT_EQ(0u, PathObstacleBuild(rect, 256, same.data(), &store));
    EXPECT_EQ(0u, store.circleCount);
    EXPECT_EQ(nullptr, store.cells);
    EXPECT_TRUE(Logged("would hold 256 circles"));
    // 17 x 17 cells, each circle in the one cell whose centre it stands on.
    const float wide[4] = {0, 0, 17 * 1024, 17 * 1024};
    // The 65536 placements cycle through 289 cells, at most 227 per cell, under the 255 per-cell
    // limit. So only the u16 total is exceeded, and only at 65536.
    std::vector<PathObstaclePlacement> spread;
    for (uint32_t i = 0; i < 65536; ++i)
        spread.push_back({float(i % 17) * 1024 + 512, float(i / 17 % 17) * 1024 + 512, 1});
    ASSERT_EQ(1u, PathObstacleBuild(wide, 65535, spread.data(), &store));
    EXPECT_EQ(65535u, store.circleCount);
    EXPECT_EQ(0u, PathObstacleBuild(wide, 65536, spread.data(), &store));
    EXPECT_EQ(0u, store.circleCount);
    EXPECT_TRUE(Logged("65536 circles are more than the store counts"));
}
