#include "GmViewLocal.h"
#include "EdError.h"
#include "GmGoldSplit.h"
#include "GmItemHelpers.h"
#include "GmItemSplit.h"
#include "GmViewInput.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"

// The item windows' requests that the view answers: equipping an item on
// an agent, moving an item into a bag slot (after asking how many of a
// stack), and the amount of gold to put down.

namespace {

constexpr uint32_t kTextGoldPrompt = 809, kTextGoldOk = 808;
constexpr uint32_t kTextSplitOk = 32942, kTextSplitPrompt = 32945;
constexpr uint32_t kTextDropOk = 806, kTextDropPrompt = 807;
constexpr uint32_t kStackDropStyle = 48;

void Replace(HFrame view, int32_t id) {
    if (HFrame old = FrGetChild(view, id))
        FrDestroy(old);
}

}  // namespace

void GmViewOnItemEquip(const uint32_t* record) {
    ASSERT(record && record[0] && record[1]);
    GmItemEquipOnAgent(record[0], record[1]);
}

// {item, bag, slot, split flag}: a stack is split only after the player
// said how many.
void GmViewOnItemMove(HFrame view, const uint32_t* record) {
    ASSERT(record);
    const uint32_t item = record[0], bag = record[1], slot = record[2];
    if (!item || !ItCliItemExists(item))
        return;
    const uint32_t quantity = ItCliGetItemQuantity(item);
    if (!record[3] || quantity < 2) {
        GmItemMove(item, quantity, bag, slot);
        return;
    }
    Replace(view, kGmViewChildSplitMove);
    const GmItemSplitCreate create = {item, TextEncodeString(kTextSplitOk), TextEncodeString(kTextSplitPrompt)};
    HFrame dialog = FrCreate(view, 0, kGmViewChildSplitMove, GmItemSplitProc, uintptr_t(&create), nullptr);
    FrAddHandler(dialog, UiCtlDialogProc, 0);
    const uint32_t words[2] = {bag, slot};
    FrSendMessage(dialog, kGmItemSplitSetWords, uintptr_t(words), 0);
}

void GmViewAskGoldDrop(HFrame view) {
    Replace(view, kGmViewChildGoldAmount);
    const GmGoldSplitCreate create = {TextEncodeString(kTextGoldPrompt), TextEncodeString(kTextGoldOk)};
    HFrame dialog = FrCreate(view, 0, kGmViewChildGoldAmount, GmGoldSplitProc, uintptr_t(&create), nullptr);
    FrAddHandler(dialog, UiCtlDialogProc, 0);
}

void GmViewAskStackDrop(HFrame view, uint32_t item) {
    Replace(view, kGmViewChildStackDrop);
    const GmItemSplitCreate create = {item, TextEncodeString(kTextDropOk), TextEncodeString(kTextDropPrompt)};
    HFrame dialog = FrCreate(view, kStackDropStyle, kGmViewChildStackDrop, GmItemSplitProc, uintptr_t(&create), nullptr);
    FrAddHandler(dialog, UiCtlDialogProc, 0);
}

uint32_t GmViewItemNotify(const FrNotifyRecord* notify) {
    if (notify->childId == int32_t(kGmViewChildStackDrop)) {
        const auto* choice = reinterpret_cast<const GmItemSplitChoice*>(notify->wparam);
        if (notify->code == kGmItemSplitNotifyChosen && choice && choice->quantity)
            GmViewGetInputServices()->dropItems(choice->item, choice->quantity);
        return 1;
    }
    if (notify->childId == int32_t(kGmViewChildGoldAmount)) {
        if (notify->code == kGmGoldSplitNotifyChosen && notify->wparam)
            GmViewGetInputServices()->dropGold(uint32_t(notify->wparam));
        return 1;
    }
    if (notify->childId == int32_t(kGmViewChildSplitMove)) {
        const auto* choice = reinterpret_cast<const GmItemSplitChoice*>(notify->wparam);
        if (notify->code == kGmItemSplitNotifyChosen && choice && choice->quantity && ItCliItemExists(choice->item)) {
            uint32_t words[2] = {};
            FrSendMessage(notify->frame, kGmItemSplitGetWords, 0, uintptr_t(words));
            GmItemMove(choice->item, choice->quantity, words[0], words[1]);
        }
        return 1;
    }
    return 0;
}
