/*
 * Tests the transform slots. Each slot holds a current record over a stack of pushed ones: a push
 * saves the current record so the next edit works on a copy, and pop, restore and pop-inverse
 * return to a saved record. Editing operations are compared with matrices built by GLM, and the
 * slot's flags are checked alongside. Slot 0, the projection, keeps an inverse that random
 * sequences, restores and pop-inverses must keep consistent, while Set leaves it unchanged;
 * changes to slots 0 and 1 drop the cached view. Death tests expect bad arguments, stack and pool
 * overflow, and operations a slot refuses to exit with code 1 naming GrTransform.cpp. The last
 * test requires bit-identical results under reduced x87 precision.
 */
#include "GrBound.h"
#include "GrDevice.h"
#include "GrFvf.h"
#include "GrGlmSupport.h"
#include "GrTransform.h"
#include "GrTestSupport.h"
#include "GrView.h"
#include "OsFpu.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The slots are process state: every test starts from depth 0 and an
// identity on every slot.
class GrTransform : public testing::Test {
protected:
    // Resets both before and after, so a failing test's pushes or edits never reach the next test.
    void SetUp() override { GrTest::ResetTransformSlots(); }
    void TearDown() override { GrTest::ResetTransformSlots(); }
};
using GrTransformDeathTest = GrTransform;

glm::vec3 ToGlm(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromGlm(glm::vec3 v) { return {v.x, v.y, v.z}; }

// Compares component by component with an absolute tolerance.
void ExpectVecNear(glm::vec3 expected, Vec3 actual, float tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Treats p as a point (w = 1) and drops the resulting w.
glm::vec3 Apply(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1)); }

// Our rotation turns the other way round from GLM's: the transpose.
glm::mat4 GlmRotation(Vec3 axis, float radians) { return glm::rotate(glm::mat4(1.0f), -radians, ToGlm(axis)); }

// Every slot must start at depth 0 with an identity record.
TEST_F(GrTransform, StartsAtIdentity) {
    GrXform identity;
    GrMatrixIdentity(&identity);
    for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        GrExpectSame(identity, *GrTransformGetCurrent(slot));
        EXPECT_EQ(0u, GrTransformGetDepth(slot));
    }
}

// Twenty-nine pushes are allowed on one slot, and one pop with a count of 29 returns to depth 0.
TEST_F(GrTransform, PushesUpTo29Levels) {
    for (uint32_t i = 1; i <= 29; ++i) {
        GrTransformPush(2);
        EXPECT_EQ(i, GrTransformGetDepth(2));
    }
    GrTransformPop(2, 29);
    EXPECT_EQ(0u, GrTransformGetDepth(2));
}

// Each EXPECT_EXIT statement runs in a child process, so its pushes do not carry into the next
// check or the rest of the test. The refusals are a 30th push, a pop of 0 levels, popping 3 from
// depth 2, and any pop, pop-inverse or restore deeper than the current depth.
TEST_F(GrTransformDeathTest, StackAndPoolLimits) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 30; ++i)
                GrTransformPush(2);
        },
        testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformPop(2, 0), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(
        {
            GrTransformPush(2);
            GrTransformPush(2);
            GrTransformPop(2, 3);
        },
        testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformPop(0, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformPopInverse(2), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformRestore(2, 2), testing::ExitedWithCode(1), "GrTransform.cpp");
    // 96 records a slot: record 0 and the identity's record 1 leave 94.
    for (int i = 0; i < 94; ++i)
        GrTransformRotate(2, {0, 0, 1}, 0.01f);
    EXPECT_EXIT(GrTransformRotate(2, {0, 0, 1}, 0.01f), testing::ExitedWithCode(1), "GrTransform.cpp");
    // Slot 5 is refused by both an edit and a query.
    EXPECT_EXIT(GrTransformIdentity(5), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformGetCurrent(5), testing::ExitedWithCode(1), "GrTransform.cpp");
}

// Operations multiply on the right, so translate then rotate is T × R, as in the GLM expectation.
// A pop of 2 from depth 3 leaves depth 1, with the record saved by the second push current.
TEST_F(GrTransform, PopMakesTheDeepestPushCurrent) {
    GrTransformTranslate(2, {1, 2, 3});
    GrXform first = *GrTransformGetCurrent(2);
    GrTransformPush(2);
    GrTransformRotate(2, {0, 1, 0}, 0.5f);
    GrTransformPush(2);
    GrTransformScale(2, 3);
    GrTransformPush(2);
    GrTransformTranslate(2, {4, 0, 0});
    GrTransformPop(2, 2);  // back past two pushes: the matrix of the second push
    EXPECT_EQ(1u, GrTransformGetDepth(2));
    glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * GlmRotation({0, 1, 0}, 0.5f);
    GrExpectNear(expected, *GrTransformGetCurrent(2), 1e-6f);
    GrTransformPop(2, 1);
    GrExpectSame(first, *GrTransformGetCurrent(2));
}

// Identity after a push replaces only the working record. The pushed one survives, and the pop
// returns it.
TEST_F(GrTransform, IdentityAfterPushKeepsThePushedRecord) {
    GrTransformRotate(2, {1, 0, 0}, 0.3f);
    GrTransformTranslate(2, {5, 6, 7});
    GrXform saved = *GrTransformGetCurrent(2);
    GrTransformPush(2);
    GrTransformIdentity(2);
    GrTransformScale(2, 2);
    GrTransformTranslate(2, {1, 1, 1});
    GrTransformPop(2, 1);
    GrExpectSame(saved, *GrTransformGetCurrent(2));
}

