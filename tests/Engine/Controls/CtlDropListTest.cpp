/*
 * Tests for the drop list control. Drop builds one under the fixture's parent. Items come in
 * through CtlDropListAddItem as encoded text, or as a creation text list. The control is then
 * driven by keys, mouse moves and clicks, and FrSend messages, and the tests read the
 * notifications back through NoteCodes and NotesWith. While open, the list appears as child 0 of
 * the control, and tests query it with CtlList messages to check that it mirrors the control's
 * selection. Draw lays out twice and paints before any layer or placement is read. Pause advances
 * time and fires a draw event, because frame timers run only at draws, and the type-ahead test
 * depends on that.
 */
#include "CtlDropList.h"
#include "CtlList.h"
#include "CtlTestColour.h"
#include "CtlTestText.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrText.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

class CtlDropListTest : public CtlTextControls {
protected:
    // A drop list 200 x 20 at {100, y} in the parent (the parent's lower
    // edge is the screen's y 80).
    HFrame Drop(uint32_t style = 0, const uint16_t* texts = nullptr, float y = 600) {
        // A null texts pointer creates the control with no items; otherwise the list built by
        // TextList supplies the first items.
        HFrame f = FrCreate(parent, style, 2, CtlDropListProc, uintptr_t(texts), nullptr);
        // The y value is measured up from the parent's lower edge, so the default 600 puts the
        // control's lower edge at the screen's 680, the figure the mouse test works from.
        FrSetRect(f, {100, y}, {200, 20});
        FrLayoutAll();
        return f;
    }
    static void Add(HFrame f, const wchar_t* text, uint32_t value = 0) {
        CtlDropListAddItem(f, reinterpret_cast<const uint16_t*>(Encoded(text)), value);
    }
    static int32_t Selected(HFrame f) { return FrAsk(f, kCtlDropListGetSelection); }
    static std::wstring Item(HFrame f, uint32_t index) {
        // The buffer starts as "?", so a call that writes nothing shows up as "?" rather than as
        // an empty text.
        wchar_t buffer[32] = L"?";
        CtlDropListGetItemText(f, index, 32, buffer);
        return buffer;
    }
    static std::wstring Items(HFrame f) {
        std::wstring out;
        // Items are joined with commas, for example "red,green,blue", and the count is asked for
        // again on each pass.
        for (uint32_t i = 0; i < FrAsk(f, kCtlDropListGetCount); ++i)
            out += (i ? L"," : L"") + Item(f, i);
        return out;
    }
    static HFrame DropDown(HFrame f) { return FrGetChild(f, 0); }
    static void Draw() {
        FrLayoutAll();
        FrLayoutAll();
        Paint();
    }
    // A step and a draw of that length: frame timers run at draws.
    static void Pause(uint32_t ms) {
        Step(ms);
        uint32_t counters[8] = {};
        // The draw event carries the step length and a zeroed counter array, so timers see the
        // same milliseconds that Step advanced.
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    // Keys reach the focus frame.
    void Tap(uint32_t key) {
        KeyDown(key);
        KeyUp(key);
    }
    // Encoded texts one after the other, ended by an empty one, as the
    // creation parameter wants them.
    static std::vector<uint16_t> TextList(std::initializer_list<const wchar_t*> texts) {
        std::vector<uint16_t> out;
        for (const wchar_t* t : texts) {
            // Each encoded text is copied word by word up to its zero, and then the zero itself is
            // added. The final extra zero ends the list, so {a, b} becomes a's words, 0, b's
            // words, 0, 0.
            const uint16_t* words = TextEncodeStringArgs(1, 7, t, 0);
            while (*words)
                out.push_back(*words++);
            out.push_back(0);
        }
        out.push_back(0);
        return out;
    }
};
using CtlDropListDeathTest = CtlDropListTest;

TEST_F(CtlDropListTest, WithoutTextsNothingIsSelectedOrPainted) {
    HFrame f = Drop();
    EXPECT_EQ(-1, Selected(f));
    Draw();
    // While nothing is selected, layer 6 stays empty, even once items exist.
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    Add(f, L"one", 1);
    Add(f, L"two", 2);
    Draw();
    EXPECT_EQ(-1, Selected(f));
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    EXPECT_EQ(2u, FrAsk(f, kCtlDropListGetCount));
    EXPECT_EQ(2u, CtlDropListGetValue(f, 1));
    // Index -1 changed item 1's value here, the last of the two items.
    CtlDropListSetValue(f, -1, 9);
    EXPECT_EQ(9u, CtlDropListGetValue(f, 1));
    FrSend(f, kCtlDropListSelect, 1);
    EXPECT_EQ(1, Selected(f));
    // NoteCodes is still empty, so selecting by message raised no note.
    EXPECT_EQ("", NoteCodes());  // set by code: no notification
    Draw();
    EXPECT_NE(0u, FrGetLayerModelCount(f, 6));
}

TEST_F(CtlDropListTest, CreationTextsAreItemsWithTheFirstSelected) {
    std::vector<uint16_t> texts = TextList({L"red", L"green", L"blue"});
    HFrame f = Drop(0, texts.data());
    EXPECT_EQ(L"red,green,blue", Items(f));
    EXPECT_EQ(0, Selected(f));
    // Clearing empties the items and also drops the selection back to -1.
    FrSend(f, kCtlDropListClear);
    EXPECT_EQ(0u, FrAsk(f, kCtlDropListGetCount));
    EXPECT_EQ(-1, Selected(f));
}

TEST_F(CtlDropListTest, InsetsKeepRoomForTheSquare) {
    HFrame f = Drop();
    float insets[4] = {-1, -1, -1, -1};
    FrGetInsets(insets, f);
    EXPECT_EQ(0.0f, insets[0]);
    EXPECT_EQ(0.0f, insets[1]);
    // Only the right inset is non-zero, at 16.
    EXPECT_EQ(16.0f, insets[2]);
    EXPECT_EQ(0.0f, insets[3]);
}

TEST_F(CtlDropListTest, KeysOnAClosedList) {
    HFrame f = Drop();
    Add(f, L"a");
    Add(f, L"b");
    FrSetFocus(f);
    Tap(31);  // Up: not the closed list's
    EXPECT_EQ(0, CtlDropListIsOpen(f));
    EXPECT_EQ("", NoteCodes());
    Tap(28);  // Down opens
    EXPECT_EQ(1, CtlDropListIsOpen(f));
    EXPECT_EQ("8", NoteCodes());
    EXPECT_EQ(-1, Selected(f));
    // Each of these three keys closes an open list, and each one raises note 7.
    for (uint32_t key : {9u, 20u, 105u}) {
        SCOPED_TRACE(key);
        FrSend(f, kCtlDropListOpen);
        ASSERT_EQ(1, CtlDropListIsOpen(f));
        // Clearing the notes first leaves only the close's note to compare.
        notes.clear();
        Tap(key);
        EXPECT_EQ(0, CtlDropListIsOpen(f));
        EXPECT_EQ("7", NoteCodes());
    }
}

TEST_F(CtlDropListTest, KeysStepThroughTheOpenList) {
    HFrame f = Drop();
    for (const wchar_t* t : {L"a", L"b", L"c"})
        Add(f, t);
    FrSetFocus(f);
    FrSend(f, kCtlDropListOpen);
    static const struct {
        uint32_t key;
        int32_t after;
        const char* notes;
    } kSteps[] = {{28, 0, "6"}, {30, 1, "6"}, {28, 2, "6"}, {28, 2, ""}, {31, 1, "6"},
                  {29, 0, "6"}, {31, 0, ""}, {65, 0, ""}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.key);
        notes.clear();
        Tap(s.key);
        EXPECT_EQ(s.after, Selected(f));
        EXPECT_EQ(s.notes, NoteCodes());
        // The open list shows the same row as selected.
        int32_t row = -2;
        // After every step the drop-down's own selection is asked, and it must equal the
        // control's.
        FrSend(DropDown(f), kCtlListGetSelection, &row);
        EXPECT_EQ(s.after, row);
    }
}

