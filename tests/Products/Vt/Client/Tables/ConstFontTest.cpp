/*
 * Tests the font and text-style tables. ConstFontGet rows run in language, size-step and font
 * order with their size pairs and glyph file names, one per Unicode range. The ranges have
 * exclusive ends, and each text style carries a font, effects and a packed opaque colour. A
 * fixture clears the FrFont definitions and FrText styles, then calls ConstFontRegisterAll, so the
 * registered definitions and styles can be compared with the rows. The tests also cover the
 * diagnostic descriptions of styles and effect bits, and the exits on indexes past the tables.
 */
#include "Array.h"
#include "ConstFont.h"
#include "File.h"
#include "FrFont.h"
#include "FrText.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using ConstFont::kRangeCount;

// The language of each block of 24 rows, by block position; languages not listed have no rows.
const uint32_t kLanguages[] = {0, 1, 6, 7, 8};

// Size pairs as the table of the font rows lists them, by language
// position, step and font.
const uint32_t kSizes[5][3][8][2] = {
    {{{14, 12}, {13, 12}, {13, 12}, {16, 14}, {18, 16}, {18, 16}, {25, 24}, {53, 52}},
     {{16, 14}, {15, 14}, {15, 14}, {18, 16}, {20, 18}, {20, 18}, {28, 28}, {60, 60}},
     {{18, 16}, {17, 16}, {17, 16}, {20, 18}, {22, 21}, {22, 21}, {33, 33}, {64, 70}}},
    {{{12, 12}, {12, 12}, {12, 12}, {14, 14}, {14, 14}, {14, 14}, {24, 24}, {52, 52}},
     {{14, 14}, {12, 12}, {12, 12}, {16, 16}, {18, 18}, {18, 18}, {28, 28}, {60, 60}},
     {{16, 16}, {14, 14}, {14, 14}, {18, 18}, {20, 20}, {20, 20}, {32, 32}, {70, 70}}},
    {{{12, 12}, {12, 12}, {12, 12}, {14, 14}, {18, 18}, {18, 18}, {28, 28}, {60, 60}},
     {{14, 14}, {14, 14}, {14, 14}, {16, 16}, {20, 20}, {20, 20}, {28, 28}, {60, 60}},
     {{16, 16}, {16, 16}, {16, 16}, {18, 18}, {20, 20}, {24, 24}, {32, 32}, {70, 70}}},
    {{{12, 12}, {12, 12}, {12, 12}, {14, 14}, {18, 18}, {18, 18}, {28, 28}, {60, 60}},
     {{14, 14}, {14, 14}, {14, 14}, {16, 16}, {20, 20}, {20, 20}, {28, 28}, {60, 60}},
     {{16, 16}, {16, 16}, {16, 16}, {18, 18}, {24, 24}, {24, 24}, {32, 32}, {70, 70}}},
    {{{12, 12}, {12, 12}, {12, 12}, {14, 14}, {16, 16}, {16, 16}, {24, 24}, {52, 52}},
     {{14, 14}, {14, 14}, {14, 14}, {16, 16}, {18, 18}, {18, 18}, {28, 28}, {60, 60}},
     {{16, 16}, {16, 16}, {16, 16}, {18, 18}, {20, 20}, {20, 20}, {32, 32}, {70, 70}}},
};

// row = 24 * p + 8 * step + font. For example p 1 (language 1), step 0 and font 2 give row 26,
// which is also spelled out field by field below. extraEffects is 1 only for language 1, font 2.
TEST(ConstFont, RowsRunInKeyOrderWithTheirSizes) {
    for (uint32_t p = 0; p < 5; ++p)
        for (uint32_t step = 0; step < 3; ++step)
            for (uint32_t font = 0; font < 8; ++font) {
                uint32_t row = 24 * p + 8 * step + font;
                SCOPED_TRACE(row);
                const ConstFont::CFontRow* f = ConstFontGet(row);
                EXPECT_EQ(kLanguages[p], f->language);
                EXPECT_EQ(step, f->sizeStep);
                EXPECT_EQ(font, f->font);
                EXPECT_EQ(kLanguages[p] == 1 && font == 2 ? 1u : 0u, f->extraEffects);
                EXPECT_EQ(kSizes[p][step][font][0], f->size[0]);
                EXPECT_EQ(kSizes[p][step][font][1], f->size[1]);
            }
    // Row 26 checked once more against the literal values, independent of the index formula above.
    const ConstFont::CFontRow* korean = ConstFontGet(26);
    const uint32_t expected[] = {1, 0, 2, 1, 12, 12};
    const uint32_t got[] = {korean->language, korean->sizeStep, korean->font,
                            korean->extraEffects, korean->size[0], korean->size[1]};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], got[i]) << i;
}

