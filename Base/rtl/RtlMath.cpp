#include "RtlMath.h"
#include "EdError.h"
#include <array>
#include <bit>
#include <cmath>

#define MATH_ASSERT(cond) ASSERT_AS(cond, "Math")

// 7 x 2^21: the sum lies in [2^23, 2^24), where one unit is the last
// mantissa bit, and its low 22 bits hold x + 2^21.
static constexpr float kSignedBias = 14680064.0f;
// 3 x 2^22: the low 22 bits of the sum hold x itself.
static constexpr float kUnsignedBias = 12582912.0f;

// volatile keeps the compiler from folding the bias away: the single-
// precision sum is where the rounding happens.
static inline uint32_t BiasedBits(float x, float bias) {
    volatile float sum = x + bias;
    return std::bit_cast<uint32_t>(float(sum));
}

static inline int32_t RoundSigned(float x) {
    MATH_ASSERT(x >= -2097151.0f && x <= 2097151.0f);
    return int32_t(BiasedBits(x, kSignedBias) & 0x3FFFFF) - 0x200000;
}

static inline uint32_t RoundUnsigned(float x) {
    return BiasedBits(x, kUnsignedBias) & 0x3FFFFF;
}

int32_t MathRoundI(float x) {
    return RoundSigned(x);
}

int32_t MathFloorI(float x) {
    int32_t n = RoundSigned(x);
    return float(n) > x ? n - 1 : n;
}

int32_t MathCeilI(float x) {
    int32_t n = RoundSigned(x);
    return x > float(n) ? n + 1 : n;
}

float MathRoundF(float x) {
    return float(MathRoundI(x));
}

float MathFloorF(float x) {
    return float(MathFloorI(x));
}

float MathCeilF(float x) {
    return float(MathCeilI(x));
}

uint32_t MathRoundU(float x) {
    MATH_ASSERT(x >= -0.5f && x <= 4194303.0f);
    return RoundUnsigned(x);
}

uint32_t MathCeilU(float x) {
    MATH_ASSERT(x >= -0.5f && x <= 4194303.0f);
    uint32_t n = RoundUnsigned(x);
    return x > float(n) ? n + 1 : n;
}

uint32_t MathFloorU(float x) {
    MATH_ASSERT(x >= 0.0f && x <= 4194303.0f);
    uint32_t n = RoundUnsigned(x);
    return float(n) > x ? n - 1 : n;
}

uint32_t MathHighestSetBit(uint32_t word) {
    MATH_ASSERT(word);
    return 31 - uint32_t(std::countl_zero(word));
}

uint32_t MathLowestSetBit(uint32_t word) {
    MATH_ASSERT(word);
    return uint32_t(std::countr_zero(word));
}

// The estimate tables, built by the compiler. Each entry is the exact
// function at the middle of its bucket, placed so that the fix-up of the
// exponent in the estimate routines lands on the right power of two.
static constexpr double ConstSqrt(double v) {
    double r = v > 1 ? v : 1;
    for (int i = 0; i < 64; ++i)
        r = 0.5 * (r + v / r);
    return r;
}

// The bits of a float in [1, 2) or [0.5, 1) made from a double, rounded.
static constexpr uint32_t FloatBits(double v) {
    int exponent = 127;
    while (v >= 2.0) {
        v *= 0.5;
        ++exponent;
    }
    while (v < 1.0) {
        v *= 2.0;
        --exponent;
    }
    uint32_t mantissa = uint32_t((v - 1.0) * 8388608.0 + 0.5);
    return (uint32_t(exponent) << 23) + mantissa;  // a carry out of the mantissa bumps the exponent
}

// Index: the top 8 mantissa bits. 1/x = 2^(126 - e) x 2/(1 + f); the
// routine subtracts the exponent and 0x817fffff, which leaves the
// mantissa of 2/(1 + f) minus 1 to come from the table.
static constexpr auto kRcpTable = [] {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        double f = (i + 0.5) / 256.0;
        t[i] = FloatBits(2.0 / (1.0 + f)) - (127u << 23) - 1;
    }
    return t;
}();

// Index: the exponent's low bit p and the top 7 mantissa bits. For
// x = 2^(p - 1) (1 + f) the routines add 63 x 2^23 (after their own
// exponent terms), so the table holds the bits of the result for that
// x less 0x3f000000.
constexpr std::array<uint32_t, 256> kMathRsqrtTable = [] {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        double x = (1.0 + ((i & 0x7F) + 0.5) / 128.0) * ((i & 0x80) ? 1.0 : 0.5);
        t[i] = FloatBits(1.0 / ConstSqrt(x)) - 0x3F000000u;
    }
    return t;
}();

constexpr std::array<uint32_t, 256> kMathSqrtTable = [] {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        double x = (1.0 + ((i & 0x7F) + 0.5) / 128.0) * ((i & 0x80) ? 1.0 : 0.5);
        t[i] = FloatBits(ConstSqrt(x)) - 0x3F000000u;
    }
    return t;
}();

