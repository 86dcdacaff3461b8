/*
 * Table-driven checks of the guild window's rules. Each test feeds plain numbers into a Guild rule
 * function and compares the flags, text ids or encoded words it returns: invitation kind and
 * ranks, map and selection, seconds or alliance roles. Tests that read client state first build it
 * with the fixture's Guild, Own, Ally, Member and SetMap helpers, which deliver messages into the
 * guild and map clients created for each test. Text results are compared as word vectors through
 * WordsOf, so argument strings built with TextEncodeStringArgs must match word for word.
 */
#include "GuildTestSupport.h"
#include "ConstTime.h"
#include "ItemName.h"

// The rules that decide what the guild pages show: invitation times and
// buttons, the invite editor's gold, member order, category headers and
// invite rules, the member menu, and the alliance page's buttons.

namespace {

using namespace GuildTest;

// Empty subclass that gives these tests their own suite name while reusing the fixture's per-test
// client setup and teardown.
class GuildRules : public GuildFixture {};

// ---- Invitations ----------------------------------------------------------

TEST_F(GuildRules, GuestInvitationsCountDownFromEightHours) {
    // Each case gives the minutes already elapsed when the invitation arrived and the milliseconds
    // waited since. The table shows whole hours while an hour or more is left (480 - 61 = 419
    // minutes reads as 7 hours), minutes below an hour, zero from 480 on, and a partly waited
    // minute (59999 ms) not counting.
    static const struct {
        uint32_t elapsed, waitedMs;
        GuildRemaining want;
    } kCases[] = {
        {0, 0, {8, 0}},          {61, 0, {7, 0}},       {420, 0, {1, 0}},    {421, 0, {0, 59}},
        {479, 0, {0, 1}},        {480, 0, {0, 0}},      {600, 0, {0, 0}},    {0, 59999, {8, 0}},
        {0, 60000 * 61, {7, 0}}, {420, 60000, {0, 59}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(std::to_string(k.elapsed) + " + " + std::to_string(k.waitedMs));
        // The clock may have wrapped between arrival and now.
        const uint32_t arrival = 0xFFFFFF00u;
        // 0xFFFFFF00 lies 256 ms below the 32-bit limit, so a wait of 256 ms or more makes now
        // smaller than arrival (60000 wraps to 59744). The expected results need the difference
        // taken modulo 2^32.
        GuildRemaining r = GuildInvitationGetExpiry(k.elapsed, arrival, arrival + k.waitedMs);
        EXPECT_EQ(k.want.hours, r.hours);
        EXPECT_EQ(k.want.minutes, r.minutes);
    }
    // With an hour or more left the text is 519 with the hours; under an hour it is 520 with the
    // minutes, zero minutes included.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(519, 1, 7u, 0)), WordsOf(GuildInvitationExpiryText({7, 0})));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(520, 1, 59u, 0)), WordsOf(GuildInvitationExpiryText({0, 59})));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(520, 1, 0u, 0)), WordsOf(GuildInvitationExpiryText({0, 0})));
}

TEST_F(GuildRules, InvitationButtonsByKindRankMapAndSelection) {
    // Kind 0 is alliance, 1 guest and 2 membership, as in the Invite helper. In the membership
    // cases nothing selected or a nonzero marker disables both buttons, while a nonzero pending
    // disables only accept.
    static const struct {
        const char* name;
        uint32_t kind, rank, map, selected, marker, pending;
        bool acceptShown, acceptEnabled, declineShown, declineEnabled;
        const wchar_t* layout;
    } kCases[] = {
        {"alliance, leader", 0, 5, 1, 4, 0, 0, true, true, true, true, L"GuildInvitationList-AcceptDecline"},
        {"alliance, officer", 0, 4, 1, 4, 0, 0, false, false, false, false, L"GuildInvitationList"},
        {"guest", 1, 3, 1, 4, 0, 0, true, true, false, false, L"GuildInvitationList-Accept"},
        {"guest, chapter 1", 1, 3, 0, 4, 0, 0, false, false, false, false, L"GuildInvitationList"},
        {"membership, nothing chosen", 2, 0, 1, 0, 0, 0, true, false, true, false,
         L"GuildInvitationList-AcceptDecline"},
        {"membership, running", 2, 0, 1, 4, 9, 0, true, false, true, false, L"GuildInvitationList-AcceptDecline"},
        {"membership, other accept", 2, 0, 1, 4, 0, 9, true, false, true, true, L"GuildInvitationList-AcceptDecline"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuildInvitationButtons b = GuildInvitationListRule(k.kind, k.rank, k.map, k.selected, k.marker, k.pending);
        EXPECT_EQ(k.acceptShown, b.acceptShown);
        EXPECT_EQ(k.acceptEnabled, b.acceptEnabled);
        EXPECT_EQ(k.declineShown, b.declineShown);
        EXPECT_EQ(k.declineEnabled, b.declineEnabled);
        EXPECT_STREQ(k.layout, b.layout);
    }
}

TEST_F(GuildRules, TheInviteEditorWeighsTheCarriedGold) {
    const uint16_t* text = nullptr;
    // Kind 0 costs 1000 gold: 999 carried is refused with text 28231 showing the 1 gold short, and
    // 1000 is asked with text 523 showing the whole sum.
    EXPECT_EQ(kGuildInviteStepRefuse, GuildInviteEditDecide(0, 999, L"Them", &text));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(28231, 10, ItemNameFormatGold(1, 0), 8, L"Them", 0)), WordsOf(text));
    EXPECT_EQ(kGuildInviteStepAsk, GuildInviteEditDecide(0, 1000, L"Them", &text));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(523, 10, ItemNameFormatGold(1000, 0), 8, L"Them", 0)), WordsOf(text));
    // Kind 1 with 40 carried is refused showing 60, the amount short of 100; kind 2 with 100
    // carried is asked with text 525.
    EXPECT_EQ(kGuildInviteStepRefuse, GuildInviteEditDecide(1, 40, L"Guest", &text));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(28232, 10, ItemNameFormatGold(60, 0), 8, L"Guest", 0)), WordsOf(text));
    EXPECT_EQ(kGuildInviteStepAsk, GuildInviteEditDecide(2, 100, L"Member", &text));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(525, 10, ItemNameFormatGold(100, 0), 8, L"Member", 0)), WordsOf(text));
    // Names that are empty or made only of spaces and tabs are refused; surrounding blanks are
    // fine once another character is present.
    for (const wchar_t* name : {L"", L"   ", L"\t "})
        EXPECT_FALSE(GuildInviteNameUsable(name));
    EXPECT_TRUE(GuildInviteNameUsable(L"  a "));
}

