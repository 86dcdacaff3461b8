/*
 * Checks tip frames. FrSetTip gives an owner a tip procedure and data. Showing the tip creates a
 * frame under the root with id -1. FrLayoutAll places it from the owner's rectangle, the anchor
 * and alignment and an offset, and moves it back onto the screen. The hook at index 6 answers each
 * measure with 50 x 20 and counts creations, so tests can tell a kept tip from a new one.
 */
#include "FrCodes.h"
#include "FrInputTest.h"
#include "FrTip.h"
#include <cstring>

namespace {

using namespace FrTest;

// The tip frames here measure 50 x 20 units.
constexpr Vec2 kTipSize = {50, 20};

class FrTip : public FrInput {
protected:
    uint32_t created = 0;  // tip frames made
    void SetUp() override {
        FrInput::SetUp();
        // Records the call as the base fixture does. It then writes kTipSize through the measure
        // record's size pointer, giving each tip that size.
        s_behaviour[6].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
            Record(6, m, w, l);
            if (m->code == kFrCodeMeasure.code)
                *reinterpret_cast<const FrMeasureRecord*>(w)->size = kTipSize;
            if (m->code == kFrCodeCreate.code)
                ++created;
        };
    }
    // Returns 0 when no tip shows.
    static HFrame TipFrame() { return FrGetChild(0, -1); }
    static FrRect RectOf(HFrame f) { return FrGetRecord(f)->rect.frame; }
    // The owner's tip shows as the mouse routing would show it; the
    // layout places it.
    static HFrame Show(HFrame owner) {
        // The layout runs before the read, since the rectangle is placed only then.
        FrShowTip(owner);
        FrLayoutAll();
        return TipFrame();
    }
};
using FrTipDeathTest = FrTip;

void ExpectRect(const FrRect& want, const FrRect& got) {
    EXPECT_FLOAT_EQ(want.x0, got.x0);
    EXPECT_FLOAT_EQ(want.y0, got.y0);
    EXPECT_FLOAT_EQ(want.x1, got.x1);
    EXPECT_FLOAT_EQ(want.y1, got.y1);
}

// Owner 100..180 x 100..140; the tip 50 x 20.
TEST_F(FrTip, AnchorAndAlignmentPlaceTheTip) {
    static const struct {
        uint32_t anchor, align;
        Vec2 offset;
        FrRect want;
    } kCases[] = {
        {kFrTipDefaultAnchor, kFrTipDefaultAlign, {0, 0}, {180, 140, 230, 160}},  // above, to the right
        {0x2, 0x5, {0, 0}, {50, 120, 100, 140}},    // right edge on the left edge, bottom at the centre
        {0x0, 0x0, {0, 0}, {115, 110, 165, 130}},   // centred on the centre
        {0x5, 0xA, {3, -4}, {183, 76, 233, 96}},    // top-left corner on the bottom-right corner, offset
        {0x8, 0x1, {0, 0}, {115, 140, 165, 160}},   // centred above
    };
    // Worked examples: the centred case puts the tip's centre on the owner's (140, 120), giving
    // 115..165 x 110..130. The offset case puts the tip's top-left at (180, 100) moved by (3, -4),
    // giving 183..233 x 76..96.
    HFrame owner = Make(0, {100, 100, 180, 140});
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.anchor << " " << c.align);
        // The tip is set afresh and hidden after each case, so every case places a new tip frame.
        FrSetTip(owner, 0, X, nullptr, 0);
        FrSetTipPlacement(owner, c.anchor, c.align, c.offset);
        HFrame tip = Show(owner);
        ASSERT_NE(0u, tip);
        ExpectRect(c.want, RectOf(tip));
        FrShowTip(0);
        EXPECT_EQ(0u, TipFrame());
    }
}

TEST_F(FrTip, TipFrameIsAMouselessWindowUnderTheRoot) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    FrSetTip(owner, 0x2, X, nullptr, 0);
    EXPECT_EQ(1, FrHasTip(owner));
    HFrame tip = Show(owner);
    ASSERT_NE(0u, tip);
    EXPECT_EQ(Root(), FrGetParent(tip));
    EXPECT_EQ(-1, FrGetChildId(tip));
    EXPECT_EQ(0x22u, FrGetRecord(tip)->style);
    EXPECT_EQ(0u, FrMouseGetFlags(tip));
    EXPECT_EQ(1, FrIsTipFrame(tip));
    EXPECT_EQ(0, FrIsTipFrame(owner));
}

