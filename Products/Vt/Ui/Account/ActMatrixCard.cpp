/*
 * Builds the matrix card dialog. It shows a 10 by 10 grid whose first row and first column carry
 * labels and whose three challenged cells are marked 1 to 3. Beside the grid sit a keypad that
 * reshuffles its keys at each layout, a read-only answer field and the cancel and OK buttons.
 * Keypad digits go through the dialog into the answer field, and OK sends the answer to the parent
 * and then clears it. Each window is a UiClassWindow driven by its own frame procedure. The cells
 * share one frame image, which is loaded on first use and released at the framework's last frame.
 */
#include "ActMatrixCard.h"
#include "ActCodes.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "Handle.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "Random.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include <cstring>

static constexpr const char* kSource = "../Ui/ActMatrixCard";

namespace {

constexpr uint32_t kCellFrameFileId = 282827;
constexpr uint32_t kHeaderColour = 0x7F0000FFu;
constexpr uint32_t kMarkColour = 0x7F00FF00u;
// Room for the answer. Keypad input stops at 31 digits, below this limit and below the field
// maximum of 33.
constexpr uint32_t kAnswerChars = 32;
constexpr float kGridSide = 256.0f;
constexpr float kColumnWidth = 120.0f;

// The frame image every cell draws, made when the first cell is and kept
// until the framework ends.
HGrMaterial s_cellFrame = nullptr;

// Returns 0 both for a missing child and for one already being destroyed, so callers never touch a
// dying frame.
HFrame Child(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Wraps one character as a one-character, terminated string for labels and key captions.
const uint16_t* CharText(wchar_t c) {
    const wchar_t text[2] = {c, 0};
    return TextEncodeStringArgs(8, 7, text, 0);
}

// One grid square with a text label as child 0. Its state picks the fill: 0 draws the frame image
// alone, 1 adds the header colour and 2 adds the mark colour.
class CMatrixCell : public UiClassWindow {
public:
    uint32_t state = 0;

    void OnCreate(const uintptr_t*) override {
        HFrame label = FrCreate(frame, 0x24080, 0, CtlTextProc, 0, nullptr);
        FrMouseSetFlags(label, 0, 0xFFFFFFFFu);
    }
    // Clearing the content throws away the models already built, so the next paint draws the fill
    // of the new state.
    void Show(uint32_t newState, wchar_t c) {
        state = newState;
        if (HFrame label = Child(frame, 0))
            CtlTextSetText(label, CharText(c));
        FrClearContent(frame);
    }
    // Draws only when layer bit 1 is asked for. The solid fill goes under the shared frame image,
    // and the image is skipped while it is not loaded.
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & 1))
            return;
        const FrRect whole = {0, 0, paint->width, paint->height};
        if (state == 1 || state == 2) {
            HGrMaterial solid = GrBuildSolidMaterial(state == 1 ? kHeaderColour : kMarkColour, 992, 0);
            FrAddModel(frame, whole, solid, {1, 1}, {0, 0}, 0, nullptr);
            HandleClose(solid);
        }
        if (s_cellFrame)
            FrAddModel(frame, whole, s_cellFrame, {1, 1}, {0, 0}, 0, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (HFrame label = Child(frame, 0))
            FrSetRect(label, {0, 0}, {r->clientWidth, r->clientHeight});
    }
};

