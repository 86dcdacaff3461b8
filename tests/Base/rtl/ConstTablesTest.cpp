/*
 * Checks the built-in constant tables against expected content and shape. Lookup functions take an
 * id, set, costume, class or sheet number and return a row, list or cell, and each asserts with
 * its module's file name when an index falls outside its table; the death tests pin those
 * messages. The other tests check rules the tables must keep: ids equal to row positions,
 * ascending manifest lists free of reserved ids, costume records whose row 10 overlaps the next
 * record, composite rectangles inside their sheets, and first-match lookups in the costume and
 * text fixup tables.
 */
#include "ConstComposite.h"
#include "ConstCostume.h"
#include "ConstEffect.h"
#include "ConstManifest.h"
#include "ConstTextFixup.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>

TEST(ConstEffect, RowsAreNumberedByTheirId) {
    // Each table is indexed by its own id, so row n must carry id n.
    for (uint32_t id = 0; id < kConstEffectCount; ++id)
        ASSERT_EQ(id, ConstEffectGet(id)->id);
    for (uint32_t id = 0; id < kConstNpcBangCount; ++id)
        EXPECT_EQ(id, ConstNpcBangGet(id)->id);
    for (uint32_t id = 0; id < kConstAuraCount; ++id)
        EXPECT_EQ(id, ConstAuraGet(id)->id);
    for (uint32_t id = 0; id < kConstGlowCount; ++id)
        EXPECT_EQ(id, ConstGlowGet(id)->id);
    EXPECT_EQ(100u, ConstEffectGet(1)->params >> 24);
}

TEST(ConstEffect, StreakRowsHoldTheContentValues) {
    // Expected values for each streak row, in the field order the loop compares: segments, fade
    // seconds, texture file id, hue, saturation, value and alpha.
    static const ConstStreak::CStreak kRows[] = {
        {0, 0.0f, 0, 0, 0, 0, 0},          {128, 0.1f, 0, 0, 156, 100, 32},   {128, 0.1f, 0, 0, 156, 100, 64},
        {128, 0.3f, 0, 19, 0, 246, 128},   {128, 0.3f, 0, 6, 50, 10, 128},    {128, 0.2f, 9192, 35, 10, 30, 192},
        {128, 0.2f, 9192, 0, 0, 0, 192},   {128, 0.2f, 85014, 91, 4, 249, 192}, {128, 0.2f, 85014, 39, 98, 0, 192},
        {128, 1.5f, 9192, 136, 136, 136, 200}, {128, 0.5f, 0, 46, 20, 125, 100}, {128, 1.0f, 9192, 254, 120, 120, 128},
    };
    for (uint32_t i = 0; i < kConstStreakCount; ++i) {
        SCOPED_TRACE(i);
        const ConstStreak::CStreak* row = ConstStreakGet(i);
        EXPECT_EQ(kRows[i].segments, row->segments);
        EXPECT_EQ(kRows[i].fadeSeconds, row->fadeSeconds);
        EXPECT_EQ(kRows[i].textureFileId, row->textureFileId);
        EXPECT_EQ(kRows[i].hue, row->hue);
        EXPECT_EQ(kRows[i].saturation, row->saturation);
        EXPECT_EQ(kRows[i].value, row->value);
        EXPECT_EQ(kRows[i].alpha, row->alpha);
    }
}

TEST(ConstEffectDeathTest, IdsPastTheTablesAssertUnderTheirModule) {
    // Each accessor asserts in its own source file, so each check names a different module;
    // kConstEffectCount is the first id past the effect table.
    EXPECT_EXIT(ConstEffectGet(kConstEffectCount), testing::ExitedWithCode(1), "ConstEffect.cpp");
    EXPECT_EXIT(ConstNpcBangGet(8), testing::ExitedWithCode(1), "ConstNpcBang.cpp");
    EXPECT_EXIT(ConstAuraGet(44), testing::ExitedWithCode(1), "ConstAura.cpp");
    EXPECT_EXIT(ConstGlowGet(11), testing::ExitedWithCode(1), "ConstGlow.cpp");
    EXPECT_EXIT(ConstStreakGet(12), testing::ExitedWithCode(1), "ConstStreak.cpp");
}

