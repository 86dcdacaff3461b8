/*
 * Drives the cloth simulation through small cases that can be checked by hand. A fixture builds a
 * cloth from vertices, triangle indices and a pinned-particle count, and wraps it in a one-part
 * model so that the model's palette feeds each step. Tests then step the cloth and read particle
 * positions straight from the active detail set. Bone 0 acts as the root: moving, scaling or
 * stretching it exercises placement, rest-length scaling, teleport resets and bounds. Refused
 * descriptions and calls are counted through LogWatch entries.
 */
#include "GrClothLocal.h"
#include "GrModelLocal.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include <cmath>
#include <cstring>
#include <vector>

using namespace GrTest;

namespace {

constexpr uint32_t kModelKey = HandleKey('g', 'r', 'm', 'd');

// These are 3×4 rows with the translation in the last column, so Moved(10, 0, 0, 2) maps (1, 0, 0)
// to (12, 0, 0).
GrXform Moved(float x, float y, float z, float s = 1) {
    GrXform m = {{{s, 0, 0, x}, {0, s, 0, y}, {0, 0, s, z}}, 0};
    if (s != 1)
        m.flags = kGrXformScaled;
    return m;
}

// A model whose only part is the cloth, built as construction does,
// without materials. The handle owns it.
HGrModel ModelOf(HGrCloth cloth) {
    // The model is assembled by hand, so the cloth is its only part and that part is dynamic.
    auto* model = new GrModel;
    GrIdRegister(model, kGrIdModel);
    model->parts.Grow(1);
    // The part record is zeroed first, so every field not set below starts at 0.
    memset(static_cast<void*>(model->parts.data), 0, sizeof(GrModelPart));
    GrModelPart& part = model->parts[0];
    CIGrDynGeometry* object = GrDynGeometryFromHandle(cloth);
    // AddRef gives the part a reference of its own, separate from the one the cloth handle holds.
    object->AddRef();
    part.dynamic = object;
    part.dynamicId = int32_t(object->id);
    part.geosetId = -1;
    part.modelId = model->id;
    part.enabled = 1;
    part.viewId = -1;
    part.sortOrder = 2;
    part.constants.step = 12;
    memset(part.colour, 0xFF, 4);
    GrModelPaletteBuild(model);
    return HandleCreate(model, "HGrModel", kModelKey, nullptr, nullptr);
}

// Bones are set through the world-transform slot: the matrix is stored as the world transform, and
// GrModelSetTransform then takes it for palette entry index.
void SetBone(HGrModel model, uint32_t index, const GrXform& m) {
    GrTransformSet(kGrTransformWorld, &m);
    GrModelSetTransform(model, index);
}

// Build passes &vertices[0].x, so these five floats per vertex are read as one flat float array.
struct Vertex {
    float x, y, z, u, v;
};

// A strip of free particles hanging below one pinned particle at the
// origin, bones 0 and 1 (two groups of one matrix each).
class GrClothFixture : public LiveCheckedTest {
protected:
    void Build(std::vector<Vertex> vertices, std::vector<uint16_t> indices, uint32_t pinned, uint32_t flags = 0,
               std::vector<uint32_t> bones = {}) {
        const uint32_t counts[2] = {1, 1}, matrices[2] = {0, 1};
        // One texture set, then vertices, indices and the pinned count, optional bones, a group
        // count of 2 with counts {1, 1}, two matrix entries {0, 1}, and flags.
        cloth = GrClothCreate(1, uint32_t(vertices.size()), &vertices[0].x, uint32_t(indices.size()),
                              indices.data(), pinned, bones.empty() ? nullptr : bones.data(), 2, counts, 2, matrices,
                              flags);
        ASSERT_NE(nullptr, cloth);
        model = ModelOf(cloth);
        c = GrClothFromHandle(cloth);
        // The model code fills the palette before the first step.
        SetBone(model, 0, Moved(0, 0, 0));
        SetBone(model, 1, Moved(0, 0, 0));
    }
    // The model is closed before the cloth, and the module switch and transform slots are
    // restored. Tests turn the module off and set world transforms, which would otherwise carry
    // into later tests.
    void TearDown() override {
        if (model)
            HandleClose(model);
        if (cloth)
            HandleClose(cloth);
        GrClothEnable(1);
        ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }
    // Defaults: no acceleration, one iteration, drag 1, and part 0 of the model.
    void Step(float elapsed, Vec3 acceleration = {0, 0, 0}, uint32_t iterations = 1, float drag = 1) {
        GrClothStep(cloth, iterations, elapsed, model, 0, acceleration, drag);
    }
    // These read the active set, so after GrClothSetDetail they follow the new set.
    Vec3 P(uint32_t i) const { return c->sets[c->activeSet].positions[i]; }
    Vec3 Prev(uint32_t i) const { return c->sets[c->activeSet].previous[i]; }

