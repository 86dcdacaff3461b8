/*
 * Tests the name checkers declared in GmName.h. Each checker copies a typed name into a caller's
 * buffer, replaces each character that breaks a rule with '#', and reports flag bits and how much
 * length is left. Every checker row goes through Check, which first fills the output with '?' and
 * both results with 0xDEAD, so anything the checker leaves unwritten shows up in the comparison.
 * Tables cover character, guild and tag names per script number, the per-script limits and the
 * territory-to-script lists. Further tests cover name normalizing by NameValidate, address
 * checking by NameCheckEmail, and misuse that ends the process.
 */
#include "GmName.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using CheckProc = void (*)(wchar_t*, const wchar_t*, uint32_t, uint32_t, uint32_t*, uint32_t*);

// One checker result: the output text up to its first terminator, the flag bits and the remaining
// length.
struct Checked {
    std::wstring text;
    uint32_t flags;
    uint32_t remaining;
};

// Runs one checker with a buffer of size wide characters; the default of 64 is larger than any
// input in the tables.
Checked Check(CheckProc check, const wchar_t* in, uint32_t script, uint32_t size = 64) {
    std::wstring out(size, L'?');
    uint32_t flags = 0xDEAD, remaining = 0xDEAD;
    check(out.data(), in, size, script, &flags, &remaining);
    // Building from c_str cuts the text at the checker's terminator and drops the unwritten '?'
    // tail; if the checker wrote no terminator, every '?' stays in the text and the row fails.
    return {std::wstring(out.c_str()), flags, remaining};
}

// One table row: input, script number, then the expected text, flags and remaining length.
struct NameCase {
    const wchar_t* in;
    uint32_t script;
    const wchar_t* out;
    uint32_t flags;
    uint32_t remaining;
};

// Checks every row of a table with the default buffer, tracing the row index and script so that a
// failing row can be found.
void RunCases(CheckProc check, const NameCase* cases, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const NameCase& c = cases[k];
        SCOPED_TRACE(testing::Message() << "case " << k << " script " << c.script);
        Checked r = Check(check, c.in, c.script);
        EXPECT_EQ(std::wstring(c.out), r.text);
        EXPECT_EQ(c.flags, r.flags);
        EXPECT_EQ(c.remaining, r.remaining);
    }
}

// Ideographs in GB 2312, Big5's frequent set and JIS X 0208 level 1 alike:
// one two three four five six seven eight nine.
#define ONE_TO_EIGHT L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B"
#define NINE L"\u4E5D"
#define HANGUL L"\uD64D\uAE38\uB3D9"
#define GB_ONLY L"\u4EEC"     // simplified form: GB 2312 only
#define BIG5_ONLY L"\u5011"   // its traditional form: Big5 and JIS level 2

// Script 2 allows at most 19 characters, so "Rurik Stone" with 11 leaves 8. In these rows, 0x1
// comes with a cut and '#' past the maximum, 0x2 with fewer than 3 characters, 0x8 with no space
// between words, 0x10 with a letter or space out of place, and 0x20 with a digit.
TEST(GmName, LatinCharacterNames) {
    static const NameCase kCases[] = {
        {L"Rurik Stone", 2, L"Rurik Stone", 0, 8},
        {L"Al Bo", 2, L"Al Bo", 0, 14},
        {L"Rurikstone", 2, L"Rurikstone", 0x8, 9},
        {L"rurik stone", 2, L"#urik #tone", 0x10, 8},
        {L"Rurik Stone ", 2, L"Rurik Stone#", 0x10, 7},
        {L"Rurik2 Stone", 2, L"Rurik# Stone", 0x20, 7},
        {L"Rurik  Stone", 2, L"Rurik #Stone", 0x10, 7},
        {L" Rurik Stone", 2, L"#Rurik Stone", 0x10, 7},
        {L"RuRik Stone", 2, L"Ru#ik Stone", 0x10, 8},
        {L"Rurik \u00C9tienne", 2, L"Rurik #tienne", 0x10, 6},
        {L"Rurik \uD64D", 2, L"Rurik #", 0x10, 12},
        {L"Ab", 2, L"Ab", 0x2 | 0x8, 17},
        {L"", 2, L"", 0x2 | 0x8, 19},
        {L"Abcdefghij Klmnopqrst", 2, L"Abcdefghij Klmnopqr##", 0x1, 0},
    };
    RunCases(NameCheckCharacter, kCases, std::size(kCases));
}

