/*
 * Runs the dialog that asks how many items of a stack to take. OnCreate builds the prompt, a
 * digits edit with a spinner, and OK, Max and Cancel buttons, then sets the ceiling from the
 * item's quantity, cut to the creator's limit. Typing, spinning and Max all go through
 * GmItemSplitSetValue, which rewrites the edit and enables OK only for a non-zero value;
 * GmItemSplitSetMax pulls the value down when the ceiling drops below it. Item broadcasts keep the
 * ceiling current or close the dialog when the item goes, and OK reports item and value to the
 * parent before the dialog destroys itself.
 */
#include "GmItemSplit.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "ItCli.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiSpinner.h"

namespace {

constexpr uint32_t kTextMax = 962, kTextCancel = 24;
// Typed reads at most this many characters plus the terminator; seven decimal digits always fit in
// a uint32_t.
constexpr uint32_t kEditChars = 7;
constexpr uint32_t kButtonHandlerFlag = 1;
constexpr float kButtonMinWidth = 100;
constexpr float kFallbackWidth = 400;

// The setters and the spinner check keep value between 0 and maximum at all times; words are two
// values the creator stores and reads back through GmItemSplitProc, and the dialog never reads
// them itself.
class CItemSplit : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

    void GmItemSplitSetMax(uint32_t quantity);
    void GmItemSplitSetValue(uint32_t value);
    void Typed();

    uint32_t item = 0;
    uint32_t value = 1;
    // Starts at the largest uint32_t so that the first GmItemSplitSetMax call in OnCreate never
    // returns early.
    uint32_t maximum = 0xFFFFFFFFu;
    uint32_t limit = 0;  // 0: none
    uint32_t words[2] = {};
    // A form named "GmItemSplit" places the children and gives the
    // dialog its size; the docking below stands in only without one.
    bool formed = false;
    // What may be taken of a stack of this quantity.
    uint32_t Takeable(uint32_t quantity) const { return limit && quantity > limit ? limit : quantity; }

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
};

// The GmItemSplitCreate address given to FrCreate arrives in create[0]; a limit of 1 would leave
// nothing to choose, hence the assert.
void CItemSplit::OnCreate(const uintptr_t* create) {
    const auto* c = reinterpret_cast<const GmItemSplitCreate*>(create[0]);
    ASSERT(c && c->item && (c->limit == 0 || c->limit >= 2));
    item = c->item;
    limit = c->limit;
    FrCreate(frame, 0, kGmItemSplitChildPrompt, CtlTextProc, uintptr_t(c->prompt), L"TxtPrompt");
    HFrame edit = FrCreate(frame, kCtlEditDigits, kGmItemSplitChildEdit, UiCtlEditProc, 0, L"EditValue");
    FrSend(edit, kCtlEditSetMaximum, kEditChars + 1);
    HFrame spinner = FrCreate(frame, 0x8000, kGmItemSplitChildSpinner, UiSpinnerProc, 0, L"Spinner");
    const UiSpinnerRange range = {0, 1};
    FrSend(spinner, kUiSpinnerSetRange, &range);
    // The Max caption is encoded with 0 here; GmItemSplitSetMax rewrites it with the real ceiling
    // once the buttons exist.
    const struct {
        int32_t id;
        uint32_t style;
        const uint16_t* caption;
        const wchar_t* name;
    } kButtons[] = {
        {kGmItemSplitChildOk, 0x224000, c->okCaption, L"BtnOk"},
        {kGmItemSplitChildMax, 0x220000, TextEncodeStringArgs(kTextMax, 1, 0u, 0), L"BtnMax"},
        {kGmItemSplitChildCancel, 0x222000, TextEncodeString(kTextCancel), L"BtnCancel"},
    };
    for (const auto& b : kButtons) {
        HFrame button = FrCreate(frame, b.style, b.id, UiCtlButtonProc, uintptr_t(b.caption), b.name);
        FrSetHandlerFlags(button, UiCtlButtonProc, kButtonHandlerFlag, 0);
    }
    formed = FrSetLayoutName(frame, L"GmItemSplit") != 0;
    FrRegisterBroadcast(frame, kItCliEventItemChanged.code);
    FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
    // Runs after the children exist so the Max caption and the edit get filled in; with limit 10
    // and a stack of 25 the ceiling is 10, with a stack of 5 it is 5.
    GmItemSplitSetMax(Takeable(ItCliGetItemQuantity(item)));
    ASSERT(maximum >= 2);
    // The value starts at 1, so OK is enabled from the start.
    GmItemSplitSetValue(1);
    FrSetFocus(edit);
}

