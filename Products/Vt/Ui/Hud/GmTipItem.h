#pragma once
#include <cstdint>
#include "FrApi.h"

// Item tooltips: the frames that show an item's name and description while
// the mouse rests on an item image, a slot or a material entry. A frame
// hands one of the procedures below to FrSetTip with its parameter record
// (copied: pass its size as the length). Each tooltip shows its texts in
// markup children: 1 the title (font 7), 0 the description; the pair
// tooltip adds 3 and 2 for its second item, the parts tooltip 2 for the
// part count. An item that changes while its tooltip is up
// (kItCliEventItemChanged) has its texts built again in place. Main event
// context only.

// The text flags are those of ItCliBuildItemText; 0xFF asks for the full
// texts (the item's cached ones when no quantity is given).
struct GmTipMaterialParam {
    uint32_t material;  // row of the material table, 0 to 40
};
struct GmTipItemParam {
    uint32_t item;  // item of the item client
    uint32_t flags;
};
struct GmTipPvpItemParam {
    uint32_t pvpItem;  // row of the PvP item table
    uint32_t flags;
};
struct GmTipUnlockParam {
    uint32_t unlock;  // row of the PvP upgrade table, read from the account's unlocks
    uint32_t flags;
};
struct GmTipItemPairParam {
    uint32_t itemA;  // shown above
    uint32_t itemB;
    uint32_t flags;
};
struct GmTipItemQuantityParam {
    uint32_t item;
    uint32_t quantity;  // shown instead of the item's own
    uint32_t flags;
};
struct GmTipItemPartsParam {
    uint32_t item;
    uint32_t partSize;  // non-zero
    uint32_t flags;
};

// Frame style: the item's texts take the level of the character whose
// inventory holds it into account.
enum : uint32_t { kGmTipItemOwnerLevel = 0x1000 };

uintptr_t GmTipMaterialProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipPvpItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipUnlockProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemPairProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemQuantityProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemPartsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
