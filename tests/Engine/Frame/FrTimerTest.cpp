/*
 * Checks frame timers against draw events. Each Draw sends a time step and then a draw, and timers
 * advance by that draw's raw step. A timer fires once and reports the seconds since it was set.
 * The fixture routes every procedure's timer message into s_fired, so the tests read each firing's
 * order, frame and elapsed time from that list and from Ids.
 */
#include "FrCodes.h"
#include "FrTimer.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include <cmath>
#include <limits>

namespace {

using namespace FrTest;

struct Fired {
    HFrame frame;
    uint32_t id;
    float elapsed;
};
// SetUp empties it, so no firing from an earlier test shows.
std::vector<Fired> s_fired;

class FrTimer : public FrFixture {
protected:
    // These are passed as the draw's fifth field. A draw whose info leaves that field null exits
    // with code 1 in FrTime.cpp, so every Draw here carries it.
    uint32_t counters[2] = {};
    void SetUp() override {
        FrFixture::SetUp();
        s_fired.clear();
        for (int n = 0; n < kProcCount; ++n)
            s_behaviour[n].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
                if (m->code == kFrCodeTimer.code) {
                    auto* msg = reinterpret_cast<const FrTimerMsg*>(w);
                    s_fired.push_back({m->frame, msg->id, msg->elapsed});
                }
            };
        Resize(640, 480);
    }
    void TearDown() override {
        FrSetScreenSize(1024, 768);
        FrFixture::TearDown();
    }
    // A time step of ms, then its draw.
    void Draw(uint32_t ms) {
        Step(ms);
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    void Resize(int32_t width, int32_t height) {
        int32_t size[2] = {width, height};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    // Lists ids in firing order, each followed by a space: firings of 3, 2 and 1 give "3 2 1 ".
    std::string Ids() {
        std::string text;
        for (const Fired& f : s_fired)
            text += std::to_string(f.id) + " ";
        return text;
    }
};
using FrTimerDeathTest = FrTimer;

// The timers run on the draw's raw step: after a long step (which passes
// whole) a short one makes the smoothed step differ from the raw one.
TEST_F(FrTimer, AdvancesByTheRawStepOfTheDraw) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    // A 1000 ms step before the timer exists pulls the smoothed step away, so the 10 ms draw that
    // follows has raw 0.01 and a different smoothed value.
    Draw(1000);
    FrTimerSet(f, 7, 0.0f);
    Draw(10);
    float smoothed, raw;
    FrGetTimeStep(&smoothed, &raw);
    ASSERT_NE(smoothed, raw);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(f, s_fired[0].frame);
    EXPECT_EQ(7u, s_fired[0].id);
    EXPECT_EQ(raw, s_fired[0].elapsed);
}

TEST_F(FrTimer, ATimeStepWithoutADrawCountsNothing) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrTimerSet(f, 1, 0.0f);
    // Bare steps add no time. The later 40 ms draw reports 0.04, not 0.24.
    Step(100);
    Step(100);
    EXPECT_TRUE(s_fired.empty());
    Draw(40);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_FLOAT_EQ(0.04f, s_fired[0].elapsed);
}

TEST_F(FrTimer, RunsWhileMinimisedAndWhileHidden) {
    HFrame f = FrCreate(0, kFrStyleHidden, 1, P, 0, nullptr);
    FrTimerSet(f, 1, 0.3f);
    Resize(0, 0);
    // 0.2 s is short of the 0.3 s interval. The second draw reaches 0.4, and the timer reports
    // those 0.4 s rather than its interval.
    Draw(200);
    EXPECT_TRUE(s_fired.empty());
    Draw(200);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_FLOAT_EQ(0.4f, s_fired[0].elapsed);
}

TEST_F(FrTimer, ShorterIntervalFiresFirstWithItsElapsedSeconds) {
    static const struct {
        float first, second;
        const char* order;
        float elapsed[2];
    } kCases[] = {
        {0.5f, 0.2f, "2 1 ", {0.25f, 0.5f}},
        {0.2f, 0.5f, "1 2 ", {0.25f, 0.5f}},
        {0.25f, 0.75f, "1 2 ", {0.25f, 0.75f}},
    };
    // Draws of 250 ms reach 0.25, 0.5 and 0.75 s. In the first case, timer 2 (0.2) fires on the
    // first draw with 0.25 and timer 1 (0.5) on the second with 0.5. An interval of exactly 0.25
    // fires on the first draw.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.order);
        s_fired.clear();
        HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
        FrTimerSet(f, 1, c.first);
        FrTimerSet(f, 2, c.second);
        Draw(250);
        EXPECT_EQ(1u, s_fired.size());
        Draw(250);
        Draw(250);
        ASSERT_EQ(2u, s_fired.size());
        EXPECT_EQ(c.order, Ids());
        EXPECT_FLOAT_EQ(c.elapsed[0], s_fired[0].elapsed);
        EXPECT_FLOAT_EQ(c.elapsed[1], s_fired[1].elapsed);
        FrDestroy(f);
    }
}

