#pragma once
#include <cstdint>
#include "FrApi.h"
#include "InvCodes.h"

// The gold controls: the gold edit, where the player types or steps an
// amount between a minimum and a maximum, and the gold display, which shows
// an amount (or follows the character's or the storage's gold), turns red
// for an amount that cannot be paid and lets the player drag gold out of
// it. Amounts are unsigned counts of gold; 1000 gold make one platinum and
// both controls show an amount as amount / 1000 platinum and amount % 1000
// gold. Main event context only.

// The gold the player may move: into the storage (which holds at most
// 1,000,000) or out of it (the character carries at most 100,000). 0 while
// the item client holds no inventory of the player's.
uint32_t GmGoldDepositable();
uint32_t GmGoldWithdrawable();

// ---- Gold edit: FrCreate(parent, style, id, GmGoldEditCtlProc, 0, name) --

// Style: where the maximum comes from, followed as the gold changes.
enum : uint32_t {
    kGmGoldEditDeposit = 0x1000,   // GmGoldDepositable
    kGmGoldEditWithdraw = 0x2000,  // GmGoldWithdrawable
    kGmGoldEditCarried = 0x4000,   // the character's gold
    kGmGoldEditFollows = 0x7000,
};

enum : int32_t {
    kGmGoldEditChildGold = 0,
    kGmGoldEditChildPlat = 1,
    kGmGoldEditChildGoldIcon = 2,
    kGmGoldEditChildPlatIcon = 3,
    kGmGoldEditChildGoldSpin = 4,
    kGmGoldEditChildPlatSpin = 5,
};

uintptr_t GmGoldEditCtlProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Gold display: FrCreate(parent, style, id, GmGoldProc, 0, name) ------

enum : uint32_t {
    kGmGoldLeft = 0x1000,         // laid out from the left edge, not the right
    kGmGoldAlwaysPlat = 0x2000,   // the platinum part shows even when it is 0
    kGmGoldNoDrag = 0x4000,       // the icons cannot be dragged
    kGmGoldCarried = 0x8000,      // shows the character's gold
    kGmGoldStored = 0x10000,      // shows the storage's gold
    kGmGoldRedCarried = 0x20000,  // red while the amount exceeds the character's gold
    kGmGoldRedBoth = 0x40000,     // red while it exceeds the character's and the storage's together
    kGmGoldSingle = 0x80000,      // the whole amount as gold, with a label
};

enum : int32_t {
    kGmGoldChildGoldIcon = 0,
    kGmGoldChildPlatIcon = 1,
    kGmGoldChildGold = 2,
    kGmGoldChildPlat = 3,
    kGmGoldChildLabel = 4,
};

// The texts' colours (ARGB).
constexpr uint32_t kGmGoldColour = 0xFFFFEAB8u;
constexpr uint32_t kGmGoldColourShort = 0xFFFC423Bu;

uintptr_t GmGoldProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The display's icons: FrCreate(display, style, id, GmGoldIconProc,
// uintptr_t(&icon), nullptr). Style kGmGoldEditDeposit drags the
// character's gold (drag kind 3), kGmGoldEditWithdraw the storage's (kind
// 4), 0 nothing. A drag's end goes to the parent with the drag record
// (kGmGoldIconNotifyDragEnded).
struct GmGoldIcon {
    uint32_t image;  // 0 platinum, 1 gold
    HHandle list;    // the gold icon list
};
uintptr_t GmGoldIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
