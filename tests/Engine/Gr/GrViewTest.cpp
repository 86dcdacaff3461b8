/*
 * Tests the view object that GrViewGetCurrent builds from the projection and view transform slots.
 * The same object comes back while only the world slot changes, and a new one is built once the
 * projection or camera slot changes. Views are reference counted: the last release parks one on a
 * free list, the next build takes it back, and device teardown destroys what is parked. Further
 * cases check frustum planes and corners and per-quad occluder planes against GLM, the row-vector
 * device matrices and back-end view matrices, and the fatal exits on misuse.
 */
#include "GrGlmSupport.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "GrView.h"
#include "GrViewLocal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

namespace {

using GrTest::Devices;

// A null-back-end device for the views; its teardown destroys the free
// views.
class GrView : public testing::Test {
protected:
    // Resetting on both sides keeps one case's camera or projection out of the next case's view.
    void SetUp() override { GrTest::ResetTransformSlots(); }
    void TearDown() override { GrTest::ResetTransformSlots(); }
    // Members are destroyed in reverse order, so the devices tear down, destroying free views,
    // while the back-end double still exists.
    GrBackEndDouble backEnd;
    Devices devices;
};

glm::vec3 G(Vec3 v) { return {v.x, v.y, v.z}; }

// The expected plane through a, b and c, from GLM: normal of (c - b) x (a - b).
glm::vec4 ExpectedPlane(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // A point on the plane gives dot(n, p) + d = 0, and points on the side n faces give positive
    // values.
    glm::vec3 n = glm::normalize(glm::cross(c - b, a - b));
    return {n, -glm::dot(n, a)};
}

// Normals are made unit by the estimate: good to about 8 bits.
void ExpectPlaneNear(glm::vec4 expected, const GrPlane actual, float scale) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 5e-3f);
    // The plane offset carries the normal's error times the distance from the origin, so its
    // tolerance grows with scale: 0.5 for kFar = 100.
    EXPECT_NEAR(expected[3], actual[3], 5e-3f * scale);
}

// The x and y extents of the far rectangle in camera space: corners (-3, -2) to (4, 2.5).
const float kRect[4] = {-3, -2, 4, 2.5f};
const float kFar = 100;
const glm::vec3 kEye(5, -2, 7), kTarget(-1, 3, 0);

void SetCamera() {
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {kEye.x, kEye.y, kEye.z}, {kTarget.x, kTarget.y, kTarget.z}, {0, 0, 1});
}

glm::mat4 GlmCamera() {
    // Our look-at has the camera looking along +z in camera space.
    glm::mat4 m = glm::lookAtLH(kEye, kTarget, glm::vec3(0, 0, 1));
    return m;
}

// Moving the world slot keeps the cached view; only a camera change replaces it.
TEST_F(GrView, TheCacheHoldsUntilTheProjectionOrCameraChanges) {
    devices.Add();
    ::GrView* first = GrViewGetCurrent();
    EXPECT_EQ(first, GrViewGetCurrent());
    EXPECT_EQ(uint32_t(kGrIdView), first->type);
    GrTransformTranslate(kGrTransformWorld, {1, 0, 0});
    EXPECT_EQ(first, GrViewGetCurrent());
    GrViewAddRef(first);
    GrTransformTranslate(kGrTransformView, {1, 0, 0});
    ::GrView* second = GrViewGetCurrent();
    EXPECT_NE(first, second);
    // Translation is stored in the fourth column of each matrix row, so x = 1 shows in m[0][3].
    EXPECT_EQ(1.0f, second->view.m[0][3]);
    EXPECT_EQ(0.0f, first->view.m[0][3]);
    GrViewRelease(first);
}

TEST_F(GrView, AHolderKeepsItsPlanesAcrossACameraChange) {
    devices.Add();
    GrTransformFrustum(kGrTransformProjection, kRect, kFar);
    ::GrView* held = GrViewGetCurrent();
    GrViewAddRef(held);
    GrPlane before[5];
    Vec3 points[5];
    GrViewGetFrustum(held, before, points);
    GrTransformRotate(kGrTransformView, {0, 1, 0}, 0.5f);
    ::GrView* now = GrViewGetCurrent();
    ASSERT_NE(held, now);
    GrPlane after[5], newPlanes[5];
    GrViewGetFrustum(held, after, points);
    // The held view's planes are frozen even though the rotated camera gives the new view
    // different planes.
    EXPECT_EQ(0, memcmp(before, after, sizeof before));
    GrViewGetFrustum(now, newPlanes, points);
    EXPECT_NE(0, memcmp(before, newPlanes, sizeof before));
    GrViewRelease(held);
}