// An unchanged ceiling returns early, so repeated change broadcasts don't re-send the caption. A
// ceiling below the value pulls it down: value 8 and new ceiling 5 give value 5.
void CItemSplit::GmItemSplitSetMax(uint32_t quantity) {
    if (quantity == maximum)
        return;
    maximum = quantity;
    if (HFrame max = Child(kGmItemSplitChildMax))
        FrSend(max, kCtlBtnSetEncoded, TextEncodeStringArgs(kTextMax, 1, quantity, 0));
    if (value > maximum)
        GmItemSplitSetValue(maximum);
}

// Every change of value passes through here so the edit text and the OK button stay in step with
// it; 0 leaves the edit empty and disables OK.
void CItemSplit::GmItemSplitSetValue(uint32_t v) {
    value = v;
    wchar_t text[16] = {};
    if (v)
        StrPrintfW(text, 16, L"%d", int32_t(v));
    if (HFrame edit = Child(kGmItemSplitChildEdit))
        CtlEditSetText(edit, text);
    if (HFrame ok = Child(kGmItemSplitChildOk))
        FrEnable(ok, v ? 1 : 0);
}

// The base is chosen from the text on purpose: "0x" reads hexadecimal and
// a leading 0 octal, and the edit shows the decimal value at once.
void CItemSplit::Typed() {
    wchar_t text[kEditChars + 1] = {};
    CtlEditGetText(Child(kGmItemSplitChildEdit), text, kEditChars + 1);
    const uint32_t number = StrToUintW(text, nullptr, 0);
    // A number above the ceiling is dropped and the previous value's text written back: with
    // maximum 12, typing 40 keeps the old value. Text that reads as 0 disables OK.
    GmItemSplitSetValue(number > maximum ? value : number);
}

void CItemSplit::OnChildNotify(FrNotifyRecord* n) {
    switch (n->childId) {
    case kGmItemSplitChildEdit:
        if (n->code == kCtlEditNotifyChanged.code)
            Typed();
        return;
    case kGmItemSplitChildSpinner: {
        if (n->code != kUiSpinnerNotifyUp.code && n->code != kUiSpinnerNotifyDown.code)
            return;
        // Down from 1 gives 0 and down from 0 wraps to 0xFFFFFFFF; both fail the check, so
        // spinning never leaves 1 to maximum.
        const uint32_t v = n->code == kUiSpinnerNotifyUp.code ? value + 1 : value - 1;
        if (v && v <= maximum)
            GmItemSplitSetValue(v);
        return;
    }
    case kGmItemSplitChildOk:
        if (n->code == kCtlBtnNotifyClicked.code) {
            // The handle is kept in a local and checked afterwards, since the parent's handling of
            // the notification may already have destroyed the dialog.
            const GmItemSplitChoice choice = {item, value};
            const HFrame self = frame;
            FrNotify(self, kGmItemSplitNotifyChosen, &choice);
            if (FrIsValid(self))
                FrDestroy(self);
        }
        return;
    case kGmItemSplitChildMax:
        if (n->code == kCtlBtnNotifyClicked.code) {
            GmItemSplitSetValue(maximum);
            // Focus returns to the edit so the player can go on typing there.
            FrSetFocus(Child(kGmItemSplitChildEdit));
        }
        return;
    case kGmItemSplitChildCancel:
        // Cancel sends no choice; the parent only sees the dialog go.
        if (n->code == kCtlBtnNotifyClicked.code)
            FrDestroy(frame);
        return;
    default:
        return;
    }
}

// Without a form: the prompt at the top, the number with its spinner below
// it, the buttons along the bottom with OK at the right.
void CItemSplit::OnSizeChanged(const FrLaidOutRecord* r) {
    if (formed)
        return;
    // Half the font height, used as the gap under the prompt.
    const float s = FrGetFontHeight(frame) / 2;
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    FrDock(Child(kGmItemSplitChildPrompt), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, s);
    Vec2 edit{};
    FrMeasure(&edit, Child(kGmItemSplitChildEdit), {0, 0});
    FrRect row = rest;
    row.y1 = rest.y1;
    row.y0 = rest.y1 - edit.y;
    // The spinner is docked first so it cuts its own width off the row's right side and the edit
    // fills what remains.
    FrDock(Child(kGmItemSplitChildSpinner), kFrDockRight | kFrDockFullHeight | kFrDockCutWidth, &row, nullptr);
    FrDock(Child(kGmItemSplitChildEdit), kFrDockLeft | kFrDockFullHeight | kFrDockFullWidth, &row, nullptr);
    // Each button docks bottom right and cuts its width from rest, so OK, docked first, ends
    // rightmost; each is at least kButtonMinWidth wide.
    for (int32_t id : {kGmItemSplitChildOk, kGmItemSplitChildMax, kGmItemSplitChildCancel}) {
        FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
        FrDock(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &size);
    }
}

