/*
 * Checks that the built alpha tables hold the values their formulas give, and that each check
 * function exits with code 1 and an "ImgAlpha" message once a single entry is off by one.
 */
#include "ImgAlpha.h"
#include <gtest/gtest.h>
#include <memory>

TEST(ImgAlpha, TablesHoldTheirFormulas) {
    ImgAlphaCheck();
    EXPECT_EQ(0u, ImgAlpha4Table[0]);
    // A 4-bit alpha n widens to 17 × n in the top byte: 17 × 8 is 0x88.
    EXPECT_EQ(0x88000000u, ImgAlpha4Table[8]);
    EXPECT_EQ(0xff000000u, ImgAlpha4Table[15]);
    EXPECT_EQ(119, ImgBlendTable.entry[7][255]);  // (7 x 255 + 8) / 15
    EXPECT_EQ(136, ImgBlendTable.entry[8][255]);  // 255 - 119
    EXPECT_EQ(7, ImgBlendTable.entry[1][100]);    // (100 + 8) / 15
    // (14 × 100 + 8) / 15 is 93, which is also 100 - 7.
    EXPECT_EQ(93, ImgBlendTable.entry[14][100]);
}

TEST(ImgAlphaDeathTest, MismatchesAreCaught) {
    // Works on a heap copy, so the shared table stays intact for later tests.
    auto blend = std::make_unique<ImgBlendTables>(ImgBlendTable);
    blend->entry[3][100] += 1;
    EXPECT_EXIT(ImgAlphaCheckBlend(*blend), testing::ExitedWithCode(1), "ImgAlpha");
    blend = std::make_unique<ImgBlendTables>(ImgBlendTable);
    blend->entry[12][200] -= 1;
    EXPECT_EXIT(ImgAlphaCheckBlend(*blend), testing::ExitedWithCode(1), "ImgAlpha");
    uint32_t alpha4[16];
    for (uint32_t k = 0; k < 16; ++k)
        alpha4[k] = ImgAlpha4Table[k];
    alpha4[6] = 0x65000000;  // 17 x 6 is 0x66
    EXPECT_EXIT(ImgAlphaCheck4(alpha4), testing::ExitedWithCode(1), "ImgAlpha");
}
