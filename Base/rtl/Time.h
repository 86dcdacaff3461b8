#pragma once
#include <cstdint>

// The calling context's clocks. Event playback replays recorded time
// through a per-context override (property slot 1), which counts only
// after TimeUseContextClock: until then, and after TimeUseRealClock, every
// reading is the executive's real clock.

uint32_t TimeGetMs();      // compare two readings only by signed 32-bit difference
uint32_t TimeGetRealMs();  // the executive's clock, override or not
uint64_t TimeGetFileTime();  // 100 ns units since 1601-01-01 UTC
uint32_t TimeGetUnixSeconds();  // whole seconds since 1970-01-01 UTC, from TimeGetFileTime
uint32_t TimeGetMinutes();   // since 2001-01-01 00:00 UTC
uint32_t TimeGetSeconds2001();
uint64_t TimeSecondsToFileTime(uint32_t seconds2001);

// Only once per context, with a non-zero file time.
void TimeOverrideSet(uint32_t ms, uint64_t fileTime);
uint32_t TimeOverrideAdvance(uint32_t ms);  // returns the new milliseconds
void TimeUseContextClock();
void TimeUseRealClock();

struct TimeDuration {
    uint32_t unit;   // 0 seconds, 1 minutes, 2 hours, 3 days, 4 weeks, 5 months, 6 years
    uint32_t count;  // whole units
};
// The largest unit the duration reaches (a year is 31,556,926 s, a month
// 2,629,744 s).
void TimeSplitDuration(uint32_t seconds, TimeDuration* duration);
