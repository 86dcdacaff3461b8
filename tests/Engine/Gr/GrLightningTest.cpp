/*
 * Tests the lightning effect. Sources fire bolts at the targets their mask enables, once per
 * period, and each firing draws from the runtime's rand sequence. GrLightningUpdate first steps
 * and ages the live bolts, then fires the sources. OutputVertices turns each bolt into a ribbon of
 * vertex pairs facing the viewer. The fixture makes one effect per test, and the live-object check
 * at TearDown requires every graphics object to be closed, so tests that make several effects
 * close each one.
 */
#include "GrLightningLocal.h"
#include "GrTestSupport.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One expected bolt from the table in GrLightningCases.inc, for a run seeded with
// kGrLightningSeed.
struct GrLightningExpected {
    uint32_t target;
    float lifetime;
    float points[5][2];
    float phase;
};
#include "GrLightningCases.inc"

const float kPoint[2] = {0, 0};

// The vertex layout that Output reads the effect's vertices back as.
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

class GrLightningFixture : public LiveCheckedTest {
protected:
    void Make(uint32_t segments, float rejagRate = 0, float amplitude = 0.5f, float lifeMin = 1, float lifeMax = 2,
              float width = 1, float scroll = 0, float textureLength = 1) {
        const float life[2] = {lifeMin, lifeMax};
        lightning = GrLightningCreate(0, life, 0, rejagRate, segments, scroll, textureLength, width, amplitude);
        ASSERT_NE(nullptr, lightning);
        l = GrLightningFromHandle(lightning);
    }
    void TearDown() override {
        if (lightning)
            HandleClose(lightning);
        LiveCheckedTest::TearDown();
    }
    // Sizes both buffers from the effect's own counts and uses identity world and view matrices.
    // The effect must clear the pre-transformed flag.
    std::vector<Vertex> Output(uint32_t extra = 0, std::vector<uint16_t>* indices = nullptr) {
        std::vector<Vertex> out(l->GetVertexCount());
        std::vector<uint16_t> list(l->GetIndexCount());
        GrXform world = Identity(), view = Identity();
        uint32_t preTransformed = 1;
        l->OutputVertices(uint32_t(out.size()), out.data(), 265, uint32_t(list.size()), list.data(), &world, &view,
                          &preTransformed, extra);
        EXPECT_EQ(0u, preTransformed);
        if (indices)
            *indices = list;
        return out;
    }

    HGrLightning lightning = nullptr;
    CIGrLightning* l = nullptr;
};

TEST_F(GrLightningFixture, FiringFollowsTheRuntimesRandomSequence) {
    Make(3);
    // Seeding makes the effect's rand calls repeat the table's sequence.
    srand(kGrLightningSeed);
    EXPECT_EQ(0, GrLightningAddSource(lightning, kGrLightningBall, 0.3f, kPoint, {0, 0, 0}, 0b101));
    for (Vec3 p : {Vec3{10, 0, 0}, Vec3{0, 10, 0}, Vec3{0, 0, 10}})
        GrLightningAddTarget(lightning, kGrLightningBall, kPoint, p);
    // With a 1 s step and a 0.3 s period, the number of bolts, their targets, shapes and lifetimes
    // must all match the table.
    EXPECT_EQ(1u, GrLightningUpdate(lightning, 1, 1.0f, 7));
    EXPECT_FLOAT_EQ(kGrLightningPhaseLeft, l->sources[0].phase);
    ASSERT_EQ(std::size(kGrLightningBolts), size_t(l->bolts.count));
    for (uint32_t i = 0; i < l->bolts.count; ++i) {
        SCOPED_TRACE(i);
        const GrLightningBolt& bolt = l->bolts[i];
        const GrLightningExpected& e = kGrLightningBolts[i];
        EXPECT_EQ(e.target, bolt.target);
        EXPECT_EQ(l->targets[e.target].position.x, bolt.end.x);
        EXPECT_EQ(0.0f, bolt.age);  // fired after the bolts were stepped
        EXPECT_FLOAT_EQ(e.lifetime, bolt.lifetime);
        EXPECT_FLOAT_EQ(e.phase, bolt.phase);
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(e.points[k][0], bolt.points[2 * k]);
            EXPECT_FLOAT_EQ(e.points[k][1], bolt.points[2 * k + 1]);
        }
    }
}

