/*
 * Checks the chapter tables: the credits lines of each chapter, walked with a cursor, and the feat
 * description ids and the three label and name ids of each chapter. Out-of-range indexes to the id
 * lookups end the process. Credits for chapters 2 to 4 fill one table in three runs of consecutive
 * rows.
 */
#include "ConstChapter.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using ConstChapter::CCreditsLine;

// The lines of a chapter from cursor 0 until null, as rows of the table.
std::vector<uint32_t> CreditsRows(uint32_t chapter, const CCreditsLine* table) {
    // Each line returned must belong to the asked chapter. Its row is its distance from the
    // table's start, and the cursor must be left one past that row, so the next call resumes just
    // after it.
    std::vector<uint32_t> rows;
    uint32_t cursor = 0;
    while (const CCreditsLine* line = ConstCreditsNext(chapter, &cursor)) {
        EXPECT_EQ(chapter, line->chapter);
        rows.push_back(uint32_t(line - table));
        EXPECT_EQ(rows.back() + 1, cursor);
        // This stops a cursor that never reaches null once more lines have come back than the
        // table holds, so the test fails instead of hanging.
        if (rows.size() > kConstCreditsLineCount)
            break;
    }
    return rows;
}

// Both ends are included: Span(0, 40) has 41 rows.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
    std::vector<uint32_t> rows;
    for (uint32_t r = first; r <= last; ++r)
        rows.push_back(r);
    return rows;
}

// The first line of chapter 2 is row 0, so its pointer serves as the table base for CreditsRows.
// The three chapters cover rows 0 to 208 with no gaps, and any other chapter yields nothing from
// cursor 0.
TEST(ConstChapter, CreditsByChapter) {
    uint32_t cursor = 0;
    const CCreditsLine* table = ConstCreditsNext(2, &cursor);
    ASSERT_TRUE(table);
    EXPECT_EQ(1u, cursor);
    EXPECT_EQ(Span(0, 40), CreditsRows(2, table));
    EXPECT_EQ(Span(41, 125), CreditsRows(3, table));
    EXPECT_EQ(Span(126, 208), CreditsRows(4, table));
    for (uint32_t chapter : {0u, 1u, 5u, 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(chapter);
        cursor = 0;
        EXPECT_EQ(nullptr, ConstCreditsNext(chapter, &cursor));
    }
    // A cursor past the table ends at once.
    cursor = 209;
    EXPECT_EQ(nullptr, ConstCreditsNext(4, &cursor));
    // A cursor of 0xFFFFFFFF must also end at once rather than wrap around to row 0.
    cursor = 0xFFFFFFFFu;
    EXPECT_EQ(nullptr, ConstCreditsNext(4, &cursor));
}

// There are 13 feats (the death test shows index 13 exiting). Feats 9 and 10 share 58567, and feat
// 0 has 100298, the same id the account table gives unnamed types.
TEST(ConstChapter, Feats) {
    const uint32_t kTexts[] = {100298, 32475, 32476, 32474, 32477, 32473, 40966,
                               40968,  40970, 58567, 58567, 62388, 97484};
    for (uint32_t f = 0; f < kConstFeatCount; ++f)
        EXPECT_EQ(kTexts[f], ConstFeatGet(f)->descriptionId) << f;
}

// Each chapter's select label, group label and name ids. Chapters 0 and 1 use low ids, and the
// later chapters use higher runs.
TEST(ConstChapter, Chapters) {
    const uint32_t kIds[6][3] = {
        {41844, 2153, 2154},   {41845, 2155, 40923},  {41846, 40924, 40925},
        {41847, 40926, 40927}, {57896, 57897, 57898}, {72577, 72578, 72579},
    };
    for (uint32_t c = 0; c < kConstChapterCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(kIds[c][0], ConstChapterSelectLabelId(c));
        EXPECT_EQ(kIds[c][1], ConstChapterGroupLabelId(c));
        EXPECT_EQ(kIds[c][2], ConstChapterNameId(c));
    }
}

// Index 6 is one past the six chapters, and 13 is one past the feats. Each ends the process with
// code 1.
TEST(ConstChapterDeathTest, Bounds) {
    EXPECT_EXIT(ConstChapterNameId(6), testing::ExitedWithCode(1), "ConstChapter.cpp");
    EXPECT_EXIT(ConstChapterSelectLabelId(6), testing::ExitedWithCode(1), "ConstChapter.cpp");
    EXPECT_EXIT(ConstChapterGroupLabelId(6), testing::ExitedWithCode(1), "ConstChapter.cpp");
    EXPECT_EXIT(ConstFeatGet(13), testing::ExitedWithCode(1), "ConstChapter.cpp");
}

}  // namespace
