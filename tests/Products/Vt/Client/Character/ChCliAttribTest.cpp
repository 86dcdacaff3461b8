/*
 * Tests each agent's attribute record. The tests cover which attributes the primary and secondary
 * professions show, rank costs against the unspent points, pending raises and lowers answered in
 * order, server updates, refused calls and removal. ConstTableSwap members swap in kAttribs and
 * Professions() for the constant tables, and SetUp gives agent 7 professions 1 and 2 and a record.
 * Heard events carry points (1000002e), the total (1000002f), a row as "aN base/effective cost C
 * next N" (10000030) and a removed attribute (1000002d). Raises are sent as 0x0F and lowers as
 * 0x0E, each with agent, change id and attribute; 0x10 sends a whole distribution.
 */
#include "ChCliTestSupport.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"

namespace {

using Lines = std::vector<std::string>;

// Eight attributes: 0 and 2 are the primary ones of professions 1 and 2;
// 4 belongs to profession 3, whose chapter is 2; 5 to no profession (11)
// and 6 to profession 0.
const ConstItem::CAttrib kAttribs[] = {
    {1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 1}, {2, 3, 0, 0, 0},
    {3, 4, 0, 0, 0}, {11, 5, 0, 0, 0}, {0, 6, 0, 0, 0}, {1, 7, 0, 0, 0},
};
// Rows 0 to 10 are all zero except profession 3, whose chapter is 2.
std::vector<ConstChar::CProfession> Professions() {
    std::vector<ConstChar::CProfession> rows(11, ConstChar::CProfession{0, 0, 0, 0});
    rows[3].chapter = 2;
    return rows;
}

// Agent 7 is a profession 1/2 character with 200 of 300 points.
class ChCliAttribTest : public ChCliTest {
protected:
    // Member initializers run before SetUp, so the swapped tables are in place when the record is
    // created.
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), kAttribs};
    ConstTableSwap<ConstChar::CProfession> professions{ConstCharProfessionTable(), Professions()};

    void SetUp() override {
        ChCliTest::SetUp();
        // Primary 1, secondary 2, kind flag 0. The record starts with 200 unspent of 300 points.
        ChCliProfSet(7, 1, 2, 0);
        ASSERT_TRUE(ChCliAttribCreate(7, 200, 300));
    }
    // Lists the attributes of the agent's shown rows in the record's own order.
    static std::vector<uint32_t> Present(AgentId agent) {
        std::vector<uint32_t> out;
        uint32_t index = 0;
        while (const ChCliAttribRow* row = ChCliAttribNext(agent, &index))
            out.push_back(row->attribute);
        return out;
    }
    // Reads agent 7's row, which SetUp created.
    static const ChCliAttribRow& Row(uint32_t attribute) { return *ChCliAttribGetRow(7, attribute); }
};

TEST_F(ChCliAttribTest, ProfessionAttributesAndTheirOrder) {
    uint32_t cursor = 0;
    std::vector<uint32_t> ofOne;
    // Walks the table in row order and keeps the attributes of profession 1: 0, 1 and 7.
    for (uint32_t a; (a = ConstAttribNextOfProfession(1, &cursor)) != kConstAttribNone;)
        ofOne.push_back(a);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 7}), ofOne);
    cursor = 0;
    EXPECT_EQ(kConstAttribNone, ConstAttribNextOfProfession(9, &cursor));

    // Setting one attribute shows all of them. Primary 1 brings 0, 1 and 7, and secondary 2 brings
    // 3 but not its primary attribute 2. Attribute 1, the one set, is reported first.
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 0, 0));
    // Primary 1 brings all of its own; secondary 2 all but its primary one.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 7}), Present(7));
    EXPECT_EQ((Lines{"event 10000030 7 a1 0/0 cost 0 next 1", "event 10000030 7 a0 0/0 cost 0 next 1",
                     "event 10000030 7 a7 0/0 cost 0 next 1", "event 10000030 7 a3 0/0 cost 0 next 1"}),
              ChCliHeard::Take());
}

