#include "VnTestSupport.h"
#include "AcctCliApi.h"
#include "ConstAccount.h"
#include "CtlText.h"

// The unlock pages' points display and the account features summary: what
// each shows for a balance, a price and the account's unlock credits, and
// which events they follow.

namespace {

constexpr uint32_t kRed = 0xFFFC423Bu, kGold = 0xFFFFEAB8u;

class VnRewardPoints : public VnTest {
protected:
    HFrame parent = 0;

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
    }
    HFrame Make(uint32_t style) { return FrCreate(parent, style, 3, VnRewardPointsProc, 0, nullptr); }
    static HFrame Text(HFrame display) { return FrGetChild(display, kVnRewardPointsChildText); }
    static uint32_t Colour(HFrame display) {
        uint32_t colour = 0;
        FrSend(Text(display), kCtlTextGetColour, {}, &colour);
        return colour;
    }
    static uint32_t Affordable(HFrame display) {
        uint32_t answer = 7;
        FrSend(display, kVnRewardPointsGetAffordable, {}, &answer);
        return answer;
    }
    static void Balance(int32_t points, uint32_t stat = kVnStatUnlockPoints) {
        stats[kVnStatUnlockPoints] = points;
        FrBroadcast(kChCliEventStat.code, stat, 0);
    }
    // n unused credits of a feature (0 uses them all up).
    static void Credits(uint32_t feature, uint32_t n) { AcctCliSetCounter(feature, 5, 5 - n); }
    static const uint16_t* Named(uint32_t feature) { return TextEncodeString(ConstAccountFeatureNameId(feature)); }
};

// A credit of the group that pays for the kind names itself and pays at a
// balance of 0; the credit group of kinds 0 and 1 falls back to group 1.
TEST_F(VnRewardPoints, CreditOfTheKindsGroupPaysAtBalanceZero) {
    const struct {
        uint32_t kind, feature, namedBy, text;
    } kCases[] = {
        {0, 5, 5, 1074}, {0, 36, 36, 1074}, {1, 4, 4, 1074}, {1, 36, 36, 1074},
        {2, 44, 2, 1080}, {2, 2, 2, 1080}, {3, 45, 3, 1080}, {3, 3, 3, 1080},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " feature " << c.feature);
        Credits(c.feature, 1);
        HFrame display = Make(kVnRewardPointsColouring);
        FrSend(display, kVnRewardPointsSetPrice, 1000);
        FrSend(display, kVnRewardPointsSetKind, c.kind);
        EXPECT_EQ(1u, Affordable(display));
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c.text, 1, 1u, 10, Named(c.namedBy), 0)), LabelWords(Text(display)));
        EXPECT_EQ(kGold, Colour(display));
        FrDestroy(display);
        Credits(c.feature, 0);
    }
}

// Without a credit the price is paid from the balance: red below it, and a
// change of stat 11 recolours; other stats are ignored.
TEST_F(VnRewardPoints, PriceAgainstTheBalance) {
    stats[kVnStatUnlockPoints] = 999;
    Credits(4, 1);  // group 2 pays kind 1, never kind 2
    HFrame display = Make(kVnRewardPointsColouring);
    FrSend(display, kVnRewardPointsSetKind, 2);
    FrSend(display, kVnRewardPointsSetPrice, 1000);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1081, 1, 1000u, 0)), LabelWords(Text(display)));
    EXPECT_EQ(0u, Affordable(display));
    EXPECT_EQ(kRed, Colour(display));
    Balance(1000);
    EXPECT_EQ(1u, Affordable(display));
    EXPECT_EQ(kGold, Colour(display));
    // A stat other than 11 changes nothing, even with the balance gone.
    Balance(0, 13);
    EXPECT_EQ(kGold, Colour(display));
    FrSend(display, kVnRewardPointsSetKind);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1075, 1, 1000u, 0)), LabelWords(Text(display)));
    EXPECT_EQ(kRed, Colour(display));
    // Without colouring the text keeps the plain colour.
    HFrame plain = Make(0);
    FrSend(plain, kVnRewardPointsSetKind, 3);
    FrSend(plain, kVnRewardPointsSetPrice, 3000);
    EXPECT_EQ(0u, Affordable(plain));
    EXPECT_EQ(kGold, Colour(plain));
    Credits(4, 0);
}

