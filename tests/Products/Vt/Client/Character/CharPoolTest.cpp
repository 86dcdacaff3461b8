/*
 * Tests CharPool, a value that moves at rate per second from its stored time and is clamped
 * between zero and the maximum. For example, 0.5 at -0.1 from 1000 ms to 3500 ms loses 0.25.
 * Update advances and stores the time, Peek computes the same result without storing, and Advance
 * applies a given change with an optional floor. The setters change the value, fraction, maximum
 * or rate, and those that advance first also store the time. A fraction above one ends the
 * process.
 */
#include "CharPool.h"
#include <gtest/gtest.h>

// Init runs first, and then all four fields are overwritten, so each test states its start
// directly.
static CharPool Pool(float value, float maximum, float rate, uint32_t time) {
    CharPool pool;
    CharPoolInit(&pool);
    pool.value = value;
    pool.maximum = maximum;
    pool.rate = rate;
    pool.time = time;
    return pool;
}

TEST(CharPool, Init) {
    CharPool pool = {5, 6, 7, 8};
    CharPoolInit(&pool);
    EXPECT_EQ(1.0f, pool.value);
    EXPECT_EQ(1.0f, pool.maximum);
    EXPECT_EQ(0.0f, pool.rate);
    EXPECT_EQ(0u, pool.time);
}

TEST(CharPool, DrainStopsAtZero) {
    // 5 s at -0.1 takes 0.5 exactly to 0; a later update stays at 0.
    CharPool once = Pool(0.5f, 1, -0.1f, 0);
    CharPoolUpdate(&once, 5000);
    EXPECT_EQ(0.0f, once.value);
    CharPoolUpdate(&once, 5001);
    EXPECT_EQ(0.0f, once.value);

    CharPool pool = Pool(0.5f, 1, -0.1f, 1000);
    CharPoolUpdate(&pool, 3500);
    EXPECT_NEAR(0.25f, pool.value, 1e-6);
    EXPECT_EQ(3500u, pool.time);
    CharPoolUpdate(&pool, 6000);
    EXPECT_EQ(0.0f, pool.value);
    CharPoolUpdate(&pool, 60000);
    EXPECT_EQ(0.0f, pool.value);
    EXPECT_EQ(60000u, pool.time);
}

TEST(CharPool, BelowZeroDoesNotFallFurther) {
    // A value already below zero is not lowered further by a negative rate.
    CharPool pool = Pool(-0.2f, 1, -0.1f, 0);
    CharPoolUpdate(&pool, 10000);
    EXPECT_EQ(-0.2f, pool.value);
    // A positive rate still raises it.
    pool.rate = 0.1f;
    CharPoolUpdate(&pool, 12000);
    // 2 s at 0.1 lifts -0.2 to 0.
    EXPECT_NEAR(0.0f, pool.value, 1e-6);
}

TEST(CharPool, RiseStopsAtMaximum) {
    CharPool pool = Pool(90, 100, 5, 0);
    CharPoolUpdate(&pool, 1000);
    EXPECT_EQ(95.0f, pool.value);
    // 4 more seconds at 5 would give 115, which is capped at the maximum of 100.
    CharPoolUpdate(&pool, 5000);
    EXPECT_EQ(100.0f, pool.value);
}

TEST(CharPool, ElapsedTimeWraps) {
    CharPool pool = Pool(0, 100, 1, 0xFFFFFC18u);  // 1,000 ms before the wrap
    // Unsigned subtraction gives 2000 ms across the wrap, so the rate of 1 gives 2.
    CharPoolUpdate(&pool, 1000);
    EXPECT_NEAR(2.0f, pool.value, 1e-5);
}

TEST(CharPool, PeekChangesNothing) {
    CharPool pool = Pool(0.5f, 1, -0.1f, 0);
    // 2 s at -0.1 gives 0.3; 9 s would go below 0 and gives 0.
    EXPECT_NEAR(0.3f, CharPoolPeek(&pool, 2000), 1e-6);
    EXPECT_EQ(0.0f, CharPoolPeek(&pool, 9000));
    EXPECT_EQ(0.5f, pool.value);
    EXPECT_EQ(0u, pool.time);
    EXPECT_EQ(-0.1f, pool.rate);
}

