#pragma once
#include "RtlMath.h"
#include <cstdint>
#include <xmmintrin.h>

// An affine matrix of three rows (x, y, z, translation): a point p maps to
// M (p, 1), so x' = m[0][0] x + m[0][1] y + m[0][2] z + m[0][3]. The flags
// say what the matrix may contain, so that callers can skip work.
struct GrXform {
    float m[3][4];
    uint32_t flags;
};
static_assert(sizeof(GrXform) == 13 * 4);

enum : uint32_t {
    kGrXformRotated = 0x1,     // some off-diagonal term of the 3x3 part is not zero
    kGrXformScaled = 0x2,      // a row's squared length differs from 1 by more than 0.01
    kGrXformNonUniform = 0x4,  // the rows' squared lengths differ from one another by more than 0.01
    kGrXformSheared = 0x8,     // the 3x3 part is not a scaled rotation
    kGrXformOrtho = 0x10,      // an orthographic projection
    // Either one forbids the rigid inverse.
    kGrXformNotRigid = kGrXformNonUniform | kGrXformSheared,
};

void GrMatrixIdentity(GrXform* m);
// Products apply the right operand to points first; the flags are the
// union of both operands'. out may be an operand.
void GrMatrixMultiply(GrXform* out, const GrXform* a, const GrXform* b);
// With the other operand R given as three rows of four floats and its flags.
void GrMatrixMultiplyRowsRight(GrXform* out, const GrXform* m, const float r0[4], const float r1[4],
                               const float r2[4], uint32_t flags);
void GrMatrixMultiplyRowsLeft(GrXform* out, const float r0[4], const float r1[4], const float r2[4],
                              uint32_t flags, const GrXform* m);
// Apply m, then translate by v.
void GrMatrixTranslateWorld(GrXform* out, Vec3 v, const GrXform* m);
// The general inverse, in place. A singular matrix (|determinant| not above
// 1e-8) becomes all zeros; mirrors invert like any other matrix.
void GrMatrixInvert(GrXform* m);
// The inverse of a scaled rotation, in place: only for matrices without
// kGrXformNotRigid.
void GrMatrixInvertRigid(GrXform* m);
// 1 for a matrix without kGrXformScaled; else the estimated length of row 0,
// or of the longest row when the scale is not uniform.
float GrMatrixScale(const GrXform* m);
// Mask 0x2: the 3x3 part becomes diagonal with the rows' estimated lengths,
// or the identity when the mask has 0x4 too; 0x4 alone: the rows are made
// unit length (to the estimate's precision); 0x1: the translation becomes 0.
void GrMatrixStrip(GrXform* m, uint32_t mask);
// Rows of four floats; the flags are worked out from the 3x3 part.
void GrMatrixFromRows(GrXform* out, const float r0[4], const float r1[4], const float r2[4]);
// A 2-D matrix: rows (x, y, translation) in the xy plane, z kept.
void GrMatrixFrom2d(GrXform* out, const float r0[3], const float r1[3]);
// A camera at eye looking along forward (used as given, not normalised).
void GrMatrixLookAlong(GrXform* out, Vec3 eye, Vec3 forward, Vec3 up);

// out = a x b with the implied fourth row (0, 0, 0, 1), a row of b at a time:
// each result is ((a0 b0j + a1 b1j) + a2 b2j), the translation column then
// plus a's own. The other columns add -0, which leaves every value, a +0
// included, as it is. Everything is read before out is written, so out may
// be an operand. Inline: the pose runs it for every bone.
inline void GrMatrixProduct(GrXform* out, const float (*a)[4], const float (*b)[4], uint32_t flags) {
    const __m128 b0 = _mm_loadu_ps(b[0]), b1 = _mm_loadu_ps(b[1]), b2 = _mm_loadu_ps(b[2]);
    __m128 r[3];
    for (int i = 0; i < 3; ++i) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[i][0]), b0), _mm_mul_ps(_mm_set1_ps(a[i][1]), b1));
        r[i] = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[i][2]), b2)),
                          _mm_setr_ps(-0.0f, -0.0f, -0.0f, a[i][3]));
    }
    for (int i = 0; i < 3; ++i)
        _mm_storeu_ps(out->m[i], r[i]);
    out->flags = flags;
}

// Translate by v, then apply m: the translation gains m's 3x3 times v.
inline void GrMatrixTranslateLocal(GrXform* out, const GrXform* m, Vec3 v) {
    float t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = m->m[i][3] + (m->m[i][0] * v.x + m->m[i][1] * v.y + m->m[i][2] * v.z);
    if (out != m)
        *out = *m;
    for (int i = 0; i < 3; ++i)
        out->m[i][3] = t[i];
}
