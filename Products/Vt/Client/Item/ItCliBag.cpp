/*
 * Manages bag records. Bags come from the context's pool and are tracked by index in the context's
 * bag array, and freed indexes are reused through a free list. Each bag holds an array of item
 * slots with a count of occupied ones, an optional item that provides it, a position and a kind.
 * These functions change bag and item links only; the inventory functions that call them do the
 * announcing.
 */
#include "EdError.h"
#include "ItCliLocal.h"
#include <new>

using namespace ItemClient;

CBag* ItCliBagNew(ItCliContext* context) {
    uint32_t index;
    // A freed index is reused before the array grows, so the indexes of live bags never move.
    if (!context->freeBags.Empty()) {
        index = context->freeBags.Pop();
    } else {
        index = context->bags.Count();
        context->bags.Add(nullptr);
    }
    auto* bag = new (PoolAlloc(&context->bagPool, sizeof(CBag), "ItemClient::CBag")) CBag{};
    // kBagFresh marks a bag that ItCliBagSetup has not yet filled in.
    bag->kind = kBagFresh;
    context->bags[index] = bag;
    return bag;
}

void ItCliBagSetup(CBag* bag, uint32_t kind, uint32_t position, uint32_t bagId, uint32_t slotCount, CItem* item) {
    bag->kind = kind;
    bag->position = position;
    bag->bagId = bagId;
    bag->item = item;
    bag->occupied = 0;
    // An item provides one bag: the one it provided before no longer names it.
    if (item && item->providedBag && item->providedBag != bag && item->providedBag->item == item)
        item->providedBag->item = nullptr;
    // All slots start empty, matching occupied reset to 0 above.
    bag->slots.Make(slotCount);
    for (CItem*& slot : bag->slots)
        slot = nullptr;
    if (item)
        item->providedBag = bag;
}

void ItCliBagSetSlot(CBag* bag, uint32_t slot, CItem* item) {
    ASSERT(slot < bag->slots.Count());
    CItem*& entry = bag->slots[slot];
    // occupied counts non-null slots: replacing an item with another leaves it unchanged, and
    // clearing an empty slot does nothing.
    if (item) {
        if (!entry)
            ++bag->occupied;
        entry = item;
    } else if (entry) {
        entry = nullptr;
        --bag->occupied;
    }
}

void ItCliBagResize(CBag* bag, uint32_t slotCount) {
    uint32_t before = bag->slots.Count();
    // Items past the new end leave the bag altogether: a record that still
    // named this bag would outlive its slot.
    for (uint32_t i = slotCount; i < before; ++i) {
        if (CItem* item = bag->slots[i]) {
            if (item->holdingBag == bag) {
                item->holdingBag = nullptr;
                item->slot = 0;
                item->state &= ~kStateInventory;
            }
            --bag->occupied;
        }
    }
    // Only slots past the old count are cleared. Growing from 10 to 12 clears slots 10 and 11;
    // shrinking from 12 to 10 first detaches the items in slots 10 and 11.
    bag->slots.Make(slotCount);
    for (uint32_t i = before; i < slotCount; ++i)
        bag->slots[i] = nullptr;
}

// Moves items to the front in their order, so items in slots 0, 3 and 5 end in 0, 1 and 2, and
// occupied stays the same. Clearing the old slot before writing the new one keeps an item whose
// slot does not change.
void ItCliBagCompact(CBag* bag) {
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->slots.Count(); ++from) {
        CItem* item = bag->slots[from];
        if (!item)
            continue;
        bag->slots[from] = nullptr;
        bag->slots[to] = item;
        item->slot = uint8_t(to);
        ++to;
    }
}

void ItCliBagClearItems(CBag* bag) {
    for (CItem*& slot : bag->slots) {
        if (CItem* item = slot) {
            item->holdingBag = nullptr;
            item->slot = 0;
            item->state &= ~kStateInventory;
            slot = nullptr;
        }
    }
    bag->occupied = 0;
}

void ItCliBagFree(ItCliContext* context, CBag* bag) {
    uint32_t index = 0;
    // A linear search for the bag's index; the bag must be in the table.
    while (index < context->bags.Count() && context->bags[index] != bag)
        ++index;
    ASSERT(index < context->bags.Count());
    context->bags[index] = nullptr;
    context->freeBags.Add(index);
    if (bag->item && bag->item->providedBag == bag)
        bag->item->providedBag = nullptr;
    // The bag was constructed in pool memory, so its destructor is called explicitly before the
    // memory goes back to the pool.
    bag->~CBag();
    PoolFree(&context->bagPool, bag);
}

void ItCliBagFreeAll(ItCliContext* context) {
    for (CBag* bag : context->bags) {
        if (!bag)
            continue;
        ItCliBagClearItems(bag);
        if (bag->item && bag->item->providedBag == bag)
            bag->item->providedBag = nullptr;
        bag->~CBag();
    }
    // Single pool frees are skipped: PoolFreeAll releases every bag's memory at once after each
    // destructor has run.
    context->bags.Free();
    PoolFreeAll(&context->bagPool);
    context->freeBags.Free();
}

CBag* ItCliBagFind(ItCliContext* context, uint32_t bagId) {
    for (CBag* bag : context->bags) {
        if (bag && bag->bagId == bagId)
            return bag;
    }
    return nullptr;
}

// Carried and storage bags keep the position the server sent, and the two special kinds get fixed
// positions. Any other kind gets kBagPositions, which ItCliInvAddBag refuses to attach.
uint32_t ItCliBagPositionOf(uint32_t kind, uint32_t sentPosition) {
    switch (kind) {
    case kBagCarried:
    case kBagStorage:
        return sentPosition;
    case kBagSpecial3:
        return 6;
    case kBagSpecial5:
        return 5;
    default:
        return kBagPositions;
    }
}
