/*
 * Tests the guild transaction store through the fixture's fake client. GuildTransactionBegin
 * checks the player's rank and the argument, sends a request and returns an id, or 0 when it fails
 * at once. Result(id, code) then feeds the outcome back: success becomes a chat line and sometimes
 * a sound, failure goes to the error list, and either way the id is forgotten. The failure,
 * success and type-name text helpers are checked directly as tables. Death tests check that a bad
 * type, a stray argument or a second store aborts.
 */
#include "GuildTestSupport.h"
#include "LogLines.h"

// Guild actions as transactions: what the store sends, which results it
// keeps, and the texts with which it reports them.

namespace {

using namespace GuildTest;

// Every test starts with guild 2 known and the window open; each test sets the player's rank
// itself with Own before it begins a transaction.
class GuildTransaction : public GuildFixture {
protected:
    // Kept as a member so a test can destroy the window and open a new one, which also drops the
    // store it holds.
    HFrame window = 0;
    void SetUp() override {
        GuildFixture::SetUp();
        Guild(2, 1, L"Ours", 40);
        // The window holds the store and hears the results.
        window = OpenWindow();
    }
};

// A failure that names its target has the same word form as any named text, so Failure only gives
// Named a name that fits these tests.
Words Failure(uint32_t id, const wchar_t* name) { return Named(id, name); }

TEST_F(GuildTransaction, ALeaderOnlyActionByAnOfficerFailsAtOnce) {
    Own(2, 1, kGuildRankOfficer);
    // An officer asking for a leader-only promotion gets id 0. The rank check fails before
    // anything is stored, and the text goes straight to the error list instead of waiting for a
    // result.
    EXPECT_EQ(0u, GuildTransactionBegin(kGuildTxPromoteOfficer, uintptr_t(L"Other"), L"Other"));
    ASSERT_EQ(1u, s_errors.size());
    EXPECT_EQ(Failure(619, L"Other"), s_errors[0]);
    EXPECT_TRUE(s_chat.empty());
    // The store has forgotten it: the same id again finds nothing.
    Result(1, 0);
    // Id 1 would be the first id handed out; since nothing was kept, this result produces no chat
    // line.
    EXPECT_TRUE(s_chat.empty());
}

TEST_F(GuildTransaction, AcceptingInvitationsWritesItsLineAndOnlyJoiningPlaysTheSound) {
    static const struct {
        uint32_t kind, type, text;
        std::vector<uint32_t> sounds;
    } kCases[] = {
        {kGuildInviteMembership, kGuildTxAcceptMembership, 1845, {kGuildSoundJoined}},
        {kGuildInviteAlliance, kGuildTxAcceptAlliance, 1846, {}},
    };
    // Chat and sounds are cleared on each pass so one case's output cannot count toward the next.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.text);
        s_chat.clear();
        s_sounds.clear();
        Own(2, 1, kGuildRankLeader);
        // Invite returns the slot of the pending invitation, with 0 meaning none; accepting takes
        // that slot as its argument instead of a name.
        const uint32_t slot = Invite(7, L"Inviters", k.kind);
        ASSERT_NE(0u, slot);
        const uint32_t id = GuildTransactionBegin(k.type, slot, L"Inviters");
        ASSERT_NE(0u, id);
        // Beginning reports nothing; the success line waits for Result.
        EXPECT_TRUE(s_chat.empty());
        Result(id, 0);
        ASSERT_EQ(1u, s_chat.size());
        // Both kinds of acceptance write their line with 10 as the first member of the chat entry.
        EXPECT_EQ(10u, s_chat[0].first);
        EXPECT_EQ(Named(k.text, L"Inviters"), s_chat[0].second);
        // Only the membership case expects a sound, so an empty vector also checks that the
        // alliance case plays none.
        EXPECT_EQ(k.sounds, s_sounds);
        // A second result for the same id is ignored.
        Result(id, 0);
        EXPECT_EQ(1u, s_chat.size());
    }
}

