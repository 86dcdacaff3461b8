/*
 * Tests a team table reached both by slot index and by key. MsnTeamCreate stores a team under an
 * unused index below kIndexLimit. MsnTeamGet reads it back by index, and MsnTeamFind returns the
 * skip-th team with a key. MsnTeamNext walks every team in creation order. Optional detail records
 * A and B attach only where the team's flags allow that type, and MsnTeamClear empties the table
 * so its indexes can be used again.
 */
#include "MsnTeam.h"
#include "MsnTestSupport.h"
#include <cwchar>

using MsnTeamTest = MsnTest;
using MsnTeam::CTable;
using MsnTeam::CTeam;

TEST_F(MsnTeamTest, CreateStoresTheFields) {
    CTable table;
    // The name is cut to 19 characters plus the terminator, and kKindDefault is stored as 7.
    CTeam* team = MsnTeamCreate(&table, 3, 0xABCD, MsnTeam::kFlagDetailA, 11, 12, MsnTeam::kKindDefault,
                                L"A name longer than twenty characters");
    ASSERT_NE(nullptr, team);
    EXPECT_EQ(team, MsnTeamGet(&table, 3));
    EXPECT_EQ(0xABCDu, team->key);
    EXPECT_EQ(3u, team->index);
    EXPECT_EQ(MsnTeam::kFlagDetailA, team->flags);
    EXPECT_EQ(11u, team->value1);
    EXPECT_EQ(12u, team->value2);
    EXPECT_EQ(7u, team->kind);
    EXPECT_STREQ(L"A name longer than ", team->name);  // 19 characters and the terminator
    EXPECT_EQ(nullptr, team->detailA);
    EXPECT_EQ(nullptr, team->detailB);
    EXPECT_EQ(1u, table.count);
    // Only index 3 was created, so every other index, including ones past the table, reads null.
    for (uint32_t index : {0u, 1u, 2u, 4u, 1000u})
        EXPECT_EQ(nullptr, MsnTeamGet(&table, index)) << index;
    EXPECT_TRUE(lines.empty());
}

TEST_F(MsnTeamTest, FindSkipsEarlierMatches) {
    CTable table;
    CTeam* a = MsnTeamCreate(&table, 5, 77, 0, 0, 0, 1, L"a");
    CTeam* b = MsnTeamCreate(&table, 1, 88, 0, 0, 0, 1, L"b");
    CTeam* c = MsnTeamCreate(&table, 9, 77, 0, 0, 0, 1, L"c");
    CTeam* d = MsnTeamCreate(&table, 2, 77, 0, 0, 0, 1, L"d");
    // Matches are counted in creation order, not index order: with key 77, index 5 comes first,
    // then 9, then 2.
    EXPECT_EQ(a, MsnTeamFind(&table, 77, 0));
    EXPECT_EQ(c, MsnTeamFind(&table, 77, 1));
    EXPECT_EQ(d, MsnTeamFind(&table, 77, 2));
    EXPECT_EQ(nullptr, MsnTeamFind(&table, 77, 3));
    EXPECT_EQ(b, MsnTeamFind(&table, 88, 0));
    EXPECT_EQ(nullptr, MsnTeamFind(&table, 88, 1));
    EXPECT_EQ(nullptr, MsnTeamFind(&table, 99, 0));
}

// Enough teams to make the key hash grow its buckets: the order holds.
TEST_F(MsnTeamTest, NextWalksInCreationOrder) {
    CTable table;
    std::vector<CTeam*> made;
    // 37 and 100 share no factor, so (i*37)%100 gives each index 0 to 99 once, out of order, and
    // none is refused. The keys cycle through 0, 1, 2.
    for (uint32_t i = 0; i < 100; ++i)
        made.push_back(MsnTeamCreate(&table, (i * 37) % 100, i % 3, 0, i, 0, 1, L"t"));
    std::vector<CTeam*> walked;
    for (CTeam* t = MsnTeamNext(&table, nullptr); t; t = MsnTeamNext(&table, t))
        walked.push_back(t);
    EXPECT_EQ(made, walked);
    // Each key's teams in creation order too.
    for (uint32_t key = 0; key < 3; ++key) {
        uint32_t skip = 0;
        // The teams with key k are made[k], made[k+3] and so on. The skip-th of them must be the
        // skip-th match.
        for (uint32_t i = key; i < 100; i += 3, ++skip)
            EXPECT_EQ(made[i], MsnTeamFind(&table, key, skip)) << key << " " << skip;
    }
    EXPECT_EQ(100u, table.count);
}

