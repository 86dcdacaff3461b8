#include "Random.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <random>

// Expected sequences were computed with an independent transcription of
// the generators' arithmetic in Python.
TEST(Random, MultiplyWithCarrySequences) {
    static const struct { uint32_t seed1, seed2; uint32_t values[5]; } kCases[] = {
        {1, 2, {0x20d24650, 0xa972d900, 0x9277e34f, 0x142dde49, 0x8964ab3e}},
        {0x12345678, 0x9abcdef0, {0x22ebe7b4, 0x1272b7ff, 0x1fbd7953, 0x2290ce79, 0x20f2bd22}},
    };
    for (const auto& c : kCases) {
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
    static const struct { uint32_t seed; uint32_t values[5]; } kCases[] = {
        {1, {0xbc8f, 0xae257e2, 0x4cf91f46, 0x7220517d, 0x7be5f8f2}},
        {0x7ffffffe, {0x7fff4371, 0x751e64ac, 0x3de9389b, 0x5ad8cdc8, 0x763a588b}},
        {123456789, {0x6e30592, 0x10e75eb3, 0x5ac972e3, 0x26e6668a, 0x6e00d863}},
    };
    for (const auto& c : kCases) {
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

TEST(Random, MinimalStandardFloatAndRange) {
    RandomMinStd generator;
    RandomSetSeed(&generator, 123456789);
    EXPECT_EQ(float(0x6e30592) / 2147483648.0f, RandomNextFloat(&generator));
    // [a, b] with both ends: 0x10e75eb3 % 11 = 2 (a Python reckoning).
    EXPECT_EQ(102u, RandomNextRange(&generator, 100, 110));
    // A width that wraps to 0 is the whole 32-bit range: a + state.
    EXPECT_EQ(5u + 0x5ac972e3u, RandomNextRange(&generator, 5, 4));
    EXPECT_EQ(7u, RandomNextRange(&generator, 7, 7));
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

    RandomSeed(1, 2);
    EXPECT_EQ(0x20d24650u, RandomU32());
    RandomSeed(1, 2);
    EXPECT_EQ(0x20d24650u * 2.3283062977608182e-10f, RandomFloat());
    RandomSeed(1, 2);
    EXPECT_EQ(10u + 0x20d24650u % 10u, RandomRange(10, 20));
    RandomSeed(1, 2);
    EXPECT_FLOAT_EQ(2.0f + 0x20d24650u * 2.3283062977608182e-10f * 3.0f, RandomFloatRange(2.0f, 5.0f));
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
        testing::ExitedWithCode(1), "");
}
