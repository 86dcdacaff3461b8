/*
 * Hosts the Inventory window, which keeps at most one bag pane open and records its bag in
 * openBag. Only Toggle and SwitchTo change openBag, and Open changes it through Toggle. Each
 * change tells the bag bar which bag is open and requests a new layout. OnSizeChanged and
 * OnMeasure handle the same children in the same order (hero selector, divider, equipment, bag
 * bar, then the open pane), so the measured size matches the layout. Key actions, bag-bar clicks
 * and hovers, item broadcasts and the window's own codes all end in these steps.
 */
#include "FrCodes.h"
#include "InvBag.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "GmAgentName.h"
#include "GmPosseRoster.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>

// The Inventory window: hero selector, equipment pane and bag bar stacked
// from the top, and below them the pane of the one open bag. The bag bar,
// the equipment pane and the hero selector are controls of their own; the
// window only places them and passes on what they report.

namespace {

// Key actions registered in OnCreate: action 178 opens bag 0, and so on up to 181 for bag 3.
constexpr uint32_t kOpenBagActionFirst = 178, kOpenBagActionLast = 181;
constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kResultWithdraw = 5;
constexpr uint32_t kCaptionText = 849, kCaptionOfText = 51772;

// The item installed as a bag, only for bags 0 to 4 and only once the inventory exists. Otherwise
// it is 0, which Toggle and SwitchTo treat as a bag that cannot open.
uint32_t BagItem(uint32_t bag) { return InvHasInventory() && bag <= 4 ? ItCliGetBagItem(bag) : 0; }

class CInventory : public UiClassWindow {
public:
    // The child id of the open pane equals its bag number, or this is kInvNoBag.
    uint32_t openBag = kInvNoBag;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // A nonzero answer to the notify means all bags are open. Hover switching and the open and
    // toggle codes then do nothing, and OnCreate opens the equipment bag.
    bool AllBagsOpen() { return FrNotify(frame, kInvNotifyAskAllBags) != 0; }
    void Relayout() {
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }
    // Destroys the open pane first. Asking for the open bag, or for a bag with no item, leaves no
    // bag open. Otherwise a pane hidden during a drag is shown again or a new one is made, and the
    // bag is stored as bag + 1. Example: toggling bag 2 while bag 2 is open closes it, and
    // toggling bag 3 then opens it and stores 4.
    void Toggle(uint32_t bag) {
        if (openBag != kInvNoBag)
            if (HFrame pane = Child(int32_t(openBag)))
                FrDestroy(pane);
        if (bag == openBag || !BagItem(bag)) {
            openBag = kInvNoBag;
            FrSend(Child(kInvChildBagBar), kInvBagsOpened, kInvNoBag);
            Relayout();
            return;
        }
        openBag = bag;
        FrSend(Child(kInvChildBagBar), kInvBagsOpened, bag);
        Relayout();
        if (HFrame kept = Child(int32_t(bag)))
            FrShow(kept, 1);
        else
            FrCreate(frame, kChildStyle, int32_t(bag), InvBagProc, bag, nullptr);
        FrNotify(frame, kInvNotifyBagOpened, bag);
        PrSetNumber(kInvPrefBag, bag + 1);
    }
    // Calls Toggle only for a different bag, because Toggle on the open bag would close it.
    void Open(uint32_t bag) {
        if (bag != openBag)
            Toggle(bag);
    }
    // A drag rests on a bag button: the pane it may have started from is
    // hidden, not destroyed, until the drag ends.
    void SwitchTo(uint32_t bag) {
        if (bag == openBag || !BagItem(bag) || AllBagsOpen())
            return;
        if (openBag != kInvNoBag)
            if (HFrame pane = Child(int32_t(openBag)))
                FrShow(pane, 0);
        // Clearing openBag before Toggle keeps Toggle from destroying the hidden pane, which the
        // drag may have started from.
        openBag = kInvNoBag;
        Relayout();
        Toggle(bag);
    }
    // When a drag ends, destroys every pane 0 to 4 except the open one, which clears the panes
    // SwitchTo hid.
    void DropHiddenPanes() {
        for (int32_t id = 0; id <= 4; ++id)
            if (uint32_t(id) != openBag)
                if (HFrame pane = Child(id))
                    FrDestroy(pane);
    }
    // Agent 0 gets the plain inventory caption. Any other agent gets a formatted caption with the
    // agent's name, or with a fallback text when no name is encoded.
    void ShowAgent(uint32_t agent) {
        FrSend(Child(kInvChildEquipment), kInvEquipShowAgent, agent);
        const uint16_t* own = TextEncodeString(kCaptionText);
        if (!agent) {
            FrSetCaption(frame, own);
            return;
        }
        const uint16_t* name = GmEncodedName(ChCliGetAgentName(agent), "InventoryProc");
        FrSetCaption(frame, TextEncodeStringArgs(kCaptionOfText, 10, own, 11,
                                                 name ? name : TextEncodeStringArgs(8, 7, L"", 0), 0));
    }

