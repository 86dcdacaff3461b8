/*
 * Checks the placement container, a frame that records in its user data which edge or centre of
 * the 1280 x 960 screen it sits nearest on each axis, and that lines its children up on the
 * matching edge or centre of itself. Each test moves the container with FrSetRect and runs
 * FrLayoutAll before reading the flags or the children's positions. Children are made with
 * UiPlacementCreateChild and found again or destroyed by their id. Child positions are read
 * relative to the container.
 */
#include "FrCodes.h"
#include "UiFrameTest.h"
#include "UiPlacementContainer.h"
#include "FrMouse.h"
#include <gtest/gtest.h>

namespace {

// Children that ask for 100 x 50 whatever they are offered.
uintptr_t FixedChildProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code)
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {100, 50};
    return FrDefProc(m, w, l);
}

using UiPlacementContainer = UiFrameTest;

// The flags follow the nearest edge of the screen (1280 x 960) on each
// axis, or its centre when that is nearer than both edges.
TEST_F(UiPlacementContainer, FlagsFollowTheNearestEdge) {
    static const struct {
        const char* where;
        Vec2 position, size;
        uint32_t flags;
    } kCases[] = {
        {"nearer x1, middle in y", {1000, 400}, {200, 100}, 0x8},
        {"lower-left corner", {10, 10}, {100, 100}, 0x2 | 0x4},
        {"top, centred in x", {590, 800}, {100, 100}, 0x10},
        {"upper-right corner", {1180, 860}, {100, 100}, 0x8 | 0x10},
        {"centre", {540, 430}, {200, 100}, 0},
        {"as wide as the screen: the low edge wins the tie", {0, 20}, {1280, 100}, 0x2 | 0x4},
    };
    // In the first case x spans 1000 to 1200: that is 80 from the right edge, 1000 from the left,
    // and 460 from centre to centre, so x follows the right edge. y spans 400 to 500, and its
    // centre is 30 from the screen's 480, nearer than either edge (400 and 460), so y is centred.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.where);
        // Each case gets a new container, so flags left by an earlier case cannot carry over.
        HFrame container = FrCreate(0, 0, 1, UiPlacementContainerProc, 0x2 | 0x10, nullptr);
        EXPECT_EQ(0x12u, FrGetUserData(container));  // the creation parameter until it moves
        FrSetRect(container, c.position, c.size);
        FrLayoutAll();
        // In the last case the left edge, the right edge and the centre are all 0 away, and the
        // flags show the low edge.
        EXPECT_EQ(c.flags, FrGetUserData(container));
        FrDestroy(container);
    }
}

// A container dragged near the right edge lines its children up on its
// own right edge, centred in y.
TEST_F(UiPlacementContainer, MovedNearTheRightEdgeAlignsChildrenRight) {
    HFrame container = FrCreate(0, 0, 1, UiPlacementContainerProc, 0x2 | 0x4, nullptr);
    HFrame a = UiPlacementCreateChild(container, 0, 5, FixedChildProc, 0);
    // At this spot x spans 100 to 500: 100 from the left edge, 780 from the right, 340 centre to
    // centre. y spans 100 to 400: 100 from the low edge, 560 from the high, 230 centre to centre.
    // Both axes take the low edge, so the child sits at the container's origin.
    FrSetRect(container, {100, 100}, {400, 300});
    FrLayoutAll();
    EXPECT_EQ(0x6u, FrGetUserData(container));
    EXPECT_FLOAT_EQ(0, PositionOf(a).x);
    EXPECT_FLOAT_EQ(0, PositionOf(a).y);

    // Now x spans 860 to 1260, 20 from the right edge, and the centre of y at 450 is 30 from the
    // screen's. The child therefore goes right and centred: x = 400 − 100 = 300 and y = (300 − 50)
    // / 2 = 125.
    FrSetRect(container, {860, 300}, {400, 300});
    FrLayoutAll();
    EXPECT_EQ(0x8u, FrGetUserData(container));
    EXPECT_FLOAT_EQ(300, PositionOf(a).x);
    EXPECT_FLOAT_EQ(125, PositionOf(a).y);
    EXPECT_FLOAT_EQ(100, SizeOf(a).x);
    EXPECT_FLOAT_EQ(50, SizeOf(a).y);
    FrDestroy(container);
}

// Each child measured 100 x 50 inside a 400 x 300 container.
TEST_F(UiPlacementContainer, LayoutPlacesEachChildByTheFlags) {
    static const struct {
        uint32_t flags;
        Vec2 position;
    } kCases[] = {
        {0x2 | 0x4, {0, 0}},    {0x8 | 0x10, {300, 250}}, {0x0, {150, 125}},
        {0x2 | 0x10, {0, 250}}, {0x8, {300, 125}},        {0x4, {150, 0}},
    };
    // The high-edge positions are 400 − 100 = 300 in x and 300 − 50 = 250 in y, and the centred
    // ones are half of those. Both children land on the same spot, so placement does not stack
    // them.
    HFrame container = FrCreate(0, 0, 1, UiPlacementContainerProc, 0, nullptr);
    FrSetRect(container, {540, 330}, {400, 300});
    HFrame a = UiPlacementCreateChild(container, 0, 5, FixedChildProc, 0);
    HFrame b = UiPlacementCreateChild(container, 0, 6, FixedChildProc, 0);
    FrLayoutAll();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // The flags are written straight into the user data and a layout is requested, so the next
        // FrLayoutAll places the children by these flags; the container is not moved inside the
        // loop.
        FrSetUserData(container, c.flags);
        FrRequestLayout(container);
        FrLayoutAll();
        for (HFrame child : {a, b}) {
            EXPECT_FLOAT_EQ(c.position.x, PositionOf(child).x);
            EXPECT_FLOAT_EQ(c.position.y, PositionOf(child).y);
        }
    }
    FrDestroy(container);
}

TEST_F(UiPlacementContainer, ChildrenAndMeasure) {
    HFrame container = FrCreate(0, 0, 1, UiPlacementContainerProc, 0, nullptr);
    // A fresh container carries no mouse flags.
    EXPECT_EQ(0u, FrMouseGetFlags(container));

    HFrame child = UiPlacementCreateChild(container, 0x10000, 7, FixedChildProc, 0);
    ASSERT_NE(0u, child);
    EXPECT_EQ(container, FrGetParent(child));
    EXPECT_EQ(7, FrGetChildId(child));
    // The helper adds 0x300 to the style it is given.
    EXPECT_EQ(0x10300u, FrTestStyle(child, 0xFFFFFFFFu));
    EXPECT_EQ(child, UiPlacementGetChild(container, 7));
    EXPECT_EQ(0u, UiPlacementGetChild(container, 8));

    static const Vec2 kAvailable[] = {{300, 200}, {1280, 960}, {12.5f, 7}};
    for (const Vec2& available : kAvailable) {
        SCOPED_TRACE(available.x);
        Vec2 size{};
        // Measuring answers the whole space on offer, fractions included, whatever the 100 x 50
        // child asks for.
        FrMeasure(&size, container, available);
        EXPECT_FLOAT_EQ(available.x, size.x);
        EXPECT_FLOAT_EQ(available.y, size.y);
    }

    // Destroying by id both invalidates the child's handle and removes it from lookup by id.
    FrSend(container, kUiPlacementDestroyChild, 7);
    EXPECT_FALSE(FrIsValid(child));
    EXPECT_EQ(0u, UiPlacementGetChild(container, 7));
    FrDestroy(container);
}

}  // namespace
