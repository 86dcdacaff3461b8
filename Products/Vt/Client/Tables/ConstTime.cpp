/*
 * Turns file times and second counts into encoded strings. Each function picks a text id from the
 * tables below and fills its numbered arguments through TextEncodeStringArgs, whose argument list
 * is pairs of argument number and value ended by 0. Weekday, month and unit names are encoded
 * first and passed in as string arguments; numbers go in either as values or as wide strings
 * printed here. Dates go through OsFileTimeToLocalDate, except when ConstTimeFormatOs is given
 * kConstTimeUtc.
 */
#include "ConstTime.h"
#include "EdError.h"
#include "OsTime.h"
#include "Str.h"
#include "TextApi.h"
#include <iterator>

namespace {

constexpr uint32_t kTextEmpty = 100298;

constexpr uint32_t kWeekdayNames[7] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
constexpr uint32_t kWeekdayShortNames[7] = {1599, 1600, 1601, 1602, 1603, 1604, 1605};
// By month 1..12; there is no month 0.
constexpr uint32_t kMonthNames[13] = {kTextEmpty, 1606, 1607, 1608, 1609, 1610, 1611,
                                      1612,       1613, 1614, 1615, 1616, 1617};
constexpr uint32_t kMonthShortNames[13] = {kTextEmpty, 1618, 1619, 1620, 1621, 1622, 1623,
                                           1624,       1625, 1626, 1627, 1628, 1629};

// Units from the smallest, with the seconds they start at: a year is
// 365.2422 days and a month a twelfth of it, rounded to whole seconds.
const struct {
    uint32_t seconds;
    uint32_t textId;
} kUnits[] = {
    {1, 1636}, {60, 1637}, {3600, 1638}, {86400, 1639}, {604800, 1640}, {2629744, 1641}, {31556926, 1642},
};
// Indexes into kUnits that ConstTimeFormatHoursMinutes takes its unit names from; they must match
// the order of kUnits.
constexpr uint32_t kUnitMinute = 1;
constexpr uint32_t kUnitHour = 2;

constexpr uint32_t kTextDate = 1631;
constexpr uint32_t kTextDateNumeric = 61774;
constexpr uint32_t kTextDateNumericAlternative = 1630;
constexpr uint32_t kTextTime = 100275;
constexpr uint32_t kTextTimeAmPm = 1634;
constexpr uint32_t kTextBeforeNoon = 1632;
constexpr uint32_t kTextAfterNoon = 1633;
constexpr uint32_t kTextClock = 31895;
constexpr uint32_t kTextClockNoHours = 31896;
constexpr uint32_t kTextHoursMinutes = 59835;
constexpr uint32_t kTextDuration = 1635;

OsDate LocalDate(uint64_t fileTime) {
    OsDate date{};
    OsFileTimeToLocalDate(&date, fileTime);
    return date;
}

}  // namespace

uint32_t ConstTimeWeekdayNameId(uint32_t weekday, bool shortName) {
    ASSERT(weekday < std::size(kWeekdayNames));
    return shortName ? kWeekdayShortNames[weekday] : kWeekdayNames[weekday];
}

uint32_t ConstTimeMonthNameId(uint32_t month, bool shortName) {
    ASSERT(month != 0 && month < std::size(kMonthNames));
    return shortName ? kMonthShortNames[month] : kMonthNames[month];
}

const uint16_t* ConstTimeMonthName(uint32_t month, bool shortName) {
    return TextEncodeString(ConstTimeMonthNameId(month, shortName));
}

const uint16_t* ConstTimeFormatDate(uint64_t fileTime) {
    OsDate date = LocalDate(fileTime);
    const uint16_t* weekday = TextEncodeString(ConstTimeWeekdayNameId(date.dayOfWeek, false));
    const uint16_t* month = TextEncodeString(ConstTimeMonthNameId(date.month, false));
    return TextEncodeStringArgs(kTextDate, 10, weekday, 2, date.day, 12, month, 4, date.year, 0);
}

