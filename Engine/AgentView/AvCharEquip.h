#pragma once
#include "AvChar.h"
#include "AvItem.h"
#include <cstdint>

// A character's body and what it wears and holds: the composite built from
// its appearance, the equipment the character client reports, the weapons
// in its hands (or the carried object or two-handed display that replaces
// them), the creature costume it may wear, and what the weapons tell the
// animation (the weapon selector) and its attacks (the projectile kind).
// Main event context only.

// What the item client answers of an item beyond its look (AvItemGetLook,
// AvItem.h). The item client fills the hooks at start-up; null entries
// answer as for an item without the property.
struct AvCharItemHooks {
    // Property 587: the class of the item's impact sound; 14 without one.
    uint32_t (*impactClass)(uint32_t item);
    // Property 598 (a bow that draws as a crossbow when nonzero).
    uint32_t (*option598)(uint32_t item);
};
// Answers the hooks it replaces (tests put them back).
const AvCharItemHooks* AvCharSetItemHooks(const AvCharItemHooks* hooks);

constexpr uint8_t kAvItemNone = 46;

// Weapon selectors (AvCharView::weaponSet) and projectile kinds by the
// main-hand item's kind.
uint32_t AvCharWeaponSelector(uint32_t mainKind, uint32_t offKind, uint32_t mainItem);
uint32_t AvCharProjectileKind(uint32_t mainKind, uint32_t mainItem);

// Both hands' items (0 empty): their kinds, the selector and the
// projectile kind; a changed selector replays the resting kind while the
// character stands or walks (kinds 2 and 3).
void AvCharSetWeapons(AvCharView* view, uint32_t mainItem, uint32_t offItem);
// hand: a view slot 0-8; 0 and 1 are the hands. An item the item client
// has not reported is logged and changes nothing.
void AvCharEquip(AvCharView* view, uint32_t hand, uint32_t item);
void AvCharUnequip(AvCharView* view, uint32_t hand);
// The carried object of the state word (bits 16-23 its class, 24-30 its
// variant) and the two-handed display (state bit 0x8000).
void AvCharShowHeldObject(AvCharView* view);
void AvCharShowTwoHanded(AvCharView* view);
void AvCharSetSlotItem(AvCharView* view, uint32_t slot, uint32_t item);
// The character's body from its appearance: a player or monster composite.
void AvCharBuildBody(AvCharView* view);
// The creature costume of a name reference, and back to the body.
void AvCharWearCostume(AvCharView* view, uint32_t creature);
void AvCharRemoveCostume(AvCharView* view);
void AvCharShowDeathEffect(AvCharView* view);
void AvCharShowProfessionMark(AvCharView* view);
bool AvCharShowDeathGhost(AvCharView* view);
void AvCharShowAttentionMarker(AvCharView* view, uint32_t marker);
void AvCharHideAttentionMarker(AvCharView* view);
// A second composite of the character for the UI (dolls, portraits),
// posed: the creature of its costume, a player's body wearing the body's
// nine slots, or the monster of its name reference. Both outs null when
// none can be made; the caller closes what it gets.
void AvCharBuildPortrait(AvCharView* view, HModel* model, HHandle* composite);
// The model a weapon's effects start from, as a handle the caller closes:
// the fallback (duplicated) until the view has been drawn once, the body
// for an empty main hand, else the main hand's composite model.
HModel AvCharGetWeaponModel(AvCharView* view, HModel fallback);
// The sound flag word of the item in a slot; 8 when it has none.
uint32_t AvCharGetSoundFlags(AvCharView* view, uint32_t slot);
uint32_t AvCharMapSoundFlags(uint32_t flags);

// The texture quality of a player's body as the composite takes it: 0
// (full resolution) for the controlled character, on explorable maps and
// missions, or by the player's preference; else 1 (half resolution).
uint32_t AvCharBodyQuality(const AvCharView* view);

void AvCharEquipPlugIn();
