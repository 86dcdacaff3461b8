/*
 * Tests the small product panels built on the engine controls: a button panel that wraps one
 * product button, an edit whose chain-entry flags decide which edit notifications keep the focus,
 * and the auto-complete edit with its product pop-up. The fixture joins CtlControls with
 * TestStrings, starting the strings after the controls and stopping them before, and records
 * notifications so that Heard can pick out those of one frame. Each test makes its frames through
 * Control or FrCreate on the fixture's parent, sends control codes or notifications, and then
 * checks handlers, insets, measurements, focus or the painted models.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlEditAuto.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "GrModelLocal.h"
#include "UiBarTestSupport.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include <algorithm>

namespace {

using namespace CtlTest;
using UiBarTest::CachedTextureId;
using UiBarTest::TextureIdOf;

class UiCtlSmallPanels : public CtlControls, protected TestStrings {
protected:
    void SetUp() override {
        CtlControls::SetUp();
        TestStrings::Start();
    }
    // The focus is dropped first, before the strings stop and the controls are torn down, so no
    // focused frame is left from a test.
    void TearDown() override {
        FrSetFocus(0);
        TestStrings::Stop();
        CtlControls::TearDown();
        TestStrings::StopFiles();
    }
    // The cast reads the encoded wide text as 16-bit units, which matches the text only where
    // wchar_t is 16 bits wide.
    static const uint16_t* Enc(const wchar_t* text) { return reinterpret_cast<const uint16_t*>(Encoded(text)); }
    // Keeps the code and wparam of each recorded note sent by the given frame, in arrival order;
    // tests compare the whole sequence, so both order and duplicates count.
    std::vector<std::pair<uint32_t, uintptr_t>> Heard(HFrame from) const {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : notes)
            if (n.frame == from)
                out.push_back({n.code, n.wparam});
        return out;
    }
};

TEST_F(UiCtlSmallPanels, ButtonPanelHoldsOneProductButton) {
    // Bits up to 0xFFF are the panel's own; the button takes the rest.
    HFrame panel = Control(UiButtonPanelProc, 0x4000 | 0x1, uintptr_t(Enc(L"Go")));
    HFrame button = FrGetChild(panel, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrHasHandler(button, UiCtlButtonProc));
    EXPECT_TRUE(FrHasHandler(panel, UiCtlTipProc));
    // Only the masked bits the button holds come back: 0x4000 passed down from the panel's style
    // and 0x280 set by the panel, while 0x1, below 0xFFF, stays the panel's own.
    EXPECT_EQ(0x4000u | 0x280u, FrTestStyle(button, 0x4000 | 0x280 | 0x1));
    // The tooltip look's insets, each 2 smaller.
    HFrame tip = Control(UiCtlTipProc, 0, 0, 400, 100, 3);
    float own[4] = {}, base[4] = {};
    FrGetInsets(own, panel);
    FrGetInsets(base, tip);
    // With a tip inset of, say, 6, the panel's inset on that side is 4.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(base[i] - 2, own[i]) << i;
    // Inside them, the panel measures as its button.
    Vec2 a = {0, 0}, b = {0, 0};
    FrMeasure(&a, panel, {0, 0});
    FrMeasure(&b, button, {0, 0});
    EXPECT_GT(b.x, 0.0f);
    // The panel's size is its button's plus the insets: width is b.x + left + right, and height is
    // b.y + top + bottom.
    EXPECT_EQ(b.x + own[0] + own[2], a.x);
    EXPECT_EQ(b.y + own[1] + own[3], a.y);
    // Control codes reach the button.
    FrSend(panel, kCtlBtnSetChecked, 1);
    uint32_t checked = 0;
    FrSend(button, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    checked = 0;
    FrSend(panel, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    // The button's notifications go on as the panel's own.
    notes.clear();
    // The wparam is 40 + code, so the panel should report {6, 46} and then {9, 49} as its own.
    for (uint32_t code : {6u, 9u})
        FrNotifyParent(button, code, 40 + code, 0);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{6, 46}, {9, 49}}), Heard(panel));
}

TEST_F(UiCtlSmallPanels, ButtonPanelEnablesItsButtonAndMouse) {
    HFrame panel = Control(UiButtonPanelProc, 0, uintptr_t(Enc(L"Go")));
    HFrame button = FrGetChild(panel, 0);
    // Going 0, 1, 0 checks both that enabling sets the mouse flags and that disabling again clears
    // them.
    for (int enabled : {0, 1, 0}) {
        SCOPED_TRACE(enabled);
        FrEnable(panel, enabled);
        EXPECT_EQ(enabled != 0, FrIsEnabled(button) != 0);
        // Both the panel and its button carry mouse flags 17 while enabled and 0 while disabled.
        const uint32_t flags = enabled ? 17u : 0u;
        EXPECT_EQ(flags, FrMouseGetFlags(panel));
        EXPECT_EQ(flags, FrMouseGetFlags(button));
    }
}

TEST_F(UiCtlSmallPanels, FocusDropLetsGoUnlessTheStyleKeepsIt) {
    static const struct {
        uint32_t flags;  // of the skin's chain entry
        uint32_t notification;
        bool keeps;
    } kCases[] = {
        {0, kCtlEditNotifyEnter.code, false},          {0, kCtlEditNotifyEscape.code, false},
        {0, kCtlEditNotifyTab.code, false},            {0, kCtlEditNotifyChanged.code, true},
        {kUiFocusKeepOnEnter, kCtlEditNotifyEnter.code, true},
        {kUiFocusKeepOnEnter, kCtlEditNotifyEscape.code, false},
        {kUiFocusKeepOnEscape, kCtlEditNotifyEscape.code, true},
        {kUiFocusKeepOnTab, kCtlEditNotifyTab.code, true},
        {kUiFocusKeepOnTab, kCtlEditNotifyEnter.code, false},
    };
    // With no flags, Enter, Escape and Tab drop the focus while Changed keeps it, and each keep
    // flag spares only its own notification.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.notification);
        // A fresh edit for each case, destroyed at the end, so neither flags nor focus carry over
        // to the next case.
        HFrame edit = Control(UiFocusDropProc, 0);
        FrSetHandlerFlags(edit, UiFocusDropProc, c.flags, 0);
        EXPECT_TRUE(FrHasHandler(edit, UiCtlEditLookProc)) << "the product edit box";
        FrSetFocus(edit);
        ASSERT_EQ(edit, FrGetFocus());
        FrNotifyParent(edit, c.notification, 0, 0);
        EXPECT_EQ(c.keeps ? edit : HFrame(0), FrGetFocus());
        FrDestroy(edit);
    }
}

TEST_F(UiCtlSmallPanels, AutoCompleteEditAnswersTheProductPopUp) {
    HFrame edit = Control(UiAutoCompleteEditProc, 0);
    EXPECT_TRUE(FrHasHandler(edit, CtlEditAutoCompleteProc));
    EXPECT_TRUE(FrHasHandler(edit, UiCtlEditLookProc));
    CtlEditAutoCompleteParts parts = {CtlTextSelectableProc, CtlViewProc, 1, 2, 3, 4, 100};
    // The row and drop-down procs passed in are the engine's and come back replaced by the
    // product's, while the offset and the height limit (1 and 100) are left as given.
    FrSend(edit, kCtlEditAutoParts, &parts);
    EXPECT_EQ(FrProc(UiCtlSelectableProc), parts.rowProc);
    EXPECT_EQ(FrProc(UiAutoCompletePopupProc), parts.dropDownProc);
    EXPECT_EQ(1.0f, parts.xOffset) << "the placement stays the caller's";
    EXPECT_EQ(100.0f, parts.maxHeight);
}

// The pop-up opens below its edit, or above it when the edit sits at the
// screen's bottom: then its art is mirrored and the insets swap.
TEST_F(UiCtlSmallPanels, AutoCompletePopUpMirrorsAboveItsEdit) {
    // Only the y differs between the cases; the top and bottom insets (slots 1 and 3) swap between
    // 4 and 2 when the pop-up goes above.
    static const struct {
        const char* what;
        float y;
        bool above;
        float insets[4];
    } kCases[] = {
        {"below", 350, false, {4, 4, 4, 2}},
        {"above", -70, true, {4, 2, 4, 4}},  // the fixture's parent starts 80 above the root's bottom
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame edit = FrCreate(parent, kCtlEditAutoOnFocus, 2, UiAutoCompleteEditProc, 0, nullptr);
        FrSetRect(edit, {100, c.y}, {200, 24});
        // The buffer holds both names back to back, each with its zero terminator kept, so the
        // count passed on is the total of 16-bit units.
        std::vector<uint16_t> names;
        for (const wchar_t* name : {L"Aren", L"Mira"})
            for (const uint16_t* c = Enc(name);; ++c) {
                names.push_back(*c);
                if (!*c)
                    break;
            }
        CtlEditAutoSuggestions suggestions = {names.data(), 0, uint32_t(names.size())};
        FrSend(edit, kCtlEditAutoSetSuggestions, &suggestions);
        // Layout runs before the focus, so the edit has its rect when the pop-up opens, and again
        // after, to place the pop-up opened by the focus.
        FrLayoutAll();
        FrSetFocus(edit);
        FrLayoutAll();
        HFrame popup = FrGetChild(edit, 0);
        ASSERT_TRUE(popup) << "open on the focus";
        EXPECT_TRUE(FrHasHandler(popup, UiAutoCompletePopupProc));
        EXPECT_TRUE(FrHasHandler(popup, UiCtlScrollViewProc));
        const FrRect& p = FrGetRecord(popup)->rect.frame;
        const FrRect& e = FrGetRecord(edit)->rect.frame;
        // Compares twice the centres: the pop-up is above when its y0 + y1 exceeds the edit's,
        // since y grows upward here.
        EXPECT_EQ(c.above, p.y0 + p.y1 > e.y0 + e.y1);
        float insets[4] = {};
        FrGetInsets(insets, popup);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.insets[i], insets[i]) << i;
        Paint();
        // The nine-grid of 142998: its highest vertices take the texture's
        // first rows, or its last ones when mirrored.
        HHandle grid = nullptr;
        for (HHandle model : Layer(popup, 0))
            if (TextureIdOf(model) == CachedTextureId(142998))
                grid = model;
        ASSERT_TRUE(grid);
        EXPECT_NE(0u, CachedTextureId(142998));
        // Finds the vertex with the greatest y; a texture v above 0.5 there means the grid is
        // drawn with the texture's last rows on top, that is, mirrored.
        std::vector<Corner> corners = Corners(grid);
        const auto top = std::max_element(corners.begin(), corners.end(),
                                          [](const Corner& a, const Corner& b) { return a.y < b.y; });
        EXPECT_EQ(c.above, top->v > 0.5f) << top->v;
        // The focus goes before the edit is destroyed, so the next case starts with no focus and
        // no pop-up.
        FrSetFocus(0);
        FrDestroy(edit);
    }
}

}  // namespace
