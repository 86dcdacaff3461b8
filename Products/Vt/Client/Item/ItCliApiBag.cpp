/*
 * Applies the server's inventory, bag and gold messages to the client's inventory state. Each
 * handler first reads all its fields into Words. It then resolves the inventory, items and bags
 * they name through FindInventory, NeedItem and NeedBag, which log a refusal through Refuse when a
 * lookup fails. Slot and place checks follow, and the ItCliInv calls change nothing until all of
 * them pass. A bag whose id comes again is torn down by DropBag before the new bag is set up.
 * Every handler returns 1.
 */
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "Log.h"
#include <cstdio>
#include <iterator>

// The bag and inventory messages of the game server. Every inventory, bag
// and item they name comes from the server: one the client does not hold,
// a slot past a bag's end or taken, a position outside the inventory is
// logged with the message's words and the message ignored before anything
// changes.

using namespace ItemClient;
using namespace ItemMsgFormat;

namespace {

// A message's words, read once by its format.
template <size_t N>
struct Words {
    uint32_t w[N];  // w[1] is the first field
    // w[0] holds format[0], which Refuse prints in hex after ItCliOnMsg; fields 1 to N-1 follow
    // it, so m[i] is field i.
    Words(const void* record, const uint32_t (&format)[N]) {
        w[0] = format[0];
        for (uint32_t i = 1; i < N; ++i)
            w[i] = GameMsgReadU32(record, GameMsgFieldOffset(format, i));
    }
    // No bounds check: i must be below N.
    uint32_t operator[](uint32_t i) const { return w[i]; }
};

// One log line: the routine, what was wrong and every word of the message.
template <size_t N>
void Refuse(const Words<N>& m, const char* what) {
    // Builds the field list in 128 bytes and stops adding once fewer than 12 bytes remain, still
    // room for a comma and the widest 32-bit number. Fields 7 and 9 with "no such bag" log as
    // ItCliOnMsg, m[0] in hex, then (7, 9): no such bag.
    char args[128];
    int used = 0;
    for (uint32_t i = 1; i < N && used < int(sizeof args) - 12; ++i)
        used += snprintf(args + used, sizeof args - used, i > 1 ? ", %u" : "%u", m[i]);
    LogPrintfA(2, "ItCliOnMsg%X(%s): %s", m[0], args, what);
}

struct Named {
    // Set by FindInventory even when the inventory is not found.
    ItCliContext* context;
    CInventory* inv;
};

template <size_t N>
bool FindInventory(const Words<N>& m, Named* out) {
    out->context = ItCliGetContext();
    out->inv = ItCliInvFind(out->context, m[1]);
    if (!out->inv)
        Refuse(m, "no such inventory");
    return out->inv != nullptr;
}

template <size_t N>
CItem* NeedItem(const Words<N>& m, ItCliContext* context, uint32_t id) {
    CItem* item = ItCliItemFind(context, id);
    if (!item)
        Refuse(m, "no such item");
    return item;
}

template <size_t N>
CBag* NeedBag(const Words<N>& m, ItCliContext* context, uint32_t bagId) {
    CBag* bag = ItCliBagFind(context, bagId);
    if (!bag)
        Refuse(m, "no such bag");
    return bag;
}

// The slot can take the item: inside the bag and empty (or already its).
template <size_t N>
bool FreeSlot(const Words<N>& m, CBag* bag, uint32_t slot, const CItem* item) {
    // The bounds test comes first, so slots[slot] is only read inside the bag.
    if (slot >= bag->slots.Count()) {
        Refuse(m, "the slot is past the bag's end");
        return false;
    }
    if (bag->slots[slot] && bag->slots[slot] != item) {
        Refuse(m, "the slot holds another item");
        return false;
    }
    return true;
}

// An item id of the weapon messages: 0, or one the table does not hold,
// is no item.
CItem* ItemOrNone(ItCliContext* context, uint32_t id) {
    // Unlike NeedItem, this logs nothing, so an unknown id clears a weapon or bundle place just as
    // 0 does.
    return id ? ItCliItemFind(context, id) : nullptr;
}

// The bag is where an inventory holds it.
bool Attached(CInventory* inv, CBag* bag) {
    // An equipment bag is attached only as the inventory's equipment bag. Other kinds must sit in
    // bags[position], and a position at or past kBagPositions is never attached.
    if (bag->kind == kBagEquipment)
        return inv->equipment == bag;
    return bag->position < kBagPositions && inv->bags[bag->position] == bag;
}

// A bag whose id comes again: it leaves the inventory that holds it, its
// items leave it, and it goes.
void DropBag(ItCliContext* context, CBag* bag) {
    // The bag is removed only when its inventory still holds it in its place; its items are
    // cleared before the free either way.
    if (bag->inventory && Attached(bag->inventory, bag))
        ItCliInvRemoveBag(bag->inventory, bag);
    ItCliBagClearItems(bag);
    ItCliBagFree(context, bag);
}

// The place a new bag of this kind and position takes is free, or held by
// the bag of the same id that it replaces.
template <size_t N>
bool PlaceFree(const Words<N>& m, CInventory* inv, uint32_t kind, uint32_t position, const CBag* old) {
    // Equipment bags compete for the single equipment place and other kinds for bags[position]. A
    // position past kBagPositions has no holder, so it always counts as free.
    CBag* holder = kind == kBagEquipment ? inv->equipment : position < kBagPositions ? inv->bags[position] : nullptr;
    if (holder && holder != old) {
        Refuse(m, "another bag holds that place");
        return false;
    }
    return true;
}

}  // namespace

