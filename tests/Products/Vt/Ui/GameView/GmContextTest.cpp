/*
 * Checks the game view's context record through its create, district-change and destroy calls. The
 * owner hooks are lambdas that log their own names into s_calls, so each test can compare the
 * order of calls. Every test starts from a freshly created record and ends by destroying it.
 */
#include "GmContext.h"
#include "GmOwners.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Shared log that the hook lambdas append to; it is cleared in both SetUp and TearDown so no call
// leaks from one test into the next.
std::vector<std::string> s_calls;

struct GmContextFixture : ::testing::Test {
    // Aggregate initializer, so its position must follow GmOwnerHooks's field order: six reset
    // hooks, then five destroy hooks, with no destroy for SkillList.
    static constexpr GmOwnerHooks kHooks = {
        [] { s_calls.push_back("TournamentReset"); }, [] { s_calls.push_back("GuildReset"); },
        [] { s_calls.push_back("HelpGuideReset"); },  [] { s_calls.push_back("ObserverReset"); },
        [] { s_calls.push_back("PersonReset"); },     [] { s_calls.push_back("SkillListReset"); },
        [] { s_calls.push_back("TournamentDestroy"); }, [] { s_calls.push_back("GuildDestroy"); },
        [] { s_calls.push_back("HelpGuideDestroy"); },  [] { s_calls.push_back("ObserverDestroy"); },
        [] { s_calls.push_back("PersonDestroy"); },
    };
    void SetUp() override {
        s_calls.clear();
        GmSetOwnerHooks(&kHooks);
        GmContextCreate();
    }
    void TearDown() override {
        GmContextDestroy();
        // Destroy runs before the hooks are cleared, so its destroy callbacks still reach the
        // logging lambdas.
        GmSetOwnerHooks(nullptr);
        s_calls.clear();
    }
    // Writes a non-default value into each field ExpectDefaults checks, except
    // battleGuideTexts[0], so a reset that skipped one of them would fail.
    static void Dirty(GmContextRec* rec) {
        rec->deckChoices[7] = 3;
        rec->commanderEntries.Add({0xFFFFFFFFu, 2, 77});
        rec->commanderSlots[6] = 77;
        rec->worldMapZoom = 3.5f;
        rec->battleGuideChoice = 2;
        rec->battleGuideTexts[1] = L"Ettin";
        rec->partySearchTab = 2;
    }
    static void ExpectDefaults(const GmContextRec* rec) {
        for (uint32_t choice : rec->deckChoices)
            EXPECT_EQ(0u, choice);
        for (uint32_t slot : rec->commanderSlots)
            EXPECT_EQ(0u, slot);
        EXPECT_EQ(0u, rec->commanderEntries.count);
        EXPECT_EQ(1.0f, rec->worldMapZoom);
        // The defaults are not all zero: battleGuideChoice is 11 and worldMapZoom is 1.0, so a
        // reset that only zeroes the record fails here.
        EXPECT_EQ(11u, rec->battleGuideChoice);
        EXPECT_TRUE(rec->battleGuideTexts[0].empty());
        EXPECT_TRUE(rec->battleGuideTexts[1].empty());
        EXPECT_EQ(0u, rec->partySearchTab);
    }
};

TEST_F(GmContextFixture, MadeWithItsDefaults) { ExpectDefaults(GmGetContext()); }

// The owners' contexts go first, in their order, then the record itself.
TEST_F(GmContextFixture, DistrictChangeResetsOwnersThenTheRecord) {
    Dirty(GmGetContext());
    GmContextOnDistrictChange();
    // The log holds only reset names, so a district change must call no destroy hook; the record
    // must then match a freshly made one.
    EXPECT_EQ((std::vector<std::string>{"TournamentReset", "GuildReset", "HelpGuideReset", "ObserverReset",
                                        "PersonReset", "SkillListReset"}),
              s_calls);
    ExpectDefaults(GmGetContext());
}

TEST_F(GmContextFixture, DestroyFreesOwnersInOrderAndAllowsANewRecord) {
    Dirty(GmGetContext());
    const std::vector<std::string> destroyed = {"TournamentDestroy", "GuildDestroy", "HelpGuideDestroy",
                                                "ObserverDestroy", "PersonDestroy"};
    GmContextDestroy();
    EXPECT_EQ(destroyed, s_calls);
    // The existing comment covers this; the log must still hold only the five destroy names.
    GmContextDestroy();  // nothing left: nothing more happens
    EXPECT_EQ(destroyed, s_calls);
    // Creating again after a destroy must work and give defaults, not the dirtied values.
    GmContextCreate();
    ExpectDefaults(GmGetContext());
}

using GmContextDeathTest = GmContextFixture;
// SetUp already created a record, so a second create must abort, and the death message must name
// GmContext.cpp.
TEST_F(GmContextDeathTest, SecondCreationAsserts) { EXPECT_DEATH(GmContextCreate(), "GmContext.cpp"); }

}  // namespace
