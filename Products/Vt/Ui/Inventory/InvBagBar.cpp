/*
 * Builds the bag bar as one window with slot children 0 to 4 and a trash child 5, and routes
 * messages through InvBagsProc and InvTrashProc to the two classes. CInvBagBar keeps the item id
 * of each carried bag in items[]. It fills that array in OnCreate and patches it from the bag
 * added, swapped and removed broadcasts, re-sending the slot's item each time. Slot notifications
 * come back through OnChildNotify and become parent notifications or item-client requests. The
 * trash answers drags through InvTrashAccepts; a drop opens a yes/no box, and the box's answer
 * destroys the item.
 */
#include "FrCodes.h"
#include "InvBag.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include <algorithm>
#include "FrContent.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmItemHelpers.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"

// The bag bar of the Inventory: the five bag slots and the trash can.
// Clicking a bag asks the window to open it; an item dropped on a bag
// equips a bag, moves one between slots or puts the item into that bag;
// an item dropped on the trash is destroyed once the player confirms.

namespace {

// Sizes items[] and bounds every slot index read from events and notifications; child ids below it
// are the slots, and id kBagSlots is the trash.
constexpr uint32_t kBagSlots = 5;
constexpr uint32_t kContainerType = 3;
// Seed for the position that ItCliGetContainerInfo writes; if the call leaves it unchanged,
// Provides and Drop treat the item as not an equipped bag.
constexpr uint32_t kNotABag = 21;
constexpr uint32_t kFirstFree = 255;
constexpr uint32_t kNotEquipped = 9;
// Background image of each slot while its bag is not the open one; OpenBag swaps kOpenBagImage in
// for the open bag only.
constexpr uint32_t kPlaceholders[kBagSlots] = {10, 12, 11, 11, 12};
constexpr uint32_t kOpenBagImage = 13;
constexpr uint32_t kDisplayFlags = 7;
// Bag actions 178 to 181 open bags 0 to 3; the last bag has none.
constexpr uint32_t kFirstBagAction = 178, kBagActions = 4;
constexpr uint32_t kKeyCount = kFrKeyMapCount;
constexpr const wchar_t* kSlotNames[kBagSlots] = {L"Slot1", L"Slot2", L"Slot3", L"Slot4", L"Slot5"};
// The trash can, its picture on the background layer: the caret layer (7)
// shows only on the frame with the keyboard focus, which the can never has.
constexpr uint32_t kTrashFile = 122676;
constexpr uint32_t kTrashLayer = 0;
constexpr uint32_t kTrashDialogStyle = 0x289010;
constexpr uint32_t kConfirmText = 793, kYesText = 23, kNoText = 24;
// The answer given to a drag the trash takes; 0 refuses it.
constexpr uint32_t kTrashAccepts = 4;
constexpr uint32_t kNameAll = 255;

bool IsBag(uint32_t item) { return ItCliGetItemModel(item).typeCode == kContainerType; }

class CInvBagBar : public UiClassWindow {
public:
    // Item id of the bag at each position, 0 for an empty slot; a cache that OnBagEvent keeps in
    // step and that Drop reads to tell whether a slot is occupied.
    uint32_t items[kBagSlots] = {};

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < kBagSlots; ++i)
            FrCreate(frame, 0, int32_t(i), InvSlotProc, 0, kSlotNames[i]);
        // The trash's child id 5 lies outside the 0 to 4 range OnChildNotify accepts, so
        // notifications from the can or its confirm box are ignored by the bar.
        FrCreate(frame, 0, int32_t(kBagSlots), InvTrashProc, 0, L"Trash");
        FrSetLayoutName(frame, L"Inventory-Bags");
        for (uint32_t i = 0; i < kBagSlots; ++i) {
            // Without a player inventory every slot starts empty, and only later bag events fill
            // it.
            items[i] = ItCliHasPlayerInventory() ? ItCliGetBagItem(i) : 0;
            Refresh(i);
            FrSend(Child(i), kInvSlotSetBackground, kPlaceholders[i]);
        }
        KeyLabels();
        // These broadcasts reach InvBagsProc, which hands the bag events to OnBagEvent and key-map
        // changes to KeyLabels.
        for (uint32_t code : {uint32_t(kItCliEventBagAdded.code), uint32_t(kItCliEventBagsSwapped.code),
                              uint32_t(kItCliEventBagRemoved.code), uint32_t(kFrCodeKeyMapChanged)})
            FrRegisterBroadcast(frame, code);
    }
    HFrame Child(uint32_t i) const { return FrGetChild(frame, int32_t(i)); }
    // Re-sends the cached id and the option word to slot i; called after every change to items[i].
    void Refresh(uint32_t i) {
        FrSend(Child(i), kInvSlotSetItem, items[i]);
        FrSend(Child(i), kInvSlotSetOptions, kDisplayFlags);
    }
    // The key map holds an action per key code, so slot i is labelled with the lowest non-zero
    // code whose entry is 178 + i. For example, if keys[66] == 179 and no lower code maps to 179,
    // slot 1 shows key 66. The fifth slot has no action, so it gets 0, as does any unbound bag.
    void KeyLabels() {
        uint32_t keys[kKeyCount] = {};
        FrGetKeyMap(kKeyCount, keys);
        for (uint32_t i = 0; i < kBagSlots; ++i) {
            uint32_t key = 0;
            if (i < kBagActions)
                for (uint32_t k = 0; k < kKeyCount && !key; ++k)
                    if (keys[k] == kFirstBagAction + i)
                        key = k;
            FrSend(Child(i), kInvSlotSetKey, key);
        }
    }
    // Any value outside 0 to 4, such as the none value, matches no slot, and every slot falls back
    // to its placeholder.
    void OpenBag(uint32_t bag) {
        for (uint32_t i = 0; i < kBagSlots; ++i)
            FrSend(Child(i), kInvSlotSetBackground, i == bag ? kOpenBagImage : kPlaceholders[i]);
    }
    // The item client's bag events, each {inventory, position, value}.
    void OnBagEvent(uint32_t code, const ItCliBagEvent* r) {
        if (!r)
            return;
        switch (code) {
        case kItCliEventBagAdded.code:
            if (r->position < kBagSlots) {
                items[r->position] = r->value;
                Refresh(r->position);
            }
            break;
        case kItCliEventBagsSwapped.code:
            // Both positions must be in range; the two cached ids trade places and both slots are
            // redrawn.
            if (r->position < kBagSlots && r->value < kBagSlots) {
                std::swap(items[r->position], items[r->value]);
                Refresh(r->position);
                Refresh(r->value);
            }
            break;
        case kItCliEventBagRemoved.code:
            if (r->position < kBagSlots) {
                items[r->position] = 0;
                Refresh(r->position);
            }
            break;
        default:
            break;
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only the five slot children are handled here.
        if (n->childId < 0 || n->childId >= int32_t(kBagSlots))
            return;
        const uint32_t bag = uint32_t(n->childId);
        switch (n->code) {
        case kInvSlotNotifyClick.code:
            FrNotify(frame, kInvBagsNotifyClicked, bag);
            break;
        case kInvSlotNotifyHover.code:
            FrNotify(frame, kInvBagsNotifyHover, bag);
            break;
        case kInvSlotNotifyDrop.code:
            // A drop that comes without a record is ignored.
            if (const InvSlotDrop* drop = FrWParam(kInvSlotNotifyDrop, n))
                Drop(drop->item, bag, drop->split);
            break;
        case kInvSlotNotifyBookPage.code: {
            // A bag item put on the first slot is worn as the backpack. The
            // slot tells of such a drop with the dragged record, whose item
            // is read here.
            const InvBookPage* page = FrWParam(kInvSlotNotifyBookPage, n);
            const uint32_t item = page ? page->book : 0;
            // Equips only onto slot 0, and only an existing bag item that Provides reports as not
            // already an equipped bag.
            if (bag == 0 && ItCliItemExists(item) && IsBag(item) && !Provides(item))
                ItCliEquipBag(item, 0);
            break;
        }
        default:
            break;
        }
    }
    // True when the container query writes a position, meaning the item is an equipped bag; the
    // count is read and discarded.
    static bool Provides(uint32_t item) {
        uint32_t position = kNotABag, count = 0;
        ItCliGetContainerInfo(item, &position, &count);
        return position != kNotABag;
    }
    // An item dropped on bag slot s.
    void Drop(uint32_t item, uint32_t s, uint32_t split) {
        // An item no longer held is logged and ignored. A non-bag item is moved into the slot's
        // bag. An equipped bag either goes into the bag on the slot or trades places with it. A
        // loose bag is equipped on an empty slot or put into the bag already there.
        if (!ItCliItemExists(item)) {
            LogPrintfA(2, "InvBagsProc(): item %u dropped on bag %u is not held", item, s);
            return;
        }
        if (!IsBag(item)) {
            // An equipped non-bag item moves its whole stack through GmItemMove. Any other item
            // takes the broadcast path of MoveInto, which can ask for a quantity.
            const uint32_t equipped = ItCliGetItemEquipSlot(item);
            if (equipped != kNotEquipped) {
                GmItemMove(item, ItCliGetItemQuantity(item), s, kFirstFree);
                return;
            }
            MoveInto(item, s, split);
            return;
        }
        // b receives the position when the item is an equipped bag, and held receives its item
        // count.
        uint32_t b = kNotABag, held = 0;
        ItCliGetContainerInfo(item, &b, &held);
        const bool occupied = items[s] != 0;
        if (b != kNotABag) {
            // An equipped bag: empty onto an occupied slot it goes into that
            // bag as an item; otherwise it changes places.
            if (held == 0 && occupied)
                ItCliMoveBag(item, s, kFirstFree);
            else
                ItCliRequest7A(int32_t(b), int32_t(s));
            return;
        }
        // A loose bag is equipped into an empty slot; on an occupied slot it becomes an item of
        // the bag already there.
        if (!occupied)
            ItCliEquipBag(item, s);
        else
            MoveInto(item, s, split);
    }
    // The item windows move it, asking for a quantity first when split.
    static void MoveInto(uint32_t item, uint32_t bag, uint32_t split) {
        // The last field is 1 only when a split was asked for and the stack holds more than one.
        // For example, a split with quantity 5 gives 1, and with quantity 1 gives 0, so a single
        // item never prompts.
        const InvMoveRequest record = {item, bag, kFirstFree, split && ItCliGetItemQuantity(item) > 1 ? 1u : 0u};
        FrBroadcast(kInvEvtMoveItem, &record);
    }
};