// Fields: inventory 1, item 2, bag 3, slot 4. The bag is looked up only when the item was found,
// so at most one "no such" line is logged.
uint32_t ItCliOnMsg141(const void* record, void*) {
    Words m(record, kRecv141);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    CItem* item = NeedItem(m, n.context, m[2]);
    CBag* bag = item ? NeedBag(m, n.context, m[3]) : nullptr;
    if (!bag || !FreeSlot(m, bag, m[4], item))
        return 1;
    // An item lies in one slot only: placing it again moves it.
    if (item->holdingBag)
        ItCliInvRemoveItem(n.inv, item, item->holdingBag, item->slot);
    ItCliInvPlaceItem(n.inv, item, bag, m[4]);
    // A composite appearance needs its model's composite file, which is requested after the
    // placement.
    if (item->appearance.flags & kFlagComposite)
        ItCliFileTableRequestComposite(&n.context->files, item->appearance.model);
    return 1;
}

// Fields: inventory 1, kind 2, the value ItCliBagPositionOf turns into a position 3, bag id 4, a
// value passed to ItCliBagSetup 5, providing item 6. An old bag of that id is dropped only once
// the place is found free. An unknown item leaves the new bag without one, and no line is logged.
uint32_t ItCliOnMsg142(const void* record, void*) {
    Words m(record, kRecv142);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    uint32_t kind = m[2], position = ItCliBagPositionOf(m[2], m[3]);
    CBag* old = ItCliBagFind(n.context, m[4]);
    if (!PlaceFree(m, n.inv, kind, position, old))
        return 1;
    if (old)
        DropBag(n.context, old);
    CItem* item = ItCliItemFind(n.context, m[6]);
    CBag* bag = ItCliBagNew(n.context);
    ItCliBagSetup(bag, kind, position, m[4], m[5], item);
    if (item)
        item->state |= kStateInventory;
    ItCliInvAddBag(n.inv, bag);
    return 1;
}

// Field 2 is taken as signed and multiplied by sign, so 0x152 and 0x153 subtract what 0x143 and
// 0x144 add: 50 with sign -1 gives -50. stored picks the stored total over the carried one.
static uint32_t Gold(const void* record, const uint32_t (&format)[3], bool stored, int32_t sign) {
    Words m(record, format);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    int32_t delta = int32_t(m[2]) * sign;
    if (stored)
        ItCliInvAddGoldStored(n.inv, delta);
    else
        ItCliInvAddGoldCarried(n.inv, delta);
    return 1;
}

uint32_t ItCliOnMsg143(const void* record, void*) {
    return Gold(record, kRecv143, false, 1);
}

uint32_t ItCliOnMsg144(const void* record, void*) {
    return Gold(record, kRecv144, true, 1);
}

uint32_t ItCliOnMsg152(const void* record, void*) {
    return Gold(record, kRecv152, false, -1);
}

uint32_t ItCliOnMsg153(const void* record, void*) {
    return Gold(record, kRecv153, true, -1);
}

// 0x145 and 0x148 share this: the inventory in field 1 must exist, and is then deleted by that id.
static uint32_t Delete(const void* record, const uint32_t (&format)[2]) {
    Words m(record, format);
    Named n;
    if (FindInventory(m, &n))
        ItCliInvDelete(n.context, m[1]);
    return 1;
}

uint32_t ItCliOnMsg145(const void* record, void*) {
    return Delete(record, kRecv145);
}

uint32_t ItCliOnMsg148(const void* record, void*) {
    return Delete(record, kRecv148);
}

uint32_t ItCliOnMsg146(const void* record, void*) {
    Words m(record, kRecv146);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    if (CBag* bag = NeedBag(m, n.context, m[2]))
        ItCliInvCompactBag(n.inv, bag);
    return 1;
}

uint32_t ItCliOnMsg147(const void* record, void*) {
    Words m(record, kRecv147);
    ItCliContext* context = ItCliGetContext();
    // An id already held is refused, so an inventory is never made twice; field 2 goes to
    // ItCliInvCreate as given.
    if (ItCliInvFind(context, m[1])) {
        Refuse(m, "the inventory exists already");
        return 1;
    }
    ItCliInvCreate(context, m[1], m[2]);
    return 1;
}

