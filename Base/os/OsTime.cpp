/*
 * Reads the performance counter and converts its ticks to milliseconds and microseconds, wraps the
 * multimedia timer and clock calls, reads the user's time format, and converts between 64-bit file
 * times and OsDate. A file time travels as one integer whose high 32 bits are the FILETIME's high
 * word; ToFileTime and the shifts rebuild it in each direction.
 */
#include "OsTime.h"
#include "EdError.h"
#include <windows.h>
#include <mmsystem.h>  // timeGetTime: left out by WIN32_LEAN_AND_MEAN

uint64_t OsTimeCounter() {
    LARGE_INTEGER count;
    BOOL ok = QueryPerformanceCounter(&count);
    ASSERT(ok);
    return uint64_t(count.QuadPart);
}

uint64_t OsTimeCounterFrequency() {
    // Fixed at boot, so read once.
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        BOOL ok = QueryPerformanceFrequency(&f);
        ASSERT(ok && f.QuadPart > 0);
        return uint64_t(f.QuadPart);
    }();
    return frequency;
}

// Whole seconds and the remainder apart, so that a long interval times a
// million cannot overflow 64 bits; for short ones the result is the same.
static uint64_t Scale(uint64_t ticks, uint64_t unitsPerSecond) {
    uint64_t f = OsTimeCounterFrequency();
    // Example with 10,000,000 ticks per second and 25,000,000 ticks to milliseconds: 2 * 1000 +
    // 5,000,000 * 1000 / 10,000,000 = 2500.
    return ticks / f * unitsPerSecond + ticks % f * unitsPerSecond / f;
}

uint64_t OsTimeCounterToMs(uint64_t ticks) {
    return Scale(ticks, 1000);
}

uint32_t OsTimeCounterToUs(uint64_t ticks) {
    // The 64-bit result is cut to 32 bits, which is where the wrap after about 71 minutes comes
    // from.
    return uint32_t(Scale(ticks, 1000000));
}

bool OsTimeGetPeriodRange(uint32_t* minimumMs, uint32_t* maximumMs) {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR)
        return false;
    *minimumMs = caps.wPeriodMin;
    *maximumMs = caps.wPeriodMax;
    return true;
}

bool OsTimeBeginPeriod(uint32_t ms) {
    return timeBeginPeriod(ms) == TIMERR_NOERROR;
}

void OsTimeEndPeriod(uint32_t ms) {
    timeEndPeriod(ms);
}

uint32_t OsTimeGetTickMs() {
    return timeGetTime();
}

uint64_t OsTimeGetSystemFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint32_t OsTimeFormatFlagsOf(const wchar_t* format) {
    ASSERT(format);
    bool hasH = false, hasT = false, hasHh = false;
    // The hasHh test also reads the next character, which at the end is the terminator. Example:
    // "h:mm tt" gives only kOsTimeAmPm, "HH:mm" gives kOsTime24Hour | kOsTimeTwoDigitHour = 5.
    for (const wchar_t* p = format; *p; ++p) {
        hasH |= *p == L'H';
        hasT |= *p == L't';
        hasHh |= (p[0] == L'h' || p[0] == L'H') && (p[1] == L'h' || p[1] == L'H');
    }
    return (hasH ? kOsTime24Hour : 0u) | (!hasH && hasT ? kOsTimeAmPm : 0u) | (hasHh ? kOsTimeTwoDigitHour : 0u);
}

uint32_t OsGetTimeFormatFlags() {
    wchar_t format[80];
    // A failed read leaves an empty format, so the flags are 0; the last element is cleared in
    // case the text filled the whole buffer.
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 80))
        format[0] = 0;
    format[79] = 0;
    return OsTimeFormatFlagsOf(format);
}

static FILETIME ToFileTime(uint64_t fileTime) {
    FILETIME ft;
    ft.dwLowDateTime = DWORD(fileTime);
    ft.dwHighDateTime = DWORD(fileTime >> 32);
    return ft;
}

uint64_t OsDateToFileTime(const OsDate& date) {
    SYSTEMTIME st = {};
    st.wYear = WORD(date.year);
    st.wMonth = WORD(date.month);
    st.wDay = WORD(date.day);
    st.wHour = WORD(date.hour);
    st.wMinute = WORD(date.minute);
    st.wSecond = WORD(date.second);
    // Fields that do not fit a WORD would wrap into a valid date.
    if (date.year > 0xFFFF || date.month > 0xFFFF || date.day > 0xFFFF || date.hour > 0xFFFF ||
        date.minute > 0xFFFF || date.second > 0xFFFF)
        return 0;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void OsFileTimeToDate(OsDate* date, uint64_t fileTime) {
    ASSERT(date);
    FILETIME ft = ToFileTime(fileTime);
    SYSTEMTIME st = {};
    // When the conversion fails st stays zeroed and the date comes out all zero.
    FileTimeToSystemTime(&ft, &st);
    date->year = st.wYear;
    date->month = st.wMonth;
    date->day = st.wDay;
    date->dayOfWeek = st.wDayOfWeek;
    date->hour = st.wHour;
    date->minute = st.wMinute;
    date->second = st.wSecond;
}

void OsFileTimeToLocalDate(OsDate* date, uint64_t fileTime) {
    ASSERT(date);
    FILETIME utc = ToFileTime(fileTime);
    FILETIME local;
    // If the local conversion fails the UTC time is used as it is.
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    OsFileTimeToDate(date, (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime);
}

uint64_t OsTimeFromDayMinutes(uint32_t packed) {
    const uint64_t kDays1601To1900 = 109207;
    uint64_t days = packed & 0xFFFF;
    uint64_t minutes = packed >> 16;
    // 600,000,000 is the number of 100 ns units in a minute. Example: packed 0x003C0001 is day 1
    // and minute 60, giving ((1 + 109207) * 1440 + 60) * 600,000,000.
    return ((days + kDays1601To1900) * 1440 + minutes) * 600000000ull;
}
