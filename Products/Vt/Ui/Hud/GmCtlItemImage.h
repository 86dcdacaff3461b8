#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "Handle.h"

// The item image: one item as a small picture, its icon over a background
// plate inside a frame, with optional overlays, a key label and the stack
// quantity. A passive display: it takes no mouse input and tells its
// parent nothing. Create it with FrCreate(parent, style, id,
// GmCtlItemImageProc, (uintptr_t) &param or 0, name). Codes 72 and 75 give
// it the item's tooltip. Main event context only.

// Where the item comes from.
enum : uint32_t {
    kItemImageInventory = 0,  // an item id of the item client
    kItemImagePvpItem = 1,    // a row of the PvP item table
    kItemImagePvpUpgrade = 2, // a row of the PvP upgrade table
    kItemImageNone = 3,
};

// Look flags.
enum : uint32_t {
    kItemImageNoPlate = 0x1,      // 0x1 or 0x2
    kItemImageNoPlate2 = 0x2,
    kItemImageCell3 = 0x4,
    kItemImageDimmed = 0x8,
    kItemImageQuantity = 0x20,
    kItemImageOverlayA = 0x40,
    kItemImageOverlayB = 0x80,
    kItemImageTipLow = 0x100,
    kItemImageSubstitute = 0x200,
    kItemImageKeepTip = 0x400,
    kItemImageFrameCell1 = 0x800,
    kItemImageDragged = 0x1000,
};

struct ItemImageParam {
    uint32_t flags;
    uint32_t variant;
    uint32_t item;
    uint32_t source;
};
struct ItemImageItem {
    uint32_t variant;
    uint32_t item;
    uint32_t source;
};

enum : uint32_t {
    kItemImageGetItem = 70,      // lparam uint32_t*
    kItemImageGetQuantity = 71,  // lparam uint32_t*
    kItemImageSetQuantity = 72,  // wparam int32_t 0-250, or -1 to clear
    kItemImageSetFlags = 73,     // wparam the flags
    kItemImageSetKey = 74,       // wparam the key code
    kItemImageSetItem = 75,      // wparam const ItemImageItem*
    kItemImageSetSize = 76,      // wparam const float[2] {width, height}
};

uintptr_t GmCtlItemImageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The loading indicator (child 0 of an image) while the item's model file
// is not in the archive: it looks every tenth of a second, and once the
// file is there fades out, goes, and tells the image (notification 6),
// which draws again.
struct ItemImageLoaderParam {
    uint32_t item;     // not 0
    HHandle icon;      // the item's icon material or null; the loader keeps its own reference
    uint32_t source;   // at most kItemImagePvpUpgrade
};
uintptr_t GmCtlItemImageLoaderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The content file of the item's model, or 0 when it has none.
uint32_t GmCtlItemImageModelFile(uint32_t item, uint32_t source);

// The drawing rules, for tests: the digits drawn for a quantity (at most
// four, written to digits; the count returned), the key label's cell (-1
// none), and the plate (-1 none) and frame cells of the flags.
uint32_t GmCtlItemImageDigits(uint32_t quantity, uint32_t digits[4]);
int32_t GmCtlItemImageKeyCell(uint32_t keyCode);
int32_t GmCtlItemImagePlateCell(uint32_t flags);
uint32_t GmCtlItemImageFrameCell(uint32_t flags);
// The plate's colour (0xAARRGGBB) for an item's class flags.
uint32_t GmCtlItemImageRarityColor(uint32_t classFlags);

// Codes other families send here
inline constexpr FrCode<FrNone, uint32_t*> kItemImageGetItemTyped{70};
inline constexpr FrCode<FrNone, uint32_t*> kItemImageGetQuantityTyped{71};
inline constexpr FrCode<int32_t> kItemImageSetQuantityTyped{72};  // 0-250, or -1 to clear
inline constexpr FrCode<uint32_t> kItemImageSetFlagsTyped{73};
inline constexpr FrCode<uint32_t> kItemImageSetKeyTyped{74};  // the key code
inline constexpr FrCode<const ItemImageItem*> kItemImageSetItemTyped{75};
inline constexpr FrCode<const float*> kItemImageSetSizeTyped{76};  // {width, height}