// ---- Members --------------------------------------------------------------

GuildMemberRec Rec(const wchar_t* name, uint32_t status, uint32_t minutes, uint32_t rank = 3) {
    GuildMemberRec m{};
    m.memberName = m.characterName = name;
    m.status = status;
    m.minutesOffline = minutes;
    // Equals the now of 1000 that the tests pass, so no clock time has passed since the record was
    // received.
    m.clockAtReceipt = 1000;
    m.rank = rank;
    return m;
}

TEST_F(GuildRules, MembersSortOnlineFirstThenByTimeAwayThenByName) {
    const uint32_t now = 1000;
    // Listed in the expected order: nonzero statuses first, then offline members by minutes away
    // ascending, then those with unknown time (0 minutes) last, with ties broken by name, as Abe
    // comes before Bea.
    const GuildMemberRec ordered[] = {
        Rec(L"Anna", 1, 0),        Rec(L"Zed", 3, 0),         Rec(L"Yan", 0, 20),
        Rec(L"Bob", 0, 2 * 60 + 10), Rec(L"Cid", 0, 2 * 60 + 50), Rec(L"Xia", 0, 180),
        Rec(L"Wim", 0, 2 * 1440),  Rec(L"Abe", 0, 0),          Rec(L"Bea", 0, 0),
    };
    const size_t n = std::size(ordered);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(GuCliHeard::Narrow(ordered[i].characterName) + " against " +
                         GuCliHeard::Narrow(ordered[j].characterName));
            // The comparison acts as a strict greater-than: 1 only when the left member sorts
            // after the right, 0 when it sorts before and 0 against itself.
            EXPECT_EQ(i > j ? 1 : 0, GuildMemberCompare(ordered[i], ordered[j], now));
        }
}