// Creates all hundred cells in a holder list, which is child 0, with ids row * 10 + column. The
// cell lookups below go through that list.
class CMatrixGrid : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] points to three challenge numbers, or is null for a grid with no marks.
        const uint32_t* cells = reinterpret_cast<const uint32_t*>(create[0]);
        HFrame list = FrCreate(frame, 0x80, 0, ActStandInList, 0, nullptr);
        for (uint32_t row = 0; row < 10; ++row)
            for (uint32_t column = 0; column < 10; ++column)
                FrCreate(list, 0, ActMatrixCellId(row, column), ActMatrixCellProc, 0, nullptr);
        // Rows 1 to 9 of column 0 get the digits 1 to 9, and columns 1 to 9 of row 0 get the
        // letters A to I. Cell 0,0 stays blank in state 0.
        for (uint32_t k = 1; k <= 9; ++k) {
            FrSend(ActMatrixGetCell(frame, ActMatrixCellId(k, 0)), kActCellSetHeader, L'0' + k);
            FrSend(ActMatrixGetCell(frame, ActMatrixCellId(0, k)), kActCellSetHeader, L'A' + k - 1);
        }
        if (!cells)
            return;
        // Challenge i, counting from 0, is marked with the character '1' + i, so the three cells
        // read 1, 2 and 3.
        for (uint32_t i = 0; i < 3; ++i)
            FrSend(ActMatrixGetCell(frame, ActMatrixChallengeCell(cells[i])), kActCellSetMark, L'1' + i);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        HFrame list = Child(frame, 0);
        if (!list)
            return;
        FrSetRect(list, {0, 0}, {r->clientWidth, r->clientHeight});
        // Ten a row, the first row at the top.
        const float w = r->clientWidth / 10, h = r->clientHeight / 10;
        // With a client area of 250 by 250 each cell is 25 by 25, and row 2, column 3 sits at x
        // 75, y 250 - 75 = 175.
        for (uint32_t row = 0; row < 10; ++row)
            for (uint32_t column = 0; column < 10; ++column)
                if (HFrame cell = Child(list, ActMatrixCellId(row, column)))
                    FrSetRect(cell, {w * float(column), r->clientHeight - h * float(row + 1)}, {w, h});
    }
    // The cells' holder: it only holds them.
    static uintptr_t ActStandInList(const FrMessage* m, uintptr_t w, uintptr_t l) {
        return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
    }
};

// Ten digit buttons with child ids 0 to 9 and a clear button. Clicks become digit or clear
// notifications to the dialog.
class CMatrixKeypad : public UiClassWindow {
public:
    // order[d] is the slot of digit d's button. Slot b lies in column b % 3 and in row b / 3,
    // counted from the top.
    uint32_t order[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    void OnCreate(const uintptr_t*) override {
        for (uint32_t d = 0; d < 10; ++d)
            FrCreate(frame, kUiBtnBackground, int32_t(d), UiCtlButtonProc, uintptr_t(CharText(wchar_t(L'0' + d))),
                     nullptr);
        FrCreate(frame, kUiBtnBackground, kActKeypadChildClear, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(61655)), nullptr);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId >= 0 && n->childId <= 9)
            FrNotify(frame, kActKeypadNotifyDigit, uint32_t(n->childId));
        else if (n->childId == kActKeypadChildClear)
            FrNotify(frame, kActKeypadNotifyClear);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (uint32_t i = 0; i < 10; ++i)
            order[i] = i;
        // A new order at every layout, so that the keys' places tell an
        // onlooker nothing.
        for (uint32_t i = 0; i < 10; ++i) {
            // The swap partner is always one of the first nine slots, 0 to 8.
            uint32_t j = RandomU32() % 9;
            uint32_t t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
        // s is the step between slots. With a font height of 16, s is 40, so slot 4 sits at x 40
        // and y height - 80, and each key is 32 by 32.
        const float f = FrGetFontHeight(frame), s = f / 2 + 32, height = r->clientHeight;
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t b = order[i];
            if (HFrame button = Child(frame, int32_t(i)))
                FrSetRect(button, {s * float(b % 3), height - s * float(b / 3 + 1)}, {32, 32});
        }
        // The clear button fills the fourth row beside slot 9. Slot 9 takes column 0 of that row,
        // and the clear button starts at column 1.
        if (HFrame clear = Child(frame, kActKeypadChildClear))
            FrSetRect(clear, {s, height - 4 * s}, {64 + f / 2, 32});
    }
    // With a font height of 16 the keypad asks for 112 by 152.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float f = FrGetFontHeight(frame);
        *m->size = {f + 96, 3 * f / 2 + 128};
    }
};