TEST_F(MsnTeamTest, DetailsOnlyOfAllowedTypes) {
    CTable table;
    MsnTeamCreate(&table, 0, 1, MsnTeam::kFlagDetailA, 0, 0, 1, L"a only");
    MsnTeamCreate(&table, 1, 2, MsnTeam::kFlagDetailB, 0, 0, 1, L"b only");
    MsnTeamCreate(&table, 2, 3, 0, 0, 0, 1, L"none");
    // Detail B takes seven values; the test checks the last one.
    static const uint32_t kSeven[7] = {1, 2, 3, 4, 5, 6, 7};

    EXPECT_TRUE(MsnTeamSetDetailA(&table, 0, 5, 6, L"detail"));
    const CTeam* a = MsnTeamGet(&table, 0);
    ASSERT_NE(nullptr, a->detailA);
    EXPECT_EQ(5u, a->detailA->value1);
    EXPECT_EQ(6u, a->detailA->value2);
    EXPECT_STREQ(L"detail", a->detailA->name);
    const MsnTeam::CDetailA* first = a->detailA;
    // A second SetDetailA keeps the same record and overwrites its values and name.
    EXPECT_TRUE(MsnTeamSetDetailA(&table, 0, 8, 9, L"again"));
    EXPECT_EQ(first, a->detailA);  // replaced in place
    EXPECT_EQ(8u, a->detailA->value1);
    EXPECT_STREQ(L"again", a->detailA->name);

    EXPECT_TRUE(MsnTeamSetDetailB(&table, 1, 10, 20, kSeven, L"b detail", L"ABCDEFG"));
    const CTeam* b = MsnTeamGet(&table, 1);
    ASSERT_NE(nullptr, b->detailB);
    EXPECT_EQ(10u, b->detailB->value1);
    EXPECT_EQ(20u, b->detailB->value2);
    EXPECT_EQ(7u, b->detailB->values[6]);
    EXPECT_STREQ(L"b detail", b->detailB->name);
    // The code is cut to five characters.
    EXPECT_STREQ(L"ABCDE", b->detailB->code);
    EXPECT_TRUE(lines.empty());

    // Refused: a type the flags do not allow, a missing team.
    EXPECT_FALSE(MsnTeamSetDetailB(&table, 0, 1, 1, kSeven, L"x", L"x"));
    ExpectOneLine(L"MsnTeamSetDetailB()");
    EXPECT_EQ(nullptr, a->detailB);
    EXPECT_FALSE(MsnTeamSetDetailA(&table, 1, 1, 1, L"x"));
    ExpectOneLine(L"MsnTeamSetDetailA()");
    EXPECT_EQ(nullptr, b->detailA);
    EXPECT_FALSE(MsnTeamSetDetailA(&table, 2, 1, 1, L"x"));
    ExpectOneLine(L"MsnTeamSetDetailA()");
    EXPECT_FALSE(MsnTeamSetDetailB(&table, 2, 1, 1, kSeven, L"x", L"x"));
    ExpectOneLine(L"MsnTeamSetDetailB()");
    for (uint32_t index : {3u, 5000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(MsnTeamSetDetailA(&table, index, 1, 1, L"x"));
        ExpectOneLine(L"MsnTeamSetDetailA()");
        EXPECT_FALSE(MsnTeamSetDetailB(&table, index, 1, 1, kSeven, L"x", L"x"));
        ExpectOneLine(L"MsnTeamSetDetailB()");
    }
    // None of the refusals touched team 0's detail or added a team.
    EXPECT_EQ(8u, a->detailA->value1);
    EXPECT_EQ(3u, table.count);
}

TEST_F(MsnTeamTest, CreateRefusals) {
    CTable table;
    CTeam* kept = MsnTeamCreate(&table, 4, 1, 0, 1, 2, 3, L"kept");
    ASSERT_NE(nullptr, kept);
    // An index already in use is refused, and the first team is kept. The refused team's key 2 is
    // never findable.
    EXPECT_EQ(nullptr, MsnTeamCreate(&table, 4, 2, 0, 5, 6, 7, L"second"));
    ExpectOneLine(L"MsnTeamCreate()");
    EXPECT_EQ(kept, MsnTeamGet(&table, 4));
    EXPECT_STREQ(L"kept", kept->name);
    EXPECT_EQ(nullptr, MsnTeamFind(&table, 2, 0));

    // A stray index allocates nothing.
    for (uint32_t index : {MsnTeam::kIndexLimit, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, MsnTeamCreate(&table, index, 3, 0, 0, 0, 0, L"far"));
        ExpectOneLine(L"MsnTeamCreate()");
        // byIndex grew to five slots, 0 to 4, for index 4, and the refused stray indexes did not
        // grow it.
        EXPECT_EQ(5u, table.byIndex.count);
    }
    EXPECT_NE(nullptr, MsnTeamCreate(&table, MsnTeam::kIndexLimit - 1, 3, 0, 0, 0, 0, L"last"));
    EXPECT_EQ(2u, table.count);
    // Next starts from the earliest created team, whatever its index.
    EXPECT_EQ(kept, MsnTeamNext(&table, nullptr));
}

TEST_F(MsnTeamTest, ClearFreesEveryRecord) {
    CTable table;
    static const uint32_t kSeven[7] = {};
    MsnTeamCreate(&table, 0, 1, 3, 0, 0, 1, L"a");
    MsnTeamCreate(&table, 7, 1, 3, 0, 0, 1, L"b");
    MsnTeamSetDetailA(&table, 0, 1, 2, L"x");
    MsnTeamSetDetailB(&table, 7, 1, 2, kSeven, L"y", L"z");
    // Clear frees the teams and their detail records and empties both the index and the key
    // lookups.
    MsnTeamClear(&table);
    EXPECT_EQ(0u, table.count);
    EXPECT_EQ(nullptr, MsnTeamGet(&table, 0));
    EXPECT_EQ(nullptr, MsnTeamGet(&table, 7));
    EXPECT_EQ(nullptr, MsnTeamNext(&table, nullptr));
    EXPECT_EQ(nullptr, MsnTeamFind(&table, 1, 0));
    // The indexes are free again.
    EXPECT_NE(nullptr, MsnTeamCreate(&table, 7, 2, 0, 0, 0, 1, L"c"));
    EXPECT_EQ(1u, table.count);
}
