/*
 * Checks the card selector's geometry helpers against their formulas written out in each test:
 * where each card sits along the path for a given slot count and scroll, how far scrolling may go,
 * how the path and field of view follow the screen's shape, Catmull-Rom placement on that path,
 * the spring that moves a card's scale, flip start times and the glow image's pixels. The helpers
 * are pure functions of their arguments, except that `UiCardPathBuild` fills the path that
 * `UiCardPathPlace` reads, so a path is built before anything is placed on it.
 */
#include "UiCardGeom.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The page's creation values: 4 slots, with the other fields feeding the expected path below,
// where 0.6 enters the width and -0.2 and 0.0 the depth.
const UiCardSelectorCreate kPage = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

TEST(UiCardGeom, PathPositions) {
    static const struct {
        uint32_t n, v;
        float scroll;
    } kCases[] = {{2, 4, 0}, {2, 4, 0.25f}, {5, 4, -0.5f}, {1, 2, 0}, {7, 3, 0.125f}, {3, 6, 0}};
    for (const auto& c : kCases) {
        for (uint32_t i = 0; i < c.n; ++i) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " v " << c.v << " s " << c.scroll << " i " << i);
            // Cards are centred on 0.5 and spaced 1/(v-1) apart, then shifted by the scroll; for
            // example, n 5, v 4, scroll -0.5 puts card 0 at 0.5 - 2/3 - 0.5 = -0.667.
            const double want = 0.5 - (c.n - 1) * 0.5 / (c.v - 1) + double(i) / (c.v - 1) + c.scroll;
            EXPECT_NEAR(want, UiCardPathPosition(i, c.n, c.v, c.scroll), 1e-6);
        }
    }
    // The page's two cards in four slots sit a third apart around the middle.
    EXPECT_NEAR(1.0 / 3, UiCardPathPosition(0, 2, 4, 0), 1e-6);
    EXPECT_NEAR(2.0 / 3, UiCardPathPosition(1, 2, 4, 0), 1e-6);
}

TEST(UiCardGeom, ScrollClamp) {
    static const struct {
        uint32_t n, v;
        float scroll;
    } kCases[] = {{2, 4, 0.7f}, {2, 4, -3}, {3, 4, 1},  {4, 4, 1},   {4, 4, -1}, {6, 4, 0.5f},
                  {6, 4, 5},   {6, 4, -5}, {9, 5, 0.1f}, {9, 5, 2}, {20, 3, -7}, {5, 2, 0.3f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " v " << c.v << " s " << c.scroll);
        // The scroll limit t grows with the number of cards beyond the visible slots; for example,
        // n 6, v 4 gives (2.5 - 0)/3 = 0.833, so scrolls of 5 and -5 clamp to ±0.833, and n 20, v
        // 3 gives (9.5 + 0.5)/2 = 5.
        const double t = ((c.n - 1) * 0.5 - (c.v * 0.5 - 2)) / (c.v - 1);
        double want = c.scroll;
        // No scrolling when t is negative or when the cards fit in v-2 slots; for example, n 2, v
        // 4 has t = 1/6 but 2 >= 2, so scroll is zero.
        if (t < 0 || int(c.v) - 2 >= int(c.n))
            want = 0;
        else
            want = std::min(std::max(want, -t), t);
        EXPECT_NEAR(want, UiCardScrollClamp(c.scroll, c.n, c.v), 1e-6);
    }
    // With two cards and four slots nothing ever scrolls, and both cards
    // stay on screen.
    for (float s : {-10.0f, -0.4f, 0.0f, 0.4f, 10.0f}) {
        SCOPED_TRACE(s);
        const float clamped = UiCardScrollClamp(s, 2, 4);
        EXPECT_EQ(0.0f, clamped);
        for (uint32_t i = 0; i < 2; ++i) {
            const float p = UiCardPathPosition(i, 2, 4, clamped);
            EXPECT_TRUE(p >= 0 && p <= 1) << i;
        }
    }
}

