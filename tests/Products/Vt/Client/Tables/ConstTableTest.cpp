#include "ConstAccount.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "ConstColor.h"
#include "ConstEula.h"
#include "ConstGuild.h"
#include "ConstLogSupport.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "ConstTestSupport.h"
#include "ConstTournament.h"
#include "TextApi.h"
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

// Numbers from the servers that have no row among fewer supplied rows are
// answered as the shipped tables answer numbers past their ends: without
// an assertion, logged where the lookup refuses.
using ConstTableText = ConstTextTest;

TEST_F(ConstTableText, OutsideNumbersPastTheSuppliedRows) {
    using ConstColor::CTeam;
    ConstTableSwap teams(ConstColorTeamTable(), {CTeam{0xFF000001, 0xFF000011, 5001, {}},
                                                 CTeam{0xFF000002, 0xFF000012, 5002, {}}});
    for (uint32_t team : {2u, 3u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(team);
        ConstLogCapture log;
        EXPECT_EQ(5002u, ConstColorTeamNameId(team));  // the last team
        EXPECT_TRUE(log.Lines().empty());
    }
    ConstLogCapture noTeam;
    EXPECT_EQ(5002u, ConstColorTeamNameId(0));
    EXPECT_TRUE(noTeam.Has(L"ConstColorTeamNameId()"));

    ConstTableSwap emblems(ConstGuildTabardEmblemTable(), {7001u, 7002u, 7003u});
    EXPECT_EQ(3u, ConstGuildTabardEmblemCount());
    EXPECT_EQ(1u, ConstGuildTabardEmblemChoices());
    EXPECT_EQ(7003u, *ConstGuildTabardEmblem(2));
    EXPECT_EQ(7001u, *ConstGuildTabardEmblem(3));

    ConstEula::CEula eula{0, 4, {}};
    ConstTableSwap eulas(ConstEulaTable(), {eula});
    ConstLogCapture territory;
    EXPECT_EQ(nullptr, ConstEulaGet(1));
    EXPECT_TRUE(territory.Has(L"ConstEulaGet()"));
    EXPECT_TRUE(ConstEulaMustAsk(0, 3));
    EXPECT_FALSE(ConstEulaMustAsk(1, 3));

    ConstTableSwap countries(ConstCountryTable(), {ConstCountry{L"XA", 7101}, ConstCountry{L"XB", 7102}});
    EXPECT_STREQ(L"XB", ConstCountryCode(1));
    EXPECT_EQ(nullptr, ConstCountryCode(2));
    EXPECT_EQ(nullptr, ConstCountryName(2));

    ConstTableSwap subKinds(ConstObserveSubKindTable(), {7201u, 7202u});
    EXPECT_EQ(7202u, ConstObserveSubKindNameId(2));
    EXPECT_EQ(100298u, ConstObserveSubKindNameId(3));
    ConstTableSwap labels(ConstTournamentLabelTable(), {7301u});
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(73496, 1, 4, 2, 5, 0)), WordsOf(ConstTournamentLabelText(1, 4, 5)));

    // Sealed decks: professions without lists are refused, and a deck of
    // all professions deals those that have them.
    static const uint32_t kMain[] = {1601, 1602, 1603}, kAlways[] = {3422};
    CSealedDeckLists lists{kMain, 3, kMain, 0, {}, {}, kAlways, 1};
    ConstTableSwap decks(ConstSealedDeckTable(), {lists, lists});
    ConstLogCapture profession;
    EXPECT_EQ(0u, ConstSealedDeckHasSkill(1601, 5, 3, false));
    EXPECT_TRUE(profession.Has(L"ConstSealedDeckHasSkill()"));
    Array<uint32_t> all, one, two;
    ConstSealedDeckGenerate(&all, 5, 8, 11, false);
    ConstSealedDeckGenerate(&one, 5, 8, 1, false);
    ConstSealedDeckGenerate(&two, 5, 8, 2, false);
    std::vector<uint32_t> expected(one.begin(), one.end());
    expected.insert(expected.end(), two.begin(), two.end());
    expected.insert(expected.end(), {0u, 2u});
    EXPECT_EQ(3u, one.Count());
    EXPECT_EQ(expected, std::vector<uint32_t>(all.begin(), all.end()));
}

// Data derived from the rows follows them: the first-entry flags of the
// colour palettes, and the credits lines of a chapter.
TEST(ConstTable, DerivedDataFollowsTheRows) {
    using ConstChar::CColorRanges;
    const uint32_t shippedFlag = *ConstColorSkinFlag(1);
    {
        std::vector<CColorRanges> ranges(1);
        ranges[0].professions[1] = {0, 2};
        ranges[0].professions[4] = {2, 3};
        ConstTableSwap skin(ConstColorSkinRangeTable(), ranges);
        ConstTableSwap palette(ConstColorSkinPaletteTable(0), std::vector<ConstChar::CColorEntry>(6));
        const uint32_t expected[6] = {1, 0, 1, 0, 0, 0};
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(expected[i], *ConstColorSkinFlag(i)) << i;
        uint32_t count = 0;
        EXPECT_EQ(ConstColorSkinPaletteTable(0).begin() + 2, ConstColorSkinGet(0, 0, 4, &count));
        EXPECT_EQ(3u, count);
    }
    EXPECT_EQ(shippedFlag, *ConstColorSkinFlag(1));
    EXPECT_EQ(kConstColorSkinEntries, ConstColorSkinPaletteTable(0).Count());

    using ConstChapter::CCreditsLine;
    ConstTableSwap credits(ConstCreditsTable(), {CCreditsLine{1, {7401}}, CCreditsLine{3, {7402}},
                                                 CCreditsLine{3, {7403}}, CCreditsLine{5, {7404}}});
    std::vector<uint32_t> lines;
    uint32_t cursor = 0;
    while (const CCreditsLine* line = ConstCreditsNext(3, &cursor))
        lines.push_back(line->textIds[0]);
    EXPECT_EQ((std::vector<uint32_t>{7402, 7403}), lines);
    cursor = 0;
    EXPECT_EQ(nullptr, ConstCreditsNext(2, &cursor));
    cursor = 0;
    ASSERT_NE(nullptr, ConstCreditsNext(5, &cursor));
    EXPECT_EQ(nullptr, ConstCreditsNext(5, &cursor));
}

// The bounds are those of the rows in force.
TEST(ConstTableDeathTest, BoundsAreTheSuppliedRows) {
    ConstTableSwap skills(ConstSkillTable(), std::vector<ConstSkill::CSkill>(3));
    EXPECT_EXIT(ConstSkillGet(3), testing::ExitedWithCode(1), "ConstSkill.cpp");
}
