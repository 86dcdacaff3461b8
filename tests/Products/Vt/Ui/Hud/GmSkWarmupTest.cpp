/*
 * Tests the warmup strip: how its bar ids step and wrap, which skill activations put a bar up, how
 * long a bar lasts after it is interrupted, released or filled, and how tall the strip measures.
 * The fixture seeds the random slot, points the controlled-agent service at kOwn and creates the
 * strip as a bar under the shared parent. Time moves only through Draw, which sends a time step
 * and then a draw, so bars age only as far as For feeds them.
 */
#include "UiBarTestSupport.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkProgress.h"
#include "GmSkWarmup.h"
#include "FrBroadcast.h"
#include "FrTime.h"
#include "Prop.h"
#include "Random.h"

namespace {

using namespace UiBarTest;

constexpr uint32_t kOwn = 7;

// Ids run from kGmSkWarmupFirstId to kGmSkWarmupLastId inclusive, and the id after the last is the
// first again.
TEST(GmSkWarmupRules, BarIdsWrap) {
    EXPECT_EQ(kGmSkWarmupFirstId + 1, GmSkWarmupNextId(kGmSkWarmupFirstId));
    EXPECT_EQ(kGmSkWarmupLastId, GmSkWarmupNextId(kGmSkWarmupLastId - 1));
    EXPECT_EQ(kGmSkWarmupFirstId, GmSkWarmupNextId(kGmSkWarmupLastId));
}

class GmSkWarmupFixture : public UiBars {
protected:
    RandomMwc random = {};
    HFrame warmup = 0;
    void SetUp() override {
        UiBars::SetUp();
        RandomMwcSeed(&random, 9, 10);
        PropSet(kPropSlotRandom, &random);
        GmSkWarmupGetServices()->controlledAgent = [] { return kOwn; };
        warmup = Bar(GmSkWarmupProc, 0, {300, 40});
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        PropSet(kPropSlotRandom, nullptr);
        UiBars::TearDown();
        *GmSkWarmupGetServices() = GmSkWarmupRealServices();
    }
    static void Draw(uint32_t ms) {
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    static void Start(uint32_t agent, float seconds) {
        const AvCharSkillTimesEvent a = {agent, 0, seconds, seconds};
        FrBroadcast(kAvEventSkillTimes, &a);
    }
    static void End(FrEvent<const AvCharSkillEvent*> event) {
        const AvCharSkillEvent e = {kOwn, 0};
        FrBroadcast(event, &e);
    }
    // Bar ids are offsets from the first id, and the first bar shown is Current(1) because a start
    // already steps the id once.
    HFrame Current(uint32_t n) const { return FrGetChild(warmup, int32_t(kGmSkWarmupFirstId + n)); }
    // Draws in steps of 100 ms for that long.
    static void For(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 100)
            Draw(100);
    }
};

// A 1.4 s activation is too short, and another agent's 3 s activation is ignored, so neither adds
// a child. A 1.5 s activation of kOwn does.
TEST_F(GmSkWarmupFixture, OnlyTheControlledAgentsLongerActivations) {
    Start(kOwn, 1.4f);
    EXPECT_FALSE(FrGetChildByOrder(warmup, kFrFirstChild, 0));
    Start(kOwn + 1, 3.0f);
    EXPECT_FALSE(FrGetChildByOrder(warmup, kFrFirstChild, 0));
    Start(kOwn, 1.5f);
    EXPECT_TRUE(Current(1)) << "the first bar takes the id after the first";
}

TEST_F(GmSkWarmupFixture, InterruptedFadesOverTwoSecondsCompletedOverOne) {
    static const struct {
        FrEvent<const AvCharSkillEvent*> event;
        uint32_t ms;
    } kCases[] = {{kAvEventSkillEnd, 2000}, {kAvEventSkillRelease, 1000}};
    uint32_t n = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.event.code);
        Start(kOwn, 10.0f);
        For(1000);  // faded in
        End(c.event);
        ASSERT_TRUE(Current(n));
        // Worked numbers: for a release, c.ms is 1000, so the bar is still present at 700 ms and
        // gone by 1300 ms. For an end, it is checked at 1700 ms and 2300 ms.
        For(c.ms - 300);
        EXPECT_TRUE(Current(n)) << "still fading";
        For(600);
        EXPECT_FALSE(Current(n));
        n += 2;  // the end moves the id on as well
    }
}

// A bar that fills before the server's word goes too.
TEST_F(GmSkWarmupFixture, AFilledBarFadesOut) {
    Start(kOwn, 1.5f);
    ASSERT_TRUE(Current(1));
    // 1500 ms to fill, 1000 ms of fade, and 400 ms to spare.
    For(1500 + 1000 + 400);
    EXPECT_FALSE(Current(1));
}

TEST_F(GmSkWarmupFixture, MeasuresAStripOfAtLeast20) {
    Vec2 size = {};
    FrMeasure(&size, warmup, {300, 100});
    EXPECT_FLOAT_EQ(300, size.x);
    // The offered height of 100 is not taken: the strip asks for 24 when 300 wide and for 20 when
    // 100 wide.
    EXPECT_FLOAT_EQ(24, size.y);
    FrMeasure(&size, warmup, {100, 100});
    EXPECT_FLOAT_EQ(20, size.y);
}

}  // namespace
