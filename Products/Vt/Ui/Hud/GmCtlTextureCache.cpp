/*
 * Caches icon textures by content file id, with one heap entry per key. Each entry is linked both
 * into a hash for lookup and into an age list that Trim walks from the oldest end. Acquire and
 * Release count the users of an entry. Get and Acquire with an output hand out duplicated handles
 * and move the entry to the newest end. An unused entry stays loaded until Trim or Destroy frees
 * it. Loading, conversion and handle calls go through the replaceable s_services table.
 */
#include "GmCtlTextureCacheLocal.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "Hash.h"
#include "List.h"
#include "Mem.h"
#include <new>

namespace {

// Each icon a texture of its own (not shared by name with other loads of
// the file), so that a conversion never touches anyone else's texture.
constexpr uint32_t kIconLoadFlags = 0x30;

// key is the icon's file id. uses is the number of Acquire calls not yet matched by a Release.
// texture is null when the load failed; such an entry is still cached and handed out as null.
struct CTextureCacheEntry {
    uint32_t key;
    HashLink link;
    ListLink age;
    HGrTexture texture;  // the cache's own handle, valid for the entry's life
    uint32_t uses;
};

const GmCtlTextureCacheServices kReal = {
    GrTextureLoad, GrTextureCreateEmpty, GrTextureBltFull, HandleDuplicate, HandleClose,
};
GmCtlTextureCacheServices s_services = kReal;

}  // namespace

struct GmCtlTextureCache {
    // Starts at 8 buckets and doubles up to 1024 as chains grow past 4.
    Hash<CTextureCacheEntry> entries;
    List age{LIST_OFFSET(CTextureCacheEntry, age)};  // oldest first
    uint32_t count = 0;
    GmCtlTextureCacheConversion* conversion = nullptr;  // owned
};

GmCtlTextureCacheServices* GmCtlTextureCacheGetServices() { return &s_services; }
const GmCtlTextureCacheServices& GmCtlTextureCacheRealServices() { return kReal; }

namespace {

// Looks the key up through its HashU32 bucket, comparing the stored key. Returns null when the key
// has no entry.
CTextureCacheEntry* Find(const GmCtlTextureCache* cache, uint32_t key) {
    return cache->entries.Find(HashU32(key), [key](const CTextureCacheEntry* e) { return e->key == key; });
}

// Without a conversion, the loaded texture is returned as it is, including a null from a failed
// load. With one, the loaded texture is blitted into a new empty texture of the conversion's
// format and size, and only the copy is kept, so the first handle must be closed.
HGrTexture LoadIcon(const GmCtlTextureCache* cache, uint32_t key) {
    wchar_t name[4] = {};
    FileIdToName(key, name);
    HGrTexture loaded = s_services.grTextureLoad(name, kIconLoadFlags);
    const GmCtlTextureCacheConversion* c = cache->conversion;
    if (!c || !loaded)
        return loaded;
    HGrTexture converted = s_services.grTextureCreateEmpty(c->format, {c->width, c->height}, 0, kIconLoadFlags);
    s_services.grTextureBltFull(converted, {0, 0}, loaded, 0);
    s_services.handleClose(loaded);
    return converted;
}

// A new entry is added at the newest end of the age list with 0 uses. The caller decides whether
// to add a use.
CTextureCacheEntry* FindOrLoad(GmCtlTextureCache* cache, uint32_t key) {
    if (CTextureCacheEntry* e = Find(cache, key))
        return e;
    auto* e = new (MEM_ALLOC(sizeof(CTextureCacheEntry), kMemZero)) CTextureCacheEntry;
    e->key = key;
    e->texture = LoadIcon(cache, key);
    cache->entries.Insert(e, HashU32(key));
    ListInsert(&cache->age, e, kListBefore, nullptr);
    ++cache->count;
    return e;
}

// The entry is unlinked from both the hash and the age list before its memory is freed. Its
// texture handle is closed only when the load had produced one.
void Free(GmCtlTextureCache* cache, CTextureCacheEntry* e) {
    cache->entries.Remove(e);
    ListUnlinkElement(&cache->age, e);
    --cache->count;
    if (e->texture)
        s_services.handleClose(e->texture);
    e->~CTextureCacheEntry();
    MemFree(e);
}

HGrTexture Duplicate(HGrTexture texture) { return texture ? s_services.handleDuplicate(texture) : nullptr; }

// Inserting before null places the entry last, the newest end that Trim reaches last.
void MakeNewest(GmCtlTextureCache* cache, CTextureCacheEntry* e) { ListInsert(&cache->age, e, kListBefore, nullptr); }

}  // namespace

