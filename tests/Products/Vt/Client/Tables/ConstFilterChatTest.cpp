/*
 * Tests the chat word filter, which overwrites matched letters with '-' in place at a chosen
 * level. ChatFilterApplyTrie walks a small trie built from the tests' own word list, and
 * ChatFilterApply uses the shipped table. The cases cover where in a word a match counts, how the
 * level picks an action, and how spellings fold together through ChatFilterNormalize. They also
 * cover words of 16 and 17 letters, long lines, and the structural rules that ExpectWellFormed
 * checks on both tables.
 */
#include "ConstFilterChat.h"
#include "ConstFilterChatLocal.h"
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tests' own word list (FilterChatTestWords.txt), written by the same
// generator as the client's.
#include "FilterChatTestTable.inc"
// And the client's, to check its form.
#include "ConstFilterChatTable.inc"

// The roots are the first kTestFilterRootCount rows of the generated array, the layout
// ExpectWellFormed checks.
const ChatFilterTrie kTestTrie = {kTestFilterRows, uint32_t(std::size(kTestFilterRows)), kTestFilterRootCount};

// The filter rewrites the buffer it is given, so Filtered works on a copy; text.data() is a
// writable, null-terminated buffer of the line's length.
std::wstring Filtered(const std::wstring& line, int32_t level) {
    std::wstring text = line;
    ChatFilterApplyTrie(kTestTrie, text.data(), level);
    return text;
}

struct FilterCase {
    const wchar_t* in;
    int32_t level;
    const wchar_t* out;
};

// EXPECT rather than ASSERT, so every row runs; the trace names the failing row's index and level.
void RunCases(const FilterCase* cases, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k << " level " << cases[k].level);
        EXPECT_EQ(std::wstring(cases[k].out), Filtered(cases[k].in, cases[k].level));
    }
}

// The last check shows the same line does change at level 1, so the loop cannot pass only because
// the line holds no listed word.
TEST(ConstFilterChat, LevelsOutsideOneToThreeChangeNothing) {
    for (int32_t level : {0, 4, 5, 1000}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(L"kabo plen mok grum", Filtered(L"kabo plen mok grum", level));
    }
    EXPECT_EQ(L"---- ---- --- grum", Filtered(L"kabo plen mok grum", 1));
}

// The four test words each follow one placement rule. kabo is masked anywhere in a word, zutt only
// at a word start, and mok only as a whole word. plen is masked even with its letters split by
// spaces or punctuation. Only the matched units are masked, as in "a kabooo" giving "a ----oo".
// Empty and all-space lines come back unchanged.
TEST(ConstFilterChat, ActionsByPlace) {
    static const FilterCase kCases[] = {
        // Inside one word, anywhere in it.
        {L"kabo", 1, L"----"},
        {L"xkaboy", 1, L"x----y"},
        {L"a kabooo", 1, L"a ----oo"},
        {L"ka bo", 1, L"ka bo"},
        {L"ka.bo", 1, L"ka.bo"},
        // At a word start.
        {L"zuttle", 1, L"----le"},
        {L"hey zutt", 1, L"hey ----"},
        {L"azutt", 1, L"azutt"},
        {L"zu tt", 1, L"zu tt"},
        // A whole word: followed by a space, punctuation or the end.
        {L"mok", 1, L"---"},
        {L"mok!", 1, L"---!"},
        {L"so mok here", 1, L"so --- here"},
        {L"moke", 1, L"moke"},
        {L"amok", 1, L"amok"},
        {L"m ok", 1, L"m ok"},
        // Always, spaces and punctuation kept as typed.
        {L"plen", 1, L"----"},
        {L"p l e n", 1, L"- - - -"},
        {L"P*L*E*N", 1, L"-*-*-*-"},
        {L"xplenx", 1, L"x----x"},
        {L"", 1, L""},
        {L"   ", 1, L"   "},
    };
    RunCases(kCases, std::size(kCases));
}

// A longer word moves the mask's end on; when it fails, the shorter word's
// mask still holds.
TEST(ConstFilterChat, ActionsByLevel) {
    // At level 1, grum alone has no action but grumbo masks all six letters; at level 2, grumbo
    // has none, so the four-letter mask of grum stands. "grumb" at level 1 ends before the o, and
    // grum has no level-1 action, so nothing is masked.
    static const FilterCase kCases[] = {
        {L"grum", 1, L"grum"},     {L"grum", 2, L"----"},     {L"grum", 3, L"----"},
        {L"grumbo", 1, L"------"}, {L"grumbo", 2, L"----bo"}, {L"grumbo", 3, L"----bo"},
        {L"grumb", 1, L"grumb"},   {L"grumb", 2, L"----b"},
    };
    RunCases(kCases, std::size(kCases));
}