// Guild names under script 2 allow 31, so the 21-character name that overflows a character name
// leaves 10 here, and 33 characters lose their last two to '#'. Script 4's seven characters leave
// 24 of 31, each counted once.
TEST(GmName, GuildNamesAllowLongerLatin) {
    static const NameCase kCases[] = {
        {L"Abcdefghij Klmnopqrst", 2, L"Abcdefghij Klmnopqrst", 0, 10},
        {L"Abcdefghijklmno Pqrstuvwxyzabcdef", 2, L"Abcdefghijklmno Pqrstuvwxyzabcd##", 0x1, 0},
        {HANGUL L" " HANGUL, 4, HANGUL L" " HANGUL, 0, 24},
    };
    RunCases(NameCheckGuild, kCases, std::size(kCases));
}

// Tags take two to four characters under every script, and 0x40 marks a space. A replaced
// character still counts: "A1" becomes "A#" with 2 left of 4, while "A" leaves 3.
TEST(GmName, LatinGuildTags) {
    static const NameCase kCases[] = {
        {L"abc", 2, L"abc", 0, 1},
        {L"ABCD", 2, L"ABCD", 0, 0},
        {L"aBcD", 2, L"aBcD", 0, 0},
        {L"ab C", 2, L"ab#C", 0x40, 0},
        {L"ab c", 2, L"ab##", 0x40 | 0x10, 0},  // a lower-case letter may not follow a space
        {L"A1", 2, L"A#", 0x20, 2},
        {L"ABCDE", 2, L"ABCD#", 0x1, 0},
        {L"A", 2, L"A", 0x2, 3},
        {L"", 2, L"", 0x2 | 0x8, 4},
    };
    RunCases(NameCheckGuildTag, kCases, std::size(kCases));
}

// Script 4 allows 19 for character names and counts each HANGUL character once, so three of them
// leave 16. 0x4 shows when no non-Latin character remains, as with "Rurik" or with the ideograph
// that script 4 replaces.
TEST(GmName, KoreanNames) {
    static const NameCase kCases[] = {
        {HANGUL, 4, HANGUL, 0, 16},
        {L"Rurik", 4, L"Rurik", 0x4, 14},
        {HANGUL L"2", 4, HANGUL L"2", 0, 15},
        {L"Kim " HANGUL, 4, L"Kim " HANGUL, 0, 12},
        {HANGUL L" ", 4, L"\uD64D\uAE38\uB3D9#", 0x10, 15},
        {L"" NINE, 4, L"#", 0x10 | 0x2 | 0x4, 18},
        {L"", 4, L"", 0x2 | 0x4, 19},
    };
    RunCases(NameCheckCharacter, kCases, std::size(kCases));
    // In tags under script 4, each character also counts once: "a" plus two more leaves 1 of 4.
    static const NameCase kTags[] = {
        {L"\uD64D1", 4, L"\uD64D#", 0x20, 2},
        {L"a\uD64DB", 4, L"a\uD64DB", 0, 1},
        {L"\uD64D \uAE38", 4, L"\uD64D#\uAE38", 0x40, 1},
    };
    RunCases(NameCheckGuildTag, kTags, std::size(kTags));
}

