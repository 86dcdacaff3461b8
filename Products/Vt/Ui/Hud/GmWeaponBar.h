#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include <cstdint>

// The weapon bar: the character's four weapon sets as square slots that
// overlap by a quarter of their size, the active one grown and bright.
// A click, a key, cycling or a dropped weapon switches sets; the switch
// stays pending until the item client confirms or refuses it. Main event
// context only.
uintptr_t GmWeaponBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One slot; creation parameter the set index 0 to 3.
uintptr_t GmWeaponSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

constexpr uint32_t kGmWeaponSets = 4;
constexpr int32_t kGmWeaponSlotBase = 0x10000000;  // + set index
constexpr uint32_t kGmWeaponPrefFirst = 13;        // + set index: the slot is enabled
constexpr uint32_t kGmWeaponNoSet = ~0u;

// Bar and slot codes are in HudCodes.h.
struct GmWeaponBarState {
    uint32_t current;  // kGmWeaponNoSet for none
    uint32_t pending;  // kGmWeaponNoSet while no switch is outstanding
};

struct GmWeaponSlotState {
    uint32_t set;
    uint32_t active;
    float scale;
    float highlight;  // 0.75 to 1
    uint32_t labelKey;  // kFrKeyMapCount for none; ~0 until known
    uint32_t labelCell;
    uint32_t weapon, offHand;
    uintptr_t model;  // the slot's art once painted; 0 before
};

// The slot grid for an available size: columns d of 1, 2 or 4 whose
// d * d / 4 lies nearest to w / h, rows 4 / d, the cell size, and the
// size the grid measures to.
struct GmWeaponGrid {
    uint32_t columns, rows;
    float cell;
    float width, height;
};
void GmWeaponBarGrid(float w, float h, GmWeaponGrid* out);
// Slot i's lower-left corner in a bar of height h: set 0 top left.
void GmWeaponBarSlotPosition(const GmWeaponGrid* grid, float h, uint32_t set, float* x, float* y);

// The cell of the 5 by 5 key label atlas for a key id (kFrKeyMapCount or
// any id without a label: cell 24).
uint32_t GmWeaponLabelCell(uint32_t keyId);
// The first key id bound to the set's key action (129 + set), or
// kFrKeyMapCount when none.
uint32_t GmWeaponLabelKey(uint32_t set);
