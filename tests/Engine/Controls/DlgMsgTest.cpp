/*
 * Tests the message box control: which buttons, check box and icon its style creates, how keys,
 * button clicks and text links become reports to the parent, whether the box then closes, and how
 * it lays itself out. The fixture's Box() creates a box under the shared parent and lays it out
 * once. Tests then read children by id, press them and compare the codes collected in notes. An
 * image list set with DlgMsgSetImageList is shared by all boxes and kept until a shutdown event,
 * so the icon tests end by sending one. WindowBox covers a window procedure that takes DlgMsgProc
 * as its base and supplies the procedures for its children.
 */
#include "CtlButton.h"
#include "CtlTestSupport.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EvtApi.h"
#include "EvtLocal.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "FrRect.h"
#include "GrBuild.h"
#include <algorithm>
#include <string>

namespace {

using namespace CtlTest;

constexpr uint32_t kEscape = 9, kEnter = 20;

// A window's box: a procedure with the box as its base that stacks a
// text procedure on the view, which wraps a long text to the width it is
// offered, and a procedure on the buttons that notes them.
Vec2 s_textSize;
// Frames measured while Stacked was their procedure. The width budget test compares this set with
// the exact children expected to carry it.
std::set<HFrame> s_stacked;
uintptr_t WideText(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        uintptr_t result = FrDefProc(m, w, l);
        auto* record = reinterpret_cast<const FrMeasureRecord*>(w);
        *record->size = Vec2{std::min(record->availableWidth, s_textSize.x), s_textSize.y};
        return result;
    }
    return FrDefProc(m, w, l);
}
uintptr_t Stacked(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code)
        s_stacked.insert(m->frame);
    return FrDefProc(m, w, l);
}
// PreCreate sets DlgMsgProc as the base procedure. kDlgMsgAskProcs is answered through lparam,
// with Stacked for the buttons and WideText for the text.
uintptr_t WindowBox(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code)
        *reinterpret_cast<FrCreateRecord*>(w)->base = DlgMsgProc;
    if (m->code == kDlgMsgAskProcs.code) {
        auto* procs = reinterpret_cast<DlgMsgProcs*>(l);
        procs->button = Stacked;
        procs->text = WideText;
    }
    return FrDefProc(m, w, l);
}

class DlgMsg : public CtlControls {
protected:
    // The text pointer, which may be null, is the creation parameter. One FrLayoutAll gives the
    // children their places before the test looks.
    HFrame Box(uint32_t style, const uint16_t* text = nullptr) {
        HFrame f = FrCreate(parent, style, 5, DlgMsgProc, uintptr_t(text), nullptr);
        FrLayoutAll();
        return f;
    }
    // The children as "id:style ..." in id order.
    static std::string Children(HFrame box) {
        // Missing ids are skipped, so "1:20300 2:226300" means only children 1 and 2 exist, with
        // those styles in hex.
        std::string out;
        for (int32_t id = 0; id <= 6; ++id) {
            HFrame child = FrGetChild(box, id);
            if (!child)
                continue;
            char row[32];
            snprintf(row, sizeof row, "%s%d:%x", out.empty() ? "" : " ", id, FrGetRecord(child)->style);
            out += row;
        }
        return out;
    }
    // Texel (0, 0) of a model's one texture; the whole texture may be far
    // larger than a cell.
    static uint32_t FirstTexel(HHandle model) {
        // Follows the model's first part to its material's texture set, which must hold exactly
        // one texture. It then copies the 1 x 1 block at (0, 0) as ARGB 8888 into texel. A wrong
        // count fails the test and returns 0.
        GrMaterialInfo info = {};
        GrMaterialGetInfo(GrModelFromHandle(model)->parts[0].material, &info);
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
        EXPECT_EQ(1u, count);
        if (count != 1)
            return 0;
        uint32_t texel = 0;
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(&texel)};
        GrDdiGetCallbacks()->textureBltImage(ids[0], levels, IMG_FORMAT_ARGB_8888, {0, 0}, {1, 1}, {0, 0, 1, 1}, 1);
        return texel;
    }
    static void Shutdown() {
        // Sends kEvtShutdown to the current context's handlers, which is what releases the boxes'
        // kept image list.
        EvtDispatchHandlers(&EvtCurrentContext()->handlers, 0, kEvtShutdown, 0, nullptr, nullptr);
    }
    void Press(HFrame box, int32_t id) { FrSend(FrGetChild(box, id), kCtlBtnClick); }
};

