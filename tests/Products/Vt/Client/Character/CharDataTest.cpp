/*
 * Checks the character data helpers against fixed numbers: the level an experience total reaches
 * and that level's band, what an attribute rank costs and refunds, the price of a skill by count,
 * and how eight appearance fields pack into one 32-bit word. The experience table, the named cases
 * and the loop over every level must all agree, and ExperienceForLevel must give back the start of
 * the band LevelFromExperience picks. A field index past the eight ends the process.
 */
#include "CharData.h"
#include <gtest/gtest.h>

// Made by MakeCharDataCases.py from exact integer amounts.
static const struct {
    // Each case holds a total, its level, and that level's band: start is inclusive and end is the
    // next level's start, except in the top level, where end is 0xFFFFFFFF.
    uint32_t experience;
    uint32_t level;
    uint32_t start;
    uint32_t end;
} kExperienceCases[] = {
    {0u, 0u, 0u, 2000u},
    {1u, 0u, 0u, 2000u},
    {1999u, 0u, 0u, 2000u},
    {2000u, 1u, 2000u, 4600u},
    {2001u, 1u, 2000u, 4600u},
    {4599u, 1u, 2000u, 4600u},
    {4600u, 2u, 4600u, 7800u},
    {4601u, 2u, 4600u, 7800u},
    {5000u, 2u, 4600u, 7800u},
    {7799u, 2u, 4600u, 7800u},
    {7800u, 3u, 7800u, 11600u},
    {7801u, 3u, 7800u, 11600u},
    {11599u, 3u, 7800u, 11600u},
    {11600u, 4u, 11600u, 16000u},
    {11601u, 4u, 11600u, 16000u},
    {15999u, 4u, 11600u, 16000u},
    {16000u, 5u, 16000u, 21000u},
    {16001u, 5u, 16000u, 21000u},
    {20999u, 5u, 16000u, 21000u},
    {21000u, 6u, 21000u, 26600u},
    {21001u, 6u, 21000u, 26600u},
    {26599u, 6u, 21000u, 26600u},
    {26600u, 7u, 26600u, 32800u},
    {26601u, 7u, 26600u, 32800u},
    {32799u, 7u, 26600u, 32800u},
    {32800u, 8u, 32800u, 39600u},
    {32801u, 8u, 32800u, 39600u},
    {39599u, 8u, 32800u, 39600u},
    {39600u, 9u, 39600u, 47000u},
    {39601u, 9u, 39600u, 47000u},
    {46999u, 9u, 39600u, 47000u},
    {47000u, 10u, 47000u, 55000u},
    {47001u, 10u, 47000u, 55000u},
    {54999u, 10u, 47000u, 55000u},
    {55000u, 11u, 55000u, 63600u},
    {55001u, 11u, 55000u, 63600u},
    {63599u, 11u, 55000u, 63600u},
    {63600u, 12u, 63600u, 72800u},
    {63601u, 12u, 63600u, 72800u},
    {72799u, 12u, 63600u, 72800u},
    {72800u, 13u, 72800u, 82600u},
    {72801u, 13u, 72800u, 82600u},
    {82599u, 13u, 72800u, 82600u},
    {82600u, 14u, 82600u, 93000u},
    {82601u, 14u, 82600u, 93000u},
    {92999u, 14u, 82600u, 93000u},
    {93000u, 15u, 93000u, 104000u},
    {93001u, 15u, 93000u, 104000u},
    {103999u, 15u, 93000u, 104000u},
    {104000u, 16u, 104000u, 115600u},
    {104001u, 16u, 104000u, 115600u},
    {115599u, 16u, 104000u, 115600u},
    {115600u, 17u, 115600u, 127800u},
    {115601u, 17u, 115600u, 127800u},
    {127799u, 17u, 115600u, 127800u},
    {127800u, 18u, 127800u, 140600u},
    {127801u, 18u, 127800u, 140600u},
    {140599u, 18u, 127800u, 140600u},
    {140600u, 19u, 140600u, 154000u},
    {140601u, 19u, 140600u, 154000u},
    {153999u, 19u, 140600u, 154000u},
    {154000u, 20u, 154000u, 168000u},
    {154001u, 20u, 154000u, 168000u},
    {167999u, 20u, 154000u, 168000u},
    {168000u, 21u, 168000u, 182600u},
    {168001u, 21u, 168000u, 182600u},
    {182599u, 21u, 168000u, 182600u},
    {182600u, 22u, 182600u, 197600u},
    {182601u, 22u, 182600u, 197600u},
    {197599u, 22u, 182600u, 197600u},
    {197600u, 23u, 197600u, 212600u},
    {197601u, 23u, 197600u, 212600u},
    {212599u, 23u, 197600u, 212600u},
    {212600u, 24u, 212600u, 227600u},
    {212601u, 24u, 212600u, 227600u},
    {227599u, 24u, 212600u, 227600u},
    {227600u, 25u, 227600u, 242600u},
    {227601u, 25u, 227600u, 242600u},
    {242599u, 25u, 227600u, 242600u},
    {242600u, 26u, 242600u, 257600u},
    {242601u, 26u, 242600u, 257600u},
    {257599u, 26u, 242600u, 257600u},
    {257600u, 27u, 257600u, 272600u},
    {257601u, 27u, 257600u, 272600u},
    {272599u, 27u, 257600u, 272600u},
    {272600u, 28u, 272600u, 287600u},
    {272601u, 28u, 272600u, 287600u},
    {287599u, 28u, 272600u, 287600u},
    {287600u, 29u, 287600u, 302600u},
    {287601u, 29u, 287600u, 302600u},
    {14852599u, 999u, 14837600u, 14852600u},
    {14852600u, 1000u, 14852600u, 14867600u},
    {14852601u, 1000u, 14852600u, 14867600u},
    {4294819895u, 286331u, 4294817600u, 4294832600u},
    {4294819896u, 286331u, 4294817600u, 4294832600u},
    {4294937599u, 286338u, 4294922600u, 4294937600u},
    {4294937600u, 286339u, 4294937600u, 4294952600u},
    {4294937601u, 286339u, 4294937600u, 4294952600u},
    {4294952599u, 286339u, 4294937600u, 4294952600u},
    {4294952600u, 286340u, 4294952600u, 4294967295u},
    {4294952601u, 286340u, 4294952600u, 4294967295u},
    {4294967295u, 286340u, 4294952600u, 4294967295u},
};

