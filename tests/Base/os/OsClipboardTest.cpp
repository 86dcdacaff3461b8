#include "OsClipboard.h"
#include <gtest/gtest.h>
#include <string>

TEST(OsClipboard, TextRoundTrip) {
    ASSERT_TRUE(OsClipboardSetText(L"Veltrane \u00e9\u4e16"));
    Array<wchar_t> text;
    EXPECT_EQ(12u, OsClipboardGetText(64, &text));
    EXPECT_EQ(std::wstring(L"Veltrane \u00e9\u4e16", 12), std::wstring(text.Data(), text.Count()));

    Array<wchar_t> cut;
    EXPECT_EQ(4u, OsClipboardGetText(4, &cut));
    EXPECT_EQ(std::wstring(L"Vel", 4), std::wstring(cut.Data(), cut.Count()));
    Array<wchar_t> none;
    EXPECT_EQ(1u, OsClipboardGetText(1, &none));  // just the terminator
    EXPECT_EQ(L'\0', none[0]);
}

TEST(OsClipboardDeathTest, ArrayMustBeEmpty) {
    Array<wchar_t> text;
    text.Add(L'x');
    EXPECT_EXIT(OsClipboardGetText(8, &text), testing::ExitedWithCode(1), "");
}
