/*
 * Tests the particle cloud by creating one with Make, then either adding ball emitters or placing
 * particles straight into its array, running Update with one enable flag per emitter, and checking
 * the internal object (particles, emitters, bounds, tables) or the vertices that Output returns.
 * Spawn results are compared with the included case tables, so those tests seed srand just before
 * Update. TearDown closes any open cloud and resets the transform slots before LiveCheckedTest's
 * own check runs. Tests that close a cloud themselves set cloud to null so that TearDown skips it.
 */
#include "GrCloudLocal.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace GrTest;

namespace {

// One expected particle, compared field by field in ExpectParticles; the included case file
// supplies arrays of these.
struct GrCloudExpected {
    Vec3 position;
    float age;
    float lifetime;
    uint32_t rotation;
};
#include "GrCloudCases.inc"

// kZero is passed wherever a test wants a zero range for an emitter, and kUnitMass is the default
// mass range of exactly 1.
const float kZero[2] = {0, 0};
const float kUnitMass[2] = {1, 1};

// Layout read back from OutputVertices: position, a packed colour, then the u and v texture
// coordinates.
struct Vertex {
    Vec3 position;
    uint32_t colour;
    float u, v;
};

GrXform Identity() {
    GrXform m;
    GrMatrixIdentity(&m);
    return m;
}

// Builds a matrix of three rows with the translation in the fourth column, so At(3, 4, 5) places
// the emitter at (3, 4, 5), as SetEmitterTransformBeforeTheFirstUpdateMovesTheEmitter checks.
GrXform At(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, 0}; }

class GrCloudFixture : public LiveCheckedTest {
protected:
    // The lifetime range is lifeMin to lifeMax, and the defaults give quads of size 1 with no
    // force, acceleration or drag. Both the handle and the pointer from GrCloudFromHandle are
    // kept.
    void Make(float lifeMin, float lifeMax, uint32_t flags = kGrCloudQuads, float size = 1, Vec3 force = {},
              Vec3 acceleration = {}, float drag = 0) {
        const float life[2] = {lifeMin, lifeMax};
        cloud = GrCloudCreate(0, force, size, acceleration, drag, life, 0, nullptr, flags);
        ASSERT_NE(nullptr, cloud);
        c = GrCloudFromHandle(cloud);
    }
    // Adds a ball emitter whose shape range runs from 0 to radius. It returns the emitter's index
    // (0 for the first) or -1 when the description is refused.
    int32_t Ball(float radius, float interval, const float mass[2] = kUnitMass, Vec3 velocity = {}) {
        const float shape[2] = {0, radius};
        return GrCloudAddEmitter(cloud, kGrCloudBall, interval, shape, velocity, kZero, kZero, kZero, mass);
    }
    // Passes one enable flag per emitter; an empty vector passes a count of 0. The tests expect 1
    // back while any particle lives and 0 once none are left.
    uint32_t Update(float dt, std::vector<uint32_t> enable = {1, 1, 1, 1}) {
        return GrCloudUpdate(cloud, 0, dt, uint32_t(enable.size()), enable.data());
    }
    // Sizes both buffers from the cloud's own vertex and index counts, uses an identity world and
    // the given view, and expects preTransformed to come back as 1. The extra word is passed
    // through unchanged; the tests put bits there that change the colour or the particle order.
    std::vector<Vertex> Output(uint32_t extra = 0, GrXform view = Identity(), std::vector<uint16_t>* indices = nullptr) {
        std::vector<Vertex> out(c->GetVertexCount());
        std::vector<uint16_t> list(c->GetIndexCount());
        GrXform world = Identity();
        uint32_t preTransformed = 0;
        c->OutputVertices(uint32_t(out.size()), out.data(), 265, uint32_t(list.size()), list.data(), &world, &view,
                          &preTransformed, extra);
        EXPECT_EQ(1u, preTransformed);
        if (indices)
            *indices = list;
        return out;
    }
    // One particle placed by the test.
    GrCloudParticle* Place(Vec3 position, Vec3 velocity, float lifetime = 100) {
        // Sets the position, the velocity and the lifetime, and leaves age and rotation at 0. The
        // pointer is returned so that a test can set age or rotation itself.
        GrCloudParticle* p = c->particles.Grow(1);
        *p = {position, velocity, {0, 0, 0}, 1, 0, lifetime, 0};
        return p;
    }
    // Resetting the transform slots keeps a world transform set by one test out of the next one.
    void TearDown() override {
        if (cloud)
            HandleClose(cloud);
        ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }

