/*
 * Checks the character tables. It covers profession ids and chapters and how many appearance
 * choices each field, variant, profession and selector allows. Most of it tests the mapping
 * between one unified appearance number and an (index, variant) pair, in both directions and at
 * values outside the numbering. It also checks small id lookups, the hero and title rows, and the
 * skin and hair palettes cut into per-variant, per-profession ranges. Bad arguments end the
 * process, as the death test at the end shows.
 */
#include "ConstChar.h"
#include <gtest/gtest.h>
#include <vector>

// Expected values are the published tables of professions and appearance
// counts, typed in here a second time.

TEST(ConstChar, Professions) {
    // Professions 0 to 6 belong to chapter 0, 7 and 8 to chapter 2, and 9 and 10 to chapter 3.
    // Profession 10 has text 34524, which is out of step with its name and abbreviation ids.
    static const struct { uint32_t p, name, abbrev, chapter, text; } kCases[] = {
        {0, 2040, 2049, 0, 2058},  {1, 2041, 2050, 0, 2059},   {6, 2046, 2055, 0, 2064},
        {7, 2047, 2056, 2, 2065},  {8, 2048, 2057, 2, 2066},   {9, 31548, 31553, 3, 31556},
        {10, 31549, 31554, 3, 34524},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(c.name, ConstCharProfessionNameId(c.p));
        EXPECT_EQ(c.abbrev, ConstCharProfessionAbbrevId(c.p));
        EXPECT_EQ(c.chapter, ConstCharProfessionChapter(c.p));
        EXPECT_EQ(c.text, ConstCharProfessionTextId(c.p));
    }
}

// Fields 3 to 6 give 0 choices in every case listed. The death test shows that field 8, variant 3,
// profession 0 and selector 2 each end the process, so only fields 0 to 7, variants 0 to 2,
// professions 1 to 10 and selectors 0 and 1 are valid.
TEST(ConstChar, AppearanceLimits) {
    static const struct { uint32_t field, variant, profession, selector, count; } kCases[] = {
        {3, 0, 1, 0, 0},  {1, 2, 9, 1, 16}, {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8},  {0, 2, 9, 0, 10},
        {1, 0, 4, 1, 11}, {2, 0, 3, 0, 12}, {2, 2, 9, 1, 13}, {7, 0, 6, 1, 9},  {7, 1, 8, 0, 7},
        {4, 0, 1, 0, 0},  {5, 2, 10, 1, 0}, {6, 1, 2, 0, 0},  {7, 2, 7, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.variant << " " << c.profession << " "
                                        << c.selector);
        EXPECT_EQ(c.count, ConstCharAppearanceLimit(c.field, c.variant, c.profession, c.selector));
    }
}

// Unify is not one-to-one. Index 2 of variant 1 for profession 1 gives 0, yet 0 splits back to
// index 0 of variant 0, so split returns one choice out of several that share a value.
TEST(ConstChar, UnifiedNumberingExamples) {
    uint32_t index = 99, variant = 99;
    EXPECT_EQ(0u, ConstCharUnifyField1(2, 1, 1));
    ConstCharSplitField1(0, 1, &index, &variant);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(0u, variant);

    // Field 2 works the same way: index 1 of variant 2 unifies to 0, while 18 splits to index 0 of
    // variant 2.
    EXPECT_EQ(0u, ConstCharUnifyField2(1, 2, 1, 0));
    ConstCharSplitField2(18, 1, &index, &variant, 0);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(2u, variant);

    // Variant 2 index 7 of profession 5 shares variant 1 index 0's value.
    EXPECT_EQ(6u, ConstCharUnifyField7(7, 2, 5));
    EXPECT_EQ(6u, ConstCharUnifyField7(0, 1, 5));
    EXPECT_EQ(3u, ConstCharProfessionChapter(9));
}