TEST_F(GuildTransaction, FailureTextsByTypeAndCode) {
    // The fallback is text 617 with the type's name id at slot 10 (599 is type 6 in TypeNames),
    // the name at slot 8 and the raw code 8 at slot 1.
    const Words fallback8 = WordsOf(
        TextEncodeStringArgs(617, 10, TextEncodeString(599), 8, L"Name", 1, 8u, 0));
    static const struct {
        uint32_t type, code, text;
    } kNamed[] = {
        {3, 10, 1852}, {3, 19, 643}, {3, 1, 641},  {3, 8, 641},   {3, 11, 641},  {1, 25, 619}, {1, 29, 621},
        {2, 26, 623},  {4, 3, 34372}, {7, 17, 642}, {5, 17, 1835}, {8, 17, 1835}, {6, 3, 1842}, {6, 25, 632},
        {6, 11, 71292}, {9, 12, 629}, {10, 26, 633}, {11, 19, 643}, {13, 26, 635}, {12, 13, 28239},
        {14, 20, 28240}, {15, 20, 28241}, {16, 29, 639}, {17, 25, 1839}, {18, 17, 27928}, {2, 11, 71292},
    };
    // Each (type, code) pair in kNamed maps to its own text with the name filled in. Several codes
    // of type 3 share 641, and types 5 and 8 share 1835 for code 17.
    for (const auto& k : kNamed) {
        SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.code));
        EXPECT_EQ(Named(k.text, L"Name"), WordsOf(GuildTransactionFailureText(k.type, k.code, L"Name")));
    }
    // Type 6 has entries for codes 3, 11 and 25 only, so code 8 takes the fallback that spells out
    // the code.
    EXPECT_EQ(fallback8, WordsOf(GuildTransactionFailureText(6, 8, L"Name")));
    // Type 3 never falls back, whatever the code.
    for (uint32_t code = 0; code < 40; ++code)
        EXPECT_NE(617u, WordsOf(GuildTransactionFailureText(3, code, L"N"))[0]) << code;
}

// A failing result takes the same route as an immediate failure: it goes to the error list, not to
// chat.
TEST_F(GuildTransaction, FailuresReachTheErrorDialog) {
    Own(2, 1, kGuildRankLeader);
    const uint32_t id = GuildTransactionBegin(kGuildTxInviteGuild, uintptr_t(L"Them"), L"Them");
    ASSERT_NE(0u, id);
    // Code 8 on an invite gives the same fallback as type 6 with code 8 above, with the name taken
    // from Begin's third argument.
    Result(id, 8);
    ASSERT_EQ(1u, s_errors.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(617, 10, TextEncodeString(599), 8, L"Them", 1, 8u, 0)), s_errors[0]);
    EXPECT_TRUE(s_chat.empty());
}

TEST_F(GuildTransaction, SuccessTextsCarryTheNameWhenThereIsOne) {
    // Indexed by type; entry 0 only fills the slot, because type 0 has no success text.
    static const uint32_t kTexts[19] = {0,    1836, 1837, 27934, 1846,  1845,  27935, 27932, 27933, 1840,
                                        1841, 1847, 1848, 1849,  27936, 27937, 1851,  27938, 27939};
    for (uint32_t type = 1; type < 19; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Named(kTexts[type], L"N"), WordsOf(GuildTransactionSuccessText(type, L"N")));
        // An empty name gives the bare text, not a named text with an empty name.
        EXPECT_EQ(TextOf(kTexts[type]), WordsOf(GuildTransactionSuccessText(type, L"")));
    }
    // Both ends of the range are checked: types 0 and 19 give null, not a text.
    EXPECT_EQ(nullptr, GuildTransactionSuccessText(0, L"N"));
    EXPECT_EQ(nullptr, GuildTransactionSuccessText(19, L"N"));
}

TEST_F(GuildTransaction, TypeNames) {
    // Unlike the success texts, type 0 has a name id too, so all 19 entries from 0 to 18 are
    // checked.
    static const uint32_t kNames[19] = {100298, 595, 596, 605, 593, 592, 599, 594, 607, 598,
                                        600,    602, 603, 604, 610, 624, 606, 27532, 27533};
    for (uint32_t type = 0; type < 19; ++type)
        EXPECT_EQ(kNames[type], GuildTransactionTypeNameId(type)) << type;
}