// The cost of reaching each rank up to 12. All twelve sum to 97, so the points end at 200 - 97 =
// 103.
TEST_F(ChCliAttribTest, RankCostsUpToTwelveAndTheRefundFromIt) {
    const int32_t kCosts[12] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 0, 0));
    int32_t points = 200;
    for (uint32_t rank = 1; rank <= 12; ++rank) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(kCosts[rank - 1], Row(1).nextRankCost);
        EXPECT_EQ(1, ChCliAttribRaise(7, 1));
        points -= kCosts[rank - 1];
        EXPECT_EQ(points, ChCliAttribGetPoints(7));
        EXPECT_EQ(int32_t(rank), Row(1).baseRank);
        EXPECT_EQ(kCosts[rank - 1], Row(1).rankCost);
    }
    // Rank 12 has no next rank: the next cost is -1, and a raise answers -1 without sending.
    EXPECT_EQ(-1, Row(1).nextRankCost);
    ChCliHeard::Take();
    EXPECT_EQ(-1, ChCliAttribRaise(7, 1));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    // Lowering from rank 12 refunds that rank's 20 and makes 20 the next cost again.
    ChCliAttribLower(7, 1);
    EXPECT_EQ(points + 20, ChCliAttribGetPoints(7));
    EXPECT_EQ(11, Row(1).baseRank);
    EXPECT_EQ(20, Row(1).nextRankCost);
}

// The cases run in order on one record, so the rows an earlier case shows stay for the later ones.
// Attribute 4 with base 0 is not shown and answers 0. Once it has a rank it is shown but closed,
// and answers -1. "Too few points" answers the cost of 3 it could not pay.
TEST_F(ChCliAttribTest, RaisesThatAreRefused) {
    static const struct {
        const char* what;
        uint32_t attribute, base, unspent;
        int32_t answer;
    } kCases[] = {
        {"not shown", 4, 0, 50, 0},
        {"profession not held", 4, 2, 50, -1},
        {"primary of the secondary", 2, 1, 50, -1},
        {"profession 0", 6, 1, 50, -1},
        {"no profession", 5, 1, 50, -1},
        {"rank 12", 1, 12, 50, -1},
        {"too few points", 1, 2, 2, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // SetOne gives the attribute the same base and effective rank, which also makes its row
        // shown.
        if (c.base) {
            ASSERT_TRUE(ChCliAttribSetOne(7, c.attribute, c.base, c.base));
        }
        ASSERT_TRUE(ChCliAttribSetPoints(7, c.unspent));
        const ChCliAttribRow before = Row(c.attribute);
        ChCliHeard::Take();
        // A refused raise must change neither the points nor the rank and must send nothing.
        EXPECT_EQ(c.answer, ChCliAttribRaise(7, c.attribute));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(int32_t(c.unspent), ChCliAttribGetPoints(7));
        EXPECT_EQ(before.baseRank, Row(c.attribute).baseRank);
    }
    // Lowering at rank 0 does nothing either.
    ASSERT_TRUE(ChCliAttribSetOne(7, 3, 0, 0));
    ChCliHeard::Take();
    // Lowering at rank 0 neither sends nor goes below 0.
    ChCliAttribLower(7, 3);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(0, Row(3).baseRank);
}

TEST_F(ChCliAttribTest, ChangeIdsAnsweredInOrderAndReusedLastFirst) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 0, 0));
    ChCliHeard::Take();
    // The two raises take change ids 0 and 1, each lowering the points by 1 and sending the id
    // with the attribute.
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    EXPECT_EQ(1, ChCliAttribRaise(7, 7));
    EXPECT_EQ((Lines{"event 1000002e 7 199", "event 10000030 7 a1 1/1 cost 1 next 2", "send f 7 0 1",
                     "event 1000002e 7 198", "event 10000030 7 a7 1/1 cost 1 next 2", "send f 7 1 7"}),
              ChCliHeard::Take());
    {
        LogWatch log;
        // Answers must come oldest first, so id 1 is refused while id 0 is pending.
        EXPECT_FALSE(ChCliAttribChangeDone(7, 1));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliAttribChangeDone(): agent 7: change 1 is not the oldest pending"));
    }
    EXPECT_EQ(1, Row(7).baseRank);  // still pending
    EXPECT_TRUE(ChCliAttribChangeDone(7, 0));
    // Each answer undoes its change, restoring the points and ranks that were counted ahead; the
    // server's own values come separately.
    EXPECT_TRUE(ChCliAttribChangeDone(7, 1));
    // The answers undo the changes; the server's values come on their own.
    EXPECT_EQ((Lines{"event 1000002e 7 199", "event 1000002e 7 200"}), ChCliHeard::Take());
    EXPECT_EQ(0, Row(1).baseRank);
    EXPECT_EQ(200, ChCliAttribGetPoints(7));
    ChCliHeard::sent.clear();
    // Freed ids are reused last first, so the next two raises get 1 and then 0.
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    ASSERT_EQ(2u, ChCliHeard::sent.size());
    EXPECT_EQ((std::vector<uint32_t>{0x0F, 7, 1, 1}), ChCliHeard::sent[0]);
    EXPECT_EQ((std::vector<uint32_t>{0x0F, 7, 0, 1}), ChCliHeard::sent[1]);
}

