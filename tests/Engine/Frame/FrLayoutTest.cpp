/*
 * Checks how a container places and measures its children from layout items. Container gives a 200
 * x 100 frame; Child gives frames whose measure answers come from s_measure, while s_available
 * notes the first available size each was measured with. Items added with FrLayoutAddItem name a
 * child id, flags and a reference item, and FrLayoutAll places the children. Placed reads each
 * placement back in container units with y growing upward, so a top-docked item ends at y 100.
 * Font 0 is registered in SetUp so its line height serves as the gap, and FrGetMeasuredSize covers
 * the measuring side.
 */
#include "FrCodes.h"
#include "FrFont.h"
#include "FrInputTest.h"
#include "FrLayout.h"
#include "FrText.h"
#include <map>

namespace {

using namespace FrTest;

// Children answer code 52 with the size the test gives them and note the
// available size of their first measuring.
std::map<HFrame, Vec2> s_measure;
std::map<HFrame, Vec2> s_available;

class FrLayout : public FrInput {
protected:
    void SetUp() override {
        FrInput::SetUp();
        s_measure.clear();
        s_available.clear();
        // emplace keeps only the first size per frame, and a frame with no entry in s_measure
        // answers 0 x 0.
        s_behaviour[6].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeMeasure.code)
                return;
            auto* record = reinterpret_cast<const FrMeasureRecord*>(w);
            s_available.emplace(m->frame, Vec2{record->availableWidth, record->availableHeight});
            *record->size = s_measure[m->frame];
        };
        // Font 0 has a line height: the gap of flag 0x20.
        FrFontRegister(0, 0, 0, 0, FrCellSize{8, 14}, 0, nullptr, nullptr);
    }
    void TearDown() override {
        // Clearing the font definitions keeps font 0 from reaching the next test.
        FrFontClearDefs();
        FrInput::TearDown();
    }
    // A container of 200 x 100 units.
    HFrame Container() { return Make(0, {300, 300, 500, 400}, 0, Q, 1); }
    // Made with FrCreate rather than Make, so it gets no rectangle and no layout pass of its own;
    // the id is what items name.
    static HFrame Child(HFrame parent, int32_t id, Vec2 size, uint32_t style = 0) {
        HFrame f = FrCreate(parent, style, id, X, 0, nullptr);
        s_measure[f] = size;
        return f;
    }
    // Where the items put the child: its placement's lower-left corner and size.
    static FrRect Placed(HFrame f) {
        // Every item placement is expected to be anchored left and bottom, and e1 to e4 are read
        // as x0, y0, x1, y1.
        FrPlacement p;
        FrGetPlacement(f, &p);
        EXPECT_EQ(kFrAnchorLeft | kFrAnchorBottom, p.flags);
        return {p.e1, p.e2, p.e3, p.e4};
    }
};

void ExpectRect(const FrRect& want, const FrRect& got) {
    EXPECT_FLOAT_EQ(want.x0, got.x0);
    EXPECT_FLOAT_EQ(want.y0, got.y0);
    EXPECT_FLOAT_EQ(want.x1, got.x1);
    EXPECT_FLOAT_EQ(want.y1, got.y1);
}

TEST_F(FrLayout, ScrollBarDockedRightIsMeasuredInTheAreaAndCentredVertically) {
    static const Vec2 kBars[] = {{16, 0}, {16, 60}, {16, 100}};
    for (Vec2 bar : kBars) {
        SCOPED_TRACE(bar.y);
        HFrame c = Container();
        HFrame b = Child(c, 5, bar);
        FrLayoutAll();
        // The first pass ran before the item existed; clearing here means the size noted is the
        // one the item's own measuring passed.
        s_available.clear();
        FrLayoutAddItem(c, 5, kFrItemArea | kFrItemRight, -1);
        FrLayoutAll();
        Vec2 available = s_available[b];
        EXPECT_EQ(200.0f, available.x);
        EXPECT_EQ(100.0f, available.y);
        Vec2 measured;
        FrMeasure(&measured, b, {200, 100});
        float h = measured.y;
        // Docked right the 16 wide bar spans x 184 to 200 and is centred: a height of 60 gives y
        // 20 to 80, one of 100 fills the height.
        ExpectRect({184, (100 - h) / 2, 200, (100 - h) / 2 + h}, Placed(b));
        // The child's later size changes reach the container.
        EXPECT_EQ(kFrStyleLayoutParent | kFrStyleMeasureParent,
                  FrGetRecord(b)->style & (kFrStyleLayoutParent | kFrStyleMeasureParent));
        FrDestroy(c);
    }
}

