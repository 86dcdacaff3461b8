/*
 * Checks SpringStep, one time step of a value chasing a goal with a velocity under a smoothing
 * time, against the recorded runs in kSpringRuns. Each run gives a start value, velocity, goal,
 * smoothing time, dt and the expected value and velocity after each step. SpringStep2 is checked
 * to apply the same step to each of its two components.
 */
#include "Spring.h"
#include <gtest/gtest.h>

#include "SpringCases.inc"

TEST(Spring, StepsFollowTheRule) {
    for (const auto& run : kSpringRuns) {
        SCOPED_TRACE(testing::Message() << "time " << run.time << " dt " << run.dt);
        // value and velocity carry over from step to step, so an error in one step also shows in
        // every step after it.
        float value = run.value, velocity = run.velocity;
        for (uint32_t i = 0; i < run.steps; ++i) {
            SCOPED_TRACE(i);
            SpringStep(&value, run.goal, &velocity, run.time, run.dt);
            EXPECT_FLOAT_EQ(run.out[i][0], value);
            EXPECT_FLOAT_EQ(run.out[i][1], velocity);
        }
    }
}

// Both components of a two-component spring take the one-component step
// with the shared smoothing time, independently of each other.
TEST(Spring, TwoComponentsStepAlike) {
    const auto& a = kSpringRuns[1];
    const auto& b = kSpringRuns[2];
    ASSERT_EQ(a.dt, 0.05f);
    // Component 0 starts from run a and component 1 from run b, and both share a's smoothing time.
    Spring2 s = {a.time, {a.value, b.value}, {a.goal, b.goal}, {a.velocity, b.velocity}};
    float value = b.value, velocity = b.velocity;
    for (uint32_t i = 0; i < a.steps; ++i) {
        SCOPED_TRACE(i);
        SpringStep2(&s, a.dt);
        // Component 1 is compared with a plain SpringStep using a's time and dt, not with b's
        // recorded table.
        SpringStep(&value, b.goal, &velocity, a.time, a.dt);
        EXPECT_FLOAT_EQ(a.out[i][0], s.value[0]);
        EXPECT_FLOAT_EQ(a.out[i][1], s.velocity[0]);
        EXPECT_FLOAT_EQ(value, s.value[1]);
        EXPECT_FLOAT_EQ(velocity, s.velocity[1]);
        // Stepping leaves both goals as they were.
        EXPECT_EQ(a.goal, s.goal[0]);
        EXPECT_EQ(b.goal, s.goal[1]);
    }
}

TEST(SpringDeathTest, ZeroSmoothingTime) {
    float value = 0, velocity = 0;
    // A smoothing time of 0 is fatal, and the death message must name Spring.cpp.
    EXPECT_DEATH(SpringStep(&value, 1, &velocity, 0, 0.1f), "Spring.cpp");
}
