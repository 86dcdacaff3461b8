#include "Str.h"
#include "Mem.h"
#include "Array.h"
#include <string>
#include <gtest/gtest.h>
#include <cstring>

// The expected hashes come from MakeStrHashCases.py, which works them out
// from the hash's definition (three words, the 16-word mixing table, bytes
// sign-extended, code units zero-extended).
#include "StrHashCases.inc"

TEST(Str, HashKnownValues) {
    for (const auto& c : kStrHashACases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
        EXPECT_EQ(c.hash, StrHashA(c.text, c.n));
    }
    for (const auto& c : kStrHashWCases) {
        SCOPED_TRACE(testing::Message() << std::hex << uint32_t(c.text[0]));
        EXPECT_EQ(c.hash, StrHashW(c.text));
    }
    for (const auto& c : kStrHashNoCaseWCases) {
        SCOPED_TRACE(testing::Message() << std::hex << uint32_t(c.text[0]));
        EXPECT_EQ(c.hash, StrHashNoCaseW(c.text));
    }
    EXPECT_EQ(844963502u, StrHashA(""));
    EXPECT_EQ(StrHashA("abc"), StrHashW(L"abc"));  // A and W agree on ASCII
    EXPECT_EQ(StrHashW(L"HELLO, WORLD"), StrHashNoCaseW(L"hello, World"));
}

TEST(Str, CopyHonoursCapacity) {
    char dest[8];
    memset(dest, 'x', sizeof(dest));
    StrCopyA(dest, "hello", 0);
    EXPECT_EQ('x', dest[0]);  // capacity 0 writes nothing
    StrCopyA(dest, "hello", 1);
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ('x', dest[1]);  // capacity 1 writes only the terminator
    StrCopyA(dest, "hello", 4);
    EXPECT_STREQ("hel", dest);
    StrCopyA(dest, "hello", 8);
    EXPECT_STREQ("hello", dest);

    wchar_t wide[6];
    EXPECT_EQ(5u, StrCopyCountW(wide, L"abcdefgh", 6));
    EXPECT_STREQ(L"abcde", wide);
    EXPECT_EQ(2u, StrCopyCountW(wide, L"ab", 6));
    StrCopyLowerW(wide, L"AbZ\u00c9", 6);
    EXPECT_STREQ(L"abz\u00c9", wide);  // only A-Z fold
    StrCopyW(wide, L"ABCDE", 6);
    StrLowerW(wide, 3);
    EXPECT_STREQ(L"abCDE", wide);
}

TEST(Str, CatStaysWithinCapacity) {
    char dest[8] = "abc";
    StrCatA(dest, "defghij", sizeof(dest));
    EXPECT_STREQ("abcdefg", dest);
    StrCatA(dest, "z", sizeof(dest));
    EXPECT_STREQ("abcdefg", dest);
    wchar_t wide[6] = L"ab";
    StrCatW(wide, L"cd", 6);
    EXPECT_STREQ(L"abcd", wide);
}