// Script 0 allows 16 and counts an ideograph as 2 and a Latin letter as 1. Eight ideographs fill
// it exactly, and "Ab" plus one ideograph uses 4 and leaves 12. GB_ONLY passes under script 0 and
// is replaced under script 1; BIG5_ONLY does the reverse.
TEST(GmName, ChineseNamesCountIdeographsTwice) {
    static const NameCase kCases[] = {
        {ONE_TO_EIGHT, 0, ONE_TO_EIGHT, 0, 0},
        {ONE_TO_EIGHT NINE, 0, ONE_TO_EIGHT L"#", 0x1, 0},
        {L"Ab\u4E00", 0, L"Ab\u4E00", 0, 12},
        {L"Abcd", 0, L"Abcd", 0x4, 12},
        {L"A\u4E00 B", 0, L"A\u4E00#B", 0x40, 11},
        {L"\u4E003", 0, L"\u4E00#", 0x20 | 0x2, 13},
        {L"\u4E00", 0, L"\u4E00", 0x2, 14},
        {L"\u4E00" GB_ONLY, 0, L"\u4E00" GB_ONLY, 0, 12},
        {L"\u4E00" BIG5_ONLY, 0, L"\u4E00#", 0x10 | 0x2, 13},
        {L"\u4E00" BIG5_ONLY, 1, L"\u4E00" BIG5_ONLY, 0, 12},
        {L"\u4E00" GB_ONLY, 1, L"\u4E00#", 0x10, 13},
        {L"Abc", 1, L"Abc", 0x4, 13},
        {L"", 0, L"", 0x2 | 0x4, 16},
    };
    RunCases(NameCheckCharacter, kCases, std::size(kCases));
    // Tags count every character once against the limits, twice for what remains.
    static const NameCase kTags[] = {
        {L"\u4E00\u4E8C\u4E09\u56DB", 0, L"\u4E00\u4E8C\u4E09\u56DB", 0, 0},
        {L"\u4E00\u4E8C\u4E09\u56DB\u4E94", 0, L"\u4E00\u4E8C\u4E09\u56DB#", 0x1, 0},
        {L"a\u4E00", 0, L"a\u4E00", 0, 1},
    };
    RunCases(NameCheckGuildTag, kTags, std::size(kTags));
}

TEST(GmName, JapaneseNames) {
    static const NameCase kCases[] = {
        {L"\u5C71\u7530\u3055\u3093", 3, L"\u5C71\u7530\u3055\u3093", 0, 8},
        {L"\u30BF\u30ED\u30FC", 3, L"\u30BF\u30ED\u30FC", 0, 10},
        {L"\u30FC\u30BF\u30ED", 3, L"#\u30BF\u30ED", 0x10, 10},
        {L"\u30BF\u30ED\u30FB", 3, L"\u30BF\u30ED#", 0x10, 10},
        {L"\u30BF\u30FB\u30ED", 3, L"\u30BF\u30FB\u30ED", 0, 10},
        {L"Taro", 3, L"Taro", 0x4, 12},
        {L"Ta\u30ED", 3, L"Ta\u30ED", 0, 12},
        {L"\u5C71 \u7530", 3, L"\u5C71#\u7530", 0x40, 11},
        {L"\u5C71" BIG5_ONLY L"\u7530", 3, L"\u5C71#\u7530", 0x10, 11},
        {L"\u5C71\uD64D\u7530", 3, L"\u5C71#\u7530", 0x10, 11},
    };
    RunCases(NameCheckCharacter, kCases, std::size(kCases));
}

TEST(GmName, InputLongerThanTheBuffer) {
    // A buffer of 5 holds 4 characters and the terminator; the cut text gets 0x1 as well as 0x8
    // for the missing space.
    Checked r = Check(NameCheckCharacter, L"Rurik Stone", 2, 5);
    EXPECT_EQ(L"Ruri", r.text);
    EXPECT_EQ(0x1u | 0x8u, r.flags);
    EXPECT_EQ(14u, r.remaining);
    // Cut to the buffer, then marked from the end to the maximum.
    r = Check(NameCheckCharacter, ONE_TO_EIGHT NINE NINE, 0, 11);
    EXPECT_EQ(ONE_TO_EIGHT L"##", r.text);
    EXPECT_EQ(0x1u, r.flags);
    r = Check(NameCheckGuildTag, L"abcdef", 2, 2);
    EXPECT_EQ(L"a", r.text);
    EXPECT_EQ(0x1u, r.flags);
}

