/*
 * Tests Ui::CLayout, which records a tree of size nodes through BeginGroup, BeginGroupKind3,
 * AddGroupFrame, AddSpace and EndGroup, then measures it or arranges the bound container's
 * children in a rect. A frame node's first argument matches the id given to Child, whose size
 * argument sets that child's measured size. The CtlLayoutTree fixture binds a layout to a
 * container and arranges in {0, 0, 200, 100}, with y growing upwards, so a member docked at the
 * top of a column lands at y 80..100. Static tests check the flag and size encodings; death tests
 * check the assertions on broken trees and flags.
 */
#include "CtlLayout.h"
#include "CtlTestFrames.h"
#include <cmath>

namespace {

using namespace CtlTest;
using Ui::CLayout;

// A layout over a container whose children it places in {0, 0, 200, 100}.
class CtlLayoutTree : public CtlFrames {
protected:
    HFrame container = 0;
    CLayout layout;

    void SetUp() override {
        CtlFrames::SetUp();
        container = Make(0, {300, 300, 500, 400}, 0, Q, 1);
        layout.Bind(container);
    }
    void TearDown() override {
        // The tree is cleared before the base tears down the frames.
        layout.Clear();
        CtlFrames::TearDown();
    }
    void Arrange() { layout.Arrange({0, 0, 200, 100}); }
};

using CtlLayoutDeathTest = CtlLayoutTree;

TEST(CtlLayout, DockFlagsOfEdgeFillAndOption) {
    static const struct {
        // Per the table, edges 0, 1, 2 and 3 give 0x4, 0x2, 0x8 and 0x20, and fills 0, 1, 2 and 3
        // give 0x10, 0x2, 0x1 and 0x40. A nonzero option adds 0x80 unless the edge is 1 and 0x100
        // unless the fill is 1, so option 7 acts like 1, and edge 1 with fill 1 leaves 0x2 alone.
        uint32_t edge, fill, option, flags;
    } kCases[] = {
        {0, 0, 0, 0x4 | 0x10},          {1, 0, 0, 0x2 | 0x10},          {2, 0, 0, 0x8 | 0x10},
        {3, 0, 0, 0x20 | 0x10},         {0, 1, 0, 0x4 | 0x2},           {0, 2, 0, 0x4 | 0x1},
        {0, 3, 0, 0x4 | 0x40},          {1, 1, 0, 0x2},                 {0, 0, 1, 0x4 | 0x10 | 0x80 | 0x100},
        {1, 0, 1, 0x2 | 0x10 | 0x100},  {0, 1, 1, 0x4 | 0x2 | 0x80},    {1, 1, 1, 0x2},
        {3, 3, 1, 0x20 | 0x40 | 0x180}, {2, 2, 1, 0x8 | 0x1 | 0x180},   {3, 2, 7, 0x20 | 0x1 | 0x180},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.edge << ' ' << c.fill << ' ' << c.option);
        EXPECT_EQ(c.flags, CLayout::DockFlags(c.edge, c.fill, c.option));
    }
}

TEST(CtlLayout, SizeModesSetTheirBitAndMaximumZeroIsNoLimit) {
    CLayout layout;
    CLayout::SizeNode* node = layout.BeginGroup(3, 3, 0);
    // Groups start as a maximum without limit.
    EXPECT_EQ(100000.0f, node->width);
    EXPECT_EQ(100000.0f, node->height);
    EXPECT_EQ(0x1, node->sizeBits);
    node->SetKeepHidden(1);
    // Mode 0 keeps bit 0x1 and leaves a zero width at 100000, since zero means no limit, and
    // keep-hidden adds 0x8; modes 2 and 1 set 0x4 and 0x2 instead, and mode 2 stores the zero
    // width as 0.
    node->SetSize({0, 40}, 0);
    EXPECT_EQ(100000.0f, node->width);
    EXPECT_EQ(40.0f, node->height);
    EXPECT_EQ(0x1 | 0x8, node->sizeBits);
    node->SetSize({0, 40}, 2);
    EXPECT_EQ(0.0f, node->width);
    EXPECT_EQ(0x4 | 0x8, node->sizeBits);
    node->SetSize({5, 6}, 1);
    node->SetKeepHidden(0);
    EXPECT_EQ(0x2, node->sizeBits);
}

