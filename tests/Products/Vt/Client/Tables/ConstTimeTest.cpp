/*
 * Checks the time-text functions against text built directly from the encoded-string API. It
 * covers weekday and month name ids, times of day under each flag combination, dates, clock
 * readings, hour-and-minute spans and single-unit durations. Each result is compared with its
 * expectation as word sequences from WordsOf, so both sides must be encoded in the fresh property
 * set each ConstTextTest fixture test gets. File times come from FileTimeOf, and the death test
 * expects bad arguments to end the process with code 1 and a message naming ConstTime.cpp.
 */
#include "ConstTestSupport.h"
#include "ConstTime.h"
#include "OsTime.h"
#include "TextApi.h"
#include <iterator>

namespace {

using ConstTime = ConstTextTest;
using ConstTimeDeathTest = ConstTextTest;

// Builds a file time from a calendar date with seconds at zero. A zero result counts as a failed
// conversion, but EXPECT_NE lets the test go on with it.
uint64_t FileTimeOf(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    OsDate date{year, month, day, 0, hour, minute, 0};
    uint64_t fileTime = OsDateToFileTime(date);
    EXPECT_NE(0u, fileTime);
    return fileTime;
}

// From make_time_cases.py beside this file.
const struct {
    // The hours field appears only from 3600 seconds on and is not padded. 4294967295 gives
    // 1193046 hours, and the 1695 seconds left over become 28 minutes 15 seconds.
    uint32_t seconds;
    const wchar_t* hours;  // null: the text without hours
    const wchar_t* minutes;
    const wchar_t* secs;
} kClockCases[] = {
    {0u, nullptr, L"00", L"00"},
    {59u, nullptr, L"00", L"59"},
    {60u, nullptr, L"01", L"00"},
    {3599u, nullptr, L"59", L"59"},
    {3600u, L"01", L"00", L"00"},
    {3661u, L"01", L"01", L"01"},
    {359999u, L"99", L"59", L"59"},
    {3599999u, L"999", L"59", L"59"},
    {3600000u, L"1000", L"00", L"00"},
    {4294967295u, L"1193046", L"28", L"15"},
};

const struct {
    // Each duration is given in its largest whole unit, with thresholds at 60, 3600, 86400,
    // 604800, 2629744 and 31556926 seconds and unit texts 1636 to 1642 in that order. The count is
    // the seconds divided by the unit: 2629743 s is 4 whole units of 604800, and 4294967295 s is
    // 136 units of 31556926.
    uint32_t seconds;
    uint32_t count;
    uint32_t unitText;
} kDurationCases[] = {
    {0u, 0u, 1636},
    {59u, 59u, 1636},
    {60u, 1u, 1637},
    {3599u, 59u, 1637},
    {3600u, 1u, 1638},
    {86399u, 23u, 1638},
    {86400u, 1u, 1639},
    {604799u, 6u, 1639},
    {604800u, 1u, 1640},
    {2629743u, 4u, 1640},
    {2629744u, 1u, 1641},
    {31556925u, 11u, 1641},
    {31556926u, 1u, 1642},
    {4294967295u, 136u, 1642},
};

}  // namespace

TEST(ConstTimeNames, TextIds) {
    for (uint32_t day = 0; day < 7; ++day) {
        SCOPED_TRACE(day);
        // Weekday ids run from 1592 for day 0, and the set chosen by true runs from 1599, seven
        // further on.
        EXPECT_EQ(1592 + day, ConstTimeWeekdayNameId(day, false));
        EXPECT_EQ(1599 + day, ConstTimeWeekdayNameId(day, true));
    }
    for (uint32_t month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // Months are 1-based: month 3 maps to 1608, and month 12 with true maps to 1629, the ids
        // the MonthName test encodes.
        EXPECT_EQ(1605 + month, ConstTimeMonthNameId(month, false));
        EXPECT_EQ(1617 + month, ConstTimeMonthNameId(month, true));
    }
}

TEST_F(ConstTime, MonthName) {
    EXPECT_EQ(WordsOf(TextEncodeString(1608)), WordsOf(ConstTimeMonthName(3, false)));
    EXPECT_EQ(WordsOf(TextEncodeString(1629)), WordsOf(ConstTimeMonthName(12, true)));
}

TEST_F(ConstTime, TimeOfDay) {
    static const struct {
        uint32_t flags;
        uint32_t hour;
        uint32_t minute;
        uint32_t textId;
        const wchar_t* hourText;
        const wchar_t* minuteText;
        uint32_t marker;
    } kCases[] = {
        {0, 0, 30, 100275, L"12", L"30", 1632},
        {1, 0, 30, 100275, L"0", L"30", 1632},
        {4, 9, 5, 100275, L"09", L"05", 1632},
        {0, 9, 5, 100275, L"9", L"05", 1632},
        {0, 11, 59, 100275, L"11", L"59", 1632},
        {0, 12, 0, 100275, L"12", L"00", 1633},
        {2, 13, 7, 1634, L"1", L"07", 1633},
        {6, 23, 59, 1634, L"11", L"59", 1633},
        {5, 23, 59, 100275, L"23", L"59", 1633},
        {5, 7, 0, 100275, L"07", L"00", 1632},
    };
    // Flag 1 keeps the hour as given (0 stays 0, 23 stays 23); without it, hours fold into 1 to 12
    // and 0 shows as 12. Flag 4 pads the hour to two digits, and flag 2 switches the text to 1634.
    // The marker is 1632 below hour 12 and 1633 from 12 on, and the minute has two digits in every
    // case.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.hour << ":" << c.minute);
        // kConstTimeUtc makes the table's hour the formatted hour whatever the machine's time
        // zone, as the local-time test below contrasts.
        uint64_t fileTime = FileTimeOf(2026, 6, 10, c.hour, c.minute);
        const uint16_t* marker = TextEncodeString(c.marker);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c.textId, 7, c.hourText, 8, c.minuteText, 12, marker, 0)),
                  WordsOf(ConstTimeFormatOs(c.flags | kConstTimeUtc, fileTime)));
    }
}