// Equips the item in field 5 as a carried bag at position field 2, with bag id field 3. The place
// is checked free first, and the item leaves any slot it lies in. Only then is the old bag of that
// id dropped and the new one made and equipped.
uint32_t ItCliOnMsg149(const void* record, void*) {
    Words m(record, kRecv149);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    uint32_t position = m[2];
    CItem* item = NeedItem(m, n.context, m[5]);
    if (!item)
        return 1;
    if (position >= kBagPositions) {
        Refuse(m, "no such bag position");
        return 1;
    }
    CBag* old = ItCliBagFind(n.context, m[3]);
    if (!PlaceFree(m, n.inv, kBagCarried, position, old))
        return 1;
    if (item->holdingBag)
        ItCliInvUnplaceItem(n.inv, item);
    if (old)
        DropBag(n.context, old);
    CBag* bag = ItCliBagNew(n.context);
    ItCliBagSetup(bag, kBagCarried, position, m[3], m[4], item);
    ItCliInvEquipBag(n.inv, bag, position);
    return 1;
}

uint32_t ItCliOnMsg14A(const void* record, void*) {
    Words m(record, kRecv14A);
    Named n;
    // A notOwn inventory is passed over without a log line.
    if (!FindInventory(m, &n) || n.inv->notOwn)
        return 1;
    if (m[2] >= kWeaponSets) {
        Refuse(m, "no such weapon set");
        return 1;
    }
    ItCliInvSetWeaponSet(n.inv, m[2], ItemOrNone(n.context, m[3]), ItemOrNone(n.context, m[4]));
    return 1;
}

uint32_t ItCliOnMsg14B(const void* record, void*) {
    Words m(record, kRecv14B);
    Named n;
    if (!FindInventory(m, &n) || n.inv->notOwn)
        return 1;
    if (m[2] >= kWeaponSets) {
        Refuse(m, "no such weapon set");
        return 1;
    }
    ItCliInvSetActiveWeaponSet(n.inv, m[2]);
    return 1;
}

uint32_t ItCliOnMsg14C(const void* record, void*) {
    Words m(record, kRecv14C);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    if (CBag* bag = NeedBag(m, n.context, m[2]))
        ItCliInvResizeBag(n.inv, bag, m[3]);
    return 1;
}

uint32_t ItCliOnMsg14E(const void* record, void*) {
    Words m(record, kRecv14E);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    CItem* item = NeedItem(m, n.context, m[2]);
    CBag* bag = item ? NeedBag(m, n.context, m[3]) : nullptr;
    if (bag && FreeSlot(m, bag, m[4], item))
        ItCliInvMoveItem(n.inv, item, bag, m[4]);
    return 1;
}

uint32_t ItCliOnMsg14F(const void* record, void*) {
    Words m(record, kRecv14F);
    Named n;
    // Swapping a position with itself returns before any check or log.
    if (!FindInventory(m, &n) || m[2] == m[3])
        return 1;
    // Both positions must be carried ones; when neither holds a bag, nothing happens.
    if (m[2] >= kBagCarriedPositions || m[3] >= kBagCarriedPositions) {
        Refuse(m, "bags swap only between carried positions");
        return 1;
    }
    // The swap moves the bag at its first position; with none there the
    // bag at the second moves into it.
    if (n.inv->bags[m[2]])
        ItCliInvSwapBags(n.inv, m[2], m[3]);
    else if (n.inv->bags[m[3]])
        ItCliInvSwapBags(n.inv, m[3], m[2]);
    return 1;
}

uint32_t ItCliOnMsg150(const void* record, void*) {
    Words m(record, kRecv150);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    // An unknown item is passed over without a log line, unlike the other handlers that name
    // items.
    CItem* item = ItCliItemFind(n.context, m[2]);
    if (!item)
        return 1;
    // Both the inventory state and a holding bag are needed, since a bag taken out of its
    // inventory keeps its items in their slots.
    if (!(item->state & kStateInventory) || !item->holdingBag) {
        Refuse(m, "the item lies in no bag slot");
        return 1;
    }
    ItCliInvUnplaceItem(n.inv, item);
    return 1;
}

uint32_t ItCliOnMsg151(const void* record, void*) {
    Words m(record, kRecv151);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    CBag* bag = NeedBag(m, n.context, m[2]);
    if (!bag)
        return 1;
    if (!Attached(n.inv, bag)) {
        Refuse(m, "the bag is not in that inventory");
        return 1;
    }
    // The item's link to this bag is cleared first, so the item no longer counts as providing it
    // once the bag has left the inventory.
    if (bag->item && bag->item->providedBag == bag)
        bag->item->providedBag = nullptr;
    ItCliInvRemoveBag(n.inv, bag);
    return 1;
}