// The first edit after a push moves the current pointer to a copy and leaves the pushed record
// unchanged; further edits change that copy in place. The two translations combine to (1, 2, 0)
// after the rotation.
TEST_F(GrTransform, TranslateCopiesOnlyAPushedRecord) {
    GrTransformRotate(2, {0, 0, 1}, 1.0f);
    const GrXform* before = GrTransformGetCurrent(2);
    GrXform saved = *before;
    GrTransformPush(2);
    GrTransformTranslate(2, {1, 0, 0});
    const GrXform* copy = GrTransformGetCurrent(2);
    EXPECT_NE(before, copy);
    GrExpectSame(saved, *before);
    GrTransformTranslate(2, {0, 2, 0});
    EXPECT_EQ(copy, GrTransformGetCurrent(2));  // edited in place
    glm::mat4 expected = GlmRotation({0, 0, 1}, 1.0f) * glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 0));
    GrExpectNear(expected, *copy, 1e-6f);
    GrTransformPop(2, 1);
    GrExpectSame(saved, *GrTransformGetCurrent(2));
}

// Restore returns to the record saved by the push but, unlike pop, keeps the depth at 1, so the
// saved record can be returned to again.
TEST_F(GrTransform, RestoreReturnsToThePushAndKeepsIt) {
    GrTransformTranslate(2, {3, 0, 0});
    GrXform saved = *GrTransformGetCurrent(2);
    GrTransformPush(2);
    GrTransformRotate(2, {0, 1, 0}, 0.25f);
    GrTransformRestore(2, 1);
    EXPECT_EQ(1u, GrTransformGetDepth(2));
    GrExpectSame(saved, *GrTransformGetCurrent(2));
    // Still saved: after more work a pop returns to it again.
    GrTransformScale(2, 4);
    GrTransformPop(2, 1);
    GrExpectSame(saved, *GrTransformGetCurrent(2));
}

// The whole record, flags included, is taken as given.
TEST_F(GrTransform, SetCopiesTheRecord) {
    GrXform x = {{{0, 1, 0, 4}, {-1, 0, 0, 5}, {0, 0, 2, 6}}, 0x3};
    GrTransformSet(2, &x);
    GrExpectSame(x, *GrTransformGetCurrent(2));
}