    HGrCloud cloud = nullptr;
    CIGrCloud* c = nullptr;
};

// The count is asserted first so that the loop never indexes past the particles. Each field is
// then compared with its table row, and SCOPED_TRACE tags each failure with the particle index.
void ExpectParticles(const GrCloudExpected* expected, size_t count, const CIGrCloud* c) {
    ASSERT_EQ(count, c->particles.count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const GrCloudParticle& p = c->particles[uint32_t(i)];
        EXPECT_FLOAT_EQ(expected[i].position.x, p.position.x);
        EXPECT_FLOAT_EQ(expected[i].position.y, p.position.y);
        EXPECT_FLOAT_EQ(expected[i].position.z, p.position.z);
        EXPECT_FLOAT_EQ(expected[i].age, p.age);
        EXPECT_FLOAT_EQ(expected[i].lifetime, p.lifetime);
        EXPECT_EQ(expected[i].rotation, p.rotation);
    }
}

// Seeding srand right before Update makes the spawn match the recorded kGrCloudOneBall rows; the
// mass range 1 to 3 is drawn from as well.
TEST_F(GrCloudFixture, SpawnsFollowTheRuntimesRandomSequence) {
    Make(10, 20);
    const float mass[2] = {1, 3};
    EXPECT_EQ(0, Ball(2, 0.1f, mass));
    srand(1234);
    EXPECT_EQ(1u, Update(0.25f));
    ExpectParticles(kGrCloudOneBall, std::size(kGrCloudOneBall), c);
}

// With radii 1 and 5 the table shows the second emitter's particles ahead of the first's.
TEST_F(GrCloudFixture, EmittersSpawnFromTheLastDown) {
    Make(10, 20);
    Ball(1, 1);
    Ball(5, 1);
    srand(77);
    Update(0.5f);
    ExpectParticles(kGrCloudTwoBallsLastFirst, std::size(kGrCloudTwoBallsLastFirst), c);
}

// A zero step spawns nothing but still marks the cloud updated. A 0 flag, or no flag at all for
// emitter 0, holds the emitter back until a later step enables it.
TEST_F(GrCloudFixture, NoTimeNoChangeAndDisabledEmittersWait) {
    Make(10, 20);
    Ball(0, 0.5f);
    EXPECT_EQ(0u, Update(0));
    EXPECT_EQ(0u, c->particles.count);
    EXPECT_EQ(1u, c->updated);
    EXPECT_EQ(0u, Update(0.1f, {0}));
    EXPECT_EQ(0u, c->particles.count);
    EXPECT_EQ(0u, Update(0.1f, {}));  // beyond the flag count
    EXPECT_EQ(1u, Update(0.1f, {1}));  // the accumulator started at the interval
    ASSERT_EQ(1u, c->particles.count);
    // A velocity is set by hand so that the zero step below would show any motion; the position
    // must stay the same.
    Vec3 before = c->particles[0].position;
    c->particles[0].velocity = {1, 0, 0};
    EXPECT_EQ(1u, Update(0, {1}));
    EXPECT_EQ(before.x, c->particles[0].position.x);
    EXPECT_EQ(1u, c->particles.count);
}

