#pragma once
#include <cstdint>
#include "FrApi.h"
#include "StylistCodes.h"
#include "ItCli.h"

// The dye window ("Dye", layout "GmView-Dye"): up to four dye items mixed
// into one colour and applied to one item of the player's. Four dye slots
// take dyes by drag and drop; a preview shows the character wearing the
// target in the mixed colour with a glow of that colour; a warning line
// says why the mix cannot be applied, and Apply, enabled only without a
// warning, sends one use-item request with the target and the dyes. The
// game view opens it with a DyeRequest as creation parameter when a dye
// is dropped on an item that has an equipment slot. Main event context
// only.

struct DyeRequest {
    uint32_t dye;     // dye item id
    uint32_t target;  // target item id
};
static_assert(sizeof(DyeRequest) == 8);

enum : int32_t {
    kGmDyeChildApply = 0,
    kGmDyeChildCancel = 1,
    kGmDyeChildSlot1 = 2,  // to kGmDyeChildSlot1 + 3
    kGmDyeChildPreview = 6,
    kGmDyeChildWarning = 8,
};

// A dye slot's dye dragged away: the dye's item id.
inline constexpr FrDragWord<uint32_t> kGmDyeDrag{2};

uintptr_t GmDyeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDyeSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDyePreviewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// 1 when the item may be dyed: it takes dyes, is no dye itself and lies in
// the controlled character's inventory.
uint32_t GmItemCanDye(uint32_t item);

// The text id of a dye colour's name; 0 for a code above 13.
uint32_t GmDyeColourNameId(uint32_t code);

// What the window reads and sends, as one table of the real functions;
// tests put doubles in its place. Null restores the real ones.
struct GmDyeServices {
    uint32_t (*colours)(uint32_t item);  // the dye's colour word, 0 for none
    ItemClient::CItemModel (*model)(uint32_t item);  // all zero for an item not held
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*owner)(uint32_t item);    // the item set holding it, 0 for none
    uint32_t (*setAgent)(uint32_t itemSet);
    uint32_t (*controlledAgent)();
    void (*useItemOn)(uint32_t target, uint32_t count, const uint32_t* dyes);
    uint32_t (*ownEquipment)();          // the player's item set, 0 without one
    uint32_t (*equipped)(uint32_t itemSet, uint32_t slot, uint32_t* shown);
    uint32_t (*typeSlot)(uint32_t type); // the equipment slot of an item type, 9 for none
    uint32_t (*visibility)();
    uint32_t (*playerAppearance)();
    void (*playSound)(uint32_t fileId);
};
const GmDyeServices* GmDyeGetServices();
void GmDyeSetServices(const GmDyeServices* services);