// The button sets by style, the first matching row winning; the text view
// is child 1 with its own style, the check box child 3.
TEST_F(DlgMsg, StyleChoosesTheButtons) {
    // The third row adds 0x10000 | 0x4000 to the second yet gets the same children, because the
    // earlier matching set wins. Likewise 0x8000 | 0x4000 ends like 0x8000 alone.
    static const struct {
        uint32_t style;
        const char* children;
    } kCases[] = {
        {0, "1:20300 2:226300"},
        {0x8000 | 0x1000, "1:20300 2:222300 5:224300"},
        {0x8000 | 0x1000 | 0x10000 | 0x4000, "1:20300 2:222300 5:224300"},
        {0x10000 | 0x4000 | 0x1000, "1:20300 2:222300 4:220300 6:224300"},
        {0x10000 | 0x4000, "1:20300 4:222300 6:224300"},
        {0x8000, "1:20300 5:226300"},
        {0x8000 | 0x4000, "1:20300 5:226300"},
        {0x10000, "1:20300 2:226300"},
        {0x1000, "1:20300 2:226300"},
        {0x2000, "1:20300 2:226300 3:8300"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame box = Box(c.style);
        EXPECT_EQ(c.children, Children(box));
        // Whatever the style asked for, the box's own style ends with both bits of 0x30 set.
        EXPECT_EQ(0x30u, FrGetRecord(box)->style & 0x30);
        FrDestroy(box);
    }
}

TEST_F(DlgMsg, TheDefaultButtonTakesEnterAndEscapeAndCloses) {
    // Style 0 has one button. Enter and Escape each bring a single note with code 7 from the box,
    // wparam 0, and destroy the box.
    for (uint32_t key : {kEnter, kEscape}) {
        SCOPED_TRACE(key);
        notes.clear();
        HFrame box = Box(0);
        KeyDown(key);
        KeyUp(key);
        auto results = NotesWith(7);
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(box, results[0].frame);
        EXPECT_EQ(0u, results[0].wparam);
        EXPECT_FALSE(FrIsValid(box));
    }
}

TEST_F(DlgMsg, ThreeButtonsReportTheirOwnResults) {
    // With three buttons Enter reports 11 and Escape 7. Clicking child 4 reports 9, and child 5 of
    // a 0x8000 box reports 10; every one of these reports destroys its box.
    static const struct {
        uint32_t key;
        uint32_t result;
    } kKeys[] = {{kEnter, 11}, {kEscape, 7}};
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.key);
        notes.clear();
        HFrame box = Box(0x10000 | 0x4000 | 0x1000);
        KeyDown(k.key);
        KeyUp(k.key);
        EXPECT_EQ(std::to_string(k.result), NoteCodes());
        EXPECT_FALSE(FrIsValid(box));
    }
    notes.clear();
    HFrame box = Box(0x10000 | 0x4000 | 0x1000);
    Press(box, 4);
    EXPECT_EQ("9", NoteCodes());
    EXPECT_FALSE(FrIsValid(box));
    notes.clear();
    box = Box(0x8000);
    Press(box, 5);
    EXPECT_EQ("10", NoteCodes());
    EXPECT_FALSE(FrIsValid(box));
}

TEST_F(DlgMsg, StayOpenReportsAgain) {
    // 0x100000 keeps the box open after a button reports, so three clicks give three reports and
    // the box survives until destroyed here.
    HFrame box = Box(0x100000 | 0x10000 | 0x4000);
    Press(box, 6);
    Press(box, 4);
    Press(box, 6);
    EXPECT_EQ("11 9 11", NoteCodes());
    EXPECT_TRUE(FrIsValid(box));
    FrDestroy(box);
}