TEST_F(GrCloudFixture, ALongFrameSpawnsOnlyWhatCanStillLive) {
    Make(1, 1);
    Ball(0, 0.1f);
    Update(5);
    // round((5.1 - 1) / 0.1) = 41 intervals skipped: the accumulator is
    // left at about 1, and each particle is aged by the time since its
    // spawn moment.
    ASSERT_GE(c->particles.count, 9u);
    std::vector<float> ages;
    for (const GrCloudParticle& p : c->particles) {
        EXPECT_LE(p.age, p.lifetime);
        ages.push_back(p.age);
    }
    // Once sorted, neighbouring ages must differ by the 0.1 s interval, and the oldest must come
    // close to the lifetime of 1 without passing it.
    std::sort(ages.begin(), ages.end());
    for (size_t i = 1; i < ages.size(); ++i)
        EXPECT_NEAR(0.1f, ages[i] - ages[i - 1], 1e-4f);
    EXPECT_GT(ages.back(), 0.85f);
}

TEST_F(GrCloudFixture, SpawnsAreSpreadAlongThePath) {
    Make(10, 10);
    Ball(0, 0.25f);
    // Clearing here leaves only the spawns of the moving frame below.
    Update(0.25f);  // one particle at the origin; the emitter velocity stays 0
    c->particles.Clear();
    GrXform moved = At(10, 0, 0);
    GrTransformSet(kGrTransformWorld, &moved);
    GrCloudSetEmitterTransform(cloud, 0);
    EXPECT_EQ(0.0f, c->emitters[0].position.x);  // after the first update it glides
    // Over the 1 s frame the emitter glides along P, and the interval of 0.25 spawns at s = 0.25,
    // 0.5, 0.75 and 1. For example, P(0.25) = 20 × 0.0625 − 10 × 0.015625 = 1.09375, and P(0.5) =
    // 5 − 1.25 = 3.75. Each particle's age is the time left after its spawn: 0.75, 0.5, 0.25 and
    // 0.
    Update(1);
    // P(s) = 20 s^2 - 10 s^3 from 0 to 10 with a start tangent of 0.
    const float kX[4] = {1.09375f, 3.75f, 7.03125f, 10};
    ASSERT_EQ(4u, c->particles.count);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(kX[i], c->particles[i].position.x, 1e-4f);
        EXPECT_NEAR(0.75f - 0.25f * float(i), c->particles[i].age, 1e-6f);
    }
    // After the frame the emitter sits at the target, and its velocity is the 10 units it covered
    // in 1 s.
    EXPECT_EQ(10.0f, c->emitters[0].position.x);
    EXPECT_EQ(10.0f, c->emitters[0].velocity.x);
}

TEST_F(GrCloudFixture, SetEmitterTransformBeforeTheFirstUpdateMovesTheEmitter) {
    Make(10, 10);
    Ball(0, 1);
    GrXform moved = At(3, 4, 5);
    GrTransformSet(kGrTransformWorld, &moved);
    GrCloudSetEmitterTransform(cloud, 0);
    GrCloudSetEmitterTransform(cloud, 7);  // ignored
    EXPECT_EQ(4.0f, c->emitters[0].position.y);
    // With radius 0 and interval 1, the one spawn of this half second lands exactly on the
    // emitter, at z = 5.
    Update(0.5f);
    ASSERT_EQ(1u, c->particles.count);
    EXPECT_EQ(5.0f, c->particles[0].position.z);
}

TEST_F(GrCloudFixture, PlaneModes) {
    const struct {
        uint32_t mode;
        bool alive;
        float z, vz;
    } kCases[] = {
        // Falling at 10 from 0.5 through z = 0 in 0.1 s: contact at f = 0.5.
        {kGrCloudKill, false, 0, 0},
        {kGrCloudStop, true, 0, 0},
        {kGrCloudBounce, true, 0.25f, 5},  // up at 10 x (1 - 0.5) for the 0.05 s left
        {kGrCloudSlide, true, 0, 0},
    };
    // Each mode gets a fresh cloud, which is closed at the end of the pass and nulled so that
    // TearDown does not close it again.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.mode);
        Make(100, 100);
        const float plane[1][4] = {{0, 0, 1, 0}};
        const float friction[1] = {0.5f};
        GrCloudSetPlanes(cloud, 1, plane, &k.mode, friction);
        Place({0, 0, 0.5f}, {0, 0, -10});
        // Only the kill mode removes the particle, so only that case expects Update to report
        // nothing alive.
        EXPECT_EQ(k.alive ? 1u : 0u, Update(0.1f));
        if (k.alive) {
            EXPECT_NEAR(k.z, c->particles[0].position.z, 1e-5f);
            EXPECT_NEAR(k.vz, c->particles[0].velocity.z, 1e-5f);
        }
        HandleClose(cloud);
        cloud = nullptr;
    }
}

