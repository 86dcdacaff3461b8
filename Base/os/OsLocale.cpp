/*
 * Maps the system's locale identifiers, ANSI code page and country code to the small indices the
 * game uses; each getter just feeds the system value to its pure mapping function.
 */
#include "OsLocale.h"
#include "Str.h"
#include <windows.h>

uint32_t OsLanguageFromLcid(uint32_t lcid) {
    // The low 10 bits are the primary language and the next 6 the sublanguage: 0x0804 gives
    // primary 0x04, sub 2, hence 7; 0x0404 gives sub 1, hence 6.
    uint32_t primary = lcid & 0x3ff;
    uint32_t sub = (lcid >> 10) & 0x3f;
    switch (primary) {
    case 0x03: case 0x0A: case 0x2D: case 0x56:  // the languages of Spain
        return 5;
    case 0x04:
        if (sub == 2 || sub == 4)  // PRC, Singapore
            return 7;
        if (sub == 1 || sub == 3 || sub == 5)  // Taiwan, Hong Kong, Macao
            return 6;
        return 0;
    case 0x07: return 3;
    case 0x0C: return 2;
    case 0x10: return 4;
    case 0x11: return 8;
    case 0x12: return 1;
    case 0x15: return 9;
    case 0x19: return 10;
    default: return 0;
    }
}

uint32_t OsGetUserLanguage() {
    return OsLanguageFromLcid(GetUserDefaultLCID());
}

uint32_t OsCodePageIndex(uint32_t codePage) {
    switch (codePage) {
    case 932: return 5;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    case 1250: return 6;
    case 1251: return 7;
    case 1252: return 1;
    default: return 0;
    }
}

uint32_t OsGetCodePageIndex() {
    return OsCodePageIndex(GetACP());
}

int32_t OsGetSystemCountry() {
    char text[16];
    if (!GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, sizeof(text)))
        return -1;
    // LOCALE_ICOUNTRY is the country code as decimal text; e.g. "82" parses to 82 and gives 1.
    int32_t country = StrToIntA(text, nullptr, 10);
    if (country == 1 || country == 2)
        return 0;
    return country == 82 ? 1 : -1;
}
