/*
 * Tests the list control by sending it messages and checking what it answers and which
 * notifications reach its parent. Each test builds a list with List(), which adds Spy as a
 * handler; Spy logs layout and text-decoding messages and answers metrics queries from s_metrics.
 * SetUp chains a hook onto the base fixture's first behaviour so that every child notification
 * passes through Hear into heard, and tests read it back with HeardWith or HeardCodes. Owner-drawn
 * lists get rows of rowHeight from the measure-cell answer, so the geometry checks below follow
 * from that height and the list's 200 by height rectangle.
 */
#include "CtlList.h"
#include "CtlScroll.h"
#include "CtlTestColour.h"
#include "CtlTestText.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "FrText.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

// A notification's record as it stood when it was sent.
struct Heard {
    // The notification's code; HeardWith filters on it and HeardCodes prints it before the row.
    uint32_t code = 0;
    // Stays 0 for codes that carry no row; the list sends -1 when no row is under the point, as in
    // the last drag case.
    int32_t row = 0;
    int32_t column = 0;
    // A point in the parent's frame: the list's position plus the point in the list, so At(30, 65)
    // is reported as 100 + 30 = 130 and 350 + 65 = 415.
    float x = 0, y = 0;
    uint32_t tag = 0;
    uintptr_t word = 0;
    // The point measured from the cell's lower-left corner: in a 100-high list with rows of 20,
    // row 1 spans 60 to 80, so y 65 gives cellY 5.
    float cellX = 0, cellY = 0;
    uint32_t pressed = 0;
    std::wstring text;  // notification 7: the row's column-0 text, read while it is announced
};

// Codes 51 and 54 that reach the list, and the metrics a test sets.
std::vector<uint32_t> s_seen;
// Collects the slot of each decoded-text message; the language test compares the slots from before
// and after a change.
std::vector<uint32_t> s_slots;
// Copied into every metrics query by Spy; a zero record means no insets and no gap between rows.
CtlListMetrics s_metrics;

// Logs only, then always falls through to FrDefProc, even after filling the metrics, so the list's
// own handling still runs.
uintptr_t Spy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // A non-empty s_seen after FrLayoutAll shows that the list was laid out again, which is how
    // the set-cell test tells a remeasure from a redraw.
    if (m->code == kFrCodeLaidOut.code)
        s_seen.push_back(m->code);
    if (m->code == kFrCodeTextDecoded.code)
        s_slots.push_back(reinterpret_cast<const FrDecodedText*>(w)->slot);
    // l points at the list's metrics record; overwriting it lets a test set insets and a row gap
    // without a window procedure of its own.
    if (m->code == kCtlListMetrics.code)
        *reinterpret_cast<CtlListMetrics*>(l) = s_metrics;
    return FrDefProc(m, w, l);
}

// Builds lists under the base fixture's parent and wraps each list message in a helper that
// returns the answer, with sentinels that show when nothing was written.
class CtlListTest : public CtlTextControls {
protected:
    // Every notification Hear keeps, in arrival order; tests clear it just before the step they
    // check.
    std::vector<Heard> heard;
    std::vector<int32_t> drawn;  // rows of notification 9
    // With rows of 20, a 100-high list shows exactly five rows, which the hit points and page
    // sizes in the tests rely on.
    float rowHeight = 20;  // owner-drawn cells measure this high
    Vec2 origin = {100, 430};  // the list's lower-left corner on the screen