// Each range is [first, end). So 0x7F and 0xFF are the ends of ranges 0 and 1 and belong to no
// range, while 0x7E and 0xFE lie inside them. 0x20 comes before range 0's first, so space is in
// none.
TEST(ConstFont, RangesExcludeTheirEnds) {
    const uint32_t kExpected[13][2] = {
        {0x0021, 0x007F}, {0x00A1, 0x00FF}, {0x0100, 0x0180}, {0x0391, 0x0460}, {0x2010, 0x266B},
        {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
        {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
    };
    const ConstFont::CRange* ranges = ConstFontRanges();
    for (uint32_t r = 0; r < kRangeCount; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(kExpected[r][0], ranges[r].first);
        EXPECT_EQ(kExpected[r][1], ranges[r].end);
    }
    // The index of the first range holding unit, scanned in table order, or -1.
    auto rangeOf = [&](uint32_t unit) {
        for (uint32_t r = 0; r < kRangeCount; ++r)
            if (unit >= ranges[r].first && unit < ranges[r].end)
                return int(r);
        return -1;
    };
    EXPECT_EQ(-1, rangeOf(0x00FF));
    EXPECT_EQ(-1, rangeOf(0x007F));
    EXPECT_EQ(0, rangeOf(0x007E));
    EXPECT_EQ(1, rangeOf(0x00FE));
    EXPECT_EQ(-1, rangeOf(0x0020));
}

// Each present name must be two characters long and map to a nonzero id through FileNameToId. No
// id may repeat across all rows and ranges. Range 0 must have a file in every row.
TEST(ConstFont, GlyphFilesAreArchiveNames) {
    std::set<uint32_t> ids;
    for (uint32_t row = 0; row < kConstFontRowCount; ++row) {
        SCOPED_TRACE(row);
        const ConstFont::CFontRow* f = ConstFontGet(row);
        EXPECT_TRUE(f->glyphFiles[0]);  // printable ASCII in every font
        for (uint32_t r = 0; r < kRangeCount; ++r) {
            if (!f->glyphFiles[r])
                continue;
            EXPECT_EQ(2u, StrLenW(f->glyphFiles[r])) << r;
            uint32_t id = FileNameToId(f->glyphFiles[r]);
            EXPECT_NE(0u, id) << r;
            EXPECT_TRUE(ids.insert(id).second) << r;
        }
    }
    // The banner font of language 0 covers ranges 0-3 only.
    const ConstFont::CFontRow* banner = ConstFontGet(7);
    for (uint32_t r = 0; r < kRangeCount; ++r)
        EXPECT_EQ(r <= 3, banner->glyphFiles[r] != nullptr) << r;
}

// Expected values by style index. The packed colour is 0xFF in the top byte, then red, green and
// blue, as 255, 234, 184 gives 0xFFFFEAB8.
const struct {
    uint32_t font, effects, red, green, blue;
    const wchar_t* name;
    uint32_t color;
} kStyles[] = {
    {0, 0, 240, 240, 240, L"Body", 0xFFF0F0F0},       {1, 0, 255, 255, 255, L"Emphasis", 0xFFFFFFFF},
    {0, 0, 180, 180, 180, L"Deemphasis", 0xFFB4B4B4}, {0, 0x42, 255, 234, 184, L"", 0xFFFFEAB8},
    {0, 0x42, 160, 160, 160, L"", 0xFFA0A0A0},        {0, 0x42, 255, 245, 223, L"", 0xFFFFF5DF},
    {2, 0x40, 255, 241, 215, L"", 0xFFFFF1D7},        {3, 0x40, 255, 245, 223, L"Header1", 0xFFFFF5DF},
    {4, 0x40, 255, 234, 184, L"Header2", 0xFFFFEAB8}, {6, 0x10, 235, 215, 160, L"BannerSub", 0xFFEBD7A0},
    {7, 0x10, 255, 235, 180, L"", 0xFFFFEBB4},        {5, 0x40, 240, 240, 240, L"", 0xFFF0F0F0},
    {0, 0, 15, 15, 15, L"", 0xFF0F0F0F},              {3, 0, 0, 10, 32, L"", 0xFF000A20},
    {4, 0, 0, 21, 71, L"", 0xFF001547},
};

TEST(ConstFont, TextStyles) {
    for (uint32_t i = 0; i < kConstTxtStyleCount; ++i) {
        SCOPED_TRACE(i);
        const ConstFont::CTxtStyle* s = ConstTxtStyleGet(i);
        EXPECT_EQ(i, s->style);
        EXPECT_EQ(kStyles[i].font, s->font);
        EXPECT_EQ(kStyles[i].effects, s->effects);
        EXPECT_EQ(kStyles[i].red, s->red);
        EXPECT_EQ(kStyles[i].green, s->green);
        EXPECT_EQ(kStyles[i].blue, s->blue);
        // name must be non-null even for the styles whose name is empty.
        ASSERT_TRUE(s->name);
        EXPECT_EQ(std::wstring(kStyles[i].name), s->name);
        EXPECT_EQ(kStyles[i].color, ConstTxtStyleColor(i));
    }
}

class ConstFontRegister : public testing::Test {
protected:
    // Clearing first means registration starts from empty pools, so each row's firstRange depends
    // only on its place in the table.
    void SetUp() override {
        FrFontClearDefs();
        FrTextClearStyles();
        ConstFontRegisterAll();
    }
    // Clearing again keeps the registered fonts and styles from reaching other tests.
    void TearDown() override {
        FrFontClearDefs();
        FrTextClearStyles();
    }
};

TEST_F(ConstFontRegister, EveryRowInTableOrder) {
    for (uint32_t row = 0; row < kConstFontRowCount; ++row) {
        SCOPED_TRACE(row);
        const ConstFont::CFontRow* f = ConstFontGet(row);
        // 99 is not a font index in the table, so the check on resolved shows FrFontFindDef wrote
        // it.
        uint32_t resolved = 99;
        const FrFontDef* def = FrFontFindDef(f->language, int32_t(f->sizeStep), f->font, &resolved);
        ASSERT_TRUE(def);
        EXPECT_EQ(f->font, resolved);
        EXPECT_EQ(f->extraEffects, def->flags);
        EXPECT_EQ(f->size[0], def->cellWidth);
        EXPECT_EQ(f->size[1], def->height);
        ASSERT_EQ(kRangeCount, def->rangeCount);
        // The range pool fills in registration order.
        EXPECT_EQ(row * kRangeCount, def->firstRange);
        for (uint32_t r = 0; r < kRangeCount; ++r) {
            EXPECT_EQ(ConstFontRanges()[r].first, FrFontGetRange(def, r).first);
            EXPECT_EQ(std::wstring(f->glyphFiles[r] ? f->glyphFiles[r] : L""), FrFontGetRangeName(def, r)) << r;
        }
    }
    // A language without rows of its own draws with language 0's fonts.
    EXPECT_EQ(ConstFontGet(8 + 3)->size[1], FrFontFindDef(3, 1, 3, nullptr)->height);
}

// FrTextFindStyle ignores case, so "header1" finds Header1 at 7. It returns -1 for an empty name,
// even though several styles have one, and -1 for a name no style has.
TEST_F(ConstFontRegister, StylesWithOpaqueColours) {
    for (uint32_t i = 0; i < kConstTxtStyleCount; ++i) {
        SCOPED_TRACE(i);
        const FrTextStyle* s = FrTextGetStyle(i);
        EXPECT_EQ(std::wstring(kStyles[i].name), std::wstring(s->name ? s->name : L""));
        EXPECT_EQ(kStyles[i].font, s->fontId);
        EXPECT_EQ(kStyles[i].effects, s->flags);
        EXPECT_EQ(kStyles[i].color, s->color);
    }
    EXPECT_EQ(0xFFFFFFFFu, FrTextGetStyle(1)->color);
    EXPECT_EQ(0xFF000A20u, FrTextGetStyle(13)->color);
    EXPECT_EQ(7, FrTextFindStyle(L"header1"));
    EXPECT_EQ(9, FrTextFindStyle(L"BannerSub"));
    EXPECT_EQ(-1, FrTextFindStyle(L""));
    EXPECT_EQ(-1, FrTextFindStyle(L"Control"));
}

// An empty array gives ""; otherwise the data is read as a null-terminated string.
std::string Text(const Array<char>& out) {
    return out.Count() ? std::string(out.Data()) : std::string();
}

// Style 13's colour shows the unpadded format: channels 0, 10 and 32 print as "0", "A" and "20",
// giving "0x0A20". Diagnostic names are separate from style names, so style 3 with an empty name
// prints CONTROL and style 13 prints "?".
TEST(ConstFont, Descriptions) {
    // The expected texts follow the C formats by hand: "%#x" of 0 is "0",
    // and "0x%X%X%X" puts the three channels side by side unpadded.
    const struct {
        uint32_t style;
        float height;
        const char* text;
    } kCases[] = {
        {3, 14.0f,
         "    * Style: CONTROL (3)\n    * Font: BODY (0)\n    * Effects: 0x42 (Hotkey, Shadow Soft)\n"
         "    * Color (RGB): 0xFFEAB8 (255, 234, 184)\n    * Height: 14.0\n\n"},
        {13, 16.5f,
         "    * Style: ? (13)\n    * Font: HEADER_1 (3)\n    * Effects: 0\n"
         "    * Color (RGB): 0x0A20 (0, 10, 32)\n    * Height: 16.5\n\n"},
        {10, 52.0f,
         "    * Style: BANNER (10)\n    * Font: BANNER (7)\n    * Effects: 0x10 (Shadow)\n"
         "    * Color (RGB): 0xFFEBB4 (255, 235, 180)\n    * Height: 52.0\n\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        Array<char> out;
        ConstTxtStyleDescribe(&out, c.style, c.height);
        EXPECT_EQ(c.text, Text(out));
    }
    // Named bits print in alphabetical order, not bit order. Bit 0 is Bold, as 0x201 shows, and
    // any bits above 0x1FF add one "?".
    const struct {
        uint32_t effects;
        const char* text;
    } kEffects[] = {
        {0x1FF,
         "    * Effects: 0x1ff (Bold, Hotkey, Inverse, Outline, Shadow, Shadow Inverse, Shadow Soft, Strikeout, "
         "Underline)\n"},
        {0x201, "    * Effects: 0x201 (Bold, ?)\n"},
        {0x400, "    * Effects: 0x400 (?)\n"},
        {0x120, "    * Effects: 0x120 (Shadow Inverse, Underline)\n"},
    };
    for (const auto& c : kEffects) {
        SCOPED_TRACE(c.effects);
        Array<char> out;
        ConstTxtDescribeEffects(&out, c.effects);
        EXPECT_EQ(c.text, Text(out));
    }
    // Font 8 and styles 12 and 14 have no diagnostic name and print "?", while style 11 has one.
    EXPECT_STREQ("BANNER", ConstFontDiagName(7));
    EXPECT_STREQ("?", ConstFontDiagName(8));
    EXPECT_STREQ("CINECAPTION", ConstTxtStyleDiagName(11));
    EXPECT_STREQ("?", ConstTxtStyleDiagName(12));
    EXPECT_STREQ("?", ConstTxtStyleDiagName(14));
}

// The font table ends at row 119 (5 languages x 3 steps x 8 fonts) and the styles at 14; one past
// either exits with code 1, printing ConstFont.cpp.
TEST(ConstFontDeathTest, Bounds) {
    EXPECT_EXIT(ConstFontGet(120), testing::ExitedWithCode(1), "ConstFont.cpp");
    EXPECT_EXIT(ConstTxtStyleGet(15), testing::ExitedWithCode(1), "ConstFont.cpp");
}

}  // namespace