TEST_F(GrView, TheLastReleaseRecyclesTheObject) {
    devices.Add();
    ::GrView* view = GrViewGetCurrent();
    uint32_t id = view->id;
    EXPECT_NE(kGrIdNone, id);
    Vec3 quad[4] = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    GrTransformAddOccluders(1, quad);
    // Each quad gives five planes of four floats: 20 floats for one quad.
    ASSERT_EQ(20u, view->occluders.count);
    uint32_t capacity = view->occluders.capacity;
    GrViewAddRef(view);
    GrTransformTranslate(kGrTransformView, {0, 0, 1});  // the cache lets go
    // Once the cache lets go, only the AddRef taken above holds the view.
    EXPECT_EQ(1, view->RefCount());
    EXPECT_EQ(nullptr, GrViewFirstFree());
    GrViewRelease(view);
    EXPECT_EQ(view, GrViewFirstFree());
    // A parked view keeps a count of 1, its id is no longer live, and its occluders are emptied
    // while their capacity stays for reuse.
    EXPECT_EQ(1, view->RefCount());
    EXPECT_EQ(kGrIdNone, view->id);
    EXPECT_EQ(uint32_t(kGrIdTypeCount), view->type);
    EXPECT_FALSE(GrIdIsLive(kGrIdView, id));
    EXPECT_EQ(0u, view->occluders.count);
    EXPECT_EQ(capacity, view->occluders.capacity);
    // The next build takes it back.
    EXPECT_EQ(view, GrViewGetCurrent());
    EXPECT_EQ(nullptr, GrViewFirstFree());
    EXPECT_EQ(uint32_t(kGrIdView), view->type);
    EXPECT_EQ(1.0f, view->view.m[2][3]);
}

TEST_F(GrView, TheFrustumOfAPerspectiveView) {
    devices.Add();
    SetCamera();
    GrTransformFrustum(kGrTransformProjection, kRect, kFar);
    ::GrView* view = GrViewGetCurrent();
    GrPlane planes[5];
    Vec3 points[5];
    GrViewGetFrustum(view, planes, points);
    // Camera space: the eye at 0, the far corners on the rectangle at F.
    glm::mat4 toWorld = glm::inverse(GlmCamera());
    // points[0] is the eye; points 1 to 4 are the far corners, going round the rectangle.
    glm::vec3 p[5] = {glm::vec3(0), {kRect[0], kRect[1], kFar}, {kRect[2], kRect[1], kFar},
                      {kRect[2], kRect[3], kFar}, {kRect[0], kRect[3], kFar}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        p[i] = glm::vec3(toWorld * glm::vec4(p[i], 1));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[i][c], G(points[i])[c], 1e-3f);
    }
    // Planes 0 to 3 are the sides through the eye and two neighbouring far corners; plane 4 is the
    // far plane.
    static const int kTriples[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        ExpectPlaneNear(ExpectedPlane(p[kTriples[k][0]], p[kTriples[k][1]], p[kTriples[k][2]]), planes[k], kFar);
        // The eye and the target lie inside: on the negative side.
        glm::vec4 pl(planes[k][0], planes[k][1], planes[k][2], planes[k][3]);
        EXPECT_LT(glm::dot(pl, glm::vec4(kTarget, 1)), 0);
    }
    // Depth: from (0, 0, F/1024) of camera space to the far corners' centroid.
    glm::vec3 nearPoint(toWorld * glm::vec4((kRect[0] + kRect[2]) / 2048, (kRect[1] + kRect[3]) / 2048, kFar / 1024, 1));
    glm::vec3 centroid = (p[1] + p[2] + p[3] + p[4]) * 0.25f;
    uint32_t id;
    const GrPlane* cullPlanes;
    float depth;
    uint32_t occluderCount;
    const GrPlane* occluders;
    GrViewGetCullData(view, &id, &cullPlanes, &depth, &occluderCount, &occluders);
    EXPECT_NEAR(glm::length(centroid - nearPoint), depth, 1e-3f);
    EXPECT_EQ(view->id, id);
    EXPECT_EQ(0u, occluderCount);
    EXPECT_EQ(0, memcmp(planes, cullPlanes, sizeof planes));
}