// Slot 1 refuses every scale, frustum, perspective and remap call. Also refused are scales of 0 or
// -1 on slot 2, 10000 on slot 0, a zero axis scale on slot 2, a negative one in ScaleTranslate on
// slot 4, and field-of-view kind 3.
TEST_F(GrTransformDeathTest, ForbiddenOperations) {
    const float rect[4] = {-1, -1, 1, 1};
    EXPECT_EXIT(GrTransformScale(1, 2), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScale3(1, {1, 2, 3}), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScaleTranslate(1, {1, 1, 1}, {0, 0, 0}), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformFrustum(1, rect, 10), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformPerspective(1, kGrFovVertical, 1, 10, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformRemap(1, rect, rect, {0, 0}, {1, 1}, 0), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScale(2, 0), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScale(2, -1), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScale(0, 10000), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScale3(2, {1, 0, 1}), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformScaleTranslate(4, {1, -1, 1}, {0, 0, 0}), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformPerspective(0, 3, 1, 10, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformConvertFov(0, 3, 1, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    // An axis 1.015 long: squared 1.030, beyond 0.02 of 1.
    EXPECT_EXIT(GrTransformRotate(2, {1.015f, 0, 0}, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    // 0.98 squared is 0.9604, also more than 0.02 from 1.
    EXPECT_EXIT(GrTransformRotate(2, {0, 0.98f, 0}, 1), testing::ExitedWithCode(1), "GrTransform.cpp");
    // An up vector 1.011 or 0.989 long.
    EXPECT_EXIT(GrTransformLookAt(1, {0, 0, 0}, {0, 0, 1}, {0, 1.011f, 0}), testing::ExitedWithCode(1),
                "GrTransform.cpp");
    // 1.011 squared is about 1.022 and 0.989 squared about 0.978; both miss 1 by more than 0.02.
    EXPECT_EXIT(GrTransformLookAt(1, {0, 0, 0}, {0, 0, 1}, {0, 0.989f, 0}), testing::ExitedWithCode(1),
                "GrTransform.cpp");
    // The rigid inverse of a non-uniform scale.
    GrTransformScale3(2, {1, 2, 3});
    Vec3 p = {1, 1, 1};
    // Asking for the inverse (second argument 1) of a slot holding a non-uniform scale exits, for
    // points and vectors alike.
    EXPECT_EXIT(GrTransformPoints(2, 1, 1, &p), testing::ExitedWithCode(1), "GrTransform.cpp");
    EXPECT_EXIT(GrTransformVectors(2, 1, 1, &p), testing::ExitedWithCode(1), "GrTransform.cpp");
}

// Within the tolerances the operations go through; the texture and bump
// slots take zero and negative scales.
TEST_F(GrTransform, ToleratedArguments) {
    GrTransformRotate(2, {1.005f, 0, 0}, 0.5f);  // squared 1.010
    // The up vector's 1.009 squared is about 1.018, within 0.02 of 1.
    GrTransformLookAt(1, {0, 0, 0}, {0, 0, 1}, {0, 1.009f, 0});
    GrTransformScale(2, 9999);
    GrTransformScale(3, 0);
    GrTransformScale(3, -2);
    GrTransformScale(3, 20000);
    GrTransformScale3(3, {-1, 0, 2});
    GrTransformScale3(4, {-1, 0, 2});
    GrTransformScaleTranslate(3, {0, -1, 1}, {1, 2, 3});
    // The zero x scale of the last ScaleTranslate leaves m[0][0] at 0 on slot 3.
    EXPECT_EQ(0.0f, GrTransformGetCurrent(3)->m[0][0]);
}

// The flags expected are 0x1 for a rotation, 0x2 for a uniform scale and 0x6 for a non-uniform
// one.
TEST_F(GrTransform, SimpleMatricesMatchGlm) {
    GrTransformRotate(2, {0.6f, 0, 0.8f}, 0.9f);
    GrExpectNear(GlmRotation({0.6f, 0, 0.8f}, 0.9f), *GrTransformGetCurrent(2), 1e-6f);
    EXPECT_EQ(0x1u, GrTransformGetCurrent(2)->flags);
    GrTransformIdentity(2);
    GrTransformScale(2, 2.5f);
    GrExpectNear(glm::scale(glm::mat4(1.0f), glm::vec3(2.5f)), *GrTransformGetCurrent(2), 0);
    EXPECT_EQ(0x2u, GrTransformGetCurrent(2)->flags);
    GrTransformIdentity(2);
    GrTransformScale3(2, {1, 1, 1.005f});  // (y - z)^2 + (x - y)^2 = 0.000025: uniform
    EXPECT_EQ(0x2u, GrTransformGetCurrent(2)->flags);
    GrTransformIdentity(2);
    GrTransformScale3(2, {1, 1, 1.02f});  // 0.0004: not uniform
    EXPECT_EQ(0x6u, GrTransformGetCurrent(2)->flags);
    GrTransformIdentity(2);
    // ScaleTranslate is the translation applied after the scale, T × S, matched exactly.
    GrTransformScaleTranslate(2, {2, 3, 4}, {5, 6, 7});
    GrExpectNear(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)) * glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4)),
                 *GrTransformGetCurrent(2), 0);
    EXPECT_EQ(0x6u, GrTransformGetCurrent(2)->flags);

    glm::vec3 eye(3, -2, 5), target(-1, 4, 0), up(0, 0, 1);
    // Matches GLM's left-handed look-at and is flagged 0x1, like a rotation.
    GrTransformLookAt(1, FromGlm(eye), FromGlm(target), FromGlm(up));
    GrExpectNear(glm::lookAtLH(eye, target, up), *GrTransformGetCurrent(1), 1e-5f);
    EXPECT_EQ(0x1u, GrTransformGetCurrent(1)->flags);

    const float r0[4] = {0, 1, 0, 2}, r1[4] = {-1, 0, 0, 3}, r2[4] = {0, 0, 1, 4};
    GrTransformIdentity(2);
    GrTransformTranslate(2, {1, 0, 0});
    // The three rows multiply the current translation on the right, and the product is flagged
    // 0x1.
    GrTransformMultiply(2, r0, r1, r2);
    glm::mat4 loaded = GrToGlm({{{0, 1, 0, 2}, {-1, 0, 0, 3}, {0, 0, 1, 4}}, 0});
    GrExpectNear(glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)) * loaded, *GrTransformGetCurrent(2), 0);
    EXPECT_EQ(0x1u, GrTransformGetCurrent(2)->flags);
}

// Corners of the rectangle at the far distance go to (+-1, +-1) with clip
// w 1; the near plane is at 1/1024 of the far distance.
TEST_F(GrTransform, Frustum) {
    static const struct {
        float rect[4];
        uint32_t flags;
    } kCases[] = {{{-4, -3, 4, 3}, 0x6}, {{-2, -1, 6, 5}, 0xE}, {{-4, 0, 4, 6}, 0xE}, {{0, -3, 8, 3}, 0xE}};
    const float f = 500;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3]);
        GrTransformIdentity(0);
        GrTransformFrustum(0, c.rect, f);
        const GrXform* m = GrTransformGetCurrent(0);
        EXPECT_EQ(c.flags, m->flags);
        float w = c.rect[2] - c.rect[0], h = c.rect[3] - c.rect[1];
        GrExpectSame({{{2 / w, 0, -(c.rect[2] + c.rect[0]) / (f * w), 0},
                       {0, 2 / h, -(c.rect[3] + c.rect[1]) / (f * h), 0},
                       {0, 0, 1 / f, 0}},
                      c.flags},
                     *m);
        for (int corner = 0; corner < 4; ++corner) {
            float x = c.rect[corner & 1 ? 2 : 0], y = c.rect[corner & 2 ? 3 : 1];
            float nx = corner & 1 ? 1.0f : -1.0f, ny = corner & 2 ? 1.0f : -1.0f;
            Vec3 clip;
            GrXformTransformPoint(m, &clip, {x, y, f});
            ExpectVecNear({nx, ny, 1}, clip, 1e-5f);
            // The clip w is z / F: the near corner divides out to the same place.
            GrXformTransformPoint(m, &clip, {x / 1024, y / 1024, f / 1024});
            ExpectVecNear({nx / 1024, ny / 1024, 1.0f / 1024}, clip, 1e-6f);
            Vec3 world;
            // With the identity view, depth 0 gives the point on the near plane at F / 1024, and
            // depth 1 the point on the far plane.
            GrTransformScreenToWorld(&world, 0, nx, ny);
            ExpectVecNear({x / 1024, y / 1024, f / 1024}, world, 1e-4f);
            GrTransformScreenToWorld(&world, 1, nx, ny);
            ExpectVecNear({x, y, f}, world, 1e-3f);
        }
        float tangents[2];
        // The tangents are half the rect's width and height over F: 4 / 500 and 3 / 500 in the
        // first case.
        GrTransformGetFovTangents(tangents);
        EXPECT_FLOAT_EQ(w / 2 / f, tangents[0]);
        EXPECT_FLOAT_EQ(h / 2 / f, tangents[1]);
    }
}

