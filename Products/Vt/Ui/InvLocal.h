#pragma once
#include <cstdint>

// What the inventory windows ask of the world outside the item client: the
// UI sounds they play and the account's storage allowance. Tests put their
// own functions in place and put the real ones back with InvResetServices.
struct InvServices {
    void (*playSound)(uint32_t fileId);
    // The access bits of the account (one more usable storage page per bit).
    uint32_t (*accessBits)();
    // The account's number of bought storage pages.
    uint32_t (*extraPages)();
};
InvServices& InvGetServices();
void InvResetServices();

// The player's inventory is there (the windows may open before it comes).
uint32_t InvHasInventory();

// The item client's answers the inventory windows need in one place, each
// safe for an item the client no longer holds (0, or the "none" value).
uint32_t InvItemType(uint32_t item);
uint32_t InvItemClassFlags(uint32_t item);
uint32_t InvItemIsEquippable(uint32_t item);
// The bag the bag item is installed as (21 none) and its item count.
uint32_t InvBagItemInfo(uint32_t item, uint32_t* count);
uint32_t InvItemMaterial(uint32_t item);  // 41 for none
