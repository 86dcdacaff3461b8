/*
 * Tests the client's watchable-match list and feat lists by feeding hand-built server records
 * straight to the message handlers, then checking what the getters return, which broadcasts are
 * heard and which lines are logged. The fixture records each of the two list broadcasts in a
 * shared static vector. Take hands them over and clears them, so each check sees only what
 * followed the previous one. Requests go nowhere without a game connection, so Sent counts the
 * logged drop lines for a message id. TimeOverrideAdvance moves the clock, so the cache windows
 * can be probed right at their edges.
 */
#include "FrBroadcast.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
#include "MsnTestSupport.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace MissionMsg;

namespace {

// The watchable matches and the feat lists, without a game connection:
// each message the client asks for is dropped with a line naming its id.
class MsCliLists : public MsnTest {
protected:
    // Static because Receive is registered as a plain function and can reach no fixture object; an
    // observed-matches event is kept as its code alone, a feat-list event as its code, feat and
    // category.
    static inline std::vector<std::vector<uint32_t>> heard;  // code, then the payload's words

    // Only the feat-list payload is read, through FrWParam with the event's descriptor; the
    // matches event carries nothing the tests compare.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::vector<uint32_t> h = {code};
        if (code == kMsCliEventFeatList.code) {
            const MsCliFeatListEvent* e = FrWParam(kMsCliEventFeatList, wparam);
            h.insert(h.end(), {e->feat, e->category});
        }
        heard.push_back(h);
    }
    void SetUp() override {
        MsnTest::SetUp();
        // Cleared before registering, so events left over from an earlier test cannot be counted
        // here.
        heard.clear();
        FrRegisterBroadcast(Receive, kMsCliEventObservedMatches.code);
        FrRegisterBroadcast(Receive, kMsCliEventFeatList.code);
    }
    void TearDown() override {
        // Unregisters in the reverse order of SetUp, and clears again so no event outlives the
        // test.
        FrUnregisterBroadcast(Receive, kMsCliEventFeatList.code);
        FrUnregisterBroadcast(Receive, kMsCliEventObservedMatches.code);
        heard.clear();
        MsnTest::TearDown();
    }
    static MsCli::CContext* Context() { return static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)); }
    // Erases each matching line as it counts it, so a second call counts only the drops logged
    // since the first; with id 0x96 the text searched is "message 0x96 dropped", matched anywhere
    // in a line.
    uint32_t Sent(uint32_t id) {
        wchar_t text[64];
        swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
        uint32_t n = 0;
        for (auto at = lines.begin(); at != lines.end();) {
            if (at->find(text) != std::wstring::npos) {
                ++n;
                at = lines.erase(at);
            } else {
                ++at;
            }
        }
        return n;
    }
    // Copies and then clears, so each EXPECT on Take compares only the broadcasts since the last
    // Take or clear.
    std::vector<std::vector<uint32_t>> Take() {
        auto out = heard;
        heard.clear();
        return out;
    }

    // Per the expectations below, bit 0x1 of flags becomes flagA and bit 0x2 flagB; g2 takes first
    // and g3 to g9 take first + 1 to first + 7.
    struct Team {
        uint32_t flags;
        uint32_t first;  // g2 to g9 are first, first + 1 ...
        std::wstring name;
    };
    // Header fields 1 to 6 are id, id + 2, ... id + 6, so Match(500, ...) gives 500, 502, 503,
    // 504, 505, 506; the team count defaults to teams.size(), and a larger count tests the
    // handler's refusal.
    static void Match(uint32_t id, const std::vector<Team>& teams, uint32_t count = ~0u) {
        MsCliRecord r(k1A2);
        r.U32(1, id).U32(2, id + 2).U32(3, id + 3).U32(4, id + 4).U32(5, id + 5).U32(6, id + 6);
        r.U32(7, count == ~0u ? uint32_t(teams.size()) : count);
        // Stride between team groups: from a group's first word (field 8) to its name (field 17),
        // plus 96 bytes of room for the name.
        const uint32_t group = GameMsgFieldOffset(k1A2, 17) + 96 - GameMsgFieldOffset(k1A2, 8);
        // MsCliRecord sets only the header fields, so the full record is copied into a buffer and
        // the team groups are written into it raw.
        std::vector<uint8_t> bytes(GameMsgRecordSize(k1A2));
        memcpy(bytes.data(), r.Data(), bytes.size());
        for (size_t i = 0; i < teams.size(); ++i) {
            uint8_t* at = bytes.data() + GameMsgFieldOffset(k1A2, 8) + i * group;
            uint32_t words[9] = {teams[i].flags};
            for (uint32_t k = 1; k < 9; ++k)
                words[k] = teams[i].first + k - 1;
            memcpy(at, words, sizeof words);
            const std::wstring& name = teams[i].name;
            // The name is copied with its terminator but capped at 48 characters, so an overlong
            // name reaches the handler cut and unterminated.
            memcpy(at + GameMsgFieldOffset(k1A2, 17) - GameMsgFieldOffset(k1A2, 8), name.c_str(),
                   std::min<size_t>(name.size() + 1, 48) * sizeof(wchar_t));
        }
        // Matches from 0x1A2 only go to a pending list; nothing is readable until Complete.
        MsCliOnMsg1A2(bytes.data(), nullptr);
    }
    static void Complete() { MsCliOnMsg1A3(MsCliRecord(k1A3).Data(), nullptr); }

    static void Feat(uint32_t a, uint32_t b, uint32_t index, const std::wstring& text,
                     const std::vector<std::wstring>& extras = {}, uint32_t count = ~0u) {
        MsCliRecord r(k197);
        // Field 2 is 40 + index and field 5 is 1000 + index, so index 2 reads back as value 42 and
        // number 1002.
        r.U32(1, a).U32(2, 40 + index).U32(3, b).U32(4, index).U32(5, 1000 + index).Text(6, text);
        r.U32(7, count == ~0u ? uint32_t(extras.size()) : count);
        std::vector<uint8_t> bytes(GameMsgRecordSize(k197));
        memcpy(bytes.data(), r.Data(), bytes.size());
        // Extras are copied whole, 40 bytes apart from field 8; the handler bounds each one
        // itself, as the 19-character result below shows.
        for (size_t i = 0; i < extras.size(); ++i)
            memcpy(bytes.data() + GameMsgFieldOffset(k197, 8) + i * 40, extras[i].c_str(),
                   (extras[i].size() + 1) * sizeof(wchar_t));
        MsCliOnMsg197(bytes.data(), nullptr);
    }
    // A 0x198 record for the pair (a, b) completes that feat list and announces it.
    static void FeatsDone(uint32_t a, uint32_t b) {
        MsCliOnMsg198(MsCliRecord(k198).U32(1, a).U32(2, b).Data(), nullptr);
    }
};

