#include "OsTime.h"
#include <gtest/gtest.h>

// File times below were worked out in Python from datetime differences
// against 1601-01-01.
TEST(OsTime, DayMinutesToFileTime) {
    EXPECT_EQ(94354848000000000ull, OsTimeFromDayMinutes(0));           // 1900-01-01 00:00
    EXPECT_EQ(94355712600000000ull, OsTimeFromDayMinutes(0x00010001));  // 1900-01-02 00:01
    EXPECT_EQ(151016409000000000ull, OsTimeFromDayMinutes(0xFFFFFFFF));
}

TEST(OsTime, DatesAndFileTimes) {
    static const struct {
        OsDate date;
        uint64_t fileTime;
    } kCases[] = {
        {{2000, 1, 1, 6, 0, 0, 0}, 125911584000000000ull},
        {{2026, 12, 12, 6, 15, 45, 30}, 134415639300000000ull},
        {{1900, 1, 1, 1, 0, 0, 0}, 94354848000000000ull},
    };
    for (const auto& c : kCases) {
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
