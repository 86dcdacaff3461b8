/*
 * Tests the font definition table by itself, without the cache: registration by set, level and
 * font id, lookup through its fallbacks, clearing, and the checks that end the process. The
 * fixture empties the table before and after each test. Plain and RegisterRows store a height of
 * 100 x set + 10 x level + font + 1, so a found definition tells which key it came from.
 */
#include "FrFont.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class FrFont : public testing::Test {
protected:
    void SetUp() override { FrFontClearDefs(); }
    void TearDown() override { FrFontClearDefs(); }

    // A font without glyph files whose line height tells which key it was
    // registered under.
    static void Plain(uint32_t set, uint32_t level, uint32_t font) {
        // For example, set 8, level 0, font 3 is stored 804 high.
        FrFontRegister(set, level, font, 0, FrCellSize{7, 100 * set + 10 * level + font + 1}, 0, nullptr, nullptr);
    }
};
using FrFontDeathTest = FrFont;

void RegisterRows(uint32_t set, uint32_t levels, uint32_t fonts) {
    // Fills the given number of rows with font ids 0 to fonts - 1, each row at the encoded height.
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t font = 0; font < fonts; ++font)
            FrFontRegister(set, level, font, 0, FrCellSize{7, 100 * set + 10 * level + font + 1}, 0, nullptr,
                           nullptr);
}

uint32_t HeightOf(uint32_t set, int32_t level, uint32_t font, uint32_t* resolved = nullptr) {
    const FrFontDef* def = FrFontFindDef(set, level, font, resolved);
    EXPECT_TRUE(def);
    // A failed lookup fails the test and yields 0 rather than dereferencing null.
    return def ? def->height : 0;
}

TEST_F(FrFont, NothingRegisteredFindsNothing) {
    EXPECT_EQ(nullptr, FrFontFindDef(0, 0, 0, nullptr));
}

TEST_F(FrFont, KeepsTheFieldsAndCopiesTheNames) {
    wchar_t first[] = L"\x101\x102";
    wchar_t third[] = L"\x103\x104";
    const wchar_t* names[] = {first, nullptr, third};
    const FrCharRange ranges[] = {{0x21, 0x7f}, {0xa1, 0xff}, {0x100, 0x180}};
    FrFontRegister(1, 0, 2, 1, FrCellSize{12, 14}, 3, names, ranges);
    // Overwriting the caller's strings after registering shows that the table holds its own
    // copies.
    first[0] = L'x';  // the caller's buffers are not kept
    third[0] = L'y';

    uint32_t resolved = 99;
    const FrFontDef* def = FrFontFindDef(1, 0, 2, &resolved);
    ASSERT_TRUE(def);
    EXPECT_EQ(2u, resolved);
    EXPECT_EQ(1u, def->flags);
    EXPECT_EQ(12u, def->cellWidth);
    EXPECT_EQ(14u, def->height);
    ASSERT_EQ(3u, def->rangeCount);
    EXPECT_EQ(std::wstring(L"\x101\x102"), FrFontGetRangeName(def, 0));
    // A null name reads back as an empty string, while its range is still kept.
    EXPECT_EQ(std::wstring(), FrFontGetRangeName(def, 1));
    EXPECT_EQ(std::wstring(L"\x103\x104"), FrFontGetRangeName(def, 2));
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ranges[i].first, FrFontGetRange(def, i).first);
        EXPECT_EQ(ranges[i].end, FrFontGetRange(def, i).end);
    }
}