float MathRcpEstimate(float x) {
    uint32_t b = std::bit_cast<uint32_t>(x);
    b = kRcpTable[(b & 0x7FFFFF) >> 15] - ((b & 0xFF800000u) + 0x817FFFFFu);
    return std::bit_cast<float>(b);
}

void MathPlaneFromPoints(float plane[4], const float p0[3], const float p1[3], const float p2[3]) {
    float u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float v[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i)
        plane[i] = n[i] / length;
    plane[3] = -(plane[0] * p0[0] + plane[1] * p0[1] + plane[2] * p0[2]);
}

void MathClosestPointOnSegment3(float out[3], const float point[3], const float a[3], const float b[3]) {
    float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float t = (point[0] - a[0]) * ab[0] + (point[1] - a[1]) * ab[1] + (point[2] - a[2]) * ab[2];
    if (t <= 0) {
        out[0] = a[0], out[1] = a[1], out[2] = a[2];
        return;
    }
    float lengthSq = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    if (t >= lengthSq) {
        out[0] = b[0], out[1] = b[1], out[2] = b[2];
        return;
    }
    t /= lengthSq;
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + ab[i] * t;
}

float MathDistSqPointSegment2T(const float point[2], const float a[2], const float b[2], float* t) {
    float dx = b[0] - a[0], dy = b[1] - a[1];
    float lengthSq = dx * dx + dy * dy;
    float s = 1.0f;
    float x = b[0] - point[0], y = b[1] - point[1];
    if (lengthSq > 0) {
        s = ((point[0] - a[0]) * dx + (point[1] - a[1]) * dy) / lengthSq;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
        x = a[0] + dx * s - point[0];
        y = a[1] + dy * s - point[1];
    }
    if (t)
        *t = s;
    return x * x + y * y;
}

float MathDistSqPointSegment2(const float point[2], const float a[2], const float b[2]) {
    return MathDistSqPointSegment2T(point, a, b, nullptr);
}

static inline float Cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

int MathIntersectLines2d(const float p1[2], const float d1[2], const float p2[2], const float d2[2], float* t1,
                         float* t2) {
    float cross = Cross2(d1[0], d1[1], d2[0], d2[1]);
    if (cross == 0)
        return 0;
    float wx = p2[0] - p1[0], wy = p2[1] - p1[1];
    *t1 = Cross2(wx, wy, d2[0], d2[1]) / cross;
    *t2 = Cross2(wx, wy, d1[0], d1[1]) / cross;
    return 1;
}

int MathSegmentsIntersect2(const float s1[2], const float d1[2], const float s2[2], const float d2[2]) {
    float t1, t2;
    if (!MathIntersectLines2d(s1, d1, s2, d2, &t1, &t2))
        return 0;
    return t1 >= 0 && t1 <= 1 && t2 >= 0 && t2 <= 1;
}

static int CircleRoots(const float circle[3], const float start[2], const float dir[2], float* t1, float* t2) {
    float a = dir[0] * dir[0] + dir[1] * dir[1];
    if (a == 0)
        return 0;
    float fx = start[0] - circle[0], fy = start[1] - circle[1];
    float b = 2 * (fx * dir[0] + fy * dir[1]);
    float c = fx * fx + fy * fy - circle[2] * circle[2];
    float disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    float root = std::sqrt(disc);
    *t1 = (-b - root) / (2 * a);
    *t2 = (-b + root) / (2 * a);
    return 1;
}

int MathLineCircle2(const float circle[3], const float start[2], const float dir[2], float* t1, float* t2) {
    return CircleRoots(circle, start, dir, t1, t2);
}

int MathSegmentCircle2(const float circle[3], const float start[2], const float dir[2], float* t1, float* t2) {
    if (!CircleRoots(circle, start, dir, t1, t2))
        return 0;
    if ((*t1 >= 0 && *t1 <= 1) || (*t2 >= 0 && *t2 <= 1))
        return 1;
    return *t1 < 0 && *t2 > 1;
}

void MathVec2Normalize(float out[2], const float in[2]) {
    float length = std::sqrt(in[0] * in[0] + in[1] * in[1]);
    if (length == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = in[0] / length;
    out[1] = in[1] / length;
}

void MathVec3Normalize(float out[3], const float in[3]) {
    float length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    if (length == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = in[0] / length;
    out[1] = in[1] / length;
    out[2] = in[2] / length;
}

int MathVec2NormalizeInPlace(float v[2]) {
    if (v[0] == 0 && v[1] == 0)
        return 0;
    MathVec2Normalize(v, v);
    return 1;
}

int MathVec3NormalizeInPlace(float v[3]) {
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return 0;
    MathVec3Normalize(v, v);
    return 1;
}