    // Globals outlive a test, so they are reset here to keep one test's codes, slots and metrics
    // out of the next.
    void SetUp() override {
        CtlTextControls::SetUp();
        s_seen.clear();
        s_slots.clear();
        s_metrics = {};
        // The base hook is saved and called first, so the base fixture keeps its own bookkeeping;
        // only child notifications are then passed on to Hear.
        auto record = s_behaviour[0].hook;
        s_behaviour[0].hook = [this, record](const FrMessage* m, uintptr_t w, uintptr_t l) {
            record(m, w, l);
            if (m->code == kFrCodeChildNotify.code)
                Hear(reinterpret_cast<const FrNotifyRecord*>(w));
        };
    }
    // Turns each notification's wparam into a Heard by code; draw-cell and measure-cell are
    // answered but never recorded, and unknown codes are dropped.
    void Hear(const FrNotifyRecord* r) {
        Heard h;
        h.code = r->code;
        switch (r->code) {
        case kCtlListNotifyDoubleClick.code: {
            auto* n = FrWParam(kCtlListNotifyDoubleClick, r);
            h.row = n->row, h.column = n->column, h.x = n->x, h.y = n->y;
            break;
        }
        case kCtlListNotifyRemoving.code:
            // The removing notification carries the row index in wparam itself. The text is read
            // back now, while the row still exists, so a correct text proves the notification
            // comes before the row is deleted.
            h.row = int32_t(r->wparam);
            h.text = Text(r->frame, h.row, 0);
            break;
        case kCtlListNotifyPress.code: {
            auto* n = FrWParam(kCtlListNotifyPress, r);
            h.row = n->row, h.column = n->column, h.x = n->x, h.y = n->y, h.tag = n->tag;
            h.cellX = n->cellX, h.cellY = n->cellY, h.pressed = n->pressed;
            break;
        }
        // Records the row and answers with one green quad over the cell's rect, added to the
        // list's model array; the local material handle is closed once the quad is built.
        case kCtlListNotifyDrawCell.code: {
            auto* n = FrWParam(kCtlListNotifyDrawCell, r);
            drawn.push_back(n->row);
            HGrMaterial green = GrBuildSolidMaterial(0xff00ff00u, 0, 0);
            n->models->Add(FrModelBuildQuad(n->rect, {0, 0}, {1, 1}, green));
            HandleClose(green);
            return;
        }
        // Answers with the whole width offered and rowHeight, which gives owner-drawn lists their
        // rows of 20.
        case kCtlListNotifyMeasureCell.code: {
            auto* n = FrWParam(kCtlListNotifyMeasureCell, r);
            *n->size = {n->width, rowHeight};
            return;  // not written down: asked at every layout
        }
        case kCtlListNotifyActivate.code:
        // Both activate codes are read through one record type and kept the same way.
        case kCtlListNotifyActivate2.code: {
            auto* n = FrWParam(kCtlListNotifyActivate2, r);
            h.row = n->row, h.word = n->word, h.x = n->x, h.y = n->y;
            break;
        }
        case kCtlListNotifySelected.code:
            h.row = int32_t(r->wparam);
            break;
        case kCtlListNotifyEnter.code:
        // Enter and leave share a record type; both keep the point, the cell point and the cell's
        // tag.
        case kCtlListNotifyLeave.code: {
            auto* n = FrWParam(kCtlListNotifyLeave, r);
            h.row = n->row, h.column = n->column, h.x = n->x, h.y = n->y, h.tag = n->tag;
            h.cellX = n->cellX, h.cellY = n->cellY;
            break;
        }
        // All four drag codes are read through one record type holding the row under the point,
        // its tag and both points.
        case kCtlListNotifyDragEnd.code:
        case kCtlListNotifyDragAnswer.code:
        case kCtlListNotifyDrop.code:
        case kCtlListNotifyDragOver.code: {
            auto* n = FrWParam(kCtlListNotifyDragOver, r);
            h.row = n->row, h.tag = n->tag, h.x = n->x, h.y = n->y, h.cellX = n->cellX, h.cellY = n->cellY;
            break;
        }
        default:
            return;
        }
        heard.push_back(h);
    }
    // Returns the heard records with the given code, in arrival order.
    std::vector<Heard> HeardWith(uint32_t code) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.code == code)
                out.push_back(h);
        return out;
    }
    // Formats heard as "code:row" pairs separated by spaces, so a test compares the exact order of
    // notifications with one string, e.g. "7:2 7:1".
    std::string HeardCodes() const {
        std::string text;
        for (const Heard& h : heard)
            text += (text.empty() ? "" : " ") + std::to_string(h.code) + ":" + std::to_string(h.row);
        return text;
    }

    // A list of the given height at {100, 350} in the parent, 200 wide.
    HFrame List(uint32_t style = 0, const CtlListCreate* create = nullptr, float height = 100) {
        // Created under the fixture's parent with create passed as the creation data; nullptr
        // gives the default columns.
        HFrame f = FrCreate(parent, style, 2, CtlListProc, uintptr_t(create), nullptr);
        FrAddHandler(f, Spy, 0);
        FrSetRect(f, {100, 350}, {200, height});
        // Laid out at once so the list has its size before rows are added or points are
        // hit-tested.
        FrLayoutAll();
        return f;
    }
    // One row of one column: a text cell with a value and a tag.
    static void AddText(HFrame f, const wchar_t* text, uint32_t value = 0, uint32_t tag = 0) {
        // Each row made here carries a text, a value and a tag in column 0; AddRows numbers the
        // tags 0, 1, 2, ... like the texts.
        CtlListCell cell = {};
        cell.flags = kCtlListCellText | kCtlListCellValue | kCtlListCellTag;
        cell.text = Encoded(text);
        cell.value = value;
        cell.tag = tag;
        FrSend(f, kCtlListAddRow, &cell);
    }
    static void AddRows(HFrame f, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            AddText(f, (L"row " + std::to_wstring(i)).c_str(), 0, i);
    }
    // The buffer starts as "?" and holds 64 characters; a cell that is read as empty shows up as
    // an empty string.
    static std::wstring Text(HFrame f, int32_t row, int32_t column) {
        wchar_t buffer[64] = L"?";
        CtlListCell cell = {};
        cell.flags = kCtlListCellText;
        cell.row = row;
        cell.column = column;
        cell.text = buffer;
        cell.textCapacity = 64;
        FrSend(f, kCtlListGetCell, &cell);
        return buffer;
    }
    // Starts at -2 so a reply of -1, no selection, can be told apart from no reply at all.
    static int32_t Selected(HFrame f) {
        int32_t out = -2;
        FrSend(f, kCtlListGetSelection, &out);
        return out;
    }
    static uint32_t Rows(HFrame f) {
        uint32_t out = 0;
        FrSend(f, kCtlListGetRowCount, &out);
        return out;
    }
    // Starts at 99 so a missing answer cannot pass for row 0.
    static uint32_t FirstRow(HFrame f) {
        uint32_t out = 99;
        FrSend(f, kCtlListGetFirstRow, &out);
        return out;
    }
    static void Select(HFrame f, int32_t row) { FrSend(f, kCtlListSelect, intptr_t(row)); }
    static void Remove(HFrame f, int32_t row) { FrSend(f, kCtlListRemoveRow, intptr_t(row)); }
    // Row and column start at -2; the list writes -1 for a point that misses every row or every
    // cell.
    static CtlListHit Hit(HFrame f, Vec2 p) {
        CtlListHit hit = {p.x, p.y, -2, -2};
        FrSend(f, kCtlListHitTest, &hit);
        return hit;
    }
    // Child 0 of a list is its scroll bar; the tests send it the scroll bar's own messages.
    static HFrame BarOf(HFrame f) { return FrGetChild(f, 0); }
    // Lays out before painting, so rows added or removed since the last paint are measured first.
    static void Draw() {
        FrLayoutAll();
        Paint();
    }
    // A point of the list on the screen.
    Vec2 At(float x, float y) const { return {origin.x + x, origin.y + y}; }
};
using CtlListDeathTest = CtlListTest;

// Owner-drawn lists measure rows as the test says: the geometry of the
// layout tests comes from the sums alone.
constexpr uint32_t kOwner = kCtlListOwnerDrawn;

// Removing a row must announce the removal first, then move or keep the selection; a value of 1 in
// these cases marks a row the selection skips.
TEST_F(CtlListTest, RemovingRowsMovesTheSelection) {
    static const struct {
        const char* name;
        std::vector<uint32_t> values;  // column-0 values of the rows
        int32_t selected;
        int32_t removed;
        int32_t after;
        bool notified;
    } kCases[] = {
        {"selected last row: the one before", {0, 0, 0, 0}, 3, 3, 2, true},
        {"a row before the selection: shifts silently", {0, 0, 0, 0}, 2, 0, 1, false},
        {"a row after the selection: nothing", {0, 0, 0, 0}, 1, 3, 1, false},
        {"the row now at its index", {0, 0, 0, 0}, 1, 1, 1, true},
        {"then back to row 0", {0, 0, 1, 0}, 1, 1, 0, true},
        {"then forward", {1, 0, 1, 0}, 1, 1, 2, true},
        {"none left", {1, 0, 1}, 1, 1, -1, true},
        {"no selection", {0, 0}, -1, 0, -1, false},
    };
    // Case "then back to row 0": values {0, 0, 1, 0} lose row 1, leaving {0, 1, 0}; the row now at
    // index 1 has value 1, so the selection goes back to row 0. In "then forward", {1, 0, 1, 0}
    // becomes {1, 1, 0} and only row 2 is left to take it.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = List();
        for (uint32_t i = 0; i < c.values.size(); ++i)
            AddText(f, L"x", c.values[i]);
        Select(f, c.selected);
        ASSERT_EQ(c.selected, Selected(f));
        // Cleared after selecting, so only what the removal sends is checked.
        heard.clear();
        Remove(f, c.removed);
        EXPECT_EQ(c.after, Selected(f));
        std::vector<Heard> selected = HeardWith(kCtlListNotifySelected.code);
        ASSERT_EQ(c.notified ? 1u : 0u, selected.size());
        if (c.notified) {
            EXPECT_EQ(c.after, selected[0].row);
        }
        // The removal is announced first.
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(kCtlListNotifyRemoving.code, heard[0].code);
        EXPECT_EQ(c.removed, heard[0].row);
        FrDestroy(f);
    }
}

TEST_F(CtlListTest, RemovingTheSelectedRowByMinusOneAndAMissingRow) {
    HFrame f = List();
    AddRows(f, 3);
    Remove(f, -1);  // nothing selected: nothing removed
    EXPECT_EQ(3u, Rows(f));
    // Row 7 is past the three rows: ignored rather than asserted, unlike selecting a missing row
    // below.
    Remove(f, 7);
    EXPECT_EQ(3u, Rows(f));
    Select(f, 1);
    // With row 1 selected, -1 removes it, so "row 2" moves up to index 1.
    Remove(f, -1);
    EXPECT_EQ(2u, Rows(f));
    EXPECT_EQ(L"row 2", Text(f, 1, 0));
}