TEST(ConstManifest, ListsAscendAndHaveTheirSizes) {
    // Expected list lengths of the three sets, in set order.
    static const uint32_t kSizes[] = {4711, 3649, 109};
    // Ids that no list may contain, the executable's own id among them.
    std::set<uint32_t> reserved = {0, 1, 2, 10, 4096, 4097, 4102, ConstManifestExecutableId()};
    for (uint32_t set = 0; set < kConstManifestSets; ++set) {
        SCOPED_TRACE(set);
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(set, &count);
        ASSERT_EQ(kSizes[set], count);
        for (uint32_t i = 0; i < count; ++i) {
            if (i) {
                // Strictly increasing, which also rules out duplicate ids.
                ASSERT_LT(ids[i - 1], ids[i]) << i;
            }
            ASSERT_EQ(0u, reserved.count(ids[i])) << ids[i];
        }
    }
    EXPECT_EQ(379783u, ConstManifestExecutableId());
}

TEST(ConstManifestDeathTest, UnknownSetOrNullCount) {
    uint32_t count;
    EXPECT_EXIT(ConstManifestGet(3, &count), testing::ExitedWithCode(1), "ConstManifest.cpp");
    // An unknown set and a null count pointer both assert.
    EXPECT_EXIT(ConstManifestGet(0, nullptr), testing::ExitedWithCode(1), "ConstManifest.cpp");
}

TEST(ConstCostume, RowTenIsTheNextRecordsRowZeroAndZeroAfterTheLast) {
    // Costumes are numbered from 1 and have four parts. Row 10 of one costume reads the same value
    // as row 0 of the next, and row 10 of the last reads 0; for example, costume 3 part 2 row 10
    // equals costume 4 part 2 row 0.
    for (uint32_t costume = 1; costume <= kConstCostumeCount; ++costume) {
        for (uint32_t part = 0; part < 4; ++part) {
            SCOPED_TRACE(testing::Message() << costume << " " << part);
            uint32_t expected = costume < kConstCostumeCount ? ConstCostumeCell(costume + 1, part, 0) : 0;
            EXPECT_EQ(expected, ConstCostumeCell(costume, part, 10));
        }
    }
    // Items follow the same rule without a part index.
    for (uint32_t item = 1; item <= kConstCostumeItemCount; ++item) {
        uint32_t expected = item < kConstCostumeItemCount ? ConstCostumeItemCell(item + 1, 0) : 0;
        EXPECT_EQ(expected, ConstCostumeItemCell(item, 10)) << item;
    }
}

TEST(ConstCostume, FindReturnsTheFirstRecordHoldingTheKey) {
    for (uint32_t row = 0; row < kConstCostumeRows; ++row) {
        for (uint32_t costume = 1; costume <= kConstCostumeCount; ++costume) {
            // Part 3 is the column ConstCostumeFind searches, and zero cells are skipped. The scan
            // from 1 always stops, at or before costume, because the key came from costume itself;
            // Find must give that earliest costume.
            uint32_t key = ConstCostumeCell(costume, 3, row);
            if (!key)
                continue;
            uint32_t first = 1;
            while (ConstCostumeCell(first, 3, row) != key)
                ++first;
            EXPECT_EQ(first, ConstCostumeFind(key, row));
        }
        // A key held by no costume gives 0, which is never a costume number since numbering starts
        // at 1.
        EXPECT_EQ(0u, ConstCostumeFind(0xFFFFFFF0u, row));
    }
    // For items the second argument is a column, also bounded here by kConstCostumeRows.
    for (uint32_t column = 0; column < kConstCostumeRows; ++column) {
        for (uint32_t item = 1; item <= kConstCostumeItemCount; ++item) {
            uint32_t key = ConstCostumeItemCell(item, column);
            if (!key)
                continue;
            uint32_t first = 1;
            while (ConstCostumeItemCell(first, column) != key)
                ++first;
            EXPECT_EQ(first, ConstCostumeItemFind(key, column));
        }
    }
    // The zero row after the last record matches no real piece.
    EXPECT_EQ(0u, ConstCostumeItemFind(0xFFFFFFF0u, 10));
}

TEST(ConstCostumeDeathTest, NumbersStartAtOneAndRowsEndAtTen) {
    // Number 0 and numbers past the table assert, as do part 4, row 11 and a search row of 11.
    EXPECT_EXIT(ConstCostumeValue(0), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeValue(24), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeCell(23, 4, 0), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeCell(23, 0, 11), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeFind(1, 11), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeItemValue(60), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeItemCell(59, 11), testing::ExitedWithCode(1), "ConstCostume.cpp");
    EXPECT_EXIT(ConstCostumeItemFind(1, 11), testing::ExitedWithCode(1), "ConstCostume.cpp");
}

