/*
 * Tests the streak renderer: trails added to a streak handle are fed positions over time through
 * GrStreakUpdateTrail, kept as samples in a fixed-capacity ring per trail, and turned into pairs
 * of vertices plus a triangle index list by OutputVertices. The fixture creates one streak per
 * test, reaches its internal object through GrStreakFromHandle, and closes the handle before the
 * live-object check in the base TearDown runs. Move gives each update a segment from the point to
 * one unit above it in z, so each sample yields two vertices with v 0 and v 1. The tests cover
 * sampling, fading and texture by time and by distance, ring bounds, union bounds, and refused
 * trail parameters.
 */
#include "GrStreakLocal.h"
#include "GrTestSupport.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The vertex layout read back from OutputVertices with the format value 265 that Output passes:
// position, packed colour, then u along the trail and v across it.
struct Vertex {
    Vec3 position;
    uint32_t colour;
    float u, v;
};

class GrStreakFixture : public LiveCheckedTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so that its live check is running before the streak is
        // created.
        LiveCheckedTest::SetUp();
        streak = GrStreakCreate(0);
        s = GrStreakFromHandle(streak);
    }
    // The handle is closed before the base TearDown so that the live check finds no streak left.
    void TearDown() override { HandleClose(streak); LiveCheckedTest::TearDown(); }
    void Move(uint32_t trail, float dt, Vec3 a, Vec3 velocity = {}) {
        // Both ends of the segment get the same velocity; the second end sits one unit above a in
        // z.
        GrStreakUpdateTrail(streak, trail, dt, a, velocity, Vec3Add(a, {0, 0, 1}), velocity);
    }
    std::vector<Vertex> Output(uint32_t extra = 0, std::vector<uint16_t>* indices = nullptr) {
        // The buffers are sized from the streak's own counts, so they always match what
        // OutputVertices is asked to fill.
        std::vector<Vertex> out(s->GetVertexCount());
        std::vector<uint16_t> list(s->GetIndexCount());
        // Seeded with 1 so the check below proves OutputVertices wrote 0.
        uint32_t preTransformed = 1;
        s->OutputVertices(uint32_t(out.size()), out.data(), 265, uint32_t(list.size()), list.data(), nullptr,
                          nullptr, &preTransformed, extra);
        EXPECT_EQ(0u, preTransformed);
        if (indices)
            *indices = list;
        return out;
    }
    GrStreakTrail* T(uint32_t i) { return s->trails[i]; }

    HGrStreak streak = nullptr;
    CIGrStreak* s = nullptr;
};

TEST_F(GrStreakFixture, ATrailOfOneSampleDrawsNoTriangles) {
    ASSERT_EQ(0, GrStreakAddTrail(streak, 0, 1, 0.1f, 1));
    // dt 0.05 with a 0.1 interval: only the head sample exists.
    Move(0, 0.05f, {0, 0, 0});
    EXPECT_EQ(2u, s->GetVertexCount());
    // One sample gives its two vertices, but a triangle needs two samples.
    EXPECT_EQ(0u, s->GetIndexCount());
    std::vector<Vertex> v = Output();
    EXPECT_EQ(0.0f, v[0].v);
    EXPECT_EQ(1.0f, v[1].v);
    EXPECT_EQ(1.0f, v[0].u);  // the head
}