TEST_F(GrTransform, OrthoMatchesGlm) {
    const float rect[4] = {-3, 1, 5, 7};
    GrTransformOrtho(0, rect, 40);
    GrExpectNear(glm::orthoLH_ZO(-3.0f, 5.0f, 1.0f, 7.0f, 0.0f, 40.0f), *GrTransformGetCurrent(0), 1e-6f);
    // Flagged 22 (0x16). Screen (1, -1) at depth 1 maps to the rect's right and bottom edges at
    // the far distance: (5, 1, 40).
    EXPECT_EQ(22u, GrTransformGetCurrent(0)->flags);
    Vec3 world;
    GrTransformScreenToWorld(&world, 1, 1, -1);
    ExpectVecNear({5, 1, 40}, world, 1e-5f);
}

TEST_F(GrTransform, Remap) {
    const float source[4] = {0, 0, 2, 2}, target[4] = {-1, -1, 1, 1}, wide[4] = {0, 0, 4, 2};
    // The same size, moved: no scale flags.
    GrTransformRemap(2, source, target, {0, 0}, {1, 1}, 0);
    GrExpectSame({{{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, 0}}, 0}, *GrTransformGetCurrent(2));
    GrTransformIdentity(2);
    GrTransformRemap(2, source, target, {0.5f, 0.25f}, {3, 3}, 0);
    GrExpectSame({{{3, 0, 0, -0.5f}, {0, 3, 0, -0.75f}, {0, 0, 1, 0}}, 0x2}, *GrTransformGetCurrent(2));
    GrTransformIdentity(2);
    GrTransformRemap(2, wide, target, {0, 0}, {1, 1}, 1);
    GrExpectSame({{{0.5f, 0, -2, 0}, {0, 1, -1, 0}, {0, 0, 1, 0}}, 0xE}, *GrTransformGetCurrent(2));
    GrTransformIdentity(2);
    GrTransformRemap(2, source, source, {0, 0}, {1, 2}, 1);  // projective without offset: not sheared
    GrExpectSame({{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, 0x6}, *GrTransformGetCurrent(2));
}

// Kind 0 splits the diagonal at no wider than 16:9 but spreads the width by
// the real aspect.
TEST_F(GrTransform, PerspectiveKinds) {
    // For aspect 2, the diagonal is split at 16:9: half-height is t / sqrt(1.778 squared + 1),
    // about t / 2.04, and half-width is twice that. The horizontal and vertical kinds take t as
    // the half-width or half-height and derive the other by the aspect. m[0][0] and m[1][1] are
    // the reciprocals, with no z-column shift.
    const double angle = 1.2, f = 100;
    const double t = std::tan(angle / 2) * f;
    static const struct {
        uint32_t kind;
        double aspect;
    } kCases[] = {{kGrFovDiagonal, 2.0}, {kGrFovDiagonal, 1.5}, {kGrFovHorizontal, 2.0}, {kGrFovVertical, 2.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.aspect);
        double halfHeight, halfWidth;
        if (c.kind == kGrFovDiagonal) {
            double split = std::fmin(c.aspect, 1.777778);
            halfHeight = t / std::sqrt(split * split + 1);
            halfWidth = halfHeight * c.aspect;
        } else if (c.kind == kGrFovHorizontal) {
            halfWidth = t;
            halfHeight = t / c.aspect;
        } else {
            halfHeight = t;
            halfWidth = t * c.aspect;
        }
        GrTransformIdentity(0);
        GrTransformPerspective(0, c.kind, float(angle), float(f), float(c.aspect));
        const GrXform* m = GrTransformGetCurrent(0);
        EXPECT_NEAR(1 / halfWidth, m->m[0][0], 1e-6 / halfWidth);
        EXPECT_NEAR(1 / halfHeight, m->m[1][1], 1e-6 / halfHeight);
        EXPECT_EQ(0.0f, m->m[0][2]);
        EXPECT_EQ(0x6u, m->flags);
    }
}

TEST_F(GrTransform, PerspectiveForTheDevice) {
    GrTest::Devices devices;
    HGrDevice device = devices.Add();
    ASSERT_NE(nullptr, device);
    GrDeviceSetMode(device, 2);
    static const struct {
        uint32_t width, height;
        float aspect;
    } kCases[] = {{1600, 900, 1600.0f / 900}, {800, 600, 800.0f / 600}, {0, 600, 1}, {800, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Settings 10 and 11 take the width and height. The device perspective must equal a
        // vertical-kind perspective at their ratio, or at aspect 1 when either is 0.
        GrDeviceSetSetting(device, 2, 10, c.width);
        GrDeviceSetSetting(device, 2, 11, c.height);
        ASSERT_EQ(c.width, GrDeviceGetCurrentSetting(nullptr, 10));
        ASSERT_EQ(c.height, GrDeviceGetCurrentSetting(nullptr, 11));
        GrTransformIdentity(0);
        GrTransformPerspective(0, kGrFovVertical, 1, 50, c.aspect);
        GrXform expected = *GrTransformGetCurrent(0);
        GrTransformIdentity(0);
        GrTransformPerspectiveForDevice(kGrFovVertical, 1, 50);
        GrExpectSame(expected, *GrTransformGetCurrent(0));
    }
}

// The three measures of one view: tan(H/2) = A tan(V/2) and tan(D/2) =
// sqrt(A^2 + 1) tan(V/2), by the view rectangle's geometry.
TEST_F(GrTransform, ConvertFov) {
    // Kinds 0, 1 and 2 are diagonal, horizontal and vertical, in the order of angles. Converting
    // to the same kind returns the input exactly; other pairs agree within 2e-6.
    for (double aspect : {0.75, 1.0, 16.0 / 9, 2.5}) {
        for (double vertical : {0.3, 1.0, 1.9}) {
            SCOPED_TRACE(testing::Message() << aspect << " " << vertical);
            double tv = std::tan(vertical / 2);
            double angles[3] = {2 * std::atan(std::sqrt(aspect * aspect + 1) * tv), 2 * std::atan(aspect * tv),
                                vertical};
            for (uint32_t from = 0; from < 3; ++from) {
                float given = float(angles[from]);
                EXPECT_EQ(given, GrTransformConvertFov(from, from, given, float(aspect)));
                for (uint32_t to = 0; to < 3; ++to) {
                    if (to == from)
                        continue;
                    EXPECT_NEAR(angles[to], GrTransformConvertFov(from, to, given, float(aspect)), 2e-6)
                        << from << " to " << to;
                }
            }
        }
    }
}

TEST_F(GrTransform, ScreenRayUsesTheEstimate) {
    // The frustum is 4 × 3 at F 10, and the view comes from a look-at. The camera direction (4x,
    // 3y, 10) is taken to world space with w = 0.
    const float rect[4] = {-4, -3, 4, 3};
    GrTransformFrustum(0, rect, 10);
    glm::vec3 eye(1, 2, 3), target(4, 2, -1), up(0, 1, 0);
    GrTransformLookAt(1, FromGlm(eye), FromGlm(target), FromGlm(up));
    glm::mat4 toWorld = glm::inverse(glm::lookAtLH(eye, target, up));
    for (float x : {-1.0f, 0.0f, 0.5f}) {
        for (float y : {-0.25f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << x << " " << y);
            // In camera space the ray runs to (x w/2, y h/2, F).
            glm::vec3 d = glm::vec3(toWorld * glm::vec4(x * 4, y * 3, 10, 0));
            Vec3 ray = GrTransformScreenRay(x, y);
            // The ray is scaled by MathRsqrtEstimate of its squared length. It matches that within
            // 1e-5, and a true normalization only within 1/256.
            float k = MathRsqrtEstimate(glm::dot(d, d));
            ExpectVecNear(d * k, ray, 1e-5f);
            ExpectVecNear(glm::normalize(d), ray, 1.0f / 256);
        }
    }
}

TEST_F(GrTransform, PointsAndVectors) {
    GrTransformTranslate(2, {1, 2, 3});
    GrTransformRotate(2, {0, 0, 1}, 0.5f);
    GrTransformScale(2, 2);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * GlmRotation({0, 0, 1}, 0.5f) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(2));
    const glm::vec3 p(0.5f, -1, 4);
    Vec3 points[2] = {FromGlm(p), FromGlm(p)};
    // The second argument chooses forward (0) or the rigid inverse (1), which divides out the
    // uniform scale. Both points are transformed, so points[0] must come back to p after the
    // inverse.
    GrTransformPoints(2, 0, 2, points);
    ExpectVecNear(Apply(m, p), points[1], 1e-5f);
    GrTransformPoints(2, 1, 2, points);  // rigid inverse, scale divided out
    ExpectVecNear(p, points[0], 1e-5f);
    Vec3 vectors[1] = {FromGlm(p)};
    // Vectors skip the translation (w = 0).
    GrTransformVectors(2, 0, 1, vectors);
    ExpectVecNear(glm::vec3(m * glm::vec4(p, 0)), vectors[0], 1e-5f);
    GrTransformVectors(2, 1, 1, vectors);
    ExpectVecNear(p, vectors[0], 1e-5f);

    GrXform record = *GrTransformGetCurrent(2);
    Vec3 out;
    GrXformTransformPoint(&record, &out, FromGlm(p));
    ExpectVecNear(Apply(m, p), out, 1e-5f);
    // A copied record maps points forward and back the same way, with the output aliasing the
    // input.
    GrXformInverseTransformPoint(&record, &out, out);
    ExpectVecNear(p, out, 1e-5f);
}

TEST_F(GrTransform, StripOnTheSlot) {
    GrTransformTranslate(2, {1, 2, 3});
    GrTransformRotate(2, {0, 1, 0}, 0.5f);
    GrTransformScale(2, 2);
    const GrXform* before = GrTransformGetCurrent(2);
    // On an unpushed record the strip works in place and leaves only the translation (1, 2, 3).
    GrTransformStrip(2, 0x6);
    EXPECT_EQ(before, GrTransformGetCurrent(2));  // in place
    GrExpectSame({{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}, 0}, *GrTransformGetCurrent(2));
    GrTransformPush(2);
    // After a push, the pushed record still holds z translation 3 and the copy holds 0.
    GrTransformStrip(2, 0x1);  // a pushed record is copied first
    EXPECT_NE(before, GrTransformGetCurrent(2));
    EXPECT_EQ(3.0f, before->m[2][3]);
    EXPECT_EQ(0.0f, GrTransformGetCurrent(2)->m[2][3]);
}

TEST_F(GrTransform, ViewInverseAndPopInverse) {
    glm::vec3 eye(2, 3, -4), target(0, 1, 5), up(0, 0, 1);
    GrTransformLookAt(1, FromGlm(eye), FromGlm(target), FromGlm(up));
    glm::mat4 view = glm::lookAtLH(eye, target, up);
    GrTransformTranslate(2, {1, 1, 1});
    // The slot is right-multiplied by the inverse of slot 1's look-at.
    GrTransformMultiplyViewInverse(2);
    GrExpectNear(glm::translate(glm::mat4(1.0f), glm::vec3(1)) * glm::inverse(view), *GrTransformGetCurrent(2), 1e-5f);

    // What was applied since the push, undone: rigid and not.
    GrTransformIdentity(2);
    GrTransformTranslate(2, {4, 0, 1});
    GrTransformPush(2);
    GrTransformRotate(2, {1, 0, 0}, 0.7f);
    GrTransformTranslate(2, {0, 2, 0});
    // Leaves the inverse of only what was applied since the push, not the pushed translation times
    // it, and drops the depth by one.
    GrTransformPopInverse(2);
    glm::mat4 applied = GlmRotation({1, 0, 0}, 0.7f) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 2, 0));
    GrExpectNear(glm::inverse(applied), *GrTransformGetCurrent(2), 1e-5f);
    EXPECT_EQ(0u, GrTransformGetDepth(2));

    GrTransformIdentity(2);
    GrTransformPush(2);
    // -0.5 + 1 is 0.5. The non-uniform scale makes this the non-rigid case.
    GrTransformScale3(2, {1, 2, -0.5f + 1});
    GrTransformRotate(2, {0, 0, 1}, 0.3f);
    GrTransformPopInverse(2);
    applied = glm::scale(glm::mat4(1.0f), glm::vec3(1, 2, 0.5f)) * GlmRotation({0, 0, 1}, 0.3f);
    GrExpectNear(glm::inverse(applied), *GrTransformGetCurrent(2), 1e-5f);
}

