/*
 * Tests for the auto-completing edit. Edit builds a CtlEditAutoCompleteProc frame and adds Skin,
 * which answers the parts query with the row procedure held in s_rowProc. That lets a test swap in
 * LateRow before any drop-down exists. Suggestions go in as one block of zero-ended strings, and
 * characters and keys are sent straight to the frame record. The drop-down is child 0 of the
 * control, and its content list holds one row frame per suggestion, with the child index as the
 * row's id. Shown, Selected and Selection read the visible rows, the list selection, and the caret
 * and anchor of the CtlEdit handler below.
 */
#include "CtlEdit.h"
#include "CtlEditAuto.h"
#include "CtlEditLocal.h"
#include "CtlView.h"
#include "CtlFrameList.h"
#include "CtlPlainRow.h"
#include "CtlTestSupport.h"
#include "CtlTextSelectable.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrLocal.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

constexpr uint32_t kKeyBackspace = 18, kKeyDown = 28, kKeyUp = 31;

// Rows that wait for their text, as rows whose strings are still loading.
uintptr_t LateRow(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        auto* record = reinterpret_cast<FrCreateRecord*>(w);
        *record->base = CtlTextSelectableProc;
        *record->baseUserData = 0;
        return 0;
    }
    return FrDefProc(m, w, l);
}
// This is a shared static, read when the drop-down's rows are built. Edit resets it, so a test
// must set it after Edit and before the list opens.
FrProc s_rowProc = CtlTestPlainRow;
uintptr_t Skin(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlEditAutoParts.code)
        reinterpret_cast<CtlEditAutoCompleteParts*>(w)->rowProc = s_rowProc;
    return FrDefProc(m, w, l);
}

class CtlEditAuto : public CtlControls {
protected:
    HFrame Edit(uint32_t style = 0) {
        s_rowProc = CtlTestPlainRow;
        HFrame f = FrCreate(parent, style, 2, CtlEditAutoCompleteProc, 0, nullptr);
        FrSetRect(f, {100, 350}, {200, 30});
        FrAddHandler(f, Skin, 0);
        FrLayoutAll();
        return f;
    }
    // The strings one after the other, each with its 0.
    static void Suggest(HFrame f, const std::vector<std::wstring>& strings) {
        std::wstring block;
        for (const auto& s : strings)
            block += s + L'\0';
        // The size counts code units, including each zero, so {"ab", "c"} gives 5.
        CtlEditAutoSuggestions set = {reinterpret_cast<const uint16_t*>(block.c_str()), 0, uint32_t(block.size())};
        FrSend(f, kCtlEditAutoSetSuggestions, &set);
    }
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            // Each character goes as its own char message, so completion runs after every one.
            FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    static void Key(HFrame f, uint32_t code) {
        FrKeyMsg msg = {code, 0, 0};
        FrSendToFrame(FrGetRecord(f), kFrCodeKeyDown.code, uintptr_t(&msg), 0);
    }
    static std::wstring Text(HFrame f) {
        wchar_t buffer[256] = {};
        CtlEditGetText(f, buffer, 256);
        return buffer;
    }
    static HFrame DropDown(HFrame f) { return FrGetChild(f, 0); }
    static std::wstring RowText(HFrame row) {
        Array<wchar_t> text;
        CtlTextSelectableGetText(row, &text);
        // An empty array gives an empty string, so Data is never read from it.
        return text.Empty() ? L"" : text.Data();
    }
    // The shown rows' texts in list order.
    static std::vector<std::wstring> Shown(HFrame f) {
        std::vector<std::wstring> out;
        HFrame list = CtlViewGetContent(DropDown(f));
        // Rows are walked in list order and hidden rows are skipped, so the result is exactly what
        // the filter leaves visible.
        for (HFrame r = FrGetChildByOrder(list, kFrFirstChild, 0); r; r = FrGetChildByOrder(list, kFrNextChild, r))
            if (FrIsShown(r))
                out.push_back(RowText(r));
        return out;
    }
    static int32_t Selected(HFrame f) {
        int32_t id = -1;
        return CtlFrameListGetSelection(DropDown(f), &id) ? id : -1;
    }
    // {caret, anchor} of the edit below the completion.
    static std::pair<uint32_t, uint32_t> Selection(HFrame f) {
        // The function searches the handler chain for CtlEditProc and reads the caret and anchor
        // from that handler's data.
        for (const FrHandler& h : FrGetRecord(f)->chain.handlers)
            if (h.proc == CtlEditProc) {
                auto* d = reinterpret_cast<const CtlEditData*>(h.userData);
                return {d->caret, d->anchor};
            }
        ADD_FAILURE() << "no edit below";
        return {0, 0};
    }
    void Focus(HFrame f) { ASSERT_EQ(1, FrSetFocus(f)); }
};

using CtlEditAutoDeathTest = CtlEditAuto;

