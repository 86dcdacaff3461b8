/*
 * Keeps a grid of item slots in step with one bag of the character's inventory and turns slot
 * activity into item requests. CBagPane caches the bag's item ids and creates one slot child per
 * entry. Placed, removed and changed broadcasts update single slots; a resize rebuilds all slots,
 * and a swap or removal of its bag destroys the pane. Drops on a slot and deposits on the pane
 * become move-request broadcasts, and activating a slot uses, equips or equips-as-bag the item.
 * InvBagMeasureGrid works out the columns, the partial first row and the size, both for measuring
 * and for placing slots.
 */
#include "InvBag.h"
#include "GmViewCodes.h"
#include "Array.h"
#include "ChCli.h"
#include "ConstItem.h"
#include "ConstKey.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "GrTex2d.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "Log.h"
#include "PrApi.h"
#include "TrdCli.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include <cmath>

// The bag pane: one slot child per slot of its bag, kept in step with the
// item client's bag events.

namespace {

constexpr uint32_t kSlotOptions = kInvSlotTakesEmptyBag | kInvSlotTakesItems | kInvSlotRefuseEquipped |
                                  kInvSlotFrameVariant;
constexpr uint32_t kBackgroundFile = 134698;
constexpr uint32_t kOpenBagActionFirst = 178;
constexpr uint32_t kClassUseByType = 0x1000000;
constexpr uint32_t kTypeBag = 3;

constexpr uint32_t kCursorUpgrade = 111825, kCursorDye = 9079, kCursorComponent = 152353;
constexpr uint32_t kSoundDye = 91633, kSoundUpgrade = 91621;

struct Name {
    wchar_t text[4];
};
// FileIdToName fills the four-character buffer; since it is returned by value, the temporary's
// text stays valid to the end of the full expression, which covers the call it is passed to.
Name NameOf(uint32_t fileId) {
    Name n;
    FileIdToName(fileId, n.text);
    return n;
}

void Target(HFrame slot, FrDragWord<uint32_t> kind, HHandle texture) {
    const InvSlotTargeting t = {kind, texture};
    FrSend(slot, kInvSlotStartTargeting, &t);
}

// A targeting drag whose cursor shows a texture file; the slot keeps its
// own duplicate.
void TargetWithFile(HFrame slot, FrDragWord<uint32_t> kind, uint32_t fileId) {
    HHandle texture = GrTextureLoad(NameOf(fileId).text, 0);
    Target(slot, kind, texture);
    HandleCloseIfSet(texture);
}

// Items whose class says so are used by their type: kits, dyes and
// components start a drag onto the item they are used on.
void UseByType(HFrame slot, uint32_t item) {
    // Picks the action by the item model's type code: some codes start a targeting drag with a
    // cursor texture, some go straight to a server request, and any other code does nothing.
    const ItemClient::CItemModel model = ItCliGetItemModel(item);
    switch (model.typeCode) {
    case 8:
        TargetWithFile(slot, kInvDragKit, kCursorUpgrade);
        break;
    case 9:
    case 31:
    case 33:
    case 34:
    case 43:
        ItCliRequest84(item);
        break;
    case 10: {
        HHandle texture = GrTextureLoad(NameOf(kCursorDye).text, 68);
        // A failed load passes a null texture on; a default colour leaves the loaded cursor
        // untinted, and any other dye tints it with the item's own colour.
        if (texture && !ConstItemColorIsDefault(model.dyeWord, model.flags)) {
            float tint[5];
            ConstItemColorGetDye(model.dyeWord, model.flags, 0, tint);
            GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
        }
        Target(slot, kInvDragDye, texture);
        HandleCloseIfSet(texture);
        InvGetServices().playSound(kSoundDye);
        break;
    }
    case 21:
        TargetWithFile(slot, kInvDragType21, kCursorDye);
        break;
    case 29: {
        // A component whose data isn't complete yet is not used at all, and no sound plays.
        if (!ItCliItemIsComplete(item))
            return;
        // The upgrade kind picks the outcome: 10 is logged and refused, 7 goes to the server
        // directly, and every other value starts a drag whose kind and cursor depend on it.
        const uint32_t kind = ItCliGetItemMod606(item);
        if (kind == 10) {
            LogPrintfA(2, "InvBagProc(): component %u has no upgrade kind; not used", item);
            return;
        }
        if (kind == 7) {
            ItCliRequest84(item);
            return;
        }
        if (kind == 1)
            TargetWithFile(slot, kInvDragComponent, kCursorComponent);
        else if (kind == 2 || kind == 3 || kind == 6)
            Target(slot, kInvDragUpgrade, 0);
        else
            TargetWithFile(slot, kInvDragComponent, kCursorUpgrade);
        InvGetServices().playSound(kSoundUpgrade);
        break;
    }
    default:
        break;
    }
}

class CBagPane : public UiClassWindow {
public:
    // kInvNoBag until OnCreate reads the creation parameter.
    uint32_t bag = kInvNoBag;
    // One entry per slot of the bag, 0 for an empty slot; its count decides how many slot children
    // exist.
    Array<uint32_t> items{64};
    uint32_t reserved = 0;