TEST_F(CtlListTest, SelectingRules) {
    HFrame f = List(kOwner);
    AddText(f, L"a");
    AddText(f, L"separator", kCtlListValueNoSelect);
    AddText(f, L"b");
    Draw();
    // Row 1 holds the no-select value, so selecting it leaves no selection at all.
    Select(f, 1);
    EXPECT_EQ(-1, Selected(f));
    Select(f, 2);
    EXPECT_EQ(2, Selected(f));
    EXPECT_TRUE(HeardWith(kCtlListNotifySelected.code).empty());  // code 88 does not notify
    // A user selection of the selected row still notifies.
    Click(At(50, 50));  // row 2 of rows of 20 from the top
    ASSERT_EQ(1u, HeardWith(kCtlListNotifySelected.code).size());
    EXPECT_EQ(2, HeardWith(kCtlListNotifySelected.code)[0].row);
    EXPECT_EQ(2, Selected(f));
}

// The no-selection style refuses selection from a message, a click and a key alike, and never
// notifies.
TEST_F(CtlListTest, NoSelectionStyleNeverSelects) {
    HFrame f = List(kOwner | kCtlListNoSelection);
    AddRows(f, 2);
    Draw();
    Select(f, 0);
    EXPECT_EQ(-1, Selected(f));
    Click(At(50, 90));
    EXPECT_EQ(-1, Selected(f));
    EXPECT_TRUE(HeardWith(kCtlListNotifySelected.code).empty());
    KeyDown(28);
    EXPECT_EQ(-1, Selected(f));
}

// A header row is made from the create record's cells; it is row 0, survives Clear and cannot be
// selected.
TEST_F(CtlListTest, HeaderRowStaysFirst) {
    static const float kWidths[] = {0.5f, 0.25f};
    CtlListCell header[3] = {};
    for (CtlListCell& cell : header) {
        cell.flags = kCtlListCellText;
        cell.text = Encoded(L"head");
    }
    header[1].flags |= kCtlListCellValue;
    header[1].value = 4;
    const CtlListCreate create = {3, kWidths, header};
    HFrame f = List(kCtlListHeader, &create);
    // A new list holds only its header row.
    EXPECT_EQ(1u, Rows(f));
    // Each header cell cannot be selected; a missing value becomes 1.
    static const uint32_t kValues[] = {1, 5, 1};
    for (int32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        CtlListCell get = {};
        get.flags = kCtlListCellValue;
        get.row = 0;
        get.column = c;
        FrSend(f, kCtlListGetCell, &get);
        EXPECT_EQ(kValues[c], get.value);
    }
    CtlListCell row[3] = {};
    for (CtlListCell& cell : row) {
        cell.flags = kCtlListCellText;
        cell.text = Encoded(L"data");
    }
    FrSend(f, kCtlListAddRow, row);
    FrSend(f, kCtlListAddRow, row);
    // AddRow writes back where it put each cell: the second data row lands at row 2 because the
    // header is row 0, and the last cell in column 2.
    EXPECT_EQ(2, row[2].row);
    EXPECT_EQ(2, row[2].column);
    EXPECT_EQ(3u, Rows(f));
    Select(f, 0);
    EXPECT_EQ(-1, Selected(f));
    heard.clear();
    // Clear keeps the header and announces the data rows from the last upward, hence "7:2 7:1".
    FrSend(f, kCtlListClear);
    EXPECT_EQ(1u, Rows(f));
    EXPECT_EQ(L"head", Text(f, 0, 1));
    EXPECT_EQ("7:2 7:1", HeardCodes());
    // The scroll bar's range counts data rows only.
    FrCodePair range = {9, 9};
    FrSend(BarOf(f), kCtlScrollGetRange, &range);
    EXPECT_EQ(0u, range.first);
    EXPECT_EQ(0u, range.second);
}

// Each step must end the process with exit code 1 and output containing "CtlList"; the header row
// can be neither removed, moved down nor have a row inserted in front of it.
TEST_F(CtlListDeathTest, HeaderRowCannotBeRemovedOrMovedOrPreceded) {
    CtlListCell header[1] = {};
    header[0].flags = kCtlListCellText;
    header[0].text = Encoded(L"head");
    const CtlListCreate create = {1, nullptr, header};
    HFrame f = List(kCtlListHeader, &create);
    AddRows(f, 2);
    EXPECT_EXIT(Remove(f, 0), testing::ExitedWithCode(1), "CtlList");
    const CtlListMove move = {0, 2};
    EXPECT_EXIT(FrSend(f, kCtlListMoveRow, &move), testing::ExitedWithCode(1), "CtlList");
    CtlListCell first = {};
    first.flags = kCtlListCellInsert | kCtlListCellValue;
    first.row = 0;
    EXPECT_EXIT(FrSend(f, kCtlListAddRow, &first), testing::ExitedWithCode(1), "CtlList");
}

// Column widths above 1 or below 0, zero columns and a header style with no create record must all
// end the process when the list is made.
TEST_F(CtlListDeathTest, BadArgumentsAssert) {
    static const float kTooMuch[] = {1.5f};
    static const float kNegative[] = {-0.1f};
    const CtlListCreate tooMuch = {2, kTooMuch, nullptr};
    const CtlListCreate negative = {2, kNegative, nullptr};
    const CtlListCreate none = {0, nullptr, nullptr};
    EXPECT_EXIT(List(0, &tooMuch), testing::ExitedWithCode(1), "CtlList");
    EXPECT_EXIT(List(0, &negative), testing::ExitedWithCode(1), "CtlList");
    EXPECT_EXIT(List(0, &none), testing::ExitedWithCode(1), "CtlList");
    EXPECT_EXIT(List(kCtlListHeader, nullptr), testing::ExitedWithCode(1), "CtlList");
    HFrame f = List();
    AddRows(f, 2);
    EXPECT_EXIT(FrSend(f, kCtlListAddRow, nullptr), testing::ExitedWithCode(1), "CtlList");
    // Row 2 does not exist in a two-row list; selecting it asserts, while removing a missing row
    // is ignored.
    EXPECT_EXIT(Select(f, 2), testing::ExitedWithCode(1), "CtlList");
    EXPECT_EXIT(FrSend(f, kCtlListScrollTo, 2), testing::ExitedWithCode(1), "CtlList");
    CtlListCell set = {};
    set.flags = kCtlListCellImages;
    set.row = 0;
    set.imageCount = 1;
    uint32_t image = 3;
    set.images = &image;  // the cell was made with no images
    EXPECT_EXIT(FrSend(f, kCtlListSetCell, &set), testing::ExitedWithCode(1), "CtlList");
}

