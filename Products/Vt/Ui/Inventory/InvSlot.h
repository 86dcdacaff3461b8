#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "FrPayload.h"
#include "InvCodes.h"

// The item slot: one square place where an item can lie (a bag slot, an
// equipment slot, a storage or auxiliary slot). Its parent says which item
// it shows and what it accepts; the slot draws the item through the item
// image (GmCtlItemImage.h, stacked on top of it) with the item tooltip, lets
// the player drag the item away, takes drops, and tells its parent what
// happened. It changes no game state itself, except for the use-on-item
// drops (kits, dyes, upgrade components), which go to the item client or
// to the game view. Create it with FrCreate(parent, 0, id, InvSlotProc, 0,
// name). Main event context only.

// Option word (kInvSlotSetOptions).
enum : uint32_t {
    kInvSlotTakesEmptyBag = 0x1,   // a bag item whose bag is empty
    kInvSlotTakesFullBag = 0x2,    // a bag item whose bag holds items
    kInvSlotTakesItems = 0x4,      // item drags (kind 5)
    kInvSlotDimmed = 0x8,          // no background
    kInvSlotWeaponSet = 0x20,      // the item belongs to a weapon set
    kInvSlotMarkA = 0x40,
    kInvSlotMarkB = 0x80,
    kInvSlotLocked = 0x100,        // no drag away, no equipment drops
    kInvSlotRefuseEquipped = 0x200,  // an occupied slot refuses an equipped item
    kInvSlotFramed = 0x400,
    kInvSlotFrameVariant = 0x800,
    kInvSlotDragging = 0x1000,     // the slot's own: its item is being dragged
};

// Background images of the shared list; kInvSlotNoBackground at creation.
enum : uint32_t {
    kInvSlotBackgroundPlate = 13,
    kInvSlotNoBackground = 15,
    kInvSlotBackgroundPlate2 = 16,
};

// The drags of the inventory's windows, each declared once with what its
// data holds. An item drag carries the item id itself (nothing copied);
// the book page drag a copied record.
struct InvBookPage {
    uint32_t book;  // the book item
    uint32_t page;  // the page slot, 0 to 17
};
static_assert(sizeof(InvBookPage) == 8);
inline constexpr FrDragKind<InvBookPage> kInvDragBookPage{1};  // a page taken out of its book
inline constexpr FrDragWord<FrNone> kInvDragGold{3};           // from the character's gold display
inline constexpr FrDragWord<FrNone> kInvDragStorageGold{4};    // from the storage's gold display
inline constexpr FrDragWord<uint32_t> kInvDragItem{5};         // an item from a slot
inline constexpr FrDragWord<uint32_t> kInvDragBag{6};          // a bag item from a slot
inline constexpr FrDragWord<uint32_t> kInvDragFromCart{7};     // an item taken out of the trade cart
inline constexpr FrDragWord<uint32_t> kInvDragKit{11};         // using a kit
inline constexpr FrDragWord<uint32_t> kInvDragDye{12};         // using a dye
inline constexpr FrDragWord<uint32_t> kInvDragComponent{13};   // using an upgrade component
inline constexpr FrDragWord<uint32_t> kInvDragUpgrade{14};     // using an upgrade component
inline constexpr FrDragWord<uint32_t> kInvDragType21{15};      // using an item of type 21

// The item an item drag from a slot carries (kinds 5 and 6), else 0.
uint32_t InvDraggedItem(const FrDragMsg* drag);

// A use-on drag that the parent starts from the slot: the drop happens at
// the next press of the left button. The slot keeps its own duplicate of
// the texture (null for none) while the drag lasts.
struct InvSlotTargeting {
    FrDragWord<uint32_t> kind;  // kInvDragKit to kInvDragType21: the slot's item
    HHandle texture;
};
#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(InvSlotTargeting) == 8);
#else
static_assert(sizeof(InvSlotTargeting) == 16);
#endif



struct InvSlotDrop {
    uint32_t item;
    uint32_t split;  // the drop came with the split modifier
};
static_assert(sizeof(InvSlotDrop) == 8);

// UI events the slot broadcasts.
// The items last paired in a slot ({0, 0} forgets them).
struct InvUpgradePair {
    uint32_t item;
    uint32_t component;
};
// The game view opens the dye window with the pair.
struct InvDyeRequest {
    uint32_t dye;
    uint32_t item;
};
struct InvKitRequest {
    uint32_t zero;
    uint32_t grade;
    uint32_t target;  // the item the kit works on
    uint32_t kit;
};
static_assert(sizeof(InvUpgradePair) == 8);
static_assert(sizeof(InvDyeRequest) == 8);
static_assert(sizeof(InvKitRequest) == 16);
inline constexpr FrEvent<const InvUpgradePair*> kInvEvtUpgradePair{0x10000100};
inline constexpr FrEvent<const InvDyeRequest*> kInvEvtDyeItem{0x10000190};
inline constexpr FrEvent<const InvKitRequest*> kInvEvtKitUse{0x100001A1};

uintptr_t InvSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The rules, for tests and the slot's neighbours: the state word the image
// gets for the option word and the slot's state, the result of a drag over
// a slot, a kit's grade from its class flags, and the kit's sound.
struct InvSlotState {
    uint32_t options;
    uint32_t background;
    uint32_t item;
    uint32_t equipMask;
    uint32_t dropHighlight;
    uint32_t highlight;
};
uint32_t InvSlotStateWord(const InvSlotState& slot);
// For a drag of the kind carrying the item (0 for a book page); *accepted
// receives the item that the slot would take (0 for none).
uint32_t InvSlotDragResult(const InvSlotState& slot, uint32_t kind, uint32_t item, uint32_t* accepted);
uint32_t InvSlotKitGrade(uint32_t classFlags);
uint32_t InvSlotKitSound(uint32_t kitKind, uint32_t grade);
// The texture file of the slot pictures: characters of the later chapters
// wear the second set.
uint32_t InvSlotBackgroundFile();
