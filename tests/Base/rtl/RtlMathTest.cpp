/*
 * Checks the math helpers against hand-worked values and the C library. The coverage spans
 * float-to-integer rounding and its range asserts, bit scans, table-based reciprocal and
 * square-root estimates, and point, segment, line, circle and plane geometry on plain float
 * arrays. It also covers Vec2 and Vec3 value arithmetic. The death tests expect exit code 1 with a
 * message matching "Math(N)". Inputs are chosen to be exact in binary wherever a check uses exact
 * equality.
 */
#include "RtlMath.h"
#include <gtest/gtest.h>
#include <cmath>

// Round ties to even (0.5 to 0, 2.5 to 2, -2.5 to -2), floor goes toward minus infinity and ceil
// toward plus infinity. 2097151 is the largest magnitude used, because 2097152 (2^21) asserts;
// 1000000.5 is exact in float and rounds to the even 1000000.
TEST(Math, RoundingTable) {
    static const struct { float x; int32_t round, floor, ceil; } kCases[] = {
        {0.5f, 0, 0, 1},     {1.5f, 2, 1, 2},     {2.5f, 2, 2, 3},       {3.5f, 4, 3, 4},
        {-2.5f, -2, -3, -2}, {-0.5f, 0, -1, 0},   {0.25f, 0, 0, 1},      {-0.75f, -1, -1, 0},
        {7.0f, 7, 7, 7},     {-7.0f, -7, -7, -7}, {2097151.0f, 2097151, 2097151, 2097151},
        {-2097151.0f, -2097151, -2097151, -2097151}, {1000000.5f, 1000000, 1000000, 1000001},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.round, MathRoundI(c.x));
        EXPECT_EQ(c.floor, MathFloorI(c.x));
        EXPECT_EQ(c.ceil, MathCeilI(c.x));
        EXPECT_EQ(float(c.round), MathRoundF(c.x));
        EXPECT_EQ(float(c.floor), MathFloorF(c.x));
        EXPECT_EQ(float(c.ceil), MathCeilF(c.x));
    }
    // The library's floor and ceiling agree over a sweep of fractions.
    for (float x = -40.0f; x <= 40.0f; x += 0.125f) {
        // Steps of 0.125 are exact, so the sweep hits every tie at .5 without drift; nearbyint in
        // the default mode rounds ties to even like MathRoundI.
        EXPECT_EQ(int32_t(std::floor(x)), MathFloorI(x)) << x;
        EXPECT_EQ(int32_t(std::ceil(x)), MathCeilI(x)) << x;
        EXPECT_EQ(int32_t(std::nearbyint(x)), MathRoundI(x)) << x;  // ties to even in the default mode
    }
}

// Negative inputs are accepted only when the result is 0, as with -0.5 here; 4194303 (2^22 - 1) is
// the largest value used, and 4194304 asserts below.
TEST(Math, UnsignedRounding) {
    EXPECT_EQ(0u, MathRoundU(-0.5f));
    EXPECT_EQ(0u, MathCeilU(-0.5f));
    EXPECT_EQ(2u, MathRoundU(2.5f));
    EXPECT_EQ(4u, MathRoundU(3.5f));
    EXPECT_EQ(3u, MathCeilU(2.1f));
    EXPECT_EQ(2u, MathFloorU(2.9f));
    EXPECT_EQ(0u, MathFloorU(0.0f));
    EXPECT_EQ(4194303u, MathRoundU(4194303.0f));
    EXPECT_EQ(4194303u, MathFloorU(4194303.0f));
}