TEST_F(GrCloudFixture, SlidingKeepsTheTangentialSpeedLessFriction) {
    Make(100, 100);
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t mode = kGrCloudSlide;
    const float friction[1] = {0.25f};
    GrCloudSetPlanes(cloud, 1, plane, &mode, friction);
    Place({0, 0, 0.5f}, {4, 0, -10});
    Update(0.1f);
    ASSERT_EQ(1u, c->particles.count);
    // On the plane, with the tangential speed less friction.
    EXPECT_NEAR(4 * 0.75f, c->particles[0].velocity.x, 1e-5f);
    EXPECT_EQ(0.0f, c->particles[0].velocity.z);
    EXPECT_NEAR(0.0f, c->particles[0].position.z, 1e-6f);
    // Half the step to the contact at x = 0.2, then 3 x 0.05.
    EXPECT_NEAR(0.35f, c->particles[0].position.x, 1e-5f);
}

TEST_F(GrCloudFixture, DeadCloudsClearTheirBoundsAndLiveOnesGrowBySize) {
    // Size 2 makes each particle add 1.5 × 2 = 3 to the bounds, on top of the half extent of the
    // positions.
    Make(100, 100, kGrCloudQuads, 2);
    Place({1, 2, 3}, {0, 0, 0}, 0.15f);
    Place({-1, 0, 0}, {0, 0, 0}, 0.15f);
    // After 0.1 s both particles live: x spans −1 to 1, so the centre is 0 and the half extent is
    // 1 + 3; z spans 0 to 3, so the half extent is 1.5 + 3.
    EXPECT_EQ(1u, Update(0.1f));
    EXPECT_FLOAT_EQ(0.0f, c->bounds.centre.x);
    EXPECT_FLOAT_EQ(1.0f + 3.0f, c->bounds.halfExtent.x);  // 1 + 1.5 x 2
    EXPECT_FLOAT_EQ(1.5f + 3.0f, c->bounds.halfExtent.z);
    // At 0.2 s both lifetimes of 0.15 are over, and the bounds must come back all zero.
    EXPECT_EQ(0u, Update(0.1f));
    const GrBounds kCleared = {};
    EXPECT_EQ(0, memcmp(&kCleared, &c->bounds, sizeof kCleared));
    // A particle this far out is alive, yet the test still expects cleared bounds.
    Place({2e6f, 0, 0}, {0, 0, 0});
    EXPECT_EQ(1u, Update(0.1f));
    EXPECT_EQ(0, memcmp(&kCleared, &c->bounds, sizeof kCleared));
}

