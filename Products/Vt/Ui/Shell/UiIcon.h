#pragma once
#include "FrImgList.h"
#include "GrTex.h"
#include "Hash.h"
#include "List.h"
#include <cstdint>
#include "FrPayload.h"

// The textures of item, PvP item, PvP upgrade and skill icons, each kind in
// a small cache that lets the least recently asked icon go, so that windows
// which show the same icons again and again load each texture once; and
// the icon cells of image lists: a skill icon under overlays from one
// shared sheet of frames and marks. Main event context only.

struct UiIconEntry {
    uint32_t key;
    HGrTexture texture;  // the cache's own reference
    HashLink link;
    ListLink lru;
};

// A cache of capacity entries by a 32-bit key. MakeIcon makes the texture
// of a key that is not held (the base class loads the content file whose
// id is the key); MakeIcon2 that of a two-part key. A texture may be null.
class UiIconCache {
public:
    explicit UiIconCache(uint32_t capacity);
    ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    virtual HGrTexture MakeIcon(uint32_t key);
    virtual HGrTexture MakeIcon2(uint32_t a, uint32_t b);

    uint32_t capacity;
    uint32_t count = 0;
    List lru;                 // least recently asked first
    Hash<UiIconEntry> index;  // by key
};

// The cached texture; the cache keeps its reference (callers that keep it
// duplicate it). Asking moves the entry to the most recent end; a new entry
// past the capacity makes the least recent one go.
HGrTexture UiIconCacheGet(UiIconCache* cache, uint32_t key);
// Key b + 340 x a, made by MakeIcon2(a, b).
HGrTexture UiIconCacheGet2(UiIconCache* cache, uint32_t a, uint32_t b);
void UiIconCacheRemove(UiIconCache* cache, uint32_t key);
void UiIconCacheClear(UiIconCache* cache);

// The four caches of the program: 54 items, 54 PvP items, 54 PvP upgrades
// and 64 skills.
UiIconCache* UiIconItemCache();
UiIconCache* UiIconPvpItemCache();
UiIconCache* UiIconPvpUpgradeCache();
UiIconCache* UiIconSkillCache();

// A handle of the caller's own (closed by the caller), or null when the
// icon has no texture. Item, PvP item and upgrade 0 are bugs of the caller.
HGrTexture UiIconGetItemIcon(uint32_t item);
HGrTexture UiIconGetPvpItemIcon(uint32_t pvpItem, uint32_t dye);
HGrTexture UiIconGetPvpUpgradeIcon(uint32_t upgrade);
// Drops the item's icon and tells the frames that show it to load it again
// (UI event 0x10000172 with the item id), whether it was held or not.
void UiIconReleaseItemIcon(uint32_t item);
// Drops the item's icon without telling anyone.
void UiIconForgetItemIcon(uint32_t item);


// Icon cells are 56 x 56; the overlay sheet holds the frames and marks of
// cells 0 to 4.
constexpr uint32_t kUiIconCellSize = 56;
enum : uint32_t {
    kUiIconCellDimmed = 0x1,
    kUiIconCellUnknownSkill = 0x4,
    kUiIconCellMark3 = 0x8,
    kUiIconCellMark4 = 0x10,
};

// Makes the shared overlay sheet, which the first cell that wears an
// overlay makes otherwise; once (a second call asserts).
void UiIconCreateOverlaySheet();
HFrameImageList UiIconGetOverlaySheet();
// A list of 56 x 56 cells with cells 0 to imageCount - 1 ready for
// UiIconSetSkillCell, of two rows: with flags bit 0 pages of format 15
// over ARGB pages, both with texture flags 18; without it format 21 (flags
// 0x100000) over ARGB pages.
HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags);
// skill 0 for a cell without a skill; flags kUiIconCell....
void UiIconSetSkillCell(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags);
// name: a texture's content name, not empty.
void UiIconSetTextureCell(HFrameImageList list, uint32_t cell, const wchar_t* name);

// Closes every cached texture, the overlay sheet and the unknown-skill
// texture (the UI's shutdown).
void UiIconExit();

// An item's icon was dropped from the cache (its item changed).
inline constexpr FrEvent<uint32_t> kUiEvtItemIconReleased{0x10000172};  // the item id