TEST(CharData, LevelsOfExperienceTotals) {
    for (const auto& c : kExperienceCases) {
        SCOPED_TRACE(c.experience);
        EXPECT_EQ(c.level, LevelFromExperience(c.experience));
        // Outputs start at 1, which no case expects, so a bounds call that wrote nothing fails
        // every case.
        uint32_t start = 1, end = 1;
        CharDataExperienceBounds(c.experience, &start, &end);
        EXPECT_EQ(c.start, start);
        EXPECT_EQ(c.end, end);
        // The level found for the total, fed back, must give the band's start; for 5000 that is
        // level 2, starting at 4600.
        EXPECT_EQ(c.start, ExperienceForLevel(c.level));
    }
}

TEST(CharData, NamedLevels) {
    static const struct {
        uint32_t experience, level;
    } kCases[] = {{0, 0},       {1999, 0},   {2000, 1},   {167999, 20}, {168000, 21},
                  {182599, 21}, {182600, 22}, {197600, 23}, {0xFFFFFFFFu, 286340}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.experience);
        EXPECT_EQ(c.level, LevelFromExperience(c.experience));
    }
    uint32_t start = 0, end = 0;
    // 5000 lies between the starts of levels 2 and 3, so its band is 4600 to 7800.
    CharDataExperienceBounds(5000, &start, &end);
    EXPECT_EQ(4600u, start);
    EXPECT_EQ(7800u, end);
}

// Every level that fits in 32 bits starts where its amount says and ends
// one short of the next level's.
TEST(CharData, EveryLevelBoundary) {
    // Band widths start at 2000 and grow by 600 a level until they reach 15000 from level 22
    // (182600 to 197600), so level 1000 starts at 182600 + 978 × 15000 = 14852600.
    for (uint32_t level = 0; level <= 286340; ++level) {
        uint32_t first = ExperienceForLevel(level);
        uint32_t next = ExperienceForLevel(level + 1);
        ASSERT_LT(first, next) << level;
        ASSERT_EQ(level, LevelFromExperience(first)) << level;
        // For the top level, next is the saturated 0xFFFFFFFF rather than a real start, so the
        // next-1 check is skipped.
        if (level < 286340) {
            ASSERT_EQ(level, LevelFromExperience(next - 1)) << level;
        }
    }
}