TEST_F(MsCliLists, MatchesArriveWholeWithTheirTeams) {
    Match(500, {{0x1, 10, L"Red"}, {0x2, 20, L"Blue team with a name that runs past its field's room"}});
    Match(600, {});
    // 0x1A2 alone publishes nothing; the pending matches wait for the 0x1A3 that closes the list.
    EXPECT_EQ(0u, MsCliGetObservedMatchCount());  // not before the list is complete
    EXPECT_EQ(nullptr, MsCliFindObservedMatch(500));
    Complete();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kMsCliEventObservedMatches.code}}), Take());
    ASSERT_EQ(2u, MsCliGetObservedMatchCount());
    const MsCliObservedMatch* m = MsCliGetObservedMatch(0);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(m, MsCliFindObservedMatch(500));
    const uint32_t header[] = {500, 502, 503, 504, 505, 506, 2};
    // Relies on the observed match beginning with its seven header words in record order, the last
    // being the team count.
    EXPECT_EQ(0, memcmp(header, m, sizeof header));
    const MsCliObservedTeam& red = m->teams[0];
    // Flags 0x1 gives flagA 1 and flagB 0; first = 10 gives g2 = 10 and g3 to g9 = 11 to 17.
    EXPECT_EQ((std::vector<uint32_t>{10, 1, 0, 11, 12, 13, 14, 15, 16, 17}),
              (std::vector<uint32_t>{red.g2, red.flagA, red.flagB, red.g3, red.g4, red.g5, red.g6, red.g7, red.g8,
                                     red.g9}));
    EXPECT_STREQ(L"Red", red.name);
    EXPECT_EQ(0u, m->teams[1].flagA);
    EXPECT_EQ(1u, m->teams[1].flagB);
    // Of the 48 characters copied, the handler keeps the first 47 and terminates them.
    EXPECT_STREQ(L"Blue team with a name that runs past its field'", m->teams[1].name);
    const MsCliObservedMatch* empty = MsCliGetObservedMatch(1);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->teamCount);
    const MsCliObservedTeam zero = {};
    // A match listed without teams still has both team slots, zeroed.
    EXPECT_EQ(0, memcmp(&zero, &empty->teams[0], sizeof zero));
    EXPECT_EQ(0, memcmp(&zero, &empty->teams[1], sizeof zero));
    EXPECT_EQ(nullptr, MsCliGetObservedMatch(2));
    EXPECT_EQ(nullptr, MsCliFindObservedMatch(700));

    // A complete list without any match empties the list and still tells.
    Complete();
    // Complete without a Match before it publishes an empty list and still broadcasts.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kMsCliEventObservedMatches.code}}), Take());
    EXPECT_EQ(0u, MsCliGetObservedMatchCount());
    EXPECT_EQ(nullptr, MsCliFindObservedMatch(500));
    EXPECT_TRUE(lines.empty());
}

