#include "SndFilter.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

SndWaveFormat Mono(uint32_t rate) {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSec = rate;
    f.avgBytesPerSec = rate * 2;
    f.blockAlign = 2;
    f.bitsPerSample = 16;
    return f;
}

struct Filter {
    CSndLevelFilter* f = static_cast<CSndLevelFilter*>(SndFilterCreate(0));
    Filter(uint32_t rate, uint32_t ring) {
        SndWaveFormat format = Mono(rate);
        f->Init(&format, ring);
    }
    ~Filter() { SndFilterRelease(f); }
    void Feed(int16_t value, uint32_t count) {
        std::vector<int16_t> samples(count, value);
        SndFilterChainProcess(f, samples.data(), count * 2);
    }
};

}  // namespace

TEST(SndFilter, WindowIsOneMillisecondOfSampleValues) {
    static const struct { uint32_t rate, window; } kCases[] = {{22050, 22}, {11025, 11}, {44100, 44}, {8000, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rate);
        Filter filter(c.rate, 1000);
        EXPECT_EQ(c.window, filter.f->window);
        // A window closes at the first value after it is full.
        filter.Feed(32767, c.window);
        EXPECT_EQ(0u, filter.f->writeIndex.load());
        filter.Feed(32767, 1);
        EXPECT_EQ(1u, filter.f->writeIndex.load());
    }
}

// Full scale aims at 0.9, far above: every window adds the largest step,
// 0.00009, to the velocity, so after n windows the velocity is 0.00009 n
// and the level 0.00009 n (n + 1) / 2, until the level is held at 0.4.
TEST(SndFilter, FullScaleRisesGentlyAndStopsAtTheCeiling) {
    Filter filter(22050, 1000);
    filter.Feed(32767, 1);
    for (uint32_t n = 1; n <= 150; ++n) {
        SCOPED_TRACE(n);
        filter.Feed(-32767, 22);  // the window closes at its last value's successor
        double ramp = 0.00009 * n * (n + 1) / 2;
        if (ramp <= 0.4) {
            EXPECT_NEAR(ramp, filter.f->level.load(), 1e-5);
            EXPECT_NEAR(0.00009 * n, filter.f->velocity, 1e-7);
        } else {
            EXPECT_FLOAT_EQ(0.4f, filter.f->level.load());
            EXPECT_EQ(0.0f, filter.f->velocity);
        }
        EXPECT_EQ(filter.f->level.load(), filter.f->RingAt(n - 1));
    }
}

TEST(SndFilter, SilenceBrakesGentlyAndRestsAtZero) {
    Filter filter(11025, 4000);
    filter.Feed(32767, 11 * 200 + 1);
    ASSERT_FLOAT_EQ(0.4f, filter.f->level.load());
    float velocity = filter.f->velocity;
    uint32_t windows = 0;
    while (filter.f->level.load() > 0 && windows < 3000) {
        filter.Feed(0, 11);
        ++windows;
        SCOPED_TRACE(windows);
        EXPECT_GE(filter.f->level.load(), 0.0f);
        if (filter.f->level.load() == 0)
            break;  // the floor stops the fall outright
        EXPECT_GE(filter.f->velocity - velocity, -0.00004f - 1e-7f);
        EXPECT_LE(filter.f->velocity - velocity, 0.00009f + 1e-7f);
        velocity = filter.f->velocity;
    }
    ASSERT_EQ(0.0f, filter.f->level.load());
    EXPECT_EQ(0.0f, filter.f->velocity);
    // Braking cannot stop a fall from 0.4 sooner than the largest
    // deceleration allows: 0.00004 m (m + 1) / 2 reaches 0.4 at m = 141.
    EXPECT_GE(windows, 141u);
    filter.Feed(0, 11 * 50);
    EXPECT_EQ(0.0f, filter.f->level.load());
    EXPECT_EQ(0.0f, filter.f->velocity);
}

