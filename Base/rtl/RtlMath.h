#pragma once
#include <array>
#include <bit>
#include <cstdint>

// Numeric routines of the runtime. All floats are 32-bit; points and
// vectors are float arrays of 2 or 3.

// Float to integer without touching the control word: one single-precision
// addition of a bias rounds to nearest (ties to even), so the caller's
// rounding mode must be round-to-nearest, the default. Values outside the
// ranges below are a bug in the caller (assertion).
//   signed forms:   -2,097,151 <= x <= 2,097,151
//   MathRoundU, MathCeilU: -0.5 <= x <= 4,194,303; MathFloorU: 0 <= x <= 4,194,303
int32_t MathRoundI(float x);
int32_t MathFloorI(float x);
int32_t MathCeilI(float x);
float MathRoundF(float x);
float MathFloorF(float x);
float MathCeilF(float x);
uint32_t MathRoundU(float x);
uint32_t MathCeilU(float x);
uint32_t MathFloorU(float x);

// Bit index 0 to 31; the word must not be 0.
uint32_t MathHighestSetBit(uint32_t word);
uint32_t MathLowestSetBit(uint32_t word);

// Estimates from 256-entry tables on the float's bits, good to about 8 bits:
// 1/x, 1/sqrt(x) and sqrt(x) for positive normal x (1/x also for negative).
// The square-root forms are inline: geometry loops call them per face.
float MathRcpEstimate(float x);
extern const std::array<uint32_t, 256> kMathRsqrtTable;
extern const std::array<uint32_t, 256> kMathSqrtTable;
inline float MathRsqrtEstimate(float x) {
    uint32_t b = std::bit_cast<uint32_t>(x);
    b = kMathRsqrtTable[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000u;
    return std::bit_cast<float>(b);
}
inline float MathSqrtEstimate(float x) {
    uint32_t b = std::bit_cast<uint32_t>(x);
    b = kMathSqrtTable[(b >> 16) & 0xFF] + (((b >> 24) + 63) << 23);
    return std::bit_cast<float>(b);
}

// Plane {a, b, c, d} through three points: the normal is
// (p2 - p1) x (p0 - p1) made unit length (collinear points give no plane:
// the caller's business); d = -(n . p0).
void MathPlaneFromPoints(float plane[4], const float p0[3], const float p1[3], const float p2[3]);
void MathClosestPointOnSegment3(float out[3], const float point[3], const float a[3], const float b[3]);
// Squared 2-D distance from point to segment ab, the parameter clamped to
// [0, 1]; a degenerate segment measures to b (parameter 1).
float MathDistSqPointSegment2(const float point[2], const float a[2], const float b[2]);
float MathDistSqPointSegment2T(const float point[2], const float a[2], const float b[2], float* t);
// Segments given by a start and a direction; 1 when they cross with both
// parameters in [0, 1]. Parallel segments give 0.
int MathSegmentsIntersect2(const float s1[2], const float d1[2], const float s2[2], const float d2[2]);
// 0 for parallel directions, else 1 and the parameters on both lines.
int MathIntersectLines2d(const float p1[2], const float d1[2], const float p2[2], const float d2[2], float* t1,
                         float* t2);
// circle = {x, y, r}. Roots t1 <= t2 of |start + t dir - centre| = r
// (written only when real). The segment form answers 1 when a root lies in
// [0, 1] or the whole segment is inside; the line form whenever the roots
// are real. A zero direction gives 0.
int MathSegmentCircle2(const float circle[3], const float start[2], const float dir[2], float* t1, float* t2);
int MathLineCircle2(const float circle[3], const float start[2], const float dir[2], float* t1, float* t2);
// v scaled by the reciprocal-square-root estimate of its length; a zero
// vector stays zero.
inline void Vec2NormalizeEstimate(float v[2]) {
    float lengthSq = v[0] * v[0] + v[1] * v[1];
    if (lengthSq > 0) {
        float scale = MathRsqrtEstimate(lengthSq);
        v[0] *= scale;
        v[1] *= scale;
    }
}
// A zero vector gives zero; out may be in.
void MathVec2Normalize(float out[2], const float in[2]);
void MathVec3Normalize(float out[3], const float in[3]);
// A zero vector is left as it is and 0 returned, else 1.
int MathVec2NormalizeInPlace(float v[2]);
int MathVec3NormalizeInPlace(float v[3]);

// Plain vectors of the geometry code, passed and returned by value.
struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};

inline Vec2 Vec2Add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 Vec2Sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 Vec2Scale(Vec2 v, float s) { return {v.x * s, v.y * s}; }

inline Vec3 Vec3Set(float x, float y, float z) { return {x, y, z}; }
inline Vec3 Vec3SetAll(float s) { return {s, s, s}; }
inline Vec3 Vec3Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Vec3Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Scale(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// Component by component.
inline Vec3 Vec3ScaleBy(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline void Vec3AddAssign(Vec3& a, Vec3 b) { a = Vec3Add(a, b); }
inline void Vec3SubAssign(Vec3& a, Vec3 b) { a = Vec3Sub(a, b); }
inline void Vec3MulAssign(Vec3& a, Vec3 b) { a = Vec3ScaleBy(a, b); }
inline void Vec3ScaleAssign(Vec3& a, float s) { a = Vec3Scale(a, s); }
inline float Vec3Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit length to about 8 bits (the estimate's table): for directions where
// that is enough. The estimate of 0 is large but finite, so a zero vector
// stays zero.
inline Vec3 Vec3Normalize(Vec3 v) { return Vec3Scale(v, MathRsqrtEstimate(Vec3Dot(v, v))); }
