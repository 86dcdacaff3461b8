/*
 * Keeps one reference-counted node per distinct tabard key, together with its material, and the
 * tabard window that shows one node. UiTabardAcquire hashes the key's raw bytes, finds or makes a
 * node, and hands out an id that indexes items. UiTabardRelease frees the node and its material
 * when the count reaches zero, and frees every table once the cache is empty. A Tabard frame holds
 * a single id: it acquires the new key before releasing the old one, makes the material on its
 * first paint through the services, stores it on the node so frames with equal keys share it, and
 * releases the id when it is destroyed.
 */
#include "UiTabard.h"
#include "UiTabardLocal.h"
#include "UiCtlInstance.h"
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Hash.h"
#include "Log.h"
#include <cstring>

namespace {

constexpr const char* kSource = "UiTabard";

struct Node {
    UiTabardKey key;
    HashLink hashLink;
    // The number of frames holding this id; the node is freed when it reaches 0.
    uint32_t references;
    // An owned handle, null until the first paint makes the material.
    HGrMaterial material;
    uint32_t id;
};

// The cache of painted designs: nodes by key, nodes by id (id 0 is never
// handed out) and the ids freed, reused first.
struct Cache {
    Hash<Node> nodes;
    Array<Node*> items{16};
    Array<uint32_t> freeIds{16};
};
Cache s_cache;

// Hashes all 36 bytes, so callers must zero the key before filling it, as Set does.
uint32_t KeyHash(const UiTabardKey* key) { return HashBytes(key, sizeof *key); }

Node* NodeOf(uint32_t id) {
    if (id == 0 || id >= s_cache.items.Count() || !s_cache.items[id])
        AssertFail("", kSource, 60);
    return s_cache.items[id];
}

}  // namespace

uint32_t UiTabardAcquire(const UiTabardKey* key) {
    ASSERT(key);
    // The hash table is built on the first acquire, and again after the last release has freed it.
    if (!HashBucketCount(&s_cache.nodes))
        s_cache.nodes.Init(HASH_OFFSET(Node, hashLink), 8, 1024);
    const uint32_t hash = KeyHash(key);
    Node* node = s_cache.nodes.Find(hash, [key](const Node* n) { return !memcmp(&n->key, key, sizeof *key); });
    if (!node) {
        // Zeroed memory, so references start at 0 and material at null.
        node = new (MEM_ALLOC(sizeof(Node), kMemZero)) Node;
        node->key = *key;
        if (s_cache.freeIds.Count()) {
            // The most recently freed id is reused first: releasing 3 and then 5 makes the next
            // new node 5.
            node->id = s_cache.freeIds.Last();
            s_cache.freeIds.SetCount(s_cache.freeIds.Count() - 1);
        } else {
            if (!s_cache.items.Count())
                s_cache.items.Add(nullptr);  // id 0 stays unused
            node->id = s_cache.items.Count();
            s_cache.items.Add(nullptr);
        }
        s_cache.items[node->id] = node;
        s_cache.nodes.Insert(node, hash);
    }
    // An equal key returns the existing id with one more reference.
    ++node->references;
    return node->id;
}

void UiTabardRelease(uint32_t id) {
    Node* node = NodeOf(id);
    if (--node->references)
        return;
    s_cache.items[id] = nullptr;
    s_cache.freeIds.Add(id);
    s_cache.nodes.Remove(node);
    if (node->material)
        HandleClose(node->material);
    node->~Node();
    MemFree(node);
    if (!s_cache.nodes.Count()) {
        // Nothing shown any more: the tables go too, so that nothing of
        // the cache outlives its last frame.
        s_cache.nodes.Clear();
        // The buckets and mask are cleared by hand, so the next acquire sees no buckets and
        // initialises the table again.
        s_cache.nodes.buckets.Free();
        s_cache.nodes.mask = 0;
        s_cache.items.Free();
        s_cache.freeIds.Free();
    }
}

const UiTabardKey* UiTabardGetKey(uint32_t id) { return &NodeOf(id)->key; }

HGrMaterial UiTabardGetMaterial(uint32_t id) {
    Node* node = NodeOf(id);
    // The caller gets a handle of its own and must close it, as OnPaint does.
    return node->material ? static_cast<HGrMaterial>(HandleDuplicate(node->material)) : nullptr;
}

void UiTabardSetMaterial(uint32_t id, HGrMaterial material) {
    Node* node = NodeOf(id);
    // The new handle is duplicated before the old one is closed, so passing the node's current
    // material again does not close it first.
    HGrMaterial kept = material ? static_cast<HGrMaterial>(HandleDuplicate(material)) : nullptr;
    if (node->material)
        HandleClose(node->material);
    node->material = kept;
}

