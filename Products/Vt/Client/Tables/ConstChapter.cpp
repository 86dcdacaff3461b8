/*
 * Holds compile-time tables of credits lines, feats and chapter text ids, each wrapped in a
 * ConstTable. The credits rows are generated chapter by chapter from a list of line counts, which
 * keeps them sorted by chapter. ConstCreditsNext relies on that order: it binary-searches for a
 * chapter's first line, then walks the following lines with a cursor the caller holds.
 */
#include "ConstChapter.h"
#include "EdError.h"
#include <array>
#include <iterator>

using ConstChapter::CChapter;
using ConstChapter::CCreditsLine;
using ConstChapter::CFeat;

static constexpr uint32_t kNoText = 100298;

// Lines per chapter, in the order the table is sorted.
static constexpr struct {
    uint32_t chapter;
    uint32_t lines;
} kCreditsChapters[] = {{2, 41}, {3, 85}, {4, 83}};

// Placeholder: the credits texts are game content; every column holds the
// empty text here. The chapters and the line counts are the client's own.
static constexpr auto kCredits = [] {
    std::array<CCreditsLine, kConstCreditsLineCount> t{};
    uint32_t row = 0;
    for (const auto& c : kCreditsChapters)
        for (uint32_t i = 0; i < c.lines; ++i)
            t[row++] = {c.chapter, {kNoText, kNoText, kNoText, kNoText}};
    // 41 + 85 + 83 = 209 lines. A throw during constant evaluation fails the build if these counts
    // and kConstCreditsLineCount disagree.
    if (row != kConstCreditsLineCount)
        throw "the chapters' lines do not fill the table";
    return t;
}();

static constexpr CFeat kFeats[] = {
    {100298}, {32475}, {32476}, {32474}, {32477}, {32473}, {40966},
    {40968},  {40970}, {58567}, {58567}, {62388}, {97484},
};
static_assert(std::size(kFeats) == kConstFeatCount);

static constexpr CChapter kChapters[] = {
    {41844, 2153, 2154},   {41845, 2155, 40923},  {41846, 40924, 40925},
    {41847, 40926, 40927}, {57896, 57897, 57898}, {72577, 72578, 72579},
};
static_assert(std::size(kChapters) == kConstChapterCount);

static constinit ConstTable<CCreditsLine> s_credits{kCredits};
static constinit ConstTable<CFeat> s_feats{kFeats};
static constinit ConstTable<CChapter> s_chapters{kChapters};

ConstTable<CCreditsLine>& ConstCreditsTable() {
    return s_credits;
}

ConstTable<CFeat>& ConstFeatTable() {
    return s_feats;
}

ConstTable<CChapter>& ConstChapterTable() {
    return s_chapters;
}

const CCreditsLine* ConstCreditsNext(uint32_t chapter, uint32_t* cursor) {
    ASSERT(cursor);
    uint32_t count = s_credits.Count();
    // A cursor of 0 triggers the lower-bound search. For chapter 3 it lands on row 41, the first
    // line after chapter 2's 41 lines.
    if (*cursor == 0) {
        // The first line whose chapter is at least the one asked for.
        uint32_t low = 0, high = count;
        while (low < high) {
            uint32_t middle = low + (high - low) / 2;
            if (s_credits[middle].chapter < chapter)
                low = middle + 1;
            else
                high = middle;
        }
        *cursor = low;
    }
    // Ends the walk. For chapter 3 the cursor reaches 126, a chapter 4 line, and stays there. A
    // chapter with no lines, such as 0, leaves the cursor at 0, so every further call searches
    // again.
    if (*cursor >= count || s_credits[*cursor].chapter != chapter)
        return nullptr;
    return &s_credits[(*cursor)++];
}

const CFeat* ConstFeatGet(uint32_t feat) {
    ASSERT(feat < s_feats.Count());
    return &s_feats[feat];
}

// Shared by the three label lookups, so the bounds assert lives in one place.
static const CChapter& Chapter(uint32_t chapter) {
    ASSERT(chapter < s_chapters.Count());
    return s_chapters[chapter];
}

uint32_t ConstChapterSelectLabelId(uint32_t chapter) {
    return Chapter(chapter).selectLabel;
}

uint32_t ConstChapterGroupLabelId(uint32_t chapter) {
    return Chapter(chapter).groupLabel;
}

uint32_t ConstChapterNameId(uint32_t chapter) {
    return Chapter(chapter).name;
}