TEST(StrDeathTest, MisuseAsserts) {
    char dest[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EXIT(StrCatA(dest, "x", sizeof(dest)), testing::ExitedWithCode(1), "Str\\.cpp");
    // A token output that could not hold its terminator.
    const wchar_t* cursor = L"abc";
    wchar_t out[1];
    EXPECT_EXIT(StrTokenW(&cursor, out, 0, L" "), testing::ExitedWithCode(1), "Str\\.cpp");
}

TEST(Str, CompareSignsAndBounds) {
    EXPECT_EQ(0, StrCompareA("abc", "abc"));
    EXPECT_EQ(-1, StrCompareA("abc", "abd"));
    EXPECT_EQ(1, StrCompareA("abcd", "abc"));
    EXPECT_EQ(0, StrCompareA("abcX", "abcY", 3));
    EXPECT_EQ(-1, StrCompareA("\x80", "a"));  // narrow bytes are signed
    EXPECT_EQ(1, StrCompareW(L"\x8000", L"a"));  // wide units are unsigned
    EXPECT_EQ(0, StrCompareA("ab\0x", "ab\0y", 4));  // stops after a common terminator
    EXPECT_EQ(0, StrCompareNoCaseA("HeLLo", "hello"));
    EXPECT_EQ(-1, StrCompareNoCaseA("a", "B"));
    EXPECT_NE(0, StrCompareNoCaseW(L"\u00c9", L"\u00e9"));  // no folding outside A-Z
    EXPECT_EQ(0, StrCompareNoCaseW(L"ABC", L"abc"));
    EXPECT_EQ(-1, MemCompare("\x01", "\x80", 1));  // bytes unsigned here
    EXPECT_EQ(0, MemCompare("ab", "ab", 2));
}

TEST(Str, SearchesAndLengths) {
    const char* s = "a/b/c";
    EXPECT_EQ(s + 1, StrChrA(s, '/'));
    EXPECT_EQ(nullptr, StrChrA(s, '/', 1));
    EXPECT_EQ(s + 5, StrChrA(s, 0));  // the terminator is searched
    EXPECT_EQ(s + 3, StrRChrA(s, '/'));
    EXPECT_EQ(nullptr, StrRChrA(s, 0));
    const wchar_t* w = L"Hello World";
    EXPECT_EQ(w + 6, StrFindW(w, L"World"));
    EXPECT_EQ(w, StrFindW(w, L""));
    EXPECT_EQ(nullptr, StrFindW(w, L"world"));
    EXPECT_EQ(w + 6, StrFindNoCaseW(w, L"wORLD"));
    EXPECT_EQ(nullptr, StrFindA("abc", "abcd"));
    EXPECT_EQ(s + 2, StrFindNoCaseA(s, "B/C"));
    EXPECT_EQ(5u, StrLenA(s));
    EXPECT_EQ(6u, StrSizeA(s));
    EXPECT_EQ(24u, StrSizeW(w));
}

TEST(Str, PrintfTruncatesAndReturnsLength) {
    char dest[8];
    memset(dest, 'x', sizeof(dest));
    EXPECT_EQ(7u, StrPrintfA(dest, 8, "%s", "eleven char"));
    EXPECT_STREQ("eleven ", dest);
    EXPECT_EQ(7u, StrPrintfA(dest, 8, "%s", "1234567"));  // fits exactly with the terminator
    EXPECT_STREQ("1234567", dest);
    EXPECT_EQ(7u, StrPrintfA(dest, 8, "%s", "12345678"));  // fills without room: cut
    EXPECT_STREQ("1234567", dest);
    memset(dest, 'x', sizeof(dest));
    EXPECT_EQ(0u, StrPrintfA(dest, 0, "%d", 5));
    EXPECT_EQ('x', dest[0]);
    EXPECT_EQ(0u, StrPrintfA(dest, 1, "%d", 5));
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ(5u, StrPrintfA(dest, 8, "%S|%d", L"ab", 42));  // Microsoft rules: %S is wide here

    wchar_t wide[6];
    EXPECT_EQ(5u, StrPrintfW(wide, 6, L"%s-%S", L"wide", "narrow"));
    EXPECT_STREQ(L"wide-", wide);
    EXPECT_EQ(3u, StrPrintfW(wide, 6, L"%x", 0xabcu));
    EXPECT_STREQ(L"abc", wide);
}

TEST(Str, TokenQuotedAndPlain) {
    const wchar_t* text = L"  \"a b\" c";
    const wchar_t* cursor = text;
    wchar_t token[16];
    ASSERT_TRUE(StrTokenW(&cursor, token, 16, L" \""));
    EXPECT_STREQ(L"a b", token);
    EXPECT_EQ(text + 7, cursor);  // on the blank before c
    ASSERT_TRUE(StrTokenW(&cursor, token, 16, L" \""));
    EXPECT_STREQ(L"c", token);
    EXPECT_FALSE(StrTokenW(&cursor, token, 16, L" \""));
    EXPECT_STREQ(L"", token);

    cursor = L"\"\" x";  // an empty quoted token counts
    EXPECT_TRUE(StrTokenW(&cursor, token, 16, L" \""));
    EXPECT_STREQ(L"", token);
    EXPECT_TRUE(StrTokenW(&cursor, nullptr, 0, L" \""));  // skipped without output
    EXPECT_EQ(0, *cursor);

    cursor = L"abcdef,gh";  // overlong tokens are stored cut and passed over whole
    EXPECT_TRUE(StrTokenW(&cursor, token, 4, L","));
    EXPECT_STREQ(L"abc", token);
    EXPECT_STREQ(L",gh", cursor);

    cursor = L"\"a,b\",c";  // without the quote among the delimiters it is text
    EXPECT_TRUE(StrTokenW(&cursor, token, 16, L","));
    EXPECT_STREQ(L"\"a", token);
}

TEST(Str, Utf8BothWays) {
    // Expected bytes from Python's encoder (surrogatepass for the lone
    // surrogate, which is converted as a unit of its own).
    char bytes[16];
    EXPECT_EQ(9u, StrWideToUtf8(bytes, L"\u00e9\u20acA\xd83d", sizeof(bytes)));
    EXPECT_EQ(0, memcmp(bytes, "\xc3\xa9\xe2\x82\xac\x41\xed\xa0\xbd", 10));
    EXPECT_EQ(10u, StrUtf8Size(L"\u00e9\u20acA\xd83d"));
    EXPECT_EQ(3u, StrUtf8Size(L"\u00e9\u20acA\xd83d", 1));

    memset(bytes, 'x', sizeof(bytes));
    EXPECT_EQ(0u, StrWideToUtf8(bytes, L"\u20ac", 3));  // three bytes would leave no room
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ('x', bytes[1]);
    EXPECT_EQ(3u, StrWideToUtf8(bytes, L"\u20ac", 4));
    EXPECT_EQ(2u, StrWideToUtf8(bytes, L"ab\u00e9", 4));  // stops before what does not fit
    EXPECT_STREQ("ab", bytes);
    memset(bytes, 'x', sizeof(bytes));
    EXPECT_EQ(0u, StrWideToUtf8(bytes, L"a", 0));
    EXPECT_EQ('x', bytes[0]);

    wchar_t wide[8];
    EXPECT_EQ(4u, StrUtf8ToWide(wide, "\xc3\xa9\xe2\x82\xac\x41\xed\xa0\xbd", 8));
    EXPECT_STREQ(L"\u00e9\u20acA\xd83d", wide);
    // Stray continuation and four-byte leads are skipped; a bad continuation
    // byte is consumed and adds nothing; the terminator inside a character ends it.
    EXPECT_EQ(4u, StrUtf8ToWide(wide, "\x80" "a\xf0" "b\xc3" "Zc", 8));
    EXPECT_STREQ(L"ab\u00c0c", wide);
    EXPECT_EQ(0u, StrUtf8ToWide(wide, "\x80" "a\xf0" "b\xc3" "Zc", 0));
    EXPECT_EQ(1u, StrUtf8ToWide(wide, "a\xe2\x82", 8));
    EXPECT_STREQ(L"a", wide);
    EXPECT_EQ(2u, StrUtf8ToWide(wide, "abc", 3));
    EXPECT_STREQ(L"ab", wide);
}

TEST(Str, CharLowerTableAndHexDigits) {
    static const struct {
        unsigned in, out;
    } kCases[] = {{0x41, 0x61}, {0x5A, 0x7A}, {0x40, 0x40}, {0x5B, 0x5B}, {0xC0, 0xE0},
                  {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xD8}, {0xD9, 0xF9}, {0xDD, 0xFD},
                  {0xDE, 0xDE}, {0x61, 0x61}, {0x100, 0x100}, {0x410, 0x410}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, unsigned(CharLowerW(wchar_t(c.in))));
    }
    EXPECT_EQ('0', HexDigit(0x30));
    EXPECT_EQ('F', HexDigit(0x1F));
    EXPECT_EQ('A', HexDigit(10));
}

