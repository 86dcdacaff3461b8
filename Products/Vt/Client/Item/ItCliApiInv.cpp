/*
 * Gives the windows read access to the player's own inventory, bags, weapon sets, gold and
 * equipment records, and turns their item requests into server messages. Reads go through Own,
 * Inventory, Exists and BagAt, which assert that what is named exists. Requests check their
 * arguments the same way, then call the matching ItCliSend routine without changing local state.
 * Some requests return without sending when the named bag is missing or a move would change
 * nothing.
 */
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include <cstring>

// The player's inventory and bags as the windows read them, and the
// requests the windows send about items. A request checks its arguments
// and sends; nothing changes here until the server answers. The windows
// name only items, inventories and bags the item client told them of, so
// a broken check is the caller's fault (asserted).

using namespace ItemClient;

namespace {

// Passed as position to ItCliRequest6D, this means no bag, just as -1 does.
constexpr uint32_t kNoPosition = 21;
// The item type code that ItCliEquipBag and ItCliMoveBag require.
constexpr uint32_t kContainerType = 3;
// The only position ItCliRequest79 acts on.
constexpr uint32_t kSpecialBagPosition = 6;
// The bound on the slot index in ItCliGetEquippedItem.
constexpr uint32_t kEquipSlots = 9;

// Asserts the item exists; the request routines call it for the check alone and ignore the result.
CItem* Exists(uint32_t id) {
    CItem* item = ItCliItemFind(ItCliGetContext(), id);
    ASSERT_AS(item, "ItCliApi");
    return item;
}

// Asserts an own inventory is present, so readers that use it assume ItCliHasPlayerInventory is
// nonzero.
CInventory* Own() {
    CInventory* inv = ItCliGetContext()->own;
    ASSERT_AS(inv, "ItCliApi");
    return inv;
}

CInventory* Inventory(uint32_t id) {
    CInventory* inv = ItCliInvFind(ItCliGetContext(), id);
    ASSERT_AS(inv, "ItCliApi");
    return inv;
}

// The own inventory's bag at a position 0-20, null for none.
CBag* BagAt(uint32_t position) {
    ASSERT_AS(position < kBagPositions, "ItCliApi");
    return ItCliInvGetBag(Own(), position);
}

}  // namespace

uint32_t ItCliHasPlayerInventory() {
    return ItCliGetContext()->own != nullptr;
}

uint32_t ItCliGetPlayerInventoryId() {
    return Own()->id;
}

uint32_t ItCliGetGoldCharacter() {
    return Own()->goldCarried;
}

uint32_t ItCliGetGoldStorage() {
    return Own()->goldStored;
}

uint32_t ItCliGetStorageBagCount() {
    return Own()->storageBagCount;
}

uint32_t ItCliGetActiveWeaponSet() {
    // Unlike the other readers, this one accepts having no own inventory and reports set 0.
    const CInventory* inv = ItCliGetContext()->own;
    return inv ? inv->activeWeaponSet : 0;
}

void ItCliGetWeaponSet(uint32_t set, uint32_t* lead, uint32_t* offHand) {
    ASSERT_AS(lead && offHand, "ItCliApi");
    ItCliInvGetWeaponSet(Own(), set, lead, offHand);
}

uint32_t ItCliGetBagId(int32_t position) {
    // -1 means no position and gives bag id 0 without touching the inventory.
    if (position == -1)
        return 0;
    ASSERT_AS(position >= 0, "ItCliApi");
    return ItCliInvGetBagId(Own(), uint32_t(position));
}

uint32_t ItCliGetBagItem(uint32_t position) {
    const CBag* bag = BagAt(position);
    // 0 when the position has no bag or the bag has no providing item.
    return bag && bag->item ? bag->item->id : 0;
}

uint32_t ItCliGetBagItemCount(uint32_t position) {
    const CBag* bag = BagAt(position);
    return bag ? bag->occupied : 0;
}

uint32_t ItCliGetBagSlotCount(uint32_t position) {
    const CBag* bag = BagAt(position);
    return bag ? bag->slots.Count() : 0;
}

uint32_t ItCliGetBagContents(uint32_t position, Array<uint32_t>* out) {
    ASSERT_AS(out, "ItCliApi");
    CBag* bag = BagAt(position);
    // With no bag the output is cleared, so the caller never keeps an earlier list.
    if (!bag) {
        out->Clear();
        return 0;
    }
    return ItCliInvCopyBagItems(bag, out);
}

uint32_t ItCliIsCarriedBagPosition(uint32_t position) {
    return position < kBagCarriedPositions;
}

uint32_t ItCliFindNextItemByKind(uint32_t kindCode, uint32_t after) {
    CInventory* inv = Own();
    // after = 0 passes no starting item; otherwise that item is asserted to exist and handed on.
    // Only carried bags are searched.
    CItem* from = after ? Exists(after) : nullptr;
    CItem* found = ItCliInvFindItemByKind(inv, kBagCarried, kindCode, from);
    return found ? found->id : 0;
}

