#pragma once
#include "PvpCodes.h"
#include <cstdint>
#include "FrApi.h"

// PvP equipment: the rules that pick the items and upgrades a page offers,
// the item and upgrade lists of a page, and their rows. Main event context
// only.

constexpr uint32_t kPvpPages = 8;
constexpr uint32_t kPvpNoSlot = 9;
constexpr uint32_t kPvpAnyType = 46;
constexpr uint32_t kPvpAnyProfession = 11;
constexpr uint32_t kPvpLastItem = 339, kPvpLastUpgrade = 389;

// Upgrade kinds: the kind mask of an upgrade row, and of a list.
enum : uint32_t {
    kPvpUpgradeKindA = 0x10000,
    kPvpUpgradeKindB = 0x100000,
    kPvpUpgradeKindC = 0x4000000,
};

// ---- Rules ------------------------------------------------------------------
// The equipment slot of a page (0 to 7, asserted).
uint32_t PvpPageSlot(uint32_t page);
uint32_t PvpItemTypeFitsPage(uint32_t page, uint32_t type);
// The item type whose upgrades a slot offers while no item is chosen.
uint32_t PvpSlotDefaultType(uint32_t slot);
uint32_t PvpUpgradeFitsItemType(uint32_t type, uint32_t upgradeClass);
// 1 for the player's own character (not a hero).
uint32_t PvpIsOwnCharacter(uint32_t agent);
// 1 when the account has not unlocked the upgrade (0 to 389, asserted).
uint32_t PvpUpgradeLocked(uint32_t upgrade);

// What a list offers: the agent's rows for a page and slot.
struct PvpListConfig {
    uint32_t agent;
    uint32_t page;
    uint32_t type;        // of the chosen item; kPvpAnyType for none
    uint32_t profession;  // 0 to 10, or kPvpAnyProfession
    uint32_t slot;        // 0 to 8
};
// The filters of the rows of an item list (mask: the list's kind mask) and
// of an upgrade list; indexes without a row pass nothing.
uint32_t PvpItemPasses(uint32_t index, uint32_t mask, const PvpListConfig& config);
uint32_t PvpUpgradePasses(uint32_t index, uint32_t mask, const PvpListConfig& config);
// 1 when the agent meets the attribute requirement of the PvP item (an
// item without one does not meet it).
uint32_t PvpItemRequirementMet(uint32_t agent, uint32_t index);

// ---- Lists --------------------------------------------------------------------
// Created with a PvpListParam. Rows are PvP item indexes (mode 0) or upgrade
// indexes (mode 1); index 0 is the equipped item's row of an item list and
// the "none" row of an upgrade list.
struct PvpListParam {
    uint32_t agent;
    uint32_t mask;
    uint32_t mode;  // 0 items, 1 upgrades
};
uintptr_t PvpItemListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Codes and notifications: PvpCodes.h.
enum : int32_t {
    kPvpListTitle = 0,
    kPvpListView = 1,
};
// The row indexes in list order, and whether each is shown.
struct PvpListRow {
    uint32_t index;
    uint32_t shown;
    HFrame frame;
};
uint32_t PvpListGetRows(HFrame list, PvpListRow* rows, uint32_t capacity);

// Rows: created with a PvpEntryParam.
struct PvpEntryParam {
    uint32_t agent;
    uint32_t index;
    uint32_t item;  // 0 = none
    uint32_t slot;
};
uintptr_t PvpItemEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PvpUpgradeEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPvpEntryImage = 0,
    kPvpEntryName = 1,
    kPvpEntryDescription = 2,
};
uint32_t PvpEntryIndex(HFrame row);