TEST_F(FrFont, LookupFollowsTheFallbacks) {
    RegisterRows(0, 3, 8);
    RegisterRows(1, 3, 8);
    Plain(8, 0, 0);
    // Set 8 has one row, holding fonts 0 and 3 only.
    Plain(8, 0, 3);  // fonts 1, 2 and 4-7 of set 8 are not defined
    static const struct {
        uint32_t set;
        int32_t level;
        uint32_t font;
        uint32_t height;
        uint32_t resolved;
    } kCases[] = {
        {1, 1, 5, 116, 5},   // its own row
        {3, 1, 5, 16, 5},    // a language with no rows uses set 0
        {40, 2, 0, 21, 0},   // so does one beyond the table
        {0, 5, 4, 25, 4},    // level clamped to the last row
        {0, -2, 4, 5, 4},    // a negative level uses row 0
        {1, 0, 9, 108, 7},   // beyond the row: the last font
        {8, 0, 2, 801, 0},   // undefined: the nearest lower one
        {8, 0, 6, 804, 3},
        {8, 2, 3, 804, 3},   // set 8 has one row only
    };
    // Worked cases: for 3/1/5, set 3 has no rows, so set 0 gives 0 + 10 + 5 + 1 = 16. For 1/0/9,
    // row 0 of set 1 ends at font 7, so the result is 100 + 7 + 1 = 108. For 8/0/6, the nearest
    // defined font below 6 is 3, so the result is 804.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.set << "/" << c.level << "/" << c.font);
        uint32_t resolved = 99;
        EXPECT_EQ(c.height, HeightOf(c.set, c.level, c.font, &resolved));
        EXPECT_EQ(c.resolved, resolved);
    }
}

TEST_F(FrFont, ClearingForgetsEverything) {
    Plain(0, 0, 0);
    FrFontClearDefs();
    EXPECT_EQ(nullptr, FrFontFindDef(0, 0, 0, nullptr));
    Plain(0, 0, 0);  // the key is free again
    EXPECT_EQ(1u, HeightOf(0, 0, 0));
}

TEST_F(FrFontDeathTest, RegistrationChecks) {
    const FrCharRange range = {0x21, 0x7f};
    const wchar_t* name = L"\x101\x101";
    // A zero height exits; so do ranges without names, names without ranges, and registering a key
    // again that already has ranges, even when the new entry has none.
    EXPECT_EXIT(FrFontRegister(0, 0, 0, 0, FrCellSize{12, 0}, 0, nullptr, nullptr), testing::ExitedWithCode(1),
                "FrFont.cpp");
    EXPECT_EXIT(FrFontRegister(0, 0, 0, 0, FrCellSize{12, 12}, 1, nullptr, &range), testing::ExitedWithCode(1),
                "FrFont.cpp");
    EXPECT_EXIT(FrFontRegister(0, 0, 0, 0, FrCellSize{12, 12}, 1, &name, nullptr), testing::ExitedWithCode(1),
                "FrFont.cpp");
    const FrCharRange ranges[] = {{0x21, 0x7f}};
    FrFontRegister(0, 1, 3, 0, FrCellSize{12, 12}, 1, &name, ranges);
    EXPECT_EXIT(FrFontRegister(0, 1, 3, 0, FrCellSize{12, 12}, 1, &name, ranges), testing::ExitedWithCode(1),
                "FrFont.cpp");
    EXPECT_EXIT(Plain(0, 1, 3), testing::ExitedWithCode(1), "FrFont.cpp");
}

TEST_F(FrFont, AnEntryWithoutRangesMayBeRegisteredAgain) {
    Plain(0, 1, 3);
    // A key whose first entry had no ranges is replaced in full by the second registration.
    FrFontRegister(0, 1, 3, 4, FrCellSize{9, 33}, 0, nullptr, nullptr);
    const FrFontDef* def = FrFontFindDef(0, 1, 3, nullptr);
    ASSERT_TRUE(def);
    EXPECT_EQ(4u, def->flags);
    EXPECT_EQ(9u, def->cellWidth);
    EXPECT_EQ(33u, def->height);
}

TEST_F(FrFontDeathTest, RowWithoutFontZero) {
    Plain(0, 0, 3);
    // Font 2 is missing and no font 0 exists below it, so the lookup exits with code 1.
    EXPECT_EXIT(FrFontFindDef(0, 0, 2, nullptr), testing::ExitedWithCode(1), "FrFont.cpp");
}

}  // namespace