TEST_F(GrView, TheFrustumOfAnOrthographicView) {
    devices.Add();
    GrTransformOrtho(kGrTransformProjection, kRect, 50);
    ::GrView* view = GrViewGetCurrent();
    GrPlane planes[5];
    Vec3 points[5];
    GrViewGetFrustum(view, planes, points);
    // There is no eye point in an orthographic view, so points[0] is the centre of the near
    // rectangle at z = 0, and the near corners q fix the side planes.
    float x0 = kRect[0], y0 = kRect[1], x1 = kRect[2], y1 = kRect[3];
    glm::vec3 p[5] = {{(x0 + x1) / 2, (y0 + y1) / 2, 0}, {x0, y0, 50}, {x1, y0, 50}, {x1, y1, 50}, {x0, y1, 50}};
    glm::vec3 q[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[i][c], G(points[i])[c], 1e-4f);
    static const int kTriples[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ExpectPlaneNear(ExpectedPlane(p[kTriples[k][0]], p[kTriples[k][1]], q[kTriples[k][2]]), planes[k], 50);
    }
    ExpectPlaneNear(ExpectedPlane(p[3], p[4], p[1]), planes[4], 50);
    // The sides face outwards: x < x0 is outside the left plane.
    EXPECT_GT(planes[0][0] * (x0 - 1) + planes[0][3], 0);
    // z = 60 lies beyond the far plane at 50.
    EXPECT_GT(planes[4][2] * 60 + planes[4][3], 0);
}

TEST_F(GrView, OccludersGiveFivePlanesPerQuad) {
    devices.Add();
    SetCamera();
    // Two quads between the eye and the target; the second is wound the
    // other way round, so the eye sees it from behind.
    glm::vec3 toward = glm::normalize(kTarget - kEye);
    glm::vec3 side = glm::normalize(glm::cross(toward, glm::vec3(0, 0, 1)));
    glm::vec3 up = glm::cross(side, toward);
    glm::vec3 centre = kEye + toward * 4.0f;
    glm::vec3 c[4] = {centre - side - up, centre + side - up, centre + side + up, centre - side + up};
    Vec3 quads[8];
    for (int i = 0; i < 4; ++i) {
        quads[i] = {c[i].x, c[i].y, c[i].z};
        // The second quad takes the corners in reverse order, so its winding is flipped.
        quads[4 + i] = {c[3 - i].x, c[3 - i].y, c[3 - i].z};
    }
    GrTransformAddOccluders(2, quads);
    ::GrView* view = GrViewGetCurrent();
    ASSERT_EQ(40u, view->occluders.count);
    auto* planes = reinterpret_cast<const GrPlane*>(view->occluders.data);
    for (int quad = 0; quad < 2; ++quad) {
        SCOPED_TRACE(quad);
        glm::vec3 corner[4];
        for (int i = 0; i < 4; ++i)
            corner[i] = quad == 0 ? c[i] : c[3 - i];
        glm::vec3 n = glm::normalize(glm::cross(corner[2] - corner[1], corner[0] - corner[1]));
        // The sign turns each plane so the eye is on its positive side; for the reversed quad the
        // raw normal faces away from the eye.
        float sign = glm::dot(n, kEye - corner[0]) < 0 ? -1.0f : 1.0f;
        EXPECT_EQ(quad == 0 ? 1.0f : -1.0f, sign);  // the second is seen from behind
        ExpectPlaneNear(sign * glm::vec4(n, -glm::dot(n, corner[0])), planes[5 * quad], 10);
        for (int i = 0; i < 4; ++i) {
            glm::vec3 a = corner[i], b = corner[(i + 1) % 4];
            // Each edge plane passes through the eye and one quad edge.
            glm::vec3 e = glm::normalize(glm::cross(b - a, kEye - a));
            ExpectPlaneNear(sign * glm::vec4(e, -glm::dot(e, kEye)), planes[5 * quad + 1 + i], 10);
        }
        // The target, hidden behind the quad, is inside all five planes.
        for (int i = 0; i < 5; ++i) {
            const float* pl = planes[5 * quad + i];
            EXPECT_LT(pl[0] * kTarget.x + pl[1] * kTarget.y + pl[2] * kTarget.z + pl[3], 0) << i;
        }
    }
    // A second call replaces the planes of the first.
    GrPlane second[5];
    // Copy the second quad's planes, then check that one call with that quad alone leaves exactly
    // them.
    memcpy(second, planes + 5, sizeof second);
    GrTransformAddOccluders(1, quads + 4);
    ASSERT_EQ(20u, view->occluders.count);
    EXPECT_EQ(0, memcmp(second, view->occluders.data, sizeof second));
}

