#pragma once
#include <cstdint>
#include "FrApi.h"
#include "InvCodes.h"

// Items outside the character's own bags: the account storage window
// (registry row "InvAccount": storage pages, the material page, storage
// gold and the buttons that move gold), the material page (one fixed place
// per crafting material), and the auxiliary pane (registry row
// "InvAuxiliary": the items waiting in bag 6). Main event context only.

// The storage window's creation parameter: the storage-opened event's
// record.
struct InvAccountParam {
    uint32_t value;
    uint32_t materialPage;  // non-zero: the material page exists
    uint32_t extraPage;     // non-zero: one more storage page is usable
};

enum : int32_t {
    kInvAccountChildPages = 0,
    kInvAccountChildGold = 1,
    kInvAccountChildDeposit = 2,
    kInvAccountChildWithdraw = 3,
    kInvAccountChildDepositAmount = 4,
    kInvAccountChildWithdrawAmount = 5,
};
constexpr int32_t kInvAccountMaterialPage = 14;  // page id; pages 0 to 13 show bags 7 to 20
constexpr uint32_t kInvPrefStoragePage = 20;     // "StorageBagPage"
constexpr uint32_t kInvStorageBagFirst = 7;
constexpr uint32_t kInvMaterialBag = 5;
constexpr uint32_t kInvAuxiliaryBag = 6;
// Gold the storage and the character may hold.
constexpr uint32_t kInvStorageGoldMax = 1000000;
constexpr uint32_t kInvCarriedGoldMax = 100000;

uintptr_t InvAccountProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The pages the account may use: one per access bit after the first
// (at most 4 together), up to 9 bought ones, and the extra page.
uint32_t InvAccountUsablePages(uint32_t accessBits, uint32_t boughtPages, uint32_t extraPage);
// The column of the tooltip and icon table a page uses, and what it holds.
uint32_t InvAccountTabColumn(uint32_t page, uint32_t usable, uint32_t extraPage);
uint32_t InvAccountTabTooltip(uint32_t column);
uint32_t InvAccountTabIcon(uint32_t column);
// Locked pages are drawn dimmed.
bool InvAccountTabDimmed(uint32_t page, uint32_t usable, uint32_t extraPage);
// The gold that one press may move.
uint32_t InvAccountDepositable();
uint32_t InvAccountWithdrawable();

// Material page: FrCreate(parent, style, id, InvElementBagProc, bag, name).
// The place of material i is child position + 1 (its row of the material
// table), with the material as its user data.
constexpr uint32_t kInvNoMaterial = 41;
uintptr_t InvElementBagProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The position of a material's place, or -1 when it has none.
int32_t InvElementPosition(uint32_t material);

// One place of the page: FrCreate(parent, style, id, InvElementSlotProc,
// position, name); the position is also its picture. It tells its parent
// of a click and of the end of a drag it started; it drags its item as
// kind 6 (a bag) or 5.
uintptr_t InvElementSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Auxiliary pane: child 0 the accept-all button, 1 + i the slots.
enum : int32_t { kInvAuxChildAccept = 0, kInvAuxFirstSlot = 1 };
uintptr_t InvAuxProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
