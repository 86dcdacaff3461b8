#include "OsTime.h"
#include <gtest/gtest.h>

// File times from MakeOsTimeCases.py, which works them out from Python's
// datetime differences against 1601-01-01.
#include "OsTimeCases.inc"

TEST(OsTime, DayMinutesToFileTime) {
    for (const auto& c : kDayMinutesCases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(c.fileTime, OsTimeFromDayMinutes(c.packed));
    }
}

TEST(OsTime, DatesAndFileTimes) {
    for (const auto& c : kDateCases) {
        SCOPED_TRACE(c.fileTime);
        OsDate date = c.date;
        date.dayOfWeek = 3;  // not read
        EXPECT_EQ(c.fileTime, OsDateToFileTime(date));
        OsDate back = {};
        OsFileTimeToDate(&back, c.fileTime);
        EXPECT_EQ(0, memcmp(&c.date, &back, sizeof(OsDate)));
    }
    EXPECT_EQ(0u, OsDateToFileTime({2000, 13, 1, 0, 0, 0, 0}));
    EXPECT_EQ(0u, OsDateToFileTime({2000, 2, 30, 0, 0, 0, 0}));
    EXPECT_EQ(0u, OsDateToFileTime({0x10000 + 2000, 1, 1, 0, 0, 0, 0}));  // would wrap to 2000

    OsDate local = {};
    OsFileTimeToLocalDate(&local, 134415639300000000ull);
    EXPECT_EQ(2026u, local.year);  // within a day of the UTC date in any zone
    EXPECT_EQ(12u, local.month);
    EXPECT_LE(local.minute, 59u);
}

TEST(OsTime, TimeFormatFlags) {
    static const struct {
        const wchar_t* format;
        uint32_t flags;
    } kCases[] = {
        {L"HH:mm:ss", 5}, {L"h:mm:ss tt", 2}, {L"hh:mm tt", 6}, {L"H:mm", 1}, {L"h:mm", 0}, {L"Hh:mm tt", 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.format)));
        EXPECT_EQ(c.flags, OsTimeFormatFlagsOf(c.format));
    }
    EXPECT_LE(OsGetTimeFormatFlags(), 7u);
}

TEST(OsTime, CounterConversions) {
    uint64_t f = OsTimeCounterFrequency();
    ASSERT_GT(f, 0u);
    EXPECT_EQ(1500u, OsTimeCounterToMs(f + f / 2));
    EXPECT_EQ(2000000u, OsTimeCounterToUs(2 * f));
    // 4295 s is 4,295,000,000 us: wrapped to its low 32 bits.
    EXPECT_EQ(32704u, OsTimeCounterToUs(4295 * f));
    // A day's worth of ticks times a million would overflow 64 bits at
    // nanosecond counters; the conversion must not.
    EXPECT_EQ(86400000ull * 1000, OsTimeCounterToMs(86400000ull * f));
    uint64_t a = OsTimeCounter();
    uint64_t b = OsTimeCounter();
    EXPECT_LE(a, b);
    uint32_t ms = OsTimeGetTickMs();
    EXPECT_LT(OsTimeGetTickMs() - ms, 1000u);
    EXPECT_GT(OsTimeGetSystemFileTime(), 134415639300000000ull - 864000000000ull * 365 * 10);
}