    // Reopens the stored bag when the preference is 1 to 5 and not all bags are open. With all
    // bags open it opens the equipment bag instead. The hero selector's current choice then sets
    // the agent shown.
    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        FrCreate(frame, kChildStyle, kInvChildBagBar, InvBagsProc, 0, L"InvBags");
        FrCreate(frame, kChildStyle, kInvChildEquipment, InvEquipmentProc, 0, L"InvEquipment");
        FrCreate(frame, kChildStyle, kInvChildDivider, UiSeparatorProc, 0, nullptr);
        FrCreate(frame, kChildStyle, kInvChildHeroes, GmPosseRosterProc, 0, L"PosseRoster");
        const uint32_t preferred = PrGetNumber(kInvPrefBag);
        if (preferred >= 1 && preferred <= 5 && !AllBagsOpen())
            Open(preferred - 1);
        else if (AllBagsOpen())
            Open(kInvEquipmentBag);
        ShowAgent(FrAsk(Child(kInvChildHeroes), kGmPosseGetSelected));
        for (uint32_t action = kOpenBagActionFirst; action <= kOpenBagActionLast; ++action)
            FrKeyRegister(frame, action, 4);
        FrRegisterBroadcast(frame, kItCliEventBagsSwapped.code);
        FrRegisterBroadcast(frame, kItCliEventBagRemoved.code);
    }
    // Only the four registered actions count. A bag with no item ignores the key, and the owner
    // hears of the player's opening before Open runs.
    void OnKeyAction(const FrKeyMsg* key) override {
        if (key->code < kOpenBagActionFirst || key->code > kOpenBagActionLast)
            return;
        const uint32_t bag = key->code - kOpenBagActionFirst;
        if (!BagItem(bag))
            return;
        FrNotify(frame, kInvNotifyPlayerOpened);
        Open(bag);
    }
    // Children 0 to 4 are bag panes; their drag-end and resize reports are handled before the
    // named children.
    void OnChildNotify(FrNotifyRecord* n) override {
        const int32_t id = n->childId;
        if (id >= 0 && id <= 4) {
            if (n->code == kInvBagNotifyDragEnded.code)
                DropHiddenPanes();
            else if (n->code == kInvBagNotifyResized.code)
                FrInvalidateSize(frame);
            return;
        }
        switch (id) {
        case kInvChildBagBar:
            // A click on a bag button toggles its bag, the open one too.
            if (n->code == kInvBagsNotifyClicked.code) {
                const uint32_t bag = FrWParam(kInvBagsNotifyClicked, n);
                // Every click toggles, but only clicks on bags other than the equipment bag tell
                // the owner the player opened one.
                if (bag != kInvEquipmentBag)
                    FrNotify(frame, kInvNotifyPlayerOpened);
                Toggle(bag);
            } else if (n->code == kInvBagsNotifyHover.code) {
                SwitchTo(FrWParam(kInvBagsNotifyHover, n));
            }
            break;
        case kInvChildEquipment:
            if (n->code == kInvEquipNotifySets.code)
                FrNotify(frame, kInvNotifyWeaponSets);
            else if (n->code == kInvEquipNotifyPvp.code)
                FrNotify(frame, kInvNotifyPvpItems);
            break;
        case kInvChildHeroes:
            if (n->code == kGmPosseNotifySelected.code)
                ShowAgent(FrWParam(kGmPosseNotifySelected, n));
            break;
        default:
            break;
        }
    }
    // The widest of the fixed children sets the width; panes and the hero
    // selector never widen it.
    float FixedWidth(float available) const {
        float widest = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c)) {
            const int32_t id = FrGetChildId(c);
            // Ids below 5 are bag panes, and both they and the hero selector are left out.
            if (id < 5 || id == kInvChildHeroes)
                continue;
            Vec2 size;
            FrMeasure(&size, c, {available, 0});
            widest = std::max(widest, size.x);
        }
        return widest;
    }
    // Docks the hero selector, a gap of 2, the divider, the equipment pane, a gap of 5 and the bag
    // bar into a rect limited to the fixed width. The rect is then widened to the full client
    // width before a gap of 8 and the open pane, so only the pane can be wider than the fixed
    // children.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, std::min(r->clientWidth, FixedWidth(r->clientWidth)), r->clientHeight};
        FrDock(Child(kInvChildHeroes), 0x112, &rect, nullptr);
        FrRectInset(0x10, &rect, 2);
        FrDock(Child(kInvChildDivider), 0x130, &rect, nullptr);
        FrDock(Child(kInvChildEquipment), 0x130, &rect, nullptr);
        FrRectInset(0x10, &rect, 5);
        FrDock(Child(kInvChildBagBar), 0x130, &rect, nullptr);
        rect.x1 = r->clientWidth;
        if (HFrame pane = openBag != kInvNoBag ? Child(int32_t(openBag)) : 0) {
            FrRectInset(0x10, &rect, 8);
            FrDock(pane, 0x112, &rect, nullptr);
        }
    }
    // Repeats the steps of OnSizeChanged with accumulating calls, so total grows by each child and
    // gap. An unset available size becomes 100000, so the min then picks the fixed width.
    void OnMeasure(const FrMeasureRecord* r) override {
        const float w = r->availableWidth > 0 ? r->availableWidth : 100000.0f;
        const float h = r->availableHeight > 0 ? r->availableHeight : 100000.0f;
        FrRect rect = {0, 0, std::min(w, FixedWidth(r->availableWidth)), h};
        Vec2 total = {0, 0};
        FrDockMeasure(Child(kInvChildHeroes), 0x130, &rect, &total, nullptr);
        FrRectInsetAccumulate(0x10, &rect, 2, &total);
        FrDockMeasure(Child(kInvChildDivider), 0x130, &rect, &total, nullptr);
        FrDockMeasure(Child(kInvChildEquipment), 0x130, &rect, &total, nullptr);
        FrRectInsetAccumulate(0x10, &rect, 5, &total);
        FrDockMeasure(Child(kInvChildBagBar), 0x130, &rect, &total, nullptr);
        rect.x1 = w;
        if (HFrame pane = openBag != kInvNoBag ? Child(int32_t(openBag)) : 0) {
            FrRectInsetAccumulate(0x10, &rect, 8, &total);
            FrDockMeasure(pane, 0x114, &rect, &total, nullptr);
        }
        *r->size = total;
    }
};

}  // namespace