TEST_F(CtlEditAuto, SuggestionsDifferingOnlyInCaseAreOneKeepingTheFirst) {
    HFrame f = Edit();
    // "ALPHA" and "alpha" fold into the first spelling, "Alpha". The empty string is dropped, and
    // "beta" does not begin with "a".
    Suggest(f, {L"Alpha", L"ALPHA", L"", L"beta", L"alpha"});
    Focus(f);
    Type(f, L"a");
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha"}), Shown(f));
    EXPECT_EQ(L"Alpha", Text(f));
}

TEST_F(CtlEditAuto, TypingCompletesToTheFirstMatchInNaturalOrder) {
    HFrame f = Edit();
    Suggest(f, {L"item10", L"ITEM9", L"other", L"it"});
    Focus(f);
    Type(f, L"i");
    // Natural order on code units: "ITEM9" < "it" < "item10"; all three
    // begin with "i" when the case of A to Z is ignored.
    EXPECT_EQ((std::vector<std::wstring>{L"ITEM9", L"it", L"item10"}), Shown(f));
    EXPECT_EQ(L"ITEM9", Text(f));
    // The caret is at 5, the end, and the anchor at 1, just after the typed "i", so "TEM9" is the
    // selected completion.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{5, 1}), Selection(f));
    // Typing over the selected part narrows the list and completes again.
    Type(f, L"tE");
    EXPECT_EQ((std::vector<std::wstring>{L"ITEM9", L"item10"}), Shown(f));
    EXPECT_EQ(L"ITEM9", Text(f));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{5, 3}), Selection(f));
}

TEST_F(CtlEditAuto, DeletingNeverCompletesAndClearsTheListSelection) {
    HFrame f = Edit();
    Suggest(f, {L"alpha", L"alps"});
    Focus(f);
    Type(f, L"al");
    EXPECT_EQ(L"alpha", Text(f));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{5, 2}), Selection(f));
    // After this message to the drop-down, the list reports row 1 selected.
    FrSendMessage(DropDown(f), 88, 1, 0);
    EXPECT_EQ(1, Selected(f));
    Key(f, kKeyBackspace);  // takes the selected "pha"
    EXPECT_EQ(L"al", Text(f));
    // Deleting clears the list's selection. The next backspace leaves only "a", even though both
    // rows still match it.
    EXPECT_EQ(-1, Selected(f));
    Key(f, kKeyBackspace);
    EXPECT_EQ(L"a", Text(f));
    EXPECT_EQ((std::vector<std::wstring>{L"alpha", L"alps"}), Shown(f));
}

TEST_F(CtlEditAuto, UpAndDownWalkTheRowsAndComeBackToTheTypedText) {
    HFrame f = Edit();
    // Without a drop-down the keys are consumed all the same.
    Key(f, kKeyDown);
    Key(f, kKeyUp);
    Suggest(f, {L"bb", L"ba", L"c"});
    Focus(f);
    Type(f, L"b");
    Key(f, kKeyBackspace);  // the completed part goes; "b" stays typed
    EXPECT_EQ(L"b", Text(f));
    // "c" is filtered out and the rows sort "ba" before "bb", so the first Down puts "ba" in the
    // edit.
    Key(f, kKeyDown);
    EXPECT_EQ(L"ba", Text(f));
    Key(f, kKeyDown);
    EXPECT_EQ(L"bb", Text(f));
    Key(f, kKeyDown);  // past the end
    EXPECT_EQ(-1, Selected(f));
    EXPECT_EQ(L"b", Text(f));
    Key(f, kKeyUp);  // from none: the last shown row
    EXPECT_EQ(L"bb", Text(f));
    Key(f, kKeyUp);
    Key(f, kKeyUp);
    EXPECT_EQ(-1, Selected(f));
    EXPECT_EQ(L"b", Text(f));
}

TEST_F(CtlEditAuto, RepeatingTheSetKeepsIdsAndAnOmittedStringLosesItsRow) {
    // With this style the list opens on focus, without any typing.
    HFrame f = Edit(kCtlEditAutoOnFocus);
    Suggest(f, {L"one", L"two", L"three"});
    Focus(f);
    HFrame list = CtlViewGetContent(DropDown(f));
    HFrame two = FrGetChild(list, 1);
    ASSERT_NE(0u, two);
    // Changing only the case keeps the same row frame at id 1. Row 0 keeps its first spelling,
    // "one".
    Suggest(f, {L"ONE", L"two", L"three"});
    EXPECT_EQ(two, FrGetChild(list, 1));
    EXPECT_EQ(L"one", RowText(FrGetChild(list, 0)));
    Suggest(f, {L"one", L"three", L"four"});
    // The omitted "two" loses id 1, and its id is not reused.
    EXPECT_EQ(0u, FrGetChild(list, 1));
    EXPECT_NE(0u, FrGetChild(list, 0));
    EXPECT_NE(0u, FrGetChild(list, 2));
    EXPECT_NE(0u, FrGetChild(list, 3));  // the new one takes the next id
}