uint32_t ItCliGetEquippedItem(uint32_t inventory, uint32_t slot, uint32_t* shown) {
    ASSERT_AS(slot < kEquipSlots && shown, "ItCliApi");
    CInventory* inv = Inventory(inventory);
    // No equipment bag, or a slot past its slot count, gives no item, and shown is then 0.
    CItem* item = inv->equipment && slot < inv->equipment->slots.Count() ? inv->equipment->slots[slot] : nullptr;
    *shown = item ? ItCliInvIsEquippedShown(inv, item) : 0;
    return item ? item->id : 0;
}

void ItCliListInventoryItems(uint32_t inventory, uint32_t max, uint32_t* ids, uint32_t* count) {
    // ids may be null only when max is 0.
    ASSERT_AS(count && (ids || !max), "ItCliApi");
    CInventory* inv = Inventory(inventory);
    *count = 0;
    // count is reset once and both passes append to the same ids, so the pass with 1 fills first
    // and both share the max.
    ItCliInvCollectItems(inv, 1, max, ids, count);
    ItCliInvCollectItems(inv, 2, max, ids, count);
}

void ItCliRequestEquipmentRecord(uint32_t inventory) {
    ItCliInvRequestEquipmentRecord(Inventory(inventory));
}

uint32_t ItCliHasEquipmentRecord(uint32_t inventory) {
    const CInventory* inv = ItCliInvFind(ItCliGetContext(), inventory);
    // A record counts only when it exists and is ready.
    return inv && inv->equipmentRecord && inv->equipmentRecord->ready;
}

uint32_t ItCliGetEquipmentRecord(uint32_t inventory, ItCliEquipmentRecord* out) {
    ASSERT_AS(out, "ItCliApi");
    const CInventory* inv = Inventory(inventory);
    // out is zeroed first, so a missing or unready record returns 0 with count 0 and empty
    // entries.
    memset(out, 0, sizeof *out);
    if (!inv->equipmentRecord || !inv->equipmentRecord->ready)
        return 0;
    out->count = inv->equipmentRecord->count;
    memcpy(out->entries, inv->equipmentRecord->entries, sizeof out->entries);
    return 1;
}

// ---- requests

void ItCliRequest6B(uint32_t item) {
    Exists(item);
    ItCliSend6B(item);
}

void ItCliRequest6C(uint32_t item, uint32_t other, uint32_t value) {
    Exists(item);
    Exists(other);
    ItCliSend6C(item, other, value);
}

void ItCliRequest6D(uint32_t item, uint32_t value, int32_t position, uint32_t value2) {
    Exists(item);
    ASSERT_AS(value <= 17, "ItCliApi");
    CInventory* inv = Own();
    uint32_t bagId = 0;
    // position -1 or kNoPosition sends bag id 0. Any other position must hold a bag, or nothing is
    // sent and no error is raised.
    if (position != -1 && position != int32_t(kNoPosition)) {
        ASSERT_AS(position >= 0 && uint32_t(position) < kBagPositions, "ItCliApi");
        const CBag* bag = ItCliInvGetBag(inv, uint32_t(position));
        if (!bag)
            return;
        bagId = bag->bagId;
    }
    ItCliSend6D(item, value, bagId, value2);
}

void ItCliDestroyItem(uint32_t item) {
    Exists(item);
    ItCliSend6F(item);
}

void ItCliApplyItems(uint32_t item, uint32_t count, const uint32_t* items) {
    Exists(item);
    // One to four other items, each asserted to exist.
    ASSERT_AS(count >= 1 && count <= 4 && items, "ItCliApi");
    for (uint32_t i = 0; i < count; ++i)
        Exists(items[i]);
    ItCliSend70(item, count, items);
}

void ItCliEquipBag(uint32_t item, uint32_t position) {
    const CItem* i = Exists(item);
    // Only a container-type item that provides no bag yet can be equipped as a bag.
    ASSERT_AS(i->appearance.typeCode == kContainerType && !i->providedBag, "ItCliApi");
    ItCliSend71(item, position);
}

void ItCliRequest72(uint32_t item, uint32_t other) {
    Exists(item);
    Exists(other);
    ItCliSend72(item, other);
}

void ItCliRequest73(uint32_t item, uint32_t value) {
    Exists(item);
    ItCliSend73(item, value);
}

void ItCliRequest76(uint32_t item) {
    Exists(item);
    ItCliSend76(item);
}

