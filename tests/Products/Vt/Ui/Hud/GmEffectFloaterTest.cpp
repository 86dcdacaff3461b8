#include "FrCodes.h"
#include "GmEffectFloater.h"
#include "UiOptionsTestSupport.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "ExeTime.h"
#include "Handle.h"
#include "Prop.h"
#include <cmath>
#include <vector>

namespace {

using Key = GmEffectFloaterKey;

std::vector<uint32_t> s_notes;  // the notifications the parent heard, not the framework's own

uintptr_t ParentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code && reinterpret_cast<const FrNotifyRecord*>(w)->code >= 6)
        s_notes.push_back(reinterpret_cast<const FrNotifyRecord*>(w)->code);
    return FrDefProc(m, w, l);
}

struct GmEffectFloaterFixture : UiOptionsFixture {
    HFrame parent = 0;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        s_notes.clear();
        parent = FrCreate(0, 0, 30, ParentProc, 0, nullptr);
        FrSetRect(parent, {0, 0}, {400, 400});
    }
    void TearDown() override {
        if (FrIsValid(parent))
            FrDestroy(parent);
        UiOptionsFixture::TearDown();
    }
    HFrame Make(const Key* opacity, uint32_t o, const Key* position, uint32_t p, const Key* scale, uint32_t s,
                uintptr_t model = 0, uint32_t style = 0) {
        const GmEffectFloaterRecord record = {model, {0, 0, 1, 1}, {1, 1}, {{opacity, o}, {position, p}, {scale, s}}};
        return FrCreate(parent, style, 1, GmEffectFloaterProc, uintptr_t(&record), nullptr);
    }
    // A time step as the framework hands it to every frame that asked.
    static void Step(HFrame, float dt) {
        const FrTimeStepRecord step = {dt, dt, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    static GmEffectFloaterState State(HFrame floater) {
        GmEffectFloaterState s{};
        GmEffectFloaterGetState(floater, &s);
        return s;
    }
};

const Key kOnePosition[1] = {{0, 0, {5, 6}}};

// The icons' pop: scale 0.25 to 4.0 in 0.2 s easing out, back to 1.0 in
// 0.3 s easing in; opacity 0 to 1 in 0.2 s easing out.
TEST_F(GmEffectFloaterFixture, PopKeysOverTime) {
    const Key scale[3] = {{0, 0, {0.25f}}, {0.2f, 3, {4.0f}}, {0.3f, 2, {1.0f}}};
    const Key opacity[2] = {{0, 0, {0.0f}}, {0.2f, 3, {1.0f}}};
    HFrame f = Make(opacity, 2, kOnePosition, 1, scale, 3);
    EXPECT_FLOAT_EQ(0.5f, State(f).end);
    EXPECT_FLOAT_EQ(0.25f, State(f).scale) << "evaluated at time 0";
    EXPECT_FLOAT_EQ(0.0f, State(f).opacity);
    static const struct {
        float dt, time, scale, opacity;
    } kSteps[] = {
        {0.1f, 0.1f, 0.25f + 0.79370052f * 3.75f, 0.79370052f},  // halfway up: x^(1/3)
        {0.1f, 0.2f, 4.0f, 1.0f},
        {0.15f, 0.35f, 3.625f, 1.0f},  // halfway down: 4 + 0.5^3 x (1 - 4)
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.time);
        Step(f, s.dt);
        const GmEffectFloaterState st = State(f);
        EXPECT_NEAR(s.time, st.time, 1e-6f);
        EXPECT_NEAR(s.scale, st.scale, 1e-5f);
        EXPECT_NEAR(s.opacity, st.opacity, 1e-5f);
        EXPECT_FLOAT_EQ(5.0f, st.position[0]);
        EXPECT_FLOAT_EQ(6.0f, st.position[1]);
        EXPECT_EQ(0u, st.ended);
    }
    EXPECT_TRUE(s_notes.empty());
    // A step past the end lands exactly on the last keys and tells the parent once.
    Step(f, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, State(f).time);
    EXPECT_FLOAT_EQ(1.0f, State(f).scale);
    EXPECT_EQ(1u, State(f).ended);
    EXPECT_EQ(std::vector<uint32_t>{kGmFloaterNotifyEnded.code}, s_notes);
    Step(f, 0.1f);
    EXPECT_EQ(std::vector<uint32_t>{kGmFloaterNotifyEnded.code}, s_notes);
    EXPECT_FLOAT_EQ(0.5f, State(f).time);
}

