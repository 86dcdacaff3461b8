/*
 * Tests reading and writing a map's dependency list, a chunk with a signature-and-version header
 * followed by wide-character file names that each end in NUL. MapDependenciesChunk builds the
 * chunk bytes. MapPathRead appends the names to an Array<wchar_t> and returns 1, or it returns 0,
 * logs one line and leaves the array as it was. A LogWatch made before a call counts the lines
 * that call logs. MapPathWrite turns a NUL-terminated list back into chunk bytes, and
 * MapPathCheckName measures and checks one name.
 */
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapPath.h"
#include <gtest/gtest.h>
#include <string>

static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

static std::wstring Text(const Array<wchar_t>& list) {
    // Data() may be null on an empty array, so an empty literal is used in its place; the count
    // includes every NUL, so embedded NULs stay in the string.
    return std::wstring(list.Data() ? list.Data() : L"", list.Count());
}

TEST(MapPath, ReadsNamesEachWithItsNul) {
    std::string chunk = MapDependenciesChunk({L"a.tex", L"Sub\\b.wav"});
    Array<wchar_t> list;
    ASSERT_EQ(1u, MapPathRead(uint32_t(chunk.size()), Bytes(chunk), &list));
    EXPECT_EQ(std::wstring(L"a.tex\0Sub\\b.wav\0", 16), Text(list));
}

TEST(MapPath, HeaderAloneIsAnEmptyList) {
    std::string chunk = MapDependenciesChunk({});
    ASSERT_EQ(5u, chunk.size());
    Array<wchar_t> list;
    EXPECT_EQ(1u, MapPathRead(5, Bytes(chunk), &list));
    EXPECT_EQ(0u, list.Count());
}

TEST(MapPath, OldSignatureReadsAndIsWrittenNew) {
    std::string old = MapDependenciesChunk({L"x.dds"}, 0x76981124);
    Array<wchar_t> list;
    ASSERT_EQ(1u, MapPathRead(uint32_t(old.size()), Bytes(old), &list));
    EXPECT_EQ(std::wstring(L"x.dds\0", 6), Text(list));
    // MapPathWrite gets only a pointer, so a second NUL after the last name's own closes the list.
    list.Add(0);
    Array<uint8_t> out;
    MapPathWrite(list.Data(), &out);
    EXPECT_EQ(MapDependenciesChunk({L"x.dds"}), std::string(reinterpret_cast<const char*>(out.Data()), out.Count()));
}

TEST(MapPath, NameLengthLimits) {
    Array<wchar_t> list;
    list.Add(L'q');
    list.Add(0);
    std::wstring longest(259, L'n');
    std::string ok = MapDependenciesChunk({L"a", longest});
    ASSERT_EQ(1u, MapPathRead(uint32_t(ok.size()), Bytes(ok), &list));
    // Reading appends to what is there: q and its NUL (2), a and its NUL (2), then 259 n plus a
    // NUL (260).
    EXPECT_EQ(2u + 2u + 260u, list.Count());

    // One name too long fails the whole list: the list is as it was.
    LogWatch log;
    std::string tooLong = MapDependenciesChunk({L"a", std::wstring(260, L'n')});
    const uint32_t before = list.Count();
    EXPECT_EQ(0u, MapPathRead(uint32_t(tooLong.size()), Bytes(tooLong), &list));
    EXPECT_EQ(before, list.Count());
    EXPECT_EQ(1, log.Count(L"MapPath: Invalid filename '"));

    // An empty name (two NULs in a row) is refused the same way.
    std::string empty = MapDependenciesChunk({L"a", std::wstring()});
    EXPECT_EQ(0u, MapPathRead(uint32_t(empty.size()), Bytes(empty), &list));
    EXPECT_EQ(before, list.Count());
}

TEST(MapPath, TrailingNameWithoutNulIsIgnored) {
    std::string chunk = MapDependenciesChunk({L"one"});
    chunk += std::string("t\0w\0", 4);   // "tw" without its NUL
    chunk += '\0';                        // and an odd last byte
    Array<wchar_t> list;
    // The partial name and the odd byte do not make the read fail; only the complete name is kept.
    EXPECT_EQ(1u, MapPathRead(uint32_t(chunk.size()), Bytes(chunk), &list));
    EXPECT_EQ(std::wstring(L"one\0", 4), Text(list));
}

TEST(MapPath, BadHeadersAreRefused) {
    static const struct {
        const char* what;
        std::string chunk;
        const wchar_t* line;
    } kCases[] = {
        {"short", MapDependenciesChunk({}).substr(0, 4), L"MapPath: Invalid size"},
        {"signature", MapDependenciesChunk({L"a"}, 0x12345678),
         L"MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {"version", MapDependenciesChunk({L"a"}, 0x29939830, 2), L"MapPath: Invalid version (found 2, expected 1)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        Array<wchar_t> list;
        list.Add(L'k');
        // Each list starts with one character, which must still be alone after the refused read.
        EXPECT_EQ(0u, MapPathRead(uint32_t(c.chunk.size()), Bytes(c.chunk), &list));
        EXPECT_EQ(1u, list.Count());
        EXPECT_EQ(1, log.Count(c.line));
    }
}

TEST(MapPath, CheckNameGivesTheLength) {
    LogWatch log;
    // Set to 9 first, so the check shows that it writes 0 even for a refused name.
    uint32_t length = 9;
    EXPECT_EQ(0u, MapPathCheckName(L"", &length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(1, log.Count(L"MapPath: Invalid filename ''"));
    EXPECT_EQ(1u, MapPathCheckName(L"abc", &length));
    EXPECT_EQ(3u, length);
}
