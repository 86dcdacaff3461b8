/*
 * Builds a scroll view whose frame list holds a heading and a sub-list of item rows for each bag
 * in cycle order: equipped first, then carried bags 0 to 4. The page's row procedure makes the
 * rows. Fill reads the whole inventory once at creation. After that, the item client's placed,
 * removed, equipped, unequipped and changed events add, remove or re-filter single rows. One
 * selection (a bag and an item) is kept across these changes, and MoveSelection finds another
 * shown row when the selected one goes or its bag is switched off. The page is told of additions,
 * selections and double clicks.
 */
#include "VnLocal.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"

// The pane of the player's own items in the selling and customising pages.
// It mirrors the inventory from the item client's events after its first
// fill; rows the page's filter hides stay in their lists, so that a later
// change can show them.

namespace {

// The order in which the selection walks the bags; CycleIndex gives a bag's position in it:
// equipped is 0 and bag b is b + 1.
const uint32_t kCycle[] = {kVnBagEquipped, 0, 1, 2, 3, 4};
constexpr uint32_t kBags = 6;
// Only positions below this are carried bags; placement events and CarriedRow ignore the rest.
constexpr uint32_t kCarriedBags = 5;
// CarriedRow treats any equip slot other than kNoEquipSlot as equipped.
constexpr uint32_t kEquipSlots = 9, kNoEquipSlot = 9;
// Items whose model type code is this get no row in Add.
constexpr uint32_t kNeverListedClass = 6;
constexpr uint32_t kTextEquipped = 1042, kTextEmptyBag = 1041, kTextGold = 1043;
constexpr uint32_t kGoldTextColour = 0xFFFFEAB8u;
constexpr uint32_t kHeadingStyle = 0xA4000;
// selectedBag's value while nothing is selected.
constexpr int32_t kNoSelection = -1;

uint32_t CycleIndex(uint32_t bag) { return bag == kVnBagEquipped ? 0 : bag + 1; }
// Wraps around: NextBag(4) is equipped, and PrevBag(equipped) is 4 since (0 + 6 - 1) % 6 is 5.
uint32_t NextBag(uint32_t bag) { return kCycle[(CycleIndex(bag) + 1) % kBags]; }
uint32_t PrevBag(uint32_t bag) { return kCycle[(CycleIndex(bag) + kBags - 1) % kBags]; }

// False before the player's inventory exists, so events for any inventory are dropped until then.
bool OwnInventory(uint32_t inventory) {
    return ItCliHasPlayerInventory() && inventory == ItCliGetPlayerInventoryId();
}

class CVnPlayerInventory : public UiClassWindow {
public:
    // The selector must exist before ShowBag reads its switches, and the sub-lists must exist
    // before ShowBag and Fill use them.
    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const VnPlayerInventoryParam*>(create[0]);
        ASSERT(param && param->rowProc);
        for (uint32_t code : {kItCliEventItemPlaced.code, kItCliEventEquipped.code, kItCliEventItemRemoved.code,
                              kItCliEventUnequipped.code, kItCliEventItemChanged.code})
            FrRegisterBroadcast(frame, code);
        filter = param->filter;
        filterData = param->filterData;
        rowProc = param->rowProc;
        HFrame goldText = FrCreate(frame, 0x10000, kVnInventoryChildGoldText, CtlTextProc,
                                   uintptr_t(TextEncodeString(kTextGold)), L"TxtGold");
        FrSend(goldText, kCtlTextSetColour, &kGoldTextColour);
        FrCreate(frame, kGmGoldNoDrag | kGmGoldCarried, kVnInventoryChildGold, GmGoldProc, 0, L"GoldInv");
        FrCreate(frame, param->selectorStyle, kVnInventoryChildBags, VnBagSelectProc, 0, L"BagSelect");
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kVnInventoryChildList, UiCtlScrollViewProc, 0, L"ListItems");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        HFrame list = List();
        // Headings and sub-lists are added in cycle order, so the pane lists the equipped items
        // first.
        for (uint32_t bag : kCycle) {
            CtlFrameListAddItem(list, VnInventoryHeadingId(bag), {kHeadingStyle, UiHeadingTextProc, 0});
            CtlFrameListAddItem(list, VnInventoryListId(bag), {0, CtlFrameListProc, 0});
        }
        // Bags start shown or hidden by their switches; with nothing filled yet, no selection is
        // made here.
        for (uint32_t bag : kCycle)
            ShowBag(bag, SwitchedOn(bag));
        // With the selection still empty, Add selects the first shown row of a switched-on bag as
        // items arrive.
        Fill();
        FrSetLayoutName(frame, L"VnPlayerInventory");
    }

    void Fill() {
        // Before the inventory exists the pane stays empty and fills only from later events.
        if (!ItCliHasPlayerInventory())
            return;
        const uint32_t inventory = ItCliGetPlayerInventoryId();
        // Equip slots 0 to 8; an empty slot returns 0 and is skipped.
        for (uint32_t slot = 0; slot < kEquipSlots; ++slot) {
            uint32_t shown = 0;
            if (uint32_t item = ItCliGetEquippedItem(inventory, slot, &shown))
                Add(kVnBagEquipped, item);
        }
        // The same array is reused for each carried bag; zero entries are empty slots.
        Array<uint32_t> items(16);
        for (uint32_t bag = 0; bag < kCarriedBags; ++bag) {
            ItCliGetBagContents(bag, &items);
            for (uint32_t item : items)
                if (item)
                    Add(bag, item);
        }
    }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kVnInventoryChildList));
        ASSERT(list);
        return list;
    }
    HFrame SubList(uint32_t bag) const { return CtlFrameListGetItem(List(), VnInventoryListId(bag)); }
    HFrame Heading(uint32_t bag) const { return CtlFrameListGetItem(List(), VnInventoryHeadingId(bag)); }
    // Rows are keyed by item id within their bag's sub-list, so an item has at most one row per
    // bag.
    HFrame Row(uint32_t bag, uint32_t item) const { return CtlFrameListGetItem(SubList(bag), int32_t(item)); }
    bool RowShown(uint32_t bag, uint32_t item) const {
        HFrame row = Row(bag, item);
        return row && FrIsShown(row);
    }
    // Asks the bag selector whether the bag's switch is on; FindIn skips bags whose switch is off.
    bool SwitchedOn(uint32_t bag) const {
        uint32_t on = 0;
        FrSend(FrGetChild(frame, kVnInventoryChildBags), kVnBagSelectGetChecked, bag, &on);
        return on != 0;
    }

    void Add(uint32_t bag, uint32_t item) {
        if (ItCliGetItemModel(item).typeCode == kNeverListedClass)
            return;
        HFrame list = SubList(bag);
        // An item placed again in the same bag replaces its row, so the id is never listed twice.
        if (Row(bag, item))
            FrSend(list, kCtlFrameListRemove, int32_t(item));
        const uint32_t id = item;
        // The row procedure gets a pointer to the item id as its creation parameter.
        HFrame row = CtlFrameListAddItem(list, int32_t(item), {0, rowProc, uintptr_t(&id)});
        // A filter that returns true hides the row but keeps it, so OnItemChanged can show it
        // later.
        if (filter && filter(item, filterData))
            CtlFrameListShowItem(list, int32_t(item), 0);
        // The heading is updated after the filter so that a bag whose rows are all hidden reads as
        // empty.
        UpdateHeading(bag);
        // A row made again for the selected item keeps the selected look.
        if (selectedItem == item && selectedBag == int32_t(bag))
            FrSend(row, kVnItemSelected);
        else if (!selectedItem && SwitchedOn(bag) && RowShown(bag, item))
            Select(bag, item);
        // The page hears of every added row, hidden or not.
        FrNotify(frame, kVnInventoryNotifyAdded, item);
    }

    void Remove(uint32_t bag, uint32_t item) {
        if (!Row(bag, item))
            return;
        // The selection leaves the row before the row is removed, so selectedItem doesn't name a
        // removed row.
        if (selectedItem == item && selectedBag == int32_t(bag))
            MoveSelection();
        // Moving may have found nothing but this row.
        if (selectedItem == item && selectedBag == int32_t(bag))
            Select(0, 0);
        FrSend(SubList(bag), kCtlFrameListRemove, int32_t(item));
        UpdateHeading(bag);
    }

    // The equipped heading is fixed; a bag's heading is its bag's name,
    // marked empty while no row of it shows; a slot without a bag item
    // keeps what its heading shows.
    void UpdateHeading(uint32_t bag) {
        HFrame heading = Heading(bag);
        if (bag == kVnBagEquipped) {
            CtlTextSetText(heading, TextEncodeString(kTextEquipped));
            return;
        }
        // A missing or incomplete bag item leaves the heading as it was.
        const uint32_t bagItem = ItCliHasPlayerInventory() ? ItCliGetBagItem(bag) : 0;
        if (!bagItem || !ItCliItemIsComplete(bagItem))
            return;
        const uint16_t* name = ItCliGetItemName(bagItem, 2, 0);
        HFrame shown = 0;
        // First with no start item finds any shown row; when none is found, the empty-bag text
        // shows with the bag's name inserted.
        CtlFrameListFindShownItem(SubList(bag), kCtlFrameListFirst, 0, &shown, nullptr);
        CtlTextSetText(heading, shown ? name : TextEncodeStringArgs(kTextEmptyBag, 10, name, 0));
    }

    void ShowBag(uint32_t bag, bool show) {
        // Heading and sub-list are shown or hidden together.
        CtlFrameListShowItem(List(), VnInventoryHeadingId(bag), show);
        CtlFrameListShowItem(List(), VnInventoryListId(bag), show);
        if (show) {
            UpdateHeading(bag);
            // Showing a bag may give a selection when none was held; hiding the selected bag moves
            // the selection elsewhere or clears it.
            if (!selectedItem)
                MoveSelection();
        } else if (selectedItem && selectedBag == int32_t(bag)) {
            MoveSelection();
            if (selectedItem && selectedBag == int32_t(bag))
                Select(0, 0);
        }
    }

    void Select(uint32_t bag, uint32_t item) {
        // Reselecting the current row, or clearing with nothing selected, does nothing and sends
        // no notification.
        if (item == selectedItem && (!item || selectedBag == int32_t(bag)))
            return;
        if (selectedItem)
            if (HFrame old = Row(uint32_t(selectedBag), selectedItem))
                FrSend(old, kVnItemDeselected);
        if (!item) {
            selectedBag = kNoSelection;
            selectedItem = 0;
            // When cleared, the page is notified without an item word.
            FrNotify(frame, kVnInventoryNotifySelected);
            return;
        }
        selectedBag = int32_t(bag);
        selectedItem = item;
        HFrame row = Row(bag, item);
        ASSERT(row);
        FrSend(row, kVnItemSelected);
        // The row's item word is fetched into a member, so the pointer sent to the page stays
        // valid after this call returns.
        FrSend(row, kVnItemGetItem, {}, &selectedWord);
        FrNotify(frame, kVnInventoryNotifySelected, &selectedWord);
    }

    // Forward from the selected row through the switched-on bags up to the
    // end of the cycle; with a selection, then backward from it around the
    // whole cycle; else none.
    void MoveSelection() {
        // Trace with item 5 selected in bag 1: After in bag 1, then First in bags 2, 3 and 4; then
        // Before in bag 1, then Last in bag 0, equipped, 4, 3 and 2; finding nothing clears the
        // selection. Without a selection only the forward pass runs, First from equipped through
        // bag 4, and finding nothing keeps the empty selection.
        const bool had = selectedItem != 0;
        const uint32_t from = had ? uint32_t(selectedBag) : kVnBagEquipped;
        uint32_t relation = had ? kCtlFrameListAfter : kCtlFrameListFirst;
        uint32_t bag = from;
        do {
            if (FindIn(bag, relation))
                return;
            relation = kCtlFrameListFirst;
            bag = NextBag(bag);
        } while (bag != kVnBagEquipped);
        if (!had)
            return;
        relation = kCtlFrameListBefore;
        bag = from;
        do {
            if (FindIn(bag, relation))
                return;
            relation = kCtlFrameListLast;
            bag = PrevBag(bag);
        } while (bag != from);
        Select(0, 0);
    }
    bool FindIn(uint32_t bag, uint32_t relation) {
        if (!SwitchedOn(bag))
            return false;
        // After and Before are relative to selectedItem, so they only apply in the bag that holds
        // it.
        const bool mine = selectedItem && selectedBag == int32_t(bag);
        if ((relation == kCtlFrameListAfter || relation == kCtlFrameListBefore) && !mine)
            return false;
        HFrame found = 0;
        int32_t id = 0;
        // The found row's id is its item id.
        CtlFrameListFindShownItem(SubList(bag), relation, int32_t(selectedItem), &found, &id);
        if (!found)
            return false;
        Select(bag, uint32_t(id));
        return true;
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kVnInventoryChildBags) {
            // The bag switches show or hide their bag; other selector notifications are ignored.
            if (n->code == kVnBagSelectNotifyOn.code || n->code == kVnBagSelectNotifyOff.code)
                ShowBag(FrWParam(kVnBagSelectNotifyOn, n), n->code == kVnBagSelectNotifyOn.code);
            return;
        }
        if (n->childId != kVnInventoryChildList || n->code != kCtlFrameListNotifyItem.code)
            return;
        // Row notifications arrive wrapped twice: the outer note names the sub-list that sent it,
        // and the inner one names the row with its own code.
        const CtlFrameListNote* outer = FrWParam(kCtlFrameListNotifyItem, n);
        if (!outer || outer->code != kCtlFrameListNotifyItem.code)
            return;
        const int32_t listId = outer->childId;
        // Sub-list ids run from 7 (equipped) to 12 (bag 4); 7 maps to equipped and the others to
        // id minus 8, so 10 is bag 2.
        if (listId < VnInventoryListId(kVnBagEquipped) || listId > VnInventoryListId(4))
            return;
        const uint32_t bag = listId == VnInventoryListId(kVnBagEquipped) ? kVnBagEquipped : uint32_t(listId - 8);
        const CtlFrameListNote* inner = FrWParam(kCtlFrameListNotifyItem, outer);
        if (!inner)
            return;
        // A click selects the row; a double click only tells the page the item id and leaves the
        // selection alone.
        if (inner->code == kVnItemNotifyClick.code)
            Select(bag, uint32_t(inner->childId));
        else if (inner->code == kVnItemNotifyDoubleClick.code)
            FrNotify(frame, kVnInventoryNotifyDoubleClick, uint32_t(inner->childId));
    }

    // Only items in the carried bags have rows that the page may ask for.
    HFrame CarriedRow(uint32_t item) const {
        // Zero, unknown and equipped items have no carried row, and the bag position must also be
        // a carried bag.
        if (!item || !ItCliItemExists(item) || ItCliGetItemEquipSlot(item) != kNoEquipSlot)
            return 0;
        const uint32_t bag = ItCliGetItemBagPosition(item);
        return bag < kCarriedBags ? Row(bag, item) : 0;
    }

    void OnPlaced(const ItCliPlaceEvent& e) {
        // Positions at or past kCarriedBags are ignored; equipped items arrive through their own
        // events.
        if (OwnInventory(e.inventory) && e.position < kCarriedBags)
            Add(e.position, e.item);
    }
    void OnRemoved(const ItCliPlaceEvent& e) {
        if (OwnInventory(e.inventory) && e.position < kCarriedBags)
            Remove(e.position, e.item);
    }
    void OnEquipped(const ItCliEquipEvent& e) {
        if (OwnInventory(e.inventory))
            Add(kVnBagEquipped, e.item);
    }
    void OnUnequipped(const ItCliEquipEvent& e) {
        if (OwnInventory(e.inventory))
            Remove(kVnBagEquipped, e.item);
    }
    // Re-applies the filter: a row that now passes shows again and one that now fails is hidden;
    // equipped rows are not re-filtered.
    void OnItemChanged(uint32_t item) {
        if (CarriedRow(item)) {
            const uint32_t bag = ItCliGetItemBagPosition(item);
            CtlFrameListShowItem(SubList(bag), int32_t(item), !(filter && filter(item, filterData)));
        }
    }

    // The gold and the switches on top, the list below.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Example: client 300 by 400, selector measured 120 by 24, label 40 wide. The strip spans
        // 376 to 400, with the selector at 0 to 120, the label at 128 to 168 and the gold at 172
        // to 300, and the list takes 0 to 372.
        const float w = r->clientWidth, h = r->clientHeight;
        Vec2 bags{}, text{};
        FrMeasure(&bags, FrGetChild(frame, kVnInventoryChildBags), {0, 0});
        FrMeasure(&text, FrGetChild(frame, kVnInventoryChildGoldText), {0, 0});
        const float top = h - bags.y;
        VnPlace(FrGetChild(frame, kVnInventoryChildBags), {0, top, bags.x, h});
        VnPlace(FrGetChild(frame, kVnInventoryChildGoldText), {bags.x + 8, top, bags.x + 8 + text.x, h});
        VnPlace(FrGetChild(frame, kVnInventoryChildGold), {bags.x + 12 + text.x, top, w, h});
        VnPlace(FrGetChild(frame, kVnInventoryChildList), {0, 0, w, top - 4});
    }

    // Taken from the creation parameter; a true result from filter hides the item's row.
    VnInventoryFilter filter = nullptr;
    uint32_t filterData = 0;
    FrProc rowProc = nullptr;
    int32_t selectedBag = kNoSelection;
    // 0, with selectedBag at kNoSelection, while nothing is selected.
    uint32_t selectedItem = 0;
    uint32_t selectedWord = 0;  // what the page's notification points at
};

}  // namespace

