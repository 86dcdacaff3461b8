/*
 * Row-major 4 x 4 float matrix helpers for row vectors (a point times a matrix), and the oblique
 * projection built from them, which turns a given plane into the clip volume's near side. The
 * multiply and the plane transform write through a temporary, so their output may be one of their
 * inputs.
 */
#include "Dx9ShaderConst.h"
#include <cstring>

// Entry (i, j) is row i of a times column j of b, so a x b applies a first to a row vector; r lets
// out be a or b.
void Mat4Multiply(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    memcpy(out, r, sizeof r);
}

// In place: each entry above the diagonal swaps with its mirror, six swaps in all.
void Mat4Transpose(float* m) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            float t = m[i * 4 + j];
            m[i * 4 + j] = m[j * 4 + i];
            m[j * 4 + i] = t;
        }
}

// The adjugate over the determinant. The test is on the signed value: a
// matrix that mirrors (negative determinant) gives the zero matrix, which
// no caller meets, since reflections mirror the eye and target instead.
void Mat4Inverse(float* m) {
    // c holds the adjugate, each cofactor already placed transposed, so the determinant is row 0
    // of m against c[0], c[4], c[8] and c[12].
    float c[16];
    c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float determinant = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
    // The negated test also sends a NaN determinant, and any at or below 1e-8, to the zero matrix.
    // Example: diag(2, 2, 2, 2) gives c[0] = 8, determinant 16 and m[0] = 0.5.
    if (!(determinant > 1e-8f)) {
        memset(m, 0, 16 * sizeof(float));
        return;
    }
    float scale = 1.0f / determinant;
    for (int i = 0; i < 16; ++i)
        m[i] = c[i] * scale;
}

// The row vector v times m, in place: r[j] is v dotted with column j of m.
void Vec4TransformPlane(float* v, const float* m) {
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
    memcpy(v, r, sizeof r);
}

// Exact float comparison of all four components, with no tolerance.
bool Vec4Equal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

void Vec4Scale(float* v, float s) {
    for (int i = 0; i < 4; ++i)
        v[i] *= s;
}

void Dx9ObliqueProjection(const float* view, const float* projection, const float* plane, float* out) {
    // The plane into clip space: times the inverse transpose of V x P.
    float m[16];
    // m is a separate copy because Mat4Inverse works in place; if V x P fails its determinant
    // test, c ends up all zero and so does every clip z below.
    Mat4Multiply(m, view, projection);
    Mat4Inverse(m);
    Mat4Transpose(m);
    float c[4] = {plane[0], plane[1], plane[2], plane[3]};
    Vec4TransformPlane(c, m);
    // Clip z becomes the plane's distance: points on its negative side get
    // a negative z and fall behind the near plane.
    float n[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // n is the identity with column 2 replaced by c, so a clip-space row vector keeps x, y and w
    // and gets the dot product with c as its z; out applies P, then n.
    for (int r = 0; r < 4; ++r)
        n[r * 4 + 2] = c[r];
    Mat4Multiply(out, projection, n);
}
