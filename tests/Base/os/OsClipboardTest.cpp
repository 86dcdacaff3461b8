/*
 * Checks that wide text put on the system clipboard reads back with a count that includes the
 * terminator and is cut to the given capacity, that the character module's entries share the same
 * clipboard, and that reading into a non-empty array ends the process. The machine-wide lock keeps
 * other test processes off the clipboard meanwhile.
 */
#include "OsClipboard.h"
#include "CharClass.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <string>

TEST(OsClipboard, TextRoundTrip) {
    TestMachineLock clipboard(L"VtTestClipboard");
    ASSERT_TRUE(OsClipboardSetText(L"Veltrane \u00e9\u4e16"));
    Array<wchar_t> text;
    // Eleven characters plus the terminator give 12; the comparison takes all 12 elements, so the
    // stored terminator is checked too.
    EXPECT_EQ(12u, OsClipboardGetText(64, &text));
    EXPECT_EQ(std::wstring(L"Veltrane \u00e9\u4e16", 12), std::wstring(text.Data(), text.Count()));

    Array<wchar_t> cut;
    // Capacity 4 keeps three characters and the terminator, so the count is the capacity, not the
    // text's length.
    EXPECT_EQ(4u, OsClipboardGetText(4, &cut));
    EXPECT_EQ(std::wstring(L"Vel", 4), std::wstring(cut.Data(), cut.Count()));
    Array<wchar_t> none;
    EXPECT_EQ(1u, OsClipboardGetText(1, &none));  // just the terminator
    EXPECT_EQ(L'\0', none[0]);
}

// The character module's entries reach the same clipboard both ways.
TEST(OsClipboard, CharEntriesForward) {
    TestMachineLock clipboard(L"VtTestClipboard");
    ASSERT_TRUE(CharClipboardSetText(L"from the edit box"));
    Array<wchar_t> text;
    EXPECT_EQ(18u, OsClipboardGetText(64, &text));  // with the terminator
    EXPECT_EQ(std::wstring(L"from the edit box"), std::wstring(text.Data()));
    ASSERT_TRUE(OsClipboardSetText(L"back"));
    Array<wchar_t> again;
    EXPECT_EQ(3u, CharClipboardGetText(3, &again));  // cut to capacity - 1
    EXPECT_EQ(std::wstring(L"ba"), std::wstring(again.Data()));
}

TEST(OsClipboardDeathTest, ArrayMustBeEmpty) {
    Array<wchar_t> text;
    text.Add(L'x');
    EXPECT_EXIT(OsClipboardGetText(8, &text), testing::ExitedWithCode(1), "/OsClipboard\\.cpp\\(\\d+\\)");
}