TEST_F(GrTransform, InvertOnTheSlot) {
    // A general matrix (turned, scaled unevenly, moved), a mirror and a
    // singular one, each checked against GLM's inverse.
    GrTransformTranslate(2, {3, -1, 2});
    GrTransformRotate(2, {0, 0.6f, 0.8f}, 0.9f);
    GrTransformScale3(2, {2, 0.5f, 4});
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(3, -1, 2)) * GlmRotation({0, 0.6f, 0.8f}, 0.9f) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(2, 0.5f, 4));
    GrTransformPush(2);
    // Inversion after a push writes to a copy, so the pop brings back m.
    GrTransformInvert(2);  // the pushed record stays as it was
    GrExpectNear(glm::inverse(m), *GrTransformGetCurrent(2), 1e-5f);
    GrTransformPop(2, 1);
    GrExpectNear(m, *GrTransformGetCurrent(2), 1e-5f);

    GrTransformIdentity(2);
    const float r0[4] = {-1, 0, 0, 5}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0};
    GrTransformMultiply(2, r0, r1, r2);
    GrTransformInvert(2);
    glm::mat4 mirror(1.0f);
    mirror[0][0] = -1;
    mirror[3][0] = 5;
    // The mirror (x negated, then moved by 5) is its own inverse.
    GrExpectNear(glm::inverse(mirror), *GrTransformGetCurrent(2), 1e-6f);

    GrTransformIdentity(2);
    // A zero third row makes the matrix singular, and inverting it leaves every element zero.
    const float flat[4] = {0, 0, 0, 1};
    GrTransformMultiply(2, r0, r1, flat);
    GrTransformInvert(2);
    for (const auto& row : GrTransformGetCurrent(2)->m)
        for (float v : row)
            EXPECT_EQ(0.0f, v);
}