    HFrame Slot(uint32_t i) const { return FrGetChild(frame, kInvBagFirstSlot + int32_t(i)); }
    // Fetches the whole bag again; without an inventory the cache is emptied instead.
    void Fill() {
        if (InvHasInventory())
            ItCliGetBagContents(bag, &items);
        else
            items.Clear();
    }
    // Indices past the cache show as empty. The weapon-set option is added only for an existing
    // item that belongs to a weapon set, and the options are sent every time, so a slot loses the
    // mark when its item changes.
    void RefreshSlot(uint32_t i) {
        HFrame slot = Slot(i);
        if (!slot)
            return;
        const uint32_t item = i < items.Count() ? items[i] : 0;
        FrSend(slot, kInvSlotSetItem, item);
        uint32_t options = kSlotOptions;
        if (item && ItCliItemExists(item) && ItCliGetItemWeaponSets(item))
            options |= kInvSlotWeaponSet;
        FrSend(slot, kInvSlotSetOptions, options);
    }
    void RefreshAll() {
        for (uint32_t i = 0; i < items.Count(); ++i)
            RefreshSlot(i);
    }
    void MakeSlots() {
        for (uint32_t i = 0; i < items.Count(); ++i) {
            FrCreate(frame, 0, kInvBagFirstSlot + int32_t(i), InvSlotProc, 0, nullptr);
            RefreshSlot(i);
        }
    }
    // Captions only bags 0 to 4. The name is set only once the bag item's data is complete, and
    // the shortcut is the key bound to this bag's open-bag action, 178 + bag.
    void Caption() {
        if (bag > 4)
            return;
        const uint32_t bagItem = ItCliGetBagItem(bag);
        if (bagItem && ItCliItemIsComplete(bagItem))
            FrSetCaption(frame, ItCliGetItemName(bagItem, 2, 0));
        uint32_t position = 0, key = 0;
        if (FrFindKeyAction(kOpenBagActionFirst + bag, &position, &key))
            FrSetCaptionShortcut(frame, ConstKeyGetName(key));
    }
    void HighlightItem(uint32_t item, uint32_t on) {
        for (uint32_t i = 0; i < items.Count(); ++i)
            if (items[i] == item)
                FrSend(Slot(i), kInvSlotHighlight, on);
    }
    // Split survives only for an existing stack of at least two, so a quantity is asked for only
    // then; the bag is always this pane's.
    void MoveHere(uint32_t item, uint32_t slot, uint32_t split) {
        const InvMoveRequest record = {item, bag, slot,
                                       split && ItCliItemExists(item) && ItCliGetItemQuantity(item) >= 2 ? 1u : 0u};
        FrBroadcast(kInvEvtMoveItem, &record);
    }
    // Tried in order: items whose class flags mark use by type go to UseByType, equippable items
    // go to an agent, and a bag item not yet in use as a bag goes to ItCliEquipBag with every bit
    // of the position set.
    void Use(uint32_t i) {
        const uint32_t item = i < items.Count() ? items[i] : 0;
        if (!item || !ItCliItemExists(item))
            return;
        if (InvItemClassFlags(item) & kClassUseByType) {
            UseByType(Slot(i), item);
        } else if (InvItemIsEquippable(item)) {
            uint32_t agent = ChCliGetControlledAgentId();
            // The broadcast lets the equipment pane replace the controlled agent with the one it
            // shows, so the item goes onto that agent.
            FrBroadcast(kInvEvtEquipAgent, &agent);
            // Before the server names the controlled agent no one can wear it.
            if (!agent) {
                LogPrintfA(2, "InvBagProc(): item %u: no agent to equip it on", item);
                return;
            }
            const GmEquipRequest record = {item, agent};
            FrBroadcast(kGmEvtItemEquip, &record);
        } else if (InvItemType(item) == kTypeBag && InvBagItemInfo(item, nullptr) == kInvNoBag) {
            ItCliEquipBag(item, uint32_t(-1));
        }
    }