const uint16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, bool alternative) {
    OsDate date = LocalDate(fileTime);
    return TextEncodeStringArgs(alternative ? kTextDateNumericAlternative : kTextDateNumeric, 2, date.day, 3,
                                date.month, 4, date.year, 0);
}

const uint16_t* ConstTimeFormatOs(uint32_t flags, uint64_t fileTime) {
    ASSERT((flags & (kConstTime24Hour | kConstTimeAmPm)) != (kConstTime24Hour | kConstTimeAmPm));
    OsDate date{};
    if (flags & kConstTimeUtc)
        OsFileTimeToDate(&date, fileTime);
    else
        OsFileTimeToLocalDate(&date, fileTime);
    uint32_t hour = date.hour;
    // Without the 24-hour flag the hour is mapped into 1..12: 0 becomes 12, 13 becomes 1, and 12
    // stays 12.
    if (!(flags & kConstTime24Hour)) {
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    wchar_t hourText[12];
    wchar_t minuteText[12];
    // The hour's width follows kConstTimeTwoDigitHour (9 against 09); minutes always take two
    // digits.
    StrPrintfW(hourText, std::size(hourText), (flags & kConstTimeTwoDigitHour) ? L"%02u" : L"%u", hour);
    StrPrintfW(minuteText, std::size(minuteText), L"%02u", date.minute);
    // The marker is chosen from the date's own hour, not from the 12-hour value, so 12:30 gets the
    // after-noon text.
    const uint16_t* marker = TextEncodeString(date.hour < 12 ? kTextBeforeNoon : kTextAfterNoon);
    return TextEncodeStringArgs((flags & kConstTimeAmPm) ? kTextTimeAmPm : kTextTime, 7, hourText, 8, minuteText,
                                12, marker, 0);
}

const uint16_t* ConstTimeFormatClock(uint32_t seconds) {
    // Room for every digit of any 32-bit count of hours, so a long duration
    // is never cut.
    wchar_t hourText[12];
    // Minutes and seconds are below 60, so two digits and the terminator fit in four characters.
    wchar_t minuteText[4];
    wchar_t secondText[4];
    uint32_t hours = seconds / 3600;
    StrPrintfW(minuteText, std::size(minuteText), L"%02u", seconds % 3600 / 60);
    StrPrintfW(secondText, std::size(secondText), L"%02u", seconds % 60);
    // For example, 3725 seconds gives hours 1, "02" and "05", shown as "01" under kTextClock; 125
    // seconds has no hours and goes to kTextClockNoHours with "02" and "05".
    if (!hours)
        return TextEncodeStringArgs(kTextClockNoHours, 8, minuteText, 9, secondText, 0);
    StrPrintfW(hourText, std::size(hourText), L"%02u", hours);
    return TextEncodeStringArgs(kTextClock, 7, hourText, 8, minuteText, 9, secondText, 0);
}

const uint16_t* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    const uint16_t* hourUnit = TextEncodeString(kUnits[kUnitHour].textId);
    const uint16_t* minuteUnit = TextEncodeString(kUnits[kUnitMinute].textId);
    // Hours and minutes go in as plain numbers, arguments 1 and 2, with the unit names as 10 and
    // 11: 5400 seconds gives 1 and 30.
    return TextEncodeStringArgs(kTextHoursMinutes, 1, seconds / 3600, 10, hourUnit, 2, seconds % 3600 / 60, 11,
                                minuteUnit, 0);
}

const uint16_t* ConstTimeFormat(uint32_t seconds) {
    // Walks down from the year to the first unit whose start the duration reaches. Unit 0 ends the
    // walk, so 0 seconds shows as 0 in seconds; 90000 seconds picks the day and shows 1, and the
    // remainder is dropped.
    uint32_t unit = std::size(kUnits) - 1;
    while (unit && seconds < kUnits[unit].seconds)
        --unit;
    const uint16_t* unitName = TextEncodeString(kUnits[unit].textId);
    return TextEncodeStringArgs(kTextDuration, 1, seconds / kUnits[unit].seconds, 10, unitName, 0);
}
