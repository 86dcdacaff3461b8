#include "GmViewLocal.h"
#include "CommCli.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "InvBag.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include <iterator>

// Kits, salvage and upgrades as the view carries them: the server asks to
// confirm a kit's use, starts a salvage or an upgrade, and closes their
// windows; the inventory's slots tell the view which items were paired.

namespace {

constexpr uint32_t kRowInvUpgrade = 22, kRowSalvage = 40;
constexpr uint32_t kProtectedValue = 1498, kProtectedFlags = 0x1100, kKitCleared = 0x4110000;
constexpr uint32_t kNeedsLookA = 0x420000, kNeedsLookB = 0x800000;
constexpr uint32_t kKitTypeIdentify = 3;
constexpr uint32_t kTextProtected = 2516, kTextIdentify = 31618, kTextSalvageRare = 44178;
constexpr uint32_t kTextYes = 25, kTextNo = 26;
constexpr uint32_t kBoxStyle = 0x254030;
constexpr uint32_t kNameFlags = 255;

uint32_t ItemExists(uint32_t item) { return item && ItCliItemExists(item) ? 1 : 0; }
uint32_t ItemFlags(uint32_t item) { return ItemExists(item) ? ItCliGetItemModel(item).flags : 0; }
uint32_t ItemValue(uint32_t item) { return ItemExists(item) ? ItCliGetItemValue(item) : kProtectedValue; }
const uint16_t* ItemName(uint32_t item) { return ItemExists(item) ? ItCliGetItemName(item, kNameFlags, 0) : nullptr; }
uint32_t KitType(uint32_t kit) { return ItemExists(kit) && ItCliItemIsComplete(kit) ? ItCliGetUpgradeTarget(kit) : 46; }
uint32_t ItemInventory(uint32_t item) { return ItemExists(item) ? ItCliGetItemInventory(item) : 0; }
void ShowText(uint32_t channel, uint32_t text) { CommCliShowMessage(channel, TextEncodeString(text)); }

const GmKitServices kReal = {
    ItemExists,      ItemFlags,       ItemValue,       ItemName,       KitType,        ItemInventory,
    ItCliRequest80,  ItCliRequest7F,  ItCliRequest7E,  ItCliRequest86, ItCliRequest85, ShowText,
};
const GmKitServices* s_kit = &kReal;

// What the view remembers between the events: the last pair of items the
// slots reported, and the upgrade in progress {item, grade, result, kit}.
uint32_t s_kitPair[2];
InvUpgradeRecord s_upgrade;


void Ask(HFrame view, int32_t child, uint32_t text, uint32_t item) {
    if (HFrame old = FrGetChild(view, child))
        FrDestroy(old);
    const uint16_t* name = s_kit->itemName(item);
    const uint16_t* message = name ? TextEncodeStringArgs(text, 10, name, 0) : TextEncodeString(text);
    HFrame box = FrCreate(view, kBoxStyle, child, UiCtlMsgBoxProc, uintptr_t(message), nullptr);
    FrAddHandler(box, UiCtlDialogProc, 0);
    FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
    FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
}

// {code, item, three components}: the server asks whether the kit may act
// on the item. Protected items are refused unless they carry a clearing
// bit; items worth a second look are asked about or salvaged by choice.
void OnKitUse(HFrame view, const ItCliBlockEvent* record) {
    const uint32_t item = record->b;
    const uint32_t flags = s_kit->itemFlags(item);
    const bool protectedItem = s_kit->itemValue(item) == kProtectedValue || (flags & kProtectedFlags);
    if (protectedItem && !(flags & kKitCleared)) {
        s_kit->showText(7, kTextProtected);
        s_kit->kitCancel();
        return;
    }
    if (s_kit->kitType(s_kitPair[1]) == kKitTypeIdentify) {
        if (!(flags & kNeedsLookA))
            s_kit->kitConfirmA();
        else
            Ask(view, kGmViewChildKitAskA, kTextIdentify, item);
        return;
    }
    if (protectedItem || (flags & (kKitCleared | kNeedsLookB | kNeedsLookA))) {
        if (flags & kNeedsLookB) {
            Ask(view, kGmViewChildKitAskB, kTextSalvageRare, item);
            return;
        }
        // The window copies the record while it is made.
        const InvSalvageRecord salvage = {item, {record->words[0], record->words[1], record->words[2]}, s_kitPair[0], s_kitPair[1]};
        GmViewOpenWindow(view, kRowSalvage, 1, uintptr_t(&salvage));
        return;
    }
    s_kit->kitConfirmA();
}

// The server's answer to the upgrade's start: the result item. The kit
// goes with it; a kit that is gone cannot be applied.
void OnUpgradeResult(const ItCliBlockEvent* record) {
    s_upgrade.result = record->b;
    const uint32_t kit = s_upgrade.kit;
    if (!kit || !s_kit->itemExists(kit)) {
        LogPrintfA(2, "GmViewOnKitEvent(): upgrade item %u is not held", kit);
        return;
    }
    s_kit->upgradeApply(s_upgrade.grade, kit);
}

// {0, grade, item, kit} from a kit dropped on an item.
void OnUpgradeStart(const InvKitRequest* record) {
    s_upgrade.item = record->target;
    s_upgrade.grade = record->grade;
    s_upgrade.kit = record->kit;
    const uint32_t inventory = s_kit->itemInventory(record->target);
    if (!inventory || !s_kit->itemExists(record->kit)) {
        LogPrintfA(2, "GmViewOnKitEvent(): item %u or kit %u is not held", record->target, record->kit);
        return;
    }
    s_kit->upgradeStart(inventory, record->target);
}

const uint32_t kEvents[] = {kItCliEventKitUse.code,       kItCliEventSalvageClosed.code, kItCliEventKitConfirm.code,  kItCliEventKitConfirmValue.code,
                            kInvEvtUpgradePair.code,      kItCliEventUpgradeResult.code, kItCliEventUpgradeOpened.code, kItCliEventUpgradeClosed.code,
                            kInvEvtKitUse.code};

}  // namespace

