/*
 * Builds the customiser page and its item rows. The page creates a filtered player inventory, and
 * both its rows and the single detail row use CustomizeItemProc. Picking a row sends its item to
 * the detail, which checks gold, price and customizability and notifies the page, and the page
 * enables or disables the Customize button from that. A click sends one transaction and sets the
 * pending bit. VnCustomizeProc passes the later service events to VnPendingOnEvent, and any result
 * makes the page re-read the detail's state to set the button again.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"

// The customiser's page: the player's items that can carry a
// customisation or already do, the customised ones greyed, the selected
// one with the price, and the request.

namespace {

constexpr float kPageWidth = 600, kPageHeight = 420;

constexpr uint32_t kTextHelp = 978, kTextCustomize = 977, kTextExit = 967, kTextCustomized = 979;
constexpr uint32_t kSoundCustomized = 144762;
constexpr uint32_t kCustomizableClass = 0x2000000;
constexpr uint32_t kNameGrey = 0xFFA0A0A0u, kNamePlain = 0xFFF0F0F0u;

// Without a player inventory the carried gold counts as 0, so any price above 0 fails the gold
// test in Check.
uint32_t CarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }
// True only for a nonzero item that exists, is fully described and carries custom text. The greyed
// name, the customised mark and VnCustomizeFilter all depend on it.
bool Customized(uint32_t item) {
    return item && ItCliItemExists(item) && ItCliItemIsComplete(item) && ItCliHasCustomText(item);
}

// ---- The rows ---------------------------------------------------------------

class CVnCustomizeItem : public CVnItem {
public:
    // Runs the shared row update first, then greys the name and shows the mark for a customised
    // item. Only list rows have the mark child, so the detail skips that part. Ending with Check
    // passes the refresh flag on.
    void Update(uint32_t refresh) override {
        VnItemUpdate(this, refresh);
        const bool done = Customized(item);
        const uint32_t colour = done ? kNameGrey : kNamePlain;
        FrSend(Child(kVnItemChildName), kCtlTextMlSetColour, &colour);
        if (HFrame mark = Child(kVnCustomizeItemChildCustomized)) {
            FrShow(mark, done);
            if (done)
                CtlTextSetText(mark, TextEncodeString(kTextCustomized));
        }
        Check(refresh);
    }

    // A new item is told to the page whatever the last one was: its button
    // follows the item now shown.
    void Check(uint32_t refresh) {
        // All of these must hold: a nonzero item that exists, carried gold at least the price, and
        // an item the client reports as customizable. With price 500 and 499 gold carried, can is
        // 0.
        const uint32_t can = item && ItCliItemExists(item) && CarriedGold() >= price && ItCliIsItemCustomizable(item);
        if (refresh || can != customizable) {
            customizable = can;
            // Only the detail row notifies. List rows keep the value but send nothing, so the page
            // hears only about the item shown in detail.
            if (IsDetail())
                FrNotify(frame, kVnCustomizeItemNotifyCustomizable, customizable);
        }
    }

    // Last result of Check, 0 or 1. The page reads it through kVnCustomizeItemGetCustomizable
    // after a result.
    uint32_t customizable = 0;
    // Gold price that Check tests against. It is 0 until kVnCustomizeItemSetPrice arrives, so
    // until then every item passes the gold test.
    uint32_t price = 0;
};

uintptr_t CustomizeItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnCustomizeItem* row = VnItemMake<CVnCustomizeItem>(m);
        // The detail gets a gold display for the price, and each list row gets a mark for
        // customised items. A row has one or the other, never both.
        if (row->IsDetail()) {
            FrCreate(m->frame, 0x20000, kVnItemChildGold, GmGoldProc, 0, L"Gold");
        } else {
            HFrame mark = FrCreate(m->frame, 0x28000, kVnCustomizeItemChildCustomized, CtlTextProc, 0, L"TxtCustomized");
            FrSetPriority(mark, 2);
        }
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        FrSetLayoutName(m->frame, row->IsDetail() ? L"VnCustomize-Item-Detail" : L"VnCustomize-Item");
        // Every row registers for the carried-gold broadcast, so a change in the player's gold
        // rechecks each row.
        FrRegisterBroadcast(m->frame, kItCliEventGoldCarried.code);
        return 0;
    }
    // Stores the price, shows it in the gold child when there is one, and rechecks without forcing
    // a notification, so the page only hears if the result changed.
    case kVnCustomizeItemSetPrice.code: {
        CVnCustomizeItem* row = VnItemObject<CVnCustomizeItem>(m);
        row->price = FrWParam(kVnCustomizeItemSetPrice, w);
        if (HFrame gold = row->Child(kVnItemChildGold))
            FrSend(gold, kGmGoldShow, row->price);
        row->Check(0);
        return 0;
    }
    case kVnCustomizeItemGetCustomizable.code:
        // The caller passes, in lparam, a pointer to receive the value; a null pointer trips the
        // assert.
        ASSERT(l);
        *FrLParam(kVnCustomizeItemGetCustomizable, l) = VnItemObject<CVnCustomizeItem>(m)->customizable;
        return 0;
    case kItCliEventGoldCarried.code:
        // The row rechecks before the shared handler also gets the broadcast.
        VnItemObject<CVnCustomizeItem>(m)->Check(0);
        return VnItemProc(m, w, l);
    case kFrCodeLaidOut.code: {
        CVnCustomizeItem* row = VnItemObject<CVnCustomizeItem>(m);
        FrRect right{};
        // VnItemPlace lays out the shared children and returns the area left on the right. The
        // gold and the mark both go there; a row has only one of them, so they never overlap.
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        VnPlace(row->Child(kVnItemChildGold), right);
        VnPlace(row->Child(kVnCustomizeItemChildCustomized), right);
        return 0;
    }
    default:
        return VnItemProc(m, w, l);
    }
}

// ---- The page ---------------------------------------------------------------

class CVnCustomizePage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        // The open record must be of the customise kind. Its value is the single price used for
        // every item on this page.
        ASSERT(record && record->kind == kVnCustomize);
        price = record->value;
        // Registering for the service events lets VnCustomizeProc see the answer to a Customize
        // request.
        VnPendingRegister(frame);
        FrCreate(frame, 0x40000, kVnCustomizeChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)),
                 L"TxtHelp");
        // The detail starts hidden and the button disabled, because nothing is selected until the
        // inventory reports a selection.
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnCustomizeChildDetail, VnCustomizeItemProc, 0,
                 L"ItemDetail");
        FrCreate(frame, 0x20000 | kFrStyleDisabled, kVnCustomizeChildCustomize, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextCustomize)), L"BtnCustomize");
        FrCreate(frame, 0x20000, kVnCustomizeChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        // The equipped items show from the start: worn things are what
        // players customise most.
        const VnPlayerInventoryParam pane = {kVnBagSelectEquippedOn, VnCustomizeFilter, 0, VnCustomizeItemProc};
        FrCreate(frame, 0, kVnCustomizeChildInventory, VnPlayerInventoryProc, uintptr_t(&pane), L"PlayerInventory");
        FrSetLayoutName(frame, L"VnCustomize");
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnCustomizeChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnCustomizeChildCustomize:
            if (n->code == kCtlBtnNotifyClicked.code)
                Customize();
            break;
        case kVnCustomizeChildDetail:
            // While a request waits the button stays off: the pending flag
            // has room for one result.
            if (n->code == kVnCustomizeItemNotifyCustomizable.code && !Pending())
                FrEnable(Child(kVnCustomizeChildCustomize), n->wparam ? 1 : 0);
            break;
        case kVnCustomizeChildInventory:
            // A double click counts only on the item already selected and only while no request
            // waits. It clicks the button, so it goes through the same notification path as a
            // press.
            if (n->code == kVnInventoryNotifySelected.code)
                Select(FrWParam(kVnInventoryNotifySelected, n));
            else if (n->code == kVnInventoryNotifyDoubleClick.code && selected && FrWParam(kVnInventoryNotifyDoubleClick, n) == selected &&
                     !Pending())
                FrSend(Child(kVnCustomizeChildCustomize), kCtlBtnClick);
            break;
        default:
            break;
        }
    }

    // A null pointer or item 0 clears the selection. Otherwise the price is sent before the item,
    // so the detail already holds this page's price when it receives the item.
    void Select(const uint32_t* item) {
        HFrame detail = Child(kVnCustomizeChildDetail);
        if (item && *item) {
            selected = *item;
            FrSend(detail, kVnCustomizeItemSetPrice, price);
            FrSend(detail, kVnItemSetItem, &selected);
            FrShow(detail, 1);
            return;
        }
        // Clearing tells the detail to drop its item, hides it and turns the button off directly.
        FrSend(detail, kVnItemForget);
        selected = 0;
        FrShow(detail, 0);
        FrEnable(Child(kVnCustomizeChildCustomize), 0);
    }

    // Needs a selection. The item is copied to a local so the transaction gets a pointer to a
    // single item id. Setting the pending bit keeps later detail notifications from turning the
    // button back on until VnPendingOnEvent clears the bit.
    void Customize() {
        ASSERT(selected);
        const uint32_t item = selected;
        VnGetServices()->transact(kVnCustomize, price, 1, &item, nullptr, 0, 0, nullptr, nullptr);
        FrEnable(Child(kVnCustomizeChildCustomize), 0);
        pending.flags |= kVnPendingBit;
    }

    // After a result the button follows the detail as it is now.
    void AfterResult() {
        uint32_t can = 0;
        // The query writes through the lparam pointer into can. With no selection the button stays
        // off whatever the detail holds.
        FrSend(Child(kVnCustomizeChildDetail), kVnCustomizeItemGetCustomizable, {}, &can);
        FrEnable(Child(kVnCustomizeChildCustomize), selected && can ? 1 : 0);
    }

    // Places the help band across the bottom and Exit and Customize, 100 wide each, at the top
    // right. The inventory takes the left half and the detail the right half between them. With w
    // = 600, h = 420 and a font 15 high, line is 24. Exit then spans x 494 to 594 and Customize
    // 388 to 488, both at y 6 to 30. The two halves run from y 36 to 366: inventory x 6 to 297,
    // detail 303 to 594.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 100;
        VnPlace(Child(kVnCustomizeChildHelp), {gap, h - 2 * line, w - gap, h - gap});
        VnPlace(Child(kVnCustomizeChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(Child(kVnCustomizeChildCustomize), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        const float top = h - 2 * line - gap, bottom = 2 * gap + line;
        VnPlace(Child(kVnCustomizeChildInventory), {gap, bottom, w / 2 - gap / 2, top});
        VnPlace(Child(kVnCustomizeChildDetail), {w / 2 + gap / 2, bottom, w - gap, top});
    }

    // The page asks for a fixed 600 by 420 whatever space is offered.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPageWidth, kPageHeight}; }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // True from Customize until VnPendingOnEvent handles the matching service event.
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Names this page's vendor kind, the child id for its error dialog and the sound played on
    // success. VnPendingOnEvent reads and clears its flag.
    VnPending pending = {kVnCustomize, kVnCustomizeChildError, kSoundCustomized};
    uint32_t price = 0;
    uint32_t selected = 0;
};

}  // namespace

// Returns 0 to keep an item and 1 to leave it out. An item must exist and its model must carry the
// customisable class flag; of those, only items already customised or customizable now are kept.
uint32_t VnCustomizeFilter(uint32_t item, uint32_t) {
    if (!ItCliItemExists(item) || !(ItCliGetItemModel(item).flags & kCustomizableClass))
        return 1;
    return Customized(item) || ItCliIsItemCustomizable(item) ? 0 : 1;
}

// The row procedure used by the page's inventory pane and by its detail row.
uintptr_t VnCustomizeItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return CustomizeItemProc(m, w, l); }

uintptr_t VnCustomizeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Service events go to the pending logic and stop here. kVnResultNone means the event was not
    // this page's answer; any other result resets the button.
    if (m->code == kChCliEventServiceValue.code || m->code == kChCliEventServiceClose.code) {
        CVnCustomizePage* page = UiCtlInstanceGetObject<CVnCustomizePage>(m);
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->AfterResult();
        return 0;
    }
    // Codes from kFrFirstControlCode upward get the default handling; lower codes go to the page
    // object.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnCustomizePage>(m, w, l);
}
