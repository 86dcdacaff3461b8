#include "GrView.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrTransform.h"
#include "GrViewLocal.h"
#include <cmath>
#include <cstring>

namespace {

// Drawing thread only, like the transform slots. A free list left
// non-empty at exit means a view outlived the last device.
struct ViewState {
    GrView* cached = nullptr;
    GrView* firstFree = nullptr;
    uint32_t cacheDrops = 0;

    ~ViewState() {
        // A process already ending on a failure leaves its views alone.
        if (!EdIsReporting())
            ASSERT(!firstFree);
    }
};

ViewState s_state;

// The normal of the plane through a, b and c: (c - b) x (a - b), made unit
// by the estimate, which is all that culling needs.
Vec3 Vec3PlaneNormal(Vec3 a, Vec3 b, Vec3 c) { return Vec3Normalize(Vec3Cross(Vec3Sub(c, b), Vec3Sub(a, b))); }

// The plane through a, b and c; d from a.
void PlaneFrom(float plane[4], Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = Vec3PlaneNormal(a, b, c);
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = -Vec3Dot(n, a);
}

// A projective point to world space: the projection's inverse, then the
// camera's rigid inverse.
Vec3 ToWorld(const GrXform* view, Vec3 clip) {
    GrTransformPoints(kGrTransformProjection, 1, 1, &clip);
    Vec3 world;
    GrXformInverseTransformPoint(view, &world, clip);
    return world;
}

void Build(GrView* v) {
    v->view = *GrTransformGetCurrent(kGrTransformView);
    v->projection = *GrTransformGetCurrent(kGrTransformProjection);
    static const Vec3 kApex[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    Vec3* p = v->points;
    for (int i = 0; i < 5; ++i)
        p[i] = ToWorld(&v->view, kApex[i]);
    if (!(v->projection.flags & kGrXformOrtho)) {
        static const int kTriples[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
        for (int k = 0; k < 5; ++k)
            PlaneFrom(v->planes[k], p[kTriples[k][0]], p[kTriples[k][1]], p[kTriples[k][2]]);
    } else {
        static const Vec3 kNear[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        Vec3 q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = ToWorld(&v->view, kNear[i]);
        static const int kTriples[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
        for (int k = 0; k < 4; ++k)
            PlaneFrom(v->planes[k], p[kTriples[k][0]], p[kTriples[k][1]], q[kTriples[k][2]]);
        PlaneFrom(v->planes[4], p[3], p[4], p[1]);
    }
    Vec3 nearCentre = ToWorld(&v->view, {0, 0, 1.0f / 1024});
    Vec3 centroid = Vec3Scale(Vec3Add(Vec3Add(p[1], p[2]), Vec3Add(p[3], p[4])), 0.25f);
    Vec3 d = Vec3Sub(centroid, nearCentre);
    v->depth = std::sqrt(Vec3Dot(d, d));
}

}  // namespace

GrView* GrViewGetCurrent() {
    if (s_state.cached)
        return s_state.cached;
    ASSERT(GrDeviceExists());
    GrView* v = s_state.firstFree;
    if (v) {
        s_state.firstFree = v->nextFree;
        v->nextFree = nullptr;
    } else {
        v = new GrView;
        v->AddRef();
    }
    ASSERT(v->RefCount() == 1);
    GrIdRegister(v, kGrIdView);
    s_state.cached = v;
    Build(v);
    return v;
}

void GrViewAddRef(GrView* view) {
    ASSERT(view);
    view->AddRef();
}

void GrViewRelease(GrView* view) {
    ASSERT(view);
    if (view->RefCount() > 1) {
        view->Release();
        return;
    }
    ASSERT(view->RefCount() == 1);
    GrIdUnregister(view);
    view->occluders.Clear();
    view->nextFree = s_state.firstFree;
    s_state.firstFree = view;
}

void GrViewDropCache() {
    ++s_state.cacheDrops;
    if (GrView* cached = s_state.cached) {
        s_state.cached = nullptr;
        GrViewRelease(cached);
    }
}

uint32_t GrViewCacheDrops() { return s_state.cacheDrops; }

GrView* GrViewFirstFree() { return s_state.firstFree; }

const GrXform* GrViewGetViewXform(const GrView* view) {
    ASSERT(view);
    return &view->view;
}

void GrViewGetFrustum(const GrView* view, GrPlane planes[5], Vec3 points[5]) {
    ASSERT(view && planes && points);
    memcpy(planes, view->planes, sizeof view->planes);
    memcpy(points, view->points, sizeof view->points);
}

void GrViewGetCullData(const GrView* view, uint32_t* id, const GrPlane** planes, float* depth,
                       uint32_t* occluderPlaneCount, const GrPlane** occluderPlanes) {
    ASSERT(view && id && planes && depth && occluderPlaneCount && occluderPlanes);
    *id = view->id;
    *planes = view->planes;
    *depth = view->depth;
    *occluderPlaneCount = view->occluders.count / 4;
    *occluderPlanes = reinterpret_cast<const GrPlane*>(view->occluders.data);
}

static void SetPlane(float plane[4], Vec3 n, float d, bool flip) {
    float s = flip ? -1.0f : 1.0f;
    plane[0] = n.x * s;
    plane[1] = n.y * s;
    plane[2] = n.z * s;
    plane[3] = d * s;
}

void GrTransformAddOccluders(uint32_t quadCount, const Vec3* corners) {
    ASSERT(corners || !quadCount);
    GrView* v = GrViewGetCurrent();
    Vec3 eye;
    GrXformInverseTransformPoint(&v->view, &eye, {0, 0, 0});
    ASSERT(quadCount <= 0xffffffffu / 20);
    v->occluders.Resize(20 * quadCount);
    for (uint32_t q = 0; q < quadCount; ++q) {
        const Vec3* c = corners + 4 * q;
        auto* out = reinterpret_cast<GrPlane*>(v->occluders.data) + 5 * q;
        Vec3 n = Vec3PlaneNormal(c[0], c[1], c[2]);
        // Seen from behind, the quad hides what lies on its other side: every
        // plane turns so that the hidden space stays on the negative sides.
        bool flipped = Vec3Dot(n, Vec3Sub(eye, c[0])) < 0;
        SetPlane(out[0], n, -Vec3Dot(n, c[0]), flipped);
        for (int i = 0; i < 4; ++i) {
            Vec3 a = c[i], b = c[(i + 1) % 4];
            Vec3 e = Vec3PlaneNormal(eye, a, b);
            SetPlane(out[1 + i], e, -Vec3Dot(e, eye), flipped);
        }
    }
}

void GrViewShutdown() {
    GrViewDropCache();
    while (GrView* v = s_state.firstFree) {
        ASSERT(v->id == kGrIdNone && v->type == kGrIdTypeCount && v->RefCount() == 1);
        s_state.firstFree = v->nextFree;
        v->nextFree = nullptr;
        v->Release();
    }
}