TEST_F(ChCliAttribTest, FullSetUndoesPendingChangesFirst) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 0, 0));
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    EXPECT_EQ(1, ChCliAttribRaise(7, 7));
    ChCliHeard::Take();
    // Six words make three lists of two: attributes, base ranks, effective ranks.
    const uint32_t words[] = {3, 1, 2, 4, 5, 6};  // attributes 3 and 1, base 2 and 4, effective 5 and 6
    ASSERT_TRUE(ChCliAttribSetAll(7, 6, words));
    const Lines heard = ChCliHeard::Take();
    // Ensures there are at least four lines before taking the first four.
    ASSERT_LE(4u, heard.size());
    // The pending raises are undone first (199, then 200). Then the rows come from the server,
    // each rank cost from the cost table (rank 2 costs 2, rank 4 costs 4).
    EXPECT_EQ((Lines{"event 1000002e 7 199", "event 1000002e 7 200", "event 10000030 7 a3 2/5 cost 2 next 3",
                     "event 10000030 7 a1 4/6 cost 4 next 5"}),
              Lines(heard.begin(), heard.begin() + 4));
    EXPECT_EQ(200, ChCliAttribGetPoints(7));
    // The refresh brings 0 and 7 back as shown rows, and the undone raise leaves 7 at rank 0.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 7}), Present(7));  // the refresh brought 0 and 7 back
    EXPECT_EQ(0, Row(7).baseRank);
    // The queue is empty, and the ids went back: the later one first.
    LogWatch log;
    // The queue is empty, so even id 0 is refused.
    EXPECT_FALSE(ChCliAttribChangeDone(7, 0));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliAttribChangeDone(): agent 7: change 0 is not the oldest pending"));
    ChCliHeard::sent.clear();
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    ASSERT_EQ(1u, ChCliHeard::sent.size());
    // Id 1 was freed after id 0, so it comes back first.
    EXPECT_EQ((std::vector<uint32_t>{0x0F, 7, 1, 1}), ChCliHeard::sent[0]);
}

TEST_F(ChCliAttribTest, OneAttributeFromTheServerKeepsPendingChanges) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 0, 0));
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    ChCliHeard::Take();
    // The two pending raises sit on top of the server's 5 and 6, giving 7/8. Rank 7 costs 7 and
    // the next rank costs 9.
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 5, 6));
    EXPECT_EQ(Lines{"event 10000030 7 a1 7/8 cost 7 next 9"}, ChCliHeard::Take());
    EXPECT_EQ(7, Row(1).baseRank);

    // A pending lower cannot take a rank the server says is 0.
    ASSERT_TRUE(ChCliAttribSetOne(7, 7, 1, 1));
    // The pending lower takes attribute 7 from 1 to 0.
    ChCliAttribLower(7, 7);
    EXPECT_EQ(0, Row(7).baseRank);
    // The server now says base 0, so the lower is clamped there rather than going to -1.
    ASSERT_TRUE(ChCliAttribSetOne(7, 7, 0, 3));
    EXPECT_EQ(0, Row(7).baseRank);
    EXPECT_EQ(3, Row(7).effectiveRank);
    // The clamped lower takes nothing off the server's new 2.
    ASSERT_TRUE(ChCliAttribSetOne(7, 7, 2, 2));
    EXPECT_EQ(2, Row(7).baseRank);  // the clamped change adds nothing now
}

