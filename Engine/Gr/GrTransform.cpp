#include "GrTransform.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrView.h"
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kStackDepth = 30;
constexpr uint32_t kRecordCount = 96;
// The hidden sixth slot: the inverse of the projection, changed only
// through the projection's own operations.
constexpr uint32_t kInverseSlot = kGrTransformSlotCount;

// A new matrix is the next record of the slot's pool, so building one never
// allocates. Records at or below a saved index are never written again:
// the record saved at the stack top is always at or below current.
struct Slot {
    uint32_t stack[kStackDepth];  // record indices saved by pushes; entry 0 is the bottom
    uint32_t top;
    GrXform records[kRecordCount];
    uint32_t current;
};

constexpr Slot MakeSlot() {
    Slot s{};
    s.records[0] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return s;
}

using Rows = float[3][4];

}  // namespace

// Built by the compiler: usable by any static initialiser.
static constinit Slot s_slots[kGrTransformSlotCount + 1] = {MakeSlot(), MakeSlot(), MakeSlot(),
                                                            MakeSlot(), MakeSlot(), MakeSlot()};

static Slot& GetSlot(uint32_t slot) {
    ASSERT(slot < kGrTransformSlotCount);
    return s_slots[slot];
}

static Slot& Inverse() { return s_slots[kInverseSlot]; }

static const GrXform* Current(const Slot& s) { return &s.records[s.current]; }

// The record after the current one becomes current.
static GrXform* Advance(Slot& s) {
    ASSERT(s.current + 1 < kRecordCount);
    return &s.records[++s.current];
}

// A record to start over in: the one after the record saved at the top.
static GrXform* Restart(Slot& s) {
    ASSERT(s.stack[s.top] + 1 < kRecordCount);
    s.current = s.stack[s.top] + 1;
    return &s.records[s.current];
}

// The current record, to change in place; copied first when a push saved it.
static GrXform* Editable(Slot& s) {
    if (s.current == s.stack[s.top]) {
        const GrXform* saved = Current(s);
        GrXform* copy = Advance(s);
        *copy = *saved;
        return copy;
    }
    return &s.records[s.current];
}

static void PushLevel(Slot& s) {
    ASSERT(s.top + 1 < kStackDepth);
    s.stack[++s.top] = s.current;
}

static void PopLevels(Slot& s, uint32_t count) {
    ASSERT(count >= 1 && count <= s.top);
    s.top -= count;
    s.current = s.stack[s.top + 1];
}

// The view object is a snapshot of the projection and the camera.
static void Changed(uint32_t slot) {
    if (slot == kGrTransformProjection || slot == kGrTransformView)
        GrViewDropCache();
}

// current x M; on the projection the inverse slot gets inverse x its own.
// The inverse rows are read only for the projection.
static void MultiplyOnto(uint32_t slot, const Rows& m, uint32_t flags, const Rows& inverse) {
    Slot& s = GetSlot(slot);
    const GrXform* from = Current(s);
    GrMatrixMultiplyRowsRight(Advance(s), from, m[0], m[1], m[2], flags);
    if (slot == kGrTransformProjection) {
        Slot& inv = Inverse();
        const GrXform* invFrom = Current(inv);
        GrMatrixMultiplyRowsLeft(Advance(inv), inverse[0], inverse[1], inverse[2], flags, invFrom);
    }
    Changed(slot);
}

void GrTransformIdentity(uint32_t slot) {
    GrMatrixIdentity(Restart(GetSlot(slot)));
    if (slot == kGrTransformProjection)
        GrMatrixIdentity(Restart(Inverse()));
    Changed(slot);
}

void GrTransformPush(uint32_t slot) {
    PushLevel(GetSlot(slot));
    if (slot == kGrTransformProjection)
        PushLevel(Inverse());
}

void GrTransformPop(uint32_t slot, uint32_t count) {
    PopLevels(GetSlot(slot), count);
    if (slot == kGrTransformProjection)
        PopLevels(Inverse(), count);
    Changed(slot);
}

static void RestoreLevels(Slot& s, uint32_t count) {
    PushLevel(s);
    ASSERT(count <= s.top);
    s.top -= count;
    s.current = s.stack[s.top];
}

void GrTransformRestore(uint32_t slot, uint32_t count) {
    RestoreLevels(GetSlot(slot), count);
    if (slot == kGrTransformProjection)
        RestoreLevels(Inverse(), count);
    Changed(slot);
}

