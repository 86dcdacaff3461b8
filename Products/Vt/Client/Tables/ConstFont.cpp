/*
 * Builds at compile time the font rows for five text languages, three size steps and eight fonts,
 * plus fifteen text styles, and keeps both as constant tables. Each font row names one glyph file
 * per character range it covers, or null for a range it does not cover. ConstFontRegisterAll hands
 * every font row and then every style to the font and text systems; the other functions look rows
 * up and write the diagnostic description of a style.
 */
#include "ConstFont.h"
#include "Array.h"
#include "ConstFileNameLocal.h"
#include "EdError.h"
#include "FrFont.h"
#include "FrText.h"
#include "Str.h"
#include <iterator>

using ConstFont::CFontRow;
using ConstFont::CRange;
using ConstFont::CTxtStyle;
using ConstFont::kRangeCount;

// A row's position in this list, not its language number, indexes kSizes and kCoverage.
static constexpr uint32_t kLanguages[] = {0, 1, 6, 7, 8};
static constexpr uint32_t kSteps = 3;
static constexpr uint32_t kFonts = 8;
// The product, 5 * 3 * 8 = 120, must match kConstFontRowCount, which sizes both generated tables
// below.
static_assert(std::size(kLanguages) * kSteps * kFonts == kConstFontRowCount);

