#pragma once
#include <cstdint>

// Item operations that several in-game windows share: which agent an item
// set (an inventory's owner key) belongs to and back, which equipment slots
// a mask covers, equipping an item on the player's character or a hero, and
// moving an item into a bag slot with the game message its situation needs.
// Main event context only.

// Equipment masks: bit i stands for equipment slot i (0 to 8); slots 0 and 1
// hold weapons. A bit above 0x1FF is a broken invariant.
uint32_t GmItemMaskHasArmour(uint32_t mask);
uint32_t GmItemMaskHasWeapon(uint32_t mask);

// The controlled character's agent for the player's own set, else the agent
// of the hero whose record holds the set; 0 when none. itemSet non-zero.
uint32_t GmItemsGetAgent(uint32_t itemSet);
// The reverse: the player's set for the controlled character, a hero's set
// for a hero, else 0. agent non-zero.
uint32_t GmGetAgentItems(uint32_t agent);

// The agents an item can be worn on: the controlled character and the
// heroes the character client holds. False for 0.
bool GmItemsIsWearer(uint32_t agent);
// Equips on the controlled character (character message 0x36) or on a hero
// (0x37); any other agent is a broken invariant.
void GmItemEquipOnAgent(uint32_t item, uint32_t agent);
// Moves quantity of the item into the bag (0 to 20) and slot: the whole
// stack with item message 0x78, part of it with 0x7B, an installed empty bag
// with 0x83, an equipped item by unequipping it there. An installed bag that
// still holds items stays where it is: the answer is its item count. An
// equipped item moves only whole and off a wearer (GmItemsIsWearer); else
// the move is refused with a line and the answer is 0. Otherwise the answer
// is that of the call made.
uint32_t GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
// Character message 0x55 for the controlled character, 0x56 for a hero.
void GmItemUnequipToBag(uint32_t agent, uint32_t equipSlot, uint32_t bag, uint32_t slot);

// The controlled character's agent (0 before the player has one); tests
// put their own in place, null restores the character client's.
void GmItemHelpersSetControlledAgent(uint32_t (*controlledAgent)());