TEST_F(FrLayout, AreaItemWithoutSideFlagsCentresTheChild) {
    static const struct {
        uint32_t flags;
        FrRect want;
    } kCases[] = {
        {kFrItemArea, {80, 40, 120, 60}},
        {kFrItemArea | kFrItemLeft, {0, 40, 40, 60}},
        {kFrItemArea | kFrItemTop, {80, 80, 120, 100}},
        {kFrItemArea | kFrItemBottom | kFrItemRight, {160, 0, 200, 20}},
        // The first item is always against the area.
        {kFrItemRight, {160, 40, 200, 60}},
        {0, {80, 40, 120, 60}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame box = Container();
        // A 40 x 20 child in 200 x 100: centring gives x 80 to 120 and y 40 to 60, kFrItemTop
        // moves it to y 80 to 100.
        HFrame child = Child(box, 3, {40, 20});
        FrLayoutAddItem(box, 3, c.flags, -1);
        FrLayoutAll();
        ExpectRect(c.want, Placed(child));
        // The layout puts the child there inside the container.
        ExpectRect({300 + c.want.x0, 300 + c.want.y0, 300 + c.want.x1, 300 + c.want.y1},
                   FrGetRecord(child)->rect.frame);
        FrDestroy(box);
    }
}

TEST_F(FrLayout, ItemRightOfThePreviousOneKeepsAFontLineApart) {
    float gap = FrFontGetHeight(0);
    ASSERT_GT(gap, 0.0f);
    static const struct {
        uint32_t flags;
        bool gap;
    } kCases[] = {{kFrItemRightOf | kFrItemFontGap, true}, {kFrItemRightOf, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame box = Container();
        HFrame a = Child(box, 1, {30, 50});
        HFrame b = Child(box, 2, {20, 10});
        FrLayoutAddItem(box, 1, kFrItemArea | kFrItemLeft, -1);
        FrLayoutAddItem(box, 2, c.flags, -1);
        FrLayoutAll();
        // a, 50 high, is centred at y 25 to 75; b, 10 high, is centred on the same row at y 45 to
        // 55.
        ExpectRect({0, 25, 30, 75}, Placed(a));
        float x = 30 + (c.gap ? gap : 0);
        // Vertically b takes the region of a: the middle row.
        ExpectRect({x, 45, x + 20, 55}, Placed(b));
        FrDestroy(box);
    }
}

// b sits above its reference a: the top of a's entry decides where.
TEST_F(FrLayout, HiddenChildTakesNoSpaceButKeepsItsEntry) {
    static const struct {
        uint32_t style;
        uint32_t flags;
        float y;
    } kCases[] = {
        {kFrStyleHidden, kFrItemSkipHidden, 50},  // a: 0 high at the middle
        {0, kFrItemSkipHidden, 75},
        {kFrStyleHidden, 0, 75},                  // without 0x4000000 a hidden child counts
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.flags);
        HFrame box = Container();
        Child(box, 1, {30, 50}, c.style);
        HFrame b = Child(box, 2, {20, 10});
        FrLayoutAddItem(box, 1, kFrItemArea | kFrItemLeft | c.flags, -1);
        // Reference 1 names a's item; b's bottom is a's top, 75 when a counts and 50 when a is
        // hidden and skipped and shrinks to nothing at the middle.
        FrLayoutAddItem(box, 2, kFrItemAbove, 1);
        FrLayoutAll();
        ExpectRect({0, c.y, 20, c.y + 10}, Placed(b));
        FrDestroy(box);
    }
}

TEST_F(FrLayout, ItemOfAMissingChildKeepsItsPlaceWithZeroSize) {
    HFrame box = Container();
    HFrame b = Child(box, 2, {20, 10});
    FrLayoutAddItem(box, 99, kFrItemArea | kFrItemLeft, -1);
    // With reference -1 b goes above the item before it, here the empty entry for the absent id
    // 99.
    FrLayoutAddItem(box, 2, kFrItemAbove, -1);
    FrLayoutAll();
    // Above the empty entry at the left middle, in its region.
    ExpectRect({0, 50, 20, 60}, Placed(b));
}

TEST_F(FrLayout, MeasuringALeftDockedItemGivesTheChildsSize) {
    static const struct {
        Vec2 child;
        uint32_t flags;
        Vec2 want;
    } kCases[] = {
        {{30, 50}, kFrItemArea | kFrItemLeft, {30, 50}},
        {{30, 50}, kFrItemArea, {30, 50}},
        {{30, 50}, kFrItemArea | kFrItemLeft | kFrItemMeasureNoWidth, {0, 0}},
        {{30, 50}, kFrItemArea | kFrItemLeft | kFrItemBottom, {30, 50}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame box = FrCreate(0, 0, 1, Q, 0, nullptr);
        Child(box, 1, c.child);
        // kFrItemMeasureNoWidth makes the item add nothing in either direction, while
        // kFrItemBottom or no side flag leaves the child's size as the result.
        FrLayoutAddItem(box, 1, c.flags, -1);
        Vec2 size;
        FrGetMeasuredSize(&size, box);
        EXPECT_EQ(c.want.x, size.x);
        EXPECT_EQ(c.want.y, size.y);
        FrDestroy(box);
    }
}

// Two side regions of one row add up with a font line between them.
TEST_F(FrLayout, MeasuringTwoSidesOfARowAddsAGap) {
    float gap = FrFontGetHeight(0);
    HFrame box = FrCreate(0, 0, 1, Q, 0, nullptr);
    Child(box, 1, {30, 50});
    Child(box, 2, {20, 10});
    FrLayoutAddItem(box, 1, kFrItemArea | kFrItemLeft, -1);
    FrLayoutAddItem(box, 2, kFrItemArea | kFrItemRight, -1);
    Vec2 size;
    FrGetMeasuredSize(&size, box);
    // The widths add with one font line between the sides; the height is the taller child's 50.
    EXPECT_FLOAT_EQ(30 + 20 + gap, size.x);
    EXPECT_FLOAT_EQ(50, size.y);
}

TEST_F(FrLayout, ContainerWithoutItemsMeasuresNothing) {
    HFrame box = FrCreate(0, 0, 1, Q, 0, nullptr);
    Child(box, 1, {30, 50});
    Vec2 size;
    FrGetMeasuredSize(&size, box);
    // The child has no item, so nothing counts towards the size.
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
}

}  // namespace