// Ids grow and are never reused while the window lives; results of a
// closed window's transactions find nothing in the next one.
TEST_F(GuildTransaction, IdsAreNotReusedAndAReopenedWindowIgnoresOldResults) {
    Own(2, 1, kGuildRankLeader);
    // Two kicks begin before either result, so both ids are pending at once and the second must be
    // larger.
    const uint32_t a = GuildTransactionBegin(kGuildTxKick, uintptr_t(L"A"), L"A");
    const uint32_t b = GuildTransactionBegin(kGuildTxKick, uintptr_t(L"B"), L"B");
    EXPECT_NE(0u, a);
    EXPECT_GT(b, a);
    Result(a, 0);
    ASSERT_EQ(1u, s_chat.size());
    EXPECT_EQ(Named(1851, L"A"), s_chat[0].second);
    // Destroying the window drops its store; the reopened window starts empty, so b's result finds
    // nothing and adds no line.
    FrDestroy(window);
    window = OpenWindow();
    Result(b, 0);
    EXPECT_EQ(1u, s_chat.size());
}

// What goes out: without a game connection each message is dropped with a
// line naming its id.
TEST_F(GuildTransaction, EachTypeSendsItsRequest) {
    // The leader may begin every type, so each case reaches the send step and no case fails the
    // rank check.
    Own(2, 1, kGuildRankLeader);
    const uint32_t slot = Invite(7, L"Inviters", kGuildInviteMembership);
    static const struct {
        uint32_t type;
        bool named;
        uint32_t message;
    } kCases[] = {
        {1, true, 186}, {2, true, 187}, {3, false, 194}, {5, false, 189}, {6, true, 188}, {8, false, 190},
        {9, true, 188}, {10, true, 188}, {11, true, 191}, {12, false, 192}, {13, true, 193}, {15, false, 194},
        {16, true, 196}, {17, true, 198}, {18, true, 198},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.type);
        // A fresh LogLines in each pass counts only the lines that this pass's Begin writes.
        LogLines log;
        // The argument follows the type: named types take a string pointer, types 5 and 8 take the
        // invitation slot, type 12 takes 2, and the rest take 0, which guild-wide actions require.
        const uintptr_t argument = k.named ? uintptr_t(L"Name") : k.type == 5 || k.type == 8 ? slot
                                                                  : k.type == 12            ? 2
                                                                                            : 0;
        GuildTransactionBegin(k.type, argument, L"Name");
        wchar_t line[64];
        swprintf(line, 64, L"no game connection, message 0x%X dropped", k.message);
        // Exactly one drop line with the message id in hex. Several types share a message (188 for
        // types 6, 9 and 10), so the type alone does not decide the id.
        EXPECT_EQ(1, log.Count(line));
    }
}

using GuildTransactionDeathTest = testing::Test;

// The death tests use no fixture and create the store inside the statement, because the abort must
// happen in the child process. The output must contain "GuildTransaction".
TEST_F(GuildTransactionDeathTest, ATypeOutOfRangeIsABrokenInvariant) {
    EXPECT_DEATH(
        {
            GuildTransactionStoreCreate();
            GuildTransactionBegin(19, 0, nullptr);
        },
        "GuildTransaction");
}

// kGuildTxLeave acts on the whole guild, so any nonzero argument breaks the rule that such types
// take 0.
TEST_F(GuildTransactionDeathTest, AnArgumentForTheGuildWideActionsIsABrokenInvariant) {
    EXPECT_DEATH(
        {
            GuildTransactionStoreCreate();
            GuildTransactionBegin(kGuildTxLeave, 1, nullptr);
        },
        "GuildTransaction");
}

// Only one store may exist at a time; creating a second one aborts.
TEST_F(GuildTransactionDeathTest, ASecondStoreIsABrokenInvariant) {
    EXPECT_DEATH(
        {
            GuildTransactionStoreCreate();
            GuildTransactionStoreCreate();
        },
        "GuildTransaction");
}

}  // namespace
