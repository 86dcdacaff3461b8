/*
 * Checks the product's looks for text input: the edit box (UiCtlEditProc, which yields CtlEditProc
 * plus UiCtlEditLookProc), lists, selectable rows, and the input-method candidate and reading
 * windows. SetUp installs the quiet input-method ops and a log sink; TearDown removes them and
 * zeroes the event system's mode, so no mode or sink outlives a test. Cases paint and read layers:
 * 0 background, 4 and 5 highlights, 6 text, 7 caret, 8 selection, 9 mode icon. SendTo lets a test
 * question one named handler in a frame's chain directly.
 */
#include "FrCodes.h"
#include "UiCtlEdit.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "UiCtlTestLook.h"
#include "../../../../Engine/Controls/CtlTestColour.h"
#include "CtlEdit.h"
#include "CtlIme.h"
#include "CtlList.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "EvtApi.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrRect.h"
#include "Log.h"
#include "TextApi.h"
#include <array>
#include <string>

namespace {

using namespace UiTest;

// File ids of the edit and highlight art, matched through FileIdOf.
enum : uint32_t {
    kEditBox = 134716, kEditBoxFocused = 134717, kHighlightHot = 122679, kHighlightSelected = 122681,
    kHighlightBoth = 122683,
};
const std::initializer_list<uint32_t> kTextures = {kEditBox, kEditBoxFocused, kHighlightHot, kHighlightSelected,
                                                   kHighlightBoth};

// Level-2 log lines gathered by Collect; SetUp clears it, so a test sees only its own lines.
std::vector<std::wstring> s_log;
void Collect(int level, const wchar_t* text) {
    if (level == 2)
        s_log.push_back(text);
}

// The edits' input-method traffic goes nowhere: the tests set the mode
// pair themselves.
const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

class UiCtlEdit : public UiLooks {
protected:
    void SetUp() override {
        UiLooks::SetUp();
        CtlEditSetImeOps(&kQuietIme);
        s_log.clear();
        LogAddSink(Collect);
    }
    void TearDown() override {
        LogRemoveSink(Collect);
        CtlEditSetImeOps(nullptr);
        // Resets the event system's mode so the next test starts from mode 0, conversion 0.
        EvtSetImeMode(0, 0);
        UiLooks::TearDown();
    }
    // Searches the chain from the top down, so the highest entry with that procedure answers. If
    // none matches, the test fails and 0 is returned.
    static uintptr_t SendTo(HFrame f, FrProc proc, uint32_t code, uintptr_t w, uintptr_t l) {
        FrFrame* record = FrGetRecord(f);
        // The i-- > 0 form runs from Count() - 1 down to 0, and not at all on an empty chain.
        for (uint32_t i = record->chain.handlers.Count(); i-- > 0;) {
            FrHandler& entry = record->chain.handlers[i];
            if (entry.proc != proc)
                continue;
            FrMessage m = {f, code, &entry.userData, record->style, entry.flags, i};
            return proc(&m, w, l);
        }
        ADD_FAILURE() << "no such handler";
        return 0;
    }
    static std::array<float, 4> InsetsOf(HFrame f, FrProc proc) {
        std::array<float, 4> insets = {};
        EXPECT_EQ(0u, SendTo(f, proc, kFrCodeInsets.code, 0, uintptr_t(insets.data())));
        return insets;
    }
    // The input method's state as the event system records it, and as the
    // edit hears of it.
    static void Ime(HFrame f, uint32_t conversion, uint32_t mode) {
        EvtSetImeMode(conversion, mode);
        FrImeModeMsg msg = {conversion, mode};
        FrSendToFrame(FrGetRecord(f), kFrCodeImeModeEvent.code, uintptr_t(&msg), 0);
    }
    // The mode icon shown: its cell in the 128 by 128 sheet of 17 by 17
    // cells, seven to a row; -1 for none.
    static int Icon(HFrame f) {
        // Worked cell 17, row 2 and column 3: u0 * 128 = 3 * 17 + 0.5, so column = int((51.5 -
        // 0.5) / 17 + 0.5) = 3. Likewise row = 2, giving 2 * 7 + 3 = 17. The 0.5 removes the
        // half-texel offset, and the second 0.5 rounds.
        const Array<HHandle>& layer = Layer(f, 9);
        if (!layer.Count())
            return -1;
        const FrRect uv = Bounds(Corners(layer[0]), true);
        const int column = int((uv.x0 * 128 - 0.5f) / 17 + 0.5f), row = int((uv.y0 * 128 - 0.5f) / 17 + 0.5f);
        return row * 7 + column;
    }
    // Returns 0 when nothing is drawn on layer 6; otherwise the greatest ink of the first text
    // model.
    static uint32_t TextInk(HFrame f) {
        const Array<HHandle>& text = Layer(f, 6);
        if (!text.Count())
            return 0;
        std::set<uint32_t> inks = InkColours(text[0]);
        return inks.empty() ? 0 : *inks.rbegin();
    }
};

using UiCtlEditDeathTest = UiCtlEdit;

TEST_F(UiCtlEdit, ProductEditBoxWearsTheLook) {
    HFrame f = Control(UiCtlEditProc, 0);
    EXPECT_TRUE(FrHasHandler(f, CtlEditProc));
    EXPECT_TRUE(FrHasHandler(f, UiCtlEditLookProc));
    // The edit look's own insets, questioned through its own entry rather than the frame.
    EXPECT_EQ((std::array<float, 4>{6, 3, 6, 3}), InsetsOf(f, UiCtlEditLookProc));
}

// Only an editable, focused box gets the focused art; read-only keeps the plain box even with the
// focus.
TEST_F(UiCtlEdit, BackgroundByFocusAndReadOnly) {
    static const struct {
        const char* what;
        bool focus, readOnly;
        uint32_t texture;
    } kCases[] = {
        {"unfocused", false, false, kEditBox},
        {"focused", true, false, kEditBoxFocused},
        {"focused, read-only", true, true, kEditBox},
        {"unfocused, read-only", false, true, kEditBox},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = Control(UiCtlEditProc, 0);
        if (c.readOnly)
            FrSend(f, kCtlEditSetReadOnly, 1);
        if (c.focus)
            FrSetFocus(f);
        Paint();
        ASSERT_EQ(1u, Layer(f, 0).Count());
        EXPECT_EQ(c.texture, FileIdOf(Layer(f, 0)[0], kTextures));
        FrDestroy(f);
    }
}

// Each row gives focus, mode and conversion, and the expected icon cell. Modes 0 and 5 show none;
// conversion 0 gives cell 0 under modes 2 and 4. The empty log at the end shows that every pair
// here is one the icons can show.
TEST_F(UiCtlEdit, ModeIconByModeAndConversion) {
    static const struct {
        bool focus;
        uint32_t mode, conversion;
        int icon;  // -1: none
    } kCases[] = {
        {false, 3, 0x20000, -1},  // no icon without the focus
        {true, 3, 0x20000, 17},   {true, 2, 0x20000, 6},   {true, 2, 0x10000, 5},  {true, 3, 0x10000, 16},
        {true, 1, 0x1, 1},        {true, 4, 0x1, 4},       {true, 4, 0x0, 0},      {true, 2, 0x0, 0},
        {true, 5, 0x1, -1},       {true, 0, 0x1, -1},      {true, 3, 0x80000, 23}, {true, 2, 0x30000, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " mode " << c.mode << " conversion " << std::hex
                                        << c.conversion);
        HFrame f = Control(UiCtlEditProc, kCtlEditIme);
        if (c.focus)
            FrSetFocus(f);
        Ime(f, c.conversion, c.mode);
        Paint();
        EXPECT_EQ(c.icon, Icon(f));
        FrDestroy(f);
    }
    // No row in this table may produce a warning.
    EXPECT_TRUE(s_log.empty());
}

// Each pair here has no icon. The box must still draw its focused art, and across all five rows
// only one warning is logged.
TEST_F(UiCtlEdit, ConversionTheIconsCannotShowDrawsNoneAndIsSaidOnce) {
    static const struct {
        uint32_t mode, conversion;
    } kCases[] = {{1, 0x10000}, {4, 0x20000}, {2, 0x140000}, {3, 0x90000}, {3, 0xFFFF0000u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " conversion " << std::hex << c.conversion);
        HFrame f = Control(UiCtlEditProc, kCtlEditIme);
        FrSetFocus(f);
        Ime(f, c.conversion, c.mode);
        Paint();
        EXPECT_EQ(-1, Icon(f));
        // The box itself is drawn as ever.
        EXPECT_EQ(kEditBoxFocused, FileIdOf(Layer(f, 0)[0], kTextures));
        FrDestroy(f);
    }
    ASSERT_EQ(1u, s_log.size());
    // The single line names the look's procedure and the first row's conversion, 0x10000, as eight
    // hex digits.
    EXPECT_NE(std::wstring::npos, s_log[0].find(L"UiCtlEditLookProc()"));
    EXPECT_NE(std::wstring::npos, s_log[0].find(L"00010000"));
}

// A caret of 2 and an anchor of 6 make a selection, drawn on layer 8. An equal caret and anchor of
// 3 draw only the caret, on layer 7. Each must have the given colour.
TEST_F(UiCtlEdit, CaretAndSelectionColours) {
    static const struct {
        uintptr_t caret, anchor;
        uint32_t layer;
        uint32_t colour;
    } kCases[] = {{2, 6, 8, 0x60DC96A0u}, {3, 3, 7, 0xFFF0F0F0u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layer);
        HFrame f = Control(UiCtlEditProc, 0);
        CtlEditSetText(f, L"Some text");
        FrSetFocus(f);
        FrCodePair selection = {c.caret, c.anchor};
        FrSend(f, kCtlEditSetSelection, &selection);
        Paint();
        ASSERT_EQ(1u, Layer(f, c.layer).Count());
        ExpectColoursNear({c.colour}, {SolidColourOf(Layer(f, c.layer)[0])});
        FrDestroy(f);
    }
}

TEST_F(UiCtlEdit, TextColourFollowsTheEnabledState) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        HFrame f = Control(UiCtlEditProc, 0);
        CtlEditSetText(f, L"Text");
        FrEnable(f, enabled);
        Paint();
        // Enabled text uses kUiTextNormal and disabled text kUiTextDisabled.
        EXPECT_EQ(Ink(enabled ? kUiTextNormal : kUiTextDisabled), TextInk(f));
        FrDestroy(f);
    }
}