TEST_F(CtlEditAuto, RowsThatDecodeLaterAreSortedAndFiltered) {
    HFrame f = Edit();
    Suggest(f, {L"zeta", L"zed", L"alpha"});
    // Set after Edit, so the rows built when focus opens the list use LateRow.
    s_rowProc = LateRow;
    Focus(f);
    Type(f, L"z");
    // Nothing decoded yet: no row shows, nothing completes.
    EXPECT_EQ(L"z", Text(f));
    HFrame list = CtlViewGetContent(DropDown(f));
    const wchar_t* texts[] = {L"zeta", L"zed", L"alpha"};
    // The rows are decoded in reverse id order. After the last one, the list sorts "zed" before
    // "zeta" and hides "alpha", which does not start with "z".
    for (int32_t id = 2; id >= 0; --id) {
        HFrame row = FrGetChild(list, id);
        FrSend(row, kCtlRowSetPlain, texts[id]);
        FrNotify(row, kCtlRowNotifyDecoded, 0);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"zed", L"zeta"}), Shown(f));
    EXPECT_FALSE(FrIsShown(FrGetChild(list, 2)));
}

TEST_F(CtlEditAuto, ActivatingARowTakesItsTextAndCloses) {
    HFrame f = Edit();
    Suggest(f, {L"gamma", L"gamut"});
    Focus(f);
    Type(f, L"g");
    HFrame row = FrGetChild(CtlViewGetContent(DropDown(f)), 1);
    FrNotify(row, kCtlRowNotifyActivated, nullptr);
    EXPECT_EQ(L"gamut", Text(f));
    // The anchor is at 0 and the caret at 5, so the whole taken text is selected. The drop-down is
    // then gone from child 0.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{5, 0}), Selection(f));
    EXPECT_EQ(0u, DropDown(f));
}

TEST_F(CtlEditAuto, FocusOpensWithTheStyleAndLosingItCloses) {
    struct Case {
        uint32_t style;
        bool openOnFocus;
    };
    for (const Case& k : {Case{0, false}, Case{kCtlEditAutoOnFocus, true}}) {
        SCOPED_TRACE(k.style);
        HFrame f = Edit(k.style);
        Suggest(f, {L"x"});
        Focus(f);
        // The drop-down exists after focusing only with the style. Typing opens it in both cases,
        // and losing focus removes it.
        EXPECT_EQ(k.openOnFocus, DropDown(f) != 0);
        Type(f, L"x");
        EXPECT_NE(0u, DropDown(f));
        FrSetFocus(0);
        EXPECT_EQ(0u, DropDown(f));
        FrDestroy(f);
    }
}

TEST_F(CtlEditAuto, DropDownGoesBelowUnlessItWouldLeaveTheRoot) {
    struct Case {
        float y;      // of the edit in its parent (the parent's bottom is at 80)
        float above;  // 1: the drop-down goes above the edit
    };
    // Below: from the edit's origin (its insets away from its client
    // rect's) down by the drop-down's height; too near the screen's bottom
    // for that, it goes above, at the edit's height.
    for (const Case& k : {Case{350, 0}, Case{-100, 1}}) {
        SCOPED_TRACE(k.y);
        HFrame f = Edit();
        FrSetRect(f, {100, k.y}, {200, 30});
        Suggest(f, {L"x"});
        Focus(f);
        Type(f, L"x");
        FrLayoutAll();
        FrRect r = Placed(DropDown(f));
        float insets[4];
        FrGetInsets(insets, f);
        Vec2 measured;
        // The drop-down is measured against a 200 by 100 space, which gives the height the
        // placement must use.
        FrMeasure(&measured, DropDown(f), {200, 100});
        // Below the edit, y0 is minus the top inset minus the measured height. Above it, y0 is
        // minus the top inset plus the edit's height of 30.
        float want = k.above ? -insets[1] + 30 : -insets[1] - measured.y;
        EXPECT_FLOAT_EQ(want, r.y0);
        EXPECT_FLOAT_EQ(measured.y, r.y1 - r.y0);
        // Its left edge lines up with the edit's, offset by the left inset, and its width matches
        // the edit's 200.
        EXPECT_FLOAT_EQ(-insets[0], r.x0);
        EXPECT_FLOAT_EQ(200, r.x1 - r.x0);
        FrDestroy(f);
    }
}

TEST_F(CtlEditAutoDeathTest, MisuseAsserts) {
    HFrame f = Edit();
    // Null suggestions must exit with code 1 and an assertion naming CtlEditAutoComplete.
    EXPECT_EXIT(FrSend(f, kCtlEditAutoSetSuggestions, nullptr), testing::ExitedWithCode(1), "CtlEditAutoComplete");
}

}  // namespace