void GrTransformSet(uint32_t slot, const GrXform* xform) {
    ASSERT(xform);
    *Restart(GetSlot(slot)) = *xform;
}

const GrXform* GrTransformGetCurrent(uint32_t slot) { return Current(GetSlot(slot)); }

uint32_t GrTransformGetDepth(uint32_t slot) { return GetSlot(slot).top; }

void GrTransformMultiply(uint32_t slot, const float r0[4], const float r1[4], const float r2[4]) {
    Rows m = {{r0[0], r0[1], r0[2], r0[3]}, {r1[0], r1[1], r1[2], r1[3]}, {r2[0], r2[1], r2[2], r2[3]}};
    // (R^T, -R^T t): the inverse as far as the matrix is rigid, which only
    // the projection keeps.
    Rows inverse = {};
    for (int i = 0; i < 3 && slot == kGrTransformProjection; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = m[j][i];
        inverse[i][3] = -(m[0][i] * m[0][3] + m[1][i] * m[1][3] + m[2][i] * m[2][3]);
    }
    MultiplyOnto(slot, m, kGrXformRotated, inverse);
}

void GrTransformTranslate(uint32_t slot, Vec3 v) {
    GrXform* m = Editable(GetSlot(slot));
    GrMatrixTranslateLocal(m, m, v);
    if (slot == kGrTransformProjection) {
        // The inverse gains the opposite translation in front of it.
        GrXform* inv = Editable(Inverse());
        GrMatrixTranslateWorld(inv, Vec3Scale(v, -1), inv);
    }
    Changed(slot);
}

void GrTransformRotate(uint32_t slot, Vec3 axis, float radians) {
    ASSERT(std::fabs(Vec3Dot(axis, axis) - 1) <= 0.02f);
    float c = std::cos(radians), s = std::sin(radians), u = 1 - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Rows m = {{c + u * x * x, u * x * y + s * z, u * x * z - s * y, 0},
              {u * x * y - s * z, c + u * y * y, u * y * z + s * x, 0},
              {u * x * z + s * y, u * y * z - s * x, c + u * z * z, 0}};
    Rows inverse = {{m[0][0], m[1][0], m[2][0], 0}, {m[0][1], m[1][1], m[2][1], 0}, {m[0][2], m[1][2], m[2][2], 0}};
    MultiplyOnto(slot, m, kGrXformRotated, inverse);
}

static uint32_t ScaleFlags(Vec3 s) {
    float a = s.y - s.z, b = s.x - s.y;
    return a * a + b * b >= 0.0001f ? kGrXformScaled | kGrXformNonUniform : kGrXformScaled;
}

// Diagonal s with translation t, and its inverse (read only for the
// projection, where every scale is positive).
static void ScaleTranslateOnto(uint32_t slot, Vec3 s, Vec3 t, uint32_t flags) {
    Rows m = {{s.x, 0, 0, t.x}, {0, s.y, 0, t.y}, {0, 0, s.z, t.z}};
    Rows inverse = {};
    if (slot == kGrTransformProjection) {
        ASSERT(s.x != 0 && s.y != 0 && s.z != 0);
        inverse[0][0] = 1 / s.x;
        inverse[1][1] = 1 / s.y;
        inverse[2][2] = 1 / s.z;
        inverse[0][3] = -t.x / s.x;
        inverse[1][3] = -t.y / s.y;
        inverse[2][3] = -t.z / s.z;
    }
    MultiplyOnto(slot, m, flags, inverse);
}

static bool AllPositive(Vec3 s) { return s.x > 0 && s.y > 0 && s.z > 0; }

void GrTransformScale(uint32_t slot, float s) {
    ASSERT(slot != kGrTransformView);
    if (slot != kGrTransformTexture)
        ASSERT(s > 0 && s < 10000);
    ScaleTranslateOnto(slot, Vec3SetAll(s), Vec3SetAll(0), kGrXformScaled);
}

void GrTransformScale3(uint32_t slot, Vec3 s) {
    ASSERT(slot != kGrTransformView);
    if (slot != kGrTransformTexture && slot != kGrTransformBump)
        ASSERT(AllPositive(s));
    ScaleTranslateOnto(slot, s, Vec3SetAll(0), ScaleFlags(s));
}