// Find compares only the parts named in its flags against one column; text must match exactly and
// with the same case, while images and data may be a leading part of the cell's own.
TEST_F(CtlListTest, FindMatchesEveryNamedPart) {
    static const float kHalf[] = {0.5f};
    const CtlListCreate create = {2, kHalf, nullptr};
    HFrame f = List(0, &create);
    uint32_t images[2] = {7, 8};
    uint8_t data[3] = {1, 2, 3};
    auto add = [&](const wchar_t* text, uint32_t value, uint32_t imageCount, uint32_t dataSize) {
        CtlListCell cells[2] = {};
        cells[0].flags = kCtlListCellText;
        cells[0].text = Encoded(L"left");
        cells[1].flags = kCtlListCellValue | kCtlListCellImages | kCtlListCellData | kCtlListCellTag;
        if (text) {
            cells[1].flags |= kCtlListCellText;
            cells[1].text = Encoded(text);
        }
        cells[1].value = value;
        cells[1].imageCount = imageCount;
        cells[1].images = images;
        cells[1].dataSize = dataSize;
        cells[1].data = data;
        cells[1].tag = 0x55;
        FrSend(f, kCtlListAddRow, cells);
    };
    add(L"Alpha", 1, 2, 3);
    add(L"Beta", 2, 1, 1);
    add(nullptr, 3, 0, 0);
    uint32_t one[1] = {7}, three[3] = {7, 8, 9}, other[1] = {8};
    uint8_t twoBytes[2] = {1, 2}, fourBytes[4] = {1, 2, 3, 4};
    static const struct Case {
        const char* name;
        uint32_t flags;
        const wchar_t* text;
        uint32_t value;
        int which;  // 0 one, 1 three, 2 other for images; 0 two, 1 four bytes for data
        uint32_t tag;
        int32_t row;
    } kCases[] = {
        {"text exactly", kCtlListCellText, L"Beta", 0, 0, 0, 1},
        {"text prefix", kCtlListCellText, L"Alph", 0, 0, 0, -1},
        {"text other case", kCtlListCellText, L"alpha", 0, 0, 0, -1},
        {"text and value both", kCtlListCellText | kCtlListCellValue, L"Alpha", 1, 0, 0, 0},
        {"text matches, value not", kCtlListCellText | kCtlListCellValue, L"Alpha", 2, 0, 0, -1},
        {"value of a cell without text", kCtlListCellValue, nullptr, 3, 0, 0, 2},
        {"one index of two", kCtlListCellImages, nullptr, 0, 0, 0, 0},
        {"three indices of two: no match", kCtlListCellImages, nullptr, 0, 1, 0, -1},
        {"first index differs: no match", kCtlListCellImages, nullptr, 0, 2, 0, -1},
        {"two bytes of three", kCtlListCellData, nullptr, 0, 0, 0, 0},
        {"four bytes of three: no match", kCtlListCellData, nullptr, 0, 1, 0, -1},
        {"tag", kCtlListCellTag, nullptr, 0, 0, 0x55, 0},
    };
    // find.row is preset to 42, so each case also checks that Find writes -1 when no row matches.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CtlListCell find = {};
        find.flags = c.flags;
        find.column = 1;
        find.text = const_cast<wchar_t*>(c.text);
        find.value = c.value;
        // which picks one index {7}, three {7, 8, 9} or a first index that differs {8}, against
        // the cells' two indices {7, 8}; for data it picks two bytes {1, 2} or four against the
        // cells' three.
        uint32_t* indices[] = {one, three, other};
        uint32_t counts[] = {1, 3, 1};
        find.images = indices[c.which];
        find.imageCount = counts[c.which];
        find.data = c.which ? static_cast<void*>(fourBytes) : static_cast<void*>(twoBytes);
        find.dataSize = c.which ? 4 : 2;
        find.tag = c.tag;
        find.row = 42;
        FrSend(f, kCtlListFind, &find);
        EXPECT_EQ(c.row, find.row);
    }
}

// A cell given undecoded text reads as empty until it is decoded, so Find by that text matches no
// row.
TEST_F(CtlListTest, FindNeedsTheDecodedText) {
    HFrame f = List();
    CtlListCell cell = {};
    cell.flags = kCtlListCellText;
    cell.text = Undecoded(L"late");
    FrSend(f, kCtlListAddRow, &cell);
    CtlListCell find = {};
    find.flags = kCtlListCellText;
    find.text = const_cast<wchar_t*>(L"late");
    FrSend(f, kCtlListFind, &find);
    EXPECT_EQ(-1, find.row);
    EXPECT_EQ(L"", Text(f, 0, 0));
}

// GetCell copies each part named in its flags, cut to the room the caller gives.
TEST_F(CtlListTest, GetCellCopiesTheNamedParts) {
    HFrame f = List();
    uint32_t images[3] = {4, 5, 6};
    uint8_t data[4] = {9, 8, 7, 6};
    CtlListCell cell = {};
    cell.flags = kCtlListCellText | kCtlListCellValue | kCtlListCellImages | kCtlListCellData | kCtlListCellTag |
                 kCtlListCellColour;
    cell.text = Encoded(L"Gamma");
    cell.value = 0x10;
    cell.imageCount = 3;
    cell.images = images;
    cell.dataSize = 4;
    cell.data = data;
    cell.tag = 77;
    cell.colour = 0xff112233;
    cell.align = 2;
    AddText(f, L"first");
    FrSend(f, kCtlListAddRow, &cell);
    Select(f, 1);
    uint32_t gotImages[2] = {};
    uint8_t gotData[2] = {};
    wchar_t text[4] = {};
    CtlListCell get = {};
    get.flags = cell.flags;
    get.row = -1;  // the selected row
    get.text = text;
    // Room for three characters and the terminator, so "Gamma" reads back as "Gam".
    get.textCapacity = 4;
    get.images = gotImages;
    // Room for two of the three image indices; imageCount comes back as 2, the count actually
    // copied.
    get.imageCount = 2;
    get.data = gotData;
    get.dataSize = 2;
    FrSend(f, kCtlListGetCell, &get);
    EXPECT_EQ(std::wstring(L"Gam"), text);
    EXPECT_EQ(0x10u, get.value);
    EXPECT_EQ(2u, get.imageCount);
    EXPECT_EQ(4u, gotImages[0]);
    EXPECT_EQ(5u, gotImages[1]);
    EXPECT_EQ(9, gotData[0]);
    EXPECT_EQ(8, gotData[1]);
    EXPECT_EQ(77u, get.tag);
    EXPECT_EQ(0xff112233u, get.colour);
    EXPECT_EQ(2u, get.align);
    // No such row: nothing is written.
    Select(f, -1);
    text[0] = L'?';
    FrSend(f, kCtlListGetCell, &get);
    EXPECT_EQ(L'?', text[0]);
}

// Setting only a value must mark the content invalid without a new layout; setting text must lay
// the list out again so the row is measured anew.
TEST_F(CtlListTest, SetCellWithTextRemeasuresWithValueOnlyRedraws) {
    HFrame f = List();
    AddRows(f, 2);
    Draw();
    CtlListCell set = {};
    set.flags = kCtlListCellValue;
    set.row = 1;
    set.value = 8;
    // Cleared so only layouts caused by the value change are counted.
    s_seen.clear();
    FrSend(f, kCtlListSetCell, &set);
    EXPECT_NE(0u, FrGetRecord(f)->content.invalid);
    FrLayoutAll();
    EXPECT_TRUE(s_seen.empty());
    set.flags = kCtlListCellText;
    set.text = Encoded(L"renamed");
    FrSend(f, kCtlListSetCell, &set);
    FrLayoutAll();
    EXPECT_FALSE(s_seen.empty());
    EXPECT_EQ(L"renamed", Text(f, 1, 0));
    CtlListCell value = {};
    value.flags = kCtlListCellValue;
    value.row = 1;
    FrSend(f, kCtlListGetCell, &value);
    EXPECT_EQ(8u, value.value);
}