// The edit answers two questions: which tip procedure and text show the caps-lock warning, and
// which procedures draw its input-method windows.
TEST_F(UiCtlEdit, CapsLockWarningAndInputMethodLooks) {
    HFrame f = Control(UiCtlEditProc, 0);
    CtlEditCapsLockRecord caps = {};
    FrSend(f, kCtlEditCapsLockText, &caps);
    EXPECT_EQ(&UiCtlTipProc, caps.handler);
    ASSERT_TRUE(caps.text);
    // The text is compared as UTF-16 strings, against what TextEncodeString(42) gives.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(TextEncodeString(42))),
              std::u16string(reinterpret_cast<const char16_t*>(caps.text)));
    CtlEditImeParts parts = {};
    FrSend(f, kCtlEditImeParts, &parts);
    EXPECT_EQ(&UiCtlImeCandProc, parts.candidates);
    EXPECT_EQ(&UiCtlImeReadProc, parts.reading);
    EXPECT_EQ(&UiCtlScrollProc, parts.scrollBar);
}

// Compares the product list with a plain library list given the same metrics, so that the
// product's highlight can be measured against the bare selection rect.
TEST_F(UiCtlEdit, ListHighlightMetricsAndItemColours) {
    CtlListMetrics metrics = {};
    HFrame f = Control(UiCtlListProc, 0, 0, 100, 300);
    EXPECT_TRUE(FrHasHandler(f, CtlListProc));
    FrSend(f, kCtlListMetrics, {}, &metrics);
    EXPECT_EQ(&UiCtlScrollProc, metrics.barProc);
    // The order is left, bottom, right, top, then the row and column gaps.
    EXPECT_EQ((std::array<float, 6>{4, 2, 4, 2, 2, 2}),
              (std::array<float, 6>{metrics.insetLeft, metrics.insetBottom, metrics.insetRight, metrics.insetTop,
                                    metrics.rowGap, metrics.columnGap}));
    // The library's list with the same metrics draws the selection's own
    // rect (a plain quad) for comparison.
    HFrame plain = Control(CtlListProc, 0, 0, 500, 300, 3);
    FrAddHandler(plain, [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kCtlListMetrics.code) {
            *reinterpret_cast<CtlListMetrics*>(l) = {nullptr, 4, 2, 4, 2, 2, 2};
            return 0;
        }
        return FrDefProc(m, w, l);
    }, 0);
    static const struct {
        const wchar_t* text;
        uint32_t value;
    } kRows[] = {{L"Normal", 0}, {L"Chosen", 0}, {L"Disabled", kCtlListValueNoSelect}};
    for (HFrame list : {f, plain}) {
        for (const auto& r : kRows) {
            CtlListCell cell = {};
            cell.flags = kCtlListCellValue | kCtlListCellText;
            cell.text = Encoded(r.text);
            cell.value = r.value;
            FrSend(list, kCtlListAddRow, &cell);
        }
        // Both lists select row 1, "Chosen", so their highlights cover the same row.
        FrSend(list, kCtlListSelect, 1);
    }
    Arrive();
    FrLayoutAll();
    Paint();
    // The highlight frame: the selection's rect grown by 3 left, 1 down,
    // 5 right and 1 up, and 2 more on every side, in the selected art.
    ASSERT_EQ(1u, Layer(f, 4).Count());
    ASSERT_EQ(1u, Layer(plain, 4).Count());
    EXPECT_EQ(kHighlightSelected, FileIdOf(Layer(f, 4)[0], kTextures));
    const FrRect row = Bounds(Corners(Layer(plain, 4)[0]), false);
    // The existing grow amounts add up: 3 + 2 = 5 left, 1 + 2 = 3 down, 5 + 2 = 7 right, and 1 + 2
    // = 3 up.
    ExpectRect({row.x0 - 5, row.y0 - 3, row.x1 + 7, row.y1 + 3}, Bounds(Corners(Layer(f, 4)[0]), false));
    // Each row's text in its colour.
    std::multiset<uint32_t> inks;
    for (HHandle model : Layer(f, 6)) {
        std::set<uint32_t> c = InkColours(model);
        if (!c.empty())
            inks.insert(*c.rbegin());
    }
    EXPECT_EQ((std::multiset<uint32_t>{Ink(kUiTextNormal), Ink(kUiTextHighlighted), Ink(kUiTextDisabled)}), inks);
}