void GrTransformScaleTranslate(uint32_t slot, Vec3 s, Vec3 t) {
    ASSERT(slot != kGrTransformView);
    if (slot != kGrTransformTexture)
        ASSERT(AllPositive(s));
    ScaleTranslateOnto(slot, s, t, ScaleFlags(s));
}

// Exact: a camera's rows must stay orthonormal for its transpose to be its
// inverse.
static Vec3 Normalized(Vec3 v) {
    float in[3] = {v.x, v.y, v.z}, out[3];
    MathVec3Normalize(out, in);
    return {out[0], out[1], out[2]};
}

void GrTransformLookAt(uint32_t slot, Vec3 eye, Vec3 target, Vec3 up) {
    ASSERT(std::fabs(std::sqrt(Vec3Dot(up, up)) - 1) <= 0.01f);
    Vec3 f = Normalized(Vec3Sub(target, eye));
    Vec3 s = Normalized(Vec3Cross(up, f));
    Vec3 u = Normalized(Vec3Cross(f, s));
    Rows m = {{s.x, s.y, s.z, -Vec3Dot(s, eye)}, {u.x, u.y, u.z, -Vec3Dot(u, eye)}, {f.x, f.y, f.z, -Vec3Dot(f, eye)}};
    Rows inverse = {{s.x, u.x, f.x, eye.x}, {s.y, u.y, f.y, eye.y}, {s.z, u.z, f.z, eye.z}};
    MultiplyOnto(slot, m, kGrXformRotated, inverse);
}

// The clip w is z / F; the device's depth conversion puts the near plane at
// F / 1024.
void GrTransformFrustum(uint32_t slot, const float rect[4], float farDistance) {
    ASSERT(slot != kGrTransformView);
    float f = farDistance;
    float w = rect[2] - rect[0], h = rect[3] - rect[1];
    float cx = -(rect[2] + rect[0]) / (f * w), cy = -(rect[3] + rect[1]) / (f * h);
    Rows m = {{2 / w, 0, cx, 0}, {0, 2 / h, cy, 0}, {0, 0, 1 / f, 0}};
    Rows inverse = {{w / 2, 0, -(w / 2) * cx * f, 0}, {0, h / 2, -(h / 2) * cy * f, 0}, {0, 0, f, 0}};
    uint32_t flags = kGrXformScaled | kGrXformNonUniform;
    if (cx != 0 || cy != 0)
        flags |= kGrXformSheared;
    MultiplyOnto(slot, m, flags, inverse);
}

void GrTransformPerspective(uint32_t slot, uint32_t kind, float angle, float farDistance, float aspect) {
    float t = std::tan(angle / 2) * farDistance;
    float halfWidth, halfHeight;
    switch (kind) {
    case kGrFovDiagonal: {
        // The diagonal splits at no wider than 16:9, so that a wider window
        // widens the view instead of narrowing its height.
        float a = std::fmin(aspect, 1.777778f);
        halfHeight = t / std::sqrt(a * a + 1);
        halfWidth = halfHeight * aspect;
        break;
    }
    case kGrFovHorizontal:
        halfWidth = t;
        halfHeight = t / aspect;
        break;
    case kGrFovVertical:
        halfHeight = t;
        halfWidth = halfHeight * aspect;
        break;
    default:
        ASSERT(false);
        return;
    }
    float rect[4] = {-halfWidth, -halfHeight, halfWidth, halfHeight};
    GrTransformFrustum(slot, rect, farDistance);
}

void GrTransformPerspectiveForDevice(uint32_t kind, float angle, float farDistance) {
    // Settings 10 and 11: the display mode's width and height.
    uint32_t width = GrDeviceGetCurrentSetting(nullptr, 10);
    uint32_t height = GrDeviceGetCurrentSetting(nullptr, 11);
    float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformPerspective(kGrTransformProjection, kind, angle, farDistance, aspect);
}

float GrTransformConvertFov(uint32_t fromKind, uint32_t toKind, float angle, float aspect) {
    ASSERT(fromKind <= kGrFovVertical && toKind <= kGrFovVertical);
    if (fromKind == toKind)
        return angle;
    float t = std::tan(angle / 2), a = aspect, s = std::sqrt(a * a + 1);
    float ratio;
    switch (fromKind * 3 + toKind) {
    case kGrFovDiagonal * 3 + kGrFovHorizontal: ratio = a * t / s; break;
    case kGrFovDiagonal * 3 + kGrFovVertical: ratio = t / s; break;
    case kGrFovHorizontal * 3 + kGrFovDiagonal: ratio = s * t / a; break;
    case kGrFovHorizontal * 3 + kGrFovVertical: ratio = t / a; break;
    case kGrFovVertical * 3 + kGrFovDiagonal: ratio = s * t; break;
    case kGrFovVertical * 3 + kGrFovHorizontal: ratio = a * t; break;
    default: ASSERT(false); return 0;
    }
    return 2 * std::atan(ratio);
}