TEST_F(GrTransformDeathTest, InvertIsRefusedOnTheProjection) {
    // The projection slot keeps its own inverse and refuses Invert.
    EXPECT_EXIT(GrTransformInvert(kGrTransformProjection), testing::ExitedWithCode(1), "GrTransform.cpp");
}

// The projection keeps its inverse beside it. Its rows come out exactly
// through the inverse queries of unit vectors and of the origin; the product
// with the projection must be the identity within float precision: a few
// roundings of each term, so the bound scales with the terms' sizes.
void ExpectInverseHolds(double tolerance) {
    Vec3 columns[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, origin = {0, 0, 0};
    // Inverse-transformed unit vectors give the inverse's first three columns, since vectors
    // ignore translation; the origin gives its translation column.
    GrTransformVectors(0, 1, 3, columns);
    GrTransformPoints(0, 1, 1, &origin);
    double inverse[3][4];
    for (int i = 0; i < 3; ++i) {
        inverse[i][0] = (&columns[0].x)[i];
        inverse[i][1] = (&columns[1].x)[i];
        inverse[i][2] = (&columns[2].x)[i];
        inverse[i][3] = (&origin.x)[i];
    }
    const GrXform* m = GrTransformGetCurrent(0);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 4; ++k) {
            // The bound grows with the terms' absolute sizes: terms whose sizes add to 1000 allow
            // 1e-5 × 1001 at tolerance 1e-5.
            double product = k == 3 ? inverse[i][3] : 0, size = k == 3 ? std::fabs(inverse[i][3]) : 0;
            for (int j = 0; j < 3; ++j) {
                product += inverse[i][j] * m->m[j][k];
                size += std::fabs(inverse[i][j] * m->m[j][k]);
            }
            EXPECT_NEAR(i == k ? 1.0 : 0.0, product, tolerance * (1 + size)) << "row " << i << " column " << k;
        }
    }
}