// Worked pairs, for example: in field 1, unified 27 for profession 4 splits to index 15 of variant
// 2. In field 2 the selector changes the result: for profession 3, 27 with selector 0 gives index
// 9 of variant 2, while 22 with selector 1 gives index 4.
TEST(ConstChar, SplitExamplesFromTheRules) {
    static const struct { int field; uint32_t unified, profession, selector, index, variant; } kCases[] = {
        {1, 10, 2, 0, 7, 1}, {1, 11, 4, 0, 8, 1}, {1, 27, 4, 0, 15, 2}, {1, 13, 6, 0, 7, 1},
        {1, 5, 7, 0, 5, 1},  {1, 3, 10, 0, 3, 2},  {2, 25, 1, 0, 8, 2},  {2, 12, 3, 0, 1, 1},
        {2, 27, 3, 0, 9, 2}, {2, 16, 3, 1, 7, 1},  {2, 22, 3, 1, 4, 2},  {2, 31, 4, 1, 10, 2},
        {7, 13, 1, 0, 6, 1}, {7, 12, 2, 0, 6, 1},  {7, 17, 5, 0, 6, 2},  {7, 4, 8, 0, 4, 1},
        {7, 7, 9, 0, 7, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.unified << " " << c.profession);
        uint32_t index = 99, variant = 99;
        // Only field 2 takes the selector, and fields 1 and 7 split without it.
        if (c.field == 1)
            ConstCharSplitField1(c.unified, c.profession, &index, &variant);
        else if (c.field == 2)
            ConstCharSplitField2(c.unified, c.profession, &index, &variant, c.selector);
        else
            ConstCharSplitField7(c.unified, c.profession, &index, &variant);
        EXPECT_EQ(c.index, index);
        EXPECT_EQ(c.variant, variant);
    }
}

// Every unified value of every profession splits into a choice that exists
// in its variant and unifies back to the same value: the forward and the
// reverse rules agree with each other and with the counts.
TEST(ConstChar, SplitAndUnifyAgreeOverEveryUnifiedValue) {
    // Field 2's count depends on the selector, while fields 1 and 7 depend on the profession
    // alone. Each unified value below the count must split into an index under its variant's limit
    // and unify back to the same value.
    for (uint32_t p = 1; p <= 10; ++p) {
        for (uint32_t s = 0; s <= 1; ++s) {
            struct { uint32_t field, count; } fields[] = {
                {1, ConstCharField1Count(p)}, {2, ConstCharField2Count(p, s)}, {7, ConstCharField7Count(p)}};
            for (const auto& f : fields) {
                for (uint32_t a = 0; a < f.count; ++a) {
                    SCOPED_TRACE(testing::Message() << "field " << f.field << " profession " << p << " s "
                                                    << s << " unified " << a);
                    uint32_t index = 99, variant = 99, back = 0;
                    if (f.field == 1) {
                        ConstCharSplitField1(a, p, &index, &variant);
                        back = ConstCharUnifyField1(index, variant, p);
                    } else if (f.field == 2) {
                        ConstCharSplitField2(a, p, &index, &variant, s);
                        back = ConstCharUnifyField2(index, variant, p, s);
                    } else {
                        ConstCharSplitField7(a, p, &index, &variant);
                        back = ConstCharUnifyField7(index, variant, p);
                    }
                    // This stops before AppearanceLimit is called with a variant above 2, which
                    // would end the process, as the death test shows for variant 3.
                    ASSERT_LE(variant, 2u);
                    EXPECT_LT(index, ConstCharAppearanceLimit(f.field, variant, p, s));
                    EXPECT_EQ(a, back);
                }
            }
        }
    }
}

// And every choice of every variant lands inside the unified range.
TEST(ConstChar, EveryChoiceUnifiesIntoTheRange) {
    // This is the reverse direction: each index below its variant's limit must unify to a value
    // under the field's count.
    for (uint32_t p = 1; p <= 10; ++p)
        for (uint32_t s = 0; s <= 1; ++s)
            for (uint32_t v = 0; v <= 2; ++v) {
                SCOPED_TRACE(testing::Message() << "profession " << p << " s " << s << " variant " << v);
                for (uint32_t i = 0; i < ConstCharAppearanceLimit(1, v, p, s); ++i)
                    EXPECT_LT(ConstCharUnifyField1(i, v, p), ConstCharField1Count(p));
                for (uint32_t i = 0; i < ConstCharAppearanceLimit(2, v, p, s); ++i)
                    EXPECT_LT(ConstCharUnifyField2(i, v, p, s), ConstCharField2Count(p, s));
                for (uint32_t i = 0; i < ConstCharAppearanceLimit(7, v, p, s); ++i)
                    EXPECT_LT(ConstCharUnifyField7(i, v, p), ConstCharField7Count(p));
            }
}

