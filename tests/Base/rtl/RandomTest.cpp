#include "Random.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <random>

// The expected values come from MakeRandomCases.py, an independent
// transcription of the generators' arithmetic.
#include "RandomCases.inc"

TEST(Random, MultiplyWithCarrySequences) {
    for (const auto& c : kMwcCases) {
        SCOPED_TRACE(c.seed1);
        RandomMwc generator;
        RandomMwcSeed(&generator, c.seed1, c.seed2);
        for (uint32_t expected : c.values)
            EXPECT_EQ(expected, RandomMwcNext(&generator));
    }
}

TEST(Random, ZeroSeedsStandForTheDefaults) {
    RandomMwc zero, defaults;
    RandomMwcSeed(&zero, 0, 0);
    EXPECT_NE(0u, zero.seed1);
    EXPECT_NE(0u, zero.seed2);
    EXPECT_NE(zero.seed1, zero.seed2);
    RandomMwcSeed(&defaults, zero.seed1, zero.seed2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RandomMwcNext(&defaults), RandomMwcNext(&zero));
    RandomMinStd minStd;
    RandomSetSeed(&minStd, 0);
    EXPECT_NE(0u, minStd.seed);
    EXPECT_LT(minStd.seed, 0x7fffffffu);
}

TEST(Random, FloatIsTheResultTimesTheScale) {
    RandomMwc a, b;
    RandomMwcSeed(&a, 7, 9);
    RandomMwcSeed(&b, 7, 9);
    const float scale = 2.3283062977608182e-10f;  // bits 0x2f7fffff
    for (int i = 0; i < 8; ++i) {
        float expected = float(RandomMwcNext(&b)) * scale;
        float value = RandomMwcNextFloat(&a);
        EXPECT_EQ(expected, value);
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    EXPECT_LT(float(0xffffffffu) * scale, 1.0f);  // even the largest result
}

TEST(Random, MinimalStandardSequences) {
    for (const auto& c : kMinStdCases) {
        SCOPED_TRACE(c.seed);
        RandomMinStd generator;
        RandomSetSeed(&generator, c.seed);
        for (uint32_t expected : c.values)
            EXPECT_EQ(expected, RandomNextParkMiller(&generator));
        RandomReset(&generator);
        EXPECT_EQ(c.values[0], RandomNextParkMiller(&generator));
    }
    // Not the library's generator: the two part at once here.
    std::minstd_rand library(0x7ffffffe);
    EXPECT_NE(0x7fff4371u, uint32_t(library()));
}

// The last states below 2^31 - 1 round to 2^31 in single precision; they
// give the largest float below 1, never 1 itself.
TEST(Random, MinimalStandardFloatStaysBelowOne) {
    for (const auto& c : kMinStdFloatCases) {
        SCOPED_TRACE(c.seed);
        RandomMinStd generator;
        RandomSetSeed(&generator, c.seed);
        float value = RandomNextFloat(&generator);
        EXPECT_EQ(c.state, generator.state);
        EXPECT_EQ(c.value, value);
        EXPECT_LT(value, 1.0f);
    }
}

TEST(Random, MinimalStandardRange) {
    for (const auto& c : kMinStdRangeCases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        RandomMinStd generator;
        RandomSetSeed(&generator, c.seed);
        EXPECT_EQ(c.value, RandomNextRange(&generator, c.a, c.b));
    }
}

// The context's generator: the default set's static one, or a context's own.
TEST(Random, ContextGeneratorsInSlotZero) {
    ASSERT_NE(nullptr, PropGet(kPropSlotRandom));  // the static one
    PropContext* context = PropContextCreate(kPropInteractive);
    void* saved = ExeThreadGetSlots();
    ExeThreadSetSlots(context);
    RandomMwc* own = static_cast<RandomMwc*>(PropGet(kPropSlotRandom));
    ASSERT_NE(nullptr, own);
    RandomMwc expected;
    RandomMwcSeed(&expected, 0, 0);
    EXPECT_EQ(RandomMwcNext(&expected), RandomU32());  // made with the defaults

    // Seeds 1 and 2, the first case of the table.
    const uint32_t first = kMwcCases[0].values[0];
    RandomSeed(1, 2);
    EXPECT_EQ(first, RandomU32());
    RandomSeed(1, 2);
    EXPECT_EQ(first * 2.3283062977608182e-10f, RandomFloat());
    RandomSeed(1, 2);
    EXPECT_EQ(10u + first % 10u, RandomRange(10, 20));
    RandomSeed(1, 2);
    EXPECT_FLOAT_EQ(2.0f + first * 2.3283062977608182e-10f * 3.0f, RandomFloatRange(2.0f, 5.0f));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(5u, RandomRange(5, 6));
        EXPECT_EQ(9u, RandomRange(9, 9));  // an empty range is its start, not a division by zero
    }
    ExeThreadSetSlots(saved);
    PropContextDestroy(context);
}

TEST(RandomDeathTest, NoGeneratorInSlotZero) {
    EXPECT_EXIT(
        {
            PropContext* bare = PropContextCreate(kPropNoCreate);
            ExeThreadSetSlots(bare);
            RandomU32();
        },
        testing::ExitedWithCode(1), "/Random\\.cpp\\(\\d+\\)");
}