    HGrCloth cloth = nullptr;
    HGrModel model = nullptr;
    CIGrCloth* c = nullptr;
};

const std::vector<Vertex> kTriangle = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};

TEST_F(GrClothFixture, StepsAtMostOncePerThirtiethOfASecond) {
    Build(kTriangle, {0, 1, 2}, 1);
    Step(0);  // the first step happens even without time
    EXPECT_EQ(0u, c->firstStep);
    const Vec3 kFall = {0, 0, -30};
    c->timeLeft = 0.025f;
    Step(0.010f, kFall);
    EXPECT_NEAR(0.015f, c->timeLeft, 1e-6f);
    Step(0.010f, kFall);
    EXPECT_NEAR(0.005f, c->timeLeft, 1e-6f);
    EXPECT_EQ(0.0f, P(1).z);  // nothing moved yet
    // 0.005 − 0.010 goes below zero, so one step runs and 1/30 is added back: −0.005 + 0.0333 =
    // 0.02833.
    Step(0.010f, kFall);
    EXPECT_NEAR(-0.005f + 1.0f / 30, c->timeLeft, 1e-6f);
    EXPECT_NEAR(0.0283333f, c->timeLeft, 1e-6f);
    // Verlet from rest: one step moves by a dt^2.
    EXPECT_NEAR(-30.0f / 900, P(1).z, 1e-6f);
    float z = P(1).z;
    // A whole second is worth 30 steps, but only one runs and the remainder is dropped.
    Step(1.0f, kFall);
    EXPECT_EQ(0.0f, c->timeLeft);  // no catch-up steps
    EXPECT_LT(P(1).z, z);
    z = P(1).z;
    c->timeLeft = 0;
    Step(5e-9f, kFall);  // below 1e-8: nothing at all
    EXPECT_EQ(0.0f, c->timeLeft);
    EXPECT_EQ(z, P(1).z);
}

// Bone 0 is moved to x = 10 with scale 2 before the first step, so both placement and rest lengths
// see the scale.
TEST_F(GrClothFixture, TheFirstStepPlacesByTheRootAndScalesRestLengths) {
    Build(kTriangle, {0, 1, 2}, 1);
    const uint16_t pairs[2] = {0, 1};
    const float rest[1] = {1};
    GrClothSetConstraints(cloth, 0, 1, pairs, rest);
    SetBone(model, 0, Moved(10, 0, 0, 2));
    // With zero iterations no constraint is solved, so any change in rest comes from the scale
    // alone.
    Step(0, {0, 0, 0}, 0);
    EXPECT_NEAR(12.0f, P(1).x, 0.05f);  // 10 + 2 x 1, the scale an estimate
    EXPECT_NEAR(2.0f, c->sets[0].constraints[0].rest, 0.02f);
    EXPECT_EQ(P(1).x, Prev(1).x);  // a reset: no velocity
    float scale = c->scale;
    // A later change of the root's scale is picked up on an ordinary step too, rescaling rest to
    // about 4.
    SetBone(model, 0, Moved(10, 0, 0, 4));
    Step(kGrClothStep, {0, 0, 0}, 0);
    EXPECT_NEAR(4.0f, c->sets[0].constraints[0].rest, 0.05f);
    EXPECT_NE(scale, c->scale);
}

TEST_F(GrClothFixture, ATeleportResetsAndASmallerMoveDoesNot) {
    Build(kTriangle, {0, 1, 2}, 1);
    Step(0);
    SetBone(model, 0, Moved(50, 0, 0));
    // A jump of 50 counts as a teleport: the cloth is carried along and its velocity cleared.
    Step(kGrClothStep, {0, 0, 0}, 0);
    EXPECT_EQ(51.0f, P(1).x);  // carried along
    EXPECT_EQ(P(1).x, Prev(1).x);  // and at rest
    SetBone(model, 0, Moved(80, 0, 0));
    Step(kGrClothStep, {0, 0, 0}, 0);
    // Not carried: the root's motion is felt as -(30 / dt) / drag time,
    // which moves the particle by -30 / dt x dt^2 = -1 in one step.
    EXPECT_NEAR(50.0f, P(1).x, 1e-4f);
    // Prev keeps 51, so the particle leaves this step moving −1 per step.
    EXPECT_NEAR(51.0f, Prev(1).x, 1e-4f);
}