// -0.25 floors to -1 and -0.75 rounds to -1, both below the unsigned range; a zero word has no set
// bit to report.
TEST(MathDeathTest, OutOfRangeAsserts) {
    EXPECT_EXIT(MathRoundI(2097152.0f), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
    EXPECT_EXIT(MathFloorI(-2097152.0f), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
    EXPECT_EXIT(MathFloorU(-0.25f), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
    EXPECT_EXIT(MathRoundU(-0.75f), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
    EXPECT_EXIT(MathCeilU(4194304.0f), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
    EXPECT_EXIT(MathHighestSetBit(0), testing::ExitedWithCode(1), "Math\\(\\d+\\)");
}

// Bit indices count from 0 at the least significant bit: 0x00F0F000 sets bits 12 to 15 and 20 to
// 23, giving high 23 and low 12, and 6 (binary 110) gives 2 and 1.
TEST(Math, BitScans) {
    static const struct { uint32_t word, high, low; } kCases[] = {
        {1, 0, 0}, {0x80000000u, 31, 31}, {0x00F0F000u, 23, 12}, {0xFFFFFFFFu, 31, 0}, {6, 2, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.high, MathHighestSetBit(c.word));
        EXPECT_EQ(c.low, MathLowestSetBit(c.word));
    }
}

// An 8-bit table gives about 1/512 relative error at the middle of its
// buckets; allow 1/256 over a sweep of several octaves and both exponent
// parities.
TEST(Math, EstimatesAgreeWithLibrary) {
    // Multiplying by 1.0137 gives about 51 samples per octave from 2^-10 to 2^12; the reciprocal
    // is also checked for negative inputs, which must give the negated result, and the tolerance
    // is relative to the true value.
    for (float x = 1.0f / 1024; x < 4096.0f; x *= 1.0137f) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(1.0f / x, MathRcpEstimate(x), (1.0f / x) / 256);
        EXPECT_NEAR(-1.0f / x, MathRcpEstimate(-x), (1.0f / x) / 256);
        EXPECT_NEAR(1.0f / std::sqrt(x), MathRsqrtEstimate(x), (1.0f / std::sqrt(x)) / 256);
        EXPECT_NEAR(std::sqrt(x), MathSqrtEstimate(x), std::sqrt(x) / 256);
    }
    EXPECT_NEAR(0.5f, MathRcpEstimate(2.0f), 0.5f / 256);
    EXPECT_NEAR(0.5f, MathRsqrtEstimate(4.0f), 0.5f / 256);
    EXPECT_NEAR(3.0f, MathSqrtEstimate(9.0f), 3.0f / 256);
}

TEST(Math, PlaneAndClosestPoint) {
    const float p0[3] = {0, 0, 5}, p1[3] = {1, 0, 5}, p2[3] = {0, 1, 5};
    float plane[4];
    // The normal comes from (p2 - p1) x (p0 - p1) and the last element is minus its dot with a
    // point, so every point with z = 5 satisfies n·p + d = 0.
    MathPlaneFromPoints(plane, p0, p1, p2);
    // (p2 - p1) x (p0 - p1) = (-1, 1, 0) x (-1, 0, 0) = (0, 0, 1)
    EXPECT_FLOAT_EQ(0, plane[0]);
    EXPECT_FLOAT_EQ(0, plane[1]);
    EXPECT_FLOAT_EQ(1, plane[2]);
    EXPECT_FLOAT_EQ(-5, plane[3]);

    const float a[3] = {1, 1, 1}, b[3] = {3.3f, 1.7f, -2.1f};
    float out[3];
    const float beyond[3] = {9, 4, -8};
    // With b - a = (2.3, 0.7, -3.1), beyond projects to t = 48.4 / 15.39, about 3.1, which clamps
    // to b; before gives a negative dot (-20.7), which clamps to a.
    MathClosestPointOnSegment3(out, beyond, a, b);
    EXPECT_EQ(b[0], out[0]);  // exactly b
    EXPECT_EQ(b[1], out[1]);
    EXPECT_EQ(b[2], out[2]);
    const float before[3] = {-5, 0, 3};
    MathClosestPointOnSegment3(out, before, a, b);
    EXPECT_EQ(a[0], out[0]);
    const float q[3] = {2, 5, 0}, s0[3] = {0, 0, 0}, s1[3] = {4, 0, 0};
    // The projection of (2, 5, 0) onto the x axis from 0 to 4 is t = 8 / 16 = 0.5, giving (2, 0,
    // 0).
    MathClosestPointOnSegment3(out, q, s0, s1);
    EXPECT_FLOAT_EQ(2, out[0]);
    EXPECT_FLOAT_EQ(0, out[1]);
    MathClosestPointOnSegment3(out, q, s0, s0);  // degenerate segment
    EXPECT_EQ(0, out[0]);
}

TEST(Math, PointSegmentDistance) {
    const float a[2] = {0, 0}, b[2] = {4, 0};
    float t;
    const float above[2] = {1, 3}, past[2] = {7, 4}, behind[2] = {-3, 0};
    // For (1, 3) the closest point is (1, 0) at t = 1/4 with distance squared 9; for (7, 4) t =
    // 7/4 clamps to 1, giving (4, 0) and 9 + 16 = 25; (-3, 0) clamps to a, giving 9.
    EXPECT_FLOAT_EQ(9, MathDistSqPointSegment2T(above, a, b, &t));
    EXPECT_FLOAT_EQ(0.25f, t);
    EXPECT_FLOAT_EQ(25, MathDistSqPointSegment2T(past, a, b, &t));
    EXPECT_FLOAT_EQ(1, t);
    EXPECT_FLOAT_EQ(9, MathDistSqPointSegment2(behind, a, b));
    const float c[2] = {2, 2};
    // A zero-length segment reports t = 1 and the distance to c: 5^2 + 2^2 = 29.
    EXPECT_FLOAT_EQ(29, MathDistSqPointSegment2T(behind, c, c, &t));  // degenerate: to b
    EXPECT_FLOAT_EQ(1, t);
}

TEST(Math, LinesAndSegments) {
    const float s1[2] = {0, 0}, d1[2] = {2, 2}, s2[2] = {0, 2}, d2[2] = {2, -2};
    // d is the segment direction, so s + t·d with t in [0, 1] covers the segment; (2t1, 2t1) =
    // (2t2, 2 - 2t2) gives t1 = t2 = 0.5.
    EXPECT_EQ(1, MathSegmentsIntersect2(s1, d1, s2, d2));
    float t1, t2;
    ASSERT_EQ(1, MathIntersectLines2d(s1, d1, s2, d2, &t1, &t2));
    EXPECT_FLOAT_EQ(0.5f, t1);
    EXPECT_FLOAT_EQ(0.5f, t2);
    // Lines cross outside the second segment.
    const float s3[2] = {0, 10}, d3[2] = {1, -1};
    EXPECT_EQ(0, MathSegmentsIntersect2(s1, d1, s3, d3));
    // 2t1 = t2 and 2t1 = 10 - t2 give t1 = 2.5 and t2 = 5, both past 1, so the lines cross but the
    // segments do not.
    ASSERT_EQ(1, MathIntersectLines2d(s1, d1, s3, d3, &t1, &t2));
    EXPECT_FLOAT_EQ(2.5f, t1);
    EXPECT_FLOAT_EQ(5, t2);
    // Parallel and collinear segments, and a zero direction, give 0.
    const float s4[2] = {0, 1}, s5[2] = {1, 1}, zero[2] = {0, 0};
    // s4 runs parallel one unit above; s5 lies on the same line as s1, so it is collinear.
    EXPECT_EQ(0, MathSegmentsIntersect2(s1, d1, s4, d1));
    EXPECT_EQ(0, MathSegmentsIntersect2(s1, d1, s5, d1));
    EXPECT_EQ(0, MathIntersectLines2d(s1, d1, s4, zero, &t1, &t2));
}

TEST(Math, CircleTests) {
    const float circle[3] = {0, 0, 5};
    float t1, t2;
    const float start[2] = {-10, 0}, dir[2] = {20, 0};
    // The circle is centre x, centre y, radius; -10 + 20t = ±5 gives t = 0.25 and 0.75.
    ASSERT_EQ(1, MathSegmentCircle2(circle, start, dir, &t1, &t2));
    EXPECT_FLOAT_EQ(0.25f, t1);
    EXPECT_FLOAT_EQ(0.75f, t2);
    // Wholly inside: both roots outside [0, 1] but t1 < 0 < 1 < t2.
    const float inside[2] = {-1, 0}, shortDir[2] = {2, 0};
    EXPECT_EQ(1, MathSegmentCircle2(circle, inside, shortDir, &t1, &t2));
    EXPECT_FLOAT_EQ(-2, t1);
    EXPECT_FLOAT_EQ(3, t2);
    // Stops short of the circle: the line meets it, the segment does not.
    const float far[2] = {-20, 0};
    // -20 + 2t = ±5 gives 7.5 and 12.5, both past 1, so only the unbounded line meets the circle;
    // the line at y = 6 passes above radius 5.
    EXPECT_EQ(0, MathSegmentCircle2(circle, far, shortDir, &t1, &t2));
    EXPECT_EQ(1, MathLineCircle2(circle, far, shortDir, &t1, &t2));
    EXPECT_FLOAT_EQ(7.5f, t1);
    EXPECT_FLOAT_EQ(12.5f, t2);
    // Missing line and zero direction.
    const float above[2] = {-10, 6}, zero[2] = {0, 0};
    EXPECT_EQ(0, MathLineCircle2(circle, above, dir, &t1, &t2));
    EXPECT_EQ(0, MathSegmentCircle2(circle, start, zero, &t1, &t2));
}

TEST(Math, Normalize) {
    float v2[2] = {3, 4}, out2[2];
    // 3-4-5 triangle: the length is 5, so the components are 0.6 and 0.8.
    MathVec2Normalize(out2, v2);
    EXPECT_FLOAT_EQ(0.6f, out2[0]);
    EXPECT_FLOAT_EQ(0.8f, out2[1]);
    EXPECT_EQ(1, MathVec2NormalizeInPlace(v2));
    EXPECT_FLOAT_EQ(0.8f, v2[1]);
    float v3[3] = {0, 0, -2}, out3[3];
    MathVec3Normalize(out3, v3);
    EXPECT_FLOAT_EQ(-1, out3[2]);
    EXPECT_EQ(1, MathVec3NormalizeInPlace(v3));
    EXPECT_FLOAT_EQ(-1, v3[2]);
    float z2[2] = {0, 0}, z3[3] = {0, 0, 0};
    // Preset to 7 to show that a zero vector writes zeros rather than leaving out3 untouched; the
    // in-place forms return 0 for a zero vector and 1 otherwise.
    out3[0] = 7;
    MathVec3Normalize(out3, z3);
    EXPECT_EQ(0, out3[0]);
    EXPECT_EQ(0, MathVec2NormalizeInPlace(z2));
    EXPECT_EQ(0, MathVec3NormalizeInPlace(z3));
    EXPECT_EQ(0, z3[0]);
}

TEST(Math, VectorArithmetic) {
    // Every value and result here is exact in binary floating point, which lets the checks use
    // exact equality.
    Vec2 a2 = {1.5f, -2}, b2 = {0.25f, 4};
    Vec2 s2 = Vec2Add(a2, b2), d2 = Vec2Sub(a2, b2), k2 = Vec2Scale(a2, -2);
    EXPECT_EQ(1.75f, s2.x);
    EXPECT_EQ(2.0f, s2.y);
    EXPECT_EQ(1.25f, d2.x);
    EXPECT_EQ(-6.0f, d2.y);
    EXPECT_EQ(-3.0f, k2.x);
    EXPECT_EQ(4.0f, k2.y);

    Vec3 a = Vec3Set(1, 2, 3), b = Vec3Set(-4, 0.5f, 2);
    Vec3 all = Vec3SetAll(7);
    EXPECT_EQ(7.0f, all.x);
    EXPECT_EQ(7.0f, all.z);
    Vec3 sum = Vec3Add(a, b), diff = Vec3Sub(a, b), scaled = Vec3Scale(a, 0.5f), by = Vec3ScaleBy(a, b);
    EXPECT_EQ(-3.0f, sum.x);
    EXPECT_EQ(2.5f, sum.y);
    EXPECT_EQ(5.0f, sum.z);
    EXPECT_EQ(5.0f, diff.x);
    EXPECT_EQ(1.5f, diff.y);
    EXPECT_EQ(1.0f, diff.z);
    EXPECT_EQ(1.5f, scaled.z);
    EXPECT_EQ(-4.0f, by.x);
    EXPECT_EQ(1.0f, by.y);
    EXPECT_EQ(6.0f, by.z);
    EXPECT_EQ(3.0f, Vec3Dot(a, b));  // -4 + 1 + 6

    Vec3 c = a;
    Vec3AddAssign(c, b);
    EXPECT_EQ(5.0f, c.z);
    Vec3SubAssign(c, b);
    EXPECT_EQ(3.0f, c.z);
    // Componentwise: c is (1, 2, 3) again, so multiplying by b gives (-4, 1, 6), and the scale by
    // 2 that follows gives z = 12.
    Vec3MulAssign(c, b);
    EXPECT_EQ(-4.0f, c.x);
    Vec3ScaleAssign(c, 2);
    EXPECT_EQ(12.0f, c.z);

    // The right-handed cross product: x cross y is z, and a cross b is
    // perpendicular to both.
    Vec3 z = Vec3Cross(Vec3Set(1, 0, 0), Vec3Set(0, 1, 0));
    EXPECT_EQ(0.0f, z.x);
    EXPECT_EQ(0.0f, z.y);
    EXPECT_EQ(1.0f, z.z);
    Vec3 n = Vec3Cross(a, b);  // (2*2 - 3*0.5, 3*-4 - 1*2, 1*0.5 - 2*-4)
    EXPECT_EQ(2.5f, n.x);
    EXPECT_EQ(-14.0f, n.y);
    EXPECT_EQ(8.5f, n.z);
}

TEST(Math, VectorNormalizeEstimate) {
    static const Vec3 kCases[] = {{3, 4, 0}, {0, 0, -2}, {1e-3f, 2e-3f, -5e-4f}, {1200, -33, 8}};
    for (const Vec3& v : kCases) {
        SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
        // The reference length is computed in double so the tolerance measures only the estimate's
        // error.
        double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        Vec3 u = Vec3Normalize(v);
        // The estimate is good to about 8 bits.
        EXPECT_NEAR(v.x / length, u.x, 1.0 / 256);
        EXPECT_NEAR(v.y / length, u.y, 1.0 / 256);
        EXPECT_NEAR(v.z / length, u.z, 1.0 / 256);
        // It goes through the reciprocal square root estimate, not an exact root.
        float r = MathRsqrtEstimate(Vec3Dot(v, v));
        // Exact equality shows that each component is multiplied by MathRsqrtEstimate of the
        // squared length.
        EXPECT_EQ(v.x * r, u.x);
    }
    // A zero vector comes back as zeros instead of the result of scaling by an estimate of 1/0.
    Vec3 zero = Vec3Normalize(Vec3Set(0, 0, 0));
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
    EXPECT_EQ(0.0f, zero.z);
}