TEST(CtlLayout, SpaceFlagsKeepOnlyTheAxesTheyTake) {
    static const struct {
        // In these cases 0x2 is removed every time, 0x8 is removed in the fourth case, and the
        // third case comes back unchanged.
        uint32_t flags, adjusted;
    } kCases[] = {
        {0x4 | 0x2 | 0x80, 0x4 | 0x80},       // a gap along a row
        {0x2 | 0x10 | 0x100, 0x10 | 0x100},   // a gap down a column
        {0x4 | 0x10 | 0x180, 0x4 | 0x10 | 0x180},
        {0x8 | 0x1 | 0x100, 0x1 | 0x100},
        {0x2, 0},
    };
    CLayout layout;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.adjusted, layout.AdjustSpaceFlags(c.flags));
    }
}

TEST_F(CtlLayoutTree, ColumnStacksFullWidthFromTheTopOrTheBottom) {
    static const struct {
        // Edge 3 spans the width; fill 0 stacks from the top down, a at 80..100 and b at 50..80,
        // and fill 2 from the bottom up, a at 0..20 and b at 20..50.
        uint32_t fill;
        FrRect first, second;
    } kCases[] = {
        {0, {0, 80, 200, 100}, {0, 50, 200, 80}},
        {2, {0, 0, 200, 20}, {0, 20, 200, 50}},
    };
    HFrame a = Child(container, 1, {50, 20});
    HFrame b = Child(container, 2, {60, 30});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fill);
        layout.Clear();
        layout.BeginGroup(3, 3, 0);
        layout.AddGroupFrame(1, 3, c.fill, 1);
        layout.AddGroupFrame(2, 3, c.fill, 1);
        layout.EndGroup();
        Arrange();
        ExpectRect(c.first, Placed(a));
        ExpectRect(c.second, Placed(b));
    }
}

TEST_F(CtlLayoutTree, HiddenChildTakesSpaceOnlyWhenKept) {
    HFrame hidden = Child(container, 1, {50, 20}, kFrStyleHidden);
    HFrame b = Child(container, 2, {60, 30});
    layout.BeginGroup(3, 3, 0);
    CLayout::SizeNode* node = layout.AddGroupFrame(1, 3, 0, 1);
    layout.AddGroupFrame(2, 3, 0, 1);
    layout.EndGroup();
    Arrange();
    // Not kept, the hidden child takes no space and b docks at the top, 70..100; kept, it takes
    // its 20 and pushes b down to 50..80.
    ExpectRect({0, 70, 200, 100}, Placed(b));
    node->SetKeepHidden(1);
    Arrange();
    ExpectRect({0, 80, 200, 100}, Placed(hidden));
    ExpectRect({0, 50, 200, 80}, Placed(b));
    // A node whose child does not exist takes no space either.
    FrDestroy(hidden);
    Arrange();
    ExpectRect({0, 70, 200, 100}, Placed(b));
}

TEST_F(CtlLayoutTree, SpaceInARowLeavesAGap) {
    HFrame a = Child(container, 1, {30, 20});
    HFrame b = Child(container, 2, {40, 25});
    // Along the row a takes x 0..30, the space 30..40 and b 40..80, each docked to the top.
    layout.BeginGroupKind3(3, 3, 0);
    layout.AddGroupFrame(1, 0, 0, 1);
    layout.AddSpace(10, 0, 1);
    layout.AddGroupFrame(2, 0, 0, 1);
    layout.EndGroup();
    Arrange();
    ExpectRect({0, 80, 30, 100}, Placed(a));
    ExpectRect({40, 75, 80, 100}, Placed(b));
    // Down a column the gap is vertical.
    layout.Clear();
    layout.BeginGroup(3, 3, 0);
    layout.AddGroupFrame(1, 3, 0, 1);
    layout.AddSpace(10, 1, 0);
    layout.AddGroupFrame(2, 3, 0, 1);
    layout.EndGroup();
    Arrange();
    ExpectRect({0, 80, 200, 100}, Placed(a));
    ExpectRect({0, 45, 200, 70}, Placed(b));
    // Down the column the width is the widest member, 40, and the height is the members plus the
    // gap.
    Vec2 size = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(40, size.x);
    EXPECT_FLOAT_EQ(20 + 10 + 25, size.y);
}