TEST(Str, MemoryPrimitivesAndNumbers) {
    uint8_t bytes[11];
    MemFill(bytes, 0xA5, sizeof(bytes));
    for (uint8_t b : bytes)
        EXPECT_EQ(0xA5, b);
    MemZero(bytes + 1, 9);
    EXPECT_EQ(0xA5, bytes[0]);
    EXPECT_EQ(0, bytes[9]);
    EXPECT_EQ(0xA5, bytes[10]);
    char overlap[] = "abcdef";
    EXPECT_EQ(4u, MemMove(overlap + 2, overlap, 4));
    EXPECT_STREQ("ababcd", overlap);

    const char* end = nullptr;
    EXPECT_EQ(0x1f, StrToIntA("0x1fz", &end, 0));
    EXPECT_EQ('z', *end);
    EXPECT_EQ(8, StrToIntA("010", nullptr, 0));
    EXPECT_EQ(-12, StrToIntA("-12", nullptr, 10));
    EXPECT_EQ(0xFFFFFFFFu, StrToUintA("4294967295", nullptr, 10));
    EXPECT_EQ(2147483647, StrToIntW(L"99999999999", nullptr, 10));  // clamped to 32 bits
    EXPECT_EQ(255u, StrToUintW(L"ff", nullptr, 16));
    const wchar_t* wend = nullptr;
    EXPECT_FLOAT_EQ(2.5f, StrToFloatW(L"2.5x", &wend));
    EXPECT_EQ(L'x', *wend);
}