// Scripts 0 to 4 are known, and script 5 yields 0 for every flag set and limit. Character and
// guild names share flag sets and minimums; only the maximums of scripts 2 and 4 differ, 19
// against 31.
TEST(GmName, KindTables) {
    static const uint32_t kCharacterFlags[] = {0x77, 0x77, 0x3B, 0x77, 0x17};
    static const uint32_t kCharacterLengths[][2] = {{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}};
    static const uint32_t kGuildLengths[][2] = {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}};
    for (uint32_t script = 0; script < 6; ++script) {
        SCOPED_TRACE(script);
        bool known = script < 5;
        EXPECT_EQ(known ? kCharacterFlags[script] : 0u, NameGetCharacterFlags(script));
        EXPECT_EQ(known ? kCharacterFlags[script] : 0u, NameGetGuildFlags(script));
        uint32_t minimum = 99, maximum = 99;
        NameGetCharacterLengths(script, &minimum, &maximum);
        EXPECT_EQ(known ? kCharacterLengths[script][0] : 0u, minimum);
        EXPECT_EQ(known ? kCharacterLengths[script][1] : 0u, maximum);
        NameGetGuildLengths(script, &minimum, &maximum);
        EXPECT_EQ(known ? kGuildLengths[script][0] : 0u, minimum);
        EXPECT_EQ(known ? kGuildLengths[script][1] : 0u, maximum);
        NameGetTagLengths(script, &minimum, &maximum);
        EXPECT_EQ(known ? 2u : 0u, minimum);
        EXPECT_EQ(known ? 4u : 0u, maximum);
    }
    // The tag flag set takes no script.
    EXPECT_EQ(0x73u, NameGetTagFlags());
}

// Each territory maps to a list of name scripts and exactly one tag script. In every row here the
// list ends with script 2, and territory 0xFFFFFFFF gets script 2 alone.
TEST(GmName, ScriptsByTerritory) {
    static const struct {
        uint32_t territory;
        std::vector<uint32_t> names;
        uint32_t tag;
    } kCases[] = {
        {0, {2}, 2},    {1, {4, 2}, 4}, {2, {2}, 2}, {3, {1, 2}, 1}, {4, {3, 2}, 3},
        {5, {0, 2}, 0}, {6, {0, 2}, 0}, {7, {2}, 2}, {0xFFFFFFFF, {2}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.territory);
        uint32_t count = 99;
        const uint32_t* scripts = NameGetScripts(c.territory, &count);
        EXPECT_EQ(c.names, std::vector<uint32_t>(scripts, scripts + count));
        scripts = NameGetTagScripts(c.territory, &count);
        ASSERT_EQ(1u, count);
        EXPECT_EQ(c.tag, scripts[0]);
    }
}

// NameValidate rewrites the name in place. It trims leading and trailing whitespace of the six
// kinds shown, joins inner runs into one space, and makes the first ASCII letter of each word
// upper case and the rest lower case. Result 27 comes for a normalized name under two characters.
TEST(GmName, Validate) {
    static const struct {
        const wchar_t* in;
        const wchar_t* out;
        uint32_t result;
    } kCases[] = {
        {L"  rURIK   sTONE  ", L"Rurik Stone", 0},
        {L"\t ab\r\n\v\fcD\n", L"Ab Cd", 0},
        {L"a", L"A", 27},
        {L"   b   ", L"B", 27},
        {L"", L"", 27},
        {L"ab", L"Ab", 0},
        {L"\u00E9LAN x", L"\u00E9lan X", 0},  // only ASCII letters change case
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        std::wstring name = c.in;
        EXPECT_EQ(c.result, NameValidate(name.data()));
        EXPECT_EQ(std::wstring(c.out), std::wstring(name.c_str()));
    }
}