TEST_F(ChCliAttribTest, PointsFromTheServerUnderAPendingRaise) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 2, 2));  // the next rank costs 3
    // The pending raise costs 3 and stays counted against any points the server reports.
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    ChCliHeard::Take();
    // The server's 5 less the pending 3 gives 2, while the event carries the server's 5.
    ASSERT_TRUE(ChCliAttribSetPoints(7, 5));
    EXPECT_EQ(2, ChCliAttribGetPoints(7));
    EXPECT_EQ(Lines{"event 1000002e 7 5"}, ChCliHeard::Take());
    // Too few for the pending change: the running total stays at 0.
    ASSERT_TRUE(ChCliAttribSetPoints(7, 1));
    EXPECT_EQ(0, ChCliAttribGetPoints(7));
    ASSERT_TRUE(ChCliAttribSetPointsTotal(7, 321));
    EXPECT_EQ(321, ChCliAttribGetPointsTotal(7));
    EXPECT_EQ((Lines{"event 1000002e 7 1", "event 1000002f 7 321"}), ChCliHeard::Take());
}

// Each attribute is given rank 1. An open attribute has a next cost of 2 and a closed one -1,
// while the cost of rank 1 stays 1 either way.
TEST_F(ChCliAttribTest, NextRankCostByProfession) {
    static const struct {
        const char* what;
        uint32_t primary, secondary, attribute;
        int32_t next;
    } kCases[] = {
        {"primary's primary attribute", 1, 2, 0, 2},
        {"primary's attribute", 1, 2, 1, 2},
        {"secondary's primary attribute", 1, 2, 2, -1},
        {"secondary's attribute", 1, 2, 3, 2},
        {"profession not held", 1, 2, 4, -1},
        {"no profession", 1, 2, 5, -1},
        {"profession 0", 1, 2, 6, -1},
        {"now the primary", 2, 1, 2, 2},
        {"now the secondary's primary", 2, 1, 0, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Swapping primary and secondary moves the closed attribute from 2 to 0.
        ChCliProfSet(7, c.primary, c.secondary, 0);
        ASSERT_TRUE(ChCliAttribSetOne(7, c.attribute, 1, 1));
        EXPECT_EQ(c.next, Row(c.attribute).nextRankCost);
        EXPECT_EQ(1, Row(c.attribute).rankCost);
    }
}

TEST_F(ChCliAttribTest, RefreshDropsUnrankedLostAttributesFromTheLast) {
    // Gives attribute 7 a rank so that it outlives the change of profession.
    ASSERT_TRUE(ChCliAttribSetOne(7, 7, 2, 2));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 7}), Present(7));
    ChCliHeard::Take();
    // Professions become 3 and 0. The refresh removes the unranked 3, 1 and 0, last first, then
    // shows 4.
    ChCliProfSet(7, 3, 0, 0);
    ASSERT_TRUE(ChCliAttribRefresh(7));
    EXPECT_EQ((Lines{"event 1000002d 7 3", "event 1000002d 7 1", "event 1000002d 7 0",
                     "event 10000030 7 a4 0/0 cost 0 next 1"}),
              ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{4, 7}), Present(7));  // 7 has a rank and stays
    // A row that is not shown reads all zero, so its next cost is 0 rather than -1.
    EXPECT_EQ(0u, Row(1).attribute);  // a row not shown is zero
    EXPECT_EQ(0, Row(1).nextRankCost);
}

// The masks apply only to agent 8, the agent of player record 2. Kind flag 0 reads chapterMask and
// kind flag 1 reads chapterMask2. In these cases 0x4 opens chapter 2 and 0x3 does not, while agent
// 9 ignores both masks.
TEST_F(ChCliAttribTest, ChapterMaskOnlyForTheControlledAgent) {
    // Attribute 4 belongs to profession 3 of chapter 2.
    static const struct {
        const char* what;
        bool controlled;
        uint32_t kindFlag, mask, mask2;
        bool shown;
    } kCases[] = {
        {"another agent", false, 0, 0x3, 0x3, true},
        {"controlled, chapter 2 closed", true, 0, 0x3, 0x4, false},
        {"controlled, chapter 2 open", true, 0, 0x4, 0x0, true},
        {"controlled, second mask closed", true, 1, 0x4, 0x3, false},
        {"controlled, second mask open", true, 1, 0x0, 0x4, true},
    };
    ASSERT_TRUE(ChCliRecvPlayer(2, 8, 0, 0, 0, 0, L"Me"));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const AgentId agent = c.controlled ? 8 : 9;
        ChCliHeard::playerNumber = 2;
        ChCliHeard::chapterMask = c.mask;
        ChCliHeard::chapterMask2 = c.mask2;
        // Each case starts from a fresh record; removing a missing record logs nothing.
        ChCliAttribRemoveAgent(agent);
        ASSERT_TRUE(ChCliAttribCreate(agent, 0, 0));
        ChCliProfSet(agent, 3, 0, c.kindFlag);
        ASSERT_TRUE(ChCliAttribRefresh(agent));
        EXPECT_EQ(c.shown ? std::vector<uint32_t>{4} : std::vector<uint32_t>{}, Present(agent));
    }
}

