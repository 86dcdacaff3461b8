/*
 * Tests for a keyword table. TokenTableBuild fills a table from an array of text/value pairs.
 * TokenTableLookup matches a whole word without regard to case. TokenTableMatch matches a keyword
 * at the start of a cursor and moves the cursor past it. On a miss, both report 0, set the value
 * to -1 and leave the cursor where it was.
 */
#include "TokenTable.h"
#include <gtest/gtest.h>

namespace {

const TokenTablePair kTags[] = {{L"<brx", 3}, {L"<br", 2}, {L"<b", 1}, {L"<i", 4}, {L"<color", 5}};

}  // namespace

// The size is the smallest power of two at least twice the count, and mask holds size minus one.
// For example, count 5 doubles to 10 and rounds up to 16, giving mask 15; count 1 gives 2.
TEST(TokenTable, SizeIsTwiceCountRoundedUp) {
    const TokenTablePair words[9] = {{L"a", 0}, {L"b", 1}, {L"c", 2}, {L"d", 3}, {L"e", 4},
                                     {L"f", 5}, {L"g", 6}, {L"h", 7}, {L"i", 8}};
    static const struct { uint32_t count, size; } kCases[] = {{1, 2}, {3, 8}, {4, 8}, {5, 16}, {8, 16}, {9, 32}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        TokenTable table{};
        TokenTableBuild(&table, c.count, words);
        EXPECT_EQ(c.size - 1, table.mask);
        TokenTableBuild(&table, c.count, words);  // rebuilding refills
        EXPECT_EQ(c.size - 1, table.mask);
        int32_t value;
        // The last word built must still be found, whatever the table size.
        EXPECT_EQ(1, TokenTableLookup(&table, words[c.count - 1].text, &value));
        EXPECT_EQ(int32_t(c.count - 1), value);
    }
}

TEST(TokenTable, MatchPicksFirstListedKeyword) {
    TokenTable table{};
    TokenTableBuild(&table, 5, kTags);
    // prefixLength is 2 here, the length of the shortest keywords "<b" and "<i".
    EXPECT_EQ(2u, table.prefixLength);
    // The advance is the length of the matched keyword; "<br>" advances 3, past "<br". Matching
    // ignores case, so "<BR>" and "<Brx" match too. A text shorter than any keyword, like "<",
    // fails.
    static const struct { const wchar_t* text; int32_t value; uint32_t advance; } kCases[] = {
        {L"<br>", 2, 3}, {L"<brx>", 3, 4}, {L"<b>", 1, 2}, {L"<BR>", 2, 3}, {L"<Brx", 3, 4},
        {L"<bold", 1, 2}, {L"<i>", 4, 2}, {L"<COLOR=red>", 5, 6}, {L"<colo", -1, 0}, {L"<u>", -1, 0},
        {L"<", -1, 0}, {L"", -1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.text));
        const wchar_t* cursor = c.text;
        int32_t value = 99;
        EXPECT_EQ(c.value >= 0 ? 1 : 0, TokenTableMatch(&table, &cursor, &value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.text + c.advance, cursor);
    }
}

// Listed the other way round, the short keyword shadows the longer ones.
TEST(TokenTable, OrderOfTheBuildArrayDecides) {
    const TokenTablePair reversed[] = {{L"<b", 1}, {L"<br", 2}, {L"<brx", 3}};
    TokenTable table{};
    TokenTableBuild(&table, 3, reversed);
    const wchar_t* cursor = L"<brx>";
    int32_t value;
    EXPECT_EQ(1, TokenTableMatch(&table, &cursor, &value));
    EXPECT_EQ(1, value);
}

// Lookup needs the whole word to equal a keyword, so a word that is only a prefix of one, or
// longer than one, does not match.
TEST(TokenTable, LookupIsWholeWord) {
    const TokenTablePair commands[] = {{L"who", 10}, {L"whisper", 11}, {L"wave", 12}, {L"dance", 13}};
    TokenTable table{};
    TokenTableBuild(&table, 4, commands);
    static const struct { const wchar_t* word; int32_t value; } kCases[] = {
        {L"who", 10}, {L"WHISPER", 11}, {L"Wave", 12}, {L"dance", 13}, {L"wh", -1}, {L"whoa", -1}, {L"", -1},
        {L"dancer", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value);
        int32_t value = 99;
        EXPECT_EQ(c.value >= 0 ? 1 : 0, TokenTableLookup(&table, c.word, &value));
        EXPECT_EQ(c.value, value);
    }
}

// A zero count or an empty keyword ends the process with code 1, printing TokenTable.cpp and a
// number in parentheses.
TEST(TokenTableDeathTest, EmptyLists) {
    TokenTable table{};
    const TokenTablePair empty[] = {{L"", 1}};
    EXPECT_EXIT(TokenTableBuild(&table, 0, kTags), testing::ExitedWithCode(1), "/TokenTable\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(TokenTableBuild(&table, 1, empty), testing::ExitedWithCode(1), "/TokenTable\\.cpp\\(\\d+\\)");
}