TEST_F(GuildRules, DurationsSplitIntoTheirLargestWholeUnit) {
    // Seconds pick the largest unit that fits, with thresholds at 60, 3600, 86400, 604800, 2629744
    // and 31556926 seconds. The count is floored, so 5400 / 3600 gives 1 and 2629743 / 604800
    // gives 4.
    static const struct {
        uint32_t seconds;
        GuildDuration want;
    } kCases[] = {
        {59, {0, 59}},      {60, {1, 1}},          {5400, {2, 1}},        {86399, {2, 23}},
        {86400, {3, 1}},    {604800, {4, 1}},      {2629743, {4, 4}},     {2629744, {5, 1}},
        {31556925, {5, 11}}, {31556926, {6, 1}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.seconds);
        EXPECT_EQ(k.want.unit, GuildDurationSplit(k.seconds).unit);
        EXPECT_EQ(k.want.count, GuildDurationSplit(k.seconds).count);
    }
    // Ninety minutes away reads as the one-hour duration; unknown as 493.
    GuildMemberRec away = Rec(L"A", 0, 90);
    // 90 minutes is 5400 seconds, which floors to one whole hour, so the status text is the format
    // of 3600 seconds.
    GuildDuration d = GuildMemberOfflineDuration(away, 1000);
    EXPECT_EQ(WordsOf(ConstTimeFormat(3600)), WordsOf(GuildMemberStatusText(0, d)));
    EXPECT_EQ(TextOf(493), WordsOf(GuildMemberStatusText(0, GuildMemberOfflineDuration(Rec(L"B", 0, 0), 1000))));
    // Status text ids indexed by status codes 0 to 4.
    static const uint32_t kStatus[] = {493, 494, 492, 491, 100298};
    for (uint32_t s = 0; s < 5; ++s)
        EXPECT_EQ(kStatus[s], GuildMemberStatusTextId(s)) << s;
}

TEST_F(GuildRules, CategoryHeadersAndOrder) {
    // Category 4 with arguments 5 and 3 encodes text 35880 with name 36699, then 3, then 5.
    // Category 1 carries only its count through text 33692, and categories 5 and 3 are plain
    // names.
    const Words officers = WordsOf(TextEncodeStringArgs(35880, 10, TextEncodeString(36699), 1, 3u, 2, 5u, 0));
    EXPECT_EQ(officers, WordsOf(GuildMemberCategoryHeaderText(4, 5, 3)));
    EXPECT_EQ(TextOf(36697), WordsOf(GuildMemberCategoryHeaderText(5, 1, 1)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(33692, 10, TextEncodeString(35881), 1, 4u, 0)),
              WordsOf(GuildMemberCategoryHeaderText(1, 4, 0)));
    EXPECT_EQ(TextOf(36696), WordsOf(GuildMemberCategoryHeaderText(3, 0, 0)));
    // Sort key by rank: rank 5 gets key 0 and comes first, and ranks 0 and 6 share the last key 5.
    static const uint32_t kKeys[] = {5, 3, 4, 2, 1, 0, 5};
    for (uint32_t rank = 0; rank <= 6; ++rank)
        EXPECT_EQ(kKeys[rank], GuildMemberCategoryKey(rank)) << rank;
}

