/*
 * Implements the affine transforms declared in GrMatrix.h: building them from an identity, from
 * rows, from a 2-D matrix or from a camera; multiplying them; moving their translation; inverting
 * them; and measuring or removing their scale and rotation. Every product goes through the inline
 * GrMatrixProduct and gets the union of both operands' flags. Only the builders from rows derive
 * flags from the numbers themselves, through ClassifyRows. The other functions copy, clear or set
 * flags directly.
 */
#include "GrMatrix.h"
#include "EdError.h"
#include <cmath>
#include <cstring>

void GrMatrixIdentity(GrXform* m) {
    // All flags are clear, because the identity has no rotation and no scale.
    static const GrXform kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    *m = kIdentity;
}

void GrMatrixMultiply(GrXform* out, const GrXform* a, const GrXform* b) {
    GrMatrixProduct(out, a->m, b->m, a->flags | b->flags);
}

void GrMatrixMultiplyRowsRight(GrXform* out, const GrXform* m, const float r0[4], const float r1[4],
                               const float r2[4], uint32_t flags) {
    // The rows are copied into one contiguous block because GrMatrixProduct reads its operands as
    // an array of rows. The result is m times R, so R is applied to points first.
    float rows[3][4];
    std::memcpy(rows[0], r0, sizeof rows[0]);
    std::memcpy(rows[1], r1, sizeof rows[1]);
    std::memcpy(rows[2], r2, sizeof rows[2]);
    GrMatrixProduct(out, m->m, rows, m->flags | flags);
}

void GrMatrixMultiplyRowsLeft(GrXform* out, const float r0[4], const float r1[4], const float r2[4],
                              uint32_t flags, const GrXform* m) {
    // Here the result is R times m, so m is applied to points first.
    float rows[3][4];
    std::memcpy(rows[0], r0, sizeof rows[0]);
    std::memcpy(rows[1], r1, sizeof rows[1]);
    std::memcpy(rows[2], r2, sizeof rows[2]);
    GrMatrixProduct(out, rows, m->m, m->flags | flags);
}

void GrMatrixTranslateWorld(GrXform* out, Vec3 v, const GrXform* m) {
    GrXform r = *m;
    r.m[0][3] += v.x;
    r.m[1][3] += v.y;
    r.m[2][3] += v.z;
    *out = r;
}

void GrMatrixInvert(GrXform* m) {
    const float(*a)[4] = m->m;
    // Cofactors of the 3x3 part, laid out as the adjugate (transposed).
    float c[3][3] = {
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
         a[0][1] * a[1][2] - a[0][2] * a[1][1]},
        {a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
         a[0][2] * a[1][0] - a[0][0] * a[1][2]},
        {a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
         a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    // The determinant is expanded along row 0, using the cofactors that the adjugate holds in its
    // column 0. Example: diag(2, 2, 2) gives c[0][0] = 4 and det = 8, so r.m[0][0] = 4 / 8 = 0.5.
    float det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    // The magnitude decides: a mirror (negative determinant) has an inverse
    // as good as any rotation's; only a (nearly) singular matrix has none.
    if (!(std::fabs(det) > 1e-8f)) {
        // A NaN determinant also fails the test and takes this path. The flags are left untouched.
        std::memset(m->m, 0, sizeof m->m);
        return;
    }
    float rcp = 1.0f / det;
    GrXform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = c[i][j] * rcp;
        // The inverse translation is -(A⁻¹ t). It is computed from the freshly scaled row i of the
        // inverse.
        r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
    }
    r.flags = m->flags;
    *m = r;
}

void GrMatrixInvertRigid(GrXform* m) {
    ASSERT(!(m->flags & kGrXformNotRigid));
    const float(*a)[4] = m->m;
    // A uniform scale s makes every row s long: the transpose then carries s
    // where 1/s belongs, and dividing by s squared puts that right.
    float scaleSq = a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2];
    GrXform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a[j][i];
        // This is -(Aᵀ t). The loop below also scales column 3 by 1/s², which gives the
        // translation of the true inverse.
        r.m[i][3] = -(a[0][i] * a[0][3] + a[1][i] * a[1][3] + a[2][i] * a[2][3]);
    }
    float rcp = 1.0f / scaleSq;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] *= rcp;
    r.flags = m->flags;
    *m = r;
}

static float RowLengthSq(const float row[4]) { return row[0] * row[0] + row[1] * row[1] + row[2] * row[2]; }