void GrTransformOrtho(uint32_t slot, const float rect[4], float depth) {
    float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3], z = depth;
    Rows m = {{2 / (x1 - x0), 0, 0, -(x0 + x1) / (x1 - x0)},
              {0, 2 / (y1 - y0), 0, -(y0 + y1) / (y1 - y0)},
              {0, 0, 1 / z, 0}};
    Rows inverse = {{(x1 - x0) / 2, 0, 0, (x0 + x1) / 2}, {0, (y1 - y0) / 2, 0, (y0 + y1) / 2}, {0, 0, z, 0}};
    MultiplyOnto(slot, m, kGrXformScaled | kGrXformNonUniform | kGrXformOrtho, inverse);
}

void GrTransformRemap(uint32_t slot, const float source[4], const float target[4], Vec2 offset, Vec2 scale,
                      uint32_t projective) {
    ASSERT(slot != kGrTransformView);
    float sx = (target[2] - target[0]) / (source[2] - source[0]) * scale.x;
    float sy = (target[3] - target[1]) / (source[3] - source[1]) * scale.y;
    float tx = ((target[0] + target[2]) - (source[0] + source[2])) * 0.5f + offset.x;
    float ty = ((target[1] + target[3]) - (source[1] + source[3])) * 0.5f + offset.y;
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx != sy ? kGrXformScaled | kGrXformNonUniform : kGrXformScaled;
    Rows m, inverse = {};
    if (slot == kGrTransformProjection)
        ASSERT(sx != 0 && sy != 0);
    float ix = slot == kGrTransformProjection ? 1 / sx : 0, iy = slot == kGrTransformProjection ? 1 / sy : 0;
    // The offset column is z (the clip w) for a projective remap, else the
    // translation.
    int column = projective ? 2 : 3;
    m[0][0] = sx, m[0][1] = 0, m[0][2] = 0, m[0][3] = 0;
    m[1][0] = 0, m[1][1] = sy, m[1][2] = 0, m[1][3] = 0;
    m[2][0] = 0, m[2][1] = 0, m[2][2] = 1, m[2][3] = 0;
    m[0][column] = tx;
    m[1][column] = ty;
    inverse[0][0] = ix;
    inverse[1][1] = iy;
    inverse[2][2] = 1;
    inverse[0][column] = -tx * ix;
    inverse[1][column] = -ty * iy;
    if (projective && (tx != 0 || ty != 0))
        flags |= kGrXformSheared;
    MultiplyOnto(slot, m, flags, inverse);
}

void GrTransformStrip(uint32_t slot, uint32_t mask) {
    GrMatrixStrip(Editable(GetSlot(slot)), mask);
    if (slot == kGrTransformProjection)
        GrMatrixStrip(Editable(Inverse()), mask);
    Changed(slot);
}

void GrTransformInvert(uint32_t slot) {
    ASSERT(slot != kGrTransformProjection);
    GrMatrixInvert(Editable(GetSlot(slot)));
    Changed(slot);
}

void GrTransformMultiplyViewInverse(uint32_t slot) {
    GrXform view = *Current(GetSlot(kGrTransformView));
    GrXform viewInverse = view;
    GrMatrixInvertRigid(&viewInverse);
    MultiplyOnto(slot, viewInverse.m, view.flags, view.m);
}

void GrTransformPopInverse(uint32_t slot) {
    Slot& s = GetSlot(slot);
    GrXform before = *Current(s);
    PopLevels(s, 1);
    GrXform undo = before;
    if (undo.flags & kGrXformNotRigid)
        GrMatrixInvert(&undo);
    else
        GrMatrixInvertRigid(&undo);
    const GrXform* restored = Current(s);
    GrMatrixMultiply(Advance(s), &undo, restored);
    if (slot == kGrTransformProjection) {
        // The new projection is C^-1 P, so its inverse is P^-1 C.
        Slot& inv = Inverse();
        PopLevels(inv, 1);
        const GrXform* restoredInverse = Current(inv);
        GrMatrixMultiply(Advance(inv), restoredInverse, &before);
    }
    Changed(slot);
}

