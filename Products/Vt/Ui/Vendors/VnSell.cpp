/*
 * The page creates a help text, a hidden detail row, a disabled Sell button, an Exit button and a
 * player inventory pane. The pane's rows use VnSellItemProc, so each row shows quantity times unit
 * price. Selecting an item shows it in the detail row, whose quantity edit starts at the whole
 * stack. Sell either goes straight to a transaction or, for items that ask first, passes through a
 * yes/no box. A sale sets the pending flag; service value and close events then pass through
 * VnPendingOnEvent, after which the Sell button is re-evaluated.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"

// The merchant's sell page: the player's items with their sale prices, the
// selected item in a detail panel with a quantity (the whole stack to
// begin with) and the total, and the Sell button. Items the player may
// regret selling ask first.

namespace {

constexpr float kPageWidth = 600, kPageHeight = 420;

constexpr uint32_t kTextHelp = 1046, kTextSell = 1045, kTextExit = 967;
constexpr uint32_t kTextQuantity = 1044, kTextConfirm = 36303, kTextYes = 25, kTextNo = 26;
constexpr uint32_t kSoundSold = 144761;
constexpr uint32_t kQuantityEffects = 16;
constexpr uint32_t kNoEquipSlot = 9;
// Class flags of the items that ask before they are sold.
constexpr uint32_t kAskClassFlags = 0x10 | 0x20000;
constexpr uint32_t kConfirmStyle = 0x254000;

// Totals saturate at 32 bits: 250 items at 20000000 each would come to 5000000000 and are shown as
// 0xFFFFFFFF.
uint32_t Clamped(uint64_t gold) { return gold > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(gold); }

// ---- The rows ---------------------------------------------------------------

class CVnSellItem : public CVnItem {
public:
    void Update(uint32_t refresh) override {
        // The shared row update runs first, and the price is then recomputed for the stack it
        // leaves.
        VnItemUpdate(this, refresh);
        Price(refresh);
    }

    void Price(uint32_t refresh) {
        if (!item || !ItCliItemExists(item))
            return;
        const uint32_t stack = ItCliGetItemQuantity(item);
        uint32_t quantity = stack;
        if (HFrame edit = Child(kVnSellItemChildQuantity)) {
            // The maximum is set before the value so that the new stack bound applies. A refresh
            // resets the quantity to the whole stack. Otherwise the player's chosen quantity is
            // kept, re-clamped to the new stack by SetMax.
            FrSend(edit, kVnQuantitySetMax, stack);
            if (refresh)
                FrSend(edit, kVnQuantitySetValue, stack);
            else
                quantity = FrAsk(edit, kVnQuantityGetValue);
            // A single item needs no quantity, so the edit or the text shows only for stacks above
            // 1.
            FrShow(edit, stack > 1);
        } else if (HFrame text = Child(kVnSellItemChildQuantityText)) {
            FrShow(text, stack > 1);
            if (stack > 1)
                CtlTextSetText(text, TextEncodeStringArgs(kTextQuantity, 1, stack, 0));
        }
        // For example, a chosen quantity of 5 at a unit price of 12 shows 60.
        FrSend(Child(kVnItemChildGold), kGmGoldShow, Clamped(uint64_t(quantity) * VnSellUnitPrice(item)));
    }
};

uintptr_t SellItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnSellItem* row = VnItemMake<CVnSellItem>(m);
        FrCreate(m->frame, 0, kVnItemChildGold, GmGoldProc, 0, L"Gold");
        if (row->IsDetail()) {
            FrCreate(m->frame, 0, kVnSellItemChildQuantity, VnQuantityProc, 0, L"QuantityEdit");
        } else {
            HFrame text = FrCreate(m->frame, 0x20000, kVnSellItemChildQuantityText, CtlTextProc, 0, L"TxtQuantity");
            FrSend(text, kCtlTextSetEffects, kQuantityEffects);
        }
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        FrSetLayoutName(m->frame, row->IsDetail() ? L"VnSell-Item-Detail" : L"VnSell-Item");
        return 0;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // Price(0) keeps the quantity the player chose and only recomputes the total.
        if (n->childId == kVnSellItemChildQuantity && n->code == kVnQuantityNotifyValue.code)
            VnItemObject<CVnSellItem>(m)->Price(0);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnSellItem* row = VnItemObject<CVnSellItem>(m);
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        // The area right of the item is halved, with the quantity in the left half and the total
        // gold in the right half.
        const float half = (right.x1 - right.x0) / 2;
        HFrame quantity = row->Child(kVnSellItemChildQuantity);
        if (!quantity)
            quantity = row->Child(kVnSellItemChildQuantityText);
        VnPlace(quantity, {right.x0, right.y0, right.x0 + half, right.y1});
        VnPlace(row->Child(kVnItemChildGold), {right.x0 + half, right.y0, right.x1, right.y1});
        return 0;
    }
    case kVnItemGetQuantity.code: {
        HFrame edit = VnItemObject<CVnSellItem>(m)->Child(kVnSellItemChildQuantity);
        // Only the detail row has a quantity edit, so only the detail row answers this.
        ASSERT(edit && l);
        *FrLParam(kVnItemGetQuantity, l) = FrAsk(edit, kVnQuantityGetValue);
        return 0;
    }
    default:
        return VnItemProc(m, w, l);
    }
}

// ---- The page ---------------------------------------------------------------

class CVnSellPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnSell);
        VnPendingRegister(frame);
        FrCreate(frame, 0x40000, kVnSellChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)), L"TxtHelp");
        // The detail stays hidden and Sell stays disabled until an item is selected.
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnSellChildDetail, VnSellItemProc, 0,
                 L"ItemDetail");
        FrCreate(frame, 0x20000 | kFrStyleDisabled, kVnSellChildSell, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextSell)), L"BtnSell");
        FrCreate(frame, 0x20000, kVnSellChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        // The last field gives the pane's rows VnSellItemProc, so the list rows carry the sale
        // price.
        const VnPlayerInventoryParam pane = {0, nullptr, 0, VnSellItemProc};
        FrCreate(frame, 0, kVnSellChildInventory, VnPlayerInventoryProc, uintptr_t(&pane), L"PlayerInventory");
        FrSetLayoutName(frame, L"VnSell");
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnSellChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnSellChildSell:
            if (n->code == kCtlBtnNotifyClicked.code)
                SellPressed();
            break;
        case kVnSellChildInventory:
            // A double click on the item already selected, with no sale pending, sends the Sell
            // button a click, taking the same path as pressing it.
            if (n->code == kVnInventoryNotifySelected.code)
                Select(FrWParam(kVnInventoryNotifySelected, n));
            else if (n->code == kVnInventoryNotifyDoubleClick.code && selected && FrWParam(kVnInventoryNotifyDoubleClick, n) == selected &&
                     !Pending())
                FrSend(Child(kVnSellChildSell), kCtlBtnClick);
            break;
        case kVnSellChildConfirm:
            // Button 6 carries the Yes caption set in SellPressed; the No button leads to no call
            // here.
            if (n->code == kDlgMsgNotifyButton6.code)
                Sell();
            break;
        default:
            break;
        }
    }

    // Sellable: a selected item the merchant pays for, and no sale waiting.
    void UpdateSellButton() {
        FrEnable(Child(kVnSellChildSell), selected && !Pending() && VnSellUnitPrice(selected) != 0);
    }

    void Select(const uint32_t* item) {
        // An open question is dropped on any change of selection. Otherwise answering it would
        // sell the newly selected item instead of the one it names.
        if (HFrame box = Child(kVnSellChildConfirm))
            FrDestroy(box);
        HFrame detail = Child(kVnSellChildDetail);
        // A null pointer or item 0 clears the selection, hides the detail and disables Sell.
        if (item && *item) {
            selected = *item;
            UpdateSellButton();
            FrShow(detail, 1);
            FrSend(detail, kVnItemSetItem, &selected);
            return;
        }
        FrSend(detail, kVnItemForget);
        selected = 0;
        FrShow(detail, 0);
        FrEnable(Child(kVnSellChildSell), 0);
    }

    bool NeedsConfirmation(uint32_t item) const {
        // Items with custom text, an equip slot other than kNoEquipSlot, weapon sets or any of
        // kAskClassFlags ask before they are sold.
        return ItCliHasCustomText(item) || ItCliGetItemEquipSlot(item) != kNoEquipSlot ||
               ItCliGetItemWeaponSets(item) != 0 || (ItCliGetItemModel(item).flags & kAskClassFlags);
    }

    void SellPressed() {
        ASSERT(selected);
        // An item the client has no full description for is logged and not sold.
        if (!ItCliItemIsComplete(selected)) {
            LogPrintfA(2, "VnSellProc(): item %u is not described; not sold", selected);
            return;
        }
        if (!NeedsConfirmation(selected)) {
            Sell();
            return;
        }
        // A second press replaces the open question instead of stacking another box.
        if (HFrame old = Child(kVnSellChildConfirm))
            FrDestroy(old);
        const uint16_t* text = TextEncodeStringArgs(kTextConfirm, 10, ItCliGetItemName(selected, 255, 0), 0);
        // The box is a child with id kVnSellChildConfirm, so its button notification reaches
        // OnChildNotify.
        HFrame box = FrCreate(frame, kConfirmStyle, kVnSellChildConfirm, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
        FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
    }

    void Sell() {
        // The item may have gone while the question was open.
        if (!selected || !ItCliItemExists(selected))
            return;
        uint32_t quantity = 0;
        // The quantity comes from the detail row's edit, which is already clamped to the stack.
        FrSend(Child(kVnSellChildDetail), kVnItemGetQuantity, {}, &quantity);
        // The item is copied to a local so that transact gets its address. The expected total is
        // clamped the same way as the row's shown total.
        const uint32_t item = selected;
        VnGetServices()->transact(kVnSell, 0, 1, &item, &quantity,
                                  Clamped(uint64_t(quantity) * VnSellUnitPrice(item)), 0, nullptr, nullptr);
        // Pending() now reports true, and UpdateSellButton keeps Sell disabled for as long as the
        // bit stays set.
        pending.flags |= kVnPendingBit;
        // One sale at a time: the pending flag has room for one result.
        FrEnable(Child(kVnSellChildSell), 0);
    }

    // The list at the left, the detail at the right, the buttons below.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 100;
        VnPlace(Child(kVnSellChildHelp), {gap, h - 2 * line, w - gap, h - gap});
        // Here y grows upward, so the buttons sit in the row from gap to gap + line. Exit takes
        // the rightmost 100 units and Sell the 100 before it: at w = 600, Exit spans 494 to 594
        // and Sell spans 388 to 488.
        VnPlace(Child(kVnSellChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(Child(kVnSellChildSell), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        // The list and the detail share the band between the button row and the help text, split
        // at the middle with a gap between them.
        const float top = h - 2 * line - gap, bottom = 2 * gap + line;
        VnPlace(Child(kVnSellChildInventory), {gap, bottom, w / 2 - gap / 2, top});
        VnPlace(Child(kVnSellChildDetail), {w / 2 + gap / 2, bottom, w - gap, top});
    }

    // The page's design size: the window around it measures as its pages do.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPageWidth, kPageHeight}; }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // The record starts with the sell kind, the child id used for error boxes and the sound for a
    // completed sale.
    VnPending pending = {kVnSell, kVnSellChildError, kSoundSold};
    uint32_t selected = 0;
};

}  // namespace

// The unit price is the model's extra value passed through VnRoundPrice.
uint32_t VnSellUnitPrice(uint32_t item) { return VnRoundPrice(double(ItCliGetItemModel(item).extra)); }

uintptr_t VnSellItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return SellItemProc(m, w, l); }

uintptr_t VnSellProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventServiceValue.code || m->code == kChCliEventServiceClose.code) {
        CVnSellPage* page = UiCtlInstanceGetObject<CVnSellPage>(m);
        // The Sell button is re-evaluated only when the pending handler reports a result.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->UpdateSellButton();
        return 0;
    }
    // Other control codes get default processing; lower codes go to the page object.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnSellPage>(m, w, l);
}