uint32_t ItCliOnMsg154(const void* record, void*) {
    Words m(record, kRecv154);
    Named n;
    // Field 2 names the bundle item; 0 or an unknown id clears the bundle.
    if (FindInventory(m, &n))
        ItCliInvSetBundle(n.inv, ItemOrNone(n.context, m[2]));
    return 1;
}

uint32_t ItCliOnMsg155(const void* record, void*) {
    Words m(record, kRecv155);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    CItem* a = NeedItem(m, n.context, m[2]);
    // The second item is looked up only when the first was found.
    CItem* b = a ? NeedItem(m, n.context, m[3]) : nullptr;
    if (!b)
        return 1;
    // The same item named twice is refused with the slot message.
    if (!a->holdingBag || !b->holdingBag || a == b) {
        Refuse(m, "both items must lie in bag slots");
        return 1;
    }
    // A bag taken out of its inventory keeps its items in their slots, but
    // they are in no inventory any more: a swap needs both to be.
    if (!(a->state & kStateInventory) || !(b->state & kStateInventory)) {
        Refuse(m, "both items must lie in an inventory's bags");
        return 1;
    }
    ItCliInvSwapItems(n.inv, a, b);
    return 1;
}

uint32_t ItCliOnMsg157(const void* record, void*) {
    Words m(record, kRecv157);
    Named n;
    if (!FindInventory(m, &n))
        return 1;
    // Fields: inventory 1, item 2, target bag 3, slot 4. Any bag the item provides must sit at a
    // carried position of this inventory, and the item cannot go into that bag. That bag is then
    // unequipped, the links both ways are cut, and the item leaves its old slot before it is
    // placed.
    CItem* item = NeedItem(m, n.context, m[2]);
    CBag* bag = item ? NeedBag(m, n.context, m[3]) : nullptr;
    if (!bag || !FreeSlot(m, bag, m[4], item))
        return 1;
    CBag* provided = item->providedBag;
    if (provided && (provided->position >= kBagCarriedPositions || n.inv->bags[provided->position] != provided)) {
        Refuse(m, "the item's bag is not in a carried position of that inventory");
        return 1;
    }
    if (provided == bag) {
        Refuse(m, "an item cannot go into the bag it provides");
        return 1;
    }
    if (provided)
        ItCliInvUnequipBag(n.inv, provided);
    // The item's link is cleared even when it provided nothing; the bag's link only when there was
    // a bag.
    item->providedBag = nullptr;
    if (provided)
        provided->item = nullptr;
    if (item->holdingBag)
        ItCliInvRemoveItem(n.inv, item, item->holdingBag, item->slot);
    ItCliInvPlaceItem(n.inv, item, bag, m[4]);
    return 1;
}

// Only an inventory that already has an equipment record is filled. The entry count in field 2 is
// capped at the size of the entries array, and entries past that count are left as they were.
uint32_t ItCliOnMsg160(const void* record, void*) {
    uint32_t id = GameMsgReadU32(record, GameMsgFieldOffset(kRecv160, 1));
    ItCliContext* context = ItCliGetContext();
    CInventory* inv = ItCliInvFind(context, id);
    if (!inv || !inv->equipmentRecord)
        return 1;
    ItCliEquipmentRecord* out = inv->equipmentRecord;
    constexpr uint32_t kEntries = std::size(ItCliEquipmentRecord{}.entries);
    constexpr uint32_t kValues = std::size(ItCliEquipmentEntry{}.values);
    uint32_t count = GameMsgReadU32(record, GameMsgFieldOffset(kRecv160, 2));
    out->count = count < kEntries ? count : kEntries;
    // Each copy of the group: value A, value B, value count, three values,
    // value C.
    constexpr uint32_t kGroupWords = 7;
    const uint32_t first = GameMsgFieldOffset(kRecv160, 3);
    for (uint32_t e = 0; e < out->count; ++e) {
        // Word i of group e lies at first + 4 * (7 * e + i): for e = 2 and i = 6 that is first +
        // 80.
        auto word = [&](uint32_t i) { return GameMsgReadU32(record, first + 4 * (kGroupWords * e + i)); };
        ItCliEquipmentEntry& entry = out->entries[e];
        entry = {};
        entry.valueA = word(0);
        entry.valueB = word(1);
        // The value count is capped at the size of the values array, and only that many words are
        // read from word 3. Value C is always word 6, whatever the count.
        entry.valueCount = word(2) < kValues ? word(2) : kValues;
        for (uint32_t v = 0; v < entry.valueCount; ++v)
            entry.values[v] = word(3 + v);
        entry.valueC = word(6);
    }
    // Called only after every entry up to count is written.
    ItCliInvEquipmentRecordReady(inv);
    return 1;
}