class CInvTrash : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override { FrMouseSetFlags(frame, 8, 0); }
    void OnPaint(const FrPaintInfo* p) override {
        // Draws only when the paint asks for bit kTrashLayer of the layer mask.
        if (!(p->layers & (1u << kTrashLayer)))
            return;
        wchar_t name[8] = {};
        FileIdToName(kTrashFile, name);
        FrAddTexture(frame, {0, 0, p->width, p->height}, name, {32, 32}, {0, 0}, {32, 32}, 7, 0x12, kTrashLayer,
                     nullptr);
    }
    // The confirm box is child 0 and holds the item in its user data. Its button-5 notification,
    // which carries the Yes caption, destroys the item only if the item still exists.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == 0 && n->code == kDlgMsgNotifyButton5.code) {
            const uint32_t item = uint32_t(FrGetUserData(n->frame));
            if (ItCliItemExists(item))
                ItCliDestroyItem(item);
        }
    }
    void Confirm(uint32_t item) {
        if (!ItCliItemExists(item))
            return;
        // Any earlier box is destroyed first, so only one confirmation is open at a time.
        if (HFrame old = FrGetChild(frame, 0))
            FrDestroy(old);
        const uint16_t* text = TextEncodeStringArgs(kConfirmText, 10, ItCliGetItemName(item, kNameAll, 0), 0);
        // The encoded text goes in as the creation argument, and the item is stored in the box's
        // user data for OnChildNotify to read back.
        HFrame box = FrCreate(frame, kTrashDialogStyle, 0, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption5, TextEncodeString(kYesText));
        FrSend(box, kDlgMsgSetCaption2, TextEncodeString(kNoText));
        FrSetUserData(box, item);
    }
};

}  // namespace