// Each row gives whether the item is selected, hovered or disabled, the highlight expected on
// layer 5 (0 for none), and the text colour. Disabling a selected row leaves no highlight and the
// disabled colour.
TEST_F(UiCtlEdit, SelectableItemLook) {
    static const struct {
        bool select, over, disable;
        uint32_t highlight;  // 0: none
        uint32_t colour;
    } kCases[] = {
        {false, false, false, 0, kUiTextNormal},
        {false, true, false, kHighlightHot, kUiTextNormal},
        {true, false, false, kHighlightSelected, kUiTextHighlighted},
        {true, true, false, kHighlightBoth, kUiTextHighlighted},
        {true, false, true, 0, kUiTextDisabled},  // disabling loses the selection
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.select << c.over << c.disable);
        HFrame f = Control(UiCtlSelectableProc, 0);
        EXPECT_TRUE(FrHasHandler(f, CtlTextSelectableProc));
        // Own insets of the selectable look: 1 at the sides, 0 and 2 on the vertical pair.
        EXPECT_EQ((std::array<float, 4>{1, 0, 1, 2}), InsetsOf(f, UiCtlSelectableProc));
        FrSend(f, kCtlRowSetPlain, L"Key");
        FrSend(f, kCtlRowSetSelectable, 1);
        if (c.select)
            FrSend(f, kCtlRowSelect);
        if (c.over)
            Move({200, 480});
        if (c.disable)
            FrEnable(f, 0);
        Paint();
        ASSERT_EQ(c.highlight ? 1u : 0u, Layer(f, 5).Count());
        if (c.highlight) {
            EXPECT_EQ(c.highlight, FileIdOf(Layer(f, 5)[0], kTextures));
        }
        // The library's own grey highlight stays out.
        EXPECT_EQ(0u, Layer(f, 0).Count());
        EXPECT_EQ(Ink(c.colour), TextInk(f));
        // Moving away clears hover before destruction, so the next row starts unhovered.
        Move({700, 700});
        FrDestroy(f);
    }
}