TEST_F(GrLightningFixture, PeriodsMustBeExceededAndStepsAreCapped) {
    Make(1);
    GrLightningAddSource(lightning, kGrLightningBall, 0.5f, kPoint, {0, 0, 0}, 1);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {1, 0, 0});
    l->sources[0].phase = 0;
    // A phase of 0 plus a 0.5 s step only reaches the 0.5 s period. The next 0.01 s passes it and
    // fires one bolt.
    EXPECT_EQ(0u, GrLightningUpdate(lightning, 1, 0.5f, 1));  // reaching the period is not enough
    EXPECT_EQ(1u, GrLightningUpdate(lightning, 1, 0.01f, 1));
    EXPECT_EQ(1u, l->bolts.count);
    l->sources[0].phase = 0.25f;
    // The step is capped at 1 s. Phase 0.25 plus 1 gives 1.25, which holds two 0.5 s periods: two
    // more bolts (3 in all) and 0.25 left over.
    GrLightningUpdate(lightning, 1, 5.0f, 1);  // as 1 s: 1.25 holds two periods
    EXPECT_EQ(3u, l->bolts.count);
    EXPECT_NEAR(0.25f, l->sources[0].phase, 1e-6f);
    // A period that is not positive is raised, as when added.
    GrLightningSetSource(lightning, 0, kGrLightningBall, 0, kPoint, {0, 0, 0}, 1);
    EXPECT_EQ(0.01f, l->sources[0].period);
}

TEST_F(GrLightningFixture, AddedSourcesStartWithinTheirPeriod) {
    Make(1);
    // A period below 0.01 s is raised to 0.01, and the random starting phase falls in [0, period].
    GrLightningAddSource(lightning, kGrLightningBall, 0.001f, kPoint, {0, 0, 0}, 1);
    EXPECT_EQ(0.01f, l->sources[0].period);
    EXPECT_GE(l->sources[0].phase, 0.0f);
    EXPECT_LE(l->sources[0].phase, 0.01f);
}

TEST_F(GrLightningFixture, ASourceWithNoReachableTargetDrawsNothing) {
    Make(1);
    GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 0}, 0b10);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {1, 0, 0});
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {2, 0, 0});
    l->sources[0].phase = 0;
    // The same seed must give the same next rand value after the update, which shows that no
    // random number was drawn when no target could be hit.
    srand(5);
    int expected = rand();
    srand(5);
    EXPECT_EQ(0u, GrLightningUpdate(lightning, 1, 0.25f, 1));  // target 1 not enabled
    EXPECT_EQ(expected, rand());
    // 0.25 s at a 0.1 s period passes two periods and leaves 0.05.
    EXPECT_NEAR(0.05f, l->sources[0].phase, 1e-6f);  // the phase still advanced
}

TEST_F(GrLightningFixture, WithoutRejagBoltsKeepTheirShape) {
    Make(5);
    GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 0}, 1);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {1, 0, 0});
    l->sources[0].phase = 0.099f;
    GrLightningUpdate(lightning, 1, 0.002f, 1);
    ASSERT_EQ(1u, l->bolts.count);
    std::vector<float> shape(l->bolts[0].points, l->bolts[0].points + 14);
    // With a rejag rate of 0, stepping does not redraw the bolt's points.
    GrLightningUpdate(lightning, 0, 0.5f, 1);
    EXPECT_EQ(shape, std::vector<float>(l->bolts[0].points, l->bolts[0].points + 14));
    // Moving the target bends the bolt without drawing it again.
    GrLightningSetTarget(lightning, 0, kGrLightningBall, kPoint, {1, 5, 0});
    // Moving a target or source moves the end or start of the live bolt aimed at it.
    EXPECT_EQ(5.0f, l->bolts[0].end.y);
    GrLightningSetSource(lightning, 0, kGrLightningBall, 0.1f, kPoint, {0, 0, 3}, 1);
    EXPECT_EQ(3.0f, l->bolts[0].start.z);
    EXPECT_EQ(shape, std::vector<float>(l->bolts[0].points, l->bolts[0].points + 14));
}

