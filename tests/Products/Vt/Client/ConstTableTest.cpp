#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <vector>

// A test brings the rows that its case needs and no more; the lookups,
// their bounds and whatever the module derives from the rows then work on
// those rows until the swap ends.
TEST(ConstTable, ATestSuppliesItsRows) {
    const ConstSkill::CSkill* shipped = ConstSkillGet(1);
    {
        std::vector<ConstSkill::CSkill> rows(3);
        rows[2].id = 2;
        rows[2].nameId = 6002;
        rows[2].profession = 7;
        ConstTableSwap skills(ConstSkillTable(), rows);
        EXPECT_EQ(3u, ConstSkillTable().Count());
        EXPECT_EQ(6002u, ConstSkillGet(2)->nameId);
        EXPECT_EQ(7u, ConstSkillGet(2)->profession);
        {
            // Swaps nest: the inner one ends first and shows the outer rows again.
            ConstSkill::CSkill one{};
            one.nameId = 6100;
            ConstTableSwap single(ConstSkillTable(), {one});
            EXPECT_EQ(1u, ConstSkillTable().Count());
            EXPECT_EQ(6100u, ConstSkillGet(0)->nameId);
        }
        EXPECT_EQ(6002u, ConstSkillGet(2)->nameId);
    }
    EXPECT_EQ(kConstSkillCount, ConstSkillTable().Count());
    EXPECT_EQ(shipped, ConstSkillGet(1));
}

// The ids at and past the shipped count mean "none" in the rules, so a
// test never brings more rows than were shipped.
TEST(ConstTable, MoreRowsThanShippedFailTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ConstTableSwap skills(ConstSkillTable(), std::vector<ConstSkill::CSkill>(kConstSkillCount + 1));
            EXPECT_EQ(kConstSkillCount, ConstSkillTable().Count());
        },
        "a test supplies fewer");
    EXPECT_EQ(kConstSkillCount, ConstSkillTable().Count());
}

// The bounds are those of the rows in force.
TEST(ConstTableDeathTest, BoundsAreTheSuppliedRows) {
    ConstTableSwap skills(ConstSkillTable(), std::vector<ConstSkill::CSkill>(3));
    EXPECT_EXIT(ConstSkillGet(3), testing::ExitedWithCode(1), "ConstSkill.cpp");
}