// Window codes act on the CInventory object directly. Codes at or above kFrFirstControlCode that
// reach the end return 0.
uintptr_t InventoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        // Storage gold dropped here is withdrawn by the storage window.
        if (FrDragIs(kInvDragStorageGold, drag))
            FrDragAnswer(drag, kResultWithdraw);
        return UiCtlInstance<CInventory>(m, w, l);
    }
    // Closes another open bag with Toggle before opening the equipment bag. If the equipment bag
    // is already open, nothing changes.
    case kInvShowEquipmentBag.code: {
        CInventory* inv = UiCtlInstanceGetObject<CInventory>(m);
        if (inv->openBag != kInvEquipmentBag) {
            if (inv->openBag != kInvNoBag)
                inv->Toggle(inv->openBag);
            inv->Open(kInvEquipmentBag);
        }
        return 0;
    }
    case kInvReopenPreferred.code: {
        const uint32_t preferred = PrGetNumber(kInvPrefBag);
        if (preferred >= 1 && preferred <= 5)
            UiCtlInstanceGetObject<CInventory>(m)->Open(preferred - 1);
        return 0;
    }
    case kInvOpenBag.code:
    case kInvToggleBag.code: {
        CInventory* inv = UiCtlInstanceGetObject<CInventory>(m);
        // Both codes carry the bag alike.
        const uint32_t bag = uint32_t(FrWParam(kInvOpenBag, w));
        // Ignored while all bags are open, or for a bag past kInvLastBag.
        if (inv->AllBagsOpen() || bag > kInvLastBag)
            return 0;
        if (m->code == kInvOpenBag.code)
            inv->Open(bag);
        else
            inv->Toggle(bag);
        return 0;
    }
    // Writes openBag to the caller's pointer; the value may be kInvNoBag, and l must be set.
    case kInvGetOpenBag.code:
        ASSERT(l);
        *FrLParam(kInvGetOpenBag, l) = UiCtlInstanceGetObject<CInventory>(m)->openBag;
        return 0;
    case kItCliEventBagsSwapped.code:
    case kItCliEventBagRemoved.code: {
        CInventory* inv = UiCtlInstanceGetObject<CInventory>(m);
        // Both carry {inventory, bag, ...}; a swap's value is the other bag.
        const ItCliBagEvent* e = FrWParam(kItCliEventBagRemoved, w);
        // The open pane closes when its bag is removed, or when a swap involves it on either side.
        const bool mine =
            e && (e->position == inv->openBag || (m->code == kItCliEventBagsSwapped.code && e->value == inv->openBag));
        if (mine && inv->openBag != kInvNoBag)
            inv->Toggle(inv->openBag);
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CInventory>(m, w, l);
}