TEST_F(GrClothFixture, ConstraintCorrectionAndPinsPutBack) {
    // There are no triangles, just two particles 2 apart, with particle 0 pinned.
    Build({{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, {}, 1);
    const uint16_t pairs[2] = {0, 1};
    const float rest[1] = {1};
    GrClothSetConstraints(cloth, 0, 1, pairs, rest);
    Step(0);
    // d = 2, S = 5, f = 0.5 x (5 / 2 - 1) x min(1, 2 / 5) = 0.3: both ends
    // move by 0.6, and the pinned end goes back.
    EXPECT_NEAR(1.4f, P(1).x, 0.01f);
    EXPECT_EQ(0.0f, P(0).x);
}

TEST_F(GrClothFixture, SphereCollidersPushFreeParticlesOut) {
    // Particle 0 is pinned, particle 1 sits exactly on the unit sphere, and particle 2 is inside
    // it at distance 0.5.
    Build({{0, 0, 0.5f, 0, 0}, {0, 0, 1, 0, 0}, {0, 0.5f, 0, 0, 0}}, {}, 1);
    GrClothAddCollider(cloth, kGrClothSphere, 0, {0, 0, 0}, {0, 0, 1}, 1);
    Step(0);
    EXPECT_EQ(0.5f, P(0).z);  // pinned: never moved by a collider
    EXPECT_EQ(1.0f, P(1).z);  // on the surface: the test is strict
    // e = 0.25: 0.5 x 1 / ((0.25 + 1) / 2) = 0.8
    EXPECT_NEAR(0.8f, P(2).y, 1e-5f);
}

TEST_F(GrClothFixture, PlanesAndHalfCylinders) {
    Build({{0, 0, 0, 0, 0}, {0, 0, -0.5f, 0, 0}, {0.5f, 0, 2, 0, 0}, {0.5f, 0, -2, 0, 0}}, {}, 1);
    // A plane at z = −0.25 facing +z, and a half cylinder of radius 1 on the origin along +z.
    GrClothAddCollider(cloth, kGrClothPlane, 0, {0, 0, -0.25f}, {0, 0, 1}, 0);
    GrClothAddCollider(cloth, kGrClothHalfCylinder, 0, {0, 0, 0}, {0, 0, 1}, 1);
    Step(0);
    // The axes are normalised by the estimate: good to about 1%.
    EXPECT_NEAR(-0.25f, P(1).z, 0.01f);  // lifted onto the plane
    // Above the cylinder's base: pushed out sideways, e = 0.25 -> 0.8.
    EXPECT_NEAR(0.8f, P(2).x, 0.01f);
    EXPECT_NEAR(2.0f, P(2).z, 0.01f);
    // Below it (o < 0), only the plane acts.
    EXPECT_EQ(0.5f, P(3).x);
    EXPECT_NEAR(-0.25f, P(3).z, 0.01f);
}

TEST_F(GrClothFixture, TheModuleSwitchStopsSteppingAndDrawing) {
    Build(kTriangle, {0, 1, 2}, 1);
    GrClothEnable(0);
    EXPECT_EQ(0u, c->GetVertexCount());
    EXPECT_EQ(0u, c->GetIndexCount());
    // While disabled, a step does not run, so firstStep stays 1.
    Step(0, {0, 0, -30});
    EXPECT_EQ(1u, c->firstStep);
    GrClothEnable(1);
    EXPECT_EQ(3u, c->GetVertexCount());
    EXPECT_EQ(3u, c->GetIndexCount());
}

TEST_F(GrClothFixture, BoundsInTheRootFrameAndNormals) {
    Build(kTriangle, {0, 1, 2}, 1, kGrClothNormalize);
    SetBone(model, 0, Moved(5, 0, 0));
    // The root moves to x = 5 but the centre stays at 0.5, so the bounds are kept relative to the
    // root.
    Step(0);
    EXPECT_NEAR(0.5f, c->bounds.centre.x, 1e-5f);  // the box (0, 0, 0)-(1, 1, 0) around the root
    EXPECT_NEAR(0.5f, c->bounds.centre.y, 1e-5f);
    // kGrClothNormalize fills one normal per particle. The triangle lies in z = 0, so each normal
    // is about (0, 0, 1).
    ASSERT_EQ(3u, c->normals.count);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(1.0f, c->normals[i].z, 0.002f);
}

TEST_F(GrClothFixture, AnUnevenlyScaledRootLeavesNoBounds) {
    LogWatch log;
    Build(kTriangle, {0, 1, 2}, 1);
    // y is scaled by 2 and flagged non-uniform: the step logs once and clears the bounds, yet
    // still runs.
    GrXform stretched = {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, kGrXformScaled | kGrXformNonUniform};
    SetBone(model, 0, stretched);
    Step(0);
    EXPECT_EQ(1, log.Count(L"GrClothStep()"));
    const GrBounds kCleared = {};
    EXPECT_EQ(0, memcmp(&kCleared, &c->bounds, sizeof kCleared));
    EXPECT_EQ(0u, c->firstStep);  // the step itself went ahead
}

TEST_F(GrClothFixture, LeavingTheLowDetailSetRebuildsTheRemovedParticles) {
    Build({{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 2, 0, 0, 0}, {9, 9, 9, 0, 0}}, {0, 1, 2, 1, 3, 2}, 1);
    const uint16_t low[3] = {0, 1, 2};
    const float weights[3] = {0.5f, 0.25f, 0.25f};
    const uint16_t from[3] = {0, 1, 2};
    // Particle 3, which the low set drops, is rebuilt from particles 0, 1 and 2 with weights 0.5,
    // 0.25 and 0.25.
    GrClothSetLowDetail(cloth, 3, 3, low, weights, from);
    EXPECT_EQ(2u, c->setCount);
    GrClothSetDetail(cloth, 5);  // clamped to set 1
    EXPECT_EQ(1u, c->activeSet);
    EXPECT_EQ(3u, c->GetVertexCount());
    Step(0, {0, 0, 0}, 0);
    // Only previous[1] is changed, so Prev(3) can come out as 1 only if the rebuild reads previous
    // positions rather than current ones.
    c->sets[1].previous[1] = {4, 0, 0};
    GrClothSetDetail(cloth, 0);
    EXPECT_EQ(0u, c->activeSet);
    EXPECT_EQ(0.5f, P(3).x);  // 0.5 x 0 + 0.25 x 2 + 0.25 x 0
    EXPECT_EQ(0.5f, P(3).y);
    EXPECT_EQ(1.0f, Prev(3).x);  // from the previous positions: 0.25 x 4
}

TEST_F(GrClothFixture, DoubleSidedOutput) {
    Build(kTriangle, {0, 1, 2}, 1, kGrClothDoubleSided);
    EXPECT_EQ(GrFvf(0x105), c->GetVertexFormat());
    // The three vertices are doubled to six: the copy has the reversed winding 5, 4, 3 and negated
    // normals, while positions and texture coordinates stay the same.
    EXPECT_EQ(6u, c->GetVertexCount());
    ASSERT_EQ(6u, c->GetIndexCount());
    Step(0);
    GrXform palette[2] = {Moved(0, 0, 0), Moved(0, 0, 3)};
    struct Out {
        float p[3], n[3], t[2];
    } out[6];
    uint16_t indices[6];
    uint32_t preTransformed = 0;
    c->OutputVertices(6, out, c->GetVertexFormat(), 6, indices, palette, nullptr, &preTransformed, 0);
    EXPECT_EQ(1u, preTransformed);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 5, 4, 3}), std::vector<uint16_t>(indices, indices + 6));
    EXPECT_EQ(1.0f, out[1].p[0]);
    EXPECT_EQ(1.0f, out[2].t[1]);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].p[0], out[k + 3].p[0]);
        EXPECT_EQ(out[k].t[1], out[k + 3].t[1]);
        EXPECT_EQ(-out[k].n[2], out[k + 3].n[2]);
    }
}

