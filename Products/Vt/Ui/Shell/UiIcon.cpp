#include "UiIcon.h"
#include "UiIconLocal.h"
#include "UiApi.h"
#include "Cps.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Mem.h"
#include <new>

namespace {

constexpr uint32_t kPvpKeyStride = 340;
// Icon textures are content files loaded as they are: no mip levels.
constexpr uint32_t kIconLoadFlags = 80;
constexpr uint32_t kModelIconFlag = 0x20000000;

const UiIconServices kReal = {
    ItCliGetItemModel,
    LoadUiTexture,
    GrTextureLoad,
    GrTextureAdjustColor,
    HandleDuplicate,
    HandleClose,
    FrImageListCreate,
    FrImageListCreateFromTexture,
    FrImageListAppend,
    FrImageListAllocSlot,
    FrImageListSetImageRect,
    FrImageListSetOverlay,
    FrImageListGetCell,
};
UiIconServices s_services = kReal;

HGrTexture LoadFileId(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return s_services.grTextureLoad(name, kIconLoadFlags);
}

void FreeEntry(UiIconCache* cache, UiIconEntry* entry) {
    if (entry->texture)
        s_services.handleClose(entry->texture);
    cache->index.Remove(entry);
    ListUnlinkElement(&cache->lru, entry);
    entry->~UiIconEntry();
    MemFree(entry);
}

UiIconEntry* Find(const UiIconCache* cache, uint32_t key) {
    if (!HashBucketCount(&cache->index))
        return nullptr;
    return cache->index.Find(HashU32(key), [key](const UiIconEntry* e) { return e->key == key; });
}

template <class Make>
HGrTexture Get(UiIconCache* cache, uint32_t key, Make make) {
    UiIconEntry* entry = Find(cache, key);
    if (!entry) {
        entry = new (MEM_ALLOC(sizeof(UiIconEntry), kMemZero)) UiIconEntry;
        entry->key = key;
        entry->texture = make();
        if (!HashBucketCount(&cache->index))
            cache->index.Init(HASH_OFFSET(UiIconEntry, link), 8);
        cache->index.Insert(entry, HashU32(key));
        if (cache->count < cache->capacity)
            ++cache->count;
        else
            FreeEntry(cache, ListFirstAs<UiIconEntry>(&cache->lru));
    }
    ListInsert(&cache->lru, entry, kListBefore, nullptr);
    return entry->texture;
}

class ItemIcons : public UiIconCache {
public:
    ItemIcons() : UiIconCache(54) {}
    HGrTexture MakeIcon(uint32_t item) override {
        ItemClient::CItemModel model = s_services.itCliGetItemModel(item);
        return s_services.loadUiTexture(model.model, model.flags, model.dyeWord, model.dyeByte);
    }
};

// Key dye + 340 x PvP item: the same item in two dyes is two icons.
class PvpItemIcons : public UiIconCache {
public:
    PvpItemIcons() : UiIconCache(54) {}
    HGrTexture MakeIcon2(uint32_t pvpItem, uint32_t dye) override {
        const ConstItem::CPvpItem* row = ConstItemPvpGetItem(pvpItem);
        // The model is the row's first word, its flags the seventh and the
        // colour that goes with the dye the fourth.
        return s_services.loadUiTexture(row->id, row->moreWords[1] | kModelIconFlag, dye, row->words[1]);
    }
};

class PvpUpgradeIcons : public UiIconCache {
public:
    PvpUpgradeIcons() : UiIconCache(54) {}
    HGrTexture MakeIcon(uint32_t upgrade) override {
        const ConstItem::CPvpUpgrade* row = ConstItemPvpGetUpgrade(upgrade);
        // The model is the row's first word, its flags the fifth.
        return s_services.loadUiTexture(row->id, row->words[2] | kModelIconFlag, 0, 0);
    }
};

class SkillIcons : public UiIconCache {
public:
    SkillIcons() : UiIconCache(64) {}
    HGrTexture MakeIcon(uint32_t skill) override {
        uint32_t art = UiSkillArtRecord(skill);
        return art ? LoadFileId(art) : nullptr;
    }
};

// Built before the program's entry; what they hold is closed by UiIconExit.
ItemIcons s_items;
PvpItemIcons s_pvpItems;
PvpUpgradeIcons s_pvpUpgrades;
SkillIcons s_skills;

HGrTexture Duplicate(HGrTexture texture) { return texture ? s_services.handleDuplicate(texture) : nullptr; }

}  // namespace