// The bag a move goes to: -1 the first carried bag with a free slot; null
// when there is none, or when the item already lies in that slot.
static const CBag* MoveTarget(const CItem* i, int32_t position, uint32_t slot) {
    CInventory* inv = Own();
    uint32_t p;
    if (position == -1) {
        p = ItCliInvFirstFreeCarriedBag(inv);
        // An answer of kBagPositions or more means no carried bag has a free slot.
        if (p >= kBagPositions)
            return nullptr;
    } else {
        ASSERT_AS(position >= 0 && uint32_t(position) < kBagPositions, "ItCliApi");
        p = uint32_t(position);
    }
    const CBag* bag = ItCliInvGetBag(inv, p);
    // A move onto the slot the item already holds gives null, so no message is sent for a move
    // that changes nothing.
    if (!bag || (i->holdingBag == bag && i->slot == slot))
        return nullptr;
    return bag;
}

uint32_t ItCliMoveItem(uint32_t item, int32_t position, uint32_t slot) {
    const CBag* bag = MoveTarget(Exists(item), position, slot);
    if (!bag)
        return 0;
    ItCliSend78(item, bag->bagId, slot);
    return 1;
}

uint32_t ItCliMoveItemQuantity(uint32_t item, uint32_t quantity, int32_t position, uint32_t slot) {
    const CItem* i = Exists(item);
    const CBag* bag = MoveTarget(i, position, slot);
    // Moving more than the stack holds is refused: 10 from a stack of 5 returns 0 and sends
    // nothing.
    if (!bag || i->quantity < quantity)
        return 0;
    ItCliSend7B(item, quantity, bag->bagId, slot);
    return 1;
}

void ItCliRequest79(uint32_t position) {
    // Every position other than kSpecialBagPosition is ignored, and so is a missing bag at that
    // position.
    if (position != kSpecialBagPosition)
        return;
    const CBag* bag = ItCliInvGetBag(Own(), position);
    if (bag)
        ItCliSend79(bag->bagId);
}

void ItCliRequest7A(int32_t position, int32_t value) {
    // Negative arguments are ignored rather than asserted; the request is sent only when the
    // position holds a bag.
    if (position < 0 || value < 0)
        return;
    ASSERT_AS(uint32_t(position) < kBagPositions, "ItCliApi");
    if (ItCliInvGetBag(Own(), uint32_t(position)))
        ItCliSend7A(uint32_t(position), uint32_t(value));
}

void ItCliRequest7D(uint32_t inventory, uint32_t item, uint32_t other) {
    ASSERT_AS(inventory && item && other, "ItCliApi");
    Inventory(inventory);
    Exists(item);
    Exists(other);
    ItCliSend7D(inventory, item, other);
}

void ItCliRequest7E() {
    ItCliSend7E();
}

void ItCliRequest7F() {
    ItCliSend7F();
}

void ItCliRequest80() {
    ItCliSend80();
}

void ItCliRequest81(uint32_t value) {
    ItCliSend81(value);
}

void ItCliMoveGold(uint32_t carried, uint32_t stored) {
    ItCliSend82(carried, stored);
}

void ItCliMoveBag(uint32_t item, uint32_t position, uint32_t value) {
    const CItem* i = Exists(item);
    // Only a container-type item that already provides a bag can be moved; the target bag id is
    // read from the position.
    ASSERT_AS(i->appearance.typeCode == kContainerType && i->providedBag, "ItCliApi");
    ASSERT_AS(position < kBagPositions, "ItCliApi");
    ItCliSend83(item, ItCliInvGetBagId(Own(), position), value);
}

void ItCliRequest84(uint32_t item) {
    ASSERT_AS(item, "ItCliApi");
    Exists(item);
    ItCliSend84(item);
}

void ItCliRequest85(uint32_t value, uint32_t item) {
    ASSERT_AS(item, "ItCliApi");
    Exists(item);
    ItCliSend85(value, item);
}

void ItCliRequest86(uint32_t inventory, uint32_t item) {
    ASSERT_AS(inventory && item, "ItCliApi");
    Inventory(inventory);
    Exists(item);
    ItCliSend86(inventory, item);
}

void ItCliRequest87() {
    ItCliSend87();
}

void ItCliRequest88() {
    ItCliSend88();
}

void ItCliRequest8A(uint32_t a, uint32_t b) {
    // Each argument is bounded by assertion before sending.
    ASSERT_AS(a <= 8 && b <= 13, "ItCliApi");
    ItCliSend8A(a, b);
}

void ItCliCreatePvpItem(uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t* upgrades,
                        uint32_t value1, uint32_t value2, uint32_t value3) {
    Inventory(inventory);
    // The count, item and value bounds are asserted together, then each upgrade is checked against
    // its own bound.
    ASSERT_AS(count <= 3 && pvpItem <= 339 && value2 <= 9 && (upgrades || !count), "ItCliApi");
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_AS(upgrades[i] <= 389, "ItCliApi");
    ItCliSend8C(inventory, pvpItem, count, upgrades, value1, value2, value3);
}
