/*
 * Keeps item appearance records in one array sorted by item id. Lookups, existence checks and
 * inserts all use a binary search that returns the item's index or its insertion point. Entries
 * only enter through ItCliSetItemModel, which keeps the order. Clearing and reset free the whole
 * array.
 */
#include "ItCli.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"

namespace {

struct Entry {
    uint32_t item;
    ItemClient::CItemModel model;
};

// Sorted by item id.
Array<Entry> s_items;

// The index of the item, or of the place it would go.
uint32_t Find(uint32_t item) {
    // Lower bound: with ids {3, 7, 9}, item 8 ends with lo 2, where it would be inserted, and item
    // 7 ends with lo 1.
    uint32_t lo = 0, hi = s_items.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (s_items[mid].item < item)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

bool ItCliItemExists(uint32_t item) {
    uint32_t at = Find(item);
    return at < s_items.Count() && s_items[at].item == item;
}

ItemClient::CItemModel ItCliGetItemModel(uint32_t item) {
    uint32_t at = Find(item);
    if (at < s_items.Count() && s_items[at].item == item)
        return s_items[at].model;
    LogPrintfA(2, "ItCliGetItemModel(): item %u is not known", item);
    return {};
}

void ItCliSetItemModel(uint32_t item, const ItemClient::CItemModel& model) {
    ASSERT(item);
    uint32_t at = Find(item);
    if (at < s_items.Count() && s_items[at].item == item) {
        s_items[at].model = model;
        return;
    }
    s_items.Insert(at, Entry{item, model});
}

void ItCliClearItems() { s_items.Free(); }

void ItCliReset() { ItCliClearItems(); }

void ItCliEnableFileNotify() {}
