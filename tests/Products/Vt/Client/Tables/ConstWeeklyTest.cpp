/*
 * Checks the two weekly rotations against generated week-by-week cases and against hand-picked
 * weeks around their boundaries. Time is counted in minutes, with 10080 minutes to a week.
 * Rotation values then map to pairs of page texts, and each value belongs to one rotation only.
 */
#include "ConstWeekly.h"
#include "Time.h"
#include <gtest/gtest.h>

namespace {

#include "ConstWeeklyCases.inc"

TEST(ConstWeekly, RotationsByWeek) {
    EXPECT_EQ(222660u, kWeeklyCases[0].minutes);  // the first week's start
    for (const auto& c : kWeeklyCases) {
        SCOPED_TRACE(c.moment);
        EXPECT_EQ(c.a, ConstWeeklyRotationAAt(c.minutes));
        EXPECT_EQ(c.b, ConstWeeklyRotationBAt(c.minutes));
    }
}

TEST(ConstWeekly, TheMustShowWeeks) {
    const uint32_t start = 222660, week = 10080;
    // Rotation A is expected to return to 12 nine weeks after the start, and B to return to 28 six
    // weeks after it.
    EXPECT_EQ(12u, ConstWeeklyRotationAAt(start));
    EXPECT_EQ(28u, ConstWeeklyRotationBAt(start));
    EXPECT_EQ(130u, ConstWeeklyRotationAAt(start + week));
    EXPECT_EQ(9u, ConstWeeklyRotationBAt(start + week));
    EXPECT_EQ(12u, ConstWeeklyRotationAAt(start + 9 * week));
    EXPECT_EQ(28u, ConstWeeklyRotationBAt(start + 6 * week));
    // One minute before a Monday 15:00 the old week still holds.
    EXPECT_EQ(12u, ConstWeeklyRotationAAt(start + week - 1));
    EXPECT_EQ(28u, ConstWeeklyRotationBAt(start + week - 1));
    // The boundary minute belongs to the new week, so one minute earlier still gives the old
    // value, such as 128 just before A returns to 12.
    EXPECT_EQ(128u, ConstWeeklyRotationAAt(start + 9 * week - 1));
    EXPECT_EQ(30u, ConstWeeklyRotationBAt(start + 6 * week - 1));
}

TEST(ConstWeekly, TheCurrentWeekReadsTheClock) {
    // Read the clock on both sides: a week boundary between the readings
    // leaves one of them equal.
    uint32_t before = TimeGetMinutes();
    uint32_t a = ConstWeeklyRotationA(), b = ConstWeeklyRotationB();
    uint32_t after = TimeGetMinutes();
    // Either reading may match, since only one side of a week boundary can fall between the two
    // clock reads.
    EXPECT_TRUE(a == ConstWeeklyRotationAAt(before) || a == ConstWeeklyRotationAAt(after));
    EXPECT_TRUE(b == ConstWeeklyRotationBAt(before) || b == ConstWeeklyRotationBAt(after));
}

TEST(ConstWeekly, PageTexts) {
    const struct {
        uint32_t rotation, value, first, second;
    } kCases[] = {
        {0, 12, 100069, 100070},  {0, 23, 100081, 100082},  {0, 24, 100075, 100076},
        {0, 25, 100073, 100074},  {0, 128, 100085, 100086}, {0, 129, 100079, 100080},
        {0, 130, 100071, 100072}, {0, 131, 100077, 100078}, {0, 132, 100083, 100084},
        {1, 6, 100059, 100060},   {1, 9, 100065, 100066},   {1, 14, 100063, 100064},
        {1, 28, 100057, 100058},  {1, 30, 100061, 100062},  {1, 92, 100067, 100068},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "/" << c.value);
        uint32_t first = 0, second = 0;
        // The other rotation refuses the same value, so each value sits in only one rotation's
        // list.
        EXPECT_TRUE(ConstWeeklyRotationTexts(c.rotation, c.value, &first, &second));
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.second, second);
        EXPECT_FALSE(ConstWeeklyRotationTexts(1 - c.rotation, c.value, &first, &second));
    }
}

}  // namespace