// A moved row takes the selection along, and the index the selection lands on is never announced.
TEST_F(CtlListTest, MovingARowTakesTheSelectionAlong) {
    static const struct {
        int32_t selected, from, to, after;
        const wchar_t* order;  // column-0 texts afterwards
    } kCases[] = {
        {1, 1, 3, 3, L"0231"},
        {2, 0, 3, 1, L"1230"},
        {2, 3, 0, 3, L"3012"},
        {0, 2, 3, 0, L"0132"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.from * 10 + c.to);
        HFrame f = List();
        for (const wchar_t* t : {L"0", L"1", L"2", L"3"})
            AddText(f, t);
        Select(f, c.selected);
        const CtlListMove move = {c.from, c.to};
        FrSend(f, kCtlListMoveRow, &move);
        EXPECT_EQ(c.after, Selected(f));
        std::wstring order;
        for (int32_t r = 0; r < 4; ++r)
            order += Text(f, r, 0);
        EXPECT_EQ(c.order, order);
        EXPECT_TRUE(HeardWith(kCtlListNotifySelected.code).empty());
        FrDestroy(f);
    }
}

// Every removed row is announced while its cells can still be read, by removal, Clear and
// destroying the list.
TEST_F(CtlListTest, RemovedRowsAreAnnouncedWhileTheirCellsLast) {
    HFrame f = List();
    for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
        AddText(f, t);
    Remove(f, 1);
    FrSend(f, kCtlListClear);
    AddText(f, L"e");
    AddText(f, L"f");
    FrDestroy(f);
    std::vector<Heard> removed = HeardWith(kCtlListNotifyRemoving.code);
    // Removing row 1 announces "b"; Clear then goes from the last row up, "d" at 2, "c" at 1, "a"
    // at 0; destroying the list announces its two rows from 0 up, with no text to read.
    static const struct {
        int32_t row;
        const wchar_t* text;
    } kWant[] = {{1, L"b"}, {2, L"d"}, {1, L"c"}, {0, L"a"}, {0, nullptr}, {1, nullptr}};
    ASSERT_EQ(std::size(kWant), removed.size());
    for (size_t i = 0; i < removed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kWant[i].row, removed[i].row);
        // A frame being destroyed takes no more codes: only the index.
        if (kWant[i].text) {
            EXPECT_EQ(kWant[i].text, removed[i].text);
        }
    }
}

// A language change must decode every cell again, each under a slot it did not have before, and
// the new texts must serve Text and Find.
TEST_F(CtlListTest, LanguageChangeDecodesEveryCellAgainUnderNewSlots) {
    HFrame f = List();
    AddRows(f, 3);
    Arrive();
    ASSERT_EQ(3u, s_slots.size());
    const std::vector<uint32_t> before = s_slots;
    s_slots.clear();
    const FrLanguageRecord record = {3, 1};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &record);
    ASSERT_EQ(3u, s_slots.size());
    // Every new slot is checked against every old one, not just the one at the same index.
    for (uint32_t slot : s_slots)
        for (uint32_t old : before)
            EXPECT_NE(old, slot);
    EXPECT_EQ(L"row 1", Text(f, 1, 0));
    CtlListCell find = {};
    find.flags = kCtlListCellText;
    find.text = const_cast<wchar_t*>(L"row 2");
    FrSend(f, kCtlListFind, &find);
    EXPECT_EQ(2, find.row);
}

// Three rows of 20 fit in 100, so by default the bar is hidden and cells reach the right edge;
// with the always style the bar covers x 199.5 and the point misses.
TEST_F(CtlListTest, RowsThatFitShowNoBarAndUseTheWholeWidth) {
    for (uint32_t style : {0u, uint32_t(kCtlListBarAlways)}) {
        SCOPED_TRACE(style);
        HFrame f = List(kOwner | style);
        AddRows(f, 3);
        Draw();
        EXPECT_EQ(style ? 1 : 0, FrIsShown(BarOf(f)));
        // Rows of 20 from the top: row 1 spans 60 to 80.
        CtlListHit hit = Hit(f, {199.5f, 70});
        EXPECT_EQ(style ? -1 : 1, hit.row);
        EXPECT_EQ(style ? -1 : 0, hit.column);
        EXPECT_EQ(1, Hit(f, {0, 60}).row);
        // Rows stack from the top: row 0 spans 80 to 100, row 2 spans 40 to 60, and 39.5 lies
        // below every row.
        EXPECT_EQ(0, Hit(f, {0, 99.5f}).row);
        EXPECT_EQ(-1, Hit(f, {0, 39.5f}).row);
        FrDestroy(f);
    }
}

// Twelve rows of 20 overflow 100, so the bar shows a range of 0 to 11 and a page of five rows.
TEST_F(CtlListTest, ManyRowsShowTheBarWithRangeAndPage) {
    HFrame f = List(kOwner);
    AddRows(f, 12);
    Draw();
    EXPECT_EQ(1, FrIsShown(BarOf(f)));
    FrCodePair range = {9, 9};
    FrSend(BarOf(f), kCtlScrollGetRange, &range);
    EXPECT_EQ(0u, range.first);
    EXPECT_EQ(11u, range.second);
    EXPECT_EQ(5u, FrAsk(BarOf(f), kCtlScrollGetPage));  // 100 holds five rows of 20
    // The bar's room leaves the cells less than the width.
    Vec2 bar = {0, 0};
    FrMeasure(&bar, BarOf(f), {200, 100});
    // The cells end this far from the right: the bar's measured width plus a quarter of the font
    // height; points just either side of that edge hit column 0 and nothing.
    const float room = bar.x + 0.25f * FrGetFontHeight(f);
    EXPECT_EQ(0, Hit(f, {199.5f - room - 0.5f, 90}).column);
    EXPECT_EQ(-1, Hit(f, {200 - room + 0.5f, 90}).column);
}

TEST_F(CtlListTest, PageAndShownRowsFollowTheSums) {
    // Rows of 20 with a gap of 3 and insets 5 (bottom) and 7 (top): the
    // cell area is 100 - 12 = 88 high.
    s_metrics = {nullptr, 0, 5, 0, 7, 3, 0};
    static const struct {
        float height;    // of the list
        uint32_t first;  // scrolled to
        uint32_t page;   // rows from the end, 23 each but the first shown row, within the area + 0.00001
        uint32_t shown;  // 20 + 23 * (n - 1) from the first row within the area + 0.25
    } kCases[] = {
        {100, 0, 3, 3},     // area 88. Page: 23 a row from the end, 92 > 88. Shown: 20, 43, 66; 89 > 88.25
        {101, 0, 3, 4},     // area 89: shown 89 fits
        {100.8f, 0, 3, 4},  // area 88.8: 89 within 0.25 of it
        {104, 0, 4, 4},     // area 92: a page of 92 fits exactly
        {103.9f, 0, 3, 4},  // area 91.9: 92 is beyond the page's 0.00001
        {112, 2, 4, 4},     // area 100: page 92 (row 2 without its gap is not reached); shown 89
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.height);
        HFrame f = List(kOwner, nullptr, c.height);
        AddRows(f, 10);
        FrSend(f, kCtlListScrollTo, c.first);
        Draw();
        EXPECT_EQ(c.page, FrAsk(BarOf(f), kCtlScrollGetPage));
        EXPECT_EQ(c.first, FirstRow(f));
        // The last shown row is hit, the one after it is not shown.
        const float top = c.height - 7;
        const float lastBottom = top - 20 - 23 * float(c.shown - 1);
        EXPECT_EQ(int32_t(c.first + c.shown - 1), Hit(f, {10, lastBottom + 1}).row);
        EXPECT_EQ(-1, Hit(f, {10, lastBottom - 3.5f}).row);
        FrDestroy(f);
    }
}

