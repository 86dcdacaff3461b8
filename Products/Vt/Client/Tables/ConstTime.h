#pragma once
#include <cstdint>

// Dates, times of day and durations as encoded strings of the calling
// thread's text context. File times are 100 ns units since 1601-01-01 UTC,
// shown in local time unless a function says otherwise.

// Flags of ConstTimeFormatOs: the first three are those of the user's time
// format (OsGetTimeFormatFlags).
enum : uint32_t {
    kConstTime24Hour = 1,       // the hour as it is; else 12-hour with 0 shown as 12
    kConstTimeAmPm = 2,         // the marker after the time; never with kConstTime24Hour
    kConstTimeTwoDigitHour = 4,
    kConstTimeUtc = 8,          // no conversion to local time
};

// Text ids of the names. weekday 0..6 from Sunday; month 1..12.
uint32_t ConstTimeWeekdayNameId(uint32_t weekday, bool shortName);
uint32_t ConstTimeMonthNameId(uint32_t month, bool shortName);
const uint16_t* ConstTimeMonthName(uint32_t month, bool shortName);

const uint16_t* ConstTimeFormatDate(uint64_t fileTime);
const uint16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, bool alternative);
const uint16_t* ConstTimeFormatOs(uint32_t flags, uint64_t fileTime);

// Durations in seconds.
const uint16_t* ConstTimeFormatClock(uint32_t seconds);        // h:mm:ss, or mm:ss under an hour
const uint16_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
const uint16_t* ConstTimeFormat(uint32_t seconds);             // in its largest whole unit