TEST_F(GuildRules, InvitedAndGuestCategoriesOfferTheEditorByRankAndHall) {
    // Category 2 opens the editor for own rank 4 at stage 40; own rank 5 at stage 39 gets 36695
    // and own rank 3 gets 36694. Category 1 opens it for rank 4, and the map-entry flag or another
    // category gives 100298 with no editor.
    static const struct {
        const char* name;
        uint32_t category, own, stage;
        bool entry;
        uint32_t text;
        bool editor;
    } kCases[] = {
        {"guests, hall", 2, 4, 40, false, 515, true},
        {"guests, no hall", 2, 5, 39, false, 36695, false},
        {"guests, member", 2, 3, 40, false, 36694, false},
        {"invited, officer", 1, 4, 0, false, 516, true},
        {"invited, member", 1, 3, 0, false, 36693, false},
        {"entering a map", 2, 5, 40, true, 100298, false},
        {"officers", 4, 5, 40, false, 100298, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Guild index 2, id 1, is delivered again in each case with that case's stage, and Own
        // then sets the player's rank in it.
        Guild(2, 1, L"Ours", k.stage);
        Own(2, 1, k.own);
        SetMap(3, 0, k.entry);
        uint32_t text = 0;
        EXPECT_EQ(k.editor, GuildMemberCategoryInviteRule(k.category, &text));
        EXPECT_EQ(k.text, text);
    }
}

// One menu entry cut down to comparable fields, so a whole menu can be checked with one vector
// equality.
struct MenuLine {
    uint32_t group, entry, text;
    bool disabled;
    bool operator==(const MenuLine&) const = default;
};
std::vector<MenuLine> Menu(const GuildMemberRec& m) {
    // The array holds kGuildMenuMax entries, and only the first n reported by the rule are copied
    // out.
    GuildMenuEntry e[kGuildMenuMax];
    std::vector<MenuLine> out;
    for (uint32_t i = 0, n = GuildMemberMenuEntries(m, e); i < n; ++i)
        out.push_back({e[i].group, e[i].entry, e[i].text, e[i].disabled});
    return out;
}

TEST_F(GuildRules, TheMemberMenuFollowsBothRanks) {
    // Only the player's rank changes per case; the clicked member comes from Rec and is never
    // delivered to the guild client.
    Guild(2, 1, L"Ours", 40);
    // Entry 19 (text 443) appears only for online targets with statuses 1 and 2. Leader actions
    // sit in group 2, and an officer gets one group 2 entry on a guest and one group 1 entry on an
    // invited member.
    static const struct {
        const char* name;
        uint32_t own, rank, status;
        std::vector<MenuLine> want;
    } kCases[] = {
        {"officer on an online officer", 4, 4, 1, {{0, 19, 443, false}}},
        {"officer on an offline officer", 4, 4, 0, {}},
        {"leader on an officer", 5, 4, 0, {{2, 13, 562, false}, {2, 2, 561, false}, {2, 1, 560, false}}},
        {"leader on an online member",
         5,
         3,
         2,
         {{0, 19, 443, false}, {2, 16, 568, false}, {2, 13, 562, false}, {2, 2, 561, false}}},
        {"officer on a guest", 4, 2, 0, {{2, 11, 563, false}}},
        {"officer on an invited member", 4, 1, 0, {{1, 18, 548, false}}},
        {"member on a member", 3, 3, 1, {{0, 19, 443, false}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Own(2, 1, k.own);
        EXPECT_EQ(k.want, Menu(Rec(L"Other", k.status, 0, k.rank)));
    }
}

TEST_F(GuildRules, TheLeadersOwnRowOffersDisbandingOnlyWhenAlone) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankLeader);
    const GuildMemberRec self = Rec(L"Self", 1, 0, 5);
    // The leader's own record has to be in the roster; while it is the only member, disbanding
    // (text 567) is enabled.
    Member(L"Self", 5, 1);
    EXPECT_EQ((std::vector<MenuLine>{{3, 3, 567, false}}), Menu(self));
    // A second member turns the entry into text 641, disabled, with the guild's name as its
    // argument.
    Member(L"Second", 3, 1);
    std::vector<MenuLine> two = Menu(self);
    EXPECT_EQ((std::vector<MenuLine>{{3, 3, 641, true}}), two);
    GuildMenuEntry e[kGuildMenuMax];
    GuildMemberMenuEntries(self, e);
    EXPECT_STREQ(L"Ours", e[0].argument);
    // Leading an alliance that lists another guild.
    Guild(5, 9, L"Ally", 40);
    Ally(2, 1, 3);
    Ally(5, 9, 2);
    EXPECT_EQ((std::vector<MenuLine>{{3, 3, 1852, true}}), Menu(self));
    // Members and officers leave; guests have nothing.
    for (uint32_t rank : {3u, 4u}) {
        Own(2, 1, rank);
        EXPECT_EQ((std::vector<MenuLine>{{3, 15, 564, false}}), Menu(Rec(L"Self", 1, 0, rank)));
    }
    Own(2, 1, kGuildRankGuest);
    EXPECT_EQ(std::vector<MenuLine>{}, Menu(Rec(L"Self", 1, 0, 2)));
}

TEST_F(GuildRules, MenuButtonAndConfirmations) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankOfficer);
    // An officer can open the menu on an online officer but not on an offline one, while an
    // offline member and the player's own row stay openable.
    EXPECT_TRUE(GuildMemberMenuEnabled(Rec(L"Other", 1, 0, 4)));
    EXPECT_FALSE(GuildMemberMenuEnabled(Rec(L"Other", 0, 0, 4)));
    EXPECT_TRUE(GuildMemberMenuEnabled(Rec(L"Other", 0, 0, 3)));
    EXPECT_TRUE(GuildMemberMenuEnabled(Rec(L"Self", 0, 0, 4)));
    // Confirmation text ids by action type; types holding 0 yield no id.
    static const uint32_t kConfirm[19] = {0, 608, 609, 640, 0, 0, 0, 0, 0, 0, 0, 611, 0, 613, 0, 614, 615, 0, 616};
    for (uint32_t type = 0; type < 19; ++type)
        EXPECT_EQ(kConfirm[type], GuildMemberConfirmTextId(type)) << type;
}

TEST_F(GuildRules, MessageOfTheDayAuthorLine) {
    EXPECT_EQ(Named(579, L"Writer"), WordsOf(GuildMotdAuthorText(L"Writer")));
    // Empty and null author names both match TextOf(0).
    EXPECT_EQ(TextOf(0), WordsOf(GuildMotdAuthorText(L"")));
    EXPECT_EQ(TextOf(0), WordsOf(GuildMotdAuthorText(nullptr)));
}

// ---- Alliance -------------------------------------------------------------