// Kind 4 has no price: text 3, never affordable, whatever pays.
TEST_F(VnRewardPoints, KindFourShowsNothingAndIsNeverAffordable) {
    for (uint32_t feature : {5u, 36u, 4u, 44u, 45u})
        Credits(feature, 2);
    stats[kVnStatUnlockPoints] = 100000;
    HFrame display = Make(kVnRewardPointsColouring);
    FrSend(display, kVnRewardPointsSetPrice, 10);
    EXPECT_EQ(WordsOf(TextEncodeString(3)), LabelWords(Text(display)));
    EXPECT_EQ(0u, Affordable(display));
    EXPECT_EQ(kRed, Colour(display));
    for (uint32_t feature : {5u, 36u, 4u, 44u, 45u})
        Credits(feature, 0);
}

// Balance mode follows stat 11 and turns red at 0.
TEST_F(VnRewardPoints, BalanceModeFollowsStatEleven) {
    stats[kVnStatUnlockPoints] = 250;
    HFrame display = Make(kVnRewardPointsBalance | kVnRewardPointsColouring);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1070, 1, 250u, 0)), LabelWords(Text(display)));
    EXPECT_EQ(kGold, Colour(display));
    Balance(0);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1070, 1, 0u, 0)), LabelWords(Text(display)));
    EXPECT_EQ(kRed, Colour(display));
    stats[kVnStatUnlockPoints] = 40;
    FrBroadcast(kChCliEventStat.code, 12, 0);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1070, 1, 0u, 0)), LabelWords(Text(display)));
}

// ---- The summary ------------------------------------------------------------

class VnFeaturesSummary : public VnRewardPoints {
protected:
    HFrame summary = 0;
    void SetUp() override {
        VnRewardPoints::SetUp();
        summary = FrCreate(parent, kVnFeaturesSummaryStyle, 4, VnAccountFeaturesSummaryProc, 0, nullptr);
    }
    void TearDown() override {
        for (uint32_t feature : {5u, 36u, 4u, 44u, 2u, 45u, 3u})
            Credits(feature, 0);
        VnRewardPoints::TearDown();
    }
    Words Shown() const { return MlWords(FrGetChild(summary, kVnFeaturesSummaryChildText)); }
    uint32_t Empty() const {
        uint32_t empty = 7;
        FrSend(summary, kVnFeaturesSummaryIsEmpty, {}, &empty);
        return empty;
    }
    // One group's line: its count and the name of its feature.
    static const uint16_t* Group(uint32_t count, uint32_t feature) {
        return TextEncodeStringArgs(1065, 1, count, 10, Named(feature), 0);
    }
    static const uint16_t* Highlighted(const uint16_t* text) {
        return TextEncodeConcat(TextEncodeConcat(TextEncodeStringArgs(8, 7, L"<c=@Quest>", 0), text),
                                TextEncodeStringArgs(8, 7, L"</c>", 0));
    }
    static Words Framed(const uint16_t* text) { return Encoded(TextEncodeStringArgs(1066, 10, text, 0)); }
};

TEST_F(VnFeaturesSummary, NoCreditsShowsNothingAndAnswersEmpty) {
    EXPECT_EQ(Framed(TextEncodeString(3)), Shown());
    EXPECT_EQ(1u, Empty());
    // The account's counters are followed: one credit makes it non-empty.
    Credits(4, 2);
    EXPECT_EQ(0u, Empty());
    EXPECT_EQ(Framed(Group(2, 4)), Shown());
}

// Groups 4, 2 and 0 read in that order: the first put in front with 1068,
// the last two joined by 1069; two groups alone are joined by 1067.
TEST_F(VnFeaturesSummary, GroupsReadFromFourDownJoined) {
    Credits(45, 1);
    Credits(3, 2);  // group 4 counts features 45 and 3
    Credits(4, 1);
    Credits(5, 4);
    EXPECT_EQ(Framed(TextEncodeStringArgs(1068, 10, Group(3, 3), 11,
                                          TextEncodeStringArgs(1069, 10, Group(1, 4), 11, Group(4, 5), 0), 0)),
              Shown());
    Credits(5, 0);
    EXPECT_EQ(Framed(TextEncodeStringArgs(1067, 10, Group(3, 3), 11, Group(1, 4), 0)), Shown());
}

// Kind 0 highlights group 0 while feature 5 has credits, else group 1.
TEST_F(VnFeaturesSummary, KindZeroHighlightsGroupZeroOrOne) {
    Credits(36, 1);
    Credits(5, 2);
    FrSend(summary, kVnFeaturesSummarySetKind);
    EXPECT_EQ(Framed(TextEncodeStringArgs(1067, 10, Group(1, 36), 11, Highlighted(Group(2, 5)), 0)), Shown());
    Credits(5, 0);
    EXPECT_EQ(Framed(Highlighted(Group(1, 36))), Shown());
    FrSend(summary, kVnFeaturesSummarySetKind, kVnPointsKindNone);
    EXPECT_EQ(Framed(Group(1, 36)), Shown());
}

}  // namespace