TEST_F(GrStreakFixture, SamplesOnTheCurveWithFadeAndTexture) {
    // Return value ignored: on a fresh streak this first trail is index 0, as the test above
    // shows.
    GrStreakAddTrail(streak, 0, 1, 0.1f, 1);
    GrStreakSetTrailColor(streak, 0, 0xFF102030u);
    Move(0, 0.05f, {0, 0, 0});
    Move(0, 0.1f, {1, 0, 0});
    // The first head stays (alone, it is not dropped) and ages to 0.9; one
    // sample at N = 0.5: S = 0.75 x 0.25 - 0.25 x 0.125 = 0.15625, A =
    // (0.25 + S) x 1 = 0.40625, fade 1 - 0.05, stamp 0.1; then the head at
    // 0.15.
    ASSERT_EQ(3u, T(0)->live);
    // liveSamples totals the samples of every trail, here the single trail's three.
    EXPECT_EQ(3u, s->liveSamples);
    std::vector<uint16_t> indices;
    std::vector<Vertex> v = Output(0, &indices);
    ASSERT_EQ(6u, v.size());
    const struct {
        float x, u;
        uint32_t alpha;
    } kExpected[3] = {{0, 0.9f, 229}, {0.40625f, 0.95f, 242}, {1, 1, 255}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(kExpected[k].x, v[2 * k].position.x);
        EXPECT_FLOAT_EQ(1.0f, v[2 * k + 1].position.z);
        EXPECT_NEAR(kExpected[k].u, v[2 * k].u, 1e-6f);
        EXPECT_EQ((kExpected[k].alpha << 24) | 0x102030u, v[2 * k].colour);
    }
    // Samples k and k + 1 make two triangles, (2k, 2k + 2, 2k + 3) and (2k, 2k + 3, 2k + 1): 12
    // indices for 3 samples.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}), indices);
    // Anchored texture, no fading, halved colours.
    T(0)->flags = kGrStreakAnchored | kGrStreakNoFade;
    // Passing 0x2000 as the extra argument gives the halved colours.
    v = Output(0x2000);
    // Anchored, the middle sample's u is its stamp 0.1 instead of the 0.95 it had before.
    EXPECT_NEAR(0.1f, v[2].u, 1e-6f);
    // No fade leaves alpha at 0xFF, and halving gives 0x7F; 0x102030 halves to 0x081018.
    EXPECT_EQ(0x7F081018u, v[0].colour);
}

TEST_F(GrStreakFixture, TheHeadIsReplacedAtTheNextUpdate) {
    GrStreakAddTrail(streak, 0, 1, 0.5f, 1);
    Move(0, 0.1f, {0, 0, 0});
    // With a 0.5 interval, a step of 0.1 makes no new sample, so the live count is the first head
    // plus the current head.
    Move(0, 0.1f, {1, 0, 0});  // no new sample: the two heads
    ASSERT_EQ(2u, T(0)->live);
    Move(0, 0.1f, {2, 0, 0});
    ASSERT_EQ(2u, T(0)->live);  // the last head gave way to the new one
    // Sample 1 is the new head at x 2; sample 0 is still the first head, aged by both later
    // updates.
    EXPECT_EQ(2.0f, T(0)->At(1).a.x);
    EXPECT_NEAR(0.8f, T(0)->At(0).fade, 1e-6f);
}

TEST_F(GrStreakFixture, MeasuredByDistanceAtRestNothingAges) {
    // Measured by distance: the steps below age the trail by how far it moves, not by dt.
    GrStreakAddTrail(streak, kGrStreakByDistance, 1, 0.1f, 1);
    Move(0, 0.1f, {0, 0, 0});
    Move(0, 0.1f, {0.35f, 0, 0});
    uint32_t live = T(0)->live;
    ASSERT_GT(live, 2u);
    float fade = T(0)->At(0).fade;
    // Same position with time passing: the live count and fades must not change.
    Move(0, 0.1f, {0.35f, 0, 0});
    EXPECT_EQ(live, T(0)->live);
    EXPECT_EQ(fade, T(0)->At(0).fade);
}

TEST_F(GrStreakFixture, ALargeFirstStepKeepsOnlyWhatIsWithinTheDuration) {
    GrStreakAddTrail(streak, 0, 1, 0.1f, 1);
    // One update of 10 s on a fresh trail must fill the ring without overflowing it.
    Move(0, 10, {0, 0, 0});
    // 10 s: 90 intervals skipped, the other ten within the last second.
    EXPECT_LE(T(0)->live, T(0)->capacity);
    // Consecutive samples behind the head lie one 0.1 interval apart.
    EXPECT_NEAR(0.1f, T(0)->At(T(0)->live - 2).stamp - T(0)->At(T(0)->live - 3).stamp, 1e-4f);
    // The oldest kept sample is almost fully faded but never negative.
    EXPECT_GT(T(0)->At(0).fade, -1e-6f);
    EXPECT_LT(T(0)->At(0).fade, 0.15f);
}