TEST(Str, DuplicatesAreHeapBlocks) {
    char* a = StrDupA("copy");
    wchar_t* w = StrDupW(L"wide");
    EXPECT_STREQ("copy", a);
    EXPECT_STREQ(L"wide", w);
    EXPECT_GE(MemSize(w), 10u);
    MemFree(a);
    MemFree(w);
}

TEST(Str, AppendPrintfOntoArrays) {
    Array<char> text;
    StrAppendPrintfA(&text, "%s-%d", "ab", 12);
    ASSERT_EQ(6u, text.Count());  // the terminator counts
    EXPECT_STREQ("ab-12", text.Data());
    StrAppendPrintfA(&text, "|%S", L"wide");  // goes before the terminator
    EXPECT_EQ(11u, text.Count());
    EXPECT_STREQ("ab-12|wide", text.Data());
    // Longer than the first windows: grown until it fits.
    std::string big(1000, 'x');
    StrAppendPrintfA(&text, "%s!", big.c_str());
    EXPECT_EQ(1012u, text.Count());
    EXPECT_EQ("ab-12|wide" + big + "!", std::string(text.Data()));
    // An array without a terminator at its end keeps what it holds.
    Array<char> raw;
    raw.Add('q');
    StrAppendPrintfA(&raw, "%d", 7);
    EXPECT_STREQ("q7", raw.Data());

    Array<wchar_t> wide;
    StrAppendPrintfW(&wide, L"%s=%u", L"key", 5u);
    StrAppendPrintfW(&wide, L";%S", "narrow");
    EXPECT_STREQ(L"key=5;narrow", wide.Data());
    EXPECT_EQ(13u, wide.Count());
}

TEST(Str, TokenToArray) {
    const wchar_t* cursor = L"  \"a b\" cccccccccccccccccccccccccccccccccccccccccccccccccccc";
    Array<wchar_t> token;
    ASSERT_TRUE(StrTokenToArrayW(&cursor, &token, L" \""));
    EXPECT_STREQ(L"a b", token.Data());
    EXPECT_EQ(4u, token.Count());
    ASSERT_TRUE(StrTokenToArrayW(&cursor, &token, L" \""));
    EXPECT_EQ(std::wstring(52, L'c'), token.Data());  // no length limit
    EXPECT_FALSE(StrTokenToArrayW(&cursor, &token, L" \""));
    EXPECT_STREQ(L"", token.Data());
}
