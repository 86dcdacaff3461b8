#include "CtlText.h"
#include "ScoreTestSupport.h"
#include "ConstColor.h"
#include "TextApi.h"

namespace {

using namespace ScoreTest;

const wchar_t* Name(uint32_t id) { return reinterpret_cast<const wchar_t*>(TextEncodeString(id)); }

struct ScoreSummaryBar : ScoreFixture {
    static constexpr int32_t kId = 100;
    HFrame Bar() const { return FrGetChild(parent, kId); }
    HFrame Child(int32_t id) const { return FrGetChild(Bar(), id); }
    void Show(uint32_t teamA, const wchar_t* a, uint32_t teamB, const wchar_t* b) {
        const ScoreSummary record = {teamA, a, teamB, b};
        ScoreSummaryShow(parent, kId, &record);
    }
    uint32_t Colour(int32_t id) const {
        uint32_t colour = 0xDEADBEEF;
        FrSend(Child(id), kCtlTextGetColour, {}, &colour);
        return colour;
    }
};

// The first record has nothing to differ from; the same names again do not
// pulse; a changed name pulses on its own side only.
TEST_F(ScoreSummaryBar, PulsesOnlyANameThatChanged) {
    Show(1, Name(500), 2, Name(501));
    ASSERT_TRUE(Bar());
    EXPECT_TRUE(Child(kScoreSummaryNameA) && Child(kScoreSummaryNameB));
    EXPECT_FALSE(Child(kScoreSummaryPulseA) || Child(kScoreSummaryPulseB));
    EXPECT_EQ(std::wstring(Name(500)), Source(Child(kScoreSummaryNameA)));

    Show(1, Name(500), 2, Name(501));
    EXPECT_FALSE(Child(kScoreSummaryPulseA) || Child(kScoreSummaryPulseB));

    Show(1, Name(502), 2, Name(501));
    EXPECT_TRUE(Child(kScoreSummaryPulseA));
    EXPECT_FALSE(Child(kScoreSummaryPulseB));
    EXPECT_EQ(std::wstring(Name(502)), Source(Child(kScoreSummaryNameA)));

    Show(1, Name(502), 2, Name(503));
    EXPECT_TRUE(Child(kScoreSummaryPulseB));
}

// Two sides and one line replace each other: no stale children stay.
TEST_F(ScoreSummaryBar, SwitchesBetweenTwoSidesAndOneLine) {
    Show(1, Name(500), 2, Name(501));
    Show(0, Name(510), 0, nullptr);
    EXPECT_FALSE(Child(kScoreSummaryNameA) || Child(kScoreSummaryNameB));
    ASSERT_TRUE(Child(kScoreSummaryLine));
    EXPECT_EQ(std::wstring(Name(510)), Source(Child(kScoreSummaryLine)));
    EXPECT_EQ(0xFFFFFFFFu, Colour(kScoreSummaryLine));

    Show(1, Name(500), 2, Name(501));
    EXPECT_TRUE(Child(kScoreSummaryNameA) && Child(kScoreSummaryNameB));
    EXPECT_FALSE(Child(kScoreSummaryLine));
    // The line's record stored its text as name A and no name B: side A
    // changed, side B has nothing to differ from.
    EXPECT_TRUE(Child(kScoreSummaryPulseA));
    EXPECT_FALSE(Child(kScoreSummaryPulseB));
}

// One team given is enough for two sides; a side of team 0 keeps the
// text's own colour.
TEST_F(ScoreSummaryBar, OneTeamGivenShowsTwoSides) {
    Show(0, Name(500), 3, Name(501));
    ASSERT_TRUE(Child(kScoreSummaryNameA) && Child(kScoreSummaryNameB));
    EXPECT_FALSE(Child(kScoreSummaryLine));
    EXPECT_EQ(0u, Colour(kScoreSummaryNameA));
    uint32_t team3 = 0;
    ConstColorTeamSecondary(&team3, 3);
    EXPECT_EQ(team3, Colour(kScoreSummaryNameB));
}

// The names sit side by side above the line, each half the width.
TEST_F(ScoreSummaryBar, PlacesTheNamesInHalves) {
    Show(1, Name(500), 2, Name(501));
    FrSetRect(Bar(), {0, 0}, {400, 60});
    Draw(16);
    Vec2 a{}, b{}, sizeA{}, sizeB{};
    FrGetPlacementInfo(Child(kScoreSummaryNameA), &a, &sizeA, nullptr, nullptr);
    FrGetPlacementInfo(Child(kScoreSummaryNameB), &b, &sizeB, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0, a.x);
    EXPECT_FLOAT_EQ(200, b.x);
    EXPECT_FLOAT_EQ(200, sizeA.x);
    EXPECT_FLOAT_EQ(200, sizeB.x);
    EXPECT_FLOAT_EQ(sizeA.y, sizeB.y);
}

}  // namespace