TEST_F(GrStreakFixture, AStillTrailFadesOut) {
    GrStreakAddTrail(streak, kGrStreakByDistance, 1, 0.2f, 1);
    // dt is 0 on every step, so only distance moves this trail.
    Move(0, 0, {0, 0, 0});
    for (int k = 1; k <= 4; ++k)
        Move(0, 0, {0.25f * float(k), 0, 0});
    ASSERT_GT(T(0)->live, 2u);
    // Samples were made along the way, so the oldest lies short of x 1.
    EXPECT_LT(T(0)->At(0).a.x, 1.0f);
    // Time measure from here: the segment rests, and the samples of the
    // way here fade and go, oldest first.
    T(0)->flags = 0;
    for (int k = 0; k < 9; ++k)
        Move(0, 0.25f, {1, 0, 0});
    // After 2.25 s of rest, every remaining sample sits at the resting point x 1.
    for (uint32_t k = 0; k < T(0)->live; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(1.0f, T(0)->At(k).a.x, 1e-6f);
    }
}

TEST_F(GrStreakFixture, TheRingIsNeverWrittenPast) {
    GrStreakAddTrail(streak, kGrStreakByDistance, 1, 0.5f, 1);
    // With an interval of 0.5 this trail's ring holds 5 samples.
    EXPECT_EQ(5u, T(0)->capacity);
    Move(0, 0, {0, 0, 0});
    for (int k = 1; k <= 30; ++k) {
        SCOPED_TRACE(k);
        // Each step covers 0.9, more than the 0.5 interval, so samples keep arriving and the ring
        // must recycle.
        Move(0, 0, {float(k) * 0.9f, 0, 0});
        ASSERT_LE(T(0)->live, T(0)->capacity);
    }
    // With one trail, the streak's total equals that trail's count, so the totals were kept in
    // step while samples were dropped.
    EXPECT_EQ(T(0)->live, s->liveSamples);
}

TEST_F(GrStreakFixture, BoundsAreTheUnionOfTheTrails) {
    GrStreakAddTrail(streak, 0, 1, 0.1f, 1);
    GrStreakAddTrail(streak, 0, 1, 0.1f, 1);
    Move(0, 0.05f, {-2, 0, 0});
    Move(1, 0.05f, {4, 0, 0});
    GrStreakUpdateBounds(streak);
    EXPECT_FLOAT_EQ(1.0f, s->bounds.centre.x);
    EXPECT_FLOAT_EQ(3.0f, s->bounds.halfExtent.x);
    // The trails span x from -2 to 4 and z from 0 to 1, so the centre is (1, ·, 0.5) with a half
    // extent of 3 in x.
    EXPECT_FLOAT_EQ(0.5f, s->bounds.centre.z);
}

TEST_F(GrStreakFixture, BadTrailsAreRefused) {
    LogWatch log;
    // Each pair goes in as the third and fourth arguments of GrStreakAddTrail: zero, negative and
    // extreme values.
    const float kBad[][2] = {{0, 0.1f}, {1, 0}, {-1, 0.1f}, {1, -0.1f}, {1e9f, 1e-9f}};
    for (const auto& b : kBad) {
        SCOPED_TRACE(b[0]);
        EXPECT_EQ(-1, GrStreakAddTrail(streak, 0, b[0], b[1], 1));
    }
    // One log line per refused trail, and none is kept.
    EXPECT_EQ(5, log.Count(L"GrStreakAddTrail()"));
    EXPECT_EQ(0u, s->trails.count);
    // Trail 3 does not exist: the update is logged once and adds no samples.
    Move(3, 0.1f, {0, 0, 0});
    EXPECT_EQ(1, log.Count(L"GrStreakUpdateTrail()"));
    EXPECT_EQ(0u, s->liveSamples);
}

}  // namespace
