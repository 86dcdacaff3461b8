/*
 * Checks OsStr's narrow-to-wide and wide-to-narrow converters and its printf-style formatters.
 * Each output buffer is first filled with a marker character, then converted into a given
 * capacity. The test compares the returned length, every written character, and the slot just past
 * the capacity. For the string converters the capacity counts the terminating zero. The count
 * converter writes no terminator. Death tests show that a null destination or a capacity of -1
 * ends the process with exit code 1 and a message naming OsStr.cpp.
 */
#include "OsStr.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>

// Expected bytes are those of code page 1252, which the test prefix uses.
TEST(OsStr, WideToAnsiConvertsAndCutsAtCapacity) {
    // The expected bytes below are code page 1252 encodings, so the test stops at once on any
    // other ANSI code page.
    ASSERT_EQ(1252u, GetACP());
    char out[8];
    memset(out, 'x', sizeof(out));
    // Eight slots hold the five characters plus the zero, so the whole text converts; the result
    // counts characters without the terminator.
    EXPECT_EQ(5, OsWideToAnsi(out, L"h\u00e9llo", 8));
    EXPECT_STREQ("h\xe9llo", out);

    // Capacity includes the terminator: capacity 5 keeps four characters and puts the zero in the
    // fifth slot, and capacity 1 leaves only the empty string.
    static const struct { int32_t capacity; const char* text; } kCases[] = {
        {1, ""}, {2, "h"}, {5, "h\xe9ll"}, {6, "h\xe9llo"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.capacity);
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(int32_t(strlen(c.text)), OsWideToAnsi(out, L"h\u00e9llo", c.capacity));
        EXPECT_STREQ(c.text, out);
        // At capacity 8 the slot out[8] lies outside the array, so the past-the-end check runs
        // only for smaller capacities.
        if (c.capacity < 8) {
            EXPECT_EQ('x', out[c.capacity]);  // nothing written past capacity
        }
    }
}

TEST(OsStr, AnsiToWideConvertsAndCutsAtCapacity) {
    wchar_t out[8];
    // The source is three bytes, one high byte giving a single wide character and then '1' and
    // '2', so capacity 3 drops the '2' while 4 and 8 keep everything.
    static const struct { int32_t capacity; const wchar_t* text; } kCases[] = {
        {1, L""}, {3, L"\u20ac1"}, {4, L"\u20ac12"}, {8, L"\u20ac12"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.capacity);
        wmemset(out, L'x', 8);
        EXPECT_EQ(int32_t(wcslen(c.text)), OsAnsiToWide(out, "\x80" "12", c.capacity));
        EXPECT_STREQ(c.text, out);
        if (c.capacity < 8) {
            EXPECT_EQ(L'x', out[c.capacity]);
        }
    }
}

// Every byte is converted, zeros too, and nothing is added after them.
TEST(OsStr, AnsiToWideCountKeepsZerosAndCutsAtCapacity) {
    static const char kIn[] = "\x80\0" "1\0";  // four bytes, then the literal's own zero
    // Fields are source bytes, output capacity and characters written; the smaller of bytes and
    // capacity is written, e.g. 4 bytes into capacity 2 writes 2.
    static const struct { uint32_t bytes; int32_t capacity; int32_t written; } kCases[] = {
        {4, 8, 4}, {3, 8, 3}, {4, 2, 2}, {0, 8, 0}, {4, 0, 0},
    };
    static const wchar_t kWide[] = {0x20ac, 0, L'1', 0};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes into " << c.capacity);
        wchar_t out[8];
        wmemset(out, L'x', 8);
        EXPECT_EQ(c.written, OsAnsiToWideCount(out, kIn, c.bytes, c.capacity));
        // Every slot after the written count must still hold the marker, which shows no terminator
        // is appended.
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(i < c.written ? kWide[i] : L'x', out[i]) << i;
    }
}

TEST(OsStrDeathTest, NullDestinationOrCapacityMinusOne) {
    char narrow[4];
    wchar_t wide[4];
    // The pattern matches a file-and-line prefix, so the exit is tied to a check inside OsStr.cpp.
    EXPECT_EXIT(OsWideToAnsi(nullptr, L"a", 4), testing::ExitedWithCode(1), "/OsStr\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(OsWideToAnsi(narrow, L"a", -1), testing::ExitedWithCode(1), "/OsStr\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(OsAnsiToWide(nullptr, "a", 4), testing::ExitedWithCode(1), "/OsStr\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(OsAnsiToWide(wide, "a", -1), testing::ExitedWithCode(1), "/OsStr\\.cpp\\(\\d+\\)");
}

// Builds the va_list that OsVPrintfA takes from variadic arguments; FormatW does the same for the
// wide formatter.
static int32_t FormatA(char* buffer, uint32_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = OsVPrintfA(buffer, capacity, format, args);
    va_end(args);
    return result;
}

static int32_t FormatW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = OsVPrintfW(buffer, capacity, format, args);
    va_end(args);
    return result;
}

// Microsoft rules: %S is the other width, and a text that does not fit
// gives a negative result.
TEST(OsStr, FormattersFollowTheRuntimeRules) {
    char narrow[16];
    wchar_t wide[16];
    EXPECT_EQ(6, FormatA(narrow, 16, "%s-%S", "ab", L"cde"));
    EXPECT_STREQ("ab-cde", narrow);
    EXPECT_EQ(6, FormatW(wide, 16, L"%s-%S", L"ab", "cde"));
    EXPECT_STREQ(L"ab-cde", wide);
    // 123456 needs seven characters, more than a four-slot buffer holds, so the result is
    // negative.
    EXPECT_LT(FormatA(narrow, 4, "%d", 123456), 0);
    EXPECT_LT(FormatW(wide, 4, L"%d", 123456), 0);
}