TEST_F(GrLightningFixture, RejaggingRedrawsLiveBolts) {
    Make(5, 10);
    GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 0}, 1);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {1, 0, 0});
    l->sources[0].phase = 0.099f;
    GrLightningUpdate(lightning, 1, 0.002f, 1);
    ASSERT_EQ(1u, l->bolts.count);
    std::vector<float> shape(l->bolts[0].points, l->bolts[0].points + 14);
    // With a rejag rate of 10, a 0.1 s step redraws the live bolt. The texture offset stays within
    // one unit.
    GrLightningUpdate(lightning, 0, 0.1f, 1);
    EXPECT_NE(shape, std::vector<float>(l->bolts[0].points, l->bolts[0].points + 14));
    EXPECT_LE(std::fabs(l->textureOffset), 1.0f);
    EXPECT_FLOAT_EQ(0.1f, l->rejagTimer);
}

TEST_F(GrLightningFixture, BoundsAreTakenBeforeFiring) {
    Make(1);
    GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 0}, 1);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {4, 0, 0});
    l->sources[0].phase = 0.099f;
    // Bounds come from the bolts alive before the firing, so the first firing leaves them cleared.
    GrLightningUpdate(lightning, 1, 0.002f, 1);
    const GrBounds kCleared = {};
    EXPECT_EQ(0, memcmp(&kCleared, &l->bounds, sizeof kCleared));
    GrLightningUpdate(lightning, 0, 0.002f, 1);
    // The bolt from 0 to 4 on x gives centre 2 and half-extent 2.
    EXPECT_FLOAT_EQ(2.0f, l->bounds.centre.x);
    EXPECT_FLOAT_EQ(2.0f, l->bounds.halfExtent.x);
    GrBounds kept = l->bounds;
    GrLightningUpdate(lightning, 0, 1.0f, 1);
    // Lifetimes are between 1 and 2 s, so after 2 s every bolt has died. The last bounds are kept,
    // not cleared.
    GrLightningUpdate(lightning, 0, 1.0f, 1);  // all dead
    EXPECT_EQ(0u, l->bolts.count);
    EXPECT_EQ(0, memcmp(&kept, &l->bounds, sizeof kept));
}

TEST_F(GrLightningFixture, RibbonsOfOneAndThreeSegments) {
    const struct {
        uint32_t segments;
        std::vector<uint16_t> indices;
    } kCases[] = {
        {1, {0, 2, 1, 1, 2, 3}},
        {3, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.segments);
        Make(k.segments, 0, 0, 1, 1, 0.5f, 0, 2);
        GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 0}, 1);
        GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {8, 0, 0});
        l->sources[0].phase = 0.099f;
        GrLightningUpdate(lightning, 1, 0.002f, 1);
        l->textureOffset = 0;
        std::vector<uint16_t> indices;
        std::vector<Vertex> v = Output(0x2000, &indices);
        ASSERT_EQ(2 * (k.segments + 1), v.size());
        EXPECT_EQ(k.indices, indices);
        // Tips at the ends. The viewer sits at the start, so the ribbon
        // has no side here (see TheRibbonFacesTheViewer).
        EXPECT_EQ(0.0f, v[0].position.x);
        EXPECT_EQ(0.5f, v[0].v);
        EXPECT_EQ(8.0f, v.back().position.x);
        EXPECT_EQ(0.5f, v.back().v);
        // With texture length 2, u grows by half the segment length: for 3 segments over 8 units,
        // each 2-unit segment adds 1.
        float step = (8.0f / float(k.segments + 1)) / 2;
        for (uint32_t i = 1; i <= k.segments; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(8.0f * float(i) / float(k.segments + 1), v[2 * i - 1].position.x);
            EXPECT_FLOAT_EQ(step * float(i), v[2 * i - 1].u);
            EXPECT_EQ(0.0f, v[2 * i - 1].v);
            EXPECT_EQ(1.0f, v[2 * i].v);
        }
        EXPECT_FLOAT_EQ(step * float(k.segments + 1), v.back().u);
        EXPECT_EQ(0x7F7F7F7Fu, v[0].colour);
        // Closed here, since each case makes a new effect that the live-object check must not
        // find.
        HandleClose(lightning);
        lightning = nullptr;
    }
}