// The candidate window must stack the library's window with the panel look and give each listed
// child the product's procedure for it.
TEST_F(UiCtlEdit, CandidateWindowParts) {
    HFrame f = Control(UiCtlImeCandProc, 0);
    EXPECT_TRUE(FrHasHandler(f, CtlImeCandProc));
    EXPECT_TRUE(FrHasHandler(f, UiCtlPanelProc));
    static const struct {
        int32_t child;
        FrProc proc;
    } kChildren[] = {{0, UiCtlRadioTabProc}, {1, UiCtlRadioTabProc}, {2, UiCtlSelectableProc},
                     {13, UiCtlScrollProc},  {14, CtlTextProc}};
    for (const auto& c : kChildren) {
        SCOPED_TRACE(c.child);
        HFrame child = FrGetChild(f, c.child);
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrHasHandler(child, c.proc));
    }
    // The page buttons' insets, moved while pressed.
    HFrame next = FrGetChild(f, 0);
    float insets[4];
    FrGetInsets(insets, next);
    // A page button's resting insets are 4 on every side.
    EXPECT_EQ((std::array<float, 4>{4, 4, 4, 4}), (std::array<float, 4>{insets[0], insets[1], insets[2], insets[3]}));
    // The window is drawn by the panel painter alone: nothing of the
    // library's dark background.
    Paint();
    ASSERT_EQ(1u, Layer(f, 0).Count());
    // Layer 0 holds the single panel quad and nothing else.
    EXPECT_EQ(134697u, FileIdOf(Layer(f, 0)[0], {134697}));
}

TEST_F(UiCtlEdit, ReadingWindowLeavesItsBackgroundToThePanel) {
    // The reading window likewise draws only the panel's quad on layer 0.
    HFrame f = Control(UiCtlImeReadProc, 0);
    EXPECT_TRUE(FrHasHandler(f, CtlImeReadingProc));
    Paint();
    ASSERT_EQ(1u, Layer(f, 0).Count());
    EXPECT_EQ(134697u, FileIdOf(Layer(f, 0)[0], {134697}));
}

// A second first-use message to the edit look must end the process with exit code 1 and print
// "UiCtlEdit(60)", escaped as a regular expression.
TEST(UiCtlEditDeathTest, SecondMakeOfTheEditResources) {
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(
        {
            UiCtlEditLookProc(&first, 0, 0);
            UiCtlEditLookProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlEdit\\(60\\)");
}

}  // namespace