TEST_F(FrTip, MouseOverTheOwnerShowsTheTipAndOverTheTipKeepsIt) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    HFrame other = Make(0, {400, 400, 500, 500}, 0, Q, 2);
    FrSetTip(owner, 0, X, nullptr, 0);
    // Moving onto the owner shows its tip through mouse routing alone. The layout then places it
    // at the default spot.
    Move({120, 120});
    FrLayoutAll();
    HFrame tip = TipFrame();
    ASSERT_NE(0u, tip);
    ExpectRect({180, 140, 230, 160}, RectOf(tip));
    // A child of the tip takes the mouse: the pointer is over the tip itself.
    HFrame inside = Make(tip, {0, 0, 50, 20}, 0, Y, 1);
    Move({200, 150});
    EXPECT_EQ(inside, FrGetHoverFrame());
    EXPECT_EQ(tip, TipFrame());
    EXPECT_EQ(1u, created);
    // Back on the owner the tip stays; elsewhere it goes.
    Move({120, 120});
    EXPECT_EQ(tip, TipFrame());
    EXPECT_EQ(1u, created);
    // The other frame has no tip, so the pointer over it removes the shown one.
    Move({450, 450});
    EXPECT_EQ(0u, TipFrame());
    (void)other;
}

TEST_F(FrTip, SetTipOnTheShownOwnerReplacesTheTipAtOnce) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    HFrame other = Make(0, {400, 400, 500, 500}, 0, Q, 2);
    FrSetTip(owner, 0, X, nullptr, 0);
    HFrame first = Show(owner);
    ASSERT_NE(0u, first);
    // Another frame's tip changes nothing that shows.
    FrSetTip(other, 0x2, X, nullptr, 0);
    EXPECT_EQ(first, TipFrame());
    EXPECT_EQ(1u, created);
    // Setting the shown owner's tip destroys the old frame and creates the new one at once.
    FrSetTip(owner, 0x2, X, nullptr, 0);
    HFrame second = TipFrame();
    ASSERT_NE(0u, second);
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_EQ(2u, created);
    EXPECT_EQ(0x22u, FrGetRecord(second)->style);
    // Clearing hides it and keeps the placement.
    FrSetTipPlacement(owner, 0x2, 0x5, {0, 0});
    FrClearTip(owner);
    EXPECT_EQ(0u, TipFrame());
    EXPECT_EQ(0, FrHasTip(owner));
    FrShowTip(0);
    FrSetTip(owner, 0, X, nullptr, 0);
    // The placement set before the clear survives it: the tip lands at 50..100 x 120..140.
    ExpectRect({50, 120, 100, 140}, RectOf(Show(owner)));
}

TEST_F(FrTip, TipNearTheRightEdgeIsShiftedOntoTheScreen) {
    // Default placement would run the tip from screen.x - 10 to 40 units past the screen. It is
    // moved left until its right edge meets screen.x.
    HFrame owner = Make(0, {screen.x - 30, 100, screen.x - 10, 140});
    FrSetTip(owner, 0, X, nullptr, 0);
    HFrame tip = Show(owner);
    ASSERT_NE(0u, tip);
    ExpectRect({screen.x - kTipSize.x, 140, screen.x, 160}, RectOf(tip));
}

TEST_F(FrTip, DataWithALengthIsCopiedIntoTheRecord) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    uint32_t words[3] = {11, 22, 33};
    static const struct {
        uint32_t length;
        bool copied;
    } kCases[] = {{12, true}, {0, false}, {4, true}, {16, true}};
    uint32_t big[4] = {1, 2, 3, 4};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        const uint32_t* data = c.length == 16 ? big : words;
        FrSetTip(owner, 0, X, data, c.length);
        // Clearing here lets the search below see only this show's create calls.
        s_calls.clear();
        HFrame tip = Show(owner);
        ASSERT_NE(0u, tip);
        uintptr_t given = 0;
        for (const Call& call : CallsWith(kFrCodeCreate.code))
            if (call.frame == tip)
                given = call.initial;
        ASSERT_NE(0u, given);
        if (c.copied) {
            EXPECT_NE(uintptr_t(data), given);
            EXPECT_EQ(0, memcmp(data, reinterpret_cast<const void*>(given), c.length));
        } else {
            EXPECT_EQ(uintptr_t(data), given);
        }
        FrShowTip(0);
    }
}

TEST_F(FrTip, DestroyingTheOwnerHidesItsTip) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    FrSetTip(owner, 0, X, nullptr, 0);
    HFrame tip = Show(owner);
    ASSERT_NE(0u, tip);
    FrDestroy(owner);
    EXPECT_FALSE(FrIsValid(tip));
    EXPECT_EQ(0u, TipFrame());
}

TEST_F(FrTip, FrameWithoutATipShowsNothing) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    EXPECT_EQ(0, FrHasTip(owner));
    EXPECT_EQ(0u, Show(owner));
    // A placement alone gives no tip.
    FrSetTipPlacement(owner, 0x2, 0x5, {0, 0});
    EXPECT_EQ(0, FrHasTip(owner));
    EXPECT_EQ(0u, Show(owner));
}

TEST_F(FrTipDeathTest, NullProcedureAsserts) {
    HFrame owner = Make(0, {100, 100, 180, 140});
    EXPECT_EXIT(FrSetTip(owner, 0, nullptr, nullptr, 0), testing::ExitedWithCode(1), "FrTip.cpp");
}

}  // namespace
