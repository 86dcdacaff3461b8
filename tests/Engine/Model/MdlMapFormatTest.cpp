/*
 * Checks the model layer's global switches. The map format reads back the last value set. Full
 * detail and the texture counter count pushes: two pushes of 1 and one of 0 still read as set, and
 * a second 0 clears them, without touching the other switches. Lowering a counter that was never
 * raised, or setting map format 2, ends the process with exit code 1 and output naming the source
 * file.
 */
#include "MdlDetail.h"
#include "MdlMapFormat.h"
#include <gtest/gtest.h>

TEST(Model, MapFormatIsKept) {
    ModelSetMapFormat(1);
    EXPECT_EQ(1u, ModelGetMapFormat());
    ModelSetMapFormat(0);
    EXPECT_EQ(0u, ModelGetMapFormat());
}

TEST(Model, DetailCountersPairUp) {
    ModelPushFullDetail(1);
    ModelPushFullDetail(1);
    ModelPushFullDetail(0);
    EXPECT_TRUE(ModelIsFullDetail());
    ModelPushFullDetail(0);
    EXPECT_FALSE(ModelIsFullDetail());
    ModelPushFullRateAnimation(1);
    EXPECT_TRUE(ModelIsFullRateAnimation());
    EXPECT_FALSE(ModelIsFullDetail());
    ModelPushFullRateAnimation(0);
    EXPECT_FALSE(ModelIsFullRateAnimation());
    ModelPushTextureCounter(1);
    ModelPushTextureCounter(1);
    ModelPushTextureCounter(0);
    EXPECT_TRUE(ModelIsTextureCounterRaised());
    EXPECT_FALSE(ModelIsFullDetail());
    ModelPushTextureCounter(0);
    EXPECT_FALSE(ModelIsTextureCounterRaised());
}

TEST(ModelDeathTest, LoweringWithoutRaisingAsserts) {
    EXPECT_EXIT(ModelPushFullDetail(0), testing::ExitedWithCode(1), "MdlDetail.cpp");
    EXPECT_EXIT(ModelPushTextureCounter(0), testing::ExitedWithCode(1), "MdlDetail.cpp");
    EXPECT_EXIT(ModelSetMapFormat(2), testing::ExitedWithCode(1), "MdlMapFormat.cpp");
}