GmCtlTextureCache* GmCtlTextureCacheCreate() {
    auto* cache = new (MEM_ALLOC(sizeof(GmCtlTextureCache), kMemZero)) GmCtlTextureCache;
    cache->entries.Init(HASH_OFFSET(CTextureCacheEntry, link), kHashDefaultBuckets, kHashDefaultMaxBuckets);
    return cache;
}

void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache) {
    ASSERT(cache);
    // Frees entries in age order. Each remaining entry must have 0 uses.
    while (auto* e = ListFirstAs<CTextureCacheEntry>(&cache->age)) {
        ASSERT(!e->uses);  // a picture still shows it: its owner outlived the cache
        Free(cache, e);
    }
    ASSERT(!cache->count);
    MemFree(cache->conversion);
    cache->~GmCtlTextureCache();
    MemFree(cache);
}

void GmCtlTextureCacheAcquire(GmCtlTextureCache* cache, uint32_t key, HGrTexture* out) {
    ASSERT(cache);
    CTextureCacheEntry* e = FindOrLoad(cache, key);
    ++e->uses;
    if (out) {
        *out = Duplicate(e->texture);
        MakeNewest(cache, e);
    }
}

HGrTexture GmCtlTextureCacheGet(GmCtlTextureCache* cache, uint32_t key) {
    ASSERT(cache);
    CTextureCacheEntry* e = Find(cache, key);
    ASSERT(e);
    ASSERT(e->uses);
    MakeNewest(cache, e);
    return Duplicate(e->texture);
}

void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, uint32_t key) {
    ASSERT(cache);
    CTextureCacheEntry* e = Find(cache, key);
    ASSERT(e);
    ASSERT(e->uses);
    --e->uses;
}

void GmCtlTextureCachePreload(GmCtlTextureCache* cache, uint32_t key) {
    ASSERT(cache);
    FindOrLoad(cache, key);
}

// next is read before Free unlinks e. Entries still in use are skipped, so the loop can end above
// maximum. Example: 5 entries, maximum 2, with the three oldest unused, leaves 2.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t maximum) {
    ASSERT(cache);
    auto* e = ListFirstAs<CTextureCacheEntry>(&cache->age);
    while (e && cache->count > maximum) {
        auto* next = ListNextAs<CTextureCacheEntry>(&cache->age, e);
        if (!e->uses)
            Free(cache, e);
        e = next;
    }
}

void GmCtlTextureCacheSetConversion(GmCtlTextureCache* cache, const GmCtlTextureCacheConversion* conversion) {
    ASSERT(cache);
    if (!conversion) {
        MemFree(cache->conversion);
        cache->conversion = nullptr;
        return;
    }
    // The copy buffer is allocated once and reused by later calls.
    if (!cache->conversion)
        cache->conversion = static_cast<GmCtlTextureCacheConversion*>(MEM_ALLOC(sizeof *conversion, 0));
    *cache->conversion = *conversion;
}

uint32_t GmCtlTextureCacheCount(const GmCtlTextureCache* cache) {
    ASSERT(cache);
    return cache->count;
}

uint32_t GmCtlTextureCacheUses(const GmCtlTextureCache* cache, uint32_t key) {
    ASSERT(cache);
    const CTextureCacheEntry* e = Find(cache, key);
    return e ? e->uses : 0;
}

bool GmCtlTextureCacheHolds(const GmCtlTextureCache* cache, uint32_t key) {
    ASSERT(cache);
    return Find(cache, key) != nullptr;
}