TEST_F(CtlLayoutTree, MembersTakeWidthInARowAndHeightInAColumn) {
    HFrame a = Child(container, 1, {30, 20});
    HFrame b = Child(container, 2, {40, 25});
    // In a column a takes the top 20, so b sits at 55..80 on the left with its own width; in a row
    // a takes 30 of width, so b starts at x 30 with its top at 100.
    static const struct {
        bool row;
        FrRect second;
    } kCases[] = {
        {false, {0, 55, 40, 80}},
        {true, {30, 75, 70, 100}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        layout.Clear();
        if (c.row)
            layout.BeginGroupKind3(3, 3, 0);
        else
            layout.BeginGroup(3, 3, 0);
        layout.AddGroupFrame(1, 0, 0, 1);
        layout.AddGroupFrame(2, 0, 0, 1);
        layout.EndGroup();
        Arrange();
        ExpectRect({0, 80, 30, 100}, Placed(a));
        ExpectRect(c.second, Placed(b));
    }
}

TEST_F(CtlLayoutTree, CentredMemberTakesNothing) {
    HFrame a = Child(container, 1, {30, 20});
    HFrame b = Child(container, 2, {40, 25});
    static const bool kRows[] = {false, true};
    for (bool row : kRows) {
        SCOPED_TRACE(row);
        layout.Clear();
        if (row)
            layout.BeginGroupKind3(3, 3, 0);
        else
            layout.BeginGroup(3, 3, 0);
        // a is centred, at (200 - 30) / 2 = 85 and (100 - 20) / 2 = 40, and b is placed as if a
        // took nothing.
        EXPECT_EQ(0x2u, layout.AddGroupFrame(1, 1, 1, 1)->dockFlags);
        layout.AddGroupFrame(2, 0, 0, 1);
        layout.EndGroup();
        Arrange();
        ExpectRect({85, 40, 115, 60}, Placed(a));
        ExpectRect({0, 75, 40, 100}, Placed(b));
    }
}

TEST_F(CtlLayoutTree, MarginsInsetTheLeadingEdgeAndCutTheTrailingOne) {
    HFrame a = Child(container, 1, {50, 20});
    HFrame b = Child(container, 2, {60, 30});
    // Column: the top margin insets, the bottom margin is cut after the
    // node, and the side margins shape only this node.
    layout.BeginGroup(3, 3, 0);
    // The four margins act as left, bottom, right and top: a runs x 5..193 and from 97 down to 77,
    // and the bottom margin 2 puts b's top at 75.
    layout.AddGroupFrame(1, 3, 0, 1)->SetMargins(5, 2, 7, 3);
    layout.AddGroupFrame(2, 3, 0, 1);
    layout.EndGroup();
    Arrange();
    ExpectRect({5, 77, 193, 97}, Placed(a));
    ExpectRect({0, 45, 200, 75}, Placed(b));

    // Row: the left margin insets, the right margin is cut after the node.
    layout.Clear();
    // The row case replaces the children's measured sizes with 30 x 20 and 40 x 25.
    s_measure[a] = {30, 20};
    s_measure[b] = {40, 25};
    layout.BeginGroupKind3(3, 3, 0);
    layout.AddGroupFrame(1, 0, 0, 1)->SetMargins(4, 0, 6, 0);
    layout.AddGroupFrame(2, 0, 0, 1);
    layout.EndGroup();
    Arrange();
    // The left margin 4 puts a at 4..34 and the right margin 6 starts b at 40, so the measured
    // width is 4 + 30 + 6 + 40 = 80.
    ExpectRect({4, 80, 34, 100}, Placed(a));
    ExpectRect({40, 75, 80, 100}, Placed(b));
    Vec2 size = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(80, size.x);
    EXPECT_FLOAT_EQ(25, size.y);
}

TEST_F(CtlLayoutTree, GroupPlacedByItsFlagsThenCutFromTheRest) {
    // A column group at the top of the rect with its own width, a frame
    // under it across the whole width.
    HFrame a = Child(container, 1, {30, 20});
    HFrame b = Child(container, 2, {60, 10});
    HFrame c = Child(container, 3, {40, 15});
    layout.BeginGroup(3, 3, 0);
    // Edge 2, fill 0 and option 1; the group measures as its widest member, 60, by its summed
    // heights, 20 + 10.
    layout.BeginGroup(2, 0, 1);
    layout.AddGroupFrame(1, 0, 0, 1);
    layout.AddGroupFrame(2, 0, 0, 1);
    layout.EndGroup();
    layout.AddGroupFrame(3, 3, 0, 1);
    layout.EndGroup();
    Arrange();
    // The inner group measures 60 x 30 and docks right and top.
    ExpectRect({140, 80, 170, 100}, Placed(a));
    ExpectRect({140, 70, 200, 80}, Placed(b));
    ExpectRect({0, 55, 200, 70}, Placed(c));
}

TEST_F(CtlLayoutTree, MeasureOfARowAddsWidthsAndKeepsTheTallest) {
    Child(container, 1, {30, 10});
    Child(container, 2, {40, 35});
    Child(container, 3, {50, 20});
    // With no nodes the measure is zero.
    EXPECT_FLOAT_EQ(0, layout.Measure({0, 0}).x);
    layout.BeginGroupKind3(3, 3, 0);
    layout.AddGroupFrame(1, 0, 0, 1);
    layout.AddGroupFrame(2, 0, 0, 1);
    layout.AddGroupFrame(3, 0, 0, 1);
    layout.EndGroup();
    Vec2 size = layout.Measure({0, 0});
    // 30 + 40 + 50 across; the height is the tallest member, 35.
    EXPECT_FLOAT_EQ(120, size.x);
    EXPECT_FLOAT_EQ(35, size.y);
}

TEST_F(CtlLayoutTree, EmptyTreeMeasuresNothingAndAvailableZeroIsNoLimit) {
    Vec2 size = layout.Measure({50, 60});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    layout.Arrange({0, 0, 200, 100});  // nothing to place
    HFrame a = Child(container, 1, {30, 10});
    layout.BeginGroup(3, 3, 0);
    layout.AddGroupFrame(1, 3, 0, 1);
    layout.EndGroup();
    layout.Measure({0, 0});
    // An available side of 0 reaches the child as 100000, while a nonzero 70 passes through.
    EXPECT_EQ(100000.0f, s_available[a].x);
    EXPECT_EQ(100000.0f, s_available[a].y);
    layout.Measure({70, 0});
    EXPECT_EQ(70.0f, s_available[a].x);
    EXPECT_EQ(100000.0f, s_available[a].y);
}

TEST_F(CtlLayoutTree, MarginsThatEatTheRoomReportTheAvailableSize) {
    Child(container, 1, {10, 10});
    // When margins leave less than the child needs, the measure reports the available side: 30 +
    // 30 exceed the width 50 and 50 + 50 exceed the height 60, while 5 + 5 around the 10-wide
    // child fit and give 20.
    static const struct {
        float margins[4];
        Vec2 available, size;
    } kCases[] = {
        {{30, 0, 30, 0}, {50, 80}, {50, 10}},
        {{0, 50, 0, 50}, {80, 60}, {10, 60}},
        {{5, 0, 5, 0}, {50, 80}, {20, 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.available.x);
        layout.Clear();
        layout.BeginGroup(3, 3, 0)->SetMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        layout.AddGroupFrame(1, 3, 0, 1);
        layout.EndGroup();
        Vec2 size = layout.Measure(c.available);
        EXPECT_FLOAT_EQ(c.size.x, size.x);
        EXPECT_FLOAT_EQ(c.size.y, size.y);
    }
}

TEST_F(CtlLayoutTree, FixedAndMinimumSizes) {
    HFrame a = Child(container, 1, {30, 10});
    HFrame b = Child(container, 2, {30, 10});
    layout.BeginGroupKind3(3, 3, 0);
    // Mode 2 fixes a at 50 x 40; mode 1 is a minimum that raises b's height from 10 to 25 and
    // keeps its measured width 30 over the 20.
    layout.AddGroupFrame(1, 0, 0, 1)->SetSize({50, 40}, 2);
    layout.AddGroupFrame(2, 0, 0, 1)->SetSize({20, 25}, 1);
    layout.EndGroup();
    Vec2 size = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(50 + 30, size.x);
    EXPECT_FLOAT_EQ(40, size.y);
    Arrange();
    ExpectRect({0, 60, 50, 100}, Placed(a));
    // b at 50..80 and 75..100 shows the raised height of 25.
    ExpectRect({50, 75, 80, 100}, Placed(b));
}

TEST_F(CtlLayoutDeathTest, BrokenTreesAndFlagsAssert) {
    Child(container, 1, {10, 10});
    // An edge or fill beyond 3 exits, as does AddSpace with either of its last two arguments at 3,
    // and EndGroup with no group open.
    EXPECT_EXIT(CLayout::DockFlags(4, 0, 0), testing::ExitedWithCode(1), "CtlLayout");
    EXPECT_EXIT(CLayout::DockFlags(0, 4, 0), testing::ExitedWithCode(1), "CtlLayout");
    EXPECT_EXIT(layout.AddSpace(10, 3, 0), testing::ExitedWithCode(1), "CtlLayout");
    EXPECT_EXIT(layout.AddSpace(10, 0, 3), testing::ExitedWithCode(1), "CtlLayout");
    EXPECT_EXIT(layout.EndGroup(), testing::ExitedWithCode(1), "CtlLayout");
    // The last end marker missing.
    layout.BeginGroup(3, 3, 0);
    layout.AddGroupFrame(1, 3, 0, 1);
    // Arrange and Measure both exit when the root group is never closed.
    EXPECT_EXIT(Arrange(), testing::ExitedWithCode(1), "CtlLayout");
    EXPECT_EXIT(layout.Measure({0, 0}), testing::ExitedWithCode(1), "CtlLayout");
    // A second root left over.
    layout.EndGroup();
    layout.BeginGroup(3, 3, 0);
    layout.EndGroup();
    // Two roots side by side exit as well.
    EXPECT_EXIT(Arrange(), testing::ExitedWithCode(1), "CtlLayout");
    // A frame node alone is no tree.
    layout.Clear();
    layout.AddGroupFrame(1, 3, 0, 1);
    EXPECT_EXIT(Arrange(), testing::ExitedWithCode(1), "CtlLayout");
    // Not bound to a frame.
    CLayout unbound;
    unbound.BeginGroup(3, 3, 0);
    unbound.EndGroup();
    // Arranging exits when the layout has no bound frame, even for a complete tree.
    EXPECT_EXIT(unbound.Arrange({0, 0, 10, 10}), testing::ExitedWithCode(1), "CtlLayout");
}

TEST_F(CtlLayoutDeathTest, InvalidDockFlagsAssert) {
    Child(container, 1, {10, 10});
    // Apart from the two missing an axis, each set holds two edge flags (0x4, 0x8, 0x20) or two
    // fill flags (0x10, 0x1, 0x40) at once.
    static const uint32_t kInvalid[] = {
        0x4 | 0x80,          // no vertical flag
        0x10 | 0x100,        // no horizontal flag
        0x4 | 0x8 | 0x10,    0x4 | 0x1 | 0x10,   0x20 | 0x4 | 0x10, 0x20 | 0x8 | 0x10,
        0x40 | 0x4 | 0x1,    0x40 | 0x4 | 0x10,
    };
    layout.BeginGroup(3, 3, 0);
    CLayout::SizeNode* node = layout.AddGroupFrame(1, 3, 0, 1);
    layout.EndGroup();
    for (uint32_t flags : kInvalid) {
        SCOPED_TRACE(flags);
        // Each set is written straight into the node, bypassing DockFlags, so Arrange's check is
        // what exits.
        node->dockFlags = flags;
        EXPECT_EXIT(Arrange(), testing::ExitedWithCode(1), "CtlLayout");
    }
}

}  // namespace
