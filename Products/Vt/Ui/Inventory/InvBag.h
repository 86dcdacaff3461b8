#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GmView.h"
#include "FrPayload.h"
#include "InvCodes.h"

// The character's bags on screen: the bag pane (a grid of item slots for
// one bag), the Inventory window (hero selector, equipment pane, bag bar
// and one open bag) and the all-bags window (bags 0 to 3 in one scrolling
// list). The game view opens the two windows by registry row. Main event
// context only.

constexpr uint32_t kInvNoBag = 21;
constexpr uint32_t kInvEquipmentBag = 4;  // the bag Inventory shows beside the all-bags window

// Bag pane: FrCreate(parent, style, id, InvBagProc, bag index, name). Slot i
// of the bag is child 2 + i.
enum : uint32_t {
    kInvBagNoPanel = 0x1000,  // no titled panel on top
    kInvBagFitColumns = 0x2000,  // as many columns as the width holds (at least 5)
    kInvBagContinued = 0x4000,   // rows continue the bags above it (the all-bags list)
};
constexpr int32_t kInvBagFirstSlot = 2;
uintptr_t InvBagProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The item move request the panes broadcast; the game view moves the
// item, after asking for a quantity when split is set.
constexpr uint32_t kInvAnySlot = 255;
struct InvMoveRequest {
    uint32_t item;
    uint32_t bag;
    uint32_t slot;  // kInvAnySlot: the first free one
    uint32_t split;
};
static_assert(sizeof(InvMoveRequest) == 16);
inline constexpr FrEvent<const InvMoveRequest*> kInvEvtMoveItem{0x1000019E};
// Whose equipment the window shows: the answer replaces the agent.
inline constexpr FrEvent<uint32_t*> kInvEvtEquipAgent{0x1000019C};

// The pane's grid for its style, width and bag: columns, the column the
// first slot takes, rows below a continued one, and the measured size.
struct InvBagGrid {
    uint32_t columns;
    uint32_t offset;
    uint32_t rows;
    float width;
    float height;
};
InvBagGrid InvBagMeasureGrid(uint32_t style, float width, uint32_t bag, uint32_t slotCount);

// Inventory window (registry row "Inventory").
enum : int32_t {
    kInvChildBagBar = 6,
    kInvChildEquipment = 7,
    kInvChildDivider = 8,
    kInvChildHeroes = 9,
};
uintptr_t InventoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The bag bar (the Inventory's child 6): the five bag slots (children 0
// to 4, bag i in slot i) and the trash can (child 5). It tells the window
// of a click on a bag and of a drag resting on one.
uintptr_t InvBagsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t InvTrashProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
constexpr int32_t kInvBagsTrash = 5;
// The trash's answer to a drag of the kind and item: 4 when it takes it
// (any item; a bag item only when it is no backpack and holds nothing).
uint32_t InvTrashAccepts(uint32_t kind, uint32_t item);

// Equipment pane (the Inventory's child 7): the figure, the nine equipment
// slots (slot i, mask 1 << i, is child 3 + i), the cape and the visibility
// toggles of one agent. It tells its parent of the sets and PvP items
// buttons, and answers kInvEvtEquipAgent with its agent.
enum : int32_t {
    kInvEquipChildBackground = 0,
    kInvEquipChildSets = 1,
    kInvEquipChildDoll = 2,
    kInvEquipChildFirstSlot = 3,
    kInvEquipChildGold = 13,
    kInvEquipChildPvp = 14,
    kInvEquipChildCape = 15,
    kInvEquipChildTemplates = 16,
    kInvEquipChildVisCape = 17,
    kInvEquipChildVisHelm = 18,
    kInvEquipChildVisCostume1 = 19,
    kInvEquipChildVisCostume2 = 20,
};
uintptr_t InvEquipmentProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A visibility toggle: FrCreate(pane, 0, id, InvVisibilityStatusProc, kind,
// name), kind 0 cape, 1 helm, 2 and 3 the costumes. Child 0 is its drop
// menu; the entries' icons are InvVisibilityEntryProc frames.
constexpr uint32_t kInvVisibilityKinds = 4;
uintptr_t InvVisibilityStatusProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t InvVisibilityEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The option a kind shows for the visibility word (7 when none matches),
// and an option's image (4 for none).
uint32_t InvVisibilityCurrentOption(uint32_t kind, uint32_t flags);
uint32_t InvVisibilityOptionImage(uint32_t option);

// Weapon-set options (registry row "InvEquipSet"): child 0 the text, 1 to 4
// the check boxes of weapon sets 1 to 4 (flag preferences 13 to 16).
uintptr_t InvEquipSetProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Salvage window (registry row "Salvage"): the game view opens it with the
// record below when the server starts a salvage. It sends the player's
// choice to the server and destroys itself; closing it cancels the salvage.
struct InvSalvageRecord {
    uint32_t item;           // the item the texts name
    uint32_t components[3];  // the item's upgrade components, 0 for none
    uint32_t target;         // the item (stack) salvaged
    uint32_t kit;
};
enum : int32_t {
    kInvSalvageChildConfirm = 0,
    kInvSalvageChildCancel = 1,
    kInvSalvageChildSalvage = 2,
    kInvSalvageChildSelection = 3,
    kInvSalvageChildQuestion = 4,
    kInvSalvageChildList = 5,  // entries 0 to 2 the components, 3 the materials
    kInvSalvageChildIcon = 6,
};
uintptr_t InvSalvageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The percent chance of recovering a component with a kit of the upgrade
// kind, for the character's ranks in the two salvage tracks.
uint32_t InvSalvageChance(uint32_t upgradeKind, uint32_t rankA, uint32_t rankB);
// An entry of the salvage list; the creation parameter is its item or 0.
uintptr_t InvSalvageEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Upgrade question (registry row "InvUpgrade"), opened with the record
// below: yes accepts the upgrade; closing the window in any other way
// refuses it.
struct InvUpgradeRecord {
    uint32_t item;    // the item upgraded
    uint32_t grade;
    uint32_t result;  // the item as it would become
    uint32_t kit;
};
enum : int32_t {
    kInvUpgradeChildNo = 0,
    kInvUpgradeChildYes = 1,
    kInvUpgradeChildQuestion = 2,
    kInvUpgradeChildText = 3,
    kInvUpgradeChildImage = 4,
    kInvUpgradeChildName = 5,
};
uintptr_t InvUpgradeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// All-bags window (registry row "InvAggregate"): child 0 the view, whose
// content is the list of bag panes by bag index.
uintptr_t InvAggregateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The list of panes inside the window.
HFrame InvAggregateGetList(HFrame window);

// Number and flag preferences.
constexpr uint32_t kInvPrefBag = 9;          // "InventoryBag": bag + 1, 0 none
constexpr uint32_t kInvPrefCompact = 87;     // the all-bags window continues rows
constexpr uint32_t kInvPrefNameColours = 88;

