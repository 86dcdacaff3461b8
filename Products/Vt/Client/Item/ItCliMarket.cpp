/*
 * Collects market entries from message 15B into a pending array. On message 15C it hands the whole
 * pending array to one of the kMarketLists lists, replacing what that list held. A list is created
 * on its first commit and destroyed by ItCliMarketReset. Each change to a list is broadcast as a
 * market-list event that carries the list index and a count, so 15B entries reach a list only
 * through a later 15C.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "Log.h"
#include "Mem.h"
#include "Time.h"
#include <new>
#include <utility>

// Six market lists of item entries. Entries wait in the pending list until
// a commit names their list; no operation reads the lists, the windows
// learn of every change from kItCliEventMarketList.

using namespace ItemClient;

// FrBroadcast gets the event by address, and the event lives on the stack only for this call.
static void AnnounceList(uint32_t index, uint32_t count) {
    const ItCliMarketEvent event = {index, count};
    FrBroadcast(kItCliEventMarketList, &event);
}

void ItCliMarketAddEntry(ItCliContext* context, uint32_t item, uint32_t valueA, uint32_t valueB, uint32_t age) {
    // The pending array is capped. Once kItCliMarketPendingMax entries wait, each further entry is
    // logged and dropped until a commit empties the array.
    if (context->pending.Count() >= kItCliMarketPendingMax) {
        LogPrintfA(2, "ItCliMarketAddEntry(): more than %u entries wait for their list", kItCliMarketPendingMax);
        return;
    }
    // age is subtracted from the current Unix time, so the entry keeps the moment it started
    // rather than its age; with a current time of 1000 and an age of 30 it stores 970.
    context->pending.Add({item, valueA, valueB, TimeGetUnixSeconds() - age});
}

void ItCliMarketCommitList(ItCliContext* context, uint32_t index, uint32_t value) {
    ASSERT_AS(index < kMarketLists, "ItCliMarket");
    CMarketList*& list = context->market[index];
    // A list slot is allocated zeroed and constructed in place on its first commit.
    // ItCliMarketReset undoes this with an explicit destructor call and MemFree.
    if (!list)
        list = new (MemAlloc(sizeof(CMarketList), kMemZero, "ItCliMarket", __LINE__)) CMarketList;
    // A commit always replaces the list's contents. With nothing pending, the list stays empty and
    // the event announces a count of 0.
    list->entries.Clear();
    list->value = 0;
    uint32_t moved = 0;
    if (!context->pending.Empty()) {
        // The pending buffer becomes the list's; the list's old one goes.
        list->entries.Free();
        // The pending array takes over the list's cleared and freed array, so it is empty for the
        // next round of 15B entries.
        std::swap(list->entries.data, context->pending.data);
        std::swap(list->entries.capacity, context->pending.capacity);
        std::swap(list->entries.count, context->pending.count);
        moved = list->entries.Count();
    }
    list->value = value;
    AnnounceList(index, moved);
}

void ItCliMarketRemoveItem(ItCliContext* context, uint32_t item) {
    for (uint32_t index = 0; index < kMarketLists; ++index) {
        CMarketList* list = context->market[index];
        if (!list)
            continue;
        Array<CMarketEntry>& entries = list->entries;
        // Only the first entry with the item is removed from each list. RemoveAtUnordered fills
        // the gap with another entry, so list order is not kept.
        for (uint32_t i = 0; i < entries.Count(); ++i) {
            if (entries[i].item != item)
                continue;
            const uint32_t before = entries.Count();
            entries.RemoveAtUnordered(i);
            AnnounceList(index, before);
            break;
        }
    }
}

void ItCliMarketReset(ItCliContext* context) {
    for (uint32_t index = 0; index < kMarketLists; ++index) {
        CMarketList*& list = context->market[index];
        if (!list)
            continue;
        list->~CMarketList();
        MemFree(list);
        list = nullptr;
        // Only lists that existed are announced, each with a count of 0.
        AnnounceList(index, 0);
    }
    context->pending.Free();
}

uint32_t ItCliOnMsg15B(const void* record, void*) {
    using namespace ItemMsgFormat;
    auto word = [record](uint32_t field) { return GameMsgReadU32(record, GameMsgFieldOffset(kRecv15B, field)); };
    ItCliMarketAddEntry(ItCliGetContext(), word(1), word(2), word(3), word(4));
    return 1;
}

uint32_t ItCliOnMsg15C(const void* record, void*) {
    using namespace ItemMsgFormat;
    const uint32_t index = GameMsgReadU32(record, GameMsgFieldOffset(kRecv15C, 1));
    const uint32_t value = GameMsgReadU32(record, GameMsgFieldOffset(kRecv15C, 2));
    // The index is checked here because ItCliMarketCommitList asserts it. A bad index is logged,
    // and the message still returns 1 as handled.
    if (index >= kMarketLists) {
        LogPrintfA(2, "ItCliOnMsg15C(%u, %u): there are %u market lists", index, value, kMarketLists);
        return 1;
    }
    ItCliMarketCommitList(ItCliGetContext(), index, value);
    return 1;
}