TEST_F(GrCloudFixture, ColourAndSizeTables) {
    Make(1, 2);  // 121 entries of 60 per second
    const float t1[1] = {0};
    const uint32_t red[1] = {0xFFFF0000u};
    // With a single key the table keeps one entry and a rate of 0, so every age reads the same
    // colour.
    GrCloudSetColorKeys(cloud, 1, t1, red);
    ASSERT_EQ(1u, c->colorTable.count);
    EXPECT_EQ(0.0f, c->tableRate);
    Place({0, 0, 0}, {0, 0, 0})->age = 1.5f;
    for (const Vertex& v : Output())
        EXPECT_EQ(0xFFFF0000u, v.colour);
    const float t2[2] = {0, 2};
    const float sizes[2] = {1, 3};
    // Two size keys spanning 0 to 2 s resample the tables at 60 per second, giving 2 × 60 + 1 =
    // 121 entries. The colour table is rebuilt at that length too, still red to the end. The
    // cloud's size becomes the largest key, 3, and entry 60 (t = 1) sits halfway between 1 and 3.
    GrCloudSetSizeKeys(cloud, 2, t2, sizes);
    ASSERT_EQ(121u, c->sizeTable.count);
    ASSERT_EQ(121u, c->colorTable.count);
    EXPECT_EQ(0xFFFF0000u, c->colorTable[120]);
    EXPECT_EQ(3.0f, c->size);
    EXPECT_FLOAT_EQ(60.0f, c->tableRate);
    EXPECT_NEAR(2.0f, c->sizeTable[60], 1e-5f);
    // Two colour keys: each channel interpolated and truncated.
    const uint32_t fade[2] = {0xFF000000u, 0x00FF0000u};
    GrCloudSetColorKeys(cloud, 2, t2, fade);
    EXPECT_EQ(0x7F7F0000u, c->colorTable[60]);  // 127.5 each way, truncated
    // The table is capped at 256 entries.
    HandleClose(cloud);
    // A lifetime of 10 would need 10 × 60 + 1 = 601 entries, so the 256 cap applies.
    Make(10, 10);
    GrCloudSetColorKeys(cloud, 2, t2, fade);
    EXPECT_EQ(256u, c->colorTable.count);
}

TEST_F(GrCloudFixture, StopEmittersReturnsTheLongestTimeLeft) {
    Make(10, 10);
    Ball(0, 1);
    // With no particles there is no time left, so the result is 0.
    EXPECT_EQ(0.0f, GrCloudStopEmitters(cloud));
    Place({0, 0, 0}, {0, 0, 0}, 4)->age = 1;
    Place({0, 0, 0}, {0, 0, 0}, 9)->age = 2;
    Ball(0, 1);
    // Time left is lifetime − age: 4 − 1 = 3 and 9 − 2 = 7, so the longest is 7. Every emitter is
    // removed, and the particles stay.
    EXPECT_EQ(7.0f, GrCloudStopEmitters(cloud));
    EXPECT_EQ(0u, c->emitters.count);
    EXPECT_EQ(2u, c->particles.count);
}

TEST_F(GrCloudFixture, QuadsFacingTheViewer) {
    Make(10, 10, kGrCloudQuads, 2);
    Place({1, 2, 3}, {0, 0, 0});
    std::vector<uint16_t> indices;
    // Size 2 gives corners at ±1 from the centre. The six indices form two triangles over the four
    // corners, and the colour defaults to opaque white.
    std::vector<Vertex> v = Output(0, Identity(), &indices);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 3, 1, 2}), indices);
    const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(1 + kCorners[k][0], v[k].position.x);
        EXPECT_FLOAT_EQ(2 + kCorners[k][1], v[k].position.y);
        EXPECT_FLOAT_EQ(3, v[k].position.z);
        EXPECT_EQ(kUv[k][0], v[k].u);
        EXPECT_EQ(kUv[k][1], v[k].v);
        EXPECT_EQ(0xFFFFFFFFu, v[k].colour);
    }
    // With this extra bit each channel of the white is expected at 0x7F.
    for (const Vertex& half : Output(0x2000))
        EXPECT_EQ(0x7F7F7F7Fu, half.colour);
}

TEST_F(GrCloudFixture, FlatQuadsTurnByTheRotationTable) {
    Make(10, 10, kGrCloudFlat, 1);
    // Asking for flat quads also sets the quad flag.
    EXPECT_EQ(uint32_t(kGrCloudFlat | kGrCloudQuads), c->flags);
    Place({0, 0, 0}, {0, 0, 0})->rotation = 2;
    std::vector<Vertex> v = Output();
    // Corner 3 takes entry (2 + 12) mod 16 = 14, whose x is 0.353554.
    EXPECT_EQ(0.353554f, v[3].position.x);
    EXPECT_EQ(0.353553f, v[3].position.y);
    EXPECT_EQ(0.353553f, v[0].position.x);
    EXPECT_EQ(-0.353553f, v[0].position.y);
}