// The dialog itself. Its procedure sets the standard dialog procedure as its base, and it passes
// create[0] on to the grid as the challenge numbers.
class CMatrixCardDialog : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        HFrame title = FrCreate(frame, 256, kActCardChildTitle, CtlTextProc, uintptr_t(TextEncodeString(58760)),
                                nullptr);
        FrSetFont(title, 7);
        FrCreate(frame, 0x20100, kActCardChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(24)), nullptr);
        FrCreate(frame, 0x20100 | kFrStyleDisabled, kActCardChildOk, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(31)), nullptr);
        HFrame answer = FrCreate(frame, 0x1000100, kActCardChildAnswer, UiCtlEditProc, 0, nullptr);
        // Read-only, so the keypad is the only way to enter text. Those entries arrive through
        // OnChildNotify.
        FrSend(answer, kCtlEditSetReadOnly, 1);
        FrSend(answer, kCtlEditSetMaximum, kAnswerChars + 1);
        FrCreate(frame, 256, kActCardChildHint, CtlTextProc, uintptr_t(TextEncodeString(58761)), nullptr);
        FrCreate(frame, 768, kActCardChildGrid, ActMatrixGridProc, create[0], nullptr);
        FrCreate(frame, 768, kActCardChildKeypad, ActMatrixKeypadProc, 0, nullptr);
    }
    HFrame Answer() const { return Child(frame, kActCardChildAnswer); }
    // OK is enabled only while the answer field holds at least one character. A missing field
    // counts as empty.
    void RefreshOk() {
        uint32_t length = 0;
        if (HFrame answer = Answer())
            FrSend(answer, kCtlEditGetLength, {}, &length);
        if (HFrame ok = Child(frame, kActCardChildOk))
            FrEnable(ok, length ? 1 : 0);
    }
    // The notification carries a pointer to this stack buffer, so the parent must use or copy the
    // text before returning.
    void Submit() {
        wchar_t text[kAnswerChars + 1] = {};
        if (HFrame answer = Answer())
            CtlEditGetText(answer, text, kAnswerChars + 1);
        FrNotify(frame, kActCardNotifyAnswer, text);
        if (HFrame answer = Answer())
            CtlEditSetText(answer, L"");
        // The stores go through a volatile pointer so the compiler cannot drop them, and the
        // answer does not linger on the stack.
        volatile wchar_t* wipe = text;
        for (uint32_t i = 0; i < kAnswerChars + 1; ++i)
            wipe[i] = 0;
        RefreshOk();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActCardChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    FrNotify(frame, kActCardNotifyCancel);
                return;
            case kActCardChildOk:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Submit();
                return;
            case kActCardChildAnswer:
                if (n->code == kCtlEditNotifyChanged.code)
                    RefreshOk();
                return;
            case kActCardChildKeypad:
                // Digit values above 9 are ignored. A digit that would make the answer longer than
                // 31 is dropped, but OK is refreshed either way.
                if (n->code == kActKeypadNotifyDigit.code && FrWParam(kActKeypadNotifyDigit, n) <= 9) {
                    wchar_t text[kAnswerChars + 1] = {};
                    CtlEditGetText(Answer(), text, kAnswerChars + 1);
                    const size_t length = wcslen(text);
                    if (length < 31) {
                        text[length] = wchar_t(L'0' + FrWParam(kActKeypadNotifyDigit, n));
                        text[length + 1] = 0;
                        CtlEditSetText(Answer(), text);
                    }
                    RefreshOk();
                } else if (n->code == kActKeypadNotifyClear.code) {
                    CtlEditSetText(Answer(), L"");
                    RefreshOk();
                }
                return;
            default:
                return;
        }
    }
    // Text 0 across the top; the grid below it; beside the grid the
    // buttons, the keypad, the answer field and text 4 in one column.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The layout runs downward from half a font height below the top. Each placed item lowers
        // the running edge by its height plus half a font height, and a child that is missing
        // takes no room.
        const float half = FrGetFontHeight(frame) / 2, w = r->clientWidth;
        float top = r->clientHeight - half;
        if (HFrame title = Child(frame, kActCardChildTitle)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, title, {w, top});
            FrSetRect(title, {0, top - size.y}, {w, size.y});
            top -= size.y + half;
        }
        if (HFrame grid = Child(frame, kActCardChildGrid))
            FrSetRect(grid, {0, top - kGridSide}, {kGridSide, kGridSide});
        const float x = kGridSide + half;
        float y = top;
        auto Place = [&](int32_t id, float height) {
            if (HFrame child = Child(frame, id)) {
                FrSetRect(child, {x, y - height}, {kColumnWidth, height});
                y -= height + half;
            }
        };
        Place(kActCardChildCancel, 28);
        Place(kActCardChildOk, 28);
        if (HFrame keypad = Child(frame, kActCardChildKeypad)) {
            Vec2 size = {0, 0};
            // The keypad is measured against the width of the column and the height still left,
            // then placed at the height it asks for.
            FrMeasure(&size, keypad, {kColumnWidth, y});
            Place(kActCardChildKeypad, size.y);
        }
        Place(kActCardChildAnswer, 24);
        Place(kActCardChildHint, 2 * half);
    }
    // With a font height of 16, half is 8 and the dialog asks for 384 by 320.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float half = FrGetFontHeight(frame) / 2;
        *m->size = {kGridSide + half + kColumnWidth, kGridSide + 4 * half + 2 * half * 2};
    }
};

}  // namespace