static constexpr CRange kRanges[kRangeCount] = {
    {0x0021, 0x007F}, {0x00A1, 0x00FF}, {0x0100, 0x0180}, {0x0391, 0x0460}, {0x2010, 0x266B},
    {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
    {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
};

// Size pairs by language position, step and font.
static constexpr uint8_t kSizes[5][kSteps][kFonts][2] = {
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

// The title bar font of the Korean rows is always bold.
static constexpr uint32_t kBold = 0x1;
static constexpr uint32_t kTitleBarFont = 2;

// Placeholder: the glyph files are content of the archive. Every row gets
// its own file ids, counted up from kGlyphFileFirst (13 per row); which
// ranges a row covers beyond range 0 follows the scripts of its language
// (bit r: range r), and font 7 of language 0 covers ranges 0-3 only.
static constexpr uint32_t kGlyphFileFirst = 900001;
// Bit r set means the row has a glyph file for range r of kRanges: position 0's 0x1F covers ranges
// 0..4, and position 1 adds range 5 and ranges 8, 9, 10 and 12.
static constexpr uint32_t kCoverage[5] = {
    0x001F,                                // Latin, Greek, Cyrillic and symbols
    0x003F | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 12,  // and Hangul
    0x003F | 1u << 7 | 1u << 10 | 1u << 11 | 1u << 12,  // and Bopomofo
    0x007F | 1u << 10 | 1u << 12,                     // and Kana
    0x007F | 1u << 10 | 1u << 11 | 1u << 12,           // and Kana
};
static constexpr uint32_t kBannerCoverage = 0x000F;

// Position 0 with font 7 gives 0x000F, ranges 0..3; every other pair uses its position's coverage
// whatever the font.
static constexpr uint32_t CoverageOf(uint32_t position, uint32_t font) {
    return position == 0 && font == 7 ? kBannerCoverage : kCoverage[position];
}

// Ids run without gaps: row n, range r gets kGlyphFileFirst + n * kRangeCount + r whether or not
// the row covers the range, so uncovered ranges leave their ids unused.
static constexpr auto kGlyphNames = [] {
    std::array<std::array<ConstFileName, kRangeCount>, kConstFontRowCount> t{};
    for (uint32_t row = 0; row < kConstFontRowCount; ++row)
        for (uint32_t r = 0; r < kRangeCount; ++r)
            t[row][r] = ConstFileNameOf(kGlyphFileFirst + row * kRangeCount + r);
    return t;
}();

static constexpr auto kFontRows = [] {
    std::array<CFontRow, kConstFontRowCount> t{};
    for (uint32_t position = 0; position < std::size(kLanguages); ++position)
        for (uint32_t step = 0; step < kSteps; ++step)
            for (uint32_t font = 0; font < kFonts; ++font) {
                // Rows are ordered by position, then step, then font: language 6 (position 2),
                // step 1, font 3 is row (2 * 3 + 1) * 8 + 3 = 59.
                uint32_t row = (position * kSteps + step) * kFonts + font;
                CFontRow& f = t[row];
                f.language = kLanguages[position];
                f.sizeStep = step;
                f.font = font;
                // Only language 1's title bar font gets an extra effect; every other row has 0.
                f.extraEffects = kLanguages[position] == 1 && font == kTitleBarFont ? kBold : 0;
                f.size[0] = kSizes[position][step][font][0];
                f.size[1] = kSizes[position][step][font][1];
                for (uint32_t r = 0; r < kRangeCount; ++r)
                    f.glyphFiles[r] = CoverageOf(position, font) >> r & 1 ? kGlyphNames[row][r].data() : nullptr;
            }
    return t;
}();

// Columns are style, font, effect bits (read against kEffectNames by ConstTxtDescribeEffects),
// red, green and blue. Style numbers equal the rows, which ConstFontRegisterAll relies on when it
// passes s.style back into ConstTxtStyleColor.
static constexpr CTxtStyle kStyles[] = {
    {0, 0, 0, 240, 240, 240, L"Body"},
    {1, 1, 0, 255, 255, 255, L"Emphasis"},
    {2, 0, 0, 180, 180, 180, L"Deemphasis"},
    {3, 0, 0x42, 255, 234, 184, L""},
    {4, 0, 0x42, 160, 160, 160, L""},
    {5, 0, 0x42, 255, 245, 223, L""},
    {6, 2, 0x40, 255, 241, 215, L""},
    {7, 3, 0x40, 255, 245, 223, L"Header1"},
    {8, 4, 0x40, 255, 234, 184, L"Header2"},
    {9, 6, 0x10, 235, 215, 160, L"BannerSub"},
    {10, 7, 0x10, 255, 235, 180, L""},
    {11, 5, 0x40, 240, 240, 240, L""},
    {12, 0, 0, 15, 15, 15, L""},
    {13, 3, 0, 0, 10, 32, L""},
    {14, 4, 0, 0, 21, 71, L""},
};
static_assert(std::size(kStyles) == kConstTxtStyleCount);

static constexpr const char* kFontDiagNames[kFonts] = {
    "BODY", "BODY_EMPHASIS", "TITLEBAR", "HEADER_1", "HEADER_2", "CINECAPTION", "BANNER_SUB", "BANNER",
};
// Twelve names for fifteen styles, so styles 12..14 are described as "?" by ConstTxtStyleDiagName.
static constexpr const char* kStyleDiagNames[] = {
    "BODY", "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL", "CONTROL_DISABLED", "CONTROL_HIGHLIGHT",
    "TITLEBAR", "HEADER_1", "HEADER_2", "BANNER_SUB", "BANNER", "CINECAPTION",
};
static constexpr const char* kEffectNames[] = {
    "Bold", "Hotkey", "Inverse", "Outline", "Shadow", "Shadow Inverse", "Shadow Soft", "Strikeout", "Underline",
};

static constinit ConstTable<CFontRow> s_fontRows{kFontRows};
static constinit ConstTable<CTxtStyle> s_styles{kStyles};

ConstTable<CFontRow>& ConstFontTable() {
    return s_fontRows;
}

ConstTable<CTxtStyle>& ConstTxtStyleTable() {
    return s_styles;
}

const CFontRow* ConstFontGet(uint32_t row) {
    ASSERT(row < s_fontRows.Count());
    return &s_fontRows[row];
}

const CRange* ConstFontRanges() {
    return kRanges;
}

const CTxtStyle* ConstTxtStyleGet(uint32_t style) {
    ASSERT(style < s_styles.Count());
    return &s_styles[style];
}

uint32_t ConstTxtStyleColor(uint32_t style) {
    const CTxtStyle* s = ConstTxtStyleGet(style);
    // Opaque alpha over the style's RGB: style 3 (255, 234, 184) gives 0xFFFFEAB8.
    return 0xFF000000u | s->red << 16 | s->green << 8 | s->blue;
}

void ConstFontRegisterAll() {
    // Converted once and shared by every FrFontRegister call, each of which also gets its row's
    // glyph files, null where the row lacks a range.
    FrCharRange ranges[kRangeCount];
    for (uint32_t r = 0; r < kRangeCount; ++r)
        ranges[r] = {kRanges[r].first, kRanges[r].end};
    for (const CFontRow& f : s_fontRows)
        FrFontRegister(f.language, f.sizeStep, f.font, f.extraEffects, FrCellSize{f.size[0], f.size[1]},
                       kRangeCount, f.glyphFiles, ranges);
    // Styles are defined only after every font row has been registered.
    for (const CTxtStyle& s : s_styles)
        FrTextDefineStyle(s.style, s.font, s.effects, ConstTxtStyleColor(s.style), s.name);
}

const char* ConstFontDiagName(uint32_t font) {
    return font < kFonts ? kFontDiagNames[font] : "?";
}

const char* ConstTxtStyleDiagName(uint32_t style) {
    return style < std::size(kStyleDiagNames) ? kStyleDiagNames[style] : "?";
}

void ConstTxtDescribeEffects(Array<char>* out, uint32_t effects) {
    StrAppendPrintfA(out, "    * Effects: %#x", effects);
    if (effects) {
        StrAppendPrintfA(out, " (");
        bool first = true;
        for (uint32_t b = 0; b < std::size(kEffectNames); ++b) {
            if (!(effects >> b & 1))
                continue;
            StrAppendPrintfA(out, "%s%s", first ? "" : ", ", kEffectNames[b]);
            first = false;
        }
        // Any set bit at bit 9 or above adds a "?" entry: 0x11 prints "0x11 (Bold, Shadow)" and
        // 0x201 prints "0x201 (Bold, ?)"; effects 0 print the number alone.
        bool unknown = effects >> std::size(kEffectNames);
        StrAppendPrintfA(out, "%s", unknown ? (first ? "?)" : ", ?)") : ")");
    }
    StrAppendPrintfA(out, "\n");
}

void ConstTxtStyleDescribe(Array<char>* out, uint32_t style, float height) {
    const CTxtStyle* s = ConstTxtStyleGet(style);
    StrAppendPrintfA(out, "    * Style: %s (%d)\n    * Font: %s (%d)\n", ConstTxtStyleDiagName(style), int(style),
                     ConstFontDiagName(s->font), int(s->font));
    ConstTxtDescribeEffects(out, s->effects);
    StrAppendPrintfA(out, "    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", s->red, s->green, s->blue, s->red, s->green,
                     s->blue);
    // Height is printed to one decimal, and a blank line ends the block.
    StrAppendPrintfA(out, "    * Height: %.1f\n\n", double(height));
}