// 286340 is the last level whose start fits: 4294952600 + 15000 would pass 4294967295, so later
// levels and the top band's end read 0xFFFFFFFF.
TEST(CharData, ExperiencePastThirtyTwoBitsSaturates) {
    EXPECT_EQ(4294952600u, ExperienceForLevel(286340));
    EXPECT_EQ(0xFFFFFFFFu, ExperienceForLevel(286341));
    EXPECT_EQ(0xFFFFFFFFu, ExperienceForLevel(0xFFFFFFFFu));
    uint32_t start = 0, end = 0;
    CharDataExperienceBounds(0xFFFFFFFFu, &start, &end);
    EXPECT_EQ(4294952600u, start);
    EXPECT_EQ(0xFFFFFFFFu, end);
}

TEST(CharData, AttributeRanks) {
    // Each rank's refund equals the cost of the rank below it, so raising a rank and lowering it
    // again moves the same amount; rank 12 costs -1.
    static const int32_t kCosts[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
    static const int32_t kRefunds[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    for (uint32_t rank = 0; rank < 13; ++rank) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(kCosts[rank], CharDataAttribRankCost(rank));
        EXPECT_EQ(kRefunds[rank], CharDataAttribRankRefund(rank));
    }
}

// Ranks arrive from the servers: one past the top reads as the top.
TEST(CharData, RankAboveTopCountsAsTop) {
    // Any rank past 12 reads as rank 12: cost -1, refund 20.
    for (uint32_t rank : {13u, 200u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(-1, CharDataAttribRankCost(rank));
        EXPECT_EQ(20, CharDataAttribRankRefund(rank));
    }
}

TEST(CharData, SkillPrices) {
    // Prices rise by 10 to 100 at count 5, by 25 to 200 at 9, by 50 to 400 at 13, by 75 to 700 at
    // 17 and by 100 to 1000 at 20, and stay at 1000 past that.
    static const uint32_t kPrices[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                       300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    for (uint32_t count = 0; count < 21; ++count) {
        SCOPED_TRACE(count);
        EXPECT_EQ(kPrices[count], CharDataSkillPrice(count));
    }
    EXPECT_EQ(1000u, CharDataSkillPrice(21));
    EXPECT_EQ(1000u, CharDataSkillPrice(0xFFFFFFFFu));
}

TEST(CharData, AppearanceFields) {
    // Field 4 is the top two bits, so 0xC0000000 reads 3.
    EXPECT_EQ(3u, CharDataAppearanceGet(4, 0xC0000000u));
    // Set masks the value to the field's width: field 2 is six bits at bit 24, so 0xFF stores 63.
    EXPECT_EQ(63u << 24, CharDataAppearanceSet(2, 0xFF));
    static const struct {
        uint32_t shift, width;
    } kFields[] = {{15, 5}, {10, 5}, {24, 6}, {20, 4}, {30, 2}, {1, 4}, {0, 1}, {5, 5}};
    for (uint32_t field = 0; field < 8; ++field) {
        SCOPED_TRACE(field);
        uint32_t ones = (1u << kFields[field].width) - 1;
        EXPECT_EQ(ones << kFields[field].shift, CharDataAppearanceSet(field, 0xFFFFFFFFu));
        EXPECT_EQ(ones, CharDataAppearanceGet(field, 0xFFFFFFFFu));
        // Clearing only this field's bits reads 0, so Get takes no bit of a neighbouring field.
        EXPECT_EQ(0u, CharDataAppearanceGet(field, ~(ones << kFields[field].shift)));
        EXPECT_EQ(1u, CharDataAppearanceGet(field, CharDataAppearanceSet(field, 1)));
    }
    // A word built field by field reads back field by field.
    static const uint32_t kValues[] = {17, 9, 40, 11, 2, 13, 1, 30};
    uint32_t word = 0;
    for (uint32_t field = 0; field < 8; ++field)
        word |= CharDataAppearanceSet(field, kValues[field]);
    for (uint32_t field = 0; field < 8; ++field)
        EXPECT_EQ(kValues[field], CharDataAppearanceGet(field, word)) << field;
}

TEST(CharDataDeathTest, AppearanceFieldOutOfRange) {
    // Field 8 is past the eight fields; both calls exit with code 1 and a message naming
    // CharData.cpp.
    EXPECT_EXIT(CharDataAppearanceSet(8, 1), testing::ExitedWithCode(1), "CharData.cpp");
    EXPECT_EXIT(CharDataAppearanceGet(8, 1), testing::ExitedWithCode(1), "CharData.cpp");
}