TEST_F(CtlDropListTest, UpFromNoSelectionGoesToTheLast) {
    HFrame f = Drop();
    for (const wchar_t* t : {L"a", L"b", L"c"})
        Add(f, t);
    FrSetFocus(f);
    FrSend(f, kCtlDropListOpen);
    Tap(31);
    EXPECT_EQ(2, Selected(f));
    ASSERT_EQ(1u, NotesWith(6).size());
    // The note's wparam carries the new index, 2 here.
    EXPECT_EQ(2u, NotesWith(6)[0].wparam);
}

TEST_F(CtlDropListTest, PlainItemsShowButCannotBeChosen) {
    HFrame f = Drop();
    Add(f, L"a");
    // The plain item is added through its own call, but it still takes a row between "a" and "c".
    CtlDropListAddPlainItem(f, reinterpret_cast<const uint16_t*>(Encoded(L"heading")), 0);
    Add(f, L"c");
    FrSend(f, kCtlDropListOpen);
    Draw();
    HFrame down = DropDown(f);
    ASSERT_NE(0u, down);
    uint32_t rows = 0;
    FrSend(down, kCtlListGetRowCount, &rows);
    EXPECT_EQ(3u, rows);
    wchar_t text[16] = {};
    CtlListCell cell = {};
    cell.flags = kCtlListCellText | kCtlListCellValue;
    cell.row = 1;
    cell.text = text;
    cell.textCapacity = 16;
    FrSend(down, kCtlListGetCell, &cell);
    EXPECT_EQ(std::wstring(L"heading"), text);
    // The row's value carries the no-select bit, which is why activating it below chooses nothing.
    EXPECT_EQ(uint32_t(kCtlListValueNoSelect), cell.value & kCtlListValueNoSelect);
    // Activating that row chooses nothing; row 2 is chosen and closes.
    CtlListActivation a = {1, 0, 0, 0};
    FrSend(down, kCtlListActivate, &a);
    EXPECT_EQ(-1, Selected(f));
    EXPECT_EQ(1, CtlDropListIsOpen(f));
    a.row = 2;
    FrSend(down, kCtlListActivate, &a);
    EXPECT_EQ(2, Selected(f));
    EXPECT_EQ(0, CtlDropListIsOpen(f));
    // Choosing row 2 gives note 6 for the selection, then note 7 for the close.
    EXPECT_EQ("6 7", NoteCodes());
}