// R v, or R^T v divided by the squared length of row 0 when the record is
// scaled (uniformly).
static Vec3 Rotate(const GrXform* m, Vec3 v) {
    const float(*a)[4] = m->m;
    return {a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z, a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
            a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z};
}

static Vec3 RotateBack(const GrXform* m, Vec3 v) {
    ASSERT(!((m->flags & kGrXformScaled) && (m->flags & kGrXformNonUniform)));
    const float(*a)[4] = m->m;
    Vec3 r = {a[0][0] * v.x + a[1][0] * v.y + a[2][0] * v.z, a[0][1] * v.x + a[1][1] * v.y + a[2][1] * v.z,
              a[0][2] * v.x + a[1][2] * v.y + a[2][2] * v.z};
    if (m->flags & kGrXformScaled)
        r = Vec3Scale(r, 1 / (a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2]));
    return r;
}

static Vec3 Translation(const GrXform* m) { return {m->m[0][3], m->m[1][3], m->m[2][3]}; }

void GrXformTransformPoint(const GrXform* record, Vec3* out, Vec3 point) {
    *out = Vec3Add(Rotate(record, point), Translation(record));
}

void GrXformInverseTransformPoint(const GrXform* record, Vec3* out, Vec3 point) {
    *out = RotateBack(record, Vec3Sub(point, Translation(record)));
}

// The record a slot's points and vectors go through. The projection keeps
// its inverse ready: asked for, it is taken forward and *inverse cleared.
static const GrXform* Applied(uint32_t slot, uint32_t* inverse) {
    if (*inverse && slot == kGrTransformProjection) {
        *inverse = 0;
        return Current(Inverse());
    }
    return Current(GetSlot(slot));
}

void GrTransformPoints(uint32_t slot, uint32_t inverse, uint32_t count, Vec3* points) {
    ASSERT(points || !count);
    const GrXform* m = Applied(slot, &inverse);
    for (uint32_t i = 0; i < count; ++i) {
        if (inverse)
            GrXformInverseTransformPoint(m, &points[i], points[i]);
        else
            GrXformTransformPoint(m, &points[i], points[i]);
    }
}

void GrTransformVectors(uint32_t slot, uint32_t inverse, uint32_t count, Vec3* vectors) {
    ASSERT(vectors || !count);
    const GrXform* m = Applied(slot, &inverse);
    for (uint32_t i = 0; i < count; ++i)
        vectors[i] = inverse ? RotateBack(m, vectors[i]) : Rotate(m, vectors[i]);
}

void GrTransformProject(uint32_t count, float (*vectors)[4]) {
    ASSERT(vectors || !count);
    float d[4][4];
    GrXformToDeviceProjection(Current(GetSlot(kGrTransformProjection)), d);
    for (uint32_t i = 0; i < count; ++i) {
        float v[4];
        memcpy(v, vectors[i], sizeof v);
        for (int c = 0; c < 4; ++c)
            vectors[i][c] = v[0] * d[0][c] + v[1] * d[1][c] + v[2] * d[2][c] + v[3] * d[3][c];
    }
}

void GrTransformGetFovTangents(float out[2]) {
    const GrXform* p = Current(GetSlot(kGrTransformProjection));
    out[0] = p->m[2][2] / p->m[0][0];
    out[1] = p->m[2][2] / p->m[1][1];
}

void GrTransformScreenToWorld(Vec3* out, uint32_t farFlag, float x, float y) {
    float e = farFlag ? 1.0f : 1.0f / 1024;
    Vec3 camera;
    GrXformTransformPoint(Current(Inverse()), &camera, {x * e, y * e, e});
    GrXformInverseTransformPoint(Current(GetSlot(kGrTransformView)), out, camera);
}

Vec3 GrTransformScreenRay(float x, float y) {
    Vec3 camera = Rotate(Current(Inverse()), {x, y, 1});
    Vec3 d = RotateBack(Current(GetSlot(kGrTransformView)), camera);
    // The estimate, not an exact root: a pick ray needs no more.
    return Vec3Scale(d, MathRsqrtEstimate(Vec3Dot(d, d)));
}