// The bar's notifications move the list's first row, and the bar's position follows the list.
TEST_F(CtlListTest, ScrollBarNotificationsMoveByShownRows) {
    HFrame f = List(kOwner);
    AddRows(f, 20);
    FrSend(f, kCtlListScrollTo, 8);
    Draw();
    ASSERT_EQ(8u, FirstRow(f));
    static const struct {
        uint32_t code;
        uintptr_t value;
        uint32_t first;
    } kSteps[] = {{kCtlScrollPageForward.code, 0, 12}, {kCtlScrollPageBack.code, 0, 6}, {kCtlScrollLineForward.code, 0, 7},
                  {kCtlScrollLineBack.code, 0, 6},     {kCtlScrollGoTo.code, 30, 15},  {kCtlScrollGoTo.code, 3, 3}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.code);
        FrNotifyParent(BarOf(f), s.code, s.value, 0);
        EXPECT_EQ(s.first, FirstRow(f));
        Draw();
    }
    EXPECT_EQ(3, FrAsk(BarOf(f), kCtlScrollGetPos));
}

// Bottom-up rows stack from the lower edge, so y 5 is row 0 and y 95 row 4, and the bar's
// direction is reversed.
TEST_F(CtlListTest, BottomUpStacksFromTheBottomAndScrollsTheOtherWay) {
    HFrame f = List(kOwner | kCtlListBottomUp);
    AddRows(f, 10);
    Draw();
    EXPECT_EQ(0, Hit(f, {10, 5}).row);
    EXPECT_EQ(4, Hit(f, {10, 95}).row);
    // The bar shows the end of the list at the first row.
    EXPECT_EQ(5, FrAsk(BarOf(f), kCtlScrollGetPos));
    // This wheel turn would scroll toward row 0, which is already first, so the first row stays 0.
    Mouse(kEvtMouseWheel, uint32_t(-120), At(10, 50), 0);
    EXPECT_EQ(0u, FirstRow(f));
    Mouse(kEvtMouseWheel, 120, At(10, 50), 0);
    EXPECT_EQ(1u, FirstRow(f));
    EXPECT_EQ(4, FrAsk(BarOf(f), kCtlScrollGetPos));
    Draw();
    EXPECT_EQ(1, Hit(f, {10, 5}).row);
    // The bar's line forward goes back toward row 0.
    FrNotify(BarOf(f), kCtlScrollLineForward);
    EXPECT_EQ(0u, FirstRow(f));
}

// Negative wheel deltas scroll forward one row; the second turn back finds row 0 first already and
// is held there.
TEST_F(CtlListTest, WheelScrollsOneRow) {
    HFrame f = List(kOwner);
    AddRows(f, 10);
    Draw();
    Mouse(kEvtMouseWheel, uint32_t(-120), At(10, 50), 0);
    EXPECT_EQ(1u, FirstRow(f));
    Mouse(kEvtMouseWheel, 120, At(10, 50), 0);
    Mouse(kEvtMouseWheel, 120, At(10, 50), 0);
    EXPECT_EQ(0u, FirstRow(f));
}

TEST_F(CtlListTest, ACellWithoutTextIsAThinBlackLine) {
    HFrame f = List();
    CtlListCell cell = {};
    cell.flags = kCtlListCellValue;
    cell.value = kCtlListValueNoSelect;
    FrSend(f, kCtlListAddRow, &cell);
    FrSend(f, kCtlListAddRow, &cell);
    Vec2 size = {-1, -1};
    FrMeasureRecord measure = {200, 100, &size};
    FrSendToFrame(FrGetRecord(f), kFrCodeMeasure.code, uintptr_t(&measure), 0);
    EXPECT_FLOAT_EQ(0, size.x);
    EXPECT_FLOAT_EQ(6, size.y);  // two rows of 3
    Draw();
    const Array<HHandle>& layer = Layer(f, 6);
    // One line model per row, both in layer 6.
    ASSERT_EQ(2u, layer.Count());
    for (HHandle model : layer) {
        const FrRect bounds = Bounds(Corners(model), false);
        EXPECT_FLOAT_EQ(0, bounds.x0);
        EXPECT_FLOAT_EQ(200, bounds.x1);
        EXPECT_FLOAT_EQ(1, bounds.y0);
        EXPECT_FLOAT_EQ(2, bounds.y1);
        EXPECT_EQ(0xff000000u, SolidColourOf(model));
    }
    // Rows of 3 from the top: the second row spans 94 to 97.
    EXPECT_EQ(1, Hit(f, {10, 94.5f}).row);
}

// Painting must be asked for the height the list was laid out with; 100.5 against the laid-out 100
// asserts.
TEST_F(CtlListDeathTest, PaintOfAnotherHeightAsserts) {
    HFrame f = List();
    AddRows(f, 2);
    Draw();
    FrPaintInfo paint = {1u << 6, 200, 100.5f, {0, 0, 200, 100.5f}, {0, 0, 200, 100.5f}, {0, 0}};
    EXPECT_EXIT(FrSendToFrame(FrGetRecord(f), kFrCodePaint.code, uintptr_t(&paint), 0), testing::ExitedWithCode(1),
                "CtlList");
}

// Scrolling by one row keeps the models of rows that stay and builds only the row coming in;
// changing the selection rebuilds just the rows whose look changes.
TEST_F(CtlListTest, KeptModelsMoveAndOnlyNewRowsAreBuilt) {
    HFrame f = List(0, nullptr, 5 * 20.0f);
    AddRows(f, 20);
    Draw();
    const float font = FrGetFontHeight(f);
    ASSERT_GT(font, 0);
    // Each row holds one text model per line; one line per row here.
    const uint32_t shownRows = uint32_t(Layer(f, 6).Count());
    ASSERT_GT(shownRows, 1u);
    std::vector<GrModel*> before;
    for (HHandle model : Layer(f, 6))
        before.push_back(GrModelFromHandle(model));
    uint32_t built = CtlListBuiltModelCount();
    FrSend(f, kCtlListScrollTo, 1);
    Draw();
    EXPECT_EQ(built + 1, CtlListBuiltModelCount());  // only the row coming in
    EXPECT_EQ(shownRows, Layer(f, 6).Count());
    // The kept rows are the same models, now one row higher up.
    for (uint32_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(before[i], GrModelFromHandle(Layer(f, 6)[i - 1])) << i;
    built = CtlListBuiltModelCount();
    // No row was selected before, so only the newly selected row is rebuilt.
    Select(f, 2);
    Draw();
    EXPECT_EQ(built + 1, CtlListBuiltModelCount());
    built = CtlListBuiltModelCount();
    Select(f, 3);
    Draw();
    EXPECT_EQ(built + 2, CtlListBuiltModelCount());  // the old and the new selected row
}

// Rows 1 and 3 cannot be selected, so every key lands on row 0 or row 2; a key that leaves the
// selection where it is sends no notification.
TEST_F(CtlListTest, KeysStepOverRowsThatCannotBeSelected) {
    HFrame f = List();
    AddText(f, L"0");
    AddText(f, L"1", kCtlListValueNoSelect);
    AddText(f, L"2");
    AddText(f, L"3", kCtlListValueNoSelect);
    Draw();
    FrSetFocus(f);
    static const struct {
        uint32_t key;
        int32_t after;
        bool notified;
    } kSteps[] = {{31, 2, true}, {28, 2, false}, {29, 0, true}, {31, 0, false}, {30, 2, true}, {28, 2, false}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.key);
        heard.clear();
        KeyDown(s.key);
        KeyUp(s.key);
        EXPECT_EQ(s.after, Selected(f));
        EXPECT_EQ(s.notified ? 1u : 0u, HeardWith(kCtlListNotifySelected.code).size());
    }
}