// Matching runs on normalized units, while the mask writes one '-' per typed unit, so line length
// never changes. U+30FB falls in a kNormalRuns run with delta 0 that is not a space, so it stays a
// letter and breaks the word. '-' (0x2D) folds to a space, so the word matches across it and the
// hyphen is kept. Halfwidth 0xFF82 plus -53023 gives 0x3063, the small tsu. Full-size 0x3064 is
// not folded to it, so that line is left alone.
TEST(ConstFilterChat, SpellingsOfOneWord) {
    static const FilterCase kCases[] = {
        {L"KABO", 1, L"----"},
        {L"KaBo!", 1, L"----!"},
        {L"\uFF2B\uFF41\uFF22\uFF4F", 1, L"----"},              // fullwidth
        {L"\uFF38\uFF4B\uFF41\uFF42\uFF4F\uFF59", 1, L"\uFF38----\uFF59"},
        {L"kata", 1, L"----"},                                    // listed as KATA
        {L"KaTa", 1, L"----"},
        {L"\u304B\u305F\u306A", 1, L"---"},                       // listed in katakana
        {L"\u30AB\u30BF\u30CA", 1, L"---"},
        {L"\uFF76\uFF80\uFF85", 1, L"---"},                       // halfwidth
        {L"\u30AB\u30FB\u30BF\u30FB\u30CA", 1, L"\u30AB\u30FB\u30BF\u30FB\u30CA"},  // U+30FB is no separator
        {L"\u307E\u3063", 1, L"--"},                              // listed with a hyphen
        {L"\u30DE\u30C3", 1, L"--"},
        {L"\uFF8F\uFF6F", 1, L"--"},
        {L"\uFF8F\uFF82", 1, L"--"},                              // halfwidth tsu as the small one
        {L"\u307E\u3064", 1, L"\u307E\u3064"},
        {L"\u307E-\u3063", 1, L"-\u002D-"},
    };
    RunCases(kCases, std::size(kCases));
}

// The 16-letter word is masked alone, after other words, before punctuation and with its letters
// spaced apart; the 17-letter line is left unchanged alone and between other words.
TEST(ConstFilterChat, WordsOfSixteenAndSeventeen) {
    static const FilterCase kCases[] = {
        {L"abcdefghijklmnop", 1, L"----------------"},
        {L"xx abcdefghijklmnop", 1, L"xx ----------------"},
        {L"abcdefghijklmnop!", 1, L"----------------!"},
        {L"a b c d e f g h i j k l m n o p", 1, L"- - - - - - - - - - - - - - - -"},
        {L"qrstuvwxyzabcdefg", 1, L"qrstuvwxyzabcdefg"},
        {L"xx qrstuvwxyzabcdefg yy", 1, L"xx qrstuvwxyzabcdefg yy"},
    };
    RunCases(kCases, std::size(kCases));
}

// Lines come from other players and may be of any length.
TEST(ConstFilterChat, LongLines) {
    // Lengths run on both sides of 256 and up to 5000. " mok " sits at the middle, with spaces so
    // mok is a whole word, and kabo ends the line right at the terminator. For length 200, " mok "
    // fills 100..104, so the mask covers 101..103, and kabo, masked inside any word, covers
    // 196..199 after the 'y' filler.
    for (size_t length : {200u, 255u, 256u, 257u, 5000u}) {
        SCOPED_TRACE(length);
        std::wstring line(length, L'y');
        line.replace(length / 2, 5, L" mok ");
        line.replace(length - 4, 4, L"kabo");
        std::wstring expected = line;
        expected.replace(length / 2 + 1, 3, L"---");
        expected.replace(length - 4, 4, L"----");
        EXPECT_EQ(expected, Filtered(line, 1));
    }
}

