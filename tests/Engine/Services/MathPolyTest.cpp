#include "MathPoly.h"
#include <gtest/gtest.h>

TEST(MathPoly, WindingOfASquare) {
    // Counter-clockwise, the first vertex repeated at the end.
    const Vec2 ccw[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Vec2 cw[5] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    static const struct {
        Vec2 point;
        int32_t ccw;
    } kCases[] = {
        {{5, 5}, 1}, {{15, 5}, 0}, {{-5, 5}, 0}, {{5, 15}, 0}, {{5, -1}, 0}, {{9.5f, 0.5f}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(c.ccw, MathPolyWinding(c.point, ccw, 4));
        EXPECT_EQ(-c.ccw, MathPolyWinding(c.point, cw, 4));
    }
}

TEST(MathPoly, CrossProductsBelowOneDoNotCount) {
    // A triangle whose western edge runs down x = 0. A point 0.05 west of
    // it gives that edge a cross product of -0.5: its downward crossing
    // does not count, and the point reads as inside. One unit west, the
    // crossing counts and the point is outside.
    const Vec2 triangle[4] = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    EXPECT_EQ(1, MathPolyWinding({-0.05f, 5}, triangle, 3));
    EXPECT_EQ(0, MathPolyWinding({-1, 5}, triangle, 3));
    EXPECT_EQ(1, MathPolyWinding({1, 5}, triangle, 3));
}

TEST(MathPoly, ContainsPoint) {
    Array<Vec2> square;
    for (Vec2 v : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}})
        square.Add(v);
    EXPECT_TRUE(MathPolyContainsPoint({5, 5}, square));
    EXPECT_FALSE(MathPolyContainsPoint({11, 5}, square));
    // An L shape: the notch is outside.
    Array<Vec2> ell;
    for (Vec2 v : {Vec2{0, 0}, Vec2{20, 0}, Vec2{20, 10}, Vec2{10, 10}, Vec2{10, 20}, Vec2{0, 20}})
        ell.Add(v);
    EXPECT_TRUE(MathPolyContainsPoint({5, 15}, ell));
    EXPECT_TRUE(MathPolyContainsPoint({15, 5}, ell));
    EXPECT_FALSE(MathPolyContainsPoint({15, 15}, ell));
}

TEST(MathPoly, BoundingCircle) {
    Array<Vec2> triangle;
    for (Vec2 v : {Vec2{0, 0}, Vec2{6, 0}, Vec2{0, 3}})
        triangle.Add(v);
    Vec2 centre;
    float radiusSquared;
    MathPolyBoundingCircle(triangle, &centre, &radiusSquared);
    EXPECT_FLOAT_EQ(2, centre.x);
    EXPECT_FLOAT_EQ(1, centre.y);
    EXPECT_FLOAT_EQ(17, radiusSquared);  // (6, 0) lies 4 east and 1 south of the centre
    Array<Vec2> empty;
    MathPolyBoundingCircle(empty, &centre, &radiusSquared);
    EXPECT_EQ(0, centre.x);
    EXPECT_EQ(0, centre.y);
    EXPECT_EQ(0, radiusSquared);
}

static void ContainsInEmpty() {
    Array<Vec2> empty;
    MathPolyContainsPoint({0, 0}, empty);
}

TEST(MathPolyDeathTest, AnEmptyPolygonIsFatal) {
    EXPECT_EXIT(ContainsInEmpty(), testing::ExitedWithCode(1), "MathPoly\\.cpp");
}
