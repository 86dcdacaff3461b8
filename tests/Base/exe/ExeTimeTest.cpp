#include "ExeTime.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

// Clocks the test sets by hand.
uint32_t s_ms;
uint64_t s_counter;
uint64_t s_frequency = 1000;

const ExeTimeSource kFakeSource = {
    [] { return s_ms; },
    [] { return s_counter; },
    [] { return s_frequency; },
    [] { return uint64_t(0x01D0000012345678); },
};

struct FakeClocks : testing::Test {
    void SetUp() override { ExeTimeSetSource(&kFakeSource); }
    void TearDown() override { ExeTimeSetSource(nullptr); }
};

}  // namespace

TEST_F(FakeClocks, FirstReadingStartsBelowAWrapPoint) {
    static const struct {
        uint32_t first, reading;
    } kCases[] = {
        {0x0001ABCD, 0x7FFFABCE},  // offset 0x7FFE0001
        {0x12345678, 0xFFFF5679},  // offset 0xEDCB0001
        {0x00000000, 0xFFFF0001},
        {0xFFFFFFFF, 0x80000000},  // the odd offset takes it just past
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        ExeTimeSetSource(&kFakeSource);  // forget the offset
        s_ms = c.first;
        EXPECT_EQ(c.reading, ExeTimeGetMs());
        // Later readings keep the offset fixed at the first call, wrapping.
        s_ms = c.first + 0x10000;
        EXPECT_EQ(c.reading + 0x10000, ExeTimeGetMs());
    }
    // The first case wraps through 0x80000000 within 0x5432 ms: readings
    // compare by signed difference across it.
    ExeTimeSetSource(&kFakeSource);
    s_ms = 0x0001ABCD;
    uint32_t before = ExeTimeGetMs();
    s_ms += 0x6000;
    uint32_t after = ExeTimeGetMs();
    EXPECT_GT(ExeTimeDiff(after, before), 0);
    EXPECT_EQ(0x6000, ExeTimeDiff(after, before));
    EXPECT_EQ(uint64_t(0x01D0000012345678), ExeTimeGetFileTime());
}

TEST_F(FakeClocks, StopwatchFollowsTheCounterAndRebases) {
    s_frequency = 1000;  // one count per millisecond
    s_counter = 1000;
    s_ms = 5000;
    ExeStopwatch watch;
    ExeStopwatchStart(&watch);
    const uint32_t start = watch.baseMs;  // 5000 on the clock's own scale
    auto at = [start](uint32_t ms) { return start + (ms - 5000); };
    static const struct {
        uint64_t counter;
        uint32_t ms, expected;
    } kSteps[] = {
        {1500, 5500, 5500},  // agree
        {2600, 6600, 6600},  // agree past a second: the base moves on by 1000
        {2700, 6800, 6700},  // 100 ms apart still agrees: the counter's reading
        {2700, 6801, 6801},  // 101 apart: the counter jumped, follow the clock and rebase
        {2800, 6801, 6901},  // agree again from the new base, counter 100 ahead
        {50, 6850, 6901},    // the counter jumps back: never less than before
        {1050, 7900, 7901},  // agreement from the rebased base
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.counter);
        s_counter = s.counter;
        s_ms = s.ms;
        EXPECT_EQ(at(s.expected), ExeStopwatchRead(&watch));
    }
    EXPECT_EQ(at(6901), watch.baseMs);
    EXPECT_EQ(50u, watch.baseCount);
}

TEST(ExeTime, SystemClocksRun) {
    uint32_t a = ExeTimeGetMs();
    ExeStopwatch watch;
    ExeStopwatchStart(&watch);
    uint32_t r = ExeStopwatchRead(&watch);
    EXPECT_LT(ExeTimeDiff(r, watch.baseMs), 1000);
    EXPECT_GE(ExeTimeDiff(ExeTimeGetMs(), a), 0);
    EXPECT_GT(ExeTimeGetFileTime(), 125911584000000000ull);  // after 2000-01-01
}

TEST(ExeTime, CurrentSlotsArePerThread) {
    int marker;
    EXPECT_EQ(nullptr, ExeThreadGetSlots());
    ExeThreadSetSlots(&marker);
    void* seen = &marker;
    std::thread([&seen] { seen = ExeThreadGetSlots(); }).join();
    EXPECT_EQ(nullptr, seen);  // a new thread has none
    EXPECT_EQ(&marker, ExeThreadGetSlots());
    ExeThreadSetSlots(nullptr);
}
