/*
 * Tests the person-notice gatherer against a recording show proc. Each set call files a name under
 * a key name and a kind, and GmPersonUpdate releases one chat line per record once two seconds
 * have run. Expected lines are built from GmPersonLineText wrapped in an outer text chosen by
 * kind. The tests compare word lists rather than raw encodings. Each test starts from a fresh list
 * with a text context installed.
 */
#include "EncodedWords.h"
#include "GmPerson.h"
#include "LogLines.h"
#include "Mem.h"
#include "Prop.h"
#include "TextApi.h"
#include "TextLocal.h"
#include <gtest/gtest.h>
#include <new>
#include <vector>

// Person notices: names gathered per person, one chat line after the delay.
namespace {

std::vector<Words> s_lines;
// Stands in for the chat output: every line must arrive on channel 10, and lines are kept as words
// in arrival order.
void Record(uint32_t channel, const uint16_t* text) {
    EXPECT_EQ(10u, channel);
    s_lines.push_back(WordsOf(text));
}

Words Line(uint32_t kind, const wchar_t* name, const wchar_t* second, const wchar_t* third) {
    return WordsOf(GmPersonLineText(kind, name, second, third));
}
// Kind 0 wraps the inner text in string 70171 and any other kind in 70172, passed as argument 10.
Words Outer(uint32_t kind, const uint16_t* inner) { return WordsOf(TextEncodeStringArgs(kind ? 70172 : 70171, 10, inner, 0)); }

class GmPerson : public testing::Test {
protected:
    void SetUp() override {
        // The text functions read their context from this slot; it is zero-filled so no state from
        // another test carries over.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        s_lines.clear();
        GmPersonSetShowProc(Record);
        GmPersonShutdown();  // a list an earlier test's game context left
        GmPersonCreate();
    }
    void TearDown() override {
        GmPersonShutdown();
        GmPersonSetShowProc(nullptr);
        PropSet(kPropSlotText, nullptr);
    }
};

// Which names the line repeats.
TEST_F(GmPerson, LineTexts) {
    static const struct {
        const char* what;
        const wchar_t *second, *third;
        uint32_t text;
        std::vector<const wchar_t*> args;
    } kCases[] = {
        {"the name alone", L"", L"", 70167, {}},
        {"a second name", L"Ada Char", L"", 70168, {L"Ada Char"}},
        {"second and third", L"Ada Char", L"Guild Ada", 70169, {L"Ada Char", L"Guild Ada"}},
        {"third equal to second", L"Ada Char", L"ada char", 70168, {L"Ada Char"}},
        {"second equal to the name", L"ADA", L"Guild Ada", 70170, {L"Guild Ada"}},
        {"second and third equal to the name", L"ada", L"Ada", 70167, {}},
        {"third alone", L"", L"Guild Ada", 70170, {L"Guild Ada"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Argument 7 always carries the key name, and 8 and 9 carry the names that survive
        // de-duplication. The argument count therefore follows the case, as in "third equal to
        // second", which keeps only 8.
        const uint16_t* inner = c.args.empty()       ? TextEncodeStringArgs(c.text, 7, L"Ada", 0)
                                : c.args.size() == 1 ? TextEncodeStringArgs(c.text, 7, L"Ada", 8, c.args[0], 0)
                                                     : TextEncodeStringArgs(c.text, 7, L"Ada", 8, c.args[0], 9, c.args[1], 0);
        EXPECT_EQ(Outer(0, inner), Line(0, L"Ada", c.second, c.third));
    }
    EXPECT_EQ(Outer(1, TextEncodeStringArgs(70167, 7, L"Ada", 0)), Line(1, L"Ada", L"", L""));
}

// Events within the delay make one line; a later event a new record.
TEST_F(GmPerson, NamesGatherForTwoSeconds) {
    ASSERT_TRUE(GmPersonSetSecondName(L"Ada Char", L"Ada"));
    GmPersonUpdate(1.5f);
    EXPECT_TRUE(s_lines.empty());
    ASSERT_TRUE(GmPersonSetThirdName(L"Guild Ada", L"ADA"));  // the same person
    GmPersonUpdate(0.4f);
    EXPECT_TRUE(s_lines.empty());
    // Worked: 1.5 + 0.4 = 1.9 s leaves the record pending, and this 0.1 s reaches 2.0 s. Both
    // names, filed under keys equal apart from case, come out as one line.
    GmPersonUpdate(0.1f);
    ASSERT_EQ(1u, s_lines.size());
    EXPECT_EQ(Line(0, L"Ada", L"Ada Char", L"Guild Ada"), s_lines[0]);
    // A shown record is gone, so more time adds nothing; the next event starts a new record
    // holding only its own name.
    GmPersonUpdate(5.0f);
    EXPECT_EQ(1u, s_lines.size());
    ASSERT_TRUE(GmPersonSetThirdName(L"Guild Ada", L"Ada"));
    GmPersonUpdate(2.0f);
    ASSERT_EQ(2u, s_lines.size());
    EXPECT_EQ(Line(0, L"Ada", L"", L"Guild Ada"), s_lines[1]);
}

TEST_F(GmPerson, KindsAreSeparateRecords) {
    GmPersonSetSecondName(L"Ada Char", L"Ada");
    GmPersonSetSecondNameAlt(L"Ada Other", L"Ada");
    GmPersonSetThirdNameAlt(L"Bo Guild", L"Bo");
    GmPersonUpdate(2.0f);
    // One key name under two kinds gives two separate lines, and lines come out in the order their
    // records were made.
    std::vector<Words> want = {Line(0, L"Ada", L"Ada Char", L""), Line(1, L"Ada", L"Ada Other", L""),
                               Line(1, L"Bo", L"", L"Bo Guild")};
    EXPECT_EQ(want, s_lines);
}

TEST_F(GmPerson, ClearDropsPendingRecordsSilently) {
    GmPersonSetSecondName(L"Ada Char", L"Ada");
    GmPersonClear();
    GmPersonUpdate(3.0f);
    EXPECT_TRUE(s_lines.empty());
}

// Names come from the servers: an empty key name is refused and logged,
// and nothing is stored for it.
TEST_F(GmPerson, EmptyKeyNamesAreRefused) {
    LogLines log;
    EXPECT_FALSE(GmPersonSetSecondName(L"Ada Char", L""));
    EXPECT_FALSE(GmPersonSetThirdNameAlt(L"Ada Char", nullptr));
    EXPECT_FALSE(GmPersonSetSecondNameAlt(nullptr, L"Ada"));
    EXPECT_EQ(1, log.Count(L"GmPersonSetSecondName(): a person without a key name", 2));
    EXPECT_EQ(1, log.Count(L"GmPersonSetThirdNameAlt(): a person without a key name", 2));
    // A missing display name is refused with its own message, distinct from a missing key name.
    EXPECT_EQ(1, log.Count(L"GmPersonSetSecondNameAlt(): a person without a name", 2));
    GmPersonUpdate(3.0f);
    EXPECT_TRUE(s_lines.empty());
}

}  // namespace