// The address is lower-cased. Result 27 marks a missing part: nothing before '@', or no dot in the
// domain unless flag 0x2 is set. Result 28 marks a character out of place, replaced by '#'. Result
// 30 marks an address that does not fit with its terminator: 17 characters need 18. A bad
// character together with a missing part gives 27, as in the backslash row without flag 0x4.
TEST(GmName, Email) {
    static const struct {
        const wchar_t* in;
        uint32_t size;
        uint32_t flags;
        const wchar_t* out;
        uint32_t result;
    } kCases[] = {
        {L"rurik@example.com", 64, 0, L"rurik@example.com", 0},
        {L"Rurik.Stone@Example.COM", 64, 0, L"rurik.stone@example.com", 0},
        {L"r_u-r+i9k@ex-ample.co.uk", 64, 0, L"r_u-r+i9k@ex-ample.co.uk", 0},
        {L"@example.com", 64, 0, L"@example.com", 27},
        {L"rurik@example", 64, 0, L"rurik@example", 27},
        {L"rurik@example", 64, 0x2, L"rurik@example", 0},
        {L"rurik@@example.com", 64, 0, L"rurik@#example.com", 28},
        {L"rurik@ex@ample.com", 64, 0, L"rurik@ex#ample.com", 28},
        {L"rurik.@example.com", 64, 0, L"rurik.#example.com", 28},
        {L"rurik@.example.com", 64, 0, L"rurik@#example.com", 28},
        {L"rurik@example..com", 64, 0, L"rurik@example.#com", 28},
        {L"rurik@exa+mple.com", 64, 0, L"rurik@exa#mple.com", 28},
        {L"rurik@example.com.", 64, 0, L"rurik@example.com#", 28},
        {L"rurik@example.com-", 64, 0, L"rurik@example.com#", 28},
        {L"ru rik@example.com", 64, 0, L"ru#rik@example.com", 28},
        {L"rurik@example.co\u00E9", 64, 0, L"rurik@example.co#", 28},
        {L"rurik\\example.com", 64, 0x4, L"rurik\\example.com", 0},
        {L"ru;rik@example.com", 64, 0x4, L"ru;rik@example.com", 0},
        {L"rurik\\example.com", 64, 0, L"rurik#example.com", 27},
        {L"rurik@example.com", 10, 0, L"rurik@exa", 30},
        {L"rurik@example.com", 17, 0, L"rurik@example.co", 30},
        {L"rurik@example.com", 18, 0, L"rurik@example.com", 0},
        {L"", 2, 0, L"", 27},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        std::wstring out(c.size, L'?');
        EXPECT_EQ(c.result, NameCheckEmail(out.data(), c.in, c.size, c.flags));
        EXPECT_EQ(std::wstring(c.out), std::wstring(out.c_str()));
    }
}

// Typed text has no bound: longer than the copy kept on the stack, with a
// buffer that takes it and with one that does not.
TEST(GmName, LongEmail) {
    // 300 letters plus "@example.com" make 312 characters.
    std::wstring local(300, L'a');
    std::wstring in = local + L"@example.com";
    std::wstring out(400, L'?');
    EXPECT_EQ(0u, NameCheckEmail(out.data(), in.c_str(), 400, 0));
    EXPECT_EQ(in, std::wstring(out.c_str()));
    std::wstring small(200, L'?');
    // A buffer of 200 keeps 199 letters and a terminator and returns 30.
    EXPECT_EQ(30u, NameCheckEmail(small.data(), in.c_str(), 200, 0));
    EXPECT_EQ(std::wstring(199, L'a'), std::wstring(small.c_str()));
    std::wstring exact(in.size() + 1, L'?');
    // An exact fit needs one slot beyond the length for the terminator; passing the bare length
    // gives 30.
    EXPECT_EQ(0u, NameCheckEmail(exact.data(), in.c_str(), uint32_t(exact.size()), 0));
    EXPECT_EQ(30u, NameCheckEmail(exact.data(), in.c_str(), uint32_t(in.size()), 0));
}

// Every code below 0x180 is checked. Only lower-case ASCII letters, digits and + - . @ _ pass, so
// upper-case letters fail even though NameCheckEmail lowers them, and flag 0x4 adds ';' and the
// backslash.
TEST(GmName, EmailCharacters) {
    for (uint32_t ch = 0; ch < 0x180; ++ch) {
        SCOPED_TRACE(ch);
        bool plain = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' ||
                     ch == '@' || ch == '_';
        EXPECT_EQ(plain, NameIsEmailChar(ch, 0));
        EXPECT_EQ(plain || ch == ';' || ch == '\\', NameIsEmailChar(ch, 0x4));
    }
}

// Each misuse ends the process with exit code 1 and output naming GmName.cpp: a buffer of 1 for a
// name or an address, the unknown script 5, and a null input.
TEST(GmNameDeathTest, Misuse) {
    wchar_t out[8];
    uint32_t flags = 0, remaining = 0;
    EXPECT_EXIT(NameCheckCharacter(out, L"Ab", 1, 2, &flags, &remaining), testing::ExitedWithCode(1), "GmName.cpp");
    EXPECT_EXIT(NameCheckGuild(out, L"Ab", 8, 5, &flags, &remaining), testing::ExitedWithCode(1), "GmName.cpp");
    EXPECT_EXIT(NameCheckGuildTag(out, nullptr, 8, 2, &flags, &remaining), testing::ExitedWithCode(1),
                "GmName.cpp");
    EXPECT_EXIT(NameCheckEmail(out, L"a@b.c", 1, 0), testing::ExitedWithCode(1), "GmName.cpp");
}

}  // namespace
