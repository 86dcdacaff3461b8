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
    // The equipment pane's view of the characters: the controlled agent,
    // an agent's item set (0 none), the item in an equipment slot of a set
    // and whether it is in effect, whether the agent is one of the
    // player's heroes, the own guild and its status, the visibility word
    // and its change on the server, the PvP character and the mission map.
    uint32_t (*controlledAgent)();
    uint32_t (*agentItems)(uint32_t agent);
    uint32_t (*equippedItem)(uint32_t itemSet, uint32_t slot, uint32_t* shown);
    uint32_t (*isHero)(uint32_t agent);
    uint32_t (*ownGuild)();
    uint32_t (*guildStatus)();
    uint32_t (*visibilityFlags)();
    void (*setVisibility)(uint32_t value, uint32_t mask);
    uint32_t (*isPvpCharacter)();
    uint32_t (*missionMap)();
    // The character's rank in a salvage track (45 or 46), which lowers the
    // chance of recovering a component.
    uint32_t (*salvageRank)(uint32_t track);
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