uint32_t UiTabardReferences(uint32_t id) {
    // Unlike NodeOf, this does not assert: an id that is unused or out of range returns 0.
    if (id == 0 || id >= s_cache.items.Count() || !s_cache.items[id])
        return 0;
    return s_cache.items[id]->references;
}

void UiTabardNaturalSize(Vec2 available, Vec2* size) {
    ASSERT(size);
    // The width is capped at 64 and the height is twice the width, scaled down to fit: for (100,
    // 80), 64 by 128 is too tall, so the result is 40 by 80.
    float width = available.x < kUiTabardWidest ? available.x : kUiTabardWidest;
    float height = 2 * width;
    if (height > available.y) {
        width *= available.y / height;
        height = available.y;
    }
    *size = {width, height};
}

void UiTabardPictureRect(float width, float height, FrRect* rect) {
    ASSERT(rect && height > 0);
    // A frame wider than 1:2 loses width, otherwise it loses height: 100 by 100 gives the rect
    // (25, 0, 75, 100); 20 by 100 gives (0, 30, 20, 70).
    const float d = width / height;
    float w = width, h = height;
    if (d > 0.5f)
        w *= 0.5f / d;
    else
        h *= 2 * d;
    const float x = (width - w) / 2, y = (height - h) / 2;
    *rect = {x, y, x + w, y + h};
}

namespace {

class Tabard : public UiClassWindow {
public:
    uint32_t id = 0;

    void OnCreate(const uintptr_t* create) override {
        if (FrTestStyle(frame, kUiTabardOwnGuild)) {
            // The registration brings guild notices to UiTabardProc, which shows the cape again.
            FrRegisterBroadcast(frame, kGuCliEventNotice.code);
            ShowOwnGuild();
        } else if (create[0]) {
            Set(reinterpret_cast<const UiTabardDesign*>(create[0]));
        }
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnDestroy() override {
        if (id)
            UiTabardRelease(id);
        id = 0;
    }

    void Set(const UiTabardDesign* design) {
        ASSERT(design);
        // Zeroing keeps the design bytes at zero when there is no design, so equal designs compare
        // equal as raw bytes.
        UiTabardKey key = {};
        key.designWord = design->designWord;
        key.options = design->design ? 0 : kUiTabardKeyNoDesign;
        if (FrTestStyle(frame, kUiTabardMasked))
            key.options |= kUiTabardKeyMasked;
        if (FrTestStyle(frame, kUiTabardFullDetail))
            key.options |= kUiTabardKeyFullDetail;
        if (design->design)
            memcpy(key.design, design->design, sizeof key.design);
        // Acquiring before releasing keeps a node with the same key alive, so its material is not
        // freed and made again.
        const uint32_t next = UiTabardAcquire(&key);
        if (id)
            UiTabardRelease(id);
        id = next;
        FrClearContent(frame);
    }
    void ShowOwnGuild() {
        // Without a cape, the frame keeps whatever id it already has.
        if (const uint32_t* cape = UiTabardGetServices()->ownGuildCape()) {
            const UiTabardDesign design = {0, cape};
            Set(&design);
        }
    }

    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & kUiTabardPaintLayers) || !id)
            return;
        HGrMaterial material = UiTabardGetMaterial(id);
        // If makeMaterial fails, nothing is painted and the next paint tries again.
        if (!material) {
            material = UiTabardGetServices()->makeMaterial(UiTabardGetKey(id));
            if (!material)
                return;
            // The cache keeps its own duplicate, so the local handle is still closed below.
            UiTabardSetMaterial(id, material);
        }
        Vec2 size = {0, 0};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        // A zero-sized frame is skipped, since UiTabardPictureRect asserts a positive height.
        if (size.x > 0 && size.y > 0) {
            FrRect rect;
            UiTabardPictureRect(size.x, size.y, &rect);
            FrAddModel(frame, rect, material, {1, 1}, {0, 0}, kUiTabardLayer, nullptr);
        }
        HandleClose(material);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        UiTabardNaturalSize({m->availableWidth, m->availableHeight}, m->size);
    }
};

}  // namespace

uintptr_t UiTabardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kUiTabardSetDesign.code:
        UiCtlInstanceGetObject<Tabard>(m)->Set(FrWParam(kUiTabardSetDesign, w));
        return 0;
    case kUiTabardGetId.code:
        // w must point to storage for the id; 0 is written when the frame shows nothing.
        ASSERT(w);
        *FrWParam(kUiTabardGetId, w) = UiCtlInstanceGetObject<Tabard>(m)->id;
        return 0;
    case kGuCliEventNotice.code:
        UiCtlInstanceGetObject<Tabard>(m)->ShowOwnGuild();
        return 0;
    default:
        // Every other message goes to UiCtlInstance.
        return UiCtlInstance<Tabard>(m, w, l);
    }
}