// Any item drag is accepted without further checks. A bag drag is accepted only if the bag exists,
// holds no items and its position is not 0. For example, an equipped empty bag at position 2 gives
// 4, and the same bag holding 3 items gives 0. A loose empty bag keeps the seed 21 and is accepted
// too.
uint32_t InvTrashAccepts(uint32_t kind, uint32_t item) {
    if (kind == kInvDragItem.type)
        return kTrashAccepts;
    if (kind != kInvDragBag.type || !ItCliItemExists(item))
        return 0;
    uint32_t position = kNotABag, count = 0;
    ItCliGetContainerInfo(item, &position, &count);
    return count == 0 && position != 0 ? kTrashAccepts : 0;
}

// All three bag events carry the same record type, so the added-event declaration reads the
// payload for each of them; codes not listed go to the generic instance dispatch.
uintptr_t InvBagsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeKeyMapChanged:
        UiCtlInstanceGetObject<CInvBagBar>(m)->KeyLabels();
        return 0;
    case kInvBagsOpened.code:
        UiCtlInstanceGetObject<CInvBagBar>(m)->OpenBag(FrWParam(kInvBagsOpened, w));
        return 0;
    case kItCliEventBagAdded.code:
    case kItCliEventBagsSwapped.code:
    case kItCliEventBagRemoved.code:
        UiCtlInstanceGetObject<CInvBagBar>(m)->OnBagEvent(m->code, FrWParam(kItCliEventBagAdded, w));
        return 0;
    default:
        return UiCtlInstance<CInvBagBar>(m, w, l);
    }
}

uintptr_t InvTrashProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        FrDragAnswer(drag, InvTrashAccepts(drag->type, InvDraggedItem(drag)));
        return 0;
    }
    case kFrCodeDrop.code: {
        auto* drag = FrWParam(kFrCodeDrop, w);
        // A drop whose dragged item is 0 opens no box.
        if (const uint32_t item = InvDraggedItem(drag))
            UiCtlInstanceGetObject<CInvTrash>(m)->Confirm(item);
        return 0;
    }
    default:
        return UiCtlInstance<CInvTrash>(m, w, l);
    }
}