// Device forms of a homogeneous point: row vector times D.
glm::vec4 Device(const float d[4][4], glm::vec4 p) {
    glm::vec4 out(0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c] += p[r] * d[r][c];
    return out;
}

TEST_F(GrView, DeviceForms) {
    GrXform m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, kGrXformOrtho};
    float d[4][4];
    GrXformToDeviceMatrix(&m, d);
    // The three stored rows become columns, and the implicit fourth row (0, 0, 0, 1) becomes the
    // last column.
    const float kTransposed[4][4] = {{1, 5, 9, 0}, {2, 6, 10, 0}, {3, 7, 11, 0}, {4, 8, 12, 1}};
    EXPECT_EQ(0, memcmp(kTransposed, d, sizeof d));
    GrXformToDeviceTexMatrix(&m, d);
    // The texture form keeps only the x and y rows, with the translation moved into the third row
    // for 2D coordinates.
    const float kTexture[4][4] = {{1, 5, 0, 0}, {2, 6, 0, 0}, {4, 8, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(0, memcmp(kTexture, d, sizeof d));

    // A frustum: z = F/1024 goes to depth 0, z = F to depth 1.
    const float kOffCentre[4] = {-3, -1, 5, 2};
    for (float far : {1.0f, 100.0f, 5000.0f}) {
        SCOPED_TRACE(far);
        GrTransformIdentity(kGrTransformProjection);
        GrTransformFrustum(kGrTransformProjection, kOffCentre, far);
        GrXformToDeviceProjection(GrTransformGetCurrent(kGrTransformProjection), d);
        // This column makes w equal to the camera-space z, which is why the far point's w is far.
        EXPECT_EQ(1.0f, d[2][3]);
        EXPECT_EQ(0.0f, d[0][3]);
        EXPECT_EQ(0.0f, d[1][3]);
        EXPECT_EQ(0.0f, d[3][3]);
        glm::vec4 nearPoint = Device(d, {0.5f, 0.25f, far / 1024, 1});
        glm::vec4 farPoint = Device(d, {0.5f, 0.25f, far, 1});
        EXPECT_NEAR(0.0f, nearPoint.z / nearPoint.w, 1e-5f);
        EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-5f);
        EXPECT_NEAR(far, farPoint.w, far * 1e-6f);
        // GrTransformProject does the same product in place.
        float v[2][4] = {{0.5f, 0.25f, far / 1024, 1}, {0.5f, 0.25f, far, 1}};
        GrTransformProject(2, v);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(nearPoint[c], v[0][c], 1e-5f * (1 + std::fabs(nearPoint[c])));
            EXPECT_NEAR(farPoint[c], v[1][c], 1e-5f * (1 + std::fabs(farPoint[c])));
        }
    }
}

TEST(GrViewDeathTest, MalformedProjectionsAreFatal) {
    float d[4][4];
    GrXform m23 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0.25f}}, 6};
    // The xform has a malformed z row; both matrices must exit with code 1 and a message naming
    // GrViewDdi.cpp.
    EXPECT_EXIT(GrXformToDeviceProjection(&m23, d), testing::ExitedWithCode(1), "GrViewDdi\\.cpp");
    GrXform m22 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}, 6};
    EXPECT_EXIT(GrXformToDeviceProjection(&m22, d), testing::ExitedWithCode(1), "GrViewDdi\\.cpp");
}