TEST_F(CtlDropListTest, OneLineStyleMarksTheRows) {
    HFrame f = Drop(kCtlDropListOneLine);
    Add(f, L"a");
    FrSend(f, kCtlDropListOpen);
    CtlListCell cell = {};
    cell.flags = kCtlListCellValue;
    FrSend(DropDown(f), kCtlListGetCell, &cell);
    // The row's value is exactly the one-line flag, with no other bit set.
    EXPECT_EQ(uint32_t(kCtlListValueOneLine), cell.value);
}

TEST_F(CtlDropListTest, TypeAheadFindsByFirstLettersUntilAPause) {
    HFrame f = Drop(kCtlDropListKeyboard);
    for (const wchar_t* t : {L"Apple", L"Banana", L"bOat", L"Bob"})
        Add(f, t);
    FrSend(f, kCtlDropListOpen);
    // With the keyboard style, opening leaves the control itself holding focus, so letters reach
    // it.
    EXPECT_EQ(f, FrGetFocus());
    static const struct {
        uint32_t key;
        uint32_t pauseMs;  // before the key
        int32_t after;
    } kSteps[] = {{'B', 0, 1}, {'O', 900, 2}, {'B', 0, 3}, {'B', 1000, 1}, {'A', 0, 1}, {'A', 1100, 0}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.key);
        if (s.pauseMs)
            Pause(s.pauseMs);
        Tap(s.key);
        EXPECT_EQ(s.after, Selected(f));
    }
    // Closed, letters are not the list's.
    FrSend(f, kCtlDropListClose);
    Tap('B');
    // After the close the selection stays at 0, the Apple chosen by the last step.
    EXPECT_EQ(0, Selected(f));
}

TEST_F(CtlDropListTest, FocusLossAndHidingClose) {
    HFrame f = Drop();
    Add(f, L"a");
    FrSetFocus(f);
    FrSend(f, kCtlDropListOpen);
    // Dropping focus closes the list, and so does hiding the control; each close sends note 7.
    FrSetFocus(0);
    EXPECT_EQ(0, CtlDropListIsOpen(f));
    FrSend(f, kCtlDropListOpen);
    FrShow(f, 0);
    EXPECT_EQ(0, CtlDropListIsOpen(f));
    EXPECT_EQ("7 7", NoteCodes());
}