TEST_F(MsCliLists, MatchesWithMoreThanTwoTeamsAreRefused) {
    Match(500, {{0, 1, L"A"}}, 3);
    // A count above 2 drops the match; the following Complete publishes none.
    ExpectOneLine(L"MsCliOnMsg1A2(): 3 teams, more than 2");
    Complete();
    EXPECT_EQ(0u, MsCliGetObservedMatchCount());
}

// The list stands 15 s after it was asked for: a refresh then broadcasts
// the cached list instead of asking again.
TEST_F(MsCliLists, RefreshAsksAgainOnlyAfterFifteenSeconds) {
    MsCliRefreshObservedMatches();
    EXPECT_EQ(1u, Sent(0x96));
    static const struct {
        uint32_t advance;
        bool asked;
    } kSteps[] = {{14000, false}, {999, false}, {1, true}, {0, false}, {15000, true}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.advance);
        TimeOverrideAdvance(s.advance);
        heard.clear();
        MsCliRefreshObservedMatches();
        EXPECT_EQ(s.asked ? 1u : 0u, Sent(0x96));
        const std::vector<std::vector<uint32_t>> expected =
            s.asked ? std::vector<std::vector<uint32_t>>{}
                    : std::vector<std::vector<uint32_t>>{{kMsCliEventObservedMatches.code}};
        // An ask broadcasts nothing until the server answers; a cached refresh broadcasts at once.
        EXPECT_EQ(expected, Take());
    }
}

TEST_F(MsCliLists, ObservingAMatchOfTheListAsksTheServer) {
    Match(42, {});
    Complete();
    MsCliRequestObserveMatch(42);
    EXPECT_EQ(1u, Sent(0x94));
}

// The window keeps the player's choice while the server's next list
// replaces the one it showed: a match the new list dropped, or one never
// listed, is not asked for and says so; one still listed is.
TEST_F(MsCliLists, ObservingAMatchTheListNoLongerHoldsIsRefused) {
    Match(42, {});
    Match(43, {});
    Complete();
    Match(43, {});
    Complete();
    // Drops the lines the two lists left, so each case sees only its own.
    lines.clear();
    static const struct {
        uint32_t match;
        uint32_t sent;
    } kCases[] = {{42, 0}, {7, 0}, {43, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.match);
        MsCliRequestObserveMatch(c.match);
        EXPECT_EQ(c.sent, Sent(0x94));
        wchar_t line[96];
        swprintf(line, 96, L"MsCliRequestObserveMatch(): match %u is not in the list; not asked for", c.match);
        // One refusal line when nothing was sent, none when the request went out.
        EXPECT_EQ((std::vector<std::wstring>(1 - c.sent, line)), lines);
        lines.clear();
    }
}

TEST_F(MsCliLists, FeatEntriesKeepTheirTextsInOneBlock) {
    Feat(300, 7, 2, L"Main", {L"One", L"Two", L"An extra of more than 19 chars"});
    Feat(300, 7, 0, L"Alone");
    const MsCliFeatEntry* e = MsCliGetFeatEntry(300, 7, 2);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ((std::vector<uint32_t>{300, 42, 7, 2, 1002, 3}),
              (std::vector<uint32_t>{e->a, e->value, e->b, e->index, e->number, e->extraCount}));
    EXPECT_STREQ(L"Main", e->text);
    EXPECT_STREQ(L"One", e->extras[0]);
    EXPECT_STREQ(L"Two", e->extras[1]);
    // The handler keeps at most 19 characters of an extra.
    EXPECT_STREQ(L"An extra of more th", e->extras[2]);
    for (uint32_t i = 3; i < kMsCliFeatExtraTexts; ++i)
        EXPECT_EQ(nullptr, e->extras[i]);
    // One block: each text follows the one before and its terminator.
    EXPECT_EQ(e->text + 5, e->extras[0]);
    EXPECT_EQ(e->extras[0] + 4, e->extras[1]);

    const MsCliFeatEntry* alone = MsCliGetFeatEntry(300, 7, 0);
    ASSERT_NE(nullptr, alone);
    EXPECT_STREQ(L"Alone", alone->text);
    EXPECT_EQ(0u, alone->extraCount);
    for (const wchar_t* extra : alone->extras)
        EXPECT_EQ(nullptr, extra);
    // Lookups need a, b and index all to match; swapping a and b finds nothing.
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(300, 7, 1));  // none came for it
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(300, 7, 3));
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(300, 8, 0));
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(7, 300, 0));

    Feat(300, 7, 0, L"Nine", {}, 9);
    ExpectOneLine(L"MsCliOnMsg197(): 9 extra texts, more than 8");
    // A refused entry leaves the one already held at that index.
    EXPECT_STREQ(L"Alone", MsCliGetFeatEntry(300, 7, 0)->text);
}

