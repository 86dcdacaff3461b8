/*
 * Checks the item and attribute lookup tables against expected values. These cover attribute
 * professions and primaries, the property, damage, slot and name text ids, and the PvP, recipe,
 * bag-layout and dye-tint rows at their last valid index. Each accessor must exit with code 1 one
 * step past that index. The bag layouts are read as books, each with its words, a caption id and a
 * [first, end) range of page entries.
 */
#include "ConstItem.h"
#include <gtest/gtest.h>
#include <set>

// Expected values are the published tables, typed in a second time.

TEST(ConstAttrib, ProfessionsAndPrimaries) {
    // One entry per attribute 0..50; primaries lists the attributes for which ConstAttribIsPrimary
    // returns 1.
    static const uint32_t kProfessions[51] = {
        5, 5, 5, 5, 4, 4, 4, 4, 6, 6, 6, 6, 6, 3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2,
        11, 11, 11, 7, 7, 7, 8, 8, 8, 7, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11};
    const std::set<uint32_t> primaries = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
    for (uint32_t a = 0; a < 51; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(kProfessions[a], ConstAttribProfession(a));
        EXPECT_EQ(primaries.count(a) ? 1u : 0u, ConstAttribIsPrimary(a));
    }
    EXPECT_EQ(11u, ConstAttribProfession(26));
    EXPECT_EQ(1u, ConstAttribIsPrimary(17));
    EXPECT_EQ(2078u, ConstAttribNameId(0));
}

TEST(ConstItem, NameTables) {
    static const uint32_t kProperties[] = {2156, 2157, 2158, 2159, 2160, 2161,  2162,
                                           2163, 2164, 2165, 2166, 53231, 53649, 92318};
    static const uint32_t kNameWords[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                          2009, 2010, 2012, 2013, 2005, 2011, 2009};
    static const uint32_t kLineWords[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                                          2022, 2023, 2025, 2026, 2018, 2024, 2022};
    // The damage word tables are not in ascending order: index 13 repeats index 7, and indices 11
    // and 12 hold 2005 and 2011.
    for (uint32_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kProperties[i], ConstItemPropertyNameId(i));
        EXPECT_EQ(kNameWords[i], ConstItemDamageNameWordId(i));
        EXPECT_EQ(kLineWords[i], ConstItemDamageLineWordId(i));
    }
    // Slot text ids step by two, so slot 3 gives 24974.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(24968 + 2 * i, ConstItemSlotTextId(i)) << i;
    static const uint32_t kCNames[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
    static const uint32_t kCSuffixes[] = {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403};
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCNames[i], ConstItemCNameId(i));
        EXPECT_EQ(kCSuffixes[i], ConstItemCSuffixId(i));
    }
    EXPECT_EQ(55112u, ConstItemTextId(0));
    EXPECT_EQ(55763u, ConstItemTextId(1));
    EXPECT_EQ(55759u, ConstItemTextId(2));
    EXPECT_EQ(2527u, ConstItemType(0)->nameId);
    EXPECT_EQ(1u, ConstItemType(0)->group);
    EXPECT_EQ(7u, ConstItemType(0)->order);
}

// Each call uses the last valid index; the death test below uses the next one.
TEST(ConstItem, RowsAtTheirBounds) {
    EXPECT_EQ(339u, ConstItemPvpGetItem(339)->id);
    EXPECT_EQ(389u, ConstItemPvpGetUpgrade(389)->id);
    EXPECT_EQ(100298u, ConstItemPvpGetItem(0)->nameId);
    EXPECT_EQ(100298u, ConstItemPvpGetUpgrade(0)->nameId);
    EXPECT_NE(nullptr, ConstItemRecipe(1497));
    EXPECT_EQ(32u, ConstItemBagLayout(32)->id);
    EXPECT_LE(ConstItemBagLayout(32)->first, ConstItemBagLayout(32)->end);
    EXPECT_NE(nullptr, ConstItemDyeTint(13, 49));
    EXPECT_EQ(100298u, ConstItemNameWordId(548));
}

// ConstItemArmorModel exits when its first argument is 0 or 6, its second 11 or its third 6.
TEST(ConstItemDeathTest, Bounds) {
    EXPECT_EXIT(ConstAttribProfession(51), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstAttribIsPrimary(51), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemPropertyNameId(14), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemNameWordId(549), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemTextId(354), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemRecipe(1498), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemType(41), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemBagLayout(33), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemArmorModel(0, 0, 0, nullptr), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemArmorModel(6, 0, 0, nullptr), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemArmorModel(1, 11, 0, nullptr), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemArmorModel(1, 0, 6, nullptr), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemSlotTextId(9), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemCSuffixId(12), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemPvpGetItem(340), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemPvpGetUpgrade(390), testing::ExitedWithCode(1), "ConstItem.cpp");
}

// The book rows: kind, flags, caption and cover of each book, its number
// of pages, the rows without a book, and book 0's pages.
TEST(ConstItem, BookRows) {
    // Rows 5, 16 and 19 have id 33, kind 4 and no pages, unlike the rows whose id is their own
    // index. The page count is end - first.
    static const struct {
        uint32_t row, id, kind, flags, caption, cover, pages;
    } kCases[] = {
        {0, 0, 0, 1, 100298, 0, 4},        {1, 1, 3, 0, 100298, 0, 3},    {2, 2, 2, 0, 100298, 0, 3},
        {3, 3, 1, 0, 100298, 0, 1},        {4, 4, 2, 0, 100298, 0, 7},    {5, 33, 4, 0, 100298, 0, 0},
        {6, 6, 2, 1, 100298, 0, 6},        {7, 7, 0, 1, 100298, 0, 13},   {12, 12, 1, 0, 100298, 0, 9},
        {16, 33, 4, 0, 100298, 0, 0},      {19, 33, 4, 0, 100298, 0, 0},  {20, 20, 0, 3, 77031, 339651, 6},
        {21, 21, 0, 3, 77195, 339653, 6},  {22, 22, 0, 3, 76972, 339655, 6}, {23, 23, 0, 3, 77149, 339657, 6},
        {24, 24, 0, 3, 82779, 346497, 5},  {27, 27, 0, 0, 100298, 0, 17}, {30, 30, 0, 0, 100298, 0, 18},
        {31, 31, 0, 0, 100298, 0, 13},     {32, 32, 3, 0, 100298, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        const ConstItem::CBagLayout* book = ConstItemBagLayout(c.row);
        EXPECT_EQ(c.id, book->id);
        EXPECT_EQ(c.kind, book->words[0]);
        EXPECT_EQ(c.flags, book->words[1]);
        EXPECT_EQ(c.caption, book->textId);
        EXPECT_EQ(c.cover, book->word);
        ASSERT_EQ(c.pages, uint32_t(book->end - book->first));
        // A page's slot is its place in the book.
        for (uint32_t i = 0; i < c.pages; ++i)
            EXPECT_EQ(i, book->first[i].words[1]);
    }
    // Book 0's four pages are checked word by word; the second word of each is its page index, as
    // for every book above.
    const ConstItem::CBagEntry kBook0[4] = {
        {{26, 0, 7, 281705}}, {{27, 1, 5, 281702}}, {{28, 2, 5, 281699}}, {{29, 3, 5, 281696}}};
    const ConstItem::CBagLayout* book0 = ConstItemBagLayout(0);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t w = 0; w < 4; ++w)
            EXPECT_EQ(kBook0[i].words[w], book0->first[i].words[w]) << i << " " << w;
}