TEST(ConstChar, ValuesOutsideTheNumbering) {
    uint32_t index = 99, variant = 99;
    // In field 1 for profession 4, values from 32 up fall back to index 0 of variant 0 rather than
    // passing through. The same holds for field 7 at 40 for profession 6.
    ConstCharSplitField1(32, 4, &index, &variant);  // 32 or more counts as 0
    EXPECT_EQ(0u, index);
    EXPECT_EQ(0u, variant);
    ConstCharSplitField7(40, 6, &index, &variant);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(0u, variant);
    // Past every range: the value itself, variant 0.
    ConstCharSplitField1(30, 1, &index, &variant);
    EXPECT_EQ(30u, index);
    EXPECT_EQ(0u, variant);
    ConstCharSplitField2(29, 3, &index, &variant, 0);
    EXPECT_EQ(29u, index);
    EXPECT_EQ(0u, variant);
    ConstCharSplitField2(40, 2, &index, &variant, 1);
    EXPECT_EQ(40u, index);
    EXPECT_EQ(0u, variant);
    ConstCharSplitField7(25, 3, &index, &variant);
    EXPECT_EQ(25u, index);
    EXPECT_EQ(0u, variant);
    // Profession 0 has no numbering for field 2, so the value comes back as the index with variant
    // 0.
    ConstCharSplitField2(5, 0, &index, &variant, 0);
    EXPECT_EQ(5u, index);
    EXPECT_EQ(0u, variant);
    // An index beyond its variant, a profession of none, a variant above 2.
    EXPECT_EQ(20u, ConstCharUnifyField1(20, 1, 1));
    EXPECT_EQ(3u, ConstCharUnifyField7(3, 1, 0));
    EXPECT_EQ(4u, ConstCharUnifyField2(4, 3, 2, 0));
}

TEST(ConstChar, SmallLookups) {
    // Only these two codes count as none. A nearby code and 0 do not.
    EXPECT_EQ(1u, ConstCharIsNoneCode(0x6E6F6E63));
    EXPECT_EQ(1u, ConstCharIsNoneCode(0x6E6F6E6E));
    EXPECT_EQ(0u, ConstCharIsNoneCode(0x6E6F6E64));
    EXPECT_EQ(0u, ConstCharIsNoneCode(0));
    // The hero slot id is 28 plus the slot for slots 0 to 7, and slot 8 exits.
    for (uint32_t slot = 0; slot <= 7; ++slot)
        EXPECT_EQ(28 + slot, ConstCharHeroSlotId(slot));
    static const uint32_t kFactions[] = {27709, 27710, 27711, 95122};
    for (uint32_t f = 0; f < 4; ++f)
        EXPECT_EQ(kFactions[f], ConstCharFactionNameId(f));
    // Reward kinds run from 1 to 3, and 0 and 4 exit. The ids do not follow the kind's order: kind
    // 2 gets 33635 and kind 3 gets 33634.
    EXPECT_EQ(33633u, ConstCharRewardKindNameId(1));
    EXPECT_EQ(33635u, ConstCharRewardKindNameId(2));
    EXPECT_EQ(33634u, ConstCharRewardKindNameId(3));
}

// Each hero row holds its own index as its id and the same common value. Row 0 uses 100298 for its
// name and both texts. Heroes end at 38 and titles at 48, per the death test.
TEST(ConstChar, HeroAndTitleRows) {
    for (uint32_t i = 0; i < kConstHeroCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, ConstHeroGet(i)->id);
        EXPECT_EQ(157942u, ConstHeroGet(i)->common);
    }
    EXPECT_EQ(100298u, ConstHeroGet(0)->nameId);
    EXPECT_EQ(100298u, ConstHeroGet(0)->textIds[0]);
    EXPECT_EQ(100298u, ConstHeroGet(0)->textIds[1]);
    for (uint32_t i = 0; i < kConstTitleCount; ++i)
        EXPECT_EQ(i, ConstTitleGet(i)->id);
    EXPECT_EQ(16419u, ConstTitleGet(0)->nameId);
    EXPECT_EQ(88535u, ConstTitleGet(47)->nameId);
}

