#include "GrBound.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

void ExpectBounds(Vec3 centre, float radius, Vec3 half, const GrBounds& b, float radiusTolerance) {
    EXPECT_FLOAT_EQ(centre.x, b.centre.x);
    EXPECT_FLOAT_EQ(centre.y, b.centre.y);
    EXPECT_FLOAT_EQ(centre.z, b.centre.z);
    EXPECT_NEAR(radius, b.radius, radiusTolerance);
    EXPECT_FLOAT_EQ(half.x, b.halfExtent.x);
    EXPECT_FLOAT_EQ(half.y, b.halfExtent.y);
    EXPECT_FLOAT_EQ(half.z, b.halfExtent.z);
}

void ExpectCleared(const GrBounds& b) {
    const float* f = &b.centre.x;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0.0f, f[i]) << i;
}

TEST(GrBounds, FromBox) {
    GrBounds b;
    GrBoundsFromBox(&b, {-1, 2, 3}, {3, 4, 9});
    float radius = std::sqrt(4.0f + 1 + 9);
    ExpectBounds({1, 3, 6}, radius, {2, 1, 3}, b, radius / 256);
    // Equal corners: nothing around a point. The estimate of the root of 0
    // is tiny but not 0.
    GrBoundsFromBox(&b, {5, 5, 5}, {5, 5, 5});
    ExpectBounds({5, 5, 5}, 0, {0, 0, 0}, b, 1e-18f);
    GrBoundsClear(&b);
    ExpectCleared(b);
}

