#include "PathBuild.h"
#include <gtest/gtest.h>
#include <vector>

static PathBuildSegment Segment(double x0, double y0, double x1, double y1) {
    return PathBuildSegment{x0, y0, x1, y1, x1 - x0, y1 - y0, 0, 0xffff};
}

// Sequences of segments clipped one after the other; the split points of
// the last one, worked out by hand. Every value is exact in binary, so the
// exact comparisons of the BSP decide as the hand does.
TEST(PathBsp, SplitPointsOfTheLastSegment) {
    const struct {
        const char* name;
        std::vector<PathBuildSegment> segments;
        std::vector<PathSplitPoint> expected;
        double clipped[4];  // start and end of the clipped last segment
    } kCases[] = {
        {"the first segment", {Segment(0, 2, 0, 0)}, {{0, 1}, {1, 1}}, {0, 2, 0, 0}},
        {"a crossing at the midpoint",
         {Segment(0, 2, 0, 0), Segment(-1, 2, 1, 0)},
         {{0, 1}, {0.5, 1}, {1, 1}},
         {-1, 2, 1, 0}},
        {"an end on an earlier endpoint", {Segment(0, 2, 0, 0), Segment(2, 2, 0, 0)}, {{0, 1}, {1, 0}}, {2, 2, 0, 0}},
        {"a start on an earlier endpoint", {Segment(0, 2, 0, 0), Segment(0, 2, 2, 0)}, {{0, 0}, {1, 1}}, {0, 2, 2, 0}},
        {"an end on an earlier interior", {Segment(0, 2, 0, 0), Segment(-2, 3, 0, 1)}, {{0, 1}, {1, 1}}, {-2, 3, 0, 1}},
        {"an exact duplicate", {Segment(0, 2, 0, 0), Segment(0, 2, 0, 0)}, {}, {}},
        {"the duplicate reversed", {Segment(0, 2, 0, 0), Segment(0, 0, 0, 2)}, {}, {}},
        {"a second half on a longer collinear segment",
         {Segment(0, 1, 0, -1), Segment(0, 2, 0, 0)},
         {{0, 1}, {0.5, 0}},
         {0, 2, 0, 1}},
        {"a second half on a collinear segment with the same end",
         {Segment(0, 1, 0, 0), Segment(0, 2, 0, 0)},
         {{0, 1}, {0.5, 0}, {1, 0}},
         {0, 2, 0, 0}},
        {"a crossing beyond the earlier segment's end", {Segment(0, 2, 0, 0), Segment(-1, 4, 1, 2.5)},
         {{0, 1}, {1, 1}}, {-1, 4, 1, 2.5}},
        // 3 + (0.1 - 3) is not 0.1 in doubles: the ends are kept as given.
        {"ends kept exactly", {Segment(0, 2, 0, 0), Segment(3, 1, 0.1, 0.5)}, {{0, 1}, {1, 1}}, {3, 1, 0.1, 0.5}},
        {"parallel and apart", {Segment(0, 2, 0, 0), Segment(1, 2, 1, 0)}, {{0, 1}, {1, 1}}, {1, 2, 1, 0}},
        {"a collinear segment along x, inside the last",
         {Segment(1, 0, 2, 0), Segment(0, 0, 4, 0)},
         {{0, 1}, {0.25, 0}, {0.5, 0}, {1, 1}},
         {0, 0, 4, 0}},
        {"two crossings, found in two subtrees",
         {Segment(0, 4, 0, 0), Segment(2, 4, 2, 0), Segment(-1, 1, 3, 3)},
         {{0, 1}, {0.25, 1}, {0.75, 1}, {1, 1}},
         {-1, 1, 3, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PathBsp* bsp = PathBspCreate(0);
        Array<PathSplitPoint> splits{8};
        PathBuildSegment clipped{};
        for (const PathBuildSegment& s : c.segments) {
            splits.Clear();
            PathBspClip(bsp, &s, &clipped, &splits);
        }
        ASSERT_EQ(c.expected.size(), splits.Count());
        for (uint32_t i = 0; i < splits.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].t, splits[i].t);
            EXPECT_EQ(c.expected[i].isNew, splits[i].isNew);
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(c.clipped[0], clipped.x0);
            EXPECT_EQ(c.clipped[1], clipped.y0);
            EXPECT_EQ(c.clipped[2], clipped.x1);
            EXPECT_EQ(c.clipped[3], clipped.y1);
            EXPECT_EQ(c.clipped[2] - c.clipped[0], clipped.dx);
            EXPECT_EQ(c.clipped[3] - c.clipped[1], clipped.dy);
        }
        PathBspDestroy(bsp);
    }
}

// What was dropped stays out of the tree: a later segment along the same
// line as the duplicate still meets only the first one.
TEST(PathBsp, DroppedSegmentIsNotAdded) {
    PathBsp* bsp = PathBspCreate(0);
    Array<PathSplitPoint> splits{8};
    PathBuildSegment clipped{};
    const PathBuildSegment first = Segment(0, 2, 0, 0);
    PathBspClip(bsp, &first, &clipped, &splits);
    splits.Clear();
    PathBspClip(bsp, &first, &clipped, &splits);
    EXPECT_EQ(0u, splits.Count());
    ASSERT_NE(nullptr, bsp->root);
    EXPECT_EQ(nullptr, bsp->root->front);
    EXPECT_EQ(nullptr, bsp->root->back);
    // A kept segment is hung below the root, on its side of the line.
    const PathBuildSegment right = Segment(1, 2, 1, 0);
    splits.Clear();
    PathBspClip(bsp, &right, &clipped, &splits);
    EXPECT_EQ(2u, splits.Count());
    // (1 - 0) * dy - (y - 2) * 0 = -2 < 0: the back side.
    ASSERT_NE(nullptr, bsp->root->back);
    EXPECT_EQ(nullptr, bsp->root->front);
    EXPECT_EQ(1.0, bsp->root->back->x0);
    PathBspDestroy(bsp);
}

TEST(PathBsp, DestroyAcceptsNull) { PathBspDestroy(nullptr); }