// Made by MakeFilterChatCases.py: every code unit becomes unit + delta, or
// a space.
static const struct {
    // first and last bound an inclusive range of code units.
    uint32_t first, last;
    // Added to each unit of the range; 'A' (0x41) + 32 gives 'a', and fullwidth 0xFF21 - 65216
    // gives 0x61, straight to lowercase.
    int32_t delta;
    // When set, every unit of the range becomes ' ' and delta is not used.
    bool space;
} kNormalRuns[] = {
    {0x0001, 0x001F, 0, false},
    {0x0020, 0x002F, 0, true},
    {0x0030, 0x0039, 0, false},
    {0x003A, 0x0040, 0, true},
    {0x0041, 0x005A, 32, false},
    {0x005B, 0x0060, 0, true},
    {0x0061, 0x007A, 0, false},
    {0x007B, 0x00BF, 0, true},
    {0x00C0, 0x200F, 0, false},
    {0x2010, 0x2670, 0, true},
    {0x2671, 0x2FFF, 0, false},
    {0x3000, 0x301F, 0, true},
    {0x3020, 0x30A0, 0, false},
    {0x30A1, 0x30F6, -96, false},
    {0x30F7, 0xFF00, 0, false},
    {0xFF01, 0xFF0F, 0, true},
    {0xFF10, 0xFF19, -65248, false},
    {0xFF1A, 0xFF20, 0, true},
    {0xFF21, 0xFF3A, -65216, false},
    {0xFF3B, 0xFF40, 0, true},
    {0xFF41, 0xFF5A, -65248, false},
    {0xFF5B, 0xFF5E, 0, true},
    {0xFF5F, 0xFF60, 0, false},
    {0xFF61, 0xFF65, 0, true},
    {0xFF66, 0xFF66, -52948, false},
    {0xFF67, 0xFF67, -53030, false},
    {0xFF68, 0xFF68, -53029, false},
    {0xFF69, 0xFF69, -53028, false},
    {0xFF6A, 0xFF6A, -53027, false},
    {0xFF6B, 0xFF6B, -53026, false},
    {0xFF6C, 0xFF6C, -52969, false},
    {0xFF6D, 0xFF6D, -52968, false},
    {0xFF6E, 0xFF6E, -52967, false},
    {0xFF6F, 0xFF6F, -53004, false},
    {0xFF70, 0xFF70, -52948, false},
    {0xFF71, 0xFF71, -53039, false},
    {0xFF72, 0xFF72, -53038, false},
    {0xFF73, 0xFF73, -53037, false},
    {0xFF74, 0xFF74, -53036, false},
    {0xFF75, 0xFF76, -53035, false},
    {0xFF77, 0xFF77, -53034, false},
    {0xFF78, 0xFF78, -53033, false},
    {0xFF79, 0xFF79, -53032, false},
    {0xFF7A, 0xFF7A, -53031, false},
    {0xFF7B, 0xFF7B, -53030, false},
    {0xFF7C, 0xFF7C, -53029, false},
    {0xFF7D, 0xFF7D, -53028, false},
    {0xFF7E, 0xFF7E, -53027, false},
    {0xFF7F, 0xFF7F, -53026, false},
    {0xFF80, 0xFF80, -53025, false},
    {0xFF81, 0xFF81, -53024, false},
    {0xFF82, 0xFF82, -53023, false},
    {0xFF83, 0xFF83, -53021, false},
    {0xFF84, 0xFF84, -53020, false},
    {0xFF85, 0xFF8A, -53019, false},
    {0xFF8B, 0xFF8B, -53017, false},
    {0xFF8C, 0xFF8C, -53015, false},
    {0xFF8D, 0xFF8D, -53013, false},
    {0xFF8E, 0xFF8E, -53011, false},
    {0xFF8F, 0xFF93, -53009, false},
    {0xFF94, 0xFF94, -53008, false},
    {0xFF95, 0xFF95, -53007, false},
    {0xFF96, 0xFF9B, -53006, false},
    {0xFF9C, 0xFF9C, -53005, false},
    {0xFF9D, 0xFF9D, -53002, false},
    {0xFF9E, 0xFF9F, -52995, false},
    {0xFFA0, 0xFFFF, 0, false},
};