TEST_F(DlgMsg, TheCheckBoxReportsWithoutClosing) {
    HFrame box = Box(0x2000);
    // Preset to 7 so reading 0 shows the box wrote the value.
    uint32_t checked = 7;
    FrSend(box, kDlgMsgGetChecked, {}, &checked);
    EXPECT_EQ(0u, checked);
    Press(box, 3);
    Press(box, 3);
    // Each click toggles the box and reports code 8 with the new state, 1 and then 0; the box
    // stays open.
    auto results = NotesWith(8);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(1u, results[0].wparam);
    EXPECT_EQ(0u, results[1].wparam);
    EXPECT_TRUE(FrIsValid(box));
    // Set from the window: no report.
    FrSend(box, kDlgMsgSetChecked, 1);
    FrSend(box, kDlgMsgGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    // The state read back changed, but the count of code-8 notes is still the 2 from the clicks.
    EXPECT_EQ(2u, NotesWith(8).size());
    FrDestroy(box);
}

TEST_F(DlgMsg, ALinkInTheTextReportsItsIdAndCloses) {
    HFrame box = Box(0);
    // A link notification from the text, child 1, becomes a report with code 6 carrying the link
    // id 42, and the box closes.
    FrNotifyParent(FrGetChild(box, 1), kCtlTextMlNotifyLink.code, 42, 0);
    auto results = NotesWith(6);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(42u, results[0].wparam);
    EXPECT_FALSE(FrIsValid(box));
}

TEST_F(DlgMsg, CheckCodesNeedTheCheckBox) {
    HFrame box = Box(0);
    uint32_t checked = 0;
    // A box without the 0x2000 check box aborts on both check codes, and setting a null image list
    // aborts as well.
    EXPECT_EXIT(FrSend(box, kDlgMsgGetChecked, {}, &checked), testing::ExitedWithCode(1),
                "DlgMsg.cpp");
    EXPECT_EXIT(FrSend(box, kDlgMsgSetChecked, 1), testing::ExitedWithCode(1), "DlgMsg.cpp");
    FrDestroy(box);
    EXPECT_EXIT(DlgMsgSetImageList(0), testing::ExitedWithCode(1), "DlgMsg.cpp");
}

TEST_F(DlgMsg, AnEmptyBoxIsAtLeast330By130) {
    for (uint32_t style : {0u, 0x400000u, 0x10000u | 0x4000u | 0x1000u}) {
        SCOPED_TRACE(style);
        HFrame box = Box(style);
        Vec2 size = {};
        // Even with 1000 x 1000 available, the plain, the 0x400000 and the three-button boxes each
        // measure at least 330 x 130.
        FrMeasure(&size, box, {1000, 1000});
        EXPECT_LE(330.0f, size.x);
        EXPECT_LE(130.0f, size.y);
        FrDestroy(box);
    }
}

// Button 2 stands rightmost on the bottom edge, the others to its left in
// the order 4 then 6, each at least 120 wide.
TEST_F(DlgMsg, ButtonsStandAtTheBottomFromTheRight) {
    HFrame box = Box(0x10000 | 0x4000 | 0x1000);
    // Placed at (200, 200) with size 500 x 300 and laid out, so the button and text rects can be
    // compared with its client rect.
    FrSetRect(box, {200, 200}, {500, 300});
    FrLayoutAll();
    FrRect b2 = FrGetRecord(FrGetChild(box, 2))->rect.frame;
    FrRect b4 = FrGetRecord(FrGetChild(box, 4))->rect.frame;
    FrRect b6 = FrGetRecord(FrGetChild(box, 6))->rect.frame;
    FrRect own = FrGetRecord(box)->rect.client;
    // The buttons share edges with no gaps. b2's right edge is the client's right, b4 ends where
    // b2 starts and b6 ends where b4 starts. All three stand on the client's bottom edge, y0.
    EXPECT_FLOAT_EQ(own.x1, b2.x1);
    EXPECT_FLOAT_EQ(b2.x0, b4.x1);
    EXPECT_FLOAT_EQ(b4.x0, b6.x1);
    for (const FrRect& r : {b2, b4, b6}) {
        EXPECT_FLOAT_EQ(own.y0, r.y0);
        EXPECT_LE(120.0f, r.x1 - r.x0);
    }
    // The text hangs from 10 under the top edge at the left, as tall as it
    // measures.
    FrRect text = FrGetRecord(FrGetChild(box, 1))->rect.frame;
    EXPECT_FLOAT_EQ(own.x0, text.x0);
    EXPECT_FLOAT_EQ(own.y1 - 10.0f, text.y1);
    FrDestroy(box);
}

// Each icon style shows its own cell of the list set for all boxes; the
// boxes keep the list after the caller closed its handle.
TEST_F(DlgMsg, IconStylesPickTheirCells) {
    // One colour per 24 x 16 cell, so the first texel shows which cell an icon drew.
    static const uint32_t kColours[] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    HFrameImageList list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {24, 16});
    for (uint32_t colour : kColours) {
        // Each colour becomes a pattern texture placed in a newly allocated slot. The pattern
        // handle is closed at once, yet the cell still draws its colour later.
        HHandle pattern = FrModelBuildPatternTexture(colour, ~0u);
        FrImageListSetImage(list, FrImageListAllocSlot(list), pattern, {0, 0}, 0, 0);
        HandleClose(pattern);
    }
    DlgMsgSetImageList(list);
    FrRect cells[3];
    for (uint32_t i = 0; i < 3; ++i) {
        Vec2 size, origin;
        HandleCloseIfSet(FrImageListGetImage(list, i, &size, &origin));
        // Size may be negative on either axis, so taking the min and max of origin and origin +
        // size gives the cell as an ordinary rect.
        cells[i] = {std::min(origin.x, origin.x + size.x), std::min(origin.y, origin.y + size.y),
                    std::max(origin.x, origin.x + size.x), std::max(origin.y, origin.y + size.y)};
    }
    // The caller's handle is closed before any box exists; the boxes draw from the list
    // DlgMsgSetImageList kept.
    HandleClose(list);
    // 0x20000 picks cell 2, 0x40000 cell 1 and 0x80000 cell 0. With two of these set, 0x20000 wins
    // over 0x80000, and 0x80000 wins over 0x40000.
    static const struct {
        uint32_t style;
        uint32_t cell;
    } kCases[] = {{0x20000, 2}, {0x80000, 0}, {0x40000, 1}, {0x20000 | 0x80000, 2}, {0x40000 | 0x80000, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame box = Box(c.style);
        HFrame icon = FrGetChild(box, 0);
        ASSERT_TRUE(icon);
        Paint();
        // The icon's layer 5 holds one item. Its corners must bound the chosen cell, and its first
        // texel must carry that cell's colour.
        ASSERT_EQ(1u, Layer(icon, 5).Count());
        ExpectRect(cells[c.cell], Bounds(Corners(Layer(icon, 5)[0]), true));
        ExpectColourNear(kColours[c.cell], FirstTexel(Layer(icon, 5)[0]));
        // 56 square at the top left, the text 10 to its right.
        FrRect at = FrGetRecord(icon)->rect.frame;
        FrRect own = FrGetRecord(box)->rect.client;
        EXPECT_FLOAT_EQ(56.0f, at.x1 - at.x0);
        EXPECT_FLOAT_EQ(56.0f, at.y1 - at.y0);
        EXPECT_FLOAT_EQ(own.x0, at.x0);
        EXPECT_FLOAT_EQ(own.y1, at.y1);
        EXPECT_FLOAT_EQ(at.x1 + 10.0f, FrGetRecord(FrGetChild(box, 1))->rect.frame.x0);
        FrDestroy(box);
    }
    // Releases the kept list so no later test finds it.
    Shutdown();
}

// The boxes hold one duplicate of the latest list, until the shutdown.
TEST_F(DlgMsg, TheIconListIsKeptUntilShutdown) {
    // Setting the first list adds one live handle. Setting the second keeps the count at lists +
    // 1, because the first duplicate is replaced. After the caller closes both lists the count is
    // still above before, and only Shutdown brings it back.
    uint32_t before = HandleLiveCount();
    HFrameImageList first = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {24, 16});
    HFrameImageList second = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {24, 16});
    uint32_t lists = HandleLiveCount();
    DlgMsgSetImageList(first);
    EXPECT_EQ(lists + 1, HandleLiveCount());
    DlgMsgSetImageList(second);
    EXPECT_EQ(lists + 1, HandleLiveCount());
    HandleClose(first);
    HandleClose(second);
    EXPECT_LT(before, HandleLiveCount());
    Shutdown();
    EXPECT_EQ(before, HandleLiveCount());
}

// The text may be as wide as the budget: 360, 560 when wide, each 40 more
// with an icon. Procedures asked for with code 70 sit on the children.
TEST_F(DlgMsg, TheTextIsMeasuredInsideTheWidthBudget) {
    static const struct {
        uint32_t style;
        float width;
    } kCases[] = {{0, 360}, {0x400000, 560}, {0x20000, 400}, {0x400000 | 0x80000, 600}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        s_textSize = {5000, 200};
        s_stacked.clear();
        // Built through WindowBox so its procedures reach the children; the 0x10000 | 0x4000 bits
        // bring buttons 4 and 6.
        HFrame box = FrCreate(parent, c.style | 0x10000 | 0x4000, 5, WindowBox, 0, nullptr);
        Vec2 size = {};
        FrMeasure(&size, box, {2000, 2000});
        EXPECT_FLOAT_EQ(c.width, size.x);
        EXPECT_LE(200.0f + 10.0f + 14.0f, size.y);
        // Exactly the two buttons were measured under Stacked; the text, measured under WideText,
        // is not in the set.
        EXPECT_EQ((std::set<HFrame>{FrGetChild(box, 4), FrGetChild(box, 6)}), s_stacked);
        FrDestroy(box);
    }
}

}  // namespace
