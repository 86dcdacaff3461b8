/*
 * Tests a score array indexed by slot. Timer entries count down from a limit, or up when the limit
 * is 0, against the overridden millisecond clock. They can be paused with an elapsed figure,
 * resumed, replaced or removed. Empty slots, entries without a timer and indexes at or beyond
 * kIndexLimit are refused, with one logged line each, and the array is left unchanged.
 */
#include "MsnScore.h"
#include "MsnTestSupport.h"

// The clock stands at 1000 ms when each test starts.
class MsnScoreTest : public MsnTest {
protected:
    // The array owns its entries, so it is freed here before the base fixture's teardown.
    void TearDown() override {
        MsnScoreFree(&scores);
        MsnTest::TearDown();
    }
    // Builds a timer entry with the given limit. Tests read back only its two texts.
    static MsnScore::CEntry* Timer(uint32_t limit) {
        return MsnScoreEntryCreate(MsnScore::kFlagTimer, limit, L"left", 1, L"right", 2, 3, 4);
    }
    MsnScore::CArray scores;
};

TEST_F(MsnScoreTest, CountDownPausedAndResumed) {
    ASSERT_TRUE(MsnScoreSet(&scores, 2, Timer(60000)));
    EXPECT_EQ(60000u, MsnScoreRemaining(&scores, 2));
    TimeOverrideAdvance(20000);
    EXPECT_EQ(40000u, MsnScoreRemaining(&scores, 2));
    // The 20000 given matches the clock's 20000, so the remaining time stays at 40000.
    ASSERT_TRUE(MsnScorePause(&scores, 2, 20000));
    TimeOverrideAdvance(15000);
    EXPECT_EQ(40000u, MsnScoreRemaining(&scores, 2));  // paused: the clock does not count
    uint32_t elapsed = 0;
    // Resume reports the 20000 ms counted before the pause; the 15000 ms spent paused are not
    // included.
    ASSERT_TRUE(MsnScoreResume(&scores, 2, &elapsed));
    EXPECT_EQ(20000u, elapsed);
    EXPECT_EQ(40000u, MsnScoreRemaining(&scores, 2));
    // 40000 - 39999 leaves 1 ms. At the limit the remaining time reaches 0 and stays there instead
    // of wrapping.
    TimeOverrideAdvance(39999);
    EXPECT_EQ(1u, MsnScoreRemaining(&scores, 2));
    TimeOverrideAdvance(1);
    EXPECT_EQ(0u, MsnScoreRemaining(&scores, 2));
    TimeOverrideAdvance(5000);
    EXPECT_EQ(0u, MsnScoreRemaining(&scores, 2));
    EXPECT_TRUE(lines.empty());
}

TEST_F(MsnScoreTest, PauseTakesTheGivenElapsedTime) {
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(10000)));
    TimeOverrideAdvance(3000);
    // The clock has run 3000 ms, but the pause takes the given 2500, so 10000 - 2500 = 7500
    // remain.
    ASSERT_TRUE(MsnScorePause(&scores, 0, 2500));  // the server's figure wins
    EXPECT_EQ(7500u, MsnScoreRemaining(&scores, 0));
}

TEST_F(MsnScoreTest, ResumeOfARunningTimerKeepsItRunning) {
    // Limit 0 makes the timer count up. Resuming it while running reports 700 ms elapsed and does
    // not stop it, so after 300 ms more it reads 1000.
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(0)));
    TimeOverrideAdvance(700);
    uint32_t elapsed = 0;
    ASSERT_TRUE(MsnScoreResume(&scores, 0, &elapsed));
    EXPECT_EQ(700u, elapsed);
    TimeOverrideAdvance(300);
    EXPECT_EQ(1000u, MsnScoreRemaining(&scores, 0));  // counts up without a limit
}

TEST_F(MsnScoreTest, CountUpAcrossTheClockWrap) {
    // The clock starts at 1000, so this puts it at 0xFFFFFFFF - 99. 250 ms later it has wrapped
    // past zero, yet the timer reads 250.
    TimeOverrideAdvance(0xFFFFFFFFu - 1000 - 99);  // 100 ms before the wrap
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(0)));
    TimeOverrideAdvance(250);
    EXPECT_EQ(250u, MsnScoreRemaining(&scores, 0));
}