TEST(CharPool, AdvanceWithoutFloor) {
    CharPool pool = Pool(0.5f, 1, 0, 0);
    // With the floor off, a negative result is stored along with the time; with it on, the same
    // step gives 0, and a rise is capped at the maximum of 1.
    EXPECT_EQ(-1.5f, CharPoolAdvance(&pool, 7, 0.5f, -2, false));
    EXPECT_EQ(-1.5f, pool.value);
    EXPECT_EQ(7u, pool.time);
    EXPECT_EQ(0.0f, CharPoolAdvance(&pool, 8, 0.5f, -2, true));
    EXPECT_EQ(1.0f, CharPoolAdvance(&pool, 9, 0.5f, 2, false));
}

TEST(CharPool, SetValueAndFraction) {
    CharPool pool = Pool(10, 100, 3, 0);
    CharPoolSetValue(&pool, 5000, 40);
    EXPECT_EQ(40.0f, pool.value);  // not advanced first
    EXPECT_EQ(5000u, pool.time);
    // 250 is capped at the maximum of 100.
    CharPoolSetValue(&pool, 6000, 250);
    EXPECT_EQ(100.0f, pool.value);
    CharPoolSetFraction(&pool, 7000, 0.25f);
    // A quarter of the maximum of 100 is 25.
    EXPECT_EQ(25.0f, pool.value);
    EXPECT_EQ(7000u, pool.time);
}

TEST(CharPool, SetMaxKeepingTheDifference) {
    CharPool pool = Pool(10, 100, 0, 0);
    EXPECT_TRUE(CharPoolSetMax(&pool, 100, 150, true));
    // The value keeps its distance of 90 below the maximum: 150 - 90 = 60.
    EXPECT_EQ(60.0f, pool.value);
    EXPECT_EQ(150.0f, pool.maximum);
    EXPECT_EQ(100u, pool.time);

    pool = Pool(10, 100, 0, 0);
    EXPECT_TRUE(CharPoolSetMax(&pool, 100, 50, true));
    // The same distance below the lower maximum gives 50 - 90 = -40.
    EXPECT_EQ(-40.0f, pool.value);
    EXPECT_EQ(50.0f, pool.maximum);

    // A rise never lifts the value past the new maximum.
    pool = Pool(100, 100, 0, 0);
    pool.value = 130;  // left above by an earlier fall without keep
    EXPECT_TRUE(CharPoolSetMax(&pool, 0, 120, true));
    // Keeping the distance would give 150; the new maximum caps it at 120.
    EXPECT_EQ(120.0f, pool.value);
}

TEST(CharPool, SetMaxWithoutKeep) {
    CharPool pool = Pool(80, 100, -10, 0);
    EXPECT_TRUE(CharPoolSetMax(&pool, 2000, 50, false));
    // 2 s at -10 takes 80 to 60, above the new maximum of 50.
    EXPECT_EQ(60.0f, pool.value);  // advanced to now, then left as it is
    EXPECT_EQ(50.0f, pool.maximum);
    EXPECT_EQ(2000u, pool.time);
    CharPoolUpdate(&pool, 2000);
    EXPECT_EQ(50.0f, pool.maximum);
    EXPECT_EQ(50.0f, pool.value);  // the next advance clamps it
}

TEST(CharPool, SetMaxUnchangedOrZero) {
    CharPool pool = Pool(10, 100, 1, 0);
    // An unchanged maximum or a zero maximum returns false and changes neither value, maximum nor
    // time.
    EXPECT_FALSE(CharPoolSetMax(&pool, 5000, 100, true));
    EXPECT_FALSE(CharPoolSetMax(&pool, 5000, 0, true));
    EXPECT_FALSE(CharPoolSetMax(&pool, 5000, 0, false));
    EXPECT_EQ(10.0f, pool.value);
    EXPECT_EQ(100.0f, pool.maximum);
    EXPECT_EQ(0u, pool.time);
}

TEST(CharPool, SetRate) {
    CharPool pool = Pool(10, 100, 2, 0);
    EXPECT_TRUE(CharPoolSetRate(&pool, 1000, -1));
    EXPECT_EQ(12.0f, pool.value);  // advanced at the old rate
    EXPECT_EQ(-1.0f, pool.rate);
    EXPECT_EQ(1000u, pool.time);
    // Setting the same rate returns false and does not advance the pool.
    EXPECT_FALSE(CharPoolSetRate(&pool, 3000, -1));
    EXPECT_EQ(1000u, pool.time);
    EXPECT_EQ(12.0f, pool.value);
}

TEST(CharPoolDeathTest, FractionAboveOne) {
    CharPool pool = Pool(10, 100, 0, 0);
    // Expects exit code 1 with output that names CharPool.cpp.
    EXPECT_EXIT(CharPoolSetFraction(&pool, 0, 1.5f), testing::ExitedWithCode(1), "CharPool.cpp");
}