TEST_F(GrView, ViewMatricesForTheBackEnd) {
    devices.Add();
    SetCamera();
    GrTransformFrustum(kGrTransformProjection, kRect, kFar);
    ::GrView* view = GrViewGetCurrent();
    float v[4][4], p[4][4], eye[3];
    DdiGetViewMatrices(view->id, v, p, eye);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(kEye[c], eye[c], 1e-4f);
    float expected[4][4];
    GrXformToDeviceMatrix(&view->view, expected);
    EXPECT_EQ(0, memcmp(expected, v, sizeof v));
    GrXformToDeviceProjection(&view->projection, expected);
    EXPECT_EQ(0, memcmp(expected, p, sizeof p));

    // An orthographic view is transposed plainly; a scaled camera's position
    // is divided by the squared scale.
    GrTransformIdentity(kGrTransformProjection);
    GrTransformOrtho(kGrTransformProjection, kRect, 50);
    // Scale 2 with translation (6, -4, 2): eye = -t / 2 = (-3, 2, -1), matching the checks below.
    GrXform scaled = {{{2, 0, 0, 6}, {0, 2, 0, -4}, {0, 0, 2, 2}}, kGrXformScaled};
    GrTransformSet(kGrTransformView, &scaled);
    // This forces the next GrViewGetCurrent to build a fresh view from the new slots.
    GrViewDropCache();
    view = GrViewGetCurrent();
    DdiGetViewMatrices(view->id, v, p, eye);
    // The orthographic projection is expected to be the plain transposed device matrix.
    GrXformToDeviceMatrix(&view->projection, expected);
    EXPECT_EQ(0, memcmp(expected, p, sizeof p));
    // 2 x + t = 0.
    EXPECT_FLOAT_EQ(-3.0f, eye[0]);
    EXPECT_FLOAT_EQ(2.0f, eye[1]);
    EXPECT_FLOAT_EQ(-1.0f, eye[2]);
}

// No device has been added, so building a view is fatal.
void ViewWithoutDevice() { GrViewGetCurrent(); }

void UnknownViewId() {
    // Sends the log to stderr so that EXPECT_EXIT can match the message.
    LogAddSink(GrTest::LogToStderr);
    float v[4][4], p[4][4], eye[3];
    // No view is registered under id 0.
    DdiGetViewMatrices(0, v, p, eye);
}

void NonUniformCamera() {
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    // A camera with a non-uniform scale is refused inside GrTransform.cpp.
    GrXform stretched = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}}, kGrXformScaled | kGrXformNonUniform};
    GrTransformSet(kGrTransformView, &stretched);
    GrViewDropCache();
    GrViewGetCurrent();
}

TEST(GrViewDeathTest, MisuseIsFatal) {
    EXPECT_EXIT(ViewWithoutDevice(), testing::ExitedWithCode(1), "GrView\\.cpp");
    EXPECT_EXIT(UnknownViewId(), testing::ExitedWithCode(1), "Dereferenced id object of type 3 is null\\.");
    EXPECT_EXIT(NonUniformCamera(), testing::ExitedWithCode(1), "GrTransform\\.cpp");
}

void ReleasedAfterShutdown() {
    ::GrView* view;
    {
        GrBackEndDouble backEnd;
        Devices devices;
        devices.Add();
        view = GrViewGetCurrent();
        GrViewAddRef(view);
    }
    // The device teardown dropped the cache's reference; the last one
    // parks the view on the free list, where nobody will destroy it.
    GrViewRelease(view);
    // Exiting with 0 would pass only if the exit-time check let the parked view go; the test
    // expects code 1.
    exit(0);
}

TEST(GrViewDeathTest, AFreeListLeftAtExitIsFatal) {
    EXPECT_EXIT(ReleasedAfterShutdown(), testing::ExitedWithCode(1), "GrView\\.cpp");
}

// The fixture's own devices never call Add, so the local Devices is the last device.
TEST_F(GrView, ShutdownDestroysEveryFreeObject) {
    {
        Devices local;
        local.Add();
        ::GrView* a = GrViewGetCurrent();
        GrViewAddRef(a);
        GrTransformTranslate(kGrTransformView, {1, 0, 0});
        ::GrView* b = GrViewGetCurrent();
        ASSERT_NE(a, b);
        // The cache still holds b, so releasing a parks it on the free list.
        GrViewRelease(a);
        EXPECT_EQ(a, GrViewFirstFree());
    }
    // The last device took the cached view and the free one with it.
    EXPECT_EQ(nullptr, GrViewFirstFree());
}

}  // namespace