TEST_F(GrTransform, ProjectionInverseFollowsEveryOperation) {
    // Seed 540 makes every run draw the same 40 sequences of 12 random operations. The letters
    // ('a' + op) traced so far name a failing sequence's steps, and the inverse is checked after
    // every step.
    std::mt19937 random(540);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int sequence = 0; sequence < 40; ++sequence) {
        SCOPED_TRACE(sequence);
        // Each sequence starts from identity slots at depth 0.
        GrTest::ResetTransformSlots();
        std::string steps;
        for (int step = 0; step < 12; ++step) {
            int op = std::uniform_int_distribution<int>(0, 10)(random);
            steps += char('a' + op);
            SCOPED_TRACE(steps);
            switch (op) {
            case 0: GrTransformIdentity(0); break;
            case 1:
                // Depth stays under 8, well inside the 29 limit, and pops happen only when
                // something is pushed.
                if (GrTransformGetDepth(0) < 8)
                    GrTransformPush(0);
                break;
            case 2:
                if (GrTransformGetDepth(0))
                    GrTransformPop(0, 1);
                break;
            case 3: {
                GrXform rigid = GrFromGlm(GrRandomRigid(random), 0);
                GrTransformMultiply(0, rigid.m[0], rigid.m[1], rigid.m[2]);
                break;
            }
            case 4: {
                // Adding 0.01 keeps the axis away from zero before normalizing.
                glm::vec3 axis = glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) + 0.01f);
                GrTransformRotate(0, FromGlm(axis), unit(random) * 3);
                break;
            }
            // Scales lie in [0.5, 2.5), always positive.
            case 5: GrTransformScale(0, 1.5f + unit(random)); break;
            case 6: GrTransformTranslate(0, {unit(random) * 3, unit(random) * 3, unit(random) * 3}); break;
            case 7: {
                glm::vec3 eye(unit(random), unit(random), unit(random));
                // The target is 2 further in z, so the view direction is never parallel to the up
                // vector (0, 1, 0).
                glm::vec3 target = eye + glm::vec3(unit(random), unit(random), 2);
                GrTransformLookAt(0, FromGlm(eye), FromGlm(target), {0, 1, 0});
                break;
            }
            case 8: {
                // Left and bottom lie in [-3, -1] and right and top in [1, 3], so the rectangle is
                // never empty; far distances lie in [2, 6].
                float rect[4] = {-2 + unit(random), -2 + unit(random), 2 + unit(random), 2 + unit(random)};
                GrTransformFrustum(0, rect, 4 + 2 * unit(random));
                break;
            }
            case 9: {
                float rect[4] = {-2 + unit(random), -2 + unit(random), 2 + unit(random), 2 + unit(random)};
                GrTransformOrtho(0, rect, 4 + 2 * unit(random));
                break;
            }
            case 10: {
                // The minimums lie in [-1, 1] and the maximums in [2, 4], so neither rectangle is
                // empty. The generator's low bit picks the last argument.
                float source[4] = {unit(random), unit(random), 3 + unit(random), 3 + unit(random)};
                float target[4] = {unit(random), unit(random), 3 + unit(random), 3 + unit(random)};
                GrTransformRemap(0, source, target, {unit(random), unit(random)}, {1 + unit(random) / 2, 1},
                                 random() & 1);
                break;
            }
            }
            ExpectInverseHolds(1e-5);
        }
    }
}

TEST_F(GrTransform, RestoreAndPopInverseKeepTheProjectionInverse) {
    // Restore, a rigid pop-inverse, a general one after a nested frustum, and a multiply by the
    // view inverse must each keep the projection's inverse consistent.
    const float rect[4] = {-1, -2, 3, 2};
    GrTransformFrustum(0, rect, 8);
    GrTransformPush(0);
    GrTransformRotate(0, {0, 1, 0}, 0.4f);
    GrTransformScale(0, 2);
    GrTransformRestore(0, 1);
    ExpectInverseHolds(1e-5);
    GrTransformPush(0);
    GrTransformTranslate(0, {1, 2, 3});
    GrTransformRotate(0, {1, 0, 0}, 0.2f);
    GrTransformPopInverse(0);
    ExpectInverseHolds(1e-5);
    GrTransformPush(0);
    GrTransformFrustum(0, rect, 3);
    GrTransformPopInverse(0);  // the general inverse
    ExpectInverseHolds(1e-5);
    GrTransformLookAt(1, {1, 0, 0}, {0, 0, 5}, {0, 1, 0});
    GrTransformMultiplyViewInverse(0);
    ExpectInverseHolds(1e-5);
}