    void OnCreate(const uintptr_t* create) override {
        // Clears every mouse flag on the pane frame.
        FrMouseSetFlags(frame, 0, ~0u);
        // create[0] is the bag index passed at creation; Fill, MakeSlots and Caption all read it,
        // so it must be set first.
        bag = uint32_t(create[0]);
        Fill();
        MakeSlots();
        Caption();
        for (uint32_t code :
             std::initializer_list<uint32_t>{kItCliEventBagResized.code, kItCliEventItemPlaced.code, kItCliEventItemRemoved.code,
                                             kItCliEventItemChanged.code, kTrdCliEventItemAdded.code, kTrdCliEventItemRemoved.code, kPrEvtFlagChanged.code})
            FrRegisterBroadcast(frame, code);
        // Items already in the player's own trade offer start highlighted, so a pane opened during
        // a trade shows them at once; later trade broadcasts toggle single items.
        uint32_t gold = 0, count = 0;
        const TrdCliEntry* offer = nullptr;
        TrdCliGetOwnOffer(&gold, &count, &offer);
        for (uint32_t k = 0; k < count; ++k)
            HighlightItem(offer[k].item, 1);
        if (!FrTestStyle(frame, kInvBagNoPanel))
            FrAddHandler(frame, UiTitledPanelProc, 0);
        for (uint32_t code : std::initializer_list<uint32_t>{kFrCodeKeyMapChanged, kItCliEventBagCompacted.code,
                                                             kItCliEventBagsSwapped.code, kItCliEventBagRemoved.code})
            FrRegisterBroadcast(frame, code);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Continued panes skip the nine-grid background, so their rows run on from the pane above.
        if ((paint->layers & 0x20) && !FrTestStyle(frame, kInvBagContinued))
            FrAddNineGridDefault(frame, paint->own, NameOf(kBackgroundFile).text, {32, 32}, 7, 0, 5, nullptr);
    }
    void OnKeyMapChanged() override { Caption(); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const InvBagGrid g = InvBagMeasureGrid(FrTestStyle(frame, ~0u), r->clientWidth, bag, items.Count());
        const uint32_t style = FrTestStyle(frame, ~0u);
        float margin = 4;
        // Continued panes use no margin when they start mid-row and 2 otherwise, instead of 4.
        if (style & kInvBagContinued)
            margin = g.offset ? 0 : 2;
        // y falls by 50 per row, so rows run downward from the top. With an offset the partial
        // first row is placed at clientHeight, just above the pane's measured rows; otherwise the
        // first row starts margin + 48 below the top. Example: with 7 columns and offset 6, slot 0
        // takes column 6 at y = clientHeight, and slot 1 wraps to column 0 at clientHeight - 50.
        float y = g.offset ? r->clientHeight : r->clientHeight - margin - 48;
        uint32_t column = g.offset;
        for (uint32_t i = 0; i < items.Count(); ++i) {
            if (HFrame slot = Slot(i))
                FrSetRect(slot, {4 + 41.0f * float(column), y}, {39, 48});
            if (++column == g.columns) {
                column = 0;
                y -= 50;
            }
        }
    }
    void OnMeasure(const FrMeasureRecord* r) override {
        const InvBagGrid g = InvBagMeasureGrid(FrTestStyle(frame, ~0u), r->availableWidth, bag, items.Count());
        *r->size = {g.width, g.height};
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Children below kInvBagFirstSlot and indices past the cache are not slots and are
        // ignored.
        const int32_t i = n->childId - kInvBagFirstSlot;
        if (i < 0 || uint32_t(i) >= items.Count())
            return;
        switch (n->code) {
        case kInvSlotNotifyBookPage.code: {
            const InvBookPage* page = FrWParam(kInvSlotNotifyBookPage, n);
            // Page numbers above 17 and books that no longer exist are dropped; the request
            // carries this bag and the slot.
            if (page && ItCliItemExists(page->book) && page->page <= 17)
                ItCliRequest6D(page->book, page->page, int32_t(bag), uint32_t(i));
            break;
        }
        case kInvSlotNotifyActivate.code:
            Use(uint32_t(i));
            break;
        case kInvSlotNotifyDrop.code: {
            const InvSlotDrop* drop = FrWParam(kInvSlotNotifyDrop, n);
            MoveHere(drop->item, uint32_t(i), drop->split);
            break;
        }
        case kInvSlotNotifyDragEnded.code:
            // Passes the end of a slot's drag on to the pane's parent.
            FrNotify(frame, kInvBagNotifyDragEnded);
            break;
        default:
            break;
        }
    }
    // The events; false when the pane destroyed itself.
    void OnEvent(uint32_t code, uintptr_t w) {
        // The bag events all carry {inventory, bag, value}; a swap's value
        // is the other bag.
        const bool bagEvent = code == kItCliEventBagCompacted.code || code == kItCliEventBagsSwapped.code ||
                              code == kItCliEventBagRemoved.code || code == kItCliEventBagResized.code;
        // The four bag events share one payload layout, so one typed read serves them all; an
        // event with no payload is dropped.
        const ItCliBagEvent* b = bagEvent ? FrWParam(kItCliEventBagCompacted, w) : nullptr;
        if (bagEvent && !b)
            return;
        switch (code) {
        case kItCliEventBagCompacted.code:
            if (b->position == bag) {
                Fill();
                RefreshAll();
            }
            break;
        case kItCliEventBagsSwapped.code:
            // A swap names two bags, position and value; if either is this pane's bag, the pane is
            // destroyed.
            if (b->position == bag || b->value == bag)
                FrDestroy(frame);
            break;
        case kItCliEventBagRemoved.code:
            if (b->position == bag)
                FrDestroy(frame);
            break;
        case kItCliEventBagResized.code:
            if (b->position == bag) {
                Fill();
                // The next child is fetched before the current one is destroyed, so the walk never
                // reads a destroyed frame; only children with ids from kInvBagFirstSlot up go.
                // Slots are then made for the new count, the size is invalidated and the parent is
                // told, which makes the all-bags window refill its list.
                for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c;) {
                    HFrame next = FrGetChildByOrder(frame, kFrNextChild, c);
                    if (FrGetChildId(c) >= kInvBagFirstSlot)
                        FrDestroy(c);
                    c = next;
                }
                MakeSlots();
                FrInvalidateSize(frame);
                FrNotify(frame, kInvBagNotifyResized);
            }
            break;
        case kItCliEventItemPlaced.code:
        case kItCliEventItemRemoved.code: {
            // Both carry {inventory, item, bag, slot}.
            const ItCliPlaceEvent* e = FrWParam(kItCliEventItemPlaced, w);
            // Slots past the cached count are ignored; a placed event writes the item, a removed
            // one writes 0.
            if (e && e->position == bag && e->slot < items.Count()) {
                items[e->slot] = code == kItCliEventItemPlaced.code ? e->item : 0;
                RefreshSlot(e->slot);
            }
            break;
        }
        case kItCliEventItemChanged.code: {
            const uint32_t* changed = FrWParam(kItCliEventItemChanged, w);
            // The whole bag is fetched again, and then only the slots holding the changed item are
            // refreshed.
            Fill();
            for (uint32_t i = 0; i < items.Count(); ++i)
                if (changed && items[i] == *changed)
                    RefreshSlot(i);
            break;
        }
        case kTrdCliEventItemAdded.code:
        case kTrdCliEventItemRemoved.code:
            // Both carry {item}.
            if (const uint32_t* traded = FrWParam(kTrdCliEventItemAdded, w))
                HighlightItem(*traded, code == kTrdCliEventItemAdded.code);
            break;
        case kPrEvtFlagChanged.code:
            // Clearing each slot's content lets it be rebuilt with the new name-colour setting.
            if (const PrChange* change = FrWParam(kPrEvtFlagChanged, w); change && change->index == kInvPrefNameColours)
                for (uint32_t i = 0; i < items.Count(); ++i)
                    if (HFrame slot = Slot(i))
                        FrClearContent(slot);
            break;
        default:
            break;
        }
    }
};

}  // namespace