TEST_F(FrTimer, TimersRunningOutTogetherFireInReverseOrderOfSetting) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrTimerSet(f, 1, 0.1f);
    FrTimerSet(f, 2, 0.0f);
    FrTimerSet(f, 3, 0.05f);
    Draw(200);
    EXPECT_EQ("3 2 1 ", Ids());
}

TEST_F(FrTimer, ATimerSetByItsHandlerWaitsForTheNextTick) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code != kFrCodeTimer.code)
            return;
        auto* msg = reinterpret_cast<const FrTimerMsg*>(w);
        s_fired.push_back({m->frame, msg->id, msg->elapsed});
        if (msg->id < 3)
            FrTimerSet(m->frame, msg->id + 1, 0.0f);
    };
    FrTimerSet(f, 1, 0.0f);
    // Each draw fires only what was pending before it, so one id fires per draw. The fourth draw
    // fires nothing because id 3 sets no successor.
    Draw(20);
    EXPECT_EQ("1 ", Ids());
    Draw(20);
    EXPECT_EQ("1 2 ", Ids());
    Draw(20);
    Draw(20);
    EXPECT_EQ("1 2 3 ", Ids());
}

TEST_F(FrTimer, DestroyingTheFrameInItsHandlerEndsOnlyItsWalk) {
    HFrame a = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 2, Q, 0, nullptr);
    s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code != kFrCodeTimer.code)
            return;
        auto* msg = reinterpret_cast<const FrTimerMsg*>(w);
        s_fired.push_back({m->frame, msg->id, msg->elapsed});
        FrDestroy(m->frame);
    };
    // a's walk starts from the latest timer: 12 waits 1 s, 11 fires and destroys a, so 10 never
    // fires. b still fires 21 then 20.
    FrTimerSet(b, 20, 0.0f);
    FrTimerSet(a, 10, 0.0f);
    FrTimerSet(a, 11, 0.0f);
    FrTimerSet(a, 12, 1.0f);
    FrTimerSet(b, 21, 0.0f);
    Draw(20);
    EXPECT_FALSE(FrIsValid(a));
    // a's latest timer that ran out fired, and its walk ended there.
    std::string ofA, ofB;
    for (const Fired& f : s_fired)
        (f.frame == a ? ofA : ofB) += std::to_string(f.id) + " ";
    EXPECT_EQ("11 ", ofA);
    EXPECT_EQ("21 20 ", ofB);
    // a's leftover timers went with it, so this draw adds only 22.
    FrTimerSet(b, 22, 0.0f);
    Draw(20);
    EXPECT_EQ(4u, s_fired.size());
}

TEST_F(FrTimer, KillRemovesEveryTimerOfTheId) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrTimerSet(f, 5, 0.0f);
    FrTimerSet(f, 6, 0.0f);
    // Two timers of id 5 are pending, and the kill removes both.
    FrTimerSet(f, 5, 0.01f);
    FrTimerKill(f, 5);
    FrTimerKill(f, 99);  // not pending: nothing
    Draw(20);
    EXPECT_EQ("6 ", Ids());
    // A pending id set again runs twice.
    FrTimerSet(f, 8, 0.0f);
    FrTimerSet(f, 8, 0.0f);
    Draw(20);
    EXPECT_EQ("6 8 8 ", Ids());
    // Fired timers are gone, so each setting fires once.
    Draw(20);
    EXPECT_EQ(3u, s_fired.size());
}

TEST_F(FrTimer, DestroyedFrameTakesItsTimersAlong) {
    HFrame a = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 2, P, 0, nullptr);
    FrTimerSet(a, 1, 0.0f);
    FrTimerSet(b, 2, 0.0f);
    FrDestroy(a);
    Draw(20);
    EXPECT_EQ("2 ", Ids());
}

TEST_F(FrTimerDeathTest, NegativeOrInfiniteIntervalAsserts) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    // An interval of zero is accepted. Below zero, infinity and NaN each exit with code 1 from
    // FrTimer.cpp.
    const float kBad[] = {-0.001f, std::numeric_limits<float>::infinity(), std::nanf("")};
    for (float seconds : kBad) {
        SCOPED_TRACE(seconds);
        EXPECT_EXIT(FrTimerSet(f, 1, seconds), testing::ExitedWithCode(1), "FrTimer.cpp");
    }
}

}  // namespace