TEST_F(MsnScoreTest, RemainingWithoutATimer) {
    ASSERT_TRUE(MsnScoreSet(&scores, 1, MsnScoreEntryCreate(0, 5000, L"plain", 0, nullptr, 0, 0, 0)));
    // Slot 1 holds a non-timer entry and slots 0, 2 and 500 are empty. All of them read 0 without
    // logging.
    for (uint32_t index : {0u, 1u, 2u, 500u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(0u, MsnScoreRemaining(&scores, index));
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(MsnScoreTest, ReplacingFreesTheOldEntry) {
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(60000)));
    TimeOverrideAdvance(10000);
    // The new entry's timer starts at the current clock, so the 10000 ms already run on the old
    // entry do not count.
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(30000)));  // the old one is freed, the new starts now
    EXPECT_EQ(30000u, MsnScoreRemaining(&scores, 0));
    EXPECT_STREQ(L"left", scores[0]->text1);
    EXPECT_STREQ(L"right", scores[0]->text2);
    ASSERT_TRUE(MsnScoreSet(&scores, 0, MsnScoreEntryCreate(0, 0, nullptr, 0, nullptr, 0, 0, 0)));
    EXPECT_EQ(0u, MsnScoreRemaining(&scores, 0));
}

TEST_F(MsnScoreTest, MissingTimersAreRefused) {
    ASSERT_TRUE(MsnScoreSet(&scores, 1, MsnScoreEntryCreate(0, 5000, L"plain", 0, nullptr, 0, 0, 0)));
    ASSERT_TRUE(MsnScoreSet(&scores, 3, Timer(9000)));
    // Slots 0, 2 and 4 are empty, slot 1 has no timer and 0xFFFFFFFF is out of range. Each of the
    // three calls refuses and logs one line.
    for (uint32_t index : {0u, 1u, 2u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        uint32_t elapsed = 77;
        EXPECT_FALSE(MsnScoreResume(&scores, index, &elapsed));
        ExpectOneLine(L"MsnScoreResume()");
        EXPECT_FALSE(MsnScorePause(&scores, index, 1));
        ExpectOneLine(L"MsnScorePause()");
        EXPECT_FALSE(MsnScoreRemove(&scores, index));
        ExpectOneLine(L"MsnScoreRemove()");
    }
    EXPECT_NE(nullptr, scores[1]);
    // The count is the highest set slot, 3, plus one, and the refusals neither grew nor shrank it.
    EXPECT_EQ(4u, scores.count);
    EXPECT_EQ(9000u, MsnScoreRemaining(&scores, 3));
}

TEST_F(MsnScoreTest, PauseOfAPausedTimerIsRefused) {
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(9000)));
    ASSERT_TRUE(MsnScorePause(&scores, 0, 1000));
    // Only a running timer can be paused. The first pause still holds: 9000 - 1000 = 8000.
    EXPECT_FALSE(MsnScorePause(&scores, 0, 5000));
    ExpectOneLine(L"MsnScorePause()");
    EXPECT_EQ(8000u, MsnScoreRemaining(&scores, 0));
}

TEST_F(MsnScoreTest, RemoveClearsTheSlot) {
    ASSERT_TRUE(MsnScoreSet(&scores, 0, Timer(9000)));
    ASSERT_TRUE(MsnScoreRemove(&scores, 0));
    EXPECT_EQ(nullptr, scores[0]);
    EXPECT_EQ(0u, MsnScoreRemaining(&scores, 0));
    EXPECT_FALSE(MsnScoreRemove(&scores, 0));
    ExpectOneLine(L"MsnScoreRemove()");
}

TEST_F(MsnScoreTest, StrayIndexAllocatesNothing) {
    // These indexes are refused before the array grows, so its count stays 0. Index kIndexLimit -
    // 1 is the highest one accepted.
    for (uint32_t index : {MsnScore::kIndexLimit, 0x40000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(MsnScoreSet(&scores, index, Timer(1)));
        ExpectOneLine(L"MsnScoreSet()");
        EXPECT_EQ(0u, scores.count);
    }
    EXPECT_TRUE(MsnScoreSet(&scores, MsnScore::kIndexLimit - 1, Timer(1)));
}
