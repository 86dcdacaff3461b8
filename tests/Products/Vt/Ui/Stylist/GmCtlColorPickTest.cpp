/*
 * Builds a colour picker from a table of values and checks three things: how its swatches are laid
 * out, what it reports when a swatch is pressed or new values arrive, and how the optional blank
 * first swatch looks. The picker is driven only through messages. Its selection and each swatch's
 * checked state are read back with queries, and pressing a swatch is simulated with
 * kColorPickPress.
 */
#include "GmCtlColorPick.h"
#include "CtlButton.h"
#include "UiCtlTestLook.h"

namespace {

using namespace UiTest;

const uint32_t kValues[12] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};

class GmCtlColorPick : public UiLooks {
protected:
    // The parameter block lives on the stack and is passed by address as the create argument. The
    // notes are cleared afterwards, so a test sees only the notifications that follow creation.
    HFrame Picker(uint32_t count, uint32_t rows, int32_t selection = -1, uint32_t blankFirst = 0) {
        const ColorPickParam param = {kValues, 0, blankFirst, count, rows, selection};
        HFrame f = FrCreate(parent, 256, 2, GmCtlColorPickProc, uintptr_t(&param), nullptr);
        notes.clear();
        return f;
    }
    static FrRect RectOf(HFrame swatch) {
        Vec2 at{}, size{};
        FrGetPlacementInfo(swatch, &at, &size, nullptr, nullptr);
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }
    static uint32_t Checked(HFrame swatch) {
        uint32_t checked = 0;
        FrSend(swatch, kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    // Starts at -2 so that a reply that writes nothing can be told apart from -1, which means no
    // selection.
    static int32_t Selection(HFrame picker) {
        int32_t s = -2;
        FrSend(picker, kColorPickGetSelection, {}, &s);
        return s;
    }
};

// Columns are the count divided by the rows, rounded up. A swatch's side is the smaller of width /
// columns and the full height. Rows run from the top edge downwards. For example, 12 swatches in 2
// rows at 300 x 40 give 6 columns, and min(50, 40) gives a side of 40. The 9-swatch case has 5
// columns, so its side is 60.
TEST_F(GmCtlColorPick, SwatchesFillRowsOfSquaresLimitedByTheHeight) {
    static const struct {
        uint32_t count, rows;
        float w, h, side;
        uint32_t columns;
    } kCases[] = {{12, 2, 300, 40, 40, 6}, {12, 2, 300, 100, 50, 6}, {9, 2, 300, 200, 60, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.rows << " rows, " << c.w << " x " << c.h);
        HFrame picker = Picker(c.count, c.rows);
        FrSetRect(picker, {0, 0}, {c.w, c.h});
        FrLayoutAll();
        for (uint32_t i = 0; i < c.count; ++i) {
            const FrRect r = RectOf(FrGetChild(picker, int32_t(i)));
            EXPECT_FLOAT_EQ(c.side, r.x1 - r.x0) << i;
            EXPECT_FLOAT_EQ(c.side, r.y1 - r.y0) << i;
            EXPECT_FLOAT_EQ(float(i % c.columns) * c.side, r.x0) << i;
            EXPECT_FLOAT_EQ(c.h - float(i / c.columns + 1) * c.side, r.y0) << i;
        }
        FrDestroy(picker);
    }
}

// Pressing the already selected swatch 3 again still sends a second picked notification.
TEST_F(GmCtlColorPick, PressingASwatchReportsItEvenWhenSelected) {
    HFrame picker = Picker(8, 1, 0);
    EXPECT_EQ(0, Selection(picker));
    EXPECT_TRUE(Checked(FrGetChild(picker, 0)));
    FrSend(picker, kColorPickPress, 3);
    EXPECT_EQ(3, Selection(picker));
    EXPECT_TRUE(Checked(FrGetChild(picker, 3)));
    EXPECT_FALSE(Checked(FrGetChild(picker, 0)));
    FrSend(picker, kColorPickPress, 3);
    const std::vector<Note> picked = NotesWith(kColorPickNotifyPicked.code);
    ASSERT_EQ(2u, picked.size());
    EXPECT_EQ(3u, picked[0].wparam);
    EXPECT_EQ(3u, picked[1].wparam);
}

// Sending new values with selection -1 clears the checked swatch 2 without reporting a pick.
TEST_F(GmCtlColorPick, NewValuesWithoutASelectionLeaveEverySwatchUnchecked) {
    HFrame picker = Picker(8, 1, 2);
    const ColorPickValues values = {kValues + 1, -1};
    FrSend(picker, kColorPickSetValues, &values);
    EXPECT_EQ(-1, Selection(picker));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(Checked(FrGetChild(picker, int32_t(i)))) << i;
    EXPECT_TRUE(NotesWith(kColorPickNotifyPicked.code).empty()) << "recolouring reports nothing";
}

TEST_F(GmCtlColorPick, TheBlankFirstSwatchShowsOnlyItsFrame) {
    HFrame picker = Picker(4, 1, -1, 1);
    EXPECT_TRUE(GmCtlColorSwatchIsBlank(FrGetChild(picker, 0)));
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_FALSE(GmCtlColorSwatchIsBlank(FrGetChild(picker, i))) << i;
    FrDestroy(picker);
    picker = Picker(4, 1);
    EXPECT_FALSE(GmCtlColorSwatchIsBlank(FrGetChild(picker, 0)));
}

}  // namespace