// Starts at 5 columns; fit-columns multiplies the width by about 1/41, the slot pitch, and keeps
// at least 5. Continued panes add up the slots of the bags before them (bags below 5 only) to find
// the column their first slot takes, and the slots that finish that partial row are left out of
// rows. Example: a width of 300 gives 7 columns; after a 20-slot bag 0, bag 1 gets offset 6, so 10
// slots leave 9, which make 2 rows: width 293, height 100. With no rows the height is 1.
InvBagGrid InvBagMeasureGrid(uint32_t style, float width, uint32_t bag, uint32_t slotCount) {
    InvBagGrid g = {5, 0, 0, 0, 0};
    if (style & kInvBagFitColumns)
        g.columns = std::max(5u, uint32_t(width * 0.024390243f));
    if (style & kInvBagContinued) {
        uint32_t before = 0;
        for (uint32_t b = 0; b < bag && b < 5; ++b)
            before += ItCliGetBagSlotCount(b);
        g.offset = before % g.columns;
    }
    const int32_t remaining = int32_t(slotCount) - int32_t(g.offset ? g.columns - g.offset : 0);
    g.rows = remaining > 0 ? (uint32_t(remaining) + g.columns - 1) / g.columns : 0;
    g.width = 41.0f * float(g.columns) + 6;
    if (g.rows)
        g.height = 50.0f * float(g.rows) + ((style & kInvBagContinued) ? 0.0f : 6.0f);
    else
        g.height = 1;
    return g;
}

uintptr_t InvBagProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // A deposit puts the item into the first free slot of this bag and keeps the split request.
    case kInvBagDeposit.code: {
        const InvSlotDrop* drop = FrWParam(kInvBagDeposit, w);
        ASSERT(drop);
        UiCtlInstanceGetObject<CBagPane>(m)->MoveHere(drop->item, kInvAnySlot, drop->split);
        return 0;
    }
    case kItCliEventBagCompacted.code:
    case kItCliEventBagsSwapped.code:
    case kItCliEventBagRemoved.code:
    case kItCliEventBagResized.code:
    case kItCliEventItemPlaced.code:
    case kItCliEventItemRemoved.code:
    case kItCliEventItemChanged.code:
    case kTrdCliEventItemAdded.code:
    case kTrdCliEventItemRemoved.code:
    case kPrEvtFlagChanged.code:
        // The listed broadcasts reach the instance before the generic handler, and any other
        // control code is answered with 0.
        UiCtlInstanceGetObject<CBagPane>(m)->OnEvent(m->code, w);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CBagPane>(m, w, l);
}