TEST_F(CtlDropListTest, DropDownOpensBelowOrAboveWhenNoRoom) {
    static const struct {
        float y;      // of the control in the parent, 80 above the screen's bottom
        bool above;
    } kCases[] = {{600, false}, {10, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.y);
        HFrame f = Drop(0, nullptr, c.y);
        for (int i = 0; i < 12; ++i)
            Add(f, (L"item " + std::to_wstring(i)).c_str());
        FrSend(f, kCtlDropListOpen);
        Draw();
        HFrame down = DropDown(f);
        ASSERT_NE(0u, down);
        Vec2 size = {0, 0};
        FrGetMeasuredSize(&size, down);
        // With 12 items the drop-down is taller than 90, the room below a control at y 10.
        ASSERT_GT(size.y, 90.0f);  // taller than the room below the low control
        // The placement is in the control's coordinates. A drop-down above starts at y 20, the
        // control's height; one below starts at minus its own height.
        const FrRect placed = Placed(down);
        EXPECT_FLOAT_EQ(0, placed.x0);
        if (c.above) {
            EXPECT_FLOAT_EQ(20, placed.y0);  // on the control's upper edge
        } else {
            EXPECT_FLOAT_EQ(-size.y, placed.y0);  // against its lower edge
        }
        FrDestroy(f);
    }
}

TEST_F(CtlDropListTest, BoxColoursFollowTheOpenState) {
    HFrame f = Drop();
    Add(f, L"a");
    Draw();
    ExpectColoursNear({0xff404040u, 0xff202020u}, LayerColours(f, 0));
    // The box is drawn as two quads: the square at the right end first, then the rest.
    ASSERT_EQ(2u, Layer(f, 0).Count());
    // The square is as wide as the control is high, at its right end.
    const FrRect square = Bounds(Corners(Layer(f, 0)[0]), false);
    // The square runs from 180 to 200, so its width of 20 equals the control's height.
    EXPECT_FLOAT_EQ(180, square.x0);
    EXPECT_FLOAT_EQ(200, square.x1);
    const FrRect rest = Bounds(Corners(Layer(f, 0)[1]), false);
    EXPECT_FLOAT_EQ(0, rest.x0);
    EXPECT_FLOAT_EQ(180, rest.x1);
    FrSend(f, kCtlDropListOpen);
    Draw();
    // Opening changes only the first of the two box colours, and the drop-down paints its own
    // layer 0 in a single colour.
    ExpectColoursNear({0xff8080ffu, 0xff202020u}, LayerColours(f, 0));
    ExpectColoursNear({0xff000000u}, LayerColours(DropDown(f), 0));
}

TEST_F(CtlDropListTest, MouseOpensAndAClickOnARowChooses) {
    HFrame f = Drop();
    for (const wchar_t* t : {L"a", L"b", L"c"})
        Add(f, t);
    // The y value 690 lies midway up the 20-high control, whose lower edge is at the screen's 680.
    const Vec2 control = {150, 690};  // the screen's point of the control
    Click(control);
    EXPECT_EQ(1, CtlDropListIsOpen(f));
    EXPECT_EQ("8", NoteCodes());
    Draw();
    // The drop-down's row 1, found by its own hit test.
    HFrame down = DropDown(f);
    Vec2 size = {0, 0};
    FrGetMeasuredSize(&size, down);
    float rowY = -1;
    // The drop-down's coordinates run up from its bottom. The probe starts half a unit below the
    // top and steps down one unit at a time until the list's hit test reports row 1.
    for (float y = size.y - 0.5f; y > 0; y -= 1) {
        CtlListHit hit = {10, y, -1, -1};
        FrSend(down, kCtlListHitTest, &hit);
        if (hit.row == 1) {
            rowY = y;
            break;
        }
    }
    ASSERT_GT(rowY, 0);
    // The drop-down hangs from the control's lower edge at the screen's 680.
    const Vec2 row = {110, 680 - size.y + rowY};
    notes.clear();
    Move(row);
    int32_t hover = -2;
    FrSend(down, kCtlListGetSelection, &hover);
    // Moving over a row makes it the drop-down's selection before any click.
    EXPECT_EQ(1, hover);
    Click(row);
    EXPECT_EQ(1, Selected(f));
    EXPECT_EQ(0, CtlDropListIsOpen(f));
    // The click produces exactly one note 6, with wparam 1, and one note 7.
    ASSERT_EQ(1u, NotesWith(6).size());
    EXPECT_EQ(1u, NotesWith(6)[0].wparam);
    ASSERT_EQ(1u, NotesWith(7).size());
    // A second press on the control opens, a third closes.
    Click(control);
    EXPECT_EQ(1, CtlDropListIsOpen(f));
    Click(control);
    EXPECT_EQ(0, CtlDropListIsOpen(f));
}