// Agent 9 has no professions set. A ranked attribute is still shown, but it is closed, while an
// unranked one is not shown at all.
TEST_F(ChCliAttribTest, WithoutAProfessionRecordNothingIsOpen) {
    ASSERT_TRUE(ChCliAttribCreate(9, 0, 0));
    ASSERT_TRUE(ChCliAttribSetOne(9, 3, 1, 1));
    ASSERT_TRUE(ChCliAttribSetOne(9, 1, 0, 0));
    EXPECT_EQ(std::vector<uint32_t>{3}, Present(9));
    EXPECT_EQ(-1, ChCliAttribGetRow(9, 3)->nextRankCost);
}

// The lower takes id 1 because the raise's id 0 is still pending.
TEST_F(ChCliAttribTest, MessagesCarryTheirFieldsInOrder) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 3, 3));
    EXPECT_EQ(1, ChCliAttribRaise(7, 1));
    ChCliAttribLower(7, 1);
    const uint32_t attributes[3] = {1, 3, 7};
    const uint32_t ranks[3] = {4, 5, 6};
    // A distribution is sent as the count and the attributes, then the count and the ranks. With
    // none it sends 0, 0.
    EXPECT_EQ(1u, ChCliAttribSendAll(7, 3, attributes, ranks));
    EXPECT_EQ(1u, ChCliAttribSendAll(7, 0, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                  {0x0F, 7, 0, 1}, {0x0E, 7, 1, 1}, {0x10, 7, 3, 1, 3, 7, 3, 4, 5, 6}, {0x10, 7, 0, 0}}),
              ChCliHeard::sent);
    EXPECT_EQ(3, Row(1).baseRank);  // a distribution changes nothing here
}