// Each palette is cut into the ranges of the rows; the flag table marks the
// first entry of each range and nothing else.
TEST(ConstChar, ColourRangesCoverThePalettes) {
    // get returns the start of a (variant, flag, profession) range and writes its length through
    // the last argument. flag reads a palette entry's start marker.
    struct Kind {
        const ConstChar::CColorEntry* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        const uint32_t* (*flag)(uint32_t);
        uint32_t entries;
    };
    const Kind kinds[] = {{ConstColorSkinGet, ConstColorSkinFlag, kConstColorSkinEntries},
                          {ConstColorHairGet, ConstColorHairFlag, kConstColorHairEntries}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.entries);
        for (uint32_t flag = 0; flag <= 1; ++flag) {
            std::vector<int> covered(k.entries, 0), first(k.entries, 0);
            uint32_t ignored = 0;
            const ConstChar::CColorEntry* base = k.get(0, flag, 0, &ignored);  // profession 0: an empty range at the palette's start
            EXPECT_EQ(0u, ignored);
            for (uint32_t v = 0; v <= 3; ++v)
                for (uint32_t p = 0; p <= 10; ++p) {
                    uint32_t count = 99;
                    const ConstChar::CColorEntry* e = k.get(v, flag, p, &count);
                    // A nonempty range exists for variant 0 with professions 1 to 6, variant 1
                    // with 1 to 8, and variant 2 with 1 to 6 and 9 to 10. Variant 3 has one only
                    // for profession 1, and it holds 2 entries.
                    bool has = p && (v == 0   ? p <= 6
                                     : v == 1 ? p <= 8
                                     : v == 2 ? (p <= 6 || p >= 9)
                                              : p == 1);
                    EXPECT_EQ(has, count != 0) << v << " " << p;
                    if (v == 3 && p == 1) {
                        EXPECT_EQ(2u, count);
                    }
                    if (!count)
                        continue;
                    // The range's offset from the palette start must stay inside the palette. Its
                    // first entry is marked, and each entry it spans is counted.
                    ptrdiff_t at = e - base;
                    ASSERT_GE(at, 0);
                    ASSERT_LE(uint32_t(at) + count, k.entries);
                    first[at] = 1;
                    for (uint32_t i = 0; i < count; ++i)
                        ++covered[at + i];
                }
            // A count of exactly 1 everywhere means the ranges tile the palette with no gap or
            // overlap. The flag table must then read 1 at each range's first entry and 0
            // elsewhere, for both flag values.
            for (uint32_t i = 0; i < k.entries; ++i) {
                EXPECT_EQ(1, covered[i]) << i;
                EXPECT_EQ(uint32_t(first[i]), *k.flag(i)) << i;
            }
        }
    }
}

// Each call passes one argument out of range and must end the process with code 1.
TEST(ConstCharDeathTest, Bounds) {
    EXPECT_EXIT(ConstCharRewardKindNameId(0), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharRewardKindNameId(4), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharProfessionNameId(11), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharAppearanceLimit(8, 0, 1, 0), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharAppearanceLimit(0, 3, 1, 0), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharAppearanceLimit(0, 0, 0, 0), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharAppearanceLimit(0, 0, 1, 2), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharHeroSlotId(8), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstCharFactionNameId(4), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstHeroGet(38), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstTitleGet(48), testing::ExitedWithCode(1), "ConstChar.cpp");
    uint32_t count;
    // Variant 4 for skin and profession 11 for hair are out of range, as are skin flag 161 and
    // hair flag 243.
    EXPECT_EXIT(ConstColorSkinGet(4, 0, 1, &count), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstColorHairGet(0, 0, 11, &count), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstColorSkinFlag(161), testing::ExitedWithCode(1), "ConstChar.cpp");
    EXPECT_EXIT(ConstColorHairFlag(243), testing::ExitedWithCode(1), "ConstChar.cpp");
}
