/*
 * Keeps each inventory's bags, equipped items, hands, weapon sets and gold, and announces through
 * frame broadcasts each change the windows show. Inventories live in a hash keyed by id, and the
 * one created without the not-own flag becomes the context's own. Bags attach at a position or as
 * the equipment bag. Items move between slots through place and remove, which keep the item's
 * holding bag, slot and inventory bit in step with the bag. A change to hand slot 0 or 1 of the
 * equipment bag refreshes the other hand and copies both hands into the active weapon set. Weapon
 * set changes apply only to the own inventory.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "ItemName.h"
#include "Mem.h"
#include <initializer_list>
#include <new>

using namespace ItemClient;

// Broadcasts carry their words in a record that lives for the call.
template <class Record>
static void Announce(FrEvent<const Record*> code, const Record& record) {
    FrBroadcast(code, &record);
}

static uint32_t IdOf(const CItem* item) {
    return item ? item->id : 0;
}

// ---- the inventory table

CInventory* ItCliInvFind(ItCliContext* context, uint32_t id) {
    return context->inventories.Find(HashU32(id), [id](const CInventory* inv) { return inv->id == id; });
}

// A second inventory created without the not-own flag replaces the first as the context's own.
CInventory* ItCliInvCreate(ItCliContext* context, uint32_t id, uint32_t notOwnFlag) {
    auto* inv = new (MemAlloc(sizeof(CInventory), kMemZero, "ItCliInv", __LINE__)) CInventory{};
    inv->id = id;
    inv->notOwn = notOwnFlag ? 1 : 0;
    context->inventories.Insert(inv, HashU32(id));
    if (!notOwnFlag)
        context->own = inv;
    return inv;
}

static void Destroy(ItCliContext* context, CInventory* inv) {
    // Bags at positions are emptied and then freed; their items stay in the item table, detached
    // from any bag.
    for (CBag*& bag : inv->bags) {
        if (bag) {
            ItCliBagClearItems(bag);
            ItCliBagFree(context, bag);
            bag = nullptr;
        }
    }
    // The equipment bag stays in the bag table until a reset or a new bag
    // of its id; its items stay in it. It and the bags detached earlier
    // forget the inventory, which would otherwise outlive its record there.
    for (CBag* bag : context->bags) {
        if (bag && bag->inventory == inv)
            bag->inventory = nullptr;
    }
    MemFree(inv->equipmentRecord);
    context->inventories.Remove(inv);
    inv->~CInventory();
    MemFree(inv);
}

void ItCliInvDelete(ItCliContext* context, uint32_t id) {
    CInventory* inv = ItCliInvFind(context, id);
    ASSERT(inv);
    // The own pointer is cleared before the record is freed, so it never names freed memory.
    if (context->own == inv)
        context->own = nullptr;
    Destroy(context, inv);
}

void ItCliInvDestroyAll(ItCliContext* context) {
    // Always takes the first inventory, because Destroy removes each one from the table.
    while (CInventory* inv = context->inventories.First())
        Destroy(context, inv);
    context->own = nullptr;
}

// ---- bags in an inventory

CBag* ItCliInvGetBag(CInventory* inv, uint32_t position) {
    ASSERT(position < kBagPositions);
    return inv->bags[position];
}

uint32_t ItCliInvGetBagId(CInventory* inv, uint32_t position) {
    // Out-of-range or empty positions give 0 instead of asserting.
    return position < kBagPositions && inv->bags[position] ? inv->bags[position]->bagId : 0;
}

static void ItCliInvOnBagAdded(CInventory* inv, CBag* bag) {
    // Only carried bags are announced: first the bag, then one placement for each occupied slot.
    if (bag->kind != kBagCarried)
        return;
    Announce(kItCliEventBagAdded, {inv->id, bag->position, IdOf(bag->item)});
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        if (CItem* item = bag->slots[slot])
            Announce(kItCliEventItemPlaced, {inv->id, item->id, bag->position, slot});
    }
}

static void ItCliInvOnBagRemoved(CInventory* inv, CBag* bag) {
    if (bag->kind != kBagCarried)
        return;
    // Items are announced as removed before the bag, the reverse of the order in
    // ItCliInvOnBagAdded.
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        if (CItem* item = bag->slots[slot])
            Announce(kItCliEventItemRemoved, {inv->id, item->id, bag->position, slot});
    }
    Announce(kItCliEventBagRemoved, {inv->id, bag->position});
}

void ItCliInvAddBag(CInventory* inv, CBag* bag) {
    if (bag->kind == kBagEquipment) {
        ASSERT(!inv->equipment);
        inv->equipment = bag;
    } else {
        if (bag->position >= kBagPositions)
            return;  // never attached, never announced
        ASSERT(!inv->bags[bag->position]);
        inv->bags[bag->position] = bag;
    }
    if (bag->kind == kBagStorage)
        ++inv->storageBagCount;
    // Items already in the bag's slots gain the inventory bit, since they were placed before the
    // bag was attached.
    if (bag->occupied) {
        for (CItem* item : bag->slots) {
            if (item)
                item->state |= kStateInventory;
        }
    }
    bag->inventory = inv;
    ItCliInvOnBagAdded(inv, bag);
}

void ItCliInvEquipBag(CInventory* inv, CBag* bag, uint32_t position) {
    // The providing item leaves any bag it lay in and counts as in the inventory. The bag is
    // stored at the given position, and bag->position is left unchanged.
    ASSERT(bag->item && position < kBagPositions);
    bag->inventory = inv;
    bag->item->providedBag = bag;
    bag->item->holdingBag = nullptr;
    bag->item->state |= kStateInventory;
    inv->bags[position] = bag;
    ItCliInvOnBagAdded(inv, bag);
}

void ItCliInvUnequipBag(CInventory* inv, CBag* bag) {
    ASSERT(bag->position < kBagCarriedPositions);
    // Only the inventory's pointer is cleared; the bag keeps its items and its inventory link.
    inv->bags[bag->position] = nullptr;
    ItCliInvOnBagRemoved(inv, bag);
}

void ItCliInvRemoveBag(CInventory* inv, CBag* bag) {
    // Items lose the inventory bit and their weapon sets before the bag detaches, but they stay in
    // the bag's slots.
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        item->state &= ~kStateInventory;
        if (item->weaponSetMask)
            ItCliInvDropFromWeaponSets(inv, item);
    }
    if (bag->kind == kBagEquipment) {
        ASSERT(inv->equipment == bag);
        inv->equipment = nullptr;
    } else {
        ASSERT(bag->position < kBagPositions && inv->bags[bag->position] == bag);
        inv->bags[bag->position] = nullptr;
    }
    if (bag->kind == kBagStorage)
        --inv->storageBagCount;
    ItCliInvOnBagRemoved(inv, bag);
}

void ItCliInvSwapBags(CInventory* inv, uint32_t a, uint32_t b) {
    // Either position may be empty, and the swap is announced regardless.
    ASSERT(a < kBagCarriedPositions && b < kBagCarriedPositions);
    CBag* bagA = inv->bags[a];
    CBag* bagB = inv->bags[b];
    inv->bags[a] = bagB;
    inv->bags[b] = bagA;
    if (bagA)
        bagA->position = b;
    if (bagB)
        bagB->position = a;
    Announce(kItCliEventBagsSwapped, {inv->id, a, b});
}

void ItCliInvResizeBag(CInventory* inv, CBag* bag, uint32_t slotCount) {
    ItCliBagResize(bag, slotCount);
    Announce(kItCliEventBagResized, {inv->id, bag->position, slotCount});
}

void ItCliInvCompactBag(CInventory* inv, CBag* bag) {
    ItCliBagCompact(bag);
    // Only carried bags announce compaction; the items' new slots are not announced one by one.
    if (bag->kind == kBagCarried)
        Announce(kItCliEventBagCompacted, {inv->id, bag->position});
}

// ---- items in bags

// The bags whose items the windows show; an item placed in or taken from
// one of them is announced.
static bool IsShownBag(const CBag* bag) {
    return bag->kind == kBagCarried || bag->kind == kBagSpecial3 || bag->kind == kBagStorage ||
           bag->kind == kBagSpecial5;
}

// A hand that changed may show or hide the other hand (a two-handed lead).
static void RefreshOtherHand(CInventory* inv, uint32_t slot) {
    if (slot == 0)
        ItCliInvRefreshHand(inv, 1);
    else if (slot == 1)
        ItCliInvRefreshHand(inv, 0);
}

static void ItCliInvOnItemPlaced(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
    if (bag == inv->equipment) {
        Announce(kItCliEventEquipped, {inv->id, item->id, slot, ItCliInvIsEquippedShown(inv, item)});
        RefreshOtherHand(inv, slot);
        return;
    }
    if (IsShownBag(bag))
        Announce(kItCliEventItemPlaced, {inv->id, item->id, bag->position, slot});
}

static void ItCliInvOnItemRemoved(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
    if (bag == inv->equipment) {
        Announce(kItCliEventUnequipped, {inv->id, item->id, slot});
        RefreshOtherHand(inv, slot);
        // Unequipping also announces a removal at the equipment bag's position, which equipping
        // does not.
        Announce(kItCliEventItemRemoved, {inv->id, item->id, bag->position, slot});
        return;
    }
    if (IsShownBag(bag))
        Announce(kItCliEventItemRemoved, {inv->id, item->id, bag->position, slot});
}

void ItCliInvPlaceItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
    // The slot must exist and be empty; ItCliInvMoveItem and ItCliInvSwapItems remove first to
    // meet this.
    ASSERT(bag && slot < bag->slots.Count() && !bag->slots[slot]);
    ItCliBagSetSlot(bag, slot, item);
    item->state |= kStateInventory;
    item->holdingBag = bag;
    item->slot = uint8_t(slot);
    ItCliInvOnItemPlaced(inv, item, bag, slot);
    // Hand slots 0 and 1 are copied into the active weapon set after every change to them.
    if (bag == inv->equipment && slot < 2)
        ItCliInvSyncActiveWeaponSet(inv);
}

void ItCliInvRemoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
    ASSERT(bag && slot < bag->slots.Count() && bag->slots[slot] == item);
    ItCliBagSetSlot(bag, slot, nullptr);
    item->state &= ~kStateInventory;
    item->holdingBag = nullptr;
    item->slot = 0;
    ItCliInvOnItemRemoved(inv, item, bag, slot);
    if (bag == inv->equipment && slot < 2)
        ItCliInvSyncActiveWeaponSet(inv);
}

void ItCliInvMoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
    // An item that lies in no bag is only placed.
    if (item->holdingBag)
        ItCliInvRemoveItem(inv, item, item->holdingBag, item->slot);
    ItCliInvPlaceItem(inv, item, bag, slot);
    // An item moved into a storage bag leaves every weapon set.
    if (bag->kind == kBagStorage)
        ItCliInvDropFromWeaponSets(inv, item);
}

void ItCliInvUnplaceItem(CInventory* inv, CItem* item) {
    ItCliInvRemoveItem(inv, item, item->holdingBag, item->slot);
    if (item->weaponSetMask)
        ItCliInvDropFromWeaponSets(inv, item);
}

void ItCliInvSwapItems(CInventory* inv, CItem* a, CItem* b) {
    ASSERT((a->state & kStateInventory) && (b->state & kStateInventory) && a->holdingBag && b->holdingBag);
    CBag* bagA = a->holdingBag;
    CBag* bagB = b->holdingBag;
    uint32_t slotA = a->slot, slotB = b->slot;
    // Each item headed into a storage bag is dropped from its weapon sets first: b goes to bagA
    // and a goes to bagB.
    if (bagA->kind == kBagStorage)
        ItCliInvDropFromWeaponSets(inv, b);
    if (bagB->kind == kBagStorage)
        ItCliInvDropFromWeaponSets(inv, a);
    // Both items are removed before either is placed, so each target slot is empty as
    // ItCliInvPlaceItem asserts.
    ItCliInvRemoveItem(inv, a, bagA, slotA);
    ItCliInvRemoveItem(inv, b, bagB, slotB);
    ItCliInvPlaceItem(inv, a, bagB, slotB);
    ItCliInvPlaceItem(inv, b, bagA, slotA);
}

// ---- hands and weapon sets

void ItCliInvSetBundle(CInventory* inv, CItem* item) {
    // Both hands are refreshed, because a bundle hides the equipped hands and may itself take the
    // lead hand.
    inv->bundle = item;
    ItCliInvRefreshHand(inv, 0);
    ItCliInvRefreshHand(inv, 1);
}

// The type of a bundle that takes the lead hand when set.
static constexpr uint8_t kBundleHandType = 6;

// The item in an equipment slot; none when the server's equipment bag is
// smaller.
static CItem* Equipped(CInventory* inv, uint32_t slot) {
    return inv->equipment && slot < inv->equipment->slots.Count() ? inv->equipment->slots[slot] : nullptr;
}

void ItCliInvRefreshHand(CInventory* inv, uint32_t hand) {
    if (CItem* item = Equipped(inv, hand))
        Announce(kItCliEventEquipped, {inv->id, item->id, hand, ItCliInvIsEquippedShown(inv, item)});
    // A bundle of kBundleHandType is announced in the lead hand as shown, after whatever is
    // equipped there.
    if (hand == 0 && inv->bundle && inv->bundle->appearance.typeCode == kBundleHandType)
        Announce(kItCliEventEquipped, {inv->id, inv->bundle->id, 0, 1});
}

void ItCliInvSetActiveWeaponSet(CInventory* inv, uint32_t set) {
    if (inv->notOwn)
        return;
    ASSERT(set < kWeaponSets);
    // Setting the set that is already active announces nothing.
    if (inv->activeWeaponSet == set)
        return;
    inv->activeWeaponSet = set;
    Announce(kItCliEventActiveWeaponSet, {inv->id, set});
}

// Moves one hand of a set. The old item loses the set's bit and the new one gains it, and each
// change is announced with the resulting mask: for set 2, a mask of 0b0101 becomes 0b0001.
static void SetHand(CInventory* inv, uint32_t set, CItem*& stored, CItem* item) {
    if (stored == item)
        return;
    if (CItem* old = stored) {
        old->weaponSetMask &= uint8_t(~(1u << set));
        Announce(kItCliEventWeaponSetMask, {inv->id, old->id, old->weaponSetMask});
    }
    if (item) {
        item->weaponSetMask |= uint8_t(1u << set);
        Announce(kItCliEventWeaponSetMask, {inv->id, item->id, item->weaponSetMask});
    }
    stored = item;
}

void ItCliInvSetWeaponSet(CInventory* inv, uint32_t set, CItem* lead, CItem* offHand) {
    if (inv->notOwn)
        return;
    ASSERT(set < kWeaponSets);
    SetHand(inv, set, inv->weaponSets[set].lead, lead);
    SetHand(inv, set, inv->weaponSets[set].offHand, offHand);
    // The set is announced even when neither hand changed.
    Announce(kItCliEventWeaponSet, {inv->id, set});
}

void ItCliInvSyncActiveWeaponSet(CInventory* inv) {
    if (inv->notOwn)
        return;
    ASSERT(inv->equipment);
    ItCliInvSetWeaponSet(inv, inv->activeWeaponSet, Equipped(inv, 0), Equipped(inv, 1));
}

void ItCliInvDropFromWeaponSets(CInventory* inv, CItem* item) {
    if (inv->notOwn)
        return;
    // Only items whose type slot is 0 or 1 are dropped; other types keep their masks.
    uint32_t hand = ItemTypeSlot(item->appearance.typeCode);
    if (hand > 1)
        return;
    // The mask holds one bit per weapon set.
    ASSERT(item->weaponSetMask < 16);
    for (uint32_t set = 0; set < kWeaponSets; ++set) {
        if (!(item->weaponSetMask >> set & 1))
            continue;
        CWeaponSet& ws = inv->weaponSets[set];
        // Type slot 1 clears the off hand and slot 0 clears the lead, in each set whose bit is set
        // in the item's mask.
        if (hand == 1)
            ItCliInvSetWeaponSet(inv, set, ws.lead, nullptr);
        else
            ItCliInvSetWeaponSet(inv, set, nullptr, ws.offHand);
    }
}

CItem* ItCliInvGetEquipped(CInventory* inv, uint32_t slot) {
    if (!inv->equipment)
        return nullptr;
    ASSERT(slot < inv->equipment->slots.Count());
    return inv->equipment->slots[slot];
}

// An item outside the inventory answers 0. A bundle hides the lead slot; a bundle or a two-handed
// lead hides the off hand; every other slot answers 1.
uint32_t ItCliInvIsEquippedShown(CInventory* inv, const CItem* item) {
    if (!(item->state & kStateInventory))
        return 0;
    if (item->slot == 0)
        return inv->bundle ? 0 : 1;
    if (item->slot == 1) {
        if (inv->bundle)
            return 0;
        CItem* lead = Equipped(inv, 0);
        return lead && (lead->appearance.flags & kFlagTwoHanded) ? 0 : 1;
    }
    return 1;
}

void ItCliInvGetWeaponSet(CInventory* inv, uint32_t set, uint32_t* lead, uint32_t* offHand) {
    ASSERT(set < kWeaponSets);
    // The off hand reads as 0 under a two-handed lead even though it stays stored in the set.
    const CWeaponSet& ws = inv->weaponSets[set];
    *lead = IdOf(ws.lead);
    *offHand = ws.offHand && !(ws.lead && (ws.lead->appearance.flags & kFlagTwoHanded)) ? ws.offHand->id : 0;
}

// ---- searches

CBag* ItCliInvFindBagByKind(CInventory* inv, uint32_t kind, CBag* after) {
    // Continues after a given bag when one is passed. Bag kinds are taken to rise with position,
    // so the scan stops at the first bag of a greater kind.
    uint32_t from = 0;
    if (after) {
        ASSERT(after->position < kBagPositions && inv->bags[after->position] == after);
        from = after->position + 1;
    }
    for (uint32_t p = from; p < kBagPositions; ++p) {
        CBag* bag = inv->bags[p];
        if (!bag)
            continue;
        if (bag->kind == kind)
            return bag;
        if (bag->kind > kind)
            return nullptr;
    }
    return nullptr;
}

CItem* ItCliInvFindItemByKind(CInventory* inv, uint32_t bagKind, uint32_t kindCode, CItem* after) {
    CBag* bag = nullptr;
    uint32_t slot = 0;
    if (after) {
        // Continues after a given item within its bag and then through later bags of the kind; an
        // item that is not in a bag of that kind ends the search.
        ASSERT(ItCliInvOfItem(after) == inv);
        if (!after->holdingBag || after->holdingBag->kind != bagKind)
            return nullptr;
        bag = after->holdingBag;
        slot = after->slot + 1u;
    } else {
        bag = ItCliInvFindBagByKind(inv, bagKind, nullptr);
    }
    // slot goes back to 0 for every bag after the first.
    for (; bag; bag = ItCliInvFindBagByKind(inv, bagKind, bag), slot = 0) {
        for (; slot < bag->slots.Count(); ++slot) {
            CItem* item = bag->slots[slot];
            if (item && item->kindCode == kindCode)
                return item;
        }
    }
    return nullptr;
}

// The first carried position whose bag has an empty slot, or kBagPositions when there is none.
uint32_t ItCliInvFirstFreeCarriedBag(CInventory* inv) {
    for (uint32_t p = 0; p < kBagCarriedPositions; ++p) {
        CBag* bag = inv->bags[p];
        if (bag && bag->occupied < bag->slots.Count())
            return p;
    }
    return kBagPositions;
}

uint32_t ItCliInvCopyBagItems(CBag* bag, Array<uint32_t>* out) {
    // One id per slot, with 0 for an empty slot; the return value is the slot count.
    out->Make(bag->slots.Count());
    for (uint32_t i = 0; i < bag->slots.Count(); ++i)
        (*out)[i] = IdOf(bag->slots[i]);
    return bag->slots.Count();
}

// Appends the ids of non-empty slots until count reaches max. count is a running total, so the
// caller's groups can be gathered into one array.
static void CollectBag(CBag* bag, uint32_t max, uint32_t* ids, uint32_t* count) {
    if (!bag)
        return;
    for (CItem* item : bag->slots) {
        if (*count >= max)
            return;
        if (item)
            ids[(*count)++] = item->id;
    }
}

void ItCliInvCollectItems(CInventory* inv, uint32_t group, uint32_t max, uint32_t* ids, uint32_t* count) {
    uint32_t first, last;
    // Groups map to inclusive position ranges: 1 covers 0–4, 3 only 6, 4 covers 7–20, 5 only 5,
    // and 2 the equipment bag.
    switch (group) {
    case 1:
        first = 0, last = 4;
        break;
    case 2:
        CollectBag(inv->equipment, max, ids, count);
        return;
    case 3:
        first = last = 6;
        break;
    case 4:
        first = 7, last = 20;
        break;
    case 5:
        first = last = 5;
        break;
    default:
        ASSERT(!"no such group of bags");
        return;
    }
    for (uint32_t p = first; p <= last; ++p)
        CollectBag(inv->bags[p], max, ids, count);
}

// ---- gold and the equipment record

void ItCliInvAddGoldCarried(CInventory* inv, int32_t delta) {
    // The delta is added modulo 2^32, so a negative delta subtracts: 100 plus -30 gives 70.
    inv->goldCarried += uint32_t(delta);
    Announce(kItCliEventGoldCarried, {inv->id, inv->goldCarried});
}

void ItCliInvAddGoldStored(CInventory* inv, int32_t delta) {
    inv->goldStored += uint32_t(delta);
    Announce(kItCliEventGoldStored, {inv->id, inv->goldStored});
}

void ItCliInvRequestEquipmentRecord(CInventory* inv) {
    // Allocated once and reused; each request marks it not ready until
    // ItCliInvEquipmentRecordReady runs.
    if (!inv->equipmentRecord)
        inv->equipmentRecord =
            static_cast<ItCliEquipmentRecord*>(MemAlloc(sizeof(ItCliEquipmentRecord), kMemZero, "ItCliInv", __LINE__));
    inv->equipmentRecord->ready = 0;
    ItCliSend8B(inv->id);
}

void ItCliInvEquipmentRecordReady(CInventory* inv) {
    ASSERT(inv->equipmentRecord);
    inv->equipmentRecord->ready = 1;
    Announce(kItCliEventEquipmentRecord, {inv->id});
}

// ---- where an item is

CInventory* ItCliInvOfItem(const CItem* item) {
    // The holding bag's inventory wins. Otherwise the inventory of the provided bag counts, as for
    // an equipped bag item that lies in no bag.
    if (item->holdingBag && item->holdingBag->inventory)
        return item->holdingBag->inventory;
    if (item->providedBag)
        return item->providedBag->inventory;
    return nullptr;
}

void ItCliInvForgetItem(ItCliContext* context, CItem* item) {
    if (item->holdingBag) {
        CInventory* inv = item->holdingBag->inventory;
        if (inv) {
            ItCliInvUnplaceItem(inv, item);
        } else {
            // An item in a bag attached to no inventory is cleared from its slot directly, without
            // announcements.
            ItCliBagSetSlot(item->holdingBag, item->slot, nullptr);
            item->holdingBag = nullptr;
            item->slot = 0;
            item->state &= ~kStateInventory;
        }
    }
    // A bag may still name the item after the item was given another bag
    // or lost this one.
    for (CBag* bag : context->bags) {
        if (bag && bag->item == item)
            bag->item = nullptr;
    }
    item->providedBag = nullptr;
    // Weapon sets keep items of any type, and bundles any item: clear what
    // the drop above could not reach.
    for (CInventory* inv = context->inventories.First(); inv; inv = context->inventories.Next(inv)) {
        for (uint32_t set = 0; set < kWeaponSets; ++set) {
            CWeaponSet& ws = inv->weaponSets[set];
            if (ws.lead == item)
                ws.lead = nullptr;
            if (ws.offHand == item)
                ws.offHand = nullptr;
        }
        if (inv->bundle == item)
            inv->bundle = nullptr;
    }
    item->weaponSetMask = 0;
    item->state &= ~kStateInventory;
}