TEST_F(GrCloudFixture, TrianglesEncloseTheSquare) {
    // Flags of 0 draw one triangle per particle with no indices.
    Make(10, 10, 0, 2);
    Place({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(0u, c->GetIndexCount());
    std::vector<Vertex> v = Output();
    ASSERT_EQ(3u, v.size());
    // The triangle with apex (0, 3) and base at y = −1 spanning x = ±2 encloses the square of
    // half-size 1. Its uv run past 0 to 1 so that the square itself maps to 0 to 1: u = (x + 1) /
    // 2 and v = (1 − y) / 2, so (2, −1) gets (1.5, 1).
    const float kExpected[3][4] = {{0, 3, 0.5f, -1}, {2, -1, 1.5f, 1}, {-2, -1, -0.5f, 1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(kExpected[k][0], v[k].position.x);
        EXPECT_FLOAT_EQ(kExpected[k][1], v[k].position.y);
        EXPECT_EQ(kExpected[k][2], v[k].u);
        EXPECT_EQ(kExpected[k][3], v[k].v);
    }
}

TEST_F(GrCloudFixture, TextureFramesSwitchToQuadsAndCycle) {
    Make(10, 10, 0);
    GrCloudSetTextureFrames(cloud, 4, 2, 1, 3, 10);
    // Setting texture frames turns on quads even on a triangle cloud.
    EXPECT_TRUE(c->flags & kGrCloudQuads);
    Place({0, 0, 0}, {0, 0, 0})->age = 0.1f;  // round(1) + 1 = 2: cell 3
    std::vector<Vertex> v = Output();
    ASSERT_EQ(4u, v.size());
    // With 4 columns and 2 rows, each cell spans 0.25 in u and 0.5 in v, so cell 3 runs from u
    // 0.75 to 1 and from v 0 to 0.5.
    EXPECT_EQ(0.75f, v[0].u);
    EXPECT_EQ(0.0f, v[0].v);
    EXPECT_EQ(1.0f, v[2].u);
    EXPECT_EQ(0.5f, v[2].v);
}

TEST_F(GrCloudFixture, SortingBackToFront) {
    Make(10, 10);
    Place({0, 0, 1}, {0, 0, 0});
    Place({0, 0, 5}, {0, 0, 0});
    Place({0, 0, 3}, {0, 0, 0});
    // Under the identity view the sort leaves the largest z first.
    Output(0x20000);
    EXPECT_EQ(5.0f, c->particles[0].position.z);
    EXPECT_EQ(3.0f, c->particles[1].position.z);
    EXPECT_EQ(1.0f, c->particles[2].position.z);
}

// A model of one geoset part, built as construction does, without a
// material. The handle owns it.
HGrModel ModelOfGeoset(HGrGeoset handle) {
    // Attach the model before the handle exists.
    auto* model = new GrModel;
    GrIdRegister(model, kGrIdModel);
    model->parts.Grow(1);
    // Zeroes the new part so that every field not set below starts at 0.
    memset(static_cast<void*>(model->parts.data), 0, sizeof(GrModelPart));
    GrModelPart& part = model->parts[0];
    GrGeoset* geoset = GrGeosetFromHandle(handle);
    // One reference is taken for each of the two geoset pointers stored in the part.
    GrGeosetAddRef(geoset);
    GrGeosetAddRef(geoset);
    part.geoset = part.intersectGeoset = geoset;
    part.geosetId = int32_t(geoset->id);
    part.dynamicId = -1;
    part.modelId = model->id;
    part.enabled = 1;
    part.viewId = -1;
    part.sortOrder = 2;
    part.constants.step = 12;
    memset(part.colour, 0xFF, 4);
    GrModelPaletteBuild(model);
    return HandleCreate(model, "HGrModel", HandleKey('g', 'r', 'm', 'd'), nullptr, nullptr);
}

TEST_F(GrCloudFixture, ModelVertexEmittersSpawnOnTheVertices) {
    LogWatch log;
    Make(10, 10);
    const float shape[2] = {0, 0};
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, kGrCloudModelVertices, 1, shape, {}, kZero, kZero, kZero, kUnitMass));
    float vertex[3] = {7, 8, 9};
    uint16_t triangle[3] = {0, 0, 0};
    // A geoset of one vertex at (7, 8, 9), whose one triangle repeats index 0.
    HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, vertex, 3, triangle, 0);
    HGrModel model = ModelOfGeoset(geoset);
    const uint32_t parts[1] = {0};
    GrCloudSetEmitterSource(cloud, 0, model, 1, parts);
    GrCloudSetEmitterSource(cloud, 3, model, 1, parts);  // no such emitter: ignored
    // The only spawn point is the geoset's vertex, so the particle lands exactly on it.
    Update(0.5f);
    ASSERT_EQ(1u, c->particles.count);
    EXPECT_EQ(7.0f, c->particles[0].position.x);
    EXPECT_EQ(9.0f, c->particles[0].position.z);
    // A part the model does not have: logged, and the path point is taken.
    const uint32_t missing[1] = {4};
    GrCloudSetEmitterSource(cloud, 0, model, 1, missing);
    c->particles.Clear();
    Update(1);
    ASSERT_EQ(1u, c->particles.count);
    EXPECT_EQ(0.0f, c->particles[0].position.x);
    EXPECT_EQ(1, log.Count(L"GrCloudUpdate()"));
    // The emitter holds its model: closing the handles takes nothing away.
    GrCloudSetEmitterSource(cloud, 0, model, 1, parts);
    HandleClose(model);
    HandleClose(geoset);
    c->particles.Clear();
    Update(1);
    ASSERT_EQ(1u, c->particles.count);
    EXPECT_EQ(8.0f, c->particles[0].position.y);
}