TEST(SndFilter, ReaderStartsAheadAndStopsAtTheWriter) {
    Filter filter(22050, 1000);
    float value = -1;
    filter.f->GetValue(&value);
    EXPECT_EQ(0.0f, value);  // no data yet: the current level

    filter.Feed(32767, 22 * 300 + 1);  // 300 windows
    ASSERT_EQ(300u, filter.f->writeIndex.load());
    SndFilterChainSetStep(filter.f, 0);
    filter.f->GetValue(&value);
    EXPECT_EQ(filter.f->level.load(), value);  // step 0: the current level
    EXPECT_EQ(200u, filter.f->readIndex.load());

    SndFilterChainSetStep(filter.f, 30);
    filter.f->GetValue(&value);
    EXPECT_EQ(filter.f->RingAt(200), value);
    EXPECT_EQ(230u, filter.f->readIndex.load());

    SndFilterChainSetStep(filter.f, 500);  // past the writer: stops there
    filter.f->GetValue(&value);
    EXPECT_EQ(filter.f->RingAt(230), value);
    EXPECT_EQ(300u, filter.f->readIndex.load());
    filter.f->GetValue(&value);
    EXPECT_EQ(0.0f, value);
    EXPECT_EQ(300u, filter.f->readIndex.load());
}

TEST(SndFilter, ReaderWrapsAroundTheRing) {
    Filter filter(22050, 250);
    filter.Feed(32767, 22 * 40 + 1);  // 40 windows: the writer is behind the reader
    SndFilterChainSetStep(filter.f, 60);
    float value = -1;
    filter.f->GetValue(&value);
    EXPECT_EQ(0.0f, value);  // entry 200 was never written
    EXPECT_EQ(10u, filter.f->readIndex.load());
}

TEST(SndFilter, ResetMovesOnlyTheReader) {
    Filter filter(22050, 1000);
    filter.Feed(32767, 22 * 250 + 1);
    SndFilterChainSetStep(filter.f, 20);
    float value;
    filter.f->GetValue(&value);
    ASSERT_EQ(220u, filter.f->readIndex.load());
    float level = filter.f->level.load();
    float written = filter.f->RingAt(100);
    SndFilterChainReset(filter.f);
    EXPECT_EQ(200u, filter.f->readIndex.load());
    EXPECT_EQ(250u, filter.f->writeIndex.load());
    EXPECT_EQ(level, filter.f->level.load());
    EXPECT_EQ(written, filter.f->RingAt(100));
}

// A second start with another ring size (a stream opened again) gives a
// fresh ring; readers of the old one are not cut off.
TEST(SndFilter, InitAgainStartsAFreshRing) {
    Filter filter(22050, 1000);
    filter.Feed(32767, 22 * 300 + 1);
    SndWaveFormat format = Mono(11025);
    filter.f->Init(&format, 500);
    EXPECT_EQ(11u, filter.f->window);
    EXPECT_EQ(500u, filter.f->ring.load()->size);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(0.0f, filter.f->RingAt(i)) << i;
    EXPECT_EQ(300u, filter.f->writeIndex.load());
    filter.Feed(32767, 11 * 250 + 1);
    EXPECT_EQ(50u, filter.f->writeIndex.load());  // wrapped in the new ring
}

TEST(SndFilter, ReferencesKeepTheFilter) {
    CSndFilter* f = SndFilterCreate(0);
    SndFilterAddRef(f);
    SndFilterRelease(f);
    EXPECT_EQ(1u, f->refs.load());
    SndFilterRelease(f);  // destroys: a leak or double free would show in the run
}

TEST(SndFilterDeathTest, OnlyTheLevelFilterExists) {
    EXPECT_EXIT(SndFilterCreate(1), testing::ExitedWithCode(1), "SndFilter\\.cpp");
}

TEST(SndFilterDeathTest, InitNeedsAFormat) {
    EXPECT_EXIT(
        {
            CSndFilter* f = SndFilterCreate(0);
            f->Init(nullptr, 1000);
        },
        testing::ExitedWithCode(1), "SndFilter\\.cpp");
}