// The detail window shows each extra text as a plain text argument: an
// entry with one holding a character below U+000A is refused, and the list
// it would have joined, complete or not, keeps what it holds.
TEST_F(MsCliLists, FeatEntriesWithAnExtraTextAnArgumentCannotCarryAreRefused) {
    static const struct {
        const char* what;
        uint32_t index;
        std::vector<std::wstring> extras;
        const wchar_t* line;
    } kCases[] = {
        {"first extra, U+0001 inside", 1, {std::wstring(L"O") + wchar_t(1) + L"ne"},
         L"MsCliOnMsg197(6, 2): extra text 1 holds a character below U+000A"},
        {"second extra, U+0009 first", 0, {L"One", std::wstring(1, wchar_t(9)) + L"Two"},
         L"MsCliOnMsg197(6, 2): extra text 2 holds a character below U+000A"},
    };
    Feat(6, 2, 0, L"Held", {L"Kept"});
    FeatsDone(6, 2);
    // Drops the completion broadcast so each case can expect silence.
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Feat(6, 2, c.index, L"Bad", c.extras);
        ExpectOneLine(c.line);
        EXPECT_TRUE(Take().empty());
        const MsCliFeatEntry* e = MsCliGetFeatEntry(6, 2, 0);
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ(L"Held", e->text);
        ASSERT_EQ(1u, e->extraCount);
        EXPECT_STREQ(L"Kept", e->extras[0]);
        // The refused index-1 entry is not added, and the bad index-0 entry did not replace
        // "Held".
        EXPECT_EQ(nullptr, MsCliGetFeatEntry(6, 2, 1));
    }
}

TEST_F(MsCliLists, FeatListsCompleteAndBeginAnew) {
    Feat(5, 1, 0, L"First");
    Feat(5, 1, 1, L"Second");
    FeatsDone(5, 1);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kMsCliEventFeatList.code, 5, 1}}), Take());
    ASSERT_NE(nullptr, MsCliGetFeatEntry(5, 1, 1));

    // Completed twice: empty.
    FeatsDone(5, 1);
    // A second completion with no entries between them finds the list empty, yet still announces
    // it.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kMsCliEventFeatList.code, 5, 1}}), Take());
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(5, 1, 0));
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(5, 1, 1));

    // An entry after completion begins a new listing.
    Feat(5, 1, 0, L"Anew");
    FeatsDone(5, 1);
    Feat(5, 1, 1, L"Later");
    // "Later", arriving after the completion, began a new listing that dropped "Anew".
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(5, 1, 0));
    EXPECT_STREQ(L"Later", MsCliGetFeatEntry(5, 1, 1)->text);

    // A list never begun is not announced.
    Take();
    FeatsDone(6, 1);
    // No entry ever came for (6, 1), so its completion is not broadcast.
    EXPECT_TRUE(Take().empty());
}

// A list completed less than a minute ago is announced again at once;
// otherwise the server is asked.
TEST_F(MsCliLists, FeatRequestsUseAListForAMinute) {
    MsCliRequestFeatList(9, 2);
    EXPECT_EQ(1u, Sent(0x93));
    Feat(9, 2, 0, L"Entry");
    MsCliRequestFeatList(9, 2);  // not complete yet
    // While the list is incomplete the cache does not answer; the server is asked again.
    EXPECT_EQ(1u, Sent(0x93));
    FeatsDone(9, 2);
    Take();
    static const struct {
        uint32_t advance;
        bool asked;
    } kSteps[] = {{59999, false}, {1, true}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.advance);
        TimeOverrideAdvance(s.advance);
        MsCliRequestFeatList(9, 2);
        EXPECT_EQ(s.asked ? 1u : 0u, Sent(0x93));
        const std::vector<std::vector<uint32_t>> expected =
            s.asked ? std::vector<std::vector<uint32_t>>{}
                    : std::vector<std::vector<uint32_t>>{{kMsCliEventFeatList.code, 9, 2}};
        EXPECT_EQ(expected, Take());
    }
}

TEST_F(MsCliLists, ResetEmptiesMatchesAndFeats) {
    Match(1, {});
    Complete();
    Match(2, {});
    Feat(1, 1, 0, L"F");
    // Sets the request time and leaves match 2 pending, so the reset must clear both.
    MsCliRefreshObservedMatches();
    MsCliReset(Context());
    EXPECT_EQ(0u, MsCliGetObservedMatchCount());
    EXPECT_TRUE(Context()->observe.pending.Empty());
    EXPECT_EQ(0u, Context()->observe.byId.Count());
    EXPECT_EQ(0u, Context()->observe.requestTime);
    EXPECT_EQ(0u, Context()->feats.Count());
    EXPECT_EQ(nullptr, MsCliGetFeatEntry(1, 1, 0));
}

}  // namespace
