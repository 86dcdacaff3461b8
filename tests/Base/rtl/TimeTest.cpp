#include "Time.h"
#include "ExeTime.h"
#include "Prop.h"
#include "TestChild.h"
#include <gtest/gtest.h>

static constexpr uint64_t kFileTime2001 = 126227808000000000ull;  // 2001-01-01 00:00 UTC

// Seconds after 2001 and file times from MakeTimeCases.py (Python's datetime).
#include "TimeCases.inc"

TEST(Time, FileTimeOf2001) {
    EXPECT_EQ(kFileTime2001, TimeSecondsToFileTime(0));
    for (const auto& c : kFileTimeCases) {
        SCOPED_TRACE(c.seconds2001);
        EXPECT_EQ(c.fileTime, TimeSecondsToFileTime(c.seconds2001));
    }
}

TEST(Time, SplitDuration) {
    static const struct { uint32_t seconds, unit, count; } kCases[] = {
        {0, 0, 0}, {59, 0, 59}, {60, 1, 1}, {3599, 1, 59}, {3600, 2, 1}, {86399, 2, 23}, {86400, 3, 1},
        {604799, 3, 6}, {604800, 4, 1}, {2629743, 4, 4}, {2629744, 5, 1}, {31556925, 5, 11},
        {31556926, 6, 1}, {0xffffffffu, 6, 136},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        TimeDuration d{99, 99};
        TimeSplitDuration(c.seconds, &d);
        EXPECT_EQ(c.unit, d.unit);
        EXPECT_EQ(c.count, d.count);
    }
}

// A context of its own, current on this thread for the test's length.
class TimeOverrideTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = ExeThreadGetSlots();
        context_ = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(context_);
        ASSERT_NE(nullptr, PropGet(kPropSlotTimeOverride));
    }
    void TearDown() override {
        TimeUseRealClock();
        ExeThreadSetSlots(saved_);
        PropContextDestroy(context_);
    }
    void* saved_ = nullptr;
    PropContext* context_ = nullptr;
};

TEST_F(TimeOverrideTest, HonouredInContextModeOnly) {
    TimeUseContextClock();
    uint32_t before = TimeGetMs();  // no override set yet: the real clock
    EXPECT_LT(uint32_t(TimeGetRealMs() - before), 10000u);
    TimeOverrideSet(1234, kFileTime2001);
    EXPECT_EQ(1234u, TimeGetMs());
    EXPECT_EQ(kFileTime2001, TimeGetFileTime());
    EXPECT_EQ(0u, TimeGetMinutes());
    EXPECT_EQ(0u, TimeGetSeconds2001());
    EXPECT_EQ(978307200u, TimeGetUnixSeconds());  // 2001-01-01 00:00 UTC
    EXPECT_NE(1234u, TimeGetRealMs());

    EXPECT_EQ(1234u + 86400000u, TimeOverrideAdvance(86400000));  // one day
    EXPECT_EQ(86400u, TimeGetSeconds2001());
    EXPECT_EQ(1440u, TimeGetMinutes());
    EXPECT_EQ(978307200u + 86400u, TimeGetUnixSeconds());
    EXPECT_EQ(kFileTime2001 + 864000000000ull, TimeGetFileTime());

    TimeUseRealClock();
    EXPECT_NE(1234u + 86400000u, TimeGetMs());
    EXPECT_GT(TimeGetFileTime(), TimeSecondsToFileTime(788918400));  // after 2026 began
}

TEST(TimeDeathTest, OverrideMisuse) {
    auto withContext = [] {
        ExeThreadSetSlots(PropContextCreate(kPropInteractive));
    };
    EXPECT_EXIT((withContext(), TimeOverrideSet(1, 0)), testing::ExitedWithCode(1), "/Time\\.cpp\\(\\d+\\)");
    EXPECT_EXIT((withContext(), TimeOverrideSet(1, 5), TimeOverrideSet(1, 5)), testing::ExitedWithCode(1), "/Time\\.cpp\\(\\d+\\)");
    EXPECT_EXIT((withContext(), TimeOverrideAdvance(1)), testing::ExitedWithCode(1), "/Time\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(TimeOverrideSet(1, 5), testing::ExitedWithCode(1), "/Time\\.cpp\\(\\d+\\)");  // the default set has no override
}

// In a fresh process the mode is neither: the override is ignored. The
// event system's slot, registered at static initialisation as in the
// client, would make the first context register the event pump and so
// switch to the context clock: it is left out here.
TEST_CHILD(TimeInitialModeIgnoresOverride) {
    PropRegisterCreate(kPropSlotEventContext, nullptr);
    PropRegisterDestroy(kPropSlotEventContext, nullptr);
    PropContext* context = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(context);
    TimeOverrideSet(1234, kFileTime2001);
    int result = TimeGetFileTime() == kFileTime2001 || TimeGetMs() == 1234 ? 3 : 0;
    ExeThreadSetSlots(nullptr);  // the process may end only with the default set current
    PropContextDestroy(context);
    return result;
}

TEST(Time, InitialModeIgnoresTheOverride) {
    EXPECT_EQ(0u, TestRunChild("TimeInitialModeIgnoresOverride"));
}

// Relies on the event system's slot registration: the first context made
// starts the event pump, which turns the override on.
TEST_CHILD(TimeFirstContextUsesOverride) {
    PropContext* context = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(context);
    TimeOverrideSet(1234, kFileTime2001);
    int result = TimeGetFileTime() == kFileTime2001 && TimeGetMs() == 1234 ? 0 : 3;
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(context);
    return result;
}

TEST(Time, FirstContextSwitchesToTheContextClock) {
    EXPECT_EQ(0u, TestRunChild("TimeFirstContextUsesOverride"));
}
