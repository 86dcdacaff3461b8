#pragma once
#include "GrMatrix.h"
#include "RtlMath.h"
#include <cstdint>

// The transform slots: one matrix stack per kind of transform, in module
// state. A caller pushes, loads an identity and multiplies simple matrices
// onto the current one; other modules capture a slot's current matrix when
// they need it. Only the drawing thread calls in: nothing here is locked.
// Misuse (a bad slot, a full stack or record pool, a forbidden operation on
// a slot, a vector that should be unit and is not) is a fatal assertion.
enum GrTransformSlot : uint32_t {
    kGrTransformProjection = 0,  // camera to clip space; its inverse is kept beside it
    kGrTransformView = 1,        // world to camera, rigid: never scaled, given a frustum or remapped
    kGrTransformWorld = 2,       // object to world
    kGrTransformTexture = 3,     // texture coordinates: scales may be zero or negative
    kGrTransformBump = 4,        // bump environment (its 2x2 part): 3-axis scales may be zero or negative
    kGrTransformSlotCount = 5,
};

// Field-of-view kinds: the angle spans the diagonal, the width or the height.
enum : uint32_t { kGrFovDiagonal = 0, kGrFovHorizontal = 1, kGrFovVertical = 2 };

// A fresh identity above the matrix saved by the last push.
void GrTransformIdentity(uint32_t slot);
// At most 29 levels.
void GrTransformPush(uint32_t slot);
// Drops count levels (1 to the depth); the matrix saved by the deepest
// dropped push becomes current.
void GrTransformPop(uint32_t slot, uint32_t count);
// Pushes, then drops count levels (at most the depth after the push) and
// makes the matrix saved at the new top current: count 1 returns to the
// matrix of the last push and keeps it pushed.
void GrTransformRestore(uint32_t slot, uint32_t count);
// Makes a copy of the record current, flags included. Leaves the
// projection's inverse and the cached view alone.
void GrTransformSet(uint32_t slot, const GrXform* xform);
// Valid until the slot changes.
const GrXform* GrTransformGetCurrent(uint32_t slot);
// The number of pushes not yet popped.
uint32_t GrTransformGetDepth(uint32_t slot);

// The operations below multiply a matrix M onto the slot: current x M, M
// applied to points first.
// Rows of four floats. The projection's inverse treats M as rigid.
void GrTransformMultiply(uint32_t slot, const float r0[4], const float r1[4], const float r2[4]);
void GrTransformTranslate(uint32_t slot, Vec3 v);
// About a unit axis (squared length within 0.02 of 1), in radians.
void GrTransformRotate(uint32_t slot, Vec3 axis, float radians);
// 0 < s < 10000 except on the texture slot; never on the view.
void GrTransformScale(uint32_t slot, float s);
// Every component above 0 except on the texture and bump slots; never on the view.
void GrTransformScale3(uint32_t slot, Vec3 s);
// Rows (sx, 0, 0, tx), (0, sy, 0, ty), (0, 0, sz, tz); every scale above 0
// except on the texture slot; never on the view.
void GrTransformScaleTranslate(uint32_t slot, Vec3 s, Vec3 t);
// A camera at eye looking at target; up must be unit length within 0.01.
void GrTransformLookAt(uint32_t slot, Vec3 eye, Vec3 target, Vec3 up);
// Perspective through the rectangle (x0, y0, x1, y1) given at the far
// distance; the near plane is 1/1024 of it. Never on the view.
void GrTransformFrustum(uint32_t slot, const float rect[4], float farDistance);
// A centred frustum whose angle (radians) spans the field-of-view kind;
// aspect is width / height.
void GrTransformPerspective(uint32_t slot, uint32_t kind, float angle, float farDistance, float aspect);
// On the projection, with the aspect of the default device's display mode.
void GrTransformPerspectiveForDevice(uint32_t kind, float angle, float farDistance);
// The angle of the same view measured as the other kind.
float GrTransformConvertFov(uint32_t fromKind, uint32_t toKind, float angle, float aspect);
// The rectangle (x0, y0, x1, y1) to -1..1, depth 0..z to 0..1.
void GrTransformOrtho(uint32_t slot, const float rect[4], float depth);
// Maps the source rectangle onto the target one, then moves by offset and
// scales by scale. A projective remap moves in proportion to the clip w.
// Never on the view.
void GrTransformRemap(uint32_t slot, const float source[4], const float target[4], Vec2 offset, Vec2 scale,
                      uint32_t projective);
// Removes, in place, the translation (mask 1), the rotation (2) or the
// scale (4) of the current matrix.
void GrTransformStrip(uint32_t slot, uint32_t mask);
// The current matrix becomes its general inverse, in place (all zeros when
// it is singular). Never on the projection, whose inverse is kept beside it.
void GrTransformInvert(uint32_t slot);
// Multiplies the inverse of the current view onto the slot.
void GrTransformMultiplyViewInverse(uint32_t slot);
// Pops one level and makes C^-1 x P current, C the matrix before the pop and
// P the one restored: what was applied since the push, undone.
void GrTransformPopInverse(uint32_t slot);

// In place, by the current matrix, or by its inverse when inverse is
// non-zero. Vectors ignore the translation.
void GrTransformPoints(uint32_t slot, uint32_t inverse, uint32_t count, Vec3* points);
void GrTransformVectors(uint32_t slot, uint32_t inverse, uint32_t count, Vec3* vectors);
// Multiplies each homogeneous row vector (x, y, z, w) by the device form of
// the current projection (GrXformToDeviceProjection), in place.
void GrTransformProject(uint32_t count, float (*vectors)[4]);
// Tangents of the projection's half angles across and up.
void GrTransformGetFovTangents(float out[2]);
// The world point under (x, y) in normalised device coordinates (-1 to 1):
// on the near plane for farFlag 0, on the far plane for 1.
void GrTransformScreenToWorld(Vec3* out, uint32_t farFlag, float x, float y);
// The world direction through (x, y), unit length to the estimate's precision.
Vec3 GrTransformScreenRay(float x, float y);

// out = M (point, 1).
void GrXformTransformPoint(const GrXform* record, Vec3* out, Vec3 point);
// The rigid inverse: out = R^T (point - t), divided by the squared length
// of row 0 when the record is scaled (uniformly: a non-uniform scale is fatal).
void GrXformInverseTransformPoint(const GrXform* record, Vec3* out, Vec3 point);