float GrMatrixScale(const GrXform* m) {
    // Without kGrXformScaled, scales that differ from 1 by less than the classification tolerance
    // report exactly 1.
    if (!(m->flags & kGrXformScaled))
        return 1;
    float lengthSq = RowLengthSq(m->m[0]);
    // Example: squared lengths 4, 9 and 1 with kGrXformNonUniform give the estimate of √9, about
    // 3.
    if (m->flags & kGrXformNonUniform)
        lengthSq = std::fmax(lengthSq, std::fmax(RowLengthSq(m->m[1]), RowLengthSq(m->m[2])));
    return MathSqrtEstimate(lengthSq);
}

void GrMatrixStrip(GrXform* m, uint32_t mask) {
    if (mask & 0x2) {
        float d[3] = {1, 1, 1};
        // With 0x4 as well, d stays at 1 and the 3x3 part becomes the identity.
        if (!(mask & 0x4))
            for (int i = 0; i < 3; ++i)
                d[i] = MathSqrtEstimate(RowLengthSq(m->m[i]));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? d[i] : 0.0f;
    } else if (mask & 0x4) {
        for (int i = 0; i < 3; ++i) {
            float k = MathRsqrtEstimate(RowLengthSq(m->m[i]));
            for (int j = 0; j < 3; ++j)
                m->m[i][j] *= k;
        }
    }
    if (mask & 0x1)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0;
    // Only the bits this call has made untrue are cleared. kGrXformSheared and kGrXformOrtho are
    // never touched.
    if (mask & 0x4)
        m->flags &= ~uint32_t(kGrXformScaled | kGrXformNonUniform);
    if (mask & 0x2)
        m->flags &= ~uint32_t(kGrXformRotated);
}

// The flags of the first rowCount rows of a 3x3 part.
static uint32_t ClassifyRows(const float (*rows)[4], int rowCount) {
    uint32_t flags = 0;
    float lengthSq[3];
    for (int i = 0; i < rowCount; ++i) {
        for (int j = 0; j < 3; ++j)
            if (i != j && rows[i][j] != 0)
                flags |= kGrXformRotated;
        lengthSq[i] = RowLengthSq(rows[i]);
        if (std::fabs(lengthSq[i] - 1) > 0.01f)
            flags |= kGrXformScaled;
    }
    for (int i = 0; i < rowCount; ++i)
        for (int j = i + 1; j < rowCount; ++j)
            if (std::fabs(lengthSq[i] - lengthSq[j]) > 0.01f)
                flags |= kGrXformNonUniform;
    return flags;
}

void GrMatrixFromRows(GrXform* out, const float r0[4], const float r1[4], const float r2[4]) {
    std::memcpy(out->m[0], r0, sizeof out->m[0]);
    std::memcpy(out->m[1], r1, sizeof out->m[1]);
    std::memcpy(out->m[2], r2, sizeof out->m[2]);
    out->flags = ClassifyRows(out->m, 3);
}

void GrMatrixFrom2d(GrXform* out, const float r0[3], const float r1[3]) {
    *out = {{{r0[0], r0[1], 0, r0[2]}, {r1[0], r1[1], 0, r1[2]}, {0, 0, 1, 0}}, 0};
    // The fixed z row is left out of the classification, so only m[0][1] and m[1][0] can mark a
    // rotation.
    out->flags = ClassifyRows(out->m, 2);
}

static Vec3 NormalizeExact(Vec3 v) {
    float out[3], in[3] = {v.x, v.y, v.z};
    // MathVec3Normalize works on float arrays, so the vector is unpacked into an array and packed
    // back.
    MathVec3Normalize(out, in);
    return {out[0], out[1], out[2]};
}

void GrMatrixLookAlong(GrXform* out, Vec3 eye, Vec3 forward, Vec3 up) {
    // The rows are the camera axes: x = up × forward, and y = forward × x. The translation column,
    // minus each axis dotted with eye, moves eye to the origin. The flags are kGrXformRotated
    // alone, even when forward is not unit length.
    Vec3 x = NormalizeExact(Vec3Cross(up, forward));
    Vec3 y = NormalizeExact(Vec3Cross(forward, x));
    *out = {{{x.x, x.y, x.z, -Vec3Dot(x, eye)},
             {y.x, y.y, y.z, -Vec3Dot(y, eye)},
             {forward.x, forward.y, forward.z, -Vec3Dot(forward, eye)}},
            kGrXformRotated};
}