// The suite's graphics objects are all gone when each test ends.
using GrCloud = LiveCheckedTest;

TEST_F(GrCloud, BadDescriptionsAreRefused) {
    LogWatch log;
    // A minimum lifetime of 0 and a reversed range are both refused, as is the nonzero argument
    // below; each refusal is logged.
    const float badLife[2][2] = {{0, 1}, {2, 1}};
    for (const auto& life : badLife)
        EXPECT_EQ(nullptr, GrCloudCreate(0, {}, 1, {}, 0, life, 0, nullptr, 0));
    const float life[2] = {1, 2};
    EXPECT_EQ(nullptr, GrCloudCreate(0, {}, 1, {}, 0, life, 0.5f, nullptr, 0));
    EXPECT_EQ(3, log.Count(L"GrCloudCreate()"));
    HGrCloud cloud = GrCloudCreate(0, {}, 1, {}, 0, life, 0, nullptr, 0);
    const float good[2] = {0, 1}, reversed[2] = {1, 0}, noMass[2] = {0, 1};
    // Refused in turn: emitter type 5, an interval of 0, a minimum mass of 0, a reversed shape
    // range and a reversed last range. Each is logged, and no emitter is added.
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 5, 1, good, {}, good, good, good, kUnitMass));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 0, good, {}, good, good, good, kUnitMass));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 1, good, {}, good, good, good, noMass));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 1, reversed, {}, good, good, good, kUnitMass));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 1, good, {}, good, good, reversed, kUnitMass));
    EXPECT_EQ(5, log.Count(L"GrCloudAddEmitter()"));
    EXPECT_EQ(0u, GrCloudFromHandle(cloud)->emitters.count);
    const float plane[1][4] = {{0, 0, 1, 0}};
    // Mode 4 is refused, so no plane is stored.
    const uint32_t mode = 4;
    const float friction = 0;
    GrCloudSetPlanes(cloud, 1, plane, &mode, &friction);
    EXPECT_EQ(0u, GrCloudFromHandle(cloud)->planes.count);
    EXPECT_EQ(1, log.Count(L"GrCloudSetPlanes()"));
    HandleClose(cloud);
}

}  // namespace