const GmKitServices* GmViewGetKitServices() { return s_kit; }
void GmViewSetKitServices(const GmKitServices* services) { s_kit = services ? services : &kReal; }

// A new view starts with nothing remembered.
void GmViewRegisterKitEvents(HFrame view) {
    s_kitPair[0] = s_kitPair[1] = 0;
    s_upgrade = {};
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(view, code);
}

bool GmViewOnKitEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kItCliEventKitUse.code:
        if (const ItCliBlockEvent* record = FrWParam(kItCliEventKitUse, wparam))
            OnKitUse(view, record);
        return true;
    case kItCliEventSalvageClosed.code:
        GmViewOpenWindow(view, kRowSalvage, 0, 0);
        return true;
    case kItCliEventKitConfirm.code:
    case kItCliEventKitConfirmValue.code:
        s_kit->kitConfirmB();
        return true;
    case kInvEvtUpgradePair.code:
        if (const InvUpgradePair* pair = FrWParam(kInvEvtUpgradePair, wparam))
            s_kitPair[0] = pair->item, s_kitPair[1] = pair->component;
        return true;
    case kItCliEventUpgradeResult.code:
        if (const ItCliBlockEvent* record = FrWParam(kItCliEventUpgradeResult, wparam))
            OnUpgradeResult(record);
        return true;
    case kItCliEventUpgradeOpened.code:
        GmViewOpenWindow(view, kRowInvUpgrade, 1, uintptr_t(&s_upgrade));
        return true;
    case kItCliEventUpgradeClosed.code:
        GmViewOpenWindow(view, kRowInvUpgrade, 0, 0);
        return true;
    case kInvEvtKitUse.code:
        if (const InvKitRequest* record = FrWParam(kInvEvtKitUse, wparam))
            OnUpgradeStart(record);
        return true;
    default:
        return false;
    }
}

uint32_t GmViewKitNotify(const FrNotifyRecord* notify) {
    const int32_t id = notify->childId;
    if (id != int32_t(kGmViewChildKitAskA) && id != int32_t(kGmViewChildKitAskB))
        return 0;
    if (notify->code == kDlgMsgNotifyButton6.code) {
        if (id == int32_t(kGmViewChildKitAskA))
            s_kit->kitConfirmA();
        else
            s_kit->kitConfirmB();
    } else if (notify->code == kDlgMsgNotifyButton4.code) {
        s_kit->kitCancel();
    }
    return 1;
}
