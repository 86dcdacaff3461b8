/*
 * Turns a view object's camera and projection transforms into the back end's row-vector device
 * matrices. The camera and orthographic projections are plain transpositions; a perspective
 * projection is also rescaled in depth and normalised so that its w column ends in 1.
 * DdiGetViewMatrices finds the view by id and also gives the eye's world position.
 */
#include "EdError.h"
#include "GrId.h"
#include "GrTransform.h"
#include "GrView.h"
#include "GrViewLocal.h"
#include <cstring>

void GrXformToDeviceMatrix(const GrXform* xform, float out[4][4]) {
    ASSERT(xform && out);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r)
            out[c][r] = xform->m[r][c];
        out[c][3] = c == 3 ? 1.0f : 0.0f;
    }
}

void GrXformToDeviceTexMatrix(const GrXform* xform, float out[4][4]) {
    ASSERT(xform && out);
    const float(*m)[4] = xform->m;
    memset(out, 0, 16 * sizeof(float));
    out[0][0] = m[0][0];
    out[0][1] = m[1][0];
    out[1][0] = m[0][1];
    out[1][1] = m[1][1];
    // The translation goes in row 2, so a coordinate fed as (u, v, 1) picks it up.
    out[2][0] = m[0][3];
    out[2][1] = m[1][3];
    out[2][2] = 1;
    out[3][3] = 1;
}

// The device maps clip depth to 0..1 over z = F/1024 to F: 1/1024 comes off
// the depth row's translation and k (the float nearest 1024/1023) stretches
// the rest back to 1 at the far plane.
void GrXformToDeviceProjection(const GrXform* xform, float out[4][4]) {
    ASSERT(xform && out);
    const float(*m)[4] = xform->m;
    const float k = 1.0009775f;
    for (int c = 0; c < 4; ++c) {
        out[c][0] = m[0][c];
        out[c][1] = m[1][c];
        out[c][3] = m[2][c];
    }
    out[0][2] = m[2][0] * k;
    out[1][2] = m[2][1] * k;
    out[2][2] = m[2][2] * k;
    out[3][2] = (m[2][3] - 1.0f / 1024) * k;
    ASSERT(m[2][2] != 0);
    // Scaling every entry by the same w leaves the projected point unchanged after the divide; for
    // example, m22 = 2 halves all entries.
    if (m[2][2] != 1) {
        float w = out[2][3];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[r][c] /= w;
        out[2][3] = 1.0f;
    }
    ASSERT(out[0][3] == 0 && out[1][3] == 0 && out[3][3] == 0 && out[2][3] == 1.0f);
}

void DdiGetViewMatrices(uint32_t viewId, float view[4][4], float projection[4][4], float eye[3]) {
    ASSERT(view && projection && eye);
    auto* v = static_cast<GrView*>(GrIdDeref(kGrIdView, viewId));
    GrXformToDeviceMatrix(&v->view, view);
    if (v->projection.flags & kGrXformOrtho)
        GrXformToDeviceMatrix(&v->projection, projection);
    else
        GrXformToDeviceProjection(&v->projection, projection);
    Vec3 position;
    // The eye is the camera-space origin taken back to world space.
    GrXformInverseTransformPoint(&v->view, &position, {0, 0, 0});
    eye[0] = position.x;
    eye[1] = position.y;
    eye[2] = position.z;
}