// One call normalizes every nonzero UTF-16 unit: all holds 1..0xFFFF and then a terminator, so
// out[c - 1] is the result for c and out[0xFFFF] must be the terminator.
TEST(ConstFilterChat, NormalizeEveryCodeUnit) {
    // out starts as '?' so a slot the call never wrote shows up as a mismatch.
    std::vector<wchar_t> all, out(0x10000, L'?');
    for (uint32_t c = 1; c < 0x10000; ++c)
        all.push_back(wchar_t(c));
    all.push_back(0);
    ChatFilterNormalize(out.data(), all.data());
    EXPECT_EQ(0, out[0xFFFF]);
    uint32_t checked = 0;
    for (const auto& run : kNormalRuns) {
        for (uint32_t c = run.first; c <= run.last; ++c, ++checked) {
            wchar_t want = run.space ? L' ' : wchar_t(int32_t(c) + run.delta);
            // ASSERT stops at the first wrong unit and prints it in hex, so a shifted run cannot
            // flood the log with tens of thousands of failures.
            ASSERT_EQ(uint32_t(want), uint32_t(out[c - 1])) << std::hex << c;
        }
    }
    // The runs must together span exactly 65535 units, the count of nonzero 16-bit values.
    EXPECT_EQ(0xFFFFu, checked);
}

// The shipped list: a table the matcher can walk, and a word of it masked.
TEST(ConstFilterChat, ShippedTable) {
    // The shipped table is walkable end to end. The listed word is masked at level 1 with its '!'
    // kept, and at level 2 "ass" is masked only as the separate word, leaving "assist" whole.
    EXPECT_EQ(L"You -------!", [] {
        std::wstring text = L"You BASTARD!";
        ChatFilterApply(text.data(), 1);
        return text;
    }());
    std::wstring text = L"assist the ass";
    ChatFilterApply(text.data(), 2);
    EXPECT_EQ(L"assist the ---", text);
}

// parents counts one for each root and one for each child reference. Every row must end at exactly
// 1, so no row is shared by two parents or left unreachable. Children form the contiguous block
// [firstChild, firstChild + childCount), which must lie inside the table. Siblings and roots must
// be in strictly ascending character order, so no two share a character. Each row's character must
// be nonzero, not a space, and unchanged by ChatFilterNormalize. Each leaf must have an action at
// some level, and every action must be at most 4.
void ExpectWellFormed(const ChatFilterTrie& trie) {
    ASSERT_LE(trie.rowCount, 0xFFFFu);
    ASSERT_LE(trie.rootCount, trie.rowCount);
    std::vector<int> parents(trie.rowCount, 0);
    for (uint32_t i = 0; i < trie.rootCount; ++i)
        ++parents[i];
    for (uint32_t i = 0; i < trie.rowCount; ++i) {
        const ChatFilterRow& row = trie.rows[i];
        SCOPED_TRACE(i);
        EXPECT_NE(0, row.character);
        EXPECT_NE(L' ', row.character);
        wchar_t normal[2];
        // A one-unit, null-terminated string, so ChatFilterNormalize writes one unit plus the
        // terminator into normal.
        const wchar_t one[2] = {wchar_t(row.character), 0};
        ChatFilterNormalize(normal, one);
        EXPECT_EQ(row.character, normal[0]);  // rows hold what a line can match
        ASSERT_LE(uint32_t(row.firstChild) + row.childCount, trie.rowCount);
        for (uint32_t k = row.firstChild; k < uint32_t(row.firstChild) + row.childCount; ++k) {
            ++parents[k];
            if (k > row.firstChild) {
                EXPECT_LT(trie.rows[k - 1].character, trie.rows[k].character);
            }
        }
        if (!row.childCount) {
            EXPECT_TRUE(row.actions[0] || row.actions[1] || row.actions[2]);  // a leaf ends a word
        }
        for (uint8_t action : row.actions)
            EXPECT_LE(action, 4);
    }
    for (uint32_t i = 1; i < trie.rootCount; ++i)
        EXPECT_LT(trie.rows[i - 1].character, trie.rows[i].character);
    for (uint32_t i = 0; i < trie.rowCount; ++i)
        EXPECT_EQ(1, parents[i]) << i;
}

TEST(ConstFilterChat, TablesAreWellFormed) {
    ExpectWellFormed(kTestTrie);
    ExpectWellFormed({kFilterChatRows, uint32_t(std::size(kFilterChatRows)), kFilterChatRootCount});
}

// A negative level makes ChatFilterApply exit with code 1 and print ConstFilterChat.cpp; levels
// above 3 are instead a silent no-op, as tested above.
TEST(ConstFilterChatDeathTest, NegativeLevel) {
    std::wstring text = L"kabo";
    EXPECT_EXIT(ChatFilterApply(text.data(), -1), testing::ExitedWithCode(1), "ConstFilterChat.cpp");
}

}  // namespace