TEST(GrBounds, FromPoints) {
    // The corners of a cube of side 2, each in a vertex of 20 bytes.
    struct Vertex {
        float position[3];
        uint32_t colour, pad;
    };
    static_assert(sizeof(Vertex) == 20);
    Vertex cube[8];
    for (int i = 0; i < 8; ++i)
        cube[i] = {{i & 1 ? 4.0f : 2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? -5.0f : -7.0f}, 0xFFFFFFFF, 0};
    GrBounds b;
    GrBoundsFromPoints(&b, 8, cube, sizeof(Vertex));
    ExpectBounds({3, 0, -6}, std::sqrt(3.0f), {1, 1, 1}, b, 1.732f / 256);

    // The sphere reaches the farthest point, not the box's corner.
    const Vec3 octahedron[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    GrBoundsFromPoints(&b, 6, octahedron, sizeof(Vec3));
    ExpectBounds({0, 0, 0}, 1, {1, 1, 1}, b, 1.0f / 256);

    GrBoundsFromPoints(&b, 1, octahedron + 4, sizeof(Vec3));
    ExpectBounds({0, 0, 1}, 0, {0, 0, 0}, b, 1e-18f);

    GrBoundsFromPoints(&b, 0, nullptr, 12);
    ExpectCleared(b);
}

TEST(GrBounds, Merge) {
    const float spheres[3][4] = {{0, 0, 0, 1}, {4, 0, 0, 1}, {2, 3, 1, 0.5f}};
    GrBounds b;
    GrBoundsMerge(&b, 3, &spheres[0][0]);
    // x -1..5, y -1..3.5, z -1..1.5
    ExpectBounds({2, 1.25f, 0.25f}, std::sqrt(9 + 2.25f * 2.25f + 1.25f * 1.25f), {3, 2.25f, 1.25f}, b, 4.0f / 256);
    GrBoundsMerge(&b, 1, &spheres[2][0]);
    ExpectBounds({2, 3, 1}, std::sqrt(0.75f), {0.5f, 0.5f, 0.5f}, b, 1.0f / 256);
    // Spheres so large that the squared extents overflow: the radius cannot
    // reach past the extents, and the result is dropped.
    const float huge[4] = {0, 0, 0, 1e20f};
    GrBoundsMerge(&b, 1, huge);
    ExpectCleared(b);
}

TEST(GrBoundsDeathTest, MergeNeedsASphere) {
    GrBounds b;
    const float sphere[4] = {0, 0, 0, 1};
    EXPECT_EXIT(GrBoundsMerge(&b, 0, sphere), testing::ExitedWithCode(1), "GrBound.cpp");
}

TEST(GrBounds, OverlapBox) {
    GrBounds b;
    GrBoundsFromBox(&b, {0, 0, 0}, {2, 2, 2});
    static const struct {
        const char* name;
        Vec3 min, max;
        uint32_t overlap;
    } kCases[] = {
        {"inside", {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 1},
        {"around", {-5, -5, -5}, {5, 5, 5}, 1},
        {"overlapping in x", {1.9f, 0, 0}, {3, 2, 2}, 1},
        {"touching in x", {2, 0, 0}, {3, 2, 2}, 0},
        {"touching in -y", {0, -1, 0}, {2, 0, 2}, 0},
        {"touching in z", {0, 0, 2}, {2, 2, 3}, 0},
        {"apart in z", {0, 0, 2.5f}, {2, 2, 3}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.overlap, GrBoundsOverlapBox(&b, c.min, c.max));
    }
}

TEST(GrBounds, HitCone) {
    GrBounds b;
    GrBoundsFromBox(&b, {9, 3, -1}, {11, 5, 1});  // centre (10, 4, 0), radius about 1.732
    // Along x: 10 units on, 4 off the axis.
    EXPECT_EQ(1u, GrBoundsHitCone(&b, {0, 0, 0}, {1, 0, 0}, 0.25f));   // 2.5 + 1.73 >= 4
    EXPECT_EQ(0u, GrBoundsHitCone(&b, {0, 0, 0}, {1, 0, 0}, 0.2f));    // 2 + 1.73 < 4
    // Behind the origin the whole distance counts.
    EXPECT_EQ(0u, GrBoundsHitCone(&b, {20, 4, 0}, {1, 0, 0}, 10));
    EXPECT_EQ(1u, GrBoundsHitCone(&b, {11, 4, 0}, {1, 0, 0}, 0));      // 1 from the centre
}

TEST(GrBounds, RayDistance) {
    GrBounds b;
    GrBoundsFromBox(&b, {-1, -1, 9}, {1, 1, 11});  // centre (0, 0, 10), radius about 1.732
    float r = b.radius;
    EXPECT_NEAR(10 - r, GrBoundsRayDistance(&b, {0, 0, 0}, {0, 0, 1}), r / 256);
    // One unit off the axis: in at 10 - sqrt(r^2 - 1).
    EXPECT_NEAR(10 - std::sqrt(r * r - 1), GrBoundsRayDistance(&b, {1, 0, 0}, {0, 0, 1}), r / 256);
    EXPECT_EQ(0.0f, GrBoundsRayDistance(&b, {0, 0, 10}, {0, 0, 1}));
    EXPECT_EQ(0.0f, GrBoundsRayDistance(&b, {0.5f, 0.5f, 9}, {1, 0, 0}));
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(inf, GrBoundsRayDistance(&b, {0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(inf, GrBoundsRayDistance(&b, {2, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(inf, GrBoundsRayDistance(&b, {0, 0, 20}, {0, 1, 0}));
}

// A view volume laid out as a box, easy to reason about: sides at x = +-10
// and y = +-10 (planes 0 and 2, 1 and 3), plane 4 the far plane at z = 100.
const GrPlane kView[5] = {{1, 0, 0, -10}, {0, 1, 0, -10}, {-1, 0, 0, -10}, {0, -1, 0, -10}, {0, 0, 1, -100}};
const float kFar = 100;

GrBounds Sphere(Vec3 centre, float radius, Vec3 half) { return {centre, radius, half}; }

float DepthOf(const GrBounds& b) {
    float d = b.centre.z - 100;
    return (d + kFar - b.radius) * 0.9990234375f / kFar + 0.0009765625f;
}

TEST(GrBounds, Cull) {
    static const struct {
        const char* name;
        GrBounds bounds;
        uint32_t visible;
    } kCases[] = {
        {"well inside", Sphere({0, 0, 50}, 1, {0.6f, 0.6f, 0.6f}), 1},
        {"just outside plane 0", Sphere({11.01f, 0, 50}, 1, {0.6f, 0.6f, 0.6f}), 0},
        // The box reaches back inside, but the sphere is out: no box test.
        {"outside plane 0, box reaching in", Sphere({11.5f, 0, 50}, 1, {2, 1, 1}), 0},
        {"just outside plane 2", Sphere({-11.01f, 0, 50}, 1, {0.6f, 0.6f, 0.6f}), 0},
        {"just outside plane 1", Sphere({0, 11.01f, 50}, 1, {0.6f, 0.6f, 0.6f}), 0},
        {"just outside plane 3", Sphere({0, -11.01f, 50}, 1, {0.6f, 0.6f, 0.6f}), 0},
        // Straddling plane 0 by more than the smallest half extent: the box's
        // inner corner decides.
        {"box outside plane 0", Sphere({10.6f, 0, 50}, 1, {0.5f, 0.5f, 0.5f}), 0},
        {"box across plane 0", Sphere({10.6f, 0, 50}, 1, {0.65f, 0.55f, 0.55f}), 1},
        {"box outside plane 3", Sphere({0, -10.6f, 50}, 1, {0.5f, 0.5f, 0.5f}), 0},
        // Within the smallest half extent: no box test at all.
        {"straddling within the extent", Sphere({10.4f, 0, 50}, 1, {0.5f, 0.5f, 0.5f}), 1},
        {"beyond the far plane", Sphere({0, 0, 101.5f}, 1, {0.6f, 0.6f, 0.6f}), 0},
        {"behind the eye", Sphere({0, 0, -1.5f}, 1, {0.6f, 0.6f, 0.6f}), 0},
        {"just in front of the eye", Sphere({0, 0, -0.5f}, 1, {0.6f, 0.6f, 0.6f}), 1},
        {"box beyond the far plane", Sphere({0, 0, 100.6f}, 1, {0.6f, 0.55f, 0.55f}), 0},
        {"box across the far plane", Sphere({0, 0, 100.6f}, 1, {0.55f, 0.55f, 0.65f}), 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        float depth = 123;
        EXPECT_EQ(c.visible, GrBoundsCull(&c.bounds, kView, kFar, 0, nullptr, &depth));
        if (c.visible) {
            EXPECT_FLOAT_EQ(DepthOf(c.bounds), depth);
        } else {
            EXPECT_EQ(123.0f, depth);  // untouched
        }
    }
}

// The opposite side is looked at only when the sphere lies wholly inside
// the first: here plane 2 is turned round so that all of the volume lies
// outside it.
TEST(GrBounds, CullLooksAtTheOppositeSideOnlyFromInside) {
    GrPlane view[5];
    std::memcpy(view, kView, sizeof view);
    view[2][3] = 20;  // -x + 20 > 0 everywhere left of x = 20
    float depth = 0;
    GrBounds straddling = Sphere({10, 0, 50}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(1u, GrBoundsCull(&straddling, view, kFar, 0, nullptr, &depth));
    GrBounds inside = Sphere({5, 0, 50}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(0u, GrBoundsCull(&inside, view, kFar, 0, nullptr, &depth));
    GrBounds straddlingY = Sphere({5, 10, 50}, 1, {0.6f, 0.6f, 0.6f});
    std::memcpy(view, kView, sizeof view);
    view[3][3] = 20;
    EXPECT_EQ(1u, GrBoundsCull(&straddlingY, view, kFar, 0, nullptr, &depth));
    GrBounds insideY = Sphere({5, 5, 50}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(0u, GrBoundsCull(&insideY, view, kFar, 0, nullptr, &depth));
}

TEST(GrBounds, CullAgainstOccluders) {
    // Two occluders: the first a box |x| < 3, |y| < 3, z < 60; the second
    // far off to the side.
    const GrPlane occluders[10] = {
        {1, 0, 0, -3},  {-1, 0, 0, -3},  {0, 1, 0, -3},  {0, -1, 0, -3},  {0, 0, 1, -60},
        {1, 0, 0, -50}, {-1, 0, 0, 40},  {0, 1, 0, -50}, {0, -1, 0, -50}, {0, 0, 1, -60},
    };
    float depth = 123;
    GrBounds hidden = Sphere({0, 0, 50}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(0u, GrBoundsCull(&hidden, kView, kFar, 10, occluders, &depth));
    EXPECT_EQ(123.0f, depth);
    GrBounds peeking = Sphere({2.5f, 0, 50}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(1u, GrBoundsCull(&peeking, kView, kFar, 10, occluders, &depth));
    EXPECT_FLOAT_EQ(DepthOf(peeking), depth);
    GrBounds behindOnlyOne = Sphere({0, 0, 59.5f}, 1, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(1u, GrBoundsCull(&behindOnlyOne, kView, kFar, 10, occluders, &depth));
    // Without the occluder planes the hidden sphere is visible.
    EXPECT_EQ(1u, GrBoundsCull(&hidden, kView, kFar, 0, nullptr, &depth));
}

TEST(GrBoundsDeathTest, CullWantsTheSmallestExtentWithinTheRadius) {
    GrBounds b = Sphere({0, 0, 50}, 1, {1.5f, 1.2f, 3});
    float depth;
    EXPECT_EXIT(GrBoundsCull(&b, kView, kFar, 0, nullptr, &depth), testing::ExitedWithCode(1), "GrBound.cpp");
}

}  // namespace