TEST_F(GuildRules, AllianceHeadersAndOrder) {
    // The headers for roles 3 and 1 are plain names, while role 2 carries its count through text
    // 33692; the sort keys put role 3 before 2 and 2 before 1.
    EXPECT_EQ(TextOf(504), WordsOf(GuildAllianceCategoryHeaderText(3, 1)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(33692, 10, TextEncodeString(505), 1, 3u, 0)),
              WordsOf(GuildAllianceCategoryHeaderText(2, 3)));
    EXPECT_EQ(TextOf(506), WordsOf(GuildAllianceCategoryHeaderText(1, 1)));
    EXPECT_LT(GuildAllianceCategoryKey(3), GuildAllianceCategoryKey(2));
    EXPECT_LT(GuildAllianceCategoryKey(2), GuildAllianceCategoryKey(1));
}

TEST_F(GuildRules, AllianceInvitesNeedLeadershipACapeAndASide) {
    // The failing cases hit stage 19, faction 4, not leading and the map-entry flag in turn. Stage
    // 20 with faction 2 while leading succeeds, and the rule returns true exactly when it reports
    // 514.
    static const struct {
        const char* name;
        uint32_t stage, faction;
        bool leads, entry;
        uint32_t text;
    } kCases[] = {
        {"no cape", 19, 2, true, false, 33165},   {"no side", 20, 4, true, false, 33162},
        {"offered", 20, 2, true, false, 514},     {"not leading", 40, 2, false, false, 33164},
        {"entering", 40, 2, true, true, 100298},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliReset();
        Guild(2, 1, L"Ours", k.stage, 0, k.faction);
        Guild(5, 9, L"Lead", 40);
        Own(2, 1, kGuildRankLeader);
        // Role 3 marks the alliance leader; when ours holds only role 2, guild 5 takes role 3 so
        // the alliance still has one.
        Ally(2, 1, k.leads ? 3 : 2);
        if (!k.leads)
            Ally(5, 9, 3);
        SetMap(3, 0, k.entry);
        uint32_t text = 0;
        EXPECT_EQ(k.text == 514, GuildAllianceInviteRule(&text));
        EXPECT_EQ(k.text, text);
    }
}

TEST_F(GuildRules, AllianceButtons) {
    struct Want {
        bool shown, enabled;
    };
    static const struct {
        const char* name;
        bool leads;
        uint32_t selected, pending;
        bool hall, travel;
        Want b[5];  // buttons 3 to 7
    } kCases[] = {
        {"member guild's leader on the own guild", false, 2, 0, true, true,
         {{false, false}, {true, true}, {true, true}, {false, false}, {false, false}}},
        {"member guild's leader elsewhere", false, 2, 0, false, true,
         {{false, false}, {true, true}, {false, false}, {false, false}, {true, true}}},
        {"alliance leader on an invited guild", true, 6, 0, false, true,
         {{false, false}, {false, false}, {false, false}, {true, true}, {true, false}}},
        {"alliance leader on a member guild of state 39", true, 5, 0, false, true,
         {{true, true}, {false, false}, {false, false}, {false, false}, {true, false}}},
        {"alliance leader on a member guild with a hall", true, 7, 0, false, true,
         {{true, true}, {false, false}, {false, false}, {false, false}, {true, true}}},
        {"pending", true, 7, 9, false, true,
         {{true, false}, {false, false}, {false, false}, {false, false}, {true, false}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliReset();
        Guild(2, 1, L"Ours", 40);
        Guild(3, 3, L"Lead", 40);
        // Guilds 5 and 7 are both role 2 members but at stages 39 and 40, so the stage alone
        // decides whether button 7 is enabled.
        Guild(5, 5, L"Low", 39);
        Guild(6, 6, L"Invited", 40);
        Guild(7, 7, L"Hall", 40);
        Own(2, 1, kGuildRankLeader);
        Ally(2, 1, k.leads ? 3 : 2);
        if (!k.leads)
            Ally(3, 3, 3);
        Ally(5, 5, 2);
        // Role 1 makes guild 6 an invited guild, which gets button 6 and not button 3.
        Ally(6, 6, 1);
        Ally(7, 7, 2);
        // The rule fills all eight buttons, and only indexes 3 to 7 are checked; a nonzero pending
        // disables buttons 3 and 7.
        GuildAllianceButton b[8];
        GuildAllianceButtonRule({k.selected, k.pending, k.hall, k.travel}, b);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i + 3);
            EXPECT_EQ(k.b[i].shown, b[i + 3].shown);
            EXPECT_EQ(k.b[i].enabled, b[i + 3].enabled);
        }
    }
}

}  // namespace