TEST_F(ConstTime, TimeOfDayIsLocalWithoutTheUtcFlag) {
    uint64_t fileTime = FileTimeOf(2026, 6, 10, 0, 30);
    OsDate local{};
    // The expected text comes from the machine's own local conversion, so the test holds in any
    // time zone. Flag 1 leaves the hour unfolded and unpadded, which matches %u.
    OsFileTimeToLocalDate(&local, fileTime);
    wchar_t hour[12];
    wchar_t minute[12];
    swprintf(hour, std::size(hour), L"%u", local.hour);
    swprintf(minute, std::size(minute), L"%02u", local.minute);
    const uint16_t* marker = TextEncodeString(local.hour < 12 ? 1632 : 1633);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(100275, 7, hour, 8, minute, 12, marker, 0)),
              WordsOf(ConstTimeFormatOs(1, fileTime)));
}

TEST_F(ConstTime, Dates) {
    // Noon in the middle of the month is the same day in every time zone:
    // Sunday, 15 March 2026.
    uint64_t fileTime = FileTimeOf(2026, 3, 15, 12, 0);
    const uint16_t* weekday = TextEncodeString(1592);
    const uint16_t* month = TextEncodeString(1608);
    // The weekday id 1592, which is day 0, stands for the Sunday named in the comment. The numeric
    // form uses text 1630 when its flag is true and 61774 when it is false, with the same day,
    // month and year.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1631, 10, weekday, 2, 15u, 12, month, 4, 2026u, 0)),
              WordsOf(ConstTimeFormatDate(fileTime)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1630, 2, 15u, 3, 3u, 4, 2026u, 0)),
              WordsOf(ConstTimeFormatDateNumeric(fileTime, true)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(61774, 2, 15u, 3, 3u, 4, 2026u, 0)),
              WordsOf(ConstTimeFormatDateNumeric(fileTime, false)));
}

TEST_F(ConstTime, Clock) {
    for (const auto& c : kClockCases) {
        SCOPED_TRACE(c.seconds);
        // Under 3600 seconds the clock uses text 31896 with no hours field; from 3600 on it uses
        // 31895 with hours.
        Words expected = c.hours ? WordsOf(TextEncodeStringArgs(31895, 7, c.hours, 8, c.minutes, 9, c.secs, 0))
                                 : WordsOf(TextEncodeStringArgs(31896, 8, c.minutes, 9, c.secs, 0));
        EXPECT_EQ(expected, WordsOf(ConstTimeFormatClock(c.seconds)));
    }
}

TEST_F(ConstTime, HoursAndMinutes) {
    static const struct {
        uint32_t seconds;
        uint32_t hours;
        uint32_t minutes;
    } kCases[] = {{0, 0, 0}, {3725, 1, 2}, {86399, 23, 59}, {4294967295u, 1193046, 28}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        const uint16_t* hourUnit = TextEncodeString(1638);
        const uint16_t* minuteUnit = TextEncodeString(1637);
        // Seconds are dropped and hours are not folded into days: 3725 s gives 1 h 2 min, and
        // 86399 s gives 23 h 59 min. The units are the texts the duration table uses for 3600 and
        // 60.
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(59835, 1, c.hours, 10, hourUnit, 2, c.minutes, 11, minuteUnit, 0)),
                  WordsOf(ConstTimeFormatHoursMinutes(c.seconds)));
    }
}

TEST_F(ConstTime, DurationInItsLargestUnit) {
    for (const auto& c : kDurationCases) {
        SCOPED_TRACE(c.seconds);
        const uint16_t* unit = TextEncodeString(c.unitText);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(1635, 1, c.count, 10, unit, 0)),
                  WordsOf(ConstTimeFormat(c.seconds)));
    }
}

TEST_F(ConstTimeDeathTest, BadArguments) {
    uint64_t fileTime = FileTimeOf(2026, 6, 10, 0, 30);
    // Flags 1 and 2 together are fatal whether or not kConstTimeUtc is set.
    EXPECT_EXIT(ConstTimeFormatOs(3, fileTime), testing::ExitedWithCode(1), "ConstTime.cpp");
    EXPECT_EXIT(ConstTimeFormatOs(3 | kConstTimeUtc, fileTime), testing::ExitedWithCode(1), "ConstTime.cpp");
    // Months outside 1 to 12 and weekdays outside 0 to 6 also end the process.
    EXPECT_EXIT(ConstTimeMonthNameId(0, false), testing::ExitedWithCode(1), "ConstTime.cpp");
    EXPECT_EXIT(ConstTimeMonthNameId(13, true), testing::ExitedWithCode(1), "ConstTime.cpp");
    EXPECT_EXIT(ConstTimeMonthName(0, true), testing::ExitedWithCode(1), "ConstTime.cpp");
    EXPECT_EXIT(ConstTimeWeekdayNameId(7, false), testing::ExitedWithCode(1), "ConstTime.cpp");
}
