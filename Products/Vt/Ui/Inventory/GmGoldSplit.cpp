/*
 * Implements the gold amount dialog: a prompt, a gold edit, and Max, OK and Cancel buttons.
 * GmGoldSplitProc builds it on the dialog base, and CGoldSplit reacts to the edit's notifications.
 * A nonzero amount enables OK, a new maximum recaptions Max, and falling below the minimum closes
 * the dialog. OK reports the amount to the parent with kGmGoldSplitNotifyChosen and then destroys
 * the dialog, while Cancel only destroys it.
 */
#include "GmGoldSplit.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"

namespace {

// Text ids: the Max button's caption before the edit reports a maximum, the caption pattern that
// takes the formatted maximum, and the Cancel caption.
constexpr uint32_t kTextEmpty = 1, kTextMax = 963, kTextCancel = 24;
constexpr float kButtonMinWidth = 100;

class CGoldSplit : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The create record holds the prompt and the OK caption; it must not be null.
        const auto* c = reinterpret_cast<const GmGoldSplitCreate*>(create[0]);
        ASSERT(c);
        // Deposit is checked before withdraw, and neither one means the edit follows the
        // character's gold.
        uint32_t editStyle = kGmGoldEditCarried;
        if (FrTestStyle(frame, kGmGoldEditDeposit))
            editStyle = kGmGoldEditDeposit;
        else if (FrTestStyle(frame, kGmGoldEditWithdraw))
            editStyle = kGmGoldEditWithdraw;
        FrCreate(frame, 0, kGmGoldSplitChildPrompt, CtlTextProc, uintptr_t(c->prompt), L"TxtPrompt");
        FrCreate(frame, 0x20000, kGmGoldSplitChildMax, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextEmpty)),
                 L"BtnMax");
        HFrame ok = FrCreate(frame, 0x24000, kGmGoldSplitChildOk, UiCtlButtonProc, uintptr_t(c->okCaption), L"BtnOk");
        // OK starts disabled and is enabled only once the edit reports a nonzero amount or Max is
        // pressed.
        FrEnable(ok, 0);
        FrCreate(frame, 0x22000, kGmGoldSplitChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 L"BtnCancel");
        // Made last: it reports its maximum while it is made, and the max
        // button must be there to show it.
        HFrame edit = FrCreate(frame, editStyle, kGmGoldSplitChildEdit, GmGoldEditCtlProc, 0, L"GoldEdit");
        if (FrIsValid(edit))
            FrSetFocus(edit);
        FrSetLayoutName(frame, L"GmGoldSplit");
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kGmGoldSplitChildEdit:
            if (n->code == kGmGoldEditNotifyValue.code) {
                // A change back to 0 disables OK again.
                FrEnable(Child(kGmGoldSplitChildOk), FrWParam(kGmGoldEditNotifyValue, n) ? 1 : 0);
            } else if (n->code == kGmGoldEditNotifyMax.code) {
                // The Max caption shows the new maximum as formatted gold.
                const uint16_t* amount = ItCliFormatGold(FrWParam(kGmGoldEditNotifyMax, n), 1);
                FrSend(Child(kGmGoldSplitChildMax), kCtlBtnSetEncoded, TextEncodeStringArgs(kTextMax, 10, amount, 0));
            } else if (n->code == kGmGoldEditNotifyBelowMin.code) {
                // Closes the dialog without notifying the parent, since no allowed amount remains.
                FrDestroy(frame);
            }
            return;
        case kGmGoldSplitChildMax:
            if (n->code == kCtlBtnNotifyClicked.code) {
                // kGmGoldEditToMax sets the amount without a value notification, so OK is enabled
                // here directly.
                FrSend(Child(kGmGoldSplitChildEdit), kGmGoldEditToMax);
                FrEnable(Child(kGmGoldSplitChildOk), 1);
            }
            return;
        case kGmGoldSplitChildOk:
            if (n->code == kCtlBtnNotifyClicked.code) {
                const uint32_t value = FrAsk(Child(kGmGoldSplitChildEdit), kGmGoldEditGetValue);
                const HFrame self = frame;
                // The parent's handler may destroy the dialog itself, so it is destroyed here only
                // if still valid.
                FrNotify(self, kGmGoldSplitNotifyChosen, value);
                if (FrIsValid(self))
                    FrDestroy(self);
            }
            return;
        case kGmGoldSplitChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        default:
            return;
        }
    }

    // The prompt at the top, the amount below it, the buttons along the
    // bottom with OK at the right.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Half the font height separates the prompt from the edit.
        const float s = FrGetFontHeight(frame) / 2;
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kGmGoldSplitChildPrompt), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
        FrRectInset(kFrDockTop, &rest, s);
        FrDock(Child(kGmGoldSplitChildEdit), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
        // Each button docks against the right of the remaining bottom strip, so OK ends up
        // rightmost, then Cancel, then Max, each at least 100 wide.
        for (int32_t id : {kGmGoldSplitChildOk, kGmGoldSplitChildCancel, kGmGoldSplitChildMax}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            FrDock(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &size);
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        const float s = FrGetFontHeight(frame) / 2;
        // With no available width the layout is measured at 400.
        const float width = m->availableWidth > 0 ? m->availableWidth : 400;
        FrRect rest = {0, 0, width, m->availableHeight};
        Vec2 stack{};
        FrDockMeasure(Child(kGmGoldSplitChildPrompt), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, &stack,
                      nullptr);
        FrRectInsetAccumulate(kFrDockTop, &rest, s, &stack);
        FrDockMeasure(Child(kGmGoldSplitChildEdit), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, &stack,
                      nullptr);
        FrRect row = {0, 0, width, m->availableHeight};
        Vec2 buttons{};
        for (int32_t id : {kGmGoldSplitChildOk, kGmGoldSplitChildCancel, kGmGoldSplitChildMax}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            FrDockMeasure(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &row, &buttons, &size);
        }
        // Wide enough for the wider of the text stack and the button row; as high as both plus the
        // gap.
        m->size->x = buttons.x > stack.x ? buttons.x : stack.x;
        m->size->y = stack.y + s + buttons.y;
    }

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
};

}  // namespace

uintptr_t GmGoldSplitProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlDefDialogProc;
        *r->style |= 0x30;
        return 0;
    }
    // Control codes go to the default procedure, so the dialog handles no control messages of its
    // own.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CGoldSplit>(m, w, l);
}
