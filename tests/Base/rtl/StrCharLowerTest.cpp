#include "Str.h"
#include <gtest/gtest.h>
#include <windows.h>

// This file includes <windows.h>, which declares the Win32 CharLowerW for
// strings: the character argument still picks the client's own table,
// which leaves 0xDE and 0xD8 alone where the system's lower-casing does not.
TEST(Str, CharLowerBesideTheWin32Function) {
    EXPECT_EQ(wchar_t(0xDE), CharLowerW(wchar_t(0xDE)));
    EXPECT_EQ(wchar_t(0xD8), CharLowerW(wchar_t(0xD8)));
    EXPECT_EQ(wchar_t(0xFD), CharLowerW(wchar_t(0xDD)));
    wchar_t text[] = {0xDE, 0xD8, 0x41, 0};
    ::CharLowerW(text);  // the system's, in place
    EXPECT_EQ(wchar_t(0xFE), text[0]);
    EXPECT_EQ(wchar_t(0xF8), text[1]);
    EXPECT_EQ(wchar_t(0x61), text[2]);
}