TEST_F(GrClothFixture, PinnedVerticesAreSkinnedAndFreeOnesBlend) {
    // Three vertices with the first pinned, bones {0, 0, 1}, and blend weights 0 and 0.5 for the
    // two free particles.
    Build({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, {0, 1, 2}, 1, kGrClothBlend, {0, 0, 1});
    const float weights[2] = {0, 0.5f};
    GrClothSetBlendWeights(cloth, 2, weights);
    EXPECT_TRUE(c->flags & kGrClothBlend);
    Step(0);
    c->timeLeft = kGrClothStep / 2;  // halfway: t = 0.5
    GrXform palette[2] = {Moved(0, 0, 4), Moved(0, 0, 8)};
    float out[3][8];
    uint16_t indices[3];
    uint32_t preTransformed = 0;
    c->OutputVertices(3, out, c->GetVertexFormat(), 3, indices, palette, nullptr, &preTransformed, 0);
    EXPECT_EQ(4.0f, out[0][2]);  // pinned: palette[0] x bind position
    EXPECT_EQ(4.0f, out[1][2]);  // weight 0: the simulation, placed by M
    EXPECT_EQ(6.0f, out[2][2]);  // halfway from 4 to its bone's 8
}

// Each case breaks one rule and must give nullptr plus exactly one more log line. The rules:
// pinned count 0 or above the 2 vertices, 0 or 5 texture sets, and a group of 0, of 5, or counts
// summing past the index count.
TEST(GrCloth, DescriptionsThatDoNotFitAreRefused) {
    LogWatch log;
    const float v[2][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
    const uint16_t tri[3] = {0, 1, 1};
    const uint32_t counts0[1] = {0}, counts5[1] = {5}, counts2[1] = {2}, one[1] = {0};
    const struct {
        const char* name;
        uint32_t texSets, pinned;
        const uint32_t* counts;
        uint32_t indexCount;
    } kCases[] = {
        {"no pinned particle", 1, 0, nullptr, 1}, {"more pinned than vertices", 1, 3, nullptr, 1},
        {"no texture set", 0, 1, nullptr, 1},     {"five texture sets", 5, 1, nullptr, 1},
        {"a group of 0", 1, 1, counts0, 1},       {"a group of 5", 1, 1, counts5, 1},
        {"counts past the indices", 1, 1, counts2, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        int before = log.Count(L"GrClothCreate()");
        EXPECT_EQ(nullptr, GrClothCreate(k.texSets, 2, &v[0][0], 3, tri, k.pinned, nullptr, 1, k.counts,
                                         k.indexCount, one, 0));
        EXPECT_EQ(before + 1, log.Count(L"GrClothCreate()"));
    }
}

TEST_F(GrClothFixture, BadEntriesAreDroppedAndBadBonesStopTheStep) {
    LogWatch log;
    // The second triangle names vertex 7 of three, so it is dropped with one log line.
    Build({{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 2, 0, 0, 0}}, {0, 1, 2, 0, 1, 7}, 1);
    EXPECT_EQ(3u, c->GetIndexCount());  // the triangle naming vertex 7 is gone
    EXPECT_EQ(1, log.Count(L"GrClothCreate()"));
    // Pair 0–9 names a missing particle and pair 1–2 has rest 0. Both are dropped, leaving one
    // constraint and two log lines.
    const uint16_t pairs[6] = {0, 1, 0, 9, 1, 2};
    const float rest[3] = {1, 1, 0};
    GrClothSetConstraints(cloth, 0, 3, pairs, rest);
    ASSERT_EQ(1u, c->sets[0].constraints.count);
    EXPECT_EQ(2, log.Count(L"GrClothSetConstraints()"));
    GrClothSetConstraints(cloth, 1, 1, pairs, rest);  // no set 1 yet
    EXPECT_EQ(3, log.Count(L"GrClothSetConstraints()"));
    // Two free particles need two weights, so a single weight is refused and blending stays off.
    GrClothSetBlendWeights(cloth, 1, rest);  // two free particles
    EXPECT_FALSE(c->flags & kGrClothBlend);
    GrClothSetLowDetail(cloth, 0, 0, nullptr, nullptr, nullptr);  // fewer than the pinned
    EXPECT_EQ(1u, c->setCount);
    // A collider on bone 40, past the two bones, makes the step log and stop before anything
    // moves: firstStep stays 1 and particle 1 stays at x = 2.
    GrClothAddCollider(cloth, kGrClothSphere, 40, {0, 0, 0}, {0, 0, 1}, 1);
    Step(0);
    EXPECT_EQ(1, log.Count(L"GrClothStep()"));
    EXPECT_EQ(1u, c->firstStep);
    EXPECT_EQ(2.0f, P(1).x);
}

TEST_F(GrClothFixture, PinnedBonesBeyondThePartsRecordsStopTheStep) {
    LogWatch log;
    // The pinned particle is tied to bone 2, past the two palette entries, which stops the step
    // the same way.
    Build(kTriangle, {0, 1, 2}, 1, 0, {2});
    Step(0);
    EXPECT_EQ(1, log.Count(L"GrClothStep()"));
    EXPECT_EQ(1u, c->firstStep);
}

}  // namespace