// Orders by text; counts what it was asked.
std::vector<std::wstring> s_compared;
// The function returns 1 only when a sorts after b, and 0 both for less and for equal. Each pair
// it is asked about is recorded as "a|b".
int ByText(const wchar_t* a, uint32_t, const wchar_t* b, uint32_t) {
    s_compared.push_back(std::wstring(a) + L"|" + b);
    return std::wstring(a) > std::wstring(b) ? 1 : 0;
}
// This comparison reports every pair as equal, so the result shows how the sort treats ties.
int Never(const wchar_t*, uint32_t, const wchar_t*, uint32_t) { return 0; }

TEST_F(CtlDropListTest, DecodedTextsAreSortedAsTheyArrive) {
    HFrame f = Drop();
    s_compared.clear();
    // Items added after a compare function is set are placed as they arrive, which gives the
    // sorted order below.
    FrSend(f, kCtlDropListSetCompare, ByText);
    for (const wchar_t* t : {L"pear", L"apple", L"fig", L"kiwi", L"date"})
        Add(f, t);
    EXPECT_EQ(L"apple,date,fig,kiwi,pear", Items(f));
    // Undecoded items are never compared and count as equal.
    CtlDropListAddItem(f, reinterpret_cast<const uint16_t*>(Undecoded(L"late")), 0);
    s_compared.clear();
    FrSend(f, kCtlDropListSetCompare, nullptr);
    FrSend(f, kCtlDropListSetCompare, ByText);
    // The test expects no recorded pair to contain "||".
    for (const std::wstring& c : s_compared)
        EXPECT_EQ(std::wstring::npos, c.find(L"||")) << std::string(c.begin(), c.end());
    // The undecoded item stays in the list as the sixth item.
    EXPECT_EQ(6u, FrAsk(f, kCtlDropListGetCount));
}

TEST_F(CtlDropListTest, EqualItemsNeedNotKeepTheirOrder) {
    // Three equal items: the middle one is swapped to the front as the
    // pivot, both cursors pass the others, and the pivot stays in front:
    // b, a, c. A stable sort would keep a, b, c.
    HFrame f = Drop();
    for (const wchar_t* t : {L"a", L"b", L"c"})
        Add(f, t);
    FrSend(f, kCtlDropListSetCompare, Never);
    EXPECT_EQ(L"b,a,c", Items(f));
}

TEST_F(CtlDropListTest, LanguageChangeDecodesAgain) {
    HFrame f = Drop();
    Add(f, L"one");
    const FrLanguageRecord record = {3, 1};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &record);
    // The item is decoded again under the new language, and its text is read back unchanged.
    EXPECT_EQ(L"one", Item(f, 0));
}

TEST_F(CtlDropListDeathTest, MisuseAsserts) {
    HFrame f = Drop();
    Add(f, L"a");
    // Each misuse must exit with code 1 and an assertion naming CtlDropList: a null text for
    // either kind of add, or index 1 when only one item exists.
    EXPECT_EXIT(CtlDropListAddItem(f, nullptr, 0), testing::ExitedWithCode(1), "CtlDropList");
    EXPECT_EXIT(CtlDropListAddPlainItem(f, nullptr, 0), testing::ExitedWithCode(1), "CtlDropList");
    wchar_t buffer[4];
    EXPECT_EXIT(CtlDropListGetItemText(f, 1, 4, buffer), testing::ExitedWithCode(1), "CtlDropList");
    EXPECT_EXIT(CtlDropListGetValue(f, 1), testing::ExitedWithCode(1), "CtlDropList");
    EXPECT_EXIT(FrSend(f, kCtlDropListSelect, 1), testing::ExitedWithCode(1), "CtlDropList");
    EXPECT_EXIT(CtlDropListSetValue(f, 1, 0), testing::ExitedWithCode(1), "CtlDropList");
}

}  // namespace
