/*
 * Tests MsProgress, a stack of nested progress ranges. Push narrows the top range to a share of
 * its parent's width, starting at the current value. SetFraction moves inside the top range. Pop
 * reports the range's high end and returns to the parent, and RestartTop goes back to the top
 * range's low end. Each report reaches the callback with the user pointer given to Init; with no
 * callback, only current moves.
 */
#include "MsProgress.h"
#include <gtest/gtest.h>
#include <vector>

// Reports are collected here; the vector is global because the callback is a plain function, and
// each test clears it first.
static std::vector<float> g_values;
static void OnProgress(uint32_t code, void* user, float current) {
    EXPECT_EQ(0u, code);
    EXPECT_EQ(&g_values, user);
    g_values.push_back(current);
}

TEST(MsProgress, SharesNestAndPopsReportTheirHighEnd) {
    g_values.clear();
    MsProgress p;
    MsProgressInit(&p, OnProgress, &g_values);
    MsProgressPush(&p, 0.5f);       // [0, 0.5]
    MsProgressPush(&p, 0.5f);       // [0, 0.25]
    MsProgressPop(&p);              // 0.25
    // The new share starts at the current 0.25 and takes half of the parent's width of 0.5.
    MsProgressPush(&p, 0.5f);       // [0.25, 0.5]
    // 0.25 + 0.5 × 0.25 = 0.375.
    MsProgressSetFraction(&p, 0.5f);  // 0.375
    MsProgressPop(&p);              // 0.5
    MsProgressPop(&p);              // 0.5
    MsProgressPush(&p, 0.25f);      // [0.5, 0.75]
    MsProgressPop(&p);              // 0.75
    EXPECT_EQ((std::vector<float>{0.25f, 0.375f, 0.5f, 0.5f, 0.75f}), g_values);
    EXPECT_EQ(0.75f, p.lastReported);
    // One entry is left after every push has been popped: the base range set up by Init.
    EXPECT_EQ(1u, p.stack.Count());
}

TEST(MsProgress, RestartGoesBackToTheTopRangesLowEnd) {
    g_values.clear();
    MsProgress p;
    MsProgressInit(&p, OnProgress, &g_values);
    MsProgressPush(&p, 0.5f);
    MsProgressPop(&p);
    // Popping [0, 0.5] left current at 0.5, so a quarter share runs from 0.5 to 0.75.
    MsProgressPush(&p, 0.25f);  // [0.5, 0.75]
    MsProgressSetFraction(&p, 1);
    MsProgressRestartTop(&p);
    EXPECT_EQ(0.5f, p.current);
    EXPECT_EQ(0.5f, g_values.back());
    // Half of the top range's width of 0.25 is 0.125, counted from the restarted value 0.5.
    MsProgressPush(&p, 0.5f);  // [0.5, 0.625]
    MsProgressPop(&p);
    EXPECT_EQ(0.625f, g_values.back());
}

TEST(MsProgress, WithoutCallbackOnlyTheValueMoves) {
    MsProgress p;
    MsProgressInit(&p, nullptr, nullptr);
    MsProgressPush(&p, 1);
    MsProgressPop(&p);
    EXPECT_EQ(1.0f, p.current);
}

TEST(MsProgressDeathTest, MisuseAsserts) {
    MsProgress p;
    MsProgressInit(&p, nullptr, nullptr);
    EXPECT_EXIT(MsProgressPop(&p), testing::ExitedWithCode(1), "MsProgress.cpp");
    // Popping the base range and pushing a share above 1 both exit with code 1.
    EXPECT_EXIT(MsProgressPush(&p, 1.5f), testing::ExitedWithCode(1), "MsProgress.cpp");
}