// Each kind shapes the segment that ends at its key; the first key's time
// and kind count as 0; a 2-D track blends each component.
TEST_F(GmEffectFloaterFixture, KindsShapeTheirSegment) {
    static const struct {
        uint32_t kind;
        float want;  // at a quarter of the segment from 2 to 10
    } kCases[] = {
        {1, 4.0f}, {2, 2.0f + 0.015625f * 8.0f}, {3, 2.0f + 0.62996052f * 8.0f}, {0, 2.0f}, {7, 2.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        // The first key says 0.6 s and kind 1: both are ignored.
        const Key scale[2] = {{0.6f, 1, {2.0f}}, {0.4f, c.kind, {10.0f}}};
        const Key position[2] = {{0.6f, 1, {2.0f, -2.0f}}, {0.4f, c.kind, {10.0f, -10.0f}}};
        HFrame f = Make(kOnePosition, 1, position, 2, scale, 2);
        EXPECT_FLOAT_EQ(0.4f, State(f).end);
        Step(f, 0.1f);
        EXPECT_NEAR(c.want, State(f).scale, 1e-5f);
        EXPECT_NEAR(c.want, State(f).position[0], 1e-5f);
        EXPECT_NEAR(-c.want, State(f).position[1], 1e-5f);
        FrDestroy(f);
    }
}

// One key a track: the end time is 0 and the first step ends it.
TEST_F(GmEffectFloaterFixture, OneKeyATrackEndsOnTheFirstStep) {
    const Key one[1] = {{0.3f, 1, {0.5f}}};
    HFrame f = Make(one, 1, kOnePosition, 1, one, 1);
    EXPECT_FLOAT_EQ(0.0f, State(f).end);
    EXPECT_EQ(0u, State(f).ended);
    Step(f, 0.016f);
    EXPECT_EQ(1u, State(f).ended);
    EXPECT_FLOAT_EQ(0.0f, State(f).time);
    EXPECT_FLOAT_EQ(0.5f, State(f).opacity);
    EXPECT_EQ(std::vector<uint32_t>{kGmFloaterNotifyEnded.code}, s_notes);
}

// The floater keeps the record as given, keys in their own copies.
TEST_F(GmEffectFloaterFixture, RecordIsKeptAsGiven) {
    Key scale[2] = {{0.5f, 1, {1.0f}}, {0.25f, 2, {3.0f}}};
    HFrame f = Make(kOnePosition, 1, kOnePosition, 1, scale, 2);
    scale[1].value[0] = 99.0f;
    const GmEffectFloaterRecord* r = GmEffectFloaterGetRecord(f);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2u, r->tracks[kGmFloaterScale].count);
    EXPECT_FLOAT_EQ(0.5f, r->tracks[kGmFloaterScale].keys[0].time);
    EXPECT_FLOAT_EQ(0.25f, r->tracks[kGmFloaterScale].keys[1].time);
    EXPECT_FLOAT_EQ(3.0f, r->tracks[kGmFloaterScale].keys[1].value[0]);
    EXPECT_FLOAT_EQ(0.25f, State(f).end);
}

// Drawn in layer 5: the image's rect centre on the position, the rect
// spanning scale x the factors (x the frame's size with style 0x1000), in
// white at the opacity.
TEST_F(GmEffectFloaterFixture, PaintPlacesTheImage) {
    HGrMaterial material = GrBuildSolidMaterial(0xFFFFFFFFu, 992, 0);
    HGrModel model = GrBuildQuadModel(2, 4, 6, 12, 0, 0, material);
    static const struct {
        uint32_t style;
        Vec3 low, high;
    } kCases[] = {
        {0, {20, 20, 0}, {40, 60, 0}},                  // 20 x 40 about (30, 40)
        {kGmFloaterFractions, {-70, 0, 0}, {130, 40, 0}},  // 200 x 40 about (30, 20) in a 100 x 40 frame
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        const Key opacity[1] = {{0, 0, {0.5f}}};
        const Key position[1] = {{0, 0, {c.style ? 0.3f : 30.0f, c.style ? 0.5f : 40.0f}}};
        const Key scale[1] = {{0, 0, {2.0f}}};
        const GmEffectFloaterRecord record = {uintptr_t(model), {2, 4, 6, 12}, {c.style ? 1.0f : 10.0f, c.style ? 0.5f : 20.0f},
                                              {{opacity, 1}, {position, 1}, {scale, 1}}};
        HFrame f = FrCreate(parent, c.style, 1, GmEffectFloaterProc, uintptr_t(&record), nullptr);
        FrSetRect(f, {0, 0}, {100, 40});
        FrLayoutAll();
        FrContentUpdate(0.02f);
        const Array<HHandle>& layer = FrGetRecord(f)->content.layers[kGmFloaterLayer];
        ASSERT_EQ(1u, layer.Count());
        GrModel* drawn = GrModelFromHandle(layer[0]);
        EXPECT_EQ(128, drawn->parts[0].colour[3]);
        EXPECT_EQ(255, drawn->parts[0].colour[0]);
        Vec3 corners[2] = {{2, 4, 0}, {6, 12, 0}};
        GrTransformPush(kGrTransformWorld);
        GrModelLoadTransform(layer[0], 0);
        GrTransformPoints(kGrTransformWorld, 0, 2, corners);
        GrTransformPop(kGrTransformWorld, 1);
        EXPECT_NEAR(c.low.x, corners[0].x, 1e-3f);
        EXPECT_NEAR(c.low.y, corners[0].y, 1e-3f);
        EXPECT_NEAR(c.high.x, corners[1].x, 1e-3f);
        EXPECT_NEAR(c.high.y, corners[1].y, 1e-3f);
        FrDestroy(f);
    }
    HandleClose(model);
    HandleClose(material);
}

// Only the frame framework: each statement makes one floater.
class GmEffectFloaterDeathTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        FrInitialize(nullptr);
    }
    void TearDown() override {
        FrShutdown();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static void Make(const float rect[4], uint32_t scaleKeys) {
        const GmEffectFloaterRecord record = {
            0, {rect[0], rect[1], rect[2], rect[3]}, {1, 1}, {{kOnePosition, 1}, {kOnePosition, 1}, {kOnePosition, scaleKeys}}};
        FrCreate(0, 0, 1, GmEffectFloaterProc, uintptr_t(&record), nullptr);
    }
};

TEST_F(GmEffectFloaterDeathTest, TrackWithoutKeys) {
    static const float kRect[4] = {0, 0, 1, 1};
    EXPECT_DEATH(Make(kRect, 0), "GmEffectFloater");
}
TEST_F(GmEffectFloaterDeathTest, RectTurnedInsideOut) {
    static const float kRect[4] = {0, 1, 1, 0};
    EXPECT_DEATH(Make(kRect, 1), "GmEffectFloater");
}

}  // namespace