// A left press selects the row under it and then reports the press with its cell, tag and points;
// the release activates the selected row.
TEST_F(CtlListTest, PressSelectsThenNotifiesClickOrDoubleClick) {
    HFrame f = List(kOwner);
    AddRows(f, 3);
    Draw();
    const Vec2 p = At(30, 65);  // row 1, 5 above its lower edge
    Down(kLeft, p, kLeftBit);
    Up(kLeft, p, 0);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(kCtlListNotifySelected.code, heard[0].code);
    EXPECT_EQ(1, heard[0].row);
    EXPECT_EQ(kCtlListNotifyPress.code, heard[1].code);
    const Heard& press = heard[1];
    EXPECT_EQ(1, press.row);
    EXPECT_EQ(0, press.column);
    EXPECT_EQ(1u, press.tag);
    EXPECT_FLOAT_EQ(130, press.x);  // in the parent's frame
    EXPECT_FLOAT_EQ(415, press.y);
    EXPECT_FLOAT_EQ(30, press.cellX);
    EXPECT_FLOAT_EQ(5, press.cellY);
    EXPECT_EQ(1u, press.pressed);
    // The release of the left button activates the selected row.
    std::vector<Heard> activate = HeardWith(kCtlListNotifyActivate.code);
    ASSERT_EQ(1u, activate.size());
    EXPECT_EQ(1, activate[0].row);
    EXPECT_FLOAT_EQ(130, activate[0].x);
    EXPECT_FLOAT_EQ(415, activate[0].y);
    heard.clear();
    // A second press on the already selected row, given 1 as its last argument, must send exactly
    // these two codes for row 1, in this order.
    Down(kLeft, p, kLeftBit, 1);
    EXPECT_EQ("17:1 6:1", HeardCodes());
    Up(kLeft, p, 0);
    // A second button held: no press notification.
    heard.clear();
    Down(1, p, 2);  // the event system's middle button
    Down(kLeft, p, 3);
    EXPECT_EQ("17:1 17:1", HeardCodes());
    Up(kLeft, p, 2);
    Up(1, p, 0);
}

// A middle release at y 50 activates row 2 (40 to 60) with the second activate code only; x 120
// and y 400 are the point in the parent.
TEST_F(CtlListTest, MiddleReleaseActivatesWithTheSecondCode) {
    HFrame f = List(kOwner);
    AddRows(f, 3);
    Draw();
    const Vec2 p = At(20, 50);
    Down(1, p, 2);  // the event system's middle button
    Up(1, p, 0);
    std::vector<Heard> activate = HeardWith(kCtlListNotifyActivate2.code);
    ASSERT_EQ(1u, activate.size());
    EXPECT_EQ(2, activate[0].row);
    EXPECT_FLOAT_EQ(120, activate[0].x);
    EXPECT_FLOAT_EQ(400, activate[0].y);
    EXPECT_TRUE(HeardWith(kCtlListNotifyActivate.code).empty());
}

// With two columns split at half the width, x 10 is column 0 and x 150 column 1; y 90 is row 0 and
// y 70 row 1, and the far point leaves the list.
TEST_F(CtlListTest, HoverEntersAndLeavesCells) {
    static const float kHalf[] = {0.5f};
    const CtlListCreate create = {2, kHalf, nullptr};
    HFrame f = List(kOwner, &create);
    CtlListCell cells[2] = {};
    cells[0].flags = kCtlListCellTag;
    cells[0].tag = 5;
    cells[1].flags = kCtlListCellTag;
    cells[1].tag = 6;
    FrSend(f, kCtlListAddRow, cells);
    FrSend(f, kCtlListAddRow, cells);
    Draw();
    Move(At(10, 90));
    Move(At(150, 90));
    Move(At(150, 70));
    Move({900, 700});
    static const struct {
        uint32_t code;
        int32_t row, column;
        uint32_t tag;
    } kWant[] = {{18, 0, 0, 5}, {19, 0, 0, 5}, {18, 0, 1, 6}, {19, 0, 1, 6}, {18, 1, 1, 6}, {19, 1, 1, 6}};
    std::vector<Heard> hover;
    for (const Heard& h : heard)
        if (h.code == 18 || h.code == 19)
            hover.push_back(h);
    ASSERT_EQ(std::size(kWant), hover.size());
    for (size_t i = 0; i < hover.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kWant[i].code, hover[i].code);
        EXPECT_EQ(kWant[i].row, hover[i].row);
        EXPECT_EQ(kWant[i].column, hover[i].column);
        EXPECT_EQ(kWant[i].tag, hover[i].tag);
    }
    // The third record is entering row 0, column 1: x 100 + 150 = 250, y 350 + 90 = 440, cellX 150
    // - 100 = 50 and cellY 90 - 80 = 10.
    EXPECT_FLOAT_EQ(250, hover[2].x);
    EXPECT_FLOAT_EQ(440, hover[2].y);
    EXPECT_FLOAT_EQ(50, hover[2].cellX);
    EXPECT_FLOAT_EQ(10, hover[2].cellY);
}

// Answers the selection's box request (kind 1) and writes it down.
std::vector<std::pair<FrRect, uint32_t>> s_boxes;
// Answering 0 takes the request without drawing, so the list builds no box of its own and the test
// sees only the rect and layer asked for.
uintptr_t Skin(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* request = reinterpret_cast<const FrBoxRequest*>(w);
        if (request->kind == 1) {
            s_boxes.push_back({request->rect, request->layer});
            return 0;
        }
    }
    return FrDefProc(m, w, l);
}

// Nothing is asked while no row is selected; once row 1 is selected, one box is asked across the
// whole row.
TEST_F(CtlListTest, TheSelectedRowAsksForItsBox) {
    s_boxes.clear();
    HFrame f = List(kOwner);
    FrAddHandler(f, Skin, 0);
    AddRows(f, 3);
    Draw();
    EXPECT_TRUE(s_boxes.empty());
    Select(f, 1);
    Draw();
    ASSERT_EQ(1u, s_boxes.size());
    ExpectRect({0, 60, 200, 80}, s_boxes[0].first);  // row 1 of rows of 20 from the top, the whole width
    EXPECT_EQ(4u, s_boxes[0].second);
}