TEST(ConstComposite, ClassMapSheetsAndRegions) {
    // Expected value for each composite class; two classes hold 0.
    static const uint32_t kComponents[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t i = 0; i < kConstCompositeClasses; ++i)
        EXPECT_EQ(kComponents[i], ConstCompositeValue(i)) << i;
    // Format codes and sheet sizes per sheet; the last three sheets measure 0 by 0.
    static const uint32_t kFormats[] = {15, 19, 19, 23, 23, 23};
    static const uint32_t kSizes[][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    for (uint32_t sheet = 0; sheet < kConstCompositeSheets; ++sheet) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(kFormats[sheet], ConstCompositeValue2(sheet));
        EXPECT_EQ(kSizes[sheet][0], ConstCompositePage(sheet)[0]);
        EXPECT_EQ(kSizes[sheet][1], ConstCompositePage(sheet)[1]);
        for (uint32_t kind = 0; kind < kConstCompositeKinds; ++kind) {
            for (uint32_t variant = 0; variant < 2; ++variant) {
                for (uint32_t column = 0; column < kConstCompositeColumns; ++column) {
                    // count starts at 99, so a call that never writes it fails the bound of four.
                    uint32_t count = 99;
                    const ConstComposite::CRect* rects = ConstCompositeRects(kind, variant, sheet, column, &count);
                    ASSERT_LE(count, 4u);
                    // Each rectangle must be non-empty, lie inside its sheet and start at a
                    // multiple of 128. On the 0 by 0 sheets this means no rectangle may be
                    // returned at all.
                    for (uint32_t i = 0; i < count; ++i) {
                        EXPECT_LT(rects[i].left, rects[i].right);
                        EXPECT_LT(rects[i].top, rects[i].bottom);
                        EXPECT_LE(rects[i].right, kSizes[sheet][0]);
                        EXPECT_LE(rects[i].bottom, kSizes[sheet][1]);
                        EXPECT_EQ(0u, rects[i].left % 128);
                    }
                }
            }
        }
    }
}

TEST(ConstCompositeDeathTest, IndicesPastTheirRanges) {
    uint32_t count;
    // Class 20, page 6, kind 11, column 8 and a null count pointer are each out of range and
    // assert.
    EXPECT_EXIT(ConstCompositeValue(20), testing::ExitedWithCode(1), "ConstComposite.cpp");
    EXPECT_EXIT(ConstCompositePage(6), testing::ExitedWithCode(1), "ConstComposite.cpp");
    EXPECT_EXIT(ConstCompositeRects(11, 0, 0, 0, &count), testing::ExitedWithCode(1), "ConstComposite.cpp");
    EXPECT_EXIT(ConstCompositeRects(0, 0, 0, 8, &count), testing::ExitedWithCode(1), "ConstComposite.cpp");
    EXPECT_EXIT(ConstCompositeRects(0, 0, 0, 0, nullptr), testing::ExitedWithCode(1), "ConstComposite.cpp");
}

TEST(ConstTextFixup, FirstMatchingRowOfTheKey) {
    using ConstTextFixup::CRow;
    // The third value of a row is the key a query matches: key 9 finds row 4, while key 6, present
    // only as row 4's first value, finds nothing.
    static const CRow kRows[] = {
        {3, 0xA, 5, 0},  {18, 0xB, 7, 1}, {4, 0xC, 7, 0}, {4, 0xD, 7, 2}, {6, 0xE, 9, 1},
    };
    static const struct { uint32_t key, language, position; int row; } kCases[] = {
        {5, 3, 0, 0}, {5, 3, 1, -1}, {5, 18, 0, 0}, {5, 3, 2, 0}, {5, 4, 0, -1},
        {7, 9, 1, 1},   // any language in the row
        {7, 4, 0, 2}, {7, 4, 1, 1}, {7, 4, 3, 3},  // any position in the row
        {6, 3, 0, -1}, {9, 6, 1, 4}, {10, 18, 2, -1}, {0, 18, 2, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.language << " " << c.position);
        // Searches the five rows and returns the first match, or null if none matches. Example:
        // key 7 with language 4 and position 3 passes over rows 1 and 2, which also hold key 7,
        // and returns row 3.
        const CRow* found = ConstTextFixupSearch(kRows, 5, c.key, c.language, c.position);
        // Rows are compared by address, so the search must return a pointer into the array it was
        // given.
        EXPECT_EQ(c.row < 0 ? nullptr : &kRows[c.row], found);
    }
}
