/*
 * Tests the tournament context's per-tournament round memory, which reads 0 for ids never set or
 * past kAtnMaxTournamentId, logs and refuses ids past that limit, and is emptied by
 * AtnContextClear; it also checks the party-sort mode's value table. The fixture creates the
 * context before each test and destroys it after.
 */
#include "Atn.h"
#include "PrConst.h"
#include "LogLines.h"
#include <gtest/gtest.h>

// The tournament window's memory of the rounds viewed, and the value table
// of its party list's mode.

namespace {

class AtnContext : public testing::Test {
protected:
    void SetUp() override { AtnContextCreate(); }
    void TearDown() override { AtnContextDestroy(); }
};

TEST_F(AtnContext, RoundsAreKeptPerTournamentUntilCleared) {
    EXPECT_EQ(0u, AtnContextGetRound(7));
    EXPECT_TRUE(AtnContextSetRound(7, 3));
    EXPECT_TRUE(AtnContextSetRound(2, 1));
    EXPECT_EQ(3u, AtnContextGetRound(7));
    EXPECT_EQ(1u, AtnContextGetRound(2));
    // The entries the growth made read as never viewed.
    for (uint32_t id : {0u, 1u, 3u, 6u, 8u})
        EXPECT_EQ(0u, AtnContextGetRound(id)) << id;
    AtnContextClear();
    EXPECT_EQ(0u, AtnContextGetRound(7));
}

// kAtnMaxTournamentId itself is accepted; one past it is refused with one log line, and the round
// stored at the limit stays unchanged.
TEST_F(AtnContext, AnIdPastTheLimitIsLoggedAndRefused) {
    EXPECT_TRUE(AtnContextSetRound(kAtnMaxTournamentId, 4));
    LogLines log;
    EXPECT_FALSE(AtnContextSetRound(kAtnMaxTournamentId + 1, 5));
    EXPECT_EQ(1, log.Count(L"AtnContextSetRound(): tournament id 65536 is past 65535; its round is not kept", 2));
    EXPECT_EQ(4u, AtnContextGetRound(kAtnMaxTournamentId));
    EXPECT_EQ(0u, AtnContextGetRound(kAtnMaxTournamentId + 1));
}

TEST(AtnPartySort, TheModeStoresAsTheOtherCode) {
    const PrValuePair* pairs = nullptr;
    uint32_t count = 0;
    AtnPartySortValues(0, &pairs, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u, pairs[0].value);
    EXPECT_EQ(0u, pairs[0].code);
    EXPECT_EQ(0u, pairs[1].value);
    EXPECT_EQ(1u, pairs[1].code);
}

}  // namespace