// Each drag code sent to the list becomes one notification for the row under the point, with that
// row's tag and cell point, or -1 and zeros where no row is.
TEST_F(CtlListTest, DragCodesBecomeNotificationsForTheRowUnderThePoint) {
    HFrame f = List(kOwner);
    AddRows(f, 3);
    Draw();
    static const struct {
        uint32_t code;
        uint32_t notification;
        Vec2 point;  // in the list
        int32_t row;
    } kCases[] = {{36, 12, {30, 65}, 1}, {37, 13, {30, 45}, 2}, {38, 14, {30, 85}, 0}, {40, 15, {30, 5}, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        heard.clear();
        uint32_t answer = 0;
        // Only the last code is given somewhere to write an answer; the others get 0.
        FrDragMsg drag = {c.point.x, c.point.y, 1, nullptr, c.code == 40 ? uintptr_t(&answer) : 0, 0, 0};
        FrSendToFrame(FrGetRecord(f), c.code, uintptr_t(&drag), 0);
        ASSERT_EQ(1u, heard.size());
        const Heard& h = heard[0];
        EXPECT_EQ(c.notification, h.code);
        EXPECT_EQ(c.row, h.row);
        EXPECT_EQ(c.row < 0 ? 0u : uint32_t(c.row), h.tag);  // the rows' tags are their numbers
        EXPECT_FLOAT_EQ(100 + c.point.x, h.x);
        EXPECT_FLOAT_EQ(350 + c.point.y, h.y);
        EXPECT_FLOAT_EQ(c.row < 0 ? 0 : 30, h.cellX);
        EXPECT_FLOAT_EQ(c.row < 0 ? 0 : 5, h.cellY);
    }
}

// With a header, selecting a row outside the shown data rows scrolls it just into view while the
// header keeps the top.
TEST_F(CtlListTest, SelectingARowJustAboveTheShownRowsScrollsItIn) {
    CtlListCell header[1] = {};
    header[0].flags = kCtlListCellTag;
    const CtlListCreate create = {1, nullptr, header};
    HFrame f = List(kOwner | kCtlListHeader, &create);
    AddRows(f, 10);  // rows 1 to 10 under the header
    FrSend(f, kCtlListScrollTo, 4);
    Draw();
    ASSERT_EQ(3u, FirstRow(f));  // the header and rows 4 to 7 show
    static const struct {
        int32_t row;
        uint32_t first;
    } kCases[] = {{3, 2}, {6, 2}, {9, 5}, {1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        Select(f, c.row);
        EXPECT_EQ(c.first, FirstRow(f));
        Draw();
        // The header stays on top, the selected row shows below it.
        EXPECT_EQ(0, Hit(f, {10, 90}).row);
        bool shown = false;
        // Scans the centres of the four rows below the header, at 5, 25, 45 and 65, for the
        // selected row.
        for (float y = 5; y < 80; y += 20)
            shown = shown || Hit(f, {10, y}).row == c.row;
        EXPECT_TRUE(shown);
    }
}

// Removing the two lowest shown rows must not let a hit test before the next paint name a row past
// the new end.
TEST_F(CtlListTest, HitTestAfterRemovingShownRowsStaysInRange) {
    HFrame f = List(kOwner);
    AddRows(f, 5);
    Draw();
    ASSERT_EQ(4, Hit(f, {10, 5}).row);
    Remove(f, 4);
    Remove(f, 3);
    // Before the next paint: no row past the end.
    const CtlListHit hit = Hit(f, {10, 5});
    EXPECT_LT(hit.row, 3);
    Move(At(10, 5));
    Draw();
    EXPECT_EQ(-1, Hit(f, {10, 5}).row);
    EXPECT_EQ(2, Hit(f, {10, 45}).row);
}

// Forgetting a place drops the cached models it names, and the next paint rebuilds them: -1 stands
// for every row or every column.
TEST_F(CtlListTest, ForgettingCellsRebuildsThemAtTheNextPaint) {
    static const float kHalf[] = {0.5f};
    const CtlListCreate create = {2, kHalf, nullptr};
    HFrame f = List(0, &create);
    for (int i = 0; i < 3; ++i) {
        CtlListCell cells[2] = {};
        for (CtlListCell& cell : cells) {
            cell.flags = kCtlListCellText;
            cell.text = Encoded(L"cell");
        }
        FrSend(f, kCtlListAddRow, cells);
    }
    Draw();
    static const struct {
        CtlListPlace place;
        uint32_t rebuilt;  // text models, one a cell
    } kCases[] = {{{1, -1}, 2}, {{1, 0}, 1}, {{-1, 1}, 3}, {{-1, -1}, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.place.row * 10 + c.place.column);
        const uint32_t built = CtlListBuiltModelCount();
        FrSend(f, kCtlListForget, &c.place);
        Draw();
        EXPECT_EQ(built + c.rebuilt, CtlListBuiltModelCount());
    }
}

// AddBarHandler puts a handler on the scroll bar, not on the list itself.
TEST_F(CtlListTest, HandlersGoOnTopOfTheScrollBar) {
    HFrame f = List();
    EXPECT_EQ(0, FrHasHandler(BarOf(f), Skin));
    FrSend(f, kCtlListAddBarHandler, Skin);
    EXPECT_EQ(1, FrHasHandler(BarOf(f), Skin));
}

// A window's list: the list is its base, and the window answers the
// metrics with a procedure for the scroll bar.
uintptr_t MetricsWindow(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Before creation the window names the list procedure as its base, so the window behaves as a
    // list.
    if (m->code == kFrCodePreCreate.code)
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlListProc;
    if (m->code == kCtlListMetrics.code) {
        *reinterpret_cast<CtlListMetrics*>(l) = {Skin, 0, 0, 0, 0, 0, 0};
        return 0;
    }
    return FrDefProc(m, w, l);
}

TEST_F(CtlListTest, TheMetricsProcedureGoesOnTheScrollBarAtCreation) {
    HFrame f = FrCreate(parent, 0, 2, MetricsWindow, 0, nullptr);
    EXPECT_EQ(1, FrHasHandler(FrGetChild(f, 0), Skin));
    HFrame plain = List();
    EXPECT_EQ(0, FrHasHandler(BarOf(plain), Skin));
}

// Owner-drawn cells are asked of the parent once per row and kept; clearing the content and
// painting again asks for nothing until a row changes.
TEST_F(CtlListTest, OwnerDrawnCellsAreDrawnByTheParent) {
    HFrame f = List(kOwner);
    AddRows(f, 2);
    Draw();
    EXPECT_EQ((std::vector<int32_t>{0, 1}), drawn);
    EXPECT_EQ(2u, Layer(f, 6).Count());
    // Kept until the row changes: a second paint asks nothing.
    drawn.clear();
    FrClearContent(f);
    Paint();
    EXPECT_TRUE(drawn.empty());
    // Selecting row 1 changes only that row's look, so only row 1 is drawn again.
    Select(f, 1);
    Paint();
    EXPECT_EQ((std::vector<int32_t>{1}), drawn);
}

}  // namespace