// With a form the size is left open, so that the frame takes the form's
// design size; without one the dialog is at most kFallbackWidth wide, not
// as wide as the room its parent offers (a whole view).
void CItemSplit::OnMeasure(const FrMeasureRecord* m) {
    if (formed)
        return;
    const float s = FrGetFontHeight(frame) / 2;
    // Example: 300 available gives 300; 0 or 1000 available gives kFallbackWidth, 400.
    const float width = m->availableWidth > 0 && m->availableWidth < kFallbackWidth ? m->availableWidth : kFallbackWidth;
    FrRect rest = {0, 0, width, m->availableHeight};
    Vec2 stack{};
    FrDockMeasure(Child(kGmItemSplitChildPrompt), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, &stack,
                  nullptr);
    Vec2 edit{};
    FrMeasure(&edit, Child(kGmItemSplitChildEdit), {0, 0});
    // The buttons are measured in a rect of their own, so the prompt's cut from rest does not
    // shrink their row.
    FrRect row = {0, 0, width, m->availableHeight};
    Vec2 buttons{};
    for (int32_t id : {kGmItemSplitChildOk, kGmItemSplitChildMax, kGmItemSplitChildCancel}) {
        FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
        FrDockMeasure(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &row, &buttons, &size);
    }
    m->size->x = buttons.x > stack.x ? buttons.x : stack.x;
    // Width is the wider of the button row and the prompt; height adds prompt, a half-font gap,
    // the edit row, another gap and the button row.
    m->size->y = stack.y + s + edit.y + s + buttons.y;
}

}  // namespace

// PreCreate puts the product dialog procedure under this one and adds style bits; the word, state
// and item messages are handled here before the message goes on.
uintptr_t GmItemSplitProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlDefDialogProc;
        *r->style |= 0x30;
        return 0;
    }
    // The two words are handed back exactly as kGmItemSplitSetWords stored them.
    case kGmItemSplitGetWords.code: {
        const CItemSplit* s = UiCtlInstanceGetObject<CItemSplit>(m);
        GmItemSplitWords* out = FrLParam(kGmItemSplitGetWords, l);
        ASSERT(out);
        out->word[0] = s->words[0], out->word[1] = s->words[1];
        break;
    }
    case kGmItemSplitSetWords.code: {
        CItemSplit* s = UiCtlInstanceGetObject<CItemSplit>(m);
        const GmItemSplitWords* in = FrWParam(kGmItemSplitSetWords, w);
        ASSERT(in);
        s->words[0] = in->word[0], s->words[1] = in->word[1];
        break;
    }
    // quantity is the current value, which can be 0 after typing; largest is the ceiling.
    case kGmItemSplitGetState.code: {
        const CItemSplit* s = UiCtlInstanceGetObject<CItemSplit>(m);
        GmItemSplitState* out = FrLParam(kGmItemSplitGetState, l);
        ASSERT(out);
        out->quantity = s->value, out->largest = s->maximum;
        break;
    }
    case kItCliEventItemChanged.code: {
        CItemSplit* s = UiCtlInstanceGetObject<CItemSplit>(m);
        const uint32_t* changed = FrWParam(kItCliEventItemChanged, w);
        // Only a change of this dialog's own, still existing item resets the ceiling, through
        // Takeable so the creator's limit keeps applying.
        if (changed && *changed == s->item && ItCliItemExists(s->item))
            s->GmItemSplitSetMax(s->Takeable(ItCliGetItemQuantity(s->item)));
        break;
    }
    case kItCliEventItemRemoved.code: {
        const CItemSplit* s = UiCtlInstanceGetObject<CItemSplit>(m);
        const ItCliPlaceEvent* removed = FrWParam(kItCliEventItemRemoved, w);
        if (removed && removed->item == s->item) {
            // Removal of the item closes the dialog without a choice, and the message is not
            // passed on after the destroy.
            FrDestroy(m->frame);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    // Codes from kFrFirstControlCode up go to the default procedure; the rest reach the CItemSplit
    // instance handler.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CItemSplit>(m, w, l);
}
