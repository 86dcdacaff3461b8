#include "VnLocal.h"
#include <vector>
#include "ItCli.h"
#include "Log.h"

// Buckets of singly linked nodes, one bucket per element, each sorted by
// stack size. Node 0 means none and stays empty; freed nodes are taken
// again, the last freed first, before the array grows.

namespace {

constexpr uint32_t kMaterialClass = 11;
constexpr uint32_t kBuildItems = 54;

struct Node {
    uint32_t item;
    uint32_t quantity;
    uint32_t next;  // 0 = end
};
struct Bucket {
    uint32_t total;
    uint32_t first;  // 0 = empty
};

struct ElementCache {
    Bucket buckets[kVnElements] = {};
    std::vector<Node> nodes;
    std::vector<uint32_t> freed;
};

ElementCache* s_cache = nullptr;  // main event context only

ElementCache* Cache() {
    ASSERT(s_cache);
    return s_cache;
}

// The item's element, or kVnElementNone for a non-material. Elements come
// from the server's item data: one outside the buckets is logged and the
// item left out.
uint32_t ElementOf(uint32_t item) {
    if (!item || !ItCliItemExists(item) || ItCliGetItemModel(item).typeCode != kMaterialClass)
        return kVnElementNone;
    if (!ItCliItemIsComplete(item)) {
        LogPrintfA(2, "VnElementCache(): material %u is not described yet; not counted", item);
        return kVnElementNone;
    }
    const uint32_t element = ItCliGetItemMod592(item);
    if (element >= kVnElements) {
        LogPrintfA(2, "VnElementCache(): material %u names element %u; not counted", item, element);
        return kVnElementNone;
    }
    return element;
}

// The item's node and the node before it in the bucket (0 for none).
uint32_t Find(const ElementCache* c, uint32_t element, uint32_t item, uint32_t* previous) {
    *previous = 0;
    for (uint32_t n = c->buckets[element].first; n; n = c->nodes[n].next) {
        if (c->nodes[n].item == item)
            return n;
        *previous = n;
    }
    return 0;
}

void Unlink(ElementCache* c, uint32_t element, uint32_t node, uint32_t previous) {
    Bucket& b = c->buckets[element];
    if (previous)
        c->nodes[previous].next = c->nodes[node].next;
    else
        b.first = c->nodes[node].next;
    c->nodes[node].next = 0;
    b.total -= c->nodes[node].quantity;
}

// Before the first larger stack: equal stacks keep their arrival order.
void Insert(ElementCache* c, uint32_t element, uint32_t node) {
    Bucket& b = c->buckets[element];
    const uint32_t quantity = c->nodes[node].quantity;
    uint32_t previous = 0, at = b.first;
    while (at && c->nodes[at].quantity <= quantity) {
        previous = at;
        at = c->nodes[at].next;
    }
    c->nodes[node].next = at;
    if (previous)
        c->nodes[previous].next = node;
    else
        b.first = node;
    b.total += quantity;
}

uint32_t TakeNode(ElementCache* c) {
    if (!c->freed.empty()) {
        const uint32_t node = c->freed.back();
        c->freed.pop_back();
        return node;
    }
    c->nodes.push_back({});
    return uint32_t(c->nodes.size() - 1);
}

}  // namespace

bool VnElementCacheIsMaterial(uint32_t item) { return ElementOf(item) != kVnElementNone; }

void VnElementCacheBuild() {
    ASSERT(!s_cache);
    s_cache = new ElementCache;
    s_cache->nodes.reserve(18);
    s_cache->nodes.push_back({});  // node 0: none
    if (!ItCliHasPlayerInventory())
        return;
    uint32_t ids[kBuildItems] = {}, count = 0;
    ItCliListInventoryItems(ItCliGetPlayerInventoryId(), kBuildItems, ids, &count);
    for (uint32_t i = 0; i < count && i < kBuildItems; ++i)
        VnElementCacheAdd(ids[i]);
}

void VnElementCacheDestroy() {
    delete s_cache;
    s_cache = nullptr;
}

bool VnElementCacheExists() { return s_cache != nullptr; }

uint32_t VnElementCacheGetTotal(uint32_t element) {
    ASSERT(element < kVnElements);
    return Cache()->buckets[element].total;
}

uint32_t VnElementCacheAdd(uint32_t item) {
    ElementCache* c = Cache();
    const uint32_t element = ElementOf(item);
    if (element == kVnElementNone)
        return 0;
    // The build counted what the bags held when it ran, and a placement can
    // be announced for a stack already counted: one node per item, whose
    // quantity is brought up to date.
    uint32_t previous = 0;
    if (Find(c, element, item, &previous))
        return VnElementCacheUpdate(item);
    const uint32_t node = TakeNode(c);
    c->nodes[node] = {item, ItCliGetItemQuantity(item), 0};
    Insert(c, element, node);
    return 1;
}

uint32_t VnElementCacheUpdate(uint32_t item) {
    ElementCache* c = Cache();
    if (!item || !ItCliItemExists(item) || !ItCliIsItemInInventory(item))
        return 0;
    const uint32_t element = ElementOf(item);
    if (element == kVnElementNone)
        return 0;
    uint32_t previous = 0;
    const uint32_t node = Find(c, element, item, &previous);
    const uint32_t quantity = ItCliGetItemQuantity(item);
    if (!node || c->nodes[node].quantity == quantity)
        return 0;
    Unlink(c, element, node, previous);
    c->nodes[node].quantity = quantity;
    Insert(c, element, node);
    return 1;
}

uint32_t VnElementCacheRemove(uint32_t item) {
    ElementCache* c = Cache();
    if (!item)
        return 0;
    // An item the client already forgot tells no element: its node is
    // looked for in every bucket, or its units would stay counted.
    uint32_t element = ElementOf(item), previous = 0, node = 0;
    if (element != kVnElementNone) {
        node = Find(c, element, item, &previous);
    } else if (!ItCliItemExists(item)) {
        for (element = 0; element < kVnElements && !node; ++element)
            node = Find(c, element, item, &previous);
        --element;
    }
    if (!node)
        return 0;
    Unlink(c, element, node, previous);
    c->nodes[node] = {};
    c->freed.push_back(node);
    return 1;
}

uint32_t VnElementCacheNext(uint32_t element, uint32_t* cursor) {
    ASSERT(element < kVnElements && cursor);
    const ElementCache* c = Cache();
    if (*cursor == kVnElementCursorEnd)
        return 0;
    const uint32_t node = *cursor ? *cursor : c->buckets[element].first;
    if (!node) {
        *cursor = kVnElementCursorEnd;
        return 0;
    }
    *cursor = c->nodes[node].next ? c->nodes[node].next : kVnElementCursorEnd;
    return c->nodes[node].item;
}
