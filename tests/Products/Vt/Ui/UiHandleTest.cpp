/*
 * Checks the placement handles drawn around a rectangle: which grab a point hits, how a resize
 * keeps the edges opposite the grab when the measured size differs from the proposal, and the
 * outline colour for each pair of flags. As the hit-test table shows, corners are grabs 4 to 7,
 * edge middles are 8 to 11, the body is 12 and a miss is 0.
 */
#include "UiHandle.h"
#include <gtest/gtest.h>

namespace {

const FrRect kRect = {100, 200, 300, 350};  // middle points x 200, y 275

// Corner squares reach 4 units past the rectangle, so (96, 196) hits but (95.5, 195.5) misses;
// (205, 205) counts as the body rather than the middle of y0.
TEST(UiCtlPlace, HitTestOfEveryGrab) {
    static const struct {
        const char* what;
        Vec2 point;
        uint32_t grab;
    } kCases[] = {
        {"x0 y1 corner", {100, 350}, 4},
        {"x1 y1 corner", {300, 350}, 5},
        {"x1 y0 corner", {300, 200}, 6},
        {"x0 y0 corner", {100, 200}, 7},
        {"corner inside the body", {103, 203}, 7},
        {"corner square's outer edge", {96, 196}, 7},
        {"just outside a corner square", {95.5f, 195.5f}, 0},
        {"middle of y1", {200, 350}, 8},
        {"middle of x1", {300, 275}, 9},
        {"middle of y0", {200, 200}, 10},
        {"middle of x0", {100, 275}, 11},
        {"near the middle of x0", {97, 278}, 11},
        {"body", {150, 300}, 12},
        {"body beside a middle square", {205, 205}, 12},
        {"outside", {50, 50}, 0},
        {"outside beyond x1", {305, 300}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.grab, UiCtlPlaceHitTest(kRect, c.point));
    }
}

// A window whose measured size is smaller than the proposal keeps the
// edges opposite the grabbed ones.
TEST(UiCtlPlace, ResizeKeepsTheOppositeEdges) {
    const float proposed[4] = {50, 60, 200, 100};  // x1 250, y1 160
    static const struct {
        uint32_t grab;
        Vec2 measured, position, size;
    } kCases[] = {
        {7, {150, 80}, {100, 80}, {150, 80}},    // x1 and y1 stay
        {4, {150, 80}, {100, 60}, {150, 80}},    // x1 and y0 stay
        {5, {150, 80}, {50, 60}, {150, 80}},     // x0 and y0 stay
        {6, {150, 80}, {50, 80}, {150, 80}},     // x0 and y1 stay
        {8, {150, 80}, {50, 60}, {150, 80}},
        {9, {150, 80}, {50, 80}, {150, 80}},
        {10, {150, 80}, {50, 80}, {150, 80}},
        {11, {150, 80}, {100, 80}, {150, 80}},
        {7, {0, 0}, {50, 60}, {200, 100}},       // nothing measured: the proposal
        {7, {0, 70}, {50, 90}, {200, 70}},
    };
    // Worked case for grab 7: x1 250 and y1 160 stay, so a 150 x 80 measurement gives position 250
    // - 150 = 100 and 160 - 80 = 80. A zero measured axis falls back to the proposal, so {0, 70}
    // keeps width 200 and puts y at 160 - 70 = 90.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "grab " << c.grab << " measured " << c.measured.x << "x" << c.measured.y);
        // Outputs start at -1 so any value the resize never writes fails the checks.
        Vec2 position = {-1, -1}, size = {-1, -1};
        UiCtlPlaceResize(c.grab, proposed, c.measured, &position, &size);
        EXPECT_FLOAT_EQ(c.position.x, position.x);
        EXPECT_FLOAT_EQ(c.position.y, position.y);
        EXPECT_FLOAT_EQ(c.size.x, size.x);
        EXPECT_FLOAT_EQ(c.size.y, size.y);
    }
}

TEST(UiCtlPlace, OutlineColours) {
    // When the first flag is set the colour is the same whatever the second flag says.
    EXPECT_EQ(0xFFFFFF00u, UiCtlPlaceOutlineColour(true, true));
    EXPECT_EQ(0xFFFFFF00u, UiCtlPlaceOutlineColour(true, false));
    EXPECT_EQ(0xFFFFFFFFu, UiCtlPlaceOutlineColour(false, true));
    EXPECT_EQ(0xFFC8C8C8u, UiCtlPlaceOutlineColour(false, false));
}

TEST(UiCtlPlaceDeathTest, GrabOutsideTheEight) {
    const float proposed[4] = {0, 0, 10, 10};
    Vec2 p, s;
    // Grab 12 is the body, outside the eight resize grabs, so the resize asserts.
    EXPECT_DEATH(UiCtlPlaceResize(12, proposed, {0, 0}, &p, &s), "UiHandle.cpp");
}

}  // namespace