UiIconServices* UiIconGetServices() { return &s_services; }
const UiIconServices& UiIconRealServices() { return kReal; }

// The program's caches are made before its entry, when the heap may not
// be ready yet: the index gets its buckets with the first entry.
UiIconCache::UiIconCache(uint32_t capacity) : capacity(capacity), lru(LIST_OFFSET(UiIconEntry, lru)) {
    ASSERT(capacity);
}

// At exit nothing may be left to close: the device and the handle layer
// may be gone by now. UiIconExit empties the caches first.
UiIconCache::~UiIconCache() {
    while (UiIconEntry* entry = ListFirstAs<UiIconEntry>(&lru)) {
        index.Remove(entry);
        ListUnlinkElement(&lru, entry);
        MemFree(entry);
    }
}

HGrTexture UiIconCache::MakeIcon(uint32_t key) { return LoadFileId(key); }

HGrTexture UiIconCache::MakeIcon2(uint32_t, uint32_t) {
    ASSERT(!"a cache of two-part keys makes its own icons");
    return nullptr;
}

HGrTexture UiIconCacheGet(UiIconCache* cache, uint32_t key) {
    ASSERT(cache);
    return Get(cache, key, [cache, key] { return cache->MakeIcon(key); });
}

HGrTexture UiIconCacheGet2(UiIconCache* cache, uint32_t a, uint32_t b) {
    ASSERT(cache);
    return Get(cache, b + kPvpKeyStride * a, [cache, a, b] { return cache->MakeIcon2(a, b); });
}

void UiIconCacheRemove(UiIconCache* cache, uint32_t key) {
    ASSERT(cache);
    if (UiIconEntry* entry = Find(cache, key)) {
        FreeEntry(cache, entry);
        --cache->count;
    }
}

void UiIconCacheClear(UiIconCache* cache) {
    ASSERT(cache);
    while (UiIconEntry* entry = ListFirstAs<UiIconEntry>(&cache->lru))
        FreeEntry(cache, entry);
    cache->count = 0;
}

UiIconCache* UiIconItemCache() { return &s_items; }
UiIconCache* UiIconPvpItemCache() { return &s_pvpItems; }
UiIconCache* UiIconPvpUpgradeCache() { return &s_pvpUpgrades; }
UiIconCache* UiIconSkillCache() { return &s_skills; }

HGrTexture UiIconGetItemIcon(uint32_t item) {
    ASSERT(item);
    return Duplicate(UiIconCacheGet(&s_items, item));
}

// The PvP rows are the client's own, but the numbers come with items from
// the server: one without a row is refused.
HGrTexture UiIconGetPvpItemIcon(uint32_t pvpItem, uint32_t dye) {
    ASSERT(pvpItem);
    if (pvpItem >= ConstItemPvpItemTable().Count()) {
        LogPrintfA(2, "UiIconGetPvpItemIcon(): PvP item %u has no row", pvpItem);
        return nullptr;
    }
    return Duplicate(UiIconCacheGet2(&s_pvpItems, pvpItem, dye));
}

HGrTexture UiIconGetPvpUpgradeIcon(uint32_t upgrade) {
    ASSERT(upgrade);
    if (upgrade >= ConstItemPvpUpgradeTable().Count()) {
        LogPrintfA(2, "UiIconGetPvpUpgradeIcon(): PvP upgrade %u has no row", upgrade);
        return nullptr;
    }
    return Duplicate(UiIconCacheGet(&s_pvpUpgrades, upgrade));
}

void UiIconReleaseItemIcon(uint32_t item) {
    UiIconCacheRemove(&s_items, item);
    FrBroadcast(kUiEvtItemIconReleased, item);
}

void UiIconForgetItemIcon(uint32_t item) { UiIconCacheRemove(&s_items, item); }