// The cached view is a snapshot of slots 0 and 1: any change of either
// drops it, nothing else does.
TEST_F(GrTransform, ChangesOfProjectionOrViewDropTheCachedView) {
    const float rect[4] = {-1, -1, 1, 1};
    const float r0[4] = {1, 0, 0, 1}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0};
    static const char* const kNames[] = {"identity", "pop",   "restore", "multiply", "translate",   "rotate",
                                         "look-at",  "ortho", "strip",   "view inverse", "pop inverse"};
    // Every listed operation on slot 0 or 1, after a push and a translate, must raise the drop
    // count. The slots are reset after each.
    for (uint32_t slot : {0u, 1u}) {
        for (int op = 0; op < 11; ++op) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " " << kNames[op]);
            GrTransformPush(slot);
            GrTransformTranslate(slot, {1, 0, 0});
            uint32_t drops = GrViewCacheDrops();
            switch (op) {
            case 0: GrTransformIdentity(slot); break;
            case 1: GrTransformPop(slot, 1); break;
            case 2: GrTransformRestore(slot, 1); break;
            case 3: GrTransformMultiply(slot, r0, r1, r2); break;
            case 4: GrTransformTranslate(slot, {0, 1, 0}); break;
            case 5: GrTransformRotate(slot, {0, 0, 1}, 1); break;
            case 6: GrTransformLookAt(slot, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}); break;
            case 7: GrTransformOrtho(slot, rect, 1); break;
            case 8: GrTransformStrip(slot, 1); break;
            case 9: GrTransformMultiplyViewInverse(slot); break;
            case 10: GrTransformPopInverse(slot); break;
            }
            EXPECT_LT(drops, GrViewCacheDrops());
            GrTest::ResetTransformSlots();
        }
    }
    uint32_t drops = GrViewCacheDrops();
    GrTransformScale(0, 2);
    GrTransformScale3(0, {1, 2, 3});
    GrTransformScaleTranslate(0, {1, 2, 3}, {4, 5, 6});
    GrTransformFrustum(0, rect, 5);
    GrTransformPerspective(0, kGrFovDiagonal, 1, 5, 1.5f);
    GrTransformRemap(0, rect, rect, {1, 0}, {2, 1}, 0);
    // The six scale, frustum, perspective and remap calls must add at least six drops in all.
    EXPECT_LE(drops + 6, GrViewCacheDrops());

    // Other slots, the push and the set leave the cache alone.
    drops = GrViewCacheDrops();
    GrTransformTranslate(2, {1, 0, 0});
    GrTransformRotate(3, {0, 0, 1}, 1);
    GrTransformScale(4, 2);
    GrTransformIdentity(2);
    GrTransformPush(2);
    GrTransformPop(2, 1);
    GrTransformPush(0);
    GrTransformPush(1);
    GrXform x = {{{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}}, 0x2};
    GrTransformSet(0, &x);
    GrTransformSet(1, &x);
    GrTransformSet(2, &x);
    EXPECT_EQ(drops, GrViewCacheDrops());
}

// Set leaves the projection's inverse as it was.
TEST_F(GrTransform, SetLeavesTheProjectionInverse) {
    // Set replaces the current record but not the stored inverse: the point (8, 4, 2) still comes
    // back divided by 4, exactly.
    GrTransformScale(0, 4);
    GrXform x = {{{1, 0, 0, 7}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    GrTransformSet(0, &x);
    GrExpectSame(x, *GrTransformGetCurrent(0));
    Vec3 p = {8, 4, 2};
    GrTransformPoints(0, 1, 1, &p);  // still the inverse of the scale by 4
    ExpectVecNear({2, 1, 0.5f}, p, 0);
}

// Results of one pass over the float work of the transforms, bounds and
// vertex formats, bit for bit.
std::vector<uint32_t> FloatWork() {
    std::vector<uint32_t> bits;
    // Floats are kept as raw bits, so the comparison is exact, with no tolerance.
    auto keep = [&bits](const float* f, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t b;
            std::memcpy(&b, &f[i], 4);
            bits.push_back(b);
        }
    };
    GrTransformIdentity(0);
    // Covers perspective, rotation, look-at and scale on slot 0, then an inverse point, a screen
    // ray, field-of-view conversions, a general inverse, a box bound's radius and a packed unit
    // vector.
    GrTransformPerspective(0, kGrFovDiagonal, 1.1f, 333, 1.6f);
    GrTransformRotate(0, {0.6f, 0, 0.8f}, 0.77f);
    GrTransformLookAt(0, {1, 2, 3}, {-3, 7, 11}, {0, 0, 1});
    GrTransformScale3(0, {1.5f, 0.3f, 2.2f});
    keep(&GrTransformGetCurrent(0)->m[0][0], 12);
    Vec3 p = {0.3f, -7, 2};
    GrTransformPoints(0, 1, 1, &p);
    keep(&p.x, 3);
    Vec3 ray = GrTransformScreenRay(0.3f, -0.6f);
    keep(&ray.x, 3);
    float fov[6];
    for (uint32_t i = 0; i < 6; ++i)
        fov[i] = GrTransformConvertFov(i / 2, (i / 2 + 1 + i % 2) % 3, 1.3f, 1.7f);
    keep(fov, 6);
    GrXform m = *GrTransformGetCurrent(0);
    GrMatrixInvert(&m);
    keep(&m.m[0][0], 12);
    GrBounds b;
    GrBoundsFromBox(&b, {1, 2, 3}, {4.5f, 7, 3.25f});
    keep(&b.radius, 1);
    bits.push_back(GrFvfPackUnit({0.123f, -0.987f, 0.5f}));
    return bits;
}

// Direct3D switches the x87 unit to 24-bit precision around its work; the
// float work is done in SSE registers and must come out the same either way.
TEST_F(GrTransform, ResultsDoNotDependOnTheX87Precision) {
    std::vector<uint32_t> usual = FloatWork();
    // The slots are reset between passes, so both start from the same state.
    GrTest::ResetTransformSlots();
    uint32_t saved = OsFpuPrecisionSave();
    OsFpuPrecisionRestore(0);  // 24 bits
    std::vector<uint32_t> single = FloatWork();
    // The saved precision is restored before comparing, so a failure never leaves the unit at 24
    // bits.
    OsFpuPrecisionRestore(saved);
    EXPECT_EQ(usual, single);
}

}  // namespace
