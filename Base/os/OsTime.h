#pragma once
#include <cstdint>

// The high-resolution counter, the system's clocks and conversions between
// file times (100 ns units since 1601-01-01 UTC) and a plain date record.

struct OsDate {
    uint32_t year;
    uint32_t month;      // 1-12
    uint32_t day;        // of the month
    uint32_t dayOfWeek;  // 0 = Sunday
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

// Performance-counter ticks. The client needs the counter: a failure asserts.
uint64_t OsTimeCounter();
uint64_t OsTimeCounterFrequency();  // ticks per second
uint64_t OsTimeCounterToMs(uint64_t ticks);
// Intervals up to about 71 minutes; longer ones come back wrapped to 32 bits.
uint32_t OsTimeCounterToUs(uint64_t ticks);

uint32_t OsTimeGetTickMs();          // the system's millisecond clock (timeGetTime)
uint64_t OsTimeGetSystemFileTime();  // now, as a file time

// The multimedia timer's resolution: the range of periods it supports (false
// when the system cannot say), and beginning and ending one period. Every
// period begun must be ended with the same value.
bool OsTimeGetPeriodRange(uint32_t* minimumMs, uint32_t* maximumMs);
bool OsTimeBeginPeriod(uint32_t ms);
void OsTimeEndPeriod(uint32_t ms);

// What the user's time format shows.
enum : uint32_t {
    kOsTime24Hour = 1,       // contains H
    kOsTimeAmPm = 2,         // no H, but the marker t
    kOsTimeTwoDigitHour = 4, // contains hh in either case
};
uint32_t OsGetTimeFormatFlags();
uint32_t OsTimeFormatFlagsOf(const wchar_t* format);  // the same for a given format text

// Milliseconds are 0 and the day of the week is not read. 0 when the date
// is not one the system can convert.
uint64_t OsDateToFileTime(const OsDate& date);
void OsFileTimeToDate(OsDate* date, uint64_t fileTime);
void OsFileTimeToLocalDate(OsDate* date, uint64_t fileTime);
// Bits 0-15 days since 1900-01-01, bits 16-31 minutes of the day.
uint64_t OsTimeFromDayMinutes(uint32_t packed);