// Heading ids 0 to 5 and list ids 7 to 12 follow the cycle order, so a heading and a list never
// share an id in the outer list.
int32_t VnInventoryHeadingId(uint32_t bag) { return bag == kVnBagEquipped ? 0 : int32_t(bag) + 1; }
int32_t VnInventoryListId(uint32_t bag) { return bag == kVnBagEquipped ? 7 : int32_t(bag) + 8; }

uintptr_t VnPlayerInventoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The page's queries for a carried item's row, or for whether that row shows. Both write
    // through the lParam pointer and return 0, and both answer 0 for items without a carried row.
    case kVnInventoryFindRow.code:
        ASSERT(l);
        *FrLParam(kVnInventoryFindRow, l) = UiCtlInstanceGetObject<CVnPlayerInventory>(m)->CarriedRow(FrWParam(kVnInventoryFindRow, w));
        return 0;
    case kVnInventoryIsShown.code: {
        ASSERT(l);
        HFrame row = UiCtlInstanceGetObject<CVnPlayerInventory>(m)->CarriedRow(FrWParam(kVnInventoryIsShown, w));
        *FrLParam(kVnInventoryIsShown, l) = row && FrIsShown(row) ? 1 : 0;
        return 0;
    }
    // Item events with a null payload are dropped before they reach the pane.
    case kItCliEventItemPlaced.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemPlaced, w))
            UiCtlInstanceGetObject<CVnPlayerInventory>(m)->OnPlaced(*e);
        return 0;
    case kItCliEventItemRemoved.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemRemoved, w))
            UiCtlInstanceGetObject<CVnPlayerInventory>(m)->OnRemoved(*e);
        return 0;
    case kItCliEventEquipped.code:
        if (const ItCliEquipEvent* e = FrWParam(kItCliEventEquipped, w))
            UiCtlInstanceGetObject<CVnPlayerInventory>(m)->OnEquipped(*e);
        return 0;
    case kItCliEventUnequipped.code:
        if (const ItCliEquipEvent* e = FrWParam(kItCliEventUnequipped, w))
            UiCtlInstanceGetObject<CVnPlayerInventory>(m)->OnUnequipped(*e);
        return 0;
    case kItCliEventItemChanged.code:
        if (const uint32_t* item = FrWParam(kItCliEventItemChanged, w))
            UiCtlInstanceGetObject<CVnPlayerInventory>(m)->OnItemChanged(*item);
        return 0;
    default:
        break;
    }
    // Control codes not handled above go to the default procedure; the rest reach the pane object.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnPlayerInventory>(m, w, l);
}