int32_t ActMatrixCellId(uint32_t row, uint32_t column) {
    if (row > 9 || column > 9)
        AssertFail("row and column at most 9", kSource, __LINE__);
    return int32_t(row * 10 + column);
}

// Maps a challenge number from 0 to 80 onto the nine by nine body of the grid. For example, 20
// gives row 20 / 9 + 1 = 3 and column 20 % 9 + 1 = 3, which is id 33, the cell labelled C and 3.
int32_t ActMatrixChallengeCell(uint32_t number) {
    if (number > 80)
        AssertFail("a challenged cell at most 80", kSource, __LINE__);
    return ActMatrixCellId(number / 9 + 1, number % 9 + 1);
}

HFrame ActMatrixGetCell(HFrame grid, int32_t id) {
    HFrame list = Child(grid, 0);
    return list ? Child(list, id) : 0;
}

// Returns 0 for a frame that is not a matrix cell, which is the same value as an unmarked cell.
uint32_t ActMatrixCellState(HFrame cell) {
    return FrHasHandler(cell, ActMatrixCellProc) ? uint32_t(FrSend(cell, kActCellGetState)) : 0;
}

// Copies the keypad's current slot order, as stored in order[], into out. It asserts that the
// keypad answered.
void ActMatrixKeypadOrder(HFrame keypad, uint32_t out[10]) {
    const uint32_t* order = FrAsk(keypad, kActKeypadGetOrder);
    ASSERT(order);
    memcpy(out, order, 10 * sizeof(uint32_t));
}

uintptr_t ActMatrixCellProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        // The frame image is loaded once for all cells. Every cell paint reads it from the static.
        case kFrCodeFirstUse.code: {
            wchar_t name[4];
            FileIdToName(kCellFrameFileId, name);
            s_cellFrame = FrModelGetTextureMaterial(name, 7, 0);
            return 0;
        }
        // Releases the shared image and nulls it, so any later paint skips the frame.
        case kFrCodeLastFrame.code:
            HandleCloseIfSet(s_cellFrame);
            s_cellFrame = nullptr;
            return 0;
        case kActCellSetHeader.code:
            UiCtlInstanceGetObject<CMatrixCell>(m)->Show(1, FrWParam(kActCellSetHeader, w));
            return 0;
        case kActCellSetMark.code:
            UiCtlInstanceGetObject<CMatrixCell>(m)->Show(2, FrWParam(kActCellSetMark, w));
            return 0;
        case kActCellGetState.code:
            return UiCtlInstanceGetObject<CMatrixCell>(m)->state;
        default:
            // Other control codes are answered with 0 instead of reaching the class window.
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CMatrixCell>(m, w, l);
    }
}

uintptr_t ActMatrixGridProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMatrixGrid>(m, w, l);
}

uintptr_t ActMatrixKeypadProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kActKeypadGetOrder.code) {
        *FrLParam(kActKeypadGetOrder, l) = UiCtlInstanceGetObject<CMatrixKeypad>(m)->order;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMatrixKeypad>(m, w, l);
}

uintptr_t ActMatrixCardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Before creation this puts the standard dialog procedure under the card's own procedure.
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMatrixCardDialog>(m, w, l);
}