TEST(UiCardGeom, PathFieldOfViewAndControlPoints) {
    static const struct {
        float width, height;
        uint32_t slots;
    } kCases[] = {{1024, 768, 4}, {640, 480, 4}, {1920, 600, 4}, {4000, 500, 5}, {800, 800, 3}, {3000, 400, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.slots);
        UiCardSelectorCreate create = kPage;
        create.slots = c.slots;
        UiCardPath path = {};
        UiCardPathBuild(&path, create, c.width, c.height);
        // The page counts as wide once 2/a <= 0.72, that is, for an aspect above about 2.78. Then
        // the half width follows the aspect and the field of view widens with it; otherwise the
        // half width stays 2 and the field of view is fixed. For example, 1024 x 768 is narrow,
        // while 4000 x 500 gives a half width of 5.76.
        const double a = double(c.width) / c.height, b = 0.6 * 1.2;
        const bool wide = !(2 / a > b);
        const double half = wide ? a * b : 2.0;
        const double fov = wide ? 2 * std::atan(a * b * 0.3836635) : 1.3089969;
        EXPECT_NEAR(fov, path.fov, 1e-5);
        EXPECT_NEAR(half, path.halfWidth, 1e-5);
        // The path has slots-1 control points on a half ellipse: x runs from -r to r and z rises
        // from -0.2 at the ends. For 4 slots at half width 2, r is 1.3, giving x of -1.3, 0 and
        // 1.3 and z of -0.2, 0.06 and -0.2.
        const uint32_t m = c.slots - 1;
        ASSERT_EQ(m, path.count);
        const double r = (0.6 + half) / 2;
        for (uint32_t k = 0; k < m; ++k) {
            SCOPED_TRACE(k);
            // A single control point would divide by zero, so it gets angle 0.
            const double angle = m > 1 ? double(k) / (m - 1) * kPi : 0;
            EXPECT_NEAR(-r * std::cos(angle), path.points[k].x, 1e-5);
            EXPECT_EQ(0.0f, path.points[k].y);
            EXPECT_NEAR(r * (0.0 - -0.2) * std::sin(angle) + -0.2, path.points[k].z, 1e-5);
        }
    }
}

// The uniform Catmull-Rom spline written out per segment, end points repeated.
void Reference(const UiCardPath& path, double p, double pos[3], double tan[3]) {
    const int m = int(path.count);
    // The segment is floor(p*(m-1)), capped at m-2 so that p = 1 ends the last segment at t = 1.
    // For example, m 3 and p 0.6 give k 1 and t 0.2.
    int k = int(std::floor(p * (m - 1)));
    if (k > m - 2)
        k = m - 2;
    const double t = p * (m - 1) - k;
    auto at = [&](int j, int axis) {
        // Clamping the index repeats the end points as the outer neighbours of the first and last
        // segments.
        const Vec3& v = path.points[std::min(std::max(j, 0), m - 1)];
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    };
    for (int axis = 0; axis < 3; ++axis) {
        const double p0 = at(k - 1, axis), p1 = at(k, axis), p2 = at(k + 1, axis), p3 = at(k + 2, axis);
        const double a0 = 2 * p1, a1 = p2 - p0, a2 = 2 * p0 - 5 * p1 + 4 * p2 - p3, a3 = -p0 + 3 * p1 - 3 * p2 + p3;
        pos[axis] = 0.5 * (a0 + a1 * t + a2 * t * t + a3 * t * t * t);
        tan[axis] = 0.5 * (a1 + 2 * a2 * t + 3 * a3 * t * t);
    }
    // A near-zero tangent (length below 1e-4) falls back to +x instead of dividing by almost
    // nothing.
    const double length = std::sqrt(tan[0] * tan[0] + tan[1] * tan[1] + tan[2] * tan[2]);
    for (int axis = 0; axis < 3; ++axis)
        tan[axis] = length * length < 1e-8 ? (axis == 0 ? 1 : 0) : tan[axis] / length;
}

TEST(UiCardGeom, CatmullRomPlacement) {
    for (uint32_t slots : {3u, 4u, 6u}) {
        UiCardSelectorCreate create = kPage;
        create.slots = slots;
        UiCardPath path = {};
        UiCardPathBuild(&path, create, 1024, 768);
        // The p values include segment boundaries and both ends, where the clamped neighbours
        // matter.
        for (float p : {0.0f, 0.1f, 1.0f / 3, 0.5f, 0.6f, 2.0f / 3, 0.99f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << slots << " slots at " << p);
            Vec3 position, tangent;
            UiCardPathPlace(path, p, &position, &tangent);
            double pos[3], tan[3];
            Reference(path, p, pos, tan);
            EXPECT_NEAR(pos[0], position.x, 1e-5);
            EXPECT_NEAR(pos[1], position.y, 1e-5);
            EXPECT_NEAR(pos[2], position.z, 1e-5);
            EXPECT_NEAR(tan[0], tangent.x, 1e-4);
            EXPECT_NEAR(tan[1], tangent.y, 1e-4);
            EXPECT_NEAR(tan[2], tangent.z, 1e-4);
        }
        // The spline passes through its control points.
        for (uint32_t k = 0; k < path.count; ++k) {
            SCOPED_TRACE(k);
            Vec3 position, tangent;
            // Parameter k/(count-1) lands exactly on control point k.
            UiCardPathPlace(path, path.count > 1 ? float(k) / float(path.count - 1) : 0, &position, &tangent);
            EXPECT_NEAR(path.points[k].x, position.x, 1e-5);
            EXPECT_NEAR(path.points[k].z, position.z, 1e-5);
        }
    }
}