TEST_F(GrLightningFixture, TheRibbonFacesTheViewer) {
    Make(1, 0, 0, 1, 1, 0.5f);
    GrLightningAddSource(lightning, kGrLightningBall, 0.1f, kPoint, {0, 0, 5}, 1);
    GrLightningAddTarget(lightning, kGrLightningBall, kPoint, {8, 0, 5});
    l->sources[0].phase = 0.099f;
    GrLightningUpdate(lightning, 1, 0.002f, 1);
    std::vector<Vertex> v = Output();
    // u = x, towards the viewer = -z: the side u x (viewer - start) is +y.
    EXPECT_FLOAT_EQ(0.5f, v[1].position.y);
    EXPECT_FLOAT_EQ(-0.5f, v[2].position.y);
    EXPECT_FLOAT_EQ(4.0f, v[1].position.x);
}

// The suite's graphics objects are all gone when each test ends.
using GrLightning = LiveCheckedTest;

// A lifetime range with the minimum above the maximum, or zero segments, is refused with a log
// line. So are a source type of 3, a reversed point range, and a 33rd target. Setting a target of
// type 7, a target index of 40, or a source that does not exist changes nothing and logs each
// call.
TEST_F(GrLightning, BadDescriptionsAreRefused) {
    LogWatch log;
    const float reversedLife[2] = {2, 1}, life[2] = {1, 2};
    EXPECT_EQ(nullptr, GrLightningCreate(0, reversedLife, 0, 0, 1, 0, 1, 1, 1));
    EXPECT_EQ(nullptr, GrLightningCreate(0, life, 0, 0, 0, 0, 1, 1, 1));
    EXPECT_EQ(2, log.Count(L"GrLightningCreate()"));
    HGrLightning lightning = GrLightningCreate(0, life, 0, 0, 1, 0, 1, 1, 1);
    CIGrLightning* l = GrLightningFromHandle(lightning);
    const float reversed[2] = {1, 0};
    EXPECT_EQ(-1, GrLightningAddSource(lightning, 3, 1, kPoint, {}, 1));
    EXPECT_EQ(-1, GrLightningAddSource(lightning, 0, 1, reversed, {}, 1));
    EXPECT_EQ(0u, l->sources.count);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(int32_t(i), GrLightningAddTarget(lightning, 0, kPoint, {float(i), 0, 0}));
    EXPECT_EQ(-1, GrLightningAddTarget(lightning, 0, kPoint, {}));
    EXPECT_EQ(32u, l->targets.count);
    GrLightningSetTarget(lightning, 0, 7, kPoint, {9, 9, 9});
    GrLightningSetTarget(lightning, 40, 0, kPoint, {9, 9, 9});
    EXPECT_EQ(0.0f, l->targets[0].position.x);
    GrLightningSetSource(lightning, 0, 0, 1, kPoint, {}, 1);
    EXPECT_EQ(0u, l->sources.count);
    EXPECT_EQ(2, log.Count(L"GrLightningAddSource()"));
    EXPECT_EQ(1, log.Count(L"GrLightningAddTarget()"));
    EXPECT_EQ(2, log.Count(L"GrLightningSetTarget()"));
    EXPECT_EQ(1, log.Count(L"GrLightningSetSource()"));
    HandleClose(lightning);
}

}  // namespace
