#include "GmViewLocal.h"
#include "EdError.h"
#include "GmGoldSplit.h"
#include "GmItemHelpers.h"
#include "GmItemSplit.h"
#include "GmViewInput.h"
#include "ItCli.h"
#include "Log.h"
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

void GmViewOnItemEquip(const GmEquipRequest* record) {
    ASSERT(record);
    // Every window that wears an item names the agent it shows, and each
    // can show one that is no wearer (yet, or any more): a hero the party
    // lists before the server activates it or after it sent it away, the
    // controlled character before the server names it. One refusal here
    // serves them all.
    if (!record->item || !GmItemsIsWearer(record->agent)) {
        LogPrintfA(2, "GmViewOnItemEquip(): item %u: agent %u is neither the controlled character nor a hero",
                   record->item, record->agent);
        return;
    }
    GmItemEquipOnAgent(record->item, record->agent);
}

// {item, bag, slot, split flag}: a stack is split only after the player
// said how many.
void GmViewOnItemMove(HFrame view, const InvMoveRequest* record) {
    ASSERT(record);
    const uint32_t item = record->item, bag = record->bag, slot = record->slot;
    if (!item || !ItCliItemExists(item))
        return;
    const uint32_t quantity = ItCliGetItemQuantity(item);
    if (!record->split || quantity < 2) {
        GmItemMove(item, quantity, bag, slot);
        return;
    }
    Replace(view, kGmViewChildSplitMove);
    const GmItemSplitCreate create = {item, TextEncodeString(kTextSplitOk), TextEncodeString(kTextSplitPrompt)};
    HFrame dialog = FrCreate(view, 0, kGmViewChildSplitMove, GmItemSplitProc, uintptr_t(&create), nullptr);
    FrAddHandler(dialog, UiCtlDialogProc, 0);
    const GmItemSplitWords words = {{bag, slot}};
    FrSend(dialog, kGmItemSplitSetWords, &words);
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
        if (notify->code != kGmItemSplitNotifyChosen.code)
            return 1;
        const GmItemSplitChoice* choice = FrWParam(kGmItemSplitNotifyChosen, notify);
        if (choice && choice->quantity)
            GmViewGetInputServices()->dropItems(choice->item, choice->quantity);
        return 1;
    }
    if (notify->childId == int32_t(kGmViewChildGoldAmount)) {
        if (notify->code == kGmGoldSplitNotifyChosen.code)
            if (const uint32_t amount = FrWParam(kGmGoldSplitNotifyChosen, notify))
                GmViewGetInputServices()->dropGold(amount);
        return 1;
    }
    if (notify->childId == int32_t(kGmViewChildSplitMove)) {
        const GmItemSplitChoice* choice =
            notify->code == kGmItemSplitNotifyChosen.code ? FrWParam(kGmItemSplitNotifyChosen, notify) : nullptr;
        if (choice && choice->quantity && ItCliItemExists(choice->item)) {
            const GmItemSplitWords words = FrAsk(notify->frame, kGmItemSplitGetWords);
            GmItemMove(choice->item, choice->quantity, words.word[0], words.word[1]);
        }
        return 1;
    }
    return 0;
}