TEST(UiCardGeom, SpringStepAndScaleTargets) {
    static const struct {
        float smooth, current, target, velocity, dt;
    } kCases[] = {{0.1f, 1.0f, 1.2f, 0, 0.016f}, {0.2f, 0, 1, 0, 0.1f},   {0.5f, 0.3f, -0.2f, 0.5f, 0.05f},
                  {0.1f, 1.1f, 1.0f, -0.4f, 0.25f}, {0.2f, 1, 1, 0, 0.016f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.smooth << " " << c.current << " -> " << c.target);
        // A critically damped spring with omega = 2/smooth, whose decay e replaces exp(-omega*dt)
        // with a cubic series. For example, smooth 0.2 from 0 to 1 over dt 0.1 gives x 1, e 0.375
        // and temp -1, so current becomes 0.25 and velocity 3.75.
        const double omega = 2.0 / c.smooth, x = omega * c.dt;
        const double e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const double change = c.current - c.target, temp = (c.velocity + omega * change) * c.dt;
        UiCardSpring s = {c.smooth, c.current, c.target, c.velocity};
        UiCardSpringStep(&s, c.dt);
        EXPECT_NEAR(c.target + (change + temp) * e, s.current, 1e-5);
        EXPECT_NEAR((c.velocity - omega * temp) * e, s.velocity, 1e-4);
        EXPECT_EQ(c.target, s.target);
    }
    static const struct {
        uint32_t flags;
        float scale;
    } kScales[] = {{0, 1.0f}, {kUiCardEnabled, 1.0f}, {kUiCardHighlighted, 1.1f}, {kUiCardSelected, 1.2f},
                   {kUiCardSelected | kUiCardHighlighted, 1.2f}, {kUiCardAppeared | kUiCardShown, 1.0f}};
    // Selected outranks highlighted, and enabled, appeared and shown leave the scale at 1.0.
    for (const auto& c : kScales) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.scale, UiCardScaleTarget(c.flags));
    }
}

TEST(UiCardGeom, FlipStartsHalfASecondApartFromFirstToLast) {
    static const struct {
        uint32_t i, n;
        float start;
    } kCases[] = {{0, 2, 0}, {1, 2, 0.5f}, {0, 5, 0}, {1, 5, 0.125f}, {4, 5, 0.5f}, {0, 1, 0}};
    // The start is 0.5*i/(n-1) seconds, so card 1 of 5 starts at 0.125 and a lone card starts at
    // 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.i << " of " << c.n);
        EXPECT_FLOAT_EQ(c.start, UiCardFlipStart(c.i, c.n));
    }
}

TEST(UiCardGeom, GlowImagePixels) {
    static const struct {
        uint32_t x, y;
    } kPixels[] = {{16, 16}, {0, 0}, {8, 16}, {16, 8}, {24, 24}, {20, 13}, {31, 31}, {16, 0}, {5, 27}};
    for (const auto& c : kPixels) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // The pixel's distance from the centre of the 32-pixel image is scaled so the edge
        // midpoints lie at 1, and the grey is floor((1-distance)² × 200). For example, (8, 16) is
        // at distance 0.5, so it is grey 50, and (24, 24) is grey 17.
        const double u = 2 * (c.x / 32.0 - 0.5), v = 2 * (c.y / 32.0 - 0.5);
        const double d = std::max(0.0, 1 - std::sqrt(u * u + v * v));
        const uint32_t grey = uint32_t(std::floor(d * d * 200));
        EXPECT_EQ(0xFF000000u | grey << 16 | grey << 8 | grey, UiCardGlowPixel(c.x, c.y));
    }
    EXPECT_EQ(0xFFC8C8C8u, UiCardGlowPixel(16, 16));  // the middle: 200
    EXPECT_EQ(0xFF000000u, UiCardGlowPixel(0, 0));    // a corner: dark, opaque
}

TEST(UiCardGeomDeathTest, PlacementOffThePath) {
    UiCardPath path = {};
    UiCardPathBuild(&path, kPage, 1024, 768);
    Vec3 position, tangent;
    // Placing at 1.01, past the path's end, makes the process exit with code 1 and print a message
    // that matches the pattern.
    EXPECT_EXIT(UiCardPathPlace(path, 1.01f, &position, &tangent), testing::ExitedWithCode(1),
                "UiCardSelect\\(372\\)");
}

}  // namespace