// Every case must log exactly one line, hear nothing, and leave agent 7 at 200 of 300 points, rows
// {0, 1, 3, 7} and rank 2 on attribute 1. Agent 5 must still have no record.
TEST_F(ChCliAttribTest, UpdatesThatAreRefused) {
    ASSERT_TRUE(ChCliAttribSetOne(7, 1, 2, 2));
    const uint32_t wide[] = {60, 2, 2};
    const uint32_t beyondRows[] = {8, 2, 2};
    const uint32_t uneven[] = {1, 2, 2, 4};
    // Seventeen entries, one more than a message holds.
    static uint32_t seventeen[17] = {};
    // Static pointers let the capture-free lambdas, stored as function pointers, reach the local
    // arrays.
    static const uint32_t* s_wide;
    static const uint32_t* s_beyond;
    static const uint32_t* s_uneven;
    s_wide = wide;
    s_beyond = beyondRows;
    s_uneven = uneven;
    static const struct {
        const char* what;
        int64_t (*call)();
        int64_t answer;
        const wchar_t* line;
    } kCases[] = {
        {"points without a record", [] { return int64_t(ChCliAttribSetPoints(5, 1)); }, 0,
         L"ChCliApi: ChCliAttribSetPoints(): agent 5 has no attribute record"},
        {"total without a record", [] { return int64_t(ChCliAttribSetPointsTotal(5, 1)); }, 0,
         L"ChCliApi: ChCliAttribSetPointsTotal(): agent 5 has no attribute record"},
        {"all without a record", [] { return int64_t(ChCliAttribSetAll(5, 0, nullptr)); }, 0,
         L"ChCliApi: ChCliAttribSetAll(): agent 5 has no attribute record"},
        {"one without a record", [] { return int64_t(ChCliAttribSetOne(5, 1, 1, 1)); }, 0,
         L"ChCliApi: ChCliAttribSetOne(): agent 5 has no attribute record"},
        {"refresh without a record", [] { return int64_t(ChCliAttribRefresh(5)); }, 0,
         L"ChCliApi: ChCliAttribRefresh(): agent 5 has no attribute record"},
        {"raise without a record", [] { return int64_t(ChCliAttribRaise(5, 1)); }, 0,
         L"ChCliApi: ChCliAttribRaise(): agent 5 has no attribute record"},
        {"lower without a record",
         [] {
             ChCliAttribLower(5, 1);
             return int64_t(0);
         },
         0, L"ChCliApi: ChCliAttribLower(): agent 5 has no attribute record"},
        {"send without a record", [] { return int64_t(ChCliAttribSendAll(5, 0, nullptr, nullptr)); }, 0,
         L"ChCliApi: ChCliAttribSendAll(): agent 5 has no attribute record"},
        {"one above 50", [] { return int64_t(ChCliAttribSetOne(7, 51, 1, 1)); }, 0,
         L"ChCliApi: ChCliAttribSetOne(): attribute 51 beyond the attribute table"},
        {"one beyond the rows", [] { return int64_t(ChCliAttribSetOne(7, 8, 1, 1)); }, 0,
         L"ChCliApi: ChCliAttribSetOne(): attribute 8 beyond the attribute table"},
        {"all above 50", [] { return int64_t(ChCliAttribSetAll(7, 3, s_wide)); }, 0,
         L"ChCliApi: ChCliAttribSetAll(): attribute 60 beyond the attribute table"},
        {"all beyond the rows", [] { return int64_t(ChCliAttribSetAll(7, 3, s_beyond)); }, 0,
         L"ChCliApi: ChCliAttribSetAll(): attribute 8 beyond the attribute table"},
        {"all of uneven count", [] { return int64_t(ChCliAttribSetAll(7, 4, s_uneven)); }, 0,
         L"ChCliApi: ChCliAttribSetAll(): 4 words, not three lists of at most 16"},
        {"all of 51 words",
         [] {
             // 51 words would be three lists of 17, one more than the limit, and this gets its own
             // log line.
             static uint32_t words[51] = {};
             return int64_t(ChCliAttribSetAll(7, 51, words));
         },
         0, L"ChCliApi: ChCliAttribSetAll(): 51 words"},
        {"a second record", [] { return int64_t(ChCliAttribCreate(7, 1, 1)); }, 0,
         L"ChCliApi: ChCliAttribCreate(): agent 7 has an attribute record already"},
        {"seventeen pairs", [] { return int64_t(ChCliAttribSendAll(7, 17, seventeen, seventeen)); }, 0,
         L"ChCliApi: ChCliAttribSendAll(): 17 pairs, a message holds 16"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ChCliHeard::Take();
        LogWatch log;
        EXPECT_EQ(c.answer, c.call());
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(200, ChCliAttribGetPoints(7));
        EXPECT_EQ(300, ChCliAttribGetPointsTotal(7));
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 7}), Present(7));
        EXPECT_EQ(2, Row(1).baseRank);
        EXPECT_EQ(nullptr, ChCliAttribGetRow(5, 0));
    }
    // An answer or a removal for an agent without a record passes quietly.
    LogWatch log;
    // An answer for an agent without a record succeeds quietly, and so does its removal.
    EXPECT_TRUE(ChCliAttribChangeDone(5, 0));
    ChCliAttribRemoveAgent(5);
    EXPECT_EQ(0, log.Count(L"ChCliApi"));
}

TEST_F(ChCliAttribTest, RemovedCharacterTakesItsRecord) {
    MakeCharacter(7, kChCliRefNpc + 1);
    ASSERT_NE(nullptr, ChCliAttribGetRow(7, 0));
    ASSERT_TRUE(ChCliAttribCreate(6, 1, 1));
    // The record goes only once the agent's removal notices are flushed, and agent 6's record
    // stays.
    AgRemoveAgent(7);
    AgNotifyFlush();
    EXPECT_EQ(nullptr, ChCliAttribGetRow(7, 0));
    EXPECT_NE(nullptr, ChCliAttribGetRow(6, 0));
}

TEST(ChCliAttribDeathTest, RaiseOfAnAttributeAbove50) {
    // A raise of attribute 51 exits with code 1 and names ChCliAttrib.cpp, whereas SetOne with 51
    // only logs.
    EXPECT_EXIT(ChCliAttribRaise(7, 51), testing::ExitedWithCode(1), "ChCliAttrib.cpp");
}

}  // namespace
